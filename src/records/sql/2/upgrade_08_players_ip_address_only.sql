-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- An address and a range (their records sorted, or the newest read when many); the names seen from an
-- address.
CREATE INDEX players_ip ON players (ip)
