# SPDX-FileCopyrightText: The Keldrin developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Drives Keldrin's window over AT-SPI, as assistive technology would, one step per call.

usage: window_atspi.py STEP [ARG...]
  set NAME=VALUE...   types into the text boxes of those accessible names
  get NAME            prints the text of a text box
  press NAME [DESCRIPTION]  presses a push button or a check box (the one so described, when
                            several share the name)
  wait-describe NAME TEXT   waits up to 20 s until that description starts with TEXT
  wait-describe-has NAME TEXT  waits up to 30 s until that description holds TEXT
  wait-text NAME TEXT       waits up to 30 s until that control shows TEXT: in its text, or as the
                            whole text of one of its items (a list's cell)
  wait-shown TEXT           waits up to 20 s until any of the program's windows shows a text that
                            starts with TEXT (a message box's, say)
Each step waits up to 15 s for the control to appear. With several copies running, KELDRIN_ATSPI_PID
names the process of the one to drive.
"""
import os
import sys
import time

import pyatspi


def app():
    # With several copies running, KELDRIN_ATSPI_PID names the one to drive.
    pid = os.environ.get("KELDRIN_ATSPI_PID")
    for a in pyatspi.Registry.getDesktop(0):
        try:
            if a is not None and a.name == "keldrin" and (not pid or a.get_process_id() == int(pid)):
                return a
        except Exception:
            continue
    return None


def find(node, test):
    if node is None:
        return None
    try:
        if test(node):
            return node
        for i in range(node.childCount):
            hit = find(node.getChildAtIndex(i), test)
            if hit is not None:
                return hit
    except Exception:
        return None
    return None


def wait_for(test, what, timeout=15.0):
    end = time.time() + timeout
    while time.time() < end:
        hit = find(app(), test)
        if hit is not None:
            return hit
        time.sleep(0.2)
    sys.exit("no %s in the window" % what)


def named(name, roles=None):
    return lambda n: n.name == name and (roles is None or n.getRole() in roles)


TEXT = (pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_ENTRY)


def shows(node, text):
    try:
        t = node.queryText()
        if text in t.getText(0, t.characterCount):
            return True
    except NotImplementedError:
        pass
    return find(node, lambda n: n is not node and n.name == text) is not None


def main():
    step, args = sys.argv[1], sys.argv[2:]
    if step == "set":
        for arg in args:
            name, _, value = arg.partition("=")
            wait_for(named(name, TEXT), name).queryEditableText().setTextContents(value)
    elif step == "get":
        t = wait_for(named(args[0], TEXT), args[0]).queryText()
        print(t.getText(0, t.characterCount))
    elif step == "press":
        buttons = named(args[0], (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX))
        button = wait_for(lambda n: buttons(n) and (len(args) < 2 or n.description == args[1]), args[0])
        button.queryAction().doAction(0)
    elif step == "wait-describe":
        end = time.time() + 20.0
        text = ""
        while time.time() < end:
            text = wait_for(named(args[0]), args[0]).description
            if text.startswith(args[1]):
                return
            time.sleep(0.2)
        sys.exit("%s says %r, not %r" % (args[0], text, args[1]))
    elif step == "wait-describe-has":
        end = time.time() + 30.0
        text = ""
        while time.time() < end:
            text = wait_for(named(args[0]), args[0]).description
            if args[1] in text:
                return
            time.sleep(0.3)
        sys.exit("%s says %r, without %r" % (args[0], text, args[1]))
    elif step == "wait-text":
        end = time.time() + 30.0
        while time.time() < end:
            if shows(wait_for(named(args[0]), args[0]), args[1]):
                return
            time.sleep(0.3)
        sys.exit("%s never showed %r" % (args[0], args[1]))
    elif step == "wait-shown":
        wait_for(lambda n: n.name.startswith(args[0]), repr(args[0]), timeout=20.0)
    else:
        sys.exit("unknown step " + step)


main()
