#!/usr/bin/env python3
# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""rss_by_library.py PID [PID ...]

Resident memory of running programs by what it belongs to, from /proc/PID/smaps: each library or
file mapped (all its segments together), the heap, thread stacks and other anonymous memory. With
two PIDs the columns stand side by side with the difference, largest first, so that what one
program has and the other has not stands at the top. Figures in kB.
"""
import collections
import os
import sys


def by_mapping(pid):
    totals = collections.Counter()
    name = None
    with open("/proc/%s/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            if not fields[0].endswith(":"):  # a mapping's header line: range perms offset dev inode [path]
                path = fields[5] if len(fields) > 5 else ""
                name = os.path.basename(path) if path.startswith("/") else (path or "[anonymous]")
                if name.startswith("[stack:") or name == "[stack]":
                    name = "[stack]"
            elif fields[0] == "Rss:":
                totals[name] += int(fields[1])
    return totals


def main():
    pids = sys.argv[1:]
    if not pids:
        sys.exit(__doc__)
    tables = [by_mapping(p) for p in pids]
    names = set().union(*tables)
    first, last = tables[0], tables[-1]
    rows = sorted(names, key=lambda n: (first[n] - last[n], first[n]), reverse=True)
    print("\t".join(["mapping"] + ["pid %s" % p for p in pids] + (["difference"] if len(pids) > 1 else [])))
    for n in rows:
        cells = [str(t[n]) for t in tables]
        if len(pids) > 1:
            cells.append("%+d" % (first[n] - last[n]))
        print("\t".join([n] + cells))
    print("\t".join(["total"] + [str(sum(t.values())) for t in tables]
                    + (["%+d" % (sum(first.values()) - sum(last.values()))] if len(pids) > 1 else [])))


if __name__ == "__main__":
    main()
