// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the keyring tests share, against the real secret service of the headless desktop
// (gnome-keyring): its default collection locked as a screen lock or an automatic login leaves it,
// its unlock prompt answered from outside as a user answers it, and the calls it is asked.

#include "platform/Platform.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

namespace keldrin::test {

/// The answer of readLater, taken from the event loop within timeoutMs.
inline std::pair<std::optional<QString>, QString> askLater(CredentialStore& store, const QString& key,
                                                           int timeoutMs = 30000)
{
    int answers = 0;
    std::pair<std::optional<QString>, QString> answer;
    store.readLater(key, [&](const std::optional<QString>& value, const QString& error) {
        ++answers;
        answer = {value, error};
    });
    if (answers != 0)
        return {std::nullopt, QStringLiteral("answered before readLater returned")};
    if (!QTest::qWaitFor([&] { return answers > 0; }, timeoutMs))
        return {std::nullopt, QStringLiteral("no answer")};
    return answer;
}

inline QDBusMessage secretServiceCall(const QString& method, const QVariant& argument)
{
    return QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                       QStringLiteral("/org/freedesktop/secrets"),
                                       QStringLiteral("org.freedesktop.Secret.Service"), method)
        << argument);
}

inline QString defaultCollection()
{
    const QDBusMessage reply = secretServiceCall(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    return reply.arguments().isEmpty() ? QString() : qvariant_cast<QDBusObjectPath>(reply.arguments().at(0)).path();
}

inline bool keyringLocked()
{
    QDBusInterface collection(QStringLiteral("org.freedesktop.secrets"), defaultCollection(),
                              QStringLiteral("org.freedesktop.Secret.Collection"));
    return collection.property("Locked").toBool();
}

/// Locks the default collection, as the desktop does; true when it is locked then.
inline bool lockKeyring()
{
    const QList<QDBusObjectPath> collection {QDBusObjectPath(defaultCollection())};
    const QDBusMessage reply = secretServiceCall(QStringLiteral("Lock"), QVariant::fromValue(collection));
    return reply.type() == QDBusMessage::ReplyMessage && keyringLocked();
}

/// The user at the next unlock prompt: once its dialog shows, waits delaySeconds, then types the
/// keyring's password and Return (the dialog takes the keyboard as it opens), or presses Escape.
class UnlockPromptAnswer
{
public:
    enum Answer { Unlock, Cancel };

    UnlockPromptAnswer(double delaySeconds, Answer answer)
    {
        const QString keys = answer == Unlock
            ? QStringLiteral("xdotool type --delay 30 \"$WITH_DESKTOP_KEYRING_PASSWORD\" && xdotool key Return")
            : QStringLiteral("xdotool key Escape");
        m_user.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("xdotool search --sync --onlyvisible --classname gcr-prompter >/dev/null"
                                     " && sleep %1 && %2")
                          .arg(delaySeconds)
                          .arg(keys)});
    }
    ~UnlockPromptAnswer()
    {
        if (m_user.state() != QProcess::NotRunning) {
            m_user.kill();
            m_user.waitForFinished();
        }
    }
    /// True once the answer was given. The event loop runs meanwhile: the prompt is asked for there.
    bool given(int timeoutMs = 30000)
    {
        return QTest::qWaitFor([this] { return m_user.state() == QProcess::NotRunning; }, timeoutMs)
            && m_user.exitStatus() == QProcess::NormalExit && m_user.exitCode() == 0;
    }

private:
    QProcess m_user;
};

/// True while the unlock prompt's dialog is on screen.
inline bool unlockPromptShown()
{
    QProcess search;
    search.setStandardOutputFile(QProcess::nullDevice());
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                  QStringLiteral("gcr-prompter")});
    return search.waitForFinished() && search.exitStatus() == QProcess::NormalExit && search.exitCode() == 0;
}

/// Unlocks the default collection through its prompt, answered at once; true when it is unlocked then.
inline bool unlockKeyring()
{
    const QList<QDBusObjectPath> collection {QDBusObjectPath(defaultCollection())};
    const QDBusMessage reply = secretServiceCall(QStringLiteral("Unlock"), QVariant::fromValue(collection));
    if (reply.arguments().size() < 2)
        return false;
    const QString prompt = qvariant_cast<QDBusObjectPath>(reply.arguments().at(1)).path();
    if (prompt != QLatin1String("/")) {
        UnlockPromptAnswer user(0, UnlockPromptAnswer::Unlock);
        QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), prompt,
                                           QStringLiteral("org.freedesktop.Secret.Prompt"), QStringLiteral("Prompt"))
            << QString());
        if (!user.given())
            return false;
    }
    return QTest::qWaitFor([] { return !keyringLocked(); }, 10000);
}

/// The method calls the secret service is asked, by anyone on the session bus, from construction on.
class SecretServiceCalls
{
public:
    SecretServiceCalls()
    {
        m_monitor.start(
            QStringLiteral("dbus-monitor"),
            {QStringLiteral("--session"), QStringLiteral("type='method_call',destination='org.freedesktop.secrets'")});
        // It announces itself with NameLost once it is watching.
        QElapsedTimer waited;
        waited.start();
        while (!m_seen.contains("member=NameLost") && waited.elapsed() < 10000 && m_monitor.waitForReadyRead(1000))
            m_seen += m_monitor.readAll();
    }
    ~SecretServiceCalls()
    {
        m_monitor.kill();
        m_monitor.waitForFinished();
    }
    /// How many calls of method (OpenSession, Unlock, Prompt ...) were seen.
    int count(const QString& method)
    {
        // Everything asked before this marker has been printed once the marker is.
        const QByteArray marker = "keldrin-test-marker-" + QByteArray::number(++m_markers);
        secretServiceCall(QStringLiteral("ReadAlias"), QString::fromLatin1(marker));
        do
            m_seen += m_monitor.readAll();
        while (!m_seen.contains(marker) && m_monitor.waitForReadyRead(10000));
        return int(m_seen.count("; member=" + method.toLatin1() + '\n'));
    }

private:
    QProcess m_monitor;
    QByteArray m_seen;
    int m_markers = 0;
};

} // namespace keldrin::test
