-- SPDX-FileCopyrightText: The Keldrin developers
-- SPDX-License-Identifier: GPL-3.0-or-later
-- Schema version 1 from nothing (each version N has its upgrade.sql from N-1). Runs in the transaction
-- that holds the advisory lock.
CREATE TABLE keldrin_players (
    id bigserial PRIMARY KEY,
    name text NOT NULL,
    plain text NOT NULL,
    ip text NOT NULL,
    server text NOT NULL,
    first_seen timestamptz NOT NULL,
    last_seen timestamptz NOT NULL,
    tables bigint NOT NULL DEFAULT 0,
    UNIQUE (name, ip, server)
);
CREATE INDEX keldrin_players_ip ON keldrin_players (ip text_pattern_ops);
CREATE INDEX keldrin_players_last_seen ON keldrin_players (last_seen DESC);

CREATE TABLE keldrin_bans (
    entry text PRIMARY KEY,
    added_by text NOT NULL,
    added_at timestamptz NOT NULL,
    reason text NOT NULL DEFAULT ''
);

-- One row: bumped by every change of the ban list, so that a copy learns of one with a single cheap read
-- when a notification was missed.
CREATE TABLE keldrin_ban_state (
    one boolean PRIMARY KEY DEFAULT true CHECK (one),
    version bigint NOT NULL
);
INSERT INTO keldrin_ban_state (one, version) VALUES (true, 0);

CREATE FUNCTION keldrin_bans_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    UPDATE keldrin_ban_state SET version = version + 1;
    PERFORM pg_notify('keldrin_bans', '');
    RETURN NULL;
END
$$;
CREATE TRIGGER keldrin_bans_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON keldrin_bans
    FOR EACH STATEMENT EXECUTE FUNCTION keldrin_bans_changed();

-- How far each copy's outbox has been applied: what a copy sends again after a lost answer is skipped.
CREATE TABLE keldrin_senders (
    client text PRIMARY KEY,
    last_seq bigint NOT NULL
);
