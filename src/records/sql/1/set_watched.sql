-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
INSERT INTO addresses (ip, watched) VALUES (:ip, :watched)
ON CONFLICT (ip) DO UPDATE SET watched = excluded.watched
