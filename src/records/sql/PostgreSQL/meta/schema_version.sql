-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
SELECT value FROM keldrin_meta WHERE key = 'schema_version'
