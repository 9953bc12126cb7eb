-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- Rows in key order, each key once: two copies writing the same players lock them in the same order.
INSERT INTO keldrin_players AS p (name, plain, ip, server, first_seen, last_seen, tables)
SELECT n, pl, i, s, to_timestamp(f / 1000.0), to_timestamp(l / 1000.0), t
FROM unnest(CAST(? AS text[]), CAST(? AS text[]), CAST(? AS text[]), CAST(? AS text[]),
            CAST(? AS bigint[]), CAST(? AS bigint[]), CAST(? AS bigint[])) AS u (n, pl, i, s, f, l, t)
ORDER BY n, i, s
ON CONFLICT (name, ip, server) DO UPDATE SET
    first_seen = LEAST(p.first_seen, EXCLUDED.first_seen),
    last_seen = GREATEST(p.last_seen, EXCLUDED.last_seen),
    tables = p.tables + EXCLUDED.tables
