// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

typedef struct _XDisplay Display;

namespace keldrin {

/// The title of the window in front on the X desktop named by DISPLAY.
class X11WindowTitle
{
public:
    X11WindowTitle();
    ~X11WindowTitle();
    X11WindowTitle(const X11WindowTitle&) = delete;
    X11WindowTitle& operator=(const X11WindowTitle&) = delete;

    /// Empty when there is no window in front, it has no title, or there is no display.
    QString foregroundTitle();

private:
    unsigned long activeWindow();
    QString titleOf(unsigned long window);
    static void connectionLost(Display*, void* self);

    Display* m_display = nullptr;
    bool m_lost = false;
};

} // namespace keldrin
