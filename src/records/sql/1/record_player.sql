-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- plain, name, ip, server, seen, seen
INSERT INTO players (plain, name, ip, server, first_seen, last_seen, tables) VALUES (?, ?, ?, ?, ?, ?, 1)
ON CONFLICT (plain, ip, server, name) DO UPDATE SET last_seen = max(last_seen, excluded.last_seen), tables = tables + 1
