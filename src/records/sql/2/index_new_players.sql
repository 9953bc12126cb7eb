-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- The records a table made, into the trigram index: records are never deleted, so every record past
-- the last one indexed is new.
INSERT INTO players_plain (rowid, plain) SELECT id, plain FROM players WHERE id > :after
