-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
SELECT name FROM players INDEXED BY players_ip WHERE ip = :ip AND name != :except
GROUP BY name ORDER BY max(last_seen) DESC LIMIT :limit
