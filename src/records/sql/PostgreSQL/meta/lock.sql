-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- Taken by every copy that connects, before it reads or changes the schema; let go at commit.
SELECT pg_advisory_xact_lock(CAST(? AS bigint))
