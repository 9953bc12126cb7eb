// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <array>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace keldrin {

/// F1..F4 anywhere on the X desktop: "down now, or pressed since the last look".
///
/// With XInput 2.2 both come from raw key press and release events, which are delivered while
/// another program (a game) grabs the keyboard and catch taps shorter than the poll interval. The
/// keymap is read once at start (and again when the keyboard mapping changes); after that a look
/// only reads events that have already arrived, so polling sends nothing to the X server and does
/// not wake it. Without XInput 2.2 the keymap is asked for once per poll instead.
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
    /// Not watched, the raw key events are deselected, so that nothing piles up on the connection
    /// and no press made meanwhile is reported; watched again, the keymap tells which keys are held.
    void setWatched(bool watched);
    /// False when only the keymap is read (no XInput 2.2 on the server): taps may be missed.
    bool catchesTaps() const { return m_xiOpcode >= 0; }
    /// Requests sent to the X server so far on this connection, to check that a poll stays cheap.
    unsigned long requestsSent() const;

private:
    bool selectRawKeys(bool on);
    void findKeycodes();
    void readKeymap();
    void readEvents();
    void handle(XEvent& event);
    static void connectionLost(Display*, void* self);

    Display* m_display = nullptr;
    bool m_lost = false;
    int m_xiOpcode = -1;
    bool m_watched = true;
    std::array<unsigned char, 4> m_keycodes {};
    std::array<bool, 4> m_down {};
    std::array<bool, 4> m_tapped {};
    QElapsedTimer m_lastLook;
};

} // namespace keldrin
