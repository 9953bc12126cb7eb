#pragma once

#include <QElapsedTimer>
#include <array>

typedef struct _XDisplay Display;

namespace keldrin {

/// F1..F4 anywhere on the X desktop: "down now, or pressed since the last look".
///
/// "Down now" comes from the keymap, asked once per poll however many keys the poll looks at.
/// "Pressed since the last look" comes from XInput2 raw key presses, which are delivered while
/// another program (a game) grabs the keyboard and catch taps shorter than the poll interval.
class X11KeyState
{
public:
    X11KeyState();
    ~X11KeyState();
    X11KeyState(const X11KeyState&) = delete;
    X11KeyState& operator=(const X11KeyState&) = delete;

    /// False without an X display, or once its connection is lost.
    bool available() const;
    bool keyState(int index);
    /// False when only the keymap is read (no XInput 2.2 on the server): taps may be missed.
    bool catchesTaps() const { return m_xiOpcode >= 0; }
    /// Requests sent to the X server so far on this connection, to check that a poll stays cheap.
    unsigned long requestsSent() const;

private:
    void readRawPresses();
    static void connectionLost(Display*, void* self);

    Display* m_display = nullptr;
    bool m_lost = false;
    int m_xiOpcode = -1;
    std::array<unsigned char, 4> m_keycodes {};
    std::array<bool, 4> m_tapped {};
    char m_keymap[32] = {};
    QElapsedTimer m_keymapAge;
};

} // namespace keldrin
