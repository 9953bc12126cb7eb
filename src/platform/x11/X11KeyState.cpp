// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "X11KeyState.h"

#include "X11ErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace keldrin {

namespace {
// The four keys are looked at within one poll tick (80 ms apart from the next one): a look younger
// than this belongs to the current tick, and the keys are answered from it without reading the
// connection (or, without raw events, asking for the keymap) again.
constexpr qint64 kLookReuseMs = 40;
} // namespace

X11KeyState::X11KeyState()
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    // Without this a lost connection (the X server ending) would end the whole program.
    XSetIOErrorExitHandler(m_display, &X11KeyState::connectionLost, this);
    findKeycodes();

    int event = 0;
    int error = 0;
    int opcode = 0;
    if (!XQueryExtension(m_display, "XInputExtension", &opcode, &event, &error))
        return;
    // 2.2 and not less: with 2.0 the server stops sending raw events while a program grabs the keyboard.
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(m_display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2))
        return;

    if (!selectRawKeys(true))
        return;
    m_xiOpcode = opcode;
    // Read after the selection took effect: a key that changes in between is in the keymap and
    // its event follows, which sets the same state again.
    readKeymap();
}

bool X11KeyState::selectRawKeys(bool on)
{
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
    }
    XIEventMask mask {XIAllMasterDevices, int(sizeof bits), bits};
    X11ErrorTrap trap;
    XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
    XSync(m_display, False);
    return !trap.failed();
}

void X11KeyState::setWatched(bool watched)
{
    if (watched == m_watched || !available())
        return;
    m_watched = watched;
    m_tapped = {};
    m_lastLook.invalidate();
    if (m_xiOpcode < 0)
        return; // the keymap is asked for at each look anyway
    selectRawKeys(watched);
    if (m_lost)
        return;
    // What came before the selection changed belongs to the time the keys were not looked at.
    readEvents();
    m_tapped = {};
    if (watched)
        readKeymap();
    else
        m_down = {};
}

X11KeyState::~X11KeyState()
{
    if (m_display && !m_lost)
        XCloseDisplay(m_display);
}

void X11KeyState::connectionLost(Display*, void* self)
{
    // Returning leaves the connection unusable but the program running; nothing touches it again.
    static_cast<X11KeyState*>(self)->m_lost = true;
}

bool X11KeyState::available() const
{
    return m_display && !m_lost;
}

unsigned long X11KeyState::requestsSent() const
{
    return m_display ? NextRequest(m_display) - 1 : 0;
}

void X11KeyState::findKeycodes()
{
    const KeySym keys[] = {XK_F1, XK_F2, XK_F3, XK_F4};
    for (size_t i = 0; i < m_keycodes.size(); ++i)
        m_keycodes[i] = XKeysymToKeycode(m_display, keys[i]);
}

void X11KeyState::readKeymap()
{
    char keymap[32] = {};
    XQueryKeymap(m_display, keymap);
    if (m_lost)
        return;
    for (size_t i = 0; i < m_keycodes.size(); ++i) {
        const unsigned char code = m_keycodes[i];
        m_down[i] = code != 0 && ((keymap[code / 8] >> (code % 8)) & 1);
    }
}

void X11KeyState::readEvents()
{
    // Only what has already arrived: XPending reads without waiting and sends nothing to the server.
    while (!m_lost && XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        handle(event);
    }
}

void X11KeyState::handle(XEvent& event)
{
    if (event.type == MappingNotify) {
        // Another key may now be F1..F4, and which are down is only known from the keymap.
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request == MappingKeyboard) {
            findKeycodes();
            readKeymap();
        }
        return;
    }
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != m_xiOpcode || !XGetEventData(m_display, cookie))
        return;
    const bool press = cookie->evtype == XI_RawKeyPress;
    if (press || cookie->evtype == XI_RawKeyRelease) {
        const int keycode = static_cast<const XIRawEvent*>(cookie->data)->detail;
        for (size_t i = 0; i < m_keycodes.size(); ++i) {
            if (m_keycodes[i] == 0 || keycode != m_keycodes[i])
                continue;
            m_down[i] = press;
            // A press is remembered until it is looked at, so that a tap between two polls counts.
            m_tapped[i] = m_tapped[i] || press;
        }
    }
    XFreeEventData(m_display, cookie);
}

bool X11KeyState::keyState(int index)
{
    if (!available() || index < 0 || index >= int(m_keycodes.size()) || m_keycodes[size_t(index)] == 0)
        return false;
    const auto i = size_t(index);
    if (!m_lastLook.isValid() || m_lastLook.elapsed() >= kLookReuseMs) {
        m_lastLook.start();
        if (m_xiOpcode >= 0)
            readEvents();
        else
            readKeymap();
    }
    if (m_lost)
        return false;
    const bool pressed = m_tapped[i] || m_down[i];
    m_tapped[i] = false;
    return pressed;
}

} // namespace keldrin
