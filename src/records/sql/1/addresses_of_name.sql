-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
SELECT ip FROM players WHERE plain = :plain AND ip != :except
GROUP BY ip ORDER BY max(last_seen) DESC LIMIT :limit
