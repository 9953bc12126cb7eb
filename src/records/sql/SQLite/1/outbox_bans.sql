-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
SELECT seq, kind, payload FROM outbox WHERE kind <> 'table' ORDER BY seq
