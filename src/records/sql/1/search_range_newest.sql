-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- A wide range: the newest records read until enough lie in it.
SELECT id, name, ip, server, first_seen, last_seen, tables FROM players INDEXED BY players_last
WHERE ip >= :from AND ip < :to ORDER BY last_seen DESC LIMIT :limit
