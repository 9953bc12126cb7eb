-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- A common or short part: the newest records read until enough hold it. instr() takes the part
-- as letters: % and _ are no wildcards.
SELECT id, name, ip, server, first_seen, last_seen, tables FROM players INDEXED BY players_last
WHERE instr(plain, :part) > 0 ORDER BY last_seen DESC LIMIT :limit
