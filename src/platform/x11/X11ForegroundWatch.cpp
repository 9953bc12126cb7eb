// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "X11ForegroundWatch.h"

#include <algorithm>

// Qt before Xlib, whose macros (Bool, Status) break Qt's headers.
#include <QSocketNotifier>

#include "X11ErrorTrap.h"
#include "X11Property.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace keldrin {

X11ForegroundWatch::X11ForegroundWatch() = default;

X11ForegroundWatch::~X11ForegroundWatch()
{
    stop();
    if (m_display && !m_lost)
        XCloseDisplay(m_display);
}

void X11ForegroundWatch::connectionLost(Display*, void* self)
{
    auto* watch = static_cast<X11ForegroundWatch*>(self);
    watch->m_lost = true;
    if (watch->m_notifier)
        watch->m_notifier->setEnabled(false);
}

bool X11ForegroundWatch::start(std::function<void()> changed)
{
    stop();
    if (!m_display && !m_lost) {
        // A connection of its own: whatever else reads events on another one cannot take these.
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return false;
        XSetIOErrorExitHandler(m_display, &X11ForegroundWatch::connectionLost, this);
        m_root = DefaultRootWindow(m_display);
        m_activeAtom = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        m_netNameAtom = XInternAtom(m_display, "_NET_WM_NAME", False);
    }
    if (!m_display || m_lost || !announcesActiveWindow())
        return false;
    m_changed = std::move(changed);
    XSelectInput(m_display, m_root, PropertyChangeMask);
    followActiveWindow();
    XFlush(m_display);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    // Events that arrived with the replies above are already read from the socket.
    readEvents();
    return true;
}

void X11ForegroundWatch::stop()
{
    // Stopping may be asked from inside the notifier's own call.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier.release()->deleteLater();
    }
    m_changed = nullptr;
    if (!m_display || m_lost)
        return;
    X11ErrorTrap trap;
    XSelectInput(m_display, m_root, NoEventMask);
    if (m_followed != None)
        XSelectInput(m_display, m_followed, NoEventMask);
    m_followed = None;
    XSync(m_display, True);
}

bool X11ForegroundWatch::announcesActiveWindow()
{
    if (windowPropertyItems(m_display, m_root, m_activeAtom, XA_WINDOW))
        return true;
    // Before any window has been active a window manager may not have set the property yet; it says
    // that it keeps it in _NET_SUPPORTED.
    const auto supported
        = windowPropertyItems(m_display, m_root, XInternAtom(m_display, "_NET_SUPPORTED", False), XA_ATOM);
    return supported && std::find(supported->begin(), supported->end(), m_activeAtom) != supported->end();
}

void X11ForegroundWatch::followActiveWindow()
{
    const auto items = windowPropertyItems(m_display, m_root, m_activeAtom, XA_WINDOW);
    const Window active = items && !items->empty() ? items->front() : None;
    if (active == m_followed)
        return;
    // Either window may be gone already: that is no error, and then there is nothing to select.
    X11ErrorTrap trap;
    if (m_followed != None)
        XSelectInput(m_display, m_followed, NoEventMask);
    // Its going away counts too: a window manager need not announce that nothing is active.
    if (active != None)
        XSelectInput(m_display, active, PropertyChangeMask | StructureNotifyMask);
    XSync(m_display, False);
    m_followed = active;
}

void X11ForegroundWatch::readEvents()
{
    bool changed = false;
    // Also what earlier replies brought along: those no longer make the socket readable.
    while (!m_lost && XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if ((event.type == DestroyNotify && event.xdestroywindow.window == m_followed)
            || (event.type == UnmapNotify && event.xunmap.window == m_followed)) {
            changed = true;
            continue;
        }
        if (event.type != PropertyNotify)
            continue;
        const XPropertyEvent& property = event.xproperty;
        if (property.window == m_root && property.atom == m_activeAtom) {
            followActiveWindow();
            changed = true;
        } else if (property.window == m_followed && m_followed != None
                   && (property.atom == m_netNameAtom || property.atom == XA_WM_NAME)) {
            changed = true;
        }
    }
    if (changed && m_changed) {
        const std::function<void()> changedCall = m_changed; // which may stop the watch
        changedCall();
    }
}

} // namespace keldrin
