#include "platform/keychain/KeychainCredentialStore.h"
#include "platform/x11/SecretServiceStore.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

using namespace keldrin;

namespace {
constexpr int kTimeoutMs = 3000;
const char* const kChildMarker = "KELDRIN_SECRETS_CHILD";

/// The answer of readLater, taken from the event loop.
std::pair<std::optional<QString>, QString> askLater(CredentialStore& store, const QString& key)
{
    int answers = 0;
    std::pair<std::optional<QString>, QString> answer;
    store.readLater(key, [&](const std::optional<QString>& value, const QString& error) {
        ++answers;
        answer = {value, error};
    });
    if (answers != 0)
        return {std::nullopt, QStringLiteral("answered before readLater returned")};
    if (!QTest::qWaitFor([&] { return answers > 0; }, kTimeoutMs + 1000))
        return {std::nullopt, QStringLiteral("no answer")};
    return answer;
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
