-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
SELECT last_seq FROM keldrin_senders WHERE client = ? FOR UPDATE
