-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
INSERT INTO keldrin_senders (client, last_seq) VALUES (?, 0) ON CONFLICT (client) DO NOTHING
