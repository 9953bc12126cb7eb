-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
INSERT OR REPLACE INTO local_meta (key, value) VALUES (?, ?)
