-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- What any team member wrote is read with limits: a huge reason or name cannot swamp a copy.
SELECT left(entry, 64), left(added_by, 64), added_at, left(reason, 500)
FROM keldrin_bans
ORDER BY added_at, entry
LIMIT 100000
