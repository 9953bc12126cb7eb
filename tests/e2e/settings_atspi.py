# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Reads and changes Keldrin's controls over AT-SPI, as assistive technology would.

usage: settings_atspi.py set NAME=VALUE... | get NAME...
A text box takes and gives its text; a scroll bar its value. NAME is the control's accessible name,
followed by " (bar)" for a scroll bar.
"""
import sys
import time

import pyatspi

ROLES = (pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_SCROLL_BAR)


def find_app(timeout=15.0):
    end = time.time() + timeout
    while time.time() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "keldrin":
                return app
        time.sleep(0.2)
    sys.exit("keldrin did not appear on the accessibility bus")


def controls(node, found):
    for child in node:
        if child is None:
            continue
        role = child.getRole()
        if role in ROLES and child.name:
            # A scroll bar shares its accessible name with the box that shows its value.
            key = child.name + (" (bar)" if role == pyatspi.ROLE_SCROLL_BAR else "")
            found.setdefault(key, child)
        controls(child, found)
    return found


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    names = [arg.partition("=")[0] for arg in args]
    # The application shows up on the bus a little before its window's controls do.
    end = time.time() + 15.0
    while True:
        found = controls(find_app(), {})
        if all(n in found for n in names) or time.time() > end:
            break
        time.sleep(0.2)
    for arg in args:
        name, _, value = arg.partition("=")
        if name not in found:
            sys.exit("no control named %r; there are %s" % (name, sorted(found)))
        c = found[name]
        if mode == "set":
            if c.getRole() == pyatspi.ROLE_SCROLL_BAR:
                c.queryValue().currentValue = float(value)
            else:
                c.queryEditableText().setTextContents(value)
        elif c.getRole() == pyatspi.ROLE_SCROLL_BAR:
            print("%s=%d" % (name, c.queryValue().currentValue))
        else:
            t = c.queryText()
            print("%s=%s" % (name, t.getText(0, t.characterCount)))


main()
