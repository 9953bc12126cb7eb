-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
SELECT entry, added_by, added_at, reason FROM team_bans ORDER BY added_at, entry
