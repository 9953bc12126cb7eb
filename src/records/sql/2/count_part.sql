-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- Joined rather than looked up with IN: no temporary list of the names found.
SELECT coalesce(sum(n.records), 0) FROM names_plain f JOIN names n ON n.id = f.rowid WHERE f.names_plain MATCH :phrase
