-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- A record's plain name never changes once it is made: only new records reach the index.
CREATE TRIGGER players_plain_insert AFTER INSERT ON players BEGIN
    INSERT INTO players_plain (rowid, plain) VALUES (new.id, new.plain);
END
