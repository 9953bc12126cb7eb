// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/keychain/KeychainCredentialStore.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace keldrin;

namespace {
constexpr int kTimeoutMs = 3000;
const QString kNoAnswer = QStringLiteral("the credential store did not answer within 3 s");
const char* const kChildMarker = "KELDRIN_KEYCHAIN_CHILD";
} // namespace

/// Runs against the real secret service of the throw-away desktop (an unlocked keyring).
class TestKeychain : public QObject
{
    Q_OBJECT

    QString key = QStringLiteral("test-entry-%1").arg(QCoreApplication::applicationPid());

    /// Runs one test function of this program again in a child process with env changed by edit.
    void runInChild(const char* function, const std::function<void(QProcessEnvironment&)>& edit)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kChildMarker), QStringLiteral("1"));
        edit(env);
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QLatin1String(function)});
        QVERIFY(child.waitForFinished(30000));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAll().constData());
    }

private Q_SLOTS:
    void writeReadAndRemove()
    {
        if (qEnvironmentVariableIsSet(kChildMarker))
            QSKIP("parent only");
        const QString secret = QString::fromUtf8("p\xC3\xA4ss \xE2\x82\xAC \"x\";");
        KeychainCredentialStore store(QStringLiteral("keldrin"), kTimeoutMs);
        QString error;
        QVERIFY2(store.write(key, secret, &error), qPrintable(error));
        QCOMPARE(store.read(key, &error), std::optional<QString>(secret));

        KeychainCredentialStore second(QStringLiteral("keldrin"), kTimeoutMs);
        QCOMPARE(second.read(key, &error), std::optional<QString>(secret));
        // Asked without waiting, the answer comes later, once.
        int answers = 0;
        std::optional<QString> answered;
        second.readLater(key, [&](const std::optional<QString>& value, const QString& failure) {
            ++answers;
            answered = value;
            error = failure;
        });
        QCOMPARE(answers, 0);
        QTRY_COMPARE(answers, 1);
        QCOMPARE(answered, std::optional<QString>(secret));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Another service name is another set of entries.
        QCOMPARE(KeychainCredentialStore(QStringLiteral("keldrin-other"), kTimeoutMs).read(key, &error),
                 std::optional<QString>());

        QVERIFY2(second.write(key, QString(), &error), qPrintable(error));
        QCOMPARE(store.read(key, &error), std::optional<QString>());
        QVERIFY2(error.isEmpty(), qPrintable(error)); // a missing entry is not a failure
        QVERIFY2(store.write(key, QString(), &error), qPrintable(error)); // removing it again is fine
    }

    void noSessionBusFailsFast()
    {
        if (!qEnvironmentVariableIsSet(kChildMarker)) {
            // No bus, and no display from which a bus could be started on demand.
            runInChild("noSessionBusFailsFast", [](QProcessEnvironment& env) {
                env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
                env.remove(QStringLiteral("DISPLAY"));
            });
            return;
        }
        // Fast means the missing bus is the answer: none of the calls waits for the time-out.
        KeychainCredentialStore store(QStringLiteral("keldrin"), kTimeoutMs);
        QString error;
        QCOMPARE(store.read(key, &error), std::optional<QString>());
        QVERIFY(!error.isEmpty());
        QVERIFY2(error != kNoAnswer, qPrintable(error));
        error.clear();
        QVERIFY(!store.write(key, QStringLiteral("x"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY2(error != kNoAnswer, qPrintable(error));
        error.clear();
        bool answered = false;
        store.readLater(key, [&](const std::optional<QString>& value, const QString& failure) {
            answered = !value && !failure.isEmpty();
            error = failure;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 4 * kTimeoutMs);
        QVERIFY2(error != kNoAnswer, qPrintable(error));
    }

    void lockedKeyringTimesOut()
    {
        if (!qEnvironmentVariableIsSet(kChildMarker)) {
            // A bus of its own whose secret service has a locked keyring: with a display, it waits for
            // an unlock prompt that nobody answers.
            QTemporaryDir dir;
            QProcess bus;
            bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--nopidfile", "--print-address=1"});
            QVERIFY(bus.waitForReadyRead(5000));
            const QString address = QString::fromLatin1(bus.readLine().trimmed());
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
            env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
            QProcess keyring;
            keyring.setProcessEnvironment(env);
            keyring.start(QStringLiteral("gnome-keyring-daemon"), {"--start", "--foreground", "--components=secrets"});
            QVERIFY(keyring.waitForStarted());
            QTest::qWait(300);
            runInChild("lockedKeyringTimesOut", [&](QProcessEnvironment& childEnv) {
                childEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
            });
            keyring.terminate();
            bus.terminate();
            QVERIFY(keyring.waitForFinished(5000));
            QVERIFY(bus.waitForFinished(5000));
            return;
        }
        KeychainCredentialStore store(QStringLiteral("keldrin"), kTimeoutMs);
        QString error;
        QElapsedTimer took;
        took.start();
        QVERIFY(!store.write(key, QStringLiteral("x"), &error));
        qInfo() << "failed after" << took.elapsed() << "ms:" << error;
        // The call came back because its time was up, not because the prompt went away.
        QCOMPARE(error, kNoAnswer);
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain_desktop.moc"
