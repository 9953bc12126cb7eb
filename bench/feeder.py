#!/usr/bin/env python3
# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""The game server that scripts/bench connects Keldrin to.

feeder.py --password P [--seed S] [--players N] [--servers K]

Listens on 127.0.0.1 (a free port, printed as "listening on 127.0.0.1:<port>") and answers every
rcon request as a game server would: a status table of N players (64 by default) whose pings
change from one poll to the next, the three server variables Keldrin asks for, an empty reply to
anything else. Each request is logged as "request <command>". With --servers K it is K such
servers in one process, each on a port of its own (one "listening on" line each); the hour below
goes to the first one's client.

On SIGUSR1 it pushes one hour's worth of replies to the last client at once: 360 status tables (one
every ten seconds) and 36 variable replies (the three re-queries every five minutes). It keeps the
client's receive queue short by watching it in /proc/net/udp, so that nothing is dropped for lack
of room, then logs "burst sent=<datagrams> drops=<datagrams the client's socket dropped meanwhile>".

With --flood RATE, SIGUSR2 starts (and a second SIGUSR2 stops) a flood from the last server to its
client: RATE datagrams a second, "Bad rconpassword." and an empty reply in turn, as a server whose
state changes with every datagram would send; "flood started" and "flood stopped sent=<datagrams>"
are logged.
"""
import argparse
import os
import random
import select
import signal
import socket
import sys
import time

HEADER = b"\xff\xff\xff\xff\x01print\n"
REQUEST = b"\xff\xff\xff\xff\x02rcon "
NAMES = ["Alice", "Bob", "^1Red^7Baron", "Sniper_Wolf", "Tommy", "Kowalski", "Dutch", "Frenchie", "Doc",
         "A Very Long Player Name", "Sgt. Rock", "Ghost", "Lucky", "Mad Max", "Ivan", "Hans"]
HOUR_STATUS = 360
HOUR_REQUERIES = 12


class Server:
    def __init__(self, password, seed, players):
        self.password = password
        self.players = players
        self.random = random.Random(seed)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.client = None
        self.polls = 0

    def status(self):
        self.polls += 1
        lines = ["map: obj/obj_team2",
                 "num score ping name            lastmsg address               qport rate  ",
                 "--- ----- ---- --------------- ------- --------------------- ----- ----- "]
        for slot in range(self.players):
            # Every few polls some players leave and others take their slots, so names change too.
            name = NAMES[(slot + self.polls // 6 * (slot % 3)) % len(NAMES)]
            if slot >= 10:
                name = "%s%d" % (name, slot)
            ping = "CNCT" if self.random.random() < 0.03 else "%4u" % self.random.randint(15, 450)
            address = "10.%d.%d.%d:%d" % (slot // 16, slot % 16, 100 + slot, 27000 + slot)
            lines.append("%3u %5i %4s %-15s %7u %-21s %5u %5u" % (
                slot, self.random.randint(-5, 60), ping, name, self.random.randint(0, 900), address,
                1000 + slot * 37, 25000))
        return ("\n".join(lines) + "\n\n").encode("cp1252")

    @staticmethod
    def variable(command):
        values = {"sv_maxclients": ('"sv_maxclients" is:"64" default:"1"'),
                  "sv_privateclients": ('"sv_privateClients" is:"4" default:"0"'),
                  "sv_maplist": ('"sv_maplist" is:"obj/obj_team1 obj/obj_team2 obj/obj_team3 obj/obj_team4" '
                                 'default:""')}
        text = values.get(command.lower())
        return (text + "\n").encode("cp1252") if text else None

    def answer(self, data, address):
        if not data.startswith(REQUEST):
            return
        rest = data[len(REQUEST):].decode("cp1252", "replace")
        quoted = '"' + self.password + '" '
        if not rest.startswith(quoted):
            self.sock.sendto(HEADER + b"Bad rconpassword.\n", address)
            return
        command = rest[len(quoted):]
        self.client = address
        log("request " + command)
        if command == "status":
            body = self.status()
        else:
            body = self.variable(command) or b""
        self.sock.sendto(HEADER + body, address)

    def receive_queue(self):
        """Bytes waiting in the client's socket and the count of datagrams it has dropped."""
        # The client's own address may read 127.0.0.1 or any-address: match its port alone.
        port = ":%04X" % self.client[1]
        for path in ("/proc/net/udp", "/proc/net/udp6"):
            with open(path) as table:
                for line in table:
                    fields = line.split()
                    if len(fields) > 12 and fields[1].endswith(port):
                        return int(fields[4].split(":")[1], 16), int(fields[-1])
        return 0, 0

    def burst(self):
        if self.client is None:
            log("burst skipped: no client yet")
            return
        datagrams = []
        for i in range(HOUR_STATUS):
            datagrams.append(HEADER + self.status())
            if i % (HOUR_STATUS // HOUR_REQUERIES) == 0:
                for name in ("sv_maplist", "sv_privateclients", "sv_maxclients"):
                    datagrams.append(HEADER + self.variable(name))
        _, drops_before = self.receive_queue()
        started = time.monotonic()
        for datagram in datagrams:
            while self.receive_queue()[0] > 48 * 1024:
                time.sleep(0.0005)
            self.sock.sendto(datagram, self.client)
        while self.receive_queue()[0] > 0 and time.monotonic() - started < 60:
            time.sleep(0.001)
        _, drops_after = self.receive_queue()
        log("burst sent=%d drops=%d seconds=%.2f" % (len(datagrams), drops_after - drops_before,
                                                      time.monotonic() - started))


def log(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--password", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--players", type=int, default=64)
    parser.add_argument("--servers", type=int, default=1)
    parser.add_argument("--flood", type=int, default=0)
    args = parser.parse_args()
    servers = [Server(args.password, args.seed + i, args.players) for i in range(args.servers)]
    by_socket = {server.sock: server for server in servers}
    wake_r, wake_w = os.pipe()
    signal.signal(signal.SIGUSR1, lambda *_: os.write(wake_w, b"b"))
    flood_r, flood_w = os.pipe()
    signal.signal(signal.SIGUSR2, lambda *_: os.write(flood_w, b"f"))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    for server in servers:
        log("listening on 127.0.0.1:%d" % server.sock.getsockname()[1])
    flooding, flood_sent, flood_started = False, 0, 0.0
    flood_datagrams = [HEADER + b"Bad rconpassword.\n", HEADER]
    while True:
        ready, _, _ = select.select(list(by_socket) + [wake_r, flood_r], [], [], 0.001 if flooding else None)
        if wake_r in ready:
            os.read(wake_r, 1)
            servers[0].burst()
        if flood_r in ready:
            os.read(flood_r, 1)
            if flooding:
                log("flood stopped sent=%d" % flood_sent)
                flooding = False
            elif args.flood > 0 and servers[-1].client is not None:
                flooding, flood_sent, flood_started = True, 0, time.monotonic()
                log("flood started")
        if flooding:
            due = int((time.monotonic() - flood_started) * args.flood)
            victim = servers[-1]
            while flood_sent < due:
                try:
                    victim.sock.sendto(flood_datagrams[flood_sent % 2], victim.client)
                except OSError:
                    pass
                flood_sent += 1
        for sock in ready:
            if sock in by_socket:
                data, address = sock.recvfrom(65535)
                by_socket[sock].answer(data, address)


if __name__ == "__main__":
    main()
