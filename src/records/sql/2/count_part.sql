-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
SELECT coalesce(sum(records), 0) FROM names WHERE id IN (SELECT rowid FROM names_plain WHERE names_plain MATCH :phrase)
