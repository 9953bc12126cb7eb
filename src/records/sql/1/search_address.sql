-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
SELECT id, name, ip, server, first_seen, last_seen, tables FROM players INDEXED BY players_ip
WHERE ip = :ip ORDER BY last_seen DESC LIMIT :limit
