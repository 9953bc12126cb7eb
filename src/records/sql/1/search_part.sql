-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- A rare part of a name: its records found through the trigram index, then sorted.
SELECT p.id, p.name, p.ip, p.server, p.first_seen, p.last_seen, p.tables FROM players p
WHERE p.id IN (SELECT rowid FROM players_plain WHERE players_plain MATCH :phrase)
ORDER BY p.last_seen DESC LIMIT :limit
