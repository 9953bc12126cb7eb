-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- A trigger fed the trigram index one record at a time, each a segment of its own; the records a
-- table made now reach it in one statement (index_new_players), in the table's transaction.
DROP TRIGGER IF EXISTS players_plain_insert
