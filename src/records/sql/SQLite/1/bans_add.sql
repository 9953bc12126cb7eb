-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
INSERT OR REPLACE INTO team_bans (entry, added_by, added_at, reason) VALUES (?, ?, ?, ?)
