-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
DELETE FROM keldrin_bans WHERE entry = ?
