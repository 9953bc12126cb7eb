-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- The own trigram index of the records, fed by this trigger one record at a time (an index segment each),
-- is replaced by the one over the names.
DROP TRIGGER IF EXISTS players_plain_insert
