#pragma once

#include <QString>

namespace keldrin {

/// The title of the window in front on the X desktop named by DISPLAY.
class X11WindowTitle
{
public:
    X11WindowTitle();
    ~X11WindowTitle();
    X11WindowTitle(const X11WindowTitle&) = delete;
    X11WindowTitle& operator=(const X11WindowTitle&) = delete;

    QString foregroundTitle();
};

} // namespace keldrin
