-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- The plain names of the records a table made (records are never deleted: every record past the
-- last one before the table is new), counted. NOT INDEXED: read by id, not through a plain-name index.
INSERT INTO names (plain, records) SELECT plain, count(*) FROM players NOT INDEXED WHERE id > :after GROUP BY plain
ON CONFLICT (plain) DO UPDATE SET records = records + excluded.records
