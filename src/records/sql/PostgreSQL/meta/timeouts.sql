-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- Set for the session whatever the role or the database say: any member may change those, and a lock
-- held by a transaction of a member that never ends would otherwise hold the worker for ever.
-- (No quote in these comments: the driver would take it for a string around the placeholders.)
SELECT set_config('lock_timeout', ?, false), set_config('statement_timeout', ?, false)
