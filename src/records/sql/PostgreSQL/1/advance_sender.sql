-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
UPDATE keldrin_senders SET last_seq = ? WHERE client = ?
