// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace keldrin {

/// The per-user secret store of the operating system. Calls are bounded in time: an implementation
/// never waits forever for the store itself; readLater() alone may also wait for the user to answer
/// the store's unlock prompt, which the user can see and cancel.
class CredentialStore
{
public:
    /// The answer to readLater: the secret, or an empty optional when there is none (error empty) or
    /// when the store could not be asked (error set).
    using ReadDone = std::function<void(const std::optional<QString>& value, const QString& error)>;

    CredentialStore() = default;
    // A copy starts without answers to come: those stay with the store that was asked.
    CredentialStore(const CredentialStore&) { }
    CredentialStore& operator=(const CredentialStore&) { return *this; }
    virtual ~CredentialStore() = default;
    /// The secret stored under key, an empty optional when there is none; error is set when the
    /// store could not be asked at all (no service, locked, timed out).
    virtual std::optional<QString> read(const QString& key, QString* error) = 0;
    /// Stores value under key (an empty value removes the entry). False with error set on failure.
    virtual bool write(const QString& key, const QString& value, QString* error) = 0;
    /// Asks for the secret under key and returns at once, without waiting and without an event loop
    /// of its own: done runs once, later, on this thread, within the store's time-out (not counting
    /// the time an unlock prompt of the store is open), unless the store is destroyed first. By
    /// default read() answers from the event loop.
    virtual void readLater(const QString& key, ReadDone done);

protected:
    /// The context of answers still to come: they are dropped with the store.
    QObject m_answers;
};

/// Everything the operating system provides to the window. One implementation per system, plus a
/// fake for tests. Missing facilities answer with a safe fallback instead of failing.
class Platform
{
public:
    virtual ~Platform() = default;

    /// F1..F4 as 0..3: true when the key is down now, or has been pressed since the last call for it,
    /// wherever the keyboard focus is.
    virtual bool functionKeyState(int index) = 0;
    /// The title of the window in front; empty when there is none or it cannot be known.
    virtual QString foregroundWindowTitle() = 0;
    /// False when global key state cannot be read here (no X display, say).
    virtual bool hotkeysAvailable() const = 0;
    /// True when that is for want of any X display (a Wayland desktop without XWayland): the keys and
    /// the game's window could be followed only through one.
    virtual bool hotkeysNeedX11() const;
    /// The credential store; never null.
    virtual CredentialStore& credentials() = 0;

    /// Calls changed, on this thread, whenever the window in front or its title may have changed;
    /// an empty changed stops the calls. False when this desktop cannot tell (no window manager that
    /// announces the active window, say): then the window in front can only be polled.
    virtual bool watchForeground(std::function<void()> changed);
    /// Whether F1..F4 are looked at. While not, the platform may stop following the keys; a key
    /// pressed meanwhile is not reported, one still held is reported when they are looked at again.
    virtual void setKeysWatched(bool watched);
};

/// The real platform of the system the program was built for.
std::unique_ptr<Platform> createNativePlatform();

} // namespace keldrin
