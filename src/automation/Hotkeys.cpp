// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Hotkeys.h"

#include "link/SendQueue.h"
#include "platform/Platform.h"

namespace keldrin {

// Turns a held function key into queued script lines, at a limited rate. The idle count must
// exceed the limit, so 30 refuses and 31 runs, and a run sets it back to 0.
bool RunHotkeyScript(WindowState& st, SendQueue& queue, const QStringList& script)
{
    if (st.scriptIdleSeconds <= kScriptCoolDownSeconds)
        return false;
    st.scriptIdleSeconds = 0;
    for (const QString& line : script)
        queue.appendDirect(line);
    return true;
}

int firstFunctionKeyDown(Platform& platform)
{
    for (int key = 0; key < 4; ++key) {
        if (platform.functionKeyState(key))
            return key;
    }
    return -1;
}

int pollHotkeys(Platform& platform, WindowState& st, SendQueue& queue,
                const std::function<QStringList(int key)>& scriptOf)
{
    const int key = firstFunctionKeyDown(platform);
    // The key is read before the window title, so a press made outside the game is used up too.
    if (key < 0 || platform.foregroundWindowTitle() != kGameWindowTitle)
        return -1;
    return RunHotkeyScript(st, queue, scriptOf(key)) ? key : -1;
}

} // namespace keldrin
