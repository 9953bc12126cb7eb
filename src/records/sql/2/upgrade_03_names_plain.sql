-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- Any part of three letters or more of a plain name. Searches never ask the length of a name: no column sizes.
CREATE VIRTUAL TABLE names_plain USING fts5 (plain, content = 'names', content_rowid = 'id', tokenize = 'trigram', columnsize = 0)
