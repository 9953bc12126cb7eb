-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
INSERT INTO meta (key, value) VALUES ('opened', :at) ON CONFLICT (key) DO UPDATE SET value = excluded.value
