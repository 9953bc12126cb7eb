-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- One record per name as sent, address and server. The key leads with the plain name, so that it
-- also finds the addresses a name came from; the name follows it, the plain form being the name's.
CREATE TABLE players (
    id INTEGER PRIMARY KEY,
    plain TEXT NOT NULL,
    name TEXT NOT NULL,
    ip TEXT NOT NULL,
    server TEXT NOT NULL,
    first_seen INTEGER NOT NULL,
    last_seen INTEGER NOT NULL,
    tables INTEGER NOT NULL,
    UNIQUE (plain, ip, server, name)
)
