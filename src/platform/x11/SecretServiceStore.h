#pragma once

#include "platform/Platform.h"

class QDBusMessage;
class QDBusObjectPath;

namespace keldrin {

/// The freedesktop Secret Service (GNOME Keyring, KWallet, KeePassXC and others) over the session bus
/// that Qt holds anyway: no client library of its own, so none of GIO, GObject, libgcrypt or
/// libsecret in memory. Entries are those QtKeychain keeps (schema "org.qt.keychain", attributes user =
/// key, server = service, type = plaintext), so passwords stored by earlier versions are found.
///
/// Secrets travel in the Secret Service's "plain" session: the session bus is private to the user,
/// and any program of that user can read the same entries from the service anyway. readLater() has
/// the service unlock locked entries, showing its unlock prompt when it asks for one, and waits for
/// the user's answer through the event loop (a cancelled prompt is a failure). read() and write() run
/// no event loop to wait with: a locked keyring fails them like a store out of reach. They do not
/// even ask to unlock: gnome-keyring was seen to hold back every later prompt then, readLater()'s. The
/// program reads its passwords with readLater() at start, so the keyring is open by the time it saves.
/// Every call is bounded by timeoutMs; none runs an event loop of its own (read() and write() block
/// on the bus for at most that long).
class SecretServiceStore : public CredentialStore
{
public:
    explicit SecretServiceStore(const QString& service = QStringLiteral("keldrin"), int timeoutMs = 3000);

    std::optional<QString> read(const QString& key, QString* error) override;
    bool write(const QString& key, const QString& value, QString* error) override;
    void readLater(const QString& key, ReadDone done) override;

private:
    QDBusMessage serviceCall(const QString& method) const;
    QDBusMessage openSessionCall() const;
    QDBusMessage searchCall(const QString& key) const;
    QDBusMessage getSecretCall(const QDBusObjectPath& item) const;
    QDBusMessage blocking(const QDBusMessage& call, QString* error) const;
    bool openSession(QString* error);

    QString m_service;
    int m_timeoutMs;
    QString m_session; // the path of the session, opened once, used for every secret
};

} // namespace keldrin
