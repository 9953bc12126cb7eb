-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
INSERT INTO keldrin_bans (entry, added_by, added_at, reason) VALUES (?, ?, to_timestamp(? / 1000.0), ?)
ON CONFLICT (entry) DO NOTHING
