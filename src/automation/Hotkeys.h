// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "link/WindowState.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace keldrin {

class Platform;
class SendQueue;

/// The title the window in front must carry, whole and with this case, for a hotkey to count.
inline const QString kGameWindowTitle = QStringLiteral("Medal of Honor Allied Assault");

/// Shown once where the function keys cannot be read system-wide.
inline const QString kHotkeysUnavailableNotice
    = QStringLiteral("In-game hotkeys are unavailable: the keys F1 to F4 cannot be read on this desktop.");

/// Shown instead where there is no X display at all: on a Wayland desktop only XWayland shows the
/// game (an X11 client) and the keys pressed in it.
inline const QString kHotkeysNeedX11Notice
    = QStringLiteral("In-game scripts need X11: F1 to F4 and the game's window can only be seen on an X display "
                     "(XWayland on a Wayland desktop), and there is none here.");

/// A script runs only after more than this many scheduler ticks since the last one.
constexpr qint16 kScriptCoolDownSeconds = 30;

/// Appends every line of script directly (no "status" pruning) under the cool-down rule.
/// An empty script still counts as a run. True when the script ran.
bool RunHotkeyScript(WindowState& state, SendQueue& queue, const QStringList& script);

/// The first of F1..F4 (0..3) whose state is not zero, -1 when none. Keys after it are not queried,
/// so a tap on them stays remembered for a later look.
int firstFunctionKeyDown(Platform& platform);

/// One tick of the 80 ms key poll: the first key down, then the window in front; the script of that
/// key runs only when the game is in front. Returns the key whose script ran, -1 when none did.
int pollHotkeys(Platform& platform, WindowState& state, SendQueue& queue,
                const std::function<QStringList(int key)>& scriptOf);

} // namespace keldrin
