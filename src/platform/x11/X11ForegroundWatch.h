// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>
#include <memory>

typedef struct _XDisplay Display;
class QSocketNotifier;

namespace keldrin {

/// Tells when the window in front of the X desktop changes, or changes its title, from events: the
/// window manager's _NET_ACTIVE_WINDOW on the root window and the name properties of the window it
/// names. Nothing is asked of the X server between those events, and nothing wakes the program.
class X11ForegroundWatch
{
public:
    X11ForegroundWatch();
    ~X11ForegroundWatch();
    X11ForegroundWatch(const X11ForegroundWatch&) = delete;
    X11ForegroundWatch& operator=(const X11ForegroundWatch&) = delete;

    /// Calls changed after each such event, from the event loop of the calling thread. False without
    /// an X display or without a window manager that keeps _NET_ACTIVE_WINDOW: then nothing is called.
    bool start(std::function<void()> changed);
    void stop();

private:
    bool announcesActiveWindow();
    void readEvents();
    void followActiveWindow();
    static void connectionLost(Display*, void* self);

    Display* m_display = nullptr;
    bool m_lost = false;
    unsigned long m_root = 0;
    unsigned long m_followed = 0; // the window in front whose title changes are selected
    unsigned long m_activeAtom = 0;
    unsigned long m_netNameAtom = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_changed;
};

} // namespace keldrin
