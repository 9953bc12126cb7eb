-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- A part too short for the trigram index is counted by reading the records: up to :cap of them, as
-- reading all of a million takes longer than a search may.
SELECT count(*) FROM (SELECT 1 FROM players WHERE instr(plain, :part) > 0 LIMIT :cap)
