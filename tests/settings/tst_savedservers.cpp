// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestFiles.h"
#include "platform/fake/FakePlatform.h"
#include "settings/SavedServers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace keldrin;

namespace {

/// The bytes of a file this version writes for those lines: UTF-8, after a byte-order mark.
QByteArray written(const char* lines)
{
    return QByteArray("\xEF\xBB\xBF") + lines;
}

/// Loads the file and hands every server's password from store to it, as the window does.
void loadAnswered(SavedServers& servers, const QString& path, CredentialStore& store)
{
    servers.load(path);
    // The loop runs over a copy, since answer changes the servers while the loop is under way.
    const QList<SavedServer> loaded = servers.servers();
    for (const SavedServer& server : loaded) {
        // A failed QVERIFY here returns from this helper only. The failure is recorded, but the
        // calling test goes on with servers that were not answered.
        QVERIFY(servers.pending(server.name));
        QString error;
        const std::optional<QString> stored = store.read(SavedServers::credentialKey(server.name), &error);
        servers.answer(server.name, stored, error);
    }
}

} // namespace

class TestSavedServers : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path() const { return dir.filePath(QLatin1String(SavedServers::kFileName)); }

private Q_SLOTS:
    // All tests use the same path, so a file left by one would otherwise be there when the next
    // one starts.
    void init() { QFile::remove(path()); }

    void parse_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("name TAB address") << QStringList {"Alpha\t10.0.0.1:12203"} << QStringList {"Alpha"};
        // The first line has a blank where the TAB should be, the second has nothing before its
        // TAB and the third is empty. Only "B" is left.
        QTest::newRow("no TAB, no name, empty line: passed over")
            << QStringList {"Alpha 10.0.0.1:12203", "\t10.0.0.1:1", "", "B\t1.2.3.4:5"} << QStringList {"B"};
    }
    void parse()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, names);
        QStringList got;
        for (const SavedServer& s : SavedServers::parse(lines))
            got << s.name;
        QCOMPARE(got, names);
    }

    // Alpha's mark is turned over and the file saved: what was read comes back, and nothing else changes.
    void watchMarksAndUnusedLinesSurviveASave_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("read"); // name, address, "+" watched or "-"
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("a file without marks watches nothing")
            << QByteArray("Alpha\t10.0.0.1:1\r\nBravo\t10.0.0.2:1\r\n")
            << QStringList {"Alpha 10.0.0.1:1 -", "Bravo 10.0.0.2:1 -"}
            << written("Alpha\t10.0.0.1:1\twatch\r\nBravo\t10.0.0.2:1\r\n");
        QTest::newRow("the mark in any letter case")
            << QByteArray("Alpha\t10.0.0.1:1\tWatch\r\nBravo\t10.0.0.2:1\twatch\r\n")
            << QStringList {"Alpha 10.0.0.1:1 +", "Bravo 10.0.0.2:1 +"}
            << written("Alpha\t10.0.0.1:1\r\nBravo\t10.0.0.2:1\twatch\r\n");
        QTest::newRow("a bad third field is kept after the mark")
            << QByteArray("Alpha\t10.0.0.1:1\twatched\textra\r\n") << QStringList {"Alpha 10.0.0.1:1 -"}
            << written("Alpha\t10.0.0.1:1\twatch\twatched\textra\r\n");
        QTest::newRow("a name read before is kept, unused")
            << QByteArray("Alpha\t10.0.0.1:1\r\nAlpha\t10.0.0.9:9\twatch\r\n") << QStringList {"Alpha 10.0.0.1:1 -"}
            << written("Alpha\t10.0.0.1:1\twatch\r\nAlpha\t10.0.0.9:9\twatch\r\n");
        QTest::newRow("a name read before in other letter case is kept, unused")
            << QByteArray("Alpha\t10.0.0.1:1\r\nALPHA\t10.0.0.9:9\twatch\r\n") << QStringList {"Alpha 10.0.0.1:1 -"}
            << written("Alpha\t10.0.0.1:1\twatch\r\nALPHA\t10.0.0.9:9\twatch\r\n");
        QTest::newRow("an address that is not host:port is read")
            << QByteArray("Alpha\tnowhere\twatch\r\n") << QStringList {"Alpha nowhere +"}
            << written("Alpha\tnowhere\r\n");
        QTest::newRow("lines that name no server are kept")
            << QByteArray("no tab here\r\n\r\n\tno name\r\nAlpha\t10.0.0.1:1\r\n") << QStringList {"Alpha 10.0.0.1:1 -"}
            << written("Alpha\t10.0.0.1:1\twatch\r\nno tab here\r\n\tno name\r\n");
    }
    void watchMarksAndUnusedLinesSurviveASave()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, read);
        QFETCH(QByteArray, saved);
        test::putFile(path(), file);
        SavedServers servers;
        servers.load(path());
        QStringList got;
        for (const SavedServer& s : servers.servers())
            got << QStringLiteral("%1 %2 %3").arg(s.name, s.address, s.watched ? "+" : "-");
        QCOMPARE(got, read);
        QVERIFY(servers.setWatched(QStringLiteral("Alpha"), !servers.find(QStringLiteral("Alpha"))->watched));
        QVERIFY(servers.saveFile(path()));
        QCOMPARE(test::fileBytes(path()), saved);
    }

    // Whatever letters a name holds, it comes back from the file exactly, and two never become one.
    void namesSurviveWhateverTheirLetters_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("Cyrillic") << QStringList {"Сервер", "Москва"};
        QTest::newRow("Greek, Chinese and beyond the BMP") << QStringList {"Αθήνα", "北京", "🎯 range"};
    }
    void namesSurviveWhateverTheirLetters()
    {
        QFETCH(QStringList, names);
        FakeCredentialStore store;
        SavedServers servers;
        for (int i = 0; i < names.size(); ++i)
            servers.remember(names.at(i), QStringLiteral("10.0.0.%1:1").arg(i), QStringLiteral("pw%1").arg(i));
        QStringList failed;
        QVERIFY(servers.save(path(), store, &failed));
        SavedServers again;
        loadAnswered(again, path(), store);
        QStringList got;
        for (const SavedServer& s : again.servers())
            got << s.name;
        QCOMPARE(got, names);
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(again.find(names.at(i))->password, std::optional<QString>(QStringLiteral("pw%1").arg(i)));
    }

    // A byte-order mark at the start says UTF-8 and is no part of the first name; a file without one
    // is in the code page, as the files of earlier versions are.
    void fileIsReadAsItsStartSays_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("byte-order mark: UTF-8") << QByteArray("\xEF\xBB\xBF"
                                                              "Сервер\t10.0.0.1:1\r\nМосква\t10.0.0.2:1\r\n")
                                                << QStringList {"Сервер", "Москва"};
        QTest::newRow("byte-order mark before a plain name") << QByteArray("\xEF\xBB\xBF"
                                                                           "Alpha\t10.0.0.1:1\r\n")
                                                             << QStringList {"Alpha"};
        QTest::newRow("no mark: the code page") << QByteArray("Caf\xE9\t10.0.0.1:1\r\n") << QStringList {"Café"};
        QTest::newRow("a mark, then bytes that are no UTF-8: the code page")
            << QByteArray("\xEF\xBB\xBF"
                          "Caf\xE9\t10.0.0.1:1\r\nZ\xFCrich\t10.0.0.2:1\r\n")
            << QStringList {"Café", "Zürich"};
    }
    void fileIsReadAsItsStartSays()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, names);
        test::putFile(path(), file);
        SavedServers servers;
        servers.load(path());
        QStringList got;
        for (const SavedServer& s : servers.servers())
            got << s.name;
        QCOMPARE(got, names);
    }

    // Credential Manager finds a target name whatever its letter case: two names that differ in case
    // alone would share one entry, and one server's password would go to the other.
    void nameDifferingInLetterCaseAloneIsRefused_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("capitals") << "Alpha"
                                  << "ALPHA" << true;
        QTest::newRow("one letter") << "alpha"
                                    << "alpHa" << true;
        QTest::newRow("Cyrillic") << "Сервер"
                                  << "СЕРВЕР" << true;
        QTest::newRow("a dotless i, which upper-cases to I") << "alıce"
                                                             << "ALICE" << true;
        QTest::newRow("the very name: the server is replaced") << "alpha"
                                                               << "alpha" << false;
        QTest::newRow("another name") << "alpha"
                                      << "alpha 2" << false;
    }
    void nameDifferingInLetterCaseAloneIsRefused()
    {
        QFETCH(QString, saved);
        QFETCH(QString, name);
        QFETCH(bool, refused);
        SavedServers servers;
        QCOMPARE(servers.remember(saved, QStringLiteral("10.0.0.1:1"), QStringLiteral("p1")),
                 SavedServers::Refusal::None);
        QCOMPARE(servers.remember(name, QStringLiteral("10.0.0.2:1"), QStringLiteral("p2"))
                     != SavedServers::Refusal::None,
                 refused);
        QCOMPARE(servers.servers().size(), saved == name || refused ? 1 : 2);
        QCOMPARE(servers.find(saved)->address, QLatin1String(saved == name ? "10.0.0.2:1" : "10.0.0.1:1"));
    }

    // A password goes only to the address it was stored for. An entry of another address, or one of
    // an earlier version that keeps no address, gives none, and stays in the store as it is.
    void storedPasswordGoesOnlyToItsAddress_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("password");
        QTest::newRow("stored for this address") << "Keldrin saved server\n10.0.0.1:1\npa"
                                                 << "pa";
        QTest::newRow("stored for another address") << "Keldrin saved server\n10.0.0.2:1\npa"
                                                    << "";
        QTest::newRow("stored for another port") << "Keldrin saved server\n10.0.0.1:12\npa"
                                                 << "";
        QTest::newRow("an earlier version's entry, without an address") << "pa"
                                                                        << "";
    }
    void storedPasswordGoesOnlyToItsAddress()
    {
        QFETCH(QString, entry);
        QFETCH(QString, password);
        FakeCredentialStore store;
        const QString alpha = SavedServers::credentialKey(QStringLiteral("Alpha"));
        store.entries.insert(alpha, entry);
        test::putFile(path(), "Alpha\t10.0.0.1:1\r\n");
        SavedServers servers;
        loadAnswered(servers, path(), store);
        QCOMPARE(servers.find(QStringLiteral("Alpha"))->password, std::optional<QString>(password));
        QVERIFY(servers.setWatched(QStringLiteral("Alpha"), true));
        QStringList failed;
        QVERIFY(servers.save(path(), store, &failed));
        QCOMPARE(store.writes, QStringList());
        QCOMPARE(store.entries.value(alpha), entry);
    }

    void rememberKeepsOrSetsTheMark()
    {
        test::putFile(path(), "Alpha\t10.0.0.1:1\twatch\tnote\r\n");
        SavedServers servers;
        servers.load(path());
        servers.remember(QStringLiteral("Alpha"), QStringLiteral("10.0.0.1:2"), QString(), false);
        servers.remember(QStringLiteral("Bravo"), QStringLiteral("10.0.0.2:1"), QString(), true);
        QVERIFY(!servers.setWatched(QStringLiteral("Charlie"), true));
        QVERIFY(servers.saveFile(path()));
        QCOMPARE(test::fileBytes(path()), written("Alpha\t10.0.0.1:2\tnote\r\nBravo\t10.0.0.2:1\twatch\r\n"));
    }

    void rememberSaveLoadForget()
    {
        FakeCredentialStore store;
        SavedServers servers;
        QCOMPARE(servers.remember(QStringLiteral(" Alpha\t1 "), QStringLiteral("10.0.0.1:12203"), QStringLiteral("pa")),
                 SavedServers::Refusal::None);
        QCOMPARE(servers.remember(QStringLiteral("Bravo"), QStringLiteral("10.0.0.2:12203"), QStringLiteral("pb")),
                 SavedServers::Refusal::None);
        QCOMPARE(servers.remember(QStringLiteral("  "), QStringLiteral("10.0.0.2:1"), QString()),
                 SavedServers::Refusal::NoName);
        QCOMPARE(servers.remember(QStringLiteral("C"), QStringLiteral("no-port"), QString()),
                 SavedServers::Refusal::NoAddress);
        QStringList failed;
        QVERIFY(servers.save(path(), store, &failed));
        QVERIFY(failed.isEmpty());
        QCOMPARE(test::fileBytes(path()), written("Alpha 1\t10.0.0.1:12203\r\nBravo\t10.0.0.2:12203\r\n"));
        QCOMPARE(store.entries.value(SavedServers::credentialKey(QStringLiteral("Bravo"))),
                 SavedServers::entryText(QStringLiteral("10.0.0.2:12203"), QStringLiteral("pb")));

        SavedServers again;
        loadAnswered(again, path(), store);
        QCOMPARE(again.servers().size(), 2);
        QCOMPARE(again.find(QStringLiteral("Alpha 1"))->password, std::optional<QString>(QStringLiteral("pa")));
        // The same name again replaces the server.
        again.remember(QStringLiteral("Bravo"), QStringLiteral("10.0.0.3:1"), QStringLiteral("pc"));
        QVERIFY(again.forget(QStringLiteral("Alpha 1")));
        QVERIFY(!again.forget(QStringLiteral("nobody")));
        QVERIFY(again.save(path(), store, &failed));
        QCOMPARE(test::fileBytes(path()), written("Bravo\t10.0.0.3:1\r\n"));
        QVERIFY(!store.entries.contains(SavedServers::credentialKey(QStringLiteral("Alpha 1"))));
        QCOMPARE(store.entries.value(SavedServers::credentialKey(QStringLiteral("Bravo"))),
                 SavedServers::entryText(QStringLiteral("10.0.0.3:1"), QStringLiteral("pc")));
    }

    void unreachableStoreSavesNoPassword()
    {
        FakeCredentialStore store;
        test::putFile(path(), "Alpha\t10.0.0.1:1\r\n");
        store.setAvailable(false);
        SavedServers servers;
        loadAnswered(servers, path(), store);
        QVERIFY(!servers.storeError().isEmpty());
        servers.remember(QStringLiteral("Bravo"), QStringLiteral("10.0.0.2:1"), QStringLiteral("pb"));
        store.setAvailable(true);
        QStringList failed;
        // Not asked again in the run; the user was told when it was found.
        QVERIFY(servers.save(path(), store, &failed));
        QVERIFY(failed.isEmpty());
        QVERIFY(store.entries.isEmpty());
        QCOMPARE(test::fileBytes(path()), written("Alpha\t10.0.0.1:1\r\nBravo\t10.0.0.2:1\r\n"));
    }

    // Saved before its password came from the store (the keyring still locked, say): the store
    // keeps the entry as it is, since what the server holds in memory says nothing about it.
    void passwordNotReadIsNotWrittenBack()
    {
        FakeCredentialStore store;
        const QString alpha = SavedServers::credentialKey(QStringLiteral("Alpha"));
        const QString entry = SavedServers::entryText(QStringLiteral("10.0.0.1:1"), QStringLiteral("pa"));
        store.entries.insert(alpha, entry);
        test::putFile(path(), "Alpha\t10.0.0.1:1\r\n");
        SavedServers servers;
        servers.load(path());
        QCOMPARE(servers.find(QStringLiteral("Alpha"))->password, std::optional<QString>());
        QStringList failed;
        QVERIFY(servers.save(path(), store, &failed));
        QVERIFY(failed.isEmpty());
        QCOMPARE(store.writes, QStringList());
        QCOMPARE(store.entries.value(alpha), entry);
        // Its answer after all: known from then on, and still nothing to write.
        servers.answer(QStringLiteral("Alpha"), entry, QString());
        QCOMPARE(servers.find(QStringLiteral("Alpha"))->password, std::optional<QString>(QStringLiteral("pa")));
        QVERIFY(servers.save(path(), store, &failed));
        QCOMPARE(store.writes, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSavedServers)
#include "tst_savedservers.moc"
