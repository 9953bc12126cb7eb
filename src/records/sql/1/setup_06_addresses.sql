-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- What the administrator keeps about an address: a note, and whether to say when it joins.
CREATE TABLE addresses (
    ip TEXT PRIMARY KEY,
    note TEXT NOT NULL DEFAULT '',
    watched INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID
