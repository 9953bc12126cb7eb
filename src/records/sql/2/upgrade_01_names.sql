-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- Each plain name once, with how many records carry it: the trigram index takes a name once, not
-- once per server and address, and a part too short for it is looked for among the names, not the
-- records.
CREATE TABLE names (
    id INTEGER PRIMARY KEY,
    plain TEXT NOT NULL UNIQUE,
    records INTEGER NOT NULL
)
