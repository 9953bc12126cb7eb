// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Keyring.h"
#include "platform/keychain/KeychainCredentialStore.h"
#include "platform/x11/SecretServiceStore.h"
#include "settings/FolderCredentialStore.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace keldrin;

using namespace keldrin::test;

namespace {
constexpr int kTimeoutMs = 3000;
const char* const kChildMarker = "KELDRIN_SECRETS_CHILD";
} // namespace

/// Runs against the real secret service of the throw-away desktop (gnome-keyring, unlocked).
class TestSecretService : public QObject
{
    Q_OBJECT

    QString key = QStringLiteral("test-entry-%1").arg(QCoreApplication::applicationPid());

private Q_SLOTS:
    // A row that failed half-way leaves the keyring locked: the next starts from an open one.
    void cleanup()
    {
        if (!qEnvironmentVariableIsSet(kChildMarker) && keyringLocked())
            QVERIFY(unlockKeyring());
    }

    void writeReadAndRemove()
    {
        if (qEnvironmentVariableIsSet(kChildMarker))
            QSKIP("parent only");
        const QString secret = QString::fromUtf8("p\xC3\xA4ss \xE2\x82\xAC \"x\";");
        SecretServiceStore store(QStringLiteral("keldrin"), kTimeoutMs);
        QString error;
        QVERIFY2(store.write(key, secret, &error), qPrintable(error));
        QCOMPARE(store.read(key, &error), std::optional<QString>(secret));
        QVERIFY2(store.write(key, QStringLiteral("newer"), &error), qPrintable(error)); // replaces it

        SecretServiceStore second(QStringLiteral("keldrin"), kTimeoutMs);
        using Answer = std::pair<std::optional<QString>, QString>;
        QCOMPARE(askLater(second, key, kTimeoutMs), Answer(QStringLiteral("newer"), QString()));
        QCOMPARE(askLater(second, key, kTimeoutMs), Answer(QStringLiteral("newer"), QString())); // its session again
        SecretServiceStore other(QStringLiteral("keldrin-other"), kTimeoutMs);
        QCOMPARE(askLater(other, key), Answer(std::nullopt, QString()));

        QVERIFY2(second.write(key, QString(), &error), qPrintable(error));
        QCOMPARE(store.read(key, &error), std::optional<QString>());
        QVERIFY2(error.isEmpty(), qPrintable(error)); // a missing entry is not a failure
        QVERIFY2(store.write(key, QString(), &error), qPrintable(error)); // removing it again is fine
    }

    // Passwords stored by the earlier versions, through QtKeychain, are found, and the other way round.
    void sameEntriesAsQtKeychain()
    {
        if (qEnvironmentVariableIsSet(kChildMarker))
            QSKIP("parent only");
        SecretServiceStore ours(QStringLiteral("keldrin"), kTimeoutMs);
        KeychainCredentialStore theirs(QStringLiteral("keldrin"), kTimeoutMs);
        QString error;
        QVERIFY2(theirs.write(key, QStringLiteral("from QtKeychain"), &error), qPrintable(error));
        QCOMPARE(ours.read(key, &error), std::optional<QString>(QStringLiteral("from QtKeychain")));
        QVERIFY2(ours.write(key, QStringLiteral("from Keldrin"), &error), qPrintable(error));
        QCOMPARE(theirs.read(key, &error), std::optional<QString>(QStringLiteral("from Keldrin")));
        QVERIFY2(ours.write(key, QString(), &error), qPrintable(error));
        QCOMPARE(theirs.read(key, &error), std::optional<QString>());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // The keyring locked behind the program's back (auto-login desktops start so): readLater() has the
    // desktop ask the user to unlock it and waits for that answer from the event loop, however long
    // the user takes to type the keyring's password; read() and write() cannot wait for it and fail
    // at once.
    void lockedKeyring_data()
    {
        QTest::addColumn<double>("delay"); // seconds the user takes at the prompt
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("unlocked after half a second")
            << 0.5 << false << std::optional<QString>(QStringLiteral("kept")) << QString();
        QTest::newRow("unlocked after five seconds, beyond the time-out")
            << 5.0 << false << std::optional<QString>(QStringLiteral("kept")) << QString();
        QTest::newRow("cancelled") << 0.5 << true << std::optional<QString>()
                                   << QStringLiteral("the keyring was not unlocked");
    }

    void lockedKeyring()
    {
        if (qEnvironmentVariableIsSet(kChildMarker))
            QSKIP("parent only");
        QFETCH(double, delay);
        QFETCH(bool, cancel);
        QFETCH(std::optional<QString>, value);
        QFETCH(QString, error);
        SecretServiceStore store(QStringLiteral("keldrin"), kTimeoutMs);
        QString failure;
        if (!keyringLocked())
            QVERIFY2(store.write(key, QStringLiteral("kept"), &failure), qPrintable(failure));
        QVERIFY(lockKeyring());

        QCOMPARE(store.read(key, &failure), std::optional<QString>());
        QCOMPARE(failure, QStringLiteral("the keyring is locked"));
        failure.clear();
        QVERIFY(!store.write(key, QStringLiteral("lost"), &failure));
        QVERIFY(!failure.isEmpty()); // in the service's words

        UnlockPromptAnswer user(delay, cancel ? UnlockPromptAnswer::Cancel : UnlockPromptAnswer::Unlock);
        using Answer = std::pair<std::optional<QString>, QString>;
        QCOMPARE(askLater(store, key), Answer(value, error));
        QVERIFY(user.given());
        QCOMPARE(keyringLocked(), cancel);
        // The service is still there and the store still answers.
        QCOMPARE(store.read(key, &failure), cancel ? std::optional<QString>() : value);
        if (cancel) {
            // Said no once, the user is not asked again in the run.
            QCOMPARE(askLater(store, key), Answer(std::nullopt, error));
            UnlockPromptAnswer later(0, UnlockPromptAnswer::Unlock);
            SecretServiceStore nextRun(QStringLiteral("keldrin"), kTimeoutMs);
            QCOMPARE(askLater(nextRun, key), Answer(QStringLiteral("kept"), QString()));
        }
    }

    // Two copies of the program in two folders: each finds only its own entries. The entry every
    // copy shared before goes to the first that finds it, once.
    void copiesInTwoFoldersKeepTheirOwnEntries()
    {
        if (qEnvironmentVariableIsSet(kChildMarker))
            QSKIP("parent only");
        QTemporaryDir first;
        QTemporaryDir second;
        SecretServiceStore keyring(QStringLiteral("keldrin"), kTimeoutMs);
        QString error;
        QVERIFY2(keyring.write(key, QStringLiteral("shared"), &error), qPrintable(error));
        FolderCredentialStore copyA(keyring, first.path());
        FolderCredentialStore copyB(keyring, second.path());
        using Answer = std::pair<std::optional<QString>, QString>;
        QCOMPARE(askLater(copyA, key), Answer(QStringLiteral("shared"), QString()));
        QCOMPARE(copyA.takenOver(), QStringList {key});
        QCOMPARE(keyring.read(key, &error), std::optional<QString>());
        QCOMPARE(keyring.read(FolderCredentialStore::entryName(first.path(), key), &error),
                 std::optional<QString>(QStringLiteral("shared")));
        QCOMPARE(askLater(copyB, key), Answer(std::nullopt, QString()));
        QVERIFY(copyB.takenOver().isEmpty());

        QVERIFY(copyB.write(key, QStringLiteral("B's own"), &error));
        QCOMPARE(askLater(copyA, key), Answer(QStringLiteral("shared"), QString()));
        QVERIFY(copyA.write(key, QString(), &error));
        QCOMPARE(askLater(copyB, key), Answer(QStringLiteral("B's own"), QString()));
        QVERIFY(copyB.write(key, QString(), &error));
    }

    void noSessionBusFailsFast()
    {
        if (!qEnvironmentVariableIsSet(kChildMarker)) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QLatin1String(kChildMarker), QStringLiteral("1"));
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
            env.remove(QStringLiteral("DISPLAY"));
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("noSessionBusFailsFast")});
            QVERIFY(child.waitForFinished(30000));
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAll().constData());
            return;
        }
        // Fast means the missing bus is the answer: none of the calls waits for the time-out.
        const QString noAnswer = QStringLiteral("the credential store did not answer within 3 s");
        SecretServiceStore store(QStringLiteral("keldrin"), kTimeoutMs);
        QString error;
        QCOMPARE(store.read(key, &error), std::optional<QString>());
        QVERIFY(!error.isEmpty());
        QVERIFY2(error != noAnswer, qPrintable(error));
        error.clear();
        QVERIFY(!store.write(key, QStringLiteral("x"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY2(error != noAnswer, qPrintable(error));
        const auto [value, failure] = askLater(store, key);
        QVERIFY(!value);
        QVERIFY(!failure.isEmpty());
        QVERIFY2(failure != noAnswer, qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(TestSecretService)
#include "tst_secretservice_desktop.moc"
