-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
CREATE TABLE keldrin_meta (key text PRIMARY KEY, value text NOT NULL)
