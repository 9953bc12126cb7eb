#pragma once

#include <QElapsedTimer>
#include <QString>

typedef struct _XDisplay Display;

namespace keldrin {

/// The atoms a title lookup needs, interned once per connection.
struct X11Atoms
{
    unsigned long netActiveWindow = 0;
    unsigned long netWmName = 0;
    unsigned long utf8String = 0;
};

/// The title of the window in front on the X desktop named by DISPLAY, read through a connection of
/// its own (opened at the first question), whichever Qt platform the window uses. Without a display
/// the title is empty; a window that vanishes while it is read gives the empty title too.
class X11WindowTitle
{
public:
    X11WindowTitle();
    ~X11WindowTitle();
    X11WindowTitle(const X11WindowTitle&) = delete;
    X11WindowTitle& operator=(const X11WindowTitle&) = delete;

    QString foregroundTitle();

private:
    bool ensureDisplay();
    static void onConnectionLost(Display* display, void* self);

    Display* m_display = nullptr;
    X11Atoms m_atoms;
    bool m_lost = false;
    QElapsedTimer m_lastOpenAttempt;
};

} // namespace keldrin
