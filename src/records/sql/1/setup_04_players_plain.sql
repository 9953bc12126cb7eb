-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- Any part of three letters or more of a plain name, without reading every record.
CREATE VIRTUAL TABLE players_plain USING fts5 (plain, content = 'players', content_rowid = 'id', tokenize = 'trigram')
