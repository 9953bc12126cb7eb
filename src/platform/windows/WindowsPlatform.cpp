// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowsCredentialStore.h"
#include "platform/CodePage.h"
#include "platform/Platform.h"

#include <QTimer>

#include <windows.h>

#include <functional>
#include <utility>

namespace keldrin {

namespace {

// The title of a window through the ANSI calls: length first, then a buffer one longer.
QString GetWindowTitle(HWND window)
{
    if (!window)
        return {};
    const int n = GetWindowTextLengthA(window);
    if (n <= 0)
        return {};
    QByteArray buffer(n + 1, '\0');
    const int got = GetWindowTextA(window, buffer.data(), n + 1);
    return CodePage::toUnicode(buffer.left(qMax(0, got)));
}

/// Tells when the window in front changes, or changes its title, from WinEvents delivered out of
/// context through the thread's message queue (which Qt's event loop pumps): EVENT_SYSTEM_FOREGROUND
/// for the whole desktop, EVENT_OBJECT_NAMECHANGE only for the thread of the window in front, hooked
/// again at each change of it. A once-a-second look at the window in front backs the events up: a
/// missed event would otherwise leave the hotkeys dead until the next one (Wine 8 delivers no
/// EVENT_SYSTEM_FOREGROUND for another program's window at all). One per program: the hook
/// procedure has no context.
class ForegroundHook
{
public:
    ForegroundHook() = default;
    ~ForegroundHook() { stop(); }
    ForegroundHook(const ForegroundHook&) = delete;
    ForegroundHook& operator=(const ForegroundHook&) = delete;

    bool start(std::function<void()> changed)
    {
        stop();
        if (s_active)
            return false;
        m_foregroundHook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                           &ForegroundHook::onEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
        if (!m_foregroundHook)
            return false;
        s_active = this;
        m_changed = std::move(changed);
        followForeground(GetForegroundWindow());
        m_lastTitle = GetWindowTitle(m_followed);
        m_backup.setInterval(1000);
        m_backup.callOnTimeout([this] { lookAgain(); });
        m_backup.start();
        return true;
    }

    void stop()
    {
        m_backup.stop();
        m_backup.disconnect();
        if (m_nameHook)
            UnhookWinEvent(m_nameHook);
        if (m_foregroundHook)
            UnhookWinEvent(m_foregroundHook);
        m_nameHook = nullptr;
        m_foregroundHook = nullptr;
        m_followed = nullptr;
        m_changed = nullptr;
        if (s_active == this)
            s_active = nullptr;
    }

private:
    // Title changes are asked only of the thread that owns the window in front, so that the names
    // changing in every other program do not wake this one.
    void followForeground(HWND window)
    {
        if (m_nameHook)
            UnhookWinEvent(m_nameHook);
        m_nameHook = nullptr;
        m_followed = window;
        if (!window)
            return;
        DWORD process = 0;
        const DWORD thread = GetWindowThreadProcessId(window, &process);
        if (thread == 0)
            return;
        m_nameHook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                                     &ForegroundHook::onEvent, process, thread, WINEVENT_OUTOFCONTEXT);
    }

    void lookAgain()
    {
        const HWND front = GetForegroundWindow();
        const QString title = GetWindowTitle(front);
        if (front == m_followed && title == m_lastTitle)
            return;
        if (front != m_followed)
            followForeground(front);
        m_lastTitle = title;
        const std::function<void()> changed = m_changed; // which may stop the watch
        if (changed)
            changed();
    }

    static void CALLBACK onEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
    {
        ForegroundHook* self = s_active;
        if (!self)
            return;
        if (event == EVENT_SYSTEM_FOREGROUND) {
            self->followForeground(window);
            self->m_lastTitle = GetWindowTitle(window);
        } else if (event != EVENT_OBJECT_NAMECHANGE || object != OBJID_WINDOW || child != CHILDID_SELF
                   || window != self->m_followed) {
            return; // the name of a control, or of another window of that thread
        } else {
            self->m_lastTitle = GetWindowTitle(window);
        }
        const std::function<void()> changed = self->m_changed; // which may stop the hook
        if (changed)
            changed();
    }

    static inline ForegroundHook* s_active = nullptr;
    HWINEVENTHOOK m_foregroundHook = nullptr;
    HWINEVENTHOOK m_nameHook = nullptr;
    HWND m_followed = nullptr;
    QString m_lastTitle;
    QTimer m_backup;
    std::function<void()> m_changed;
};

class WindowsPlatform : public Platform
{
public:
    bool functionKeyState(int index) override
    {
        // Bit 15: down now; bit 0: pressed since the last query. Either counts.
        return GetAsyncKeyState(VK_F1 + index) != 0;
    }
    QString foregroundWindowTitle() override { return GetWindowTitle(GetForegroundWindow()); }
    bool hotkeysAvailable() const override { return true; }
    CredentialStore& credentials() override { return m_store; }
    bool watchForeground(std::function<void()> changed) override
    {
        if (!changed) {
            m_foreground.stop();
            return true;
        }
        return m_foreground.start(std::move(changed));
    }
    void setKeysWatched(bool watched) override
    {
        // "Pressed since the last query" would otherwise report a press made in another window
        // while the keys were not looked at; a key still held reports itself by bit 15.
        if (watched) {
            for (int index = 0; index < 4; ++index)
                GetAsyncKeyState(VK_F1 + index);
        }
    }

private:
    WindowsCredentialStore m_store;
    ForegroundHook m_foreground;
};

} // namespace

std::unique_ptr<Platform> createNativePlatform()
{
    return std::make_unique<WindowsPlatform>();
}

} // namespace keldrin
