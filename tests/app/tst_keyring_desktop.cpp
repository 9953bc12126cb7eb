// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window starting on a locked keyring, as an automatic login or a locked screen leaves it: the
// desktop's unlock prompt shows, and the user types the keyring's password quickly or slowly, or
// cancels. Against the real secret service of the headless desktop (gnome-keyring).
#include "Form1.h"
#include "Keyring.h"
#include "MessageRecorder.h"
#include "SavedServersMenu.h"
#include "UdpPeer.h"
#include "platform/fake/FakePlatform.h"
#include "platform/x11/SecretServiceStore.h"
#include "settings/FolderCredentialStore.h"
#include "Form1Controls.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace keldrin;
using namespace keldrin::test;

namespace {

/// The fake platform's keys and windows with the desktop's real keyring.
struct KeyringPlatform : FakePlatform
{
    SecretServiceStore keyring;
    CredentialStore& credentials() override { return keyring; }
};

const QByteArray kRequest("\xFF\xFF\xFF\xFF\x02rcon \"");

} // namespace

class TestKeyring : public QObject
{
    Q_OBJECT

    MessageRecorder messages;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("WITH_DESKTOP_KEYRING_PASSWORD"))
            QSKIP("needs the headless desktop with its keyring (run inside scripts/with-desktop)");
    }
    void init() { messages.clear(); }
    // A row that failed half-way leaves the keyring locked: the next starts from an open one.
    void cleanup()
    {
        if (keyringLocked())
            QVERIFY(unlockKeyring());
    }

    // The window's passwords and two saved servers' were stored while the keyring was open. Now it
    // starts locked: whatever the user answers, and whenever, nothing stored is lost, one prompt
    // asks for all of them, and a saved server chosen gives its own password or none.
    void startOnALockedKeyring_data()
    {
        QTest::addColumn<double>("delay"); // seconds the user takes at the prompt
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("chooseWhilePrompting"); // else once the prompt is done
        QTest::newRow("unlocked after half a second, then a saved server chosen") << 0.5 << false << false;
        QTest::newRow("unlocked after five seconds, a saved server chosen and Go pressed meanwhile")
            << 5.0 << false << true;
        QTest::newRow("unlock cancelled, then a saved server chosen") << 0.5 << true << false;
    }
    void startOnALockedKeyring()
    {
        QFETCH(double, delay);
        QFETCH(bool, cancel);
        QFETCH(bool, chooseWhilePrompting);
        UdpPeer server;
        const QString address = QStringLiteral("127.0.0.1:%1").arg(server.port());
        QTemporaryDir dir;
        QFile list(dir.filePath(QStringLiteral("SavedServers.txt")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(("Alpha\t" + address + "\r\nBravo\t127.0.0.1:1\r\n").toLatin1());
        list.close();
        const QList<std::pair<QString, QString>> stored {
            {QStringLiteral("RconPassword"), QStringLiteral("rcon-pw")},
            {QStringLiteral("MatchPassword"), QStringLiteral("match-pw")},
            {QStringLiteral("SavedServer Alpha"), SavedServers::entryText(address, QStringLiteral("alpha-pw"))},
            {QStringLiteral("SavedServer Bravo"),
             SavedServers::entryText(QStringLiteral("127.0.0.1:1"), QStringLiteral("bravo-pw"))}};
        {
            SecretServiceStore keyring;
            FolderCredentialStore copy(keyring, dir.path());
            QString error;
            for (const auto& [key, value] : stored)
                QVERIFY2(copy.write(key, value, &error), qPrintable(error));
        }
        QVERIFY(lockKeyring());

        SecretServiceCalls calls;
        UnlockPromptAnswer user(delay, cancel ? UnlockPromptAnswer::Cancel : UnlockPromptAnswer::Unlock);
        KeyringPlatform platform;
        const QString password = cancel ? QString() : QStringLiteral("alpha-pw"); // Alpha's, once chosen
        {
            Form1 w(platform, dir.path());
            w.show();
            Form1Controls& ui = w.controls();
            if (chooseWhilePrompting) {
                QTRY_VERIFY_WITH_TIMEOUT(unlockPromptShown(), 10000);
                chooseServer(w, QStringLiteral("Alpha"));
                QCOMPARE(ui.Server->text(), address);
                QCOMPARE(ui.Rconpassword->text(), QString()); // not known yet, and the one before is not Alpha's
                QTest::mouseClick(ui.Command1, Qt::LeftButton); // Go waits for it
                QVERIFY(!w.timer1().isActive());
            }
            QVERIFY(user.given());
            QTRY_VERIFY_WITH_TIMEOUT(!w.passwordsPending(), 10000);
            if (!chooseWhilePrompting) {
                QCOMPARE(ui.Rconpassword->text(), cancel ? QString() : QStringLiteral("rcon-pw"));
                chooseServer(w, QStringLiteral("Alpha"));
                QTest::mouseClick(ui.Command1, Qt::LeftButton);
            }
            QCOMPARE(ui.Rconpassword->text(), password);
            QCOMPARE(ui.MatchPassword->text(), cancel ? QString() : QStringLiteral("match-pw"));
            QTRY_VERIFY(w.timer1().isActive());
            w.timer1().stop(); // the test ticks by hand
            w.Timer1_Timer();
            QVERIFY(server.waitForDatagrams(1));
            QCOMPARE(server.received.at(0), kRequest + password.toLatin1() + "\" sv_privateclients");
            QCOMPARE(messages.size(), cancel ? 1 : 0); // the store out of reach is said once
            w.close();
        }
        QCOMPARE(calls.count(QStringLiteral("OpenSession")), 1);
        QCOMPARE(calls.count(QStringLiteral("Unlock")), 1);
        QCOMPARE(calls.count(QStringLiteral("Prompt")), 1);

        // Every entry is still there; the rcon password's holds what the box held at the end.
        if (keyringLocked())
            QVERIFY(unlockKeyring());
        SecretServiceStore keyring;
        FolderCredentialStore copy(keyring, dir.path());
        using Answer = std::pair<std::optional<QString>, QString>;
        for (const auto& [key, value] : stored) {
            const QString expected = key == QLatin1String("RconPassword") && !cancel ? password : value;
            QCOMPARE(askLater(copy, key), Answer(expected, QString()));
            QString error;
            copy.write(key, QString(), &error);
        }
    }
};

QTEST_MAIN(TestKeyring)
#include "tst_keyring_desktop.moc"
