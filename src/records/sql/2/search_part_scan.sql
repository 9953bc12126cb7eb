-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- A rare part too short for the trigram index: the names that hold it read, their records found
-- through the key of the records, then sorted (no quote mark in a comment: Qt would take the
-- placeholders after it as text).
SELECT id, name, ip, server, first_seen, last_seen, tables FROM players
WHERE plain IN (SELECT plain FROM names WHERE instr(plain, :part) > 0) ORDER BY last_seen DESC LIMIT :limit
