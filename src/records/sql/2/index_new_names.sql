-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- The names a table brought, into the trigram index in one statement: one index segment a table.
INSERT INTO names_plain (rowid, plain) SELECT id, plain FROM names WHERE id > :after
