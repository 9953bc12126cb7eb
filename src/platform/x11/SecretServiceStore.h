// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Platform.h"

#include <QList>
#include <functional>

class QDBusMessage;
class QDBusObjectPath;

namespace keldrin {

/// The freedesktop Secret Service (GNOME Keyring, KWallet, KeePassXC and others) over the session bus
/// that Qt holds anyway: no client library of its own, so none of GIO, GObject, libgcrypt or
/// libsecret in memory. Entries are those QtKeychain keeps (schema "org.qt.keychain", attributes user =
/// key, server = service, type = plaintext), so passwords stored by earlier versions are found.
///
/// Secrets travel in the Secret Service's "plain" session: the session bus is private to the user,
/// and any program of that user can read the same entries from the service anyway. One session
/// serves the whole run: reads asked for while it is being opened wait for it.
///
/// readLater() has the service unlock locked entries, showing its unlock prompt when it asks for one,
/// and waits for the user's answer through the event loop. The reads that find locked entries while
/// an unlock is under way wait for that one, so a run shows at most one prompt; one the user
/// dismissed is not shown again, and the reads waiting for it fail. Each step on the bus is bounded
/// by timeoutMs, and so is each read, except while the prompt is open: typing the keyring's password
/// takes the user longer than that, and the prompt's end (or the service leaving the bus) ends the
/// wait. read() and write() run no event loop to wait with: a locked keyring fails them like a store
/// out of reach. They do not even ask to unlock: gnome-keyring was seen to hold back every later
/// prompt then, readLater()'s. The program reads its passwords with readLater() at start, so the
/// keyring is open by the time it saves. None runs an event loop of its own (read() and write()
/// block on the bus for at most timeoutMs a step).
class SecretServiceStore : public CredentialStore
{
public:
    explicit SecretServiceStore(const QString& service = QStringLiteral("keldrin"), int timeoutMs = 3000);

    std::optional<QString> read(const QString& key, QString* error) override;
    bool write(const QString& key, const QString& value, QString* error) override;
    void readLater(const QString& key, ReadDone done) override;

private:
    using Then = std::function<void(const QString& error)>;

    QDBusMessage serviceCall(const QString& method) const;
    QDBusMessage openSessionCall() const;
    QDBusMessage searchCall(const QString& key) const;
    QDBusMessage getSecretCall(const QDBusObjectPath& item) const;
    void failed(const QDBusMessage& reply);
    QDBusMessage blocking(const QDBusMessage& call, QString* error);
    bool openSession(QString* error);

    /// Sends message; next gets the reply, or fail the failure, from the event loop.
    void call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> next, Then fail);
    /// Runs then once the run's session is open, with the reason when it could not be.
    void whenSessionOpen(Then then);
    /// Runs then once locked is unlocked, with the reason when it was not.
    void whenUnlocked(const QList<QDBusObjectPath>& locked, Then then);
    /// Stops every read's time-out while the unlock prompt is open; starts them afresh after it.
    void holdDeadlines(bool hold);

    QString m_service;
    int m_timeoutMs;
    /// The reads waiting for one thing under way: the first to join starts it, and all hear its end.
    class Wait
    {
    public:
        /// True when then is the first, which is to start the work.
        bool join(Then then);
        void finish(const QString& error);

    private:
        QList<Then> m_waiters;
    };

    QString m_session; // the path of the session, opened once, used for every secret
    Wait m_sessionWait; // while the session is being opened
    Wait m_unlockWait; // while the unlock (and its prompt) is under way
    bool m_prompting = false;
    QString m_unlockRefused; // the prompt was dismissed: why every later unlock fails at once
};

} // namespace keldrin
