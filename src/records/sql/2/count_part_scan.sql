-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- A part too short for the trigram index: the names read, each once, rather than the records.
SELECT coalesce(sum(records), 0) FROM names WHERE instr(plain, :part) > 0
