// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <X11/Xlib.h>

namespace keldrin {

/// Catches X protocol errors (a window that vanished between two requests, say) for its lifetime
/// instead of letting Xlib's default handler end the program. Errors of requests that wait for a
/// reply are seen at once; for the others call XSync before asking failed().
class X11ErrorTrap
{
public:
    X11ErrorTrap()
        : m_previous(XSetErrorHandler(&record))
    {
        s_failed = false;
    }
    ~X11ErrorTrap() { XSetErrorHandler(m_previous); }
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    bool failed() const { return s_failed; }

private:
    static int record(Display*, XErrorEvent*)
    {
        s_failed = true;
        return 0;
    }
    static inline bool s_failed = false;
    XErrorHandler m_previous;
};

} // namespace keldrin
