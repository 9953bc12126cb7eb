-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- A narrow range: its records read through the address index, then sorted.
SELECT id, name, ip, server, first_seen, last_seen, tables FROM players INDEXED BY players_ip
WHERE ip >= :from AND ip < :to ORDER BY last_seen DESC LIMIT :limit
