-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- The address index without the last seen time: a table that only says who is still there then
-- leaves it as it is, where the time in it moved every entry of the table, each on a page of its own.
DROP INDEX players_ip
