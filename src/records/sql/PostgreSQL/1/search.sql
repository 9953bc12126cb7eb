-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- Values: plain text, address, range beginning (empty: no range), limit.
SELECT left(name, 256), left(ip, 64), left(server, 256), first_seen, last_seen, tables, count(*) OVER ()
FROM keldrin_players
WHERE strpos(plain, ?) > 0 OR ip = ? OR (CAST(? AS text) <> '' AND starts_with(ip, CAST(? AS text)))
ORDER BY last_seen DESC, id DESC
LIMIT ?
