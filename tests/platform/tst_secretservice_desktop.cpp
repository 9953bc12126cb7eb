#include "platform/keychain/KeychainCredentialStore.h"
#include "platform/x11/SecretServiceStore.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

using namespace keldrin;

namespace {
constexpr int kTimeoutMs = 3000;
const char* const kChildMarker = "KELDRIN_SECRETS_CHILD";

/// The answer of readLater, taken from the event loop.
std::pair<std::optional<QString>, QString> askLater(CredentialStore& store, const QString& key,
                                                    int timeoutMs = kTimeoutMs)
{
    int answers = 0;
    std::pair<std::optional<QString>, QString> answer;
    store.readLater(key, [&](const std::optional<QString>& value, const QString& error) {
        ++answers;
        answer = {value, error};
    });
    if (answers != 0)
        return {std::nullopt, QStringLiteral("answered before readLater returned")};
    if (!QTest::qWaitFor([&] { return answers > 0; }, timeoutMs + 1000))
        return {std::nullopt, QStringLiteral("no answer")};
    return answer;
}

QDBusMessage serviceCall(const QString& method, const QVariant& argument)
{
    return QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                       QStringLiteral("/org/freedesktop/secrets"),
                                       QStringLiteral("org.freedesktop.Secret.Service"), method)
        << argument);
}

QString defaultCollection()
{
    const QDBusMessage reply = serviceCall(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    return reply.arguments().isEmpty() ? QString() : qvariant_cast<QDBusObjectPath>(reply.arguments().at(0)).path();
}

bool isLocked()
{
    QDBusInterface collection(QStringLiteral("org.freedesktop.secrets"), defaultCollection(),
                              QStringLiteral("org.freedesktop.Secret.Collection"));
    return collection.property("Locked").toBool();
}

bool lock()
{
    const QList<QDBusObjectPath> collection {QDBusObjectPath(defaultCollection())};
    const QDBusMessage reply = serviceCall(QStringLiteral("Lock"), QVariant::fromValue(collection));
    return reply.type() == QDBusMessage::ReplyMessage && isLocked();
}
} // namespace

/// Runs against the real secret service of the throw-away desktop (gnome-keyring, unlocked).
class TestSecretService : public QObject
{
    Q_OBJECT

    QString key = QStringLiteral("test-entry-%1").arg(QCoreApplication::applicationPid());

private Q_SLOTS:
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
        QCOMPARE(askLater(second, key), Answer(QStringLiteral("newer"), QString()));
        QCOMPARE(askLater(second, key), Answer(QStringLiteral("newer"), QString())); // its session again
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
    // desktop ask the user to unlock it and waits for that answer from the event loop; read() and
    // write() cannot wait for it and fail at once. Every way ends within the time-out.
    void lockedKeyring_data()
    {
        QTest::addColumn<QString>("user"); // what the user does in the unlock dialog (shell), if anything
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("lockedAfter");
        QTest::newRow("unlocked by the user")
            << QStringLiteral("xdotool type --delay 30 \"$WITH_DESKTOP_KEYRING_PASSWORD\" && xdotool key Return")
            << 15000 << std::optional<QString>(QStringLiteral("kept")) << QString() << false;
        QTest::newRow("cancelled") << QStringLiteral("xdotool key Escape") << 15000 << std::optional<QString>()
                                   << QStringLiteral("the keyring was not unlocked") << true;
        // Last: its dialog stays up.
        QTest::newRow("left unanswered") << QString() << 1500 << std::optional<QString>()
                                         << QStringLiteral("the credential store did not answer within 1.5 s") << true;
    }

    void lockedKeyring()
    {
        if (qEnvironmentVariableIsSet(kChildMarker))
            QSKIP("parent only");
        QFETCH(QString, user);
        QFETCH(int, timeoutMs);
        QFETCH(std::optional<QString>, value);
        QFETCH(QString, error);
        QFETCH(bool, lockedAfter);
        SecretServiceStore store(QStringLiteral("keldrin"), timeoutMs);
        QString failure;
        if (!isLocked())
            QVERIFY2(store.write(key, QStringLiteral("kept"), &failure), qPrintable(failure));
        QVERIFY(lock());

        QElapsedTimer took;
        took.start();
        QCOMPARE(store.read(key, &failure), std::optional<QString>());
        QCOMPARE(failure, QStringLiteral("the keyring is locked"));
        failure.clear();
        QVERIFY(!store.write(key, QStringLiteral("lost"), &failure));
        QVERIFY(!failure.isEmpty()); // in the service's words
        QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));

        QProcess dialog;
        if (!user.isEmpty()) {
            // The dialog takes the focus as it opens (a keyboard grab): keys typed then reach it.
            dialog.start(QStringLiteral("sh"),
                         {QStringLiteral("-c"),
                          QStringLiteral("xdotool search --sync --classname gcr-prompter >/dev/null"
                                         " && sleep 0.5 && %1")
                              .arg(user)});
        }
        took.restart();
        using Answer = std::pair<std::optional<QString>, QString>;
        QCOMPARE(askLater(store, key, timeoutMs), Answer(value, error));
        QVERIFY2(took.elapsed() < timeoutMs + 500, qPrintable(QString::number(took.elapsed())));
        if (!user.isEmpty()) {
            QVERIFY(dialog.state() == QProcess::NotRunning || dialog.waitForFinished(5000));
            QCOMPARE(dialog.exitCode(), 0);
        }
        QCOMPARE(isLocked(), lockedAfter);
        // The service is still there and the store still answers.
        QCOMPARE(store.read(key, &failure), lockedAfter ? std::optional<QString>() : value);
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
        SecretServiceStore store(QStringLiteral("keldrin"), kTimeoutMs);
        QElapsedTimer took;
        took.start();
        QString error;
        QCOMPARE(store.read(key, &error), std::optional<QString>());
        QVERIFY(!error.isEmpty());
        error.clear();
        QVERIFY(!store.write(key, QStringLiteral("x"), &error));
        QVERIFY(!error.isEmpty());
        const auto [value, failure] = askLater(store, key);
        QVERIFY(!value);
        QVERIFY(!failure.isEmpty());
        QVERIFY2(took.elapsed() < kTimeoutMs, qPrintable(QString::number(took.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestSecretService)
#include "tst_secretservice_desktop.moc"
