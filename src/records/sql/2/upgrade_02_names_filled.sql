-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
INSERT INTO names (plain, records) SELECT plain, count(*) FROM players GROUP BY plain
