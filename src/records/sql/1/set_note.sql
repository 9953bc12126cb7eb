-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
INSERT INTO addresses (ip, note) VALUES (:ip, :note) ON CONFLICT (ip) DO UPDATE SET note = excluded.note
