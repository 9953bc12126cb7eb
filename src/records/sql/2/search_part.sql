-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- A rare part of a name: the names that hold it found through the trigram index, their records
-- through the key of the records, then sorted (no quote mark in a comment: Qt would take the
-- placeholders after it as text).
SELECT id, name, ip, server, first_seen, last_seen, tables FROM players
WHERE plain IN (SELECT plain FROM names WHERE id IN (SELECT rowid FROM names_plain WHERE names_plain MATCH :phrase))
ORDER BY last_seen DESC LIMIT :limit
