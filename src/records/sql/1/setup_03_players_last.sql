-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- The newest records first, read until enough match: a search that matches many stops early.
CREATE INDEX players_last ON players (last_seen)
