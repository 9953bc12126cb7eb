// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "X11WindowTitle.h"

#include "X11ErrorTrap.h"
#include "X11Property.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace keldrin {

X11WindowTitle::X11WindowTitle()
{
    m_display = XOpenDisplay(nullptr);
    if (m_display)
        XSetIOErrorExitHandler(m_display, &X11WindowTitle::connectionLost, this);
}

X11WindowTitle::~X11WindowTitle()
{
    if (m_display && !m_lost)
        XCloseDisplay(m_display);
}

void X11WindowTitle::connectionLost(Display*, void* self)
{
    static_cast<X11WindowTitle*>(self)->m_lost = true;
}

QString X11WindowTitle::foregroundTitle()
{
    if (!m_display || m_lost)
        return {};
    // The window in front may vanish between two requests: that is no title, not a fatal error.
    X11ErrorTrap trap;
    const Window window = activeWindow();
    QString title = window != None ? titleOf(window) : QString();
    return trap.failed() || m_lost ? QString() : title;
}

unsigned long X11WindowTitle::activeWindow()
{
    const Window root = DefaultRootWindow(m_display);
    const auto active
        = windowPropertyItems(m_display, root, XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW);
    // A window manager that keeps the property answers for it, also when it says no window is active.
    if (active && !active->empty())
        return active->front();
    // No window manager: the focus window, walked up to its top-level window.
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return None;
    for (Window w = focus;;) {
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, w, &rootReturn, &parent, &children, &count))
            return None;
        if (children)
            XFree(children);
        if (parent == None || parent == rootReturn)
            return w == rootReturn ? None : w;
        w = parent;
    }
}

QString X11WindowTitle::titleOf(unsigned long window)
{
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    const auto netName = windowPropertyBytes(m_display, window, XInternAtom(m_display, "_NET_WM_NAME", False), utf8);
    if (netName && !netName->isEmpty())
        return QString::fromUtf8(*netName);
    XTextProperty text {};
    if (!XGetWMName(m_display, window, &text) || !text.value)
        return {};
    QString title;
    if (text.encoding == XA_STRING && text.format == 8) {
        title = QString::fromLatin1(reinterpret_cast<const char*>(text.value), int(text.nitems));
    } else {
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(m_display, &text, &list, &count) >= Success && list && count > 0)
            title = QString::fromUtf8(list[0]);
        if (list)
            XFreeStringList(list);
    }
    XFree(text.value);
    return title;
}

} // namespace keldrin
