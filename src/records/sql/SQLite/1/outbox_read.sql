-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
SELECT seq, kind, payload FROM outbox WHERE seq > ? ORDER BY seq LIMIT ?
