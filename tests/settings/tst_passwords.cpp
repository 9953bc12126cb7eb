// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/fake/FakePlatform.h"
#include "settings/PasswordKeeper.h"
#include "settings/SettingKeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace keldrin;

namespace {

/// Loads key as the window does: the file's value, or else the store's answer.
QString loadAnswered(PasswordKeeper& keeper, CredentialStore& store, const QString& key, const QString& fileValue)
{
    // An empty optional means the keeper has no value yet and waits for the store. A value in hand
    // returns here, and the store is not read at all.
    if (const std::optional<QString> known = keeper.load(key, fileValue))
        return *known;
    QString error;
    // The caller reads the store, not the keeper; answer then gets the result together with the
    // error text and returns the value to show.
    const std::optional<QString> stored = store.read(key, &error);
    return keeper.answer(key, stored, error);
}

} // namespace

// Checks where passwords end up: in the settings file, in the credential store or only in memory.
// What save returns is meant for the file: an empty string empties the file's value, and an empty
// optional leaves it as it is. Each password test builds its own fake store and keeper, so nothing
// learned about the store carries over. The last tests cover the choice of settings folder and the
// reading of numbers.
class TestPasswords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plainValueMovesIntoTheStore()
    {
        FakeCredentialStore store;
        // An older entry under the same key shows which side wins: the file's "plain" is loaded
        // and then replaces "old".
        store.entries.insert(QStringLiteral("RconPassword"), QStringLiteral("old"));
        PasswordKeeper keeper(store);
        QCOMPARE(keeper.load(QStringLiteral("RconPassword"), QStringLiteral("plain")), std::optional<QString>("plain"));
        // The value did not change, yet save still stores it and empties the file's copy, since it
        // came from the file as plain text.
        QCOMPARE(keeper.save(QStringLiteral("RconPassword"), QStringLiteral("plain")), std::optional<QString>(""));
        QCOMPARE(store.entries.value(QStringLiteral("RconPassword")), QStringLiteral("plain"));
        QVERIFY(keeper.takeStartupNotice().isEmpty());
    }

    void emptyPasswordEmptiesTheEntry()
    {
        FakeCredentialStore store;
        store.entries.insert(QStringLiteral("Password"), QStringLiteral("p"));
        PasswordKeeper keeper(store);
        QCOMPARE(loadAnswered(keeper, store, QStringLiteral("Password"), QString()), QStringLiteral("p"));
        // The keeper knows "p" by now, so an empty value means the user cleared it and the entry
        // is removed. While the answer is still pending, the same call leaves the entry alone.
        QCOMPARE(keeper.save(QStringLiteral("Password"), QString()), std::optional<QString>(""));
        QVERIFY(!store.entries.contains(QStringLiteral("Password")));
    }

    void unreachableStoreKeepsPasswordsForTheRunOnly_data()
    {
        QTest::addColumn<QString>("fileValue");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("written");
        // With no store to move to, the file's "plain" is the only lasting copy, so save returns
        // an empty optional and the file keeps it.
        QTest::newRow("plain value unchanged stays as it was") << "plain"
                                                               << "plain" << std::optional<QString>();
        // The old plain text is out of date and "new" must not be written in its place, so the
        // file's value becomes empty and "new" lasts for this run only.
        QTest::newRow("plain value changed: file emptied") << "plain"
                                                           << "new" << std::optional<QString>("");
        QTest::newRow("typed password never written") << ""
                                                      << "typed" << std::optional<QString>("");
        QTest::newRow("nothing typed, nothing written") << ""
                                                        << "" << std::optional<QString>();
    }
    void unreachableStoreKeepsPasswordsForTheRunOnly()
    {
        QFETCH(QString, fileValue);
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, written);
        FakeCredentialStore store;
        // This entry shows up any stray write or removal: it must still read "in store" at the end
        // of every row, also where nothing was typed.
        store.entries.insert(QStringLiteral("Password"), QStringLiteral("in store"));
        store.setAvailable(false);
        PasswordKeeper keeper(store);
        // Another key goes first with an empty file value, which makes the helper read the store
        // and hand its error to the keeper. In the rows with a plain value the next call returns
        // before any read, so without this line the keeper would get no error to report.
        loadAnswered(keeper, store, QStringLiteral("RconPassword"), QString());
        QCOMPARE(loadAnswered(keeper, store, QStringLiteral("Password"), fileValue), fileValue);
        QVERIFY(!keeper.takeStartupNotice().isEmpty());
        QVERIFY(keeper.takeStartupNotice().isEmpty()); // said once
        store.setAvailable(true); // even if it comes back, it is not asked again this run
        QCOMPARE(keeper.save(QStringLiteral("Password"), typed), written);
        QCOMPARE(store.entries.value(QStringLiteral("Password")), QStringLiteral("in store"));
        QVERIFY(keeper.failedSaves().isEmpty());
    }

    // After one failed write the store is not asked again (that bounds the wait), yet every later
    // password that changed is named as not stored too; one left as it was is not.
    void failedStoreWriteIsReportedAndNotRetried()
    {
        FakeCredentialStore store;
        store.entries.insert(QStringLiteral("MatchPassword"), QStringLiteral("kept"));
        PasswordKeeper keeper(store);
        // All three keys are answered before the saves, so the keeper can tell what changed: "a"
        // and "b" differ from nothing stored, while "kept" equals the stored value.
        loadAnswered(keeper, store, QStringLiteral("RconPassword"), QString());
        loadAnswered(keeper, store, QStringLiteral("Password"), QString());
        loadAnswered(keeper, store, QStringLiteral("MatchPassword"), QString());
        // The store is down for one write only. It is back before the next save, so the missing
        // Password entry below shows that the keeper did not try again, not that the store
        // refused.
        store.setAvailable(false);
        QCOMPARE(keeper.save(QStringLiteral("RconPassword"), QStringLiteral("a")), std::optional<QString>(""));
        store.setAvailable(true);
        QCOMPARE(keeper.save(QStringLiteral("Password"), QStringLiteral("b")), std::optional<QString>(""));
        QCOMPARE(keeper.save(QStringLiteral("MatchPassword"), QStringLiteral("kept")), std::optional<QString>(""));
        QVERIFY(!store.entries.contains(QStringLiteral("Password")));
        // The names come in the order of the saves. MatchPassword is absent, for its entry already
        // holds "kept" and nothing was lost.
        QCOMPARE(keeper.failedSaves(), (QStringList {QStringLiteral("RconPassword"), QStringLiteral("Password")}));
    }

    // Shut down before the store answered: an empty box says nothing about the stored password.
    void saveWhileTheAnswerIsPending_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("nothing typed: the stored password stays") << ""
                                                                  << "in store";
        QTest::newRow("typed: the typed password is stored") << "typed"
                                                             << "typed";
    }
    void saveWhileTheAnswerIsPending()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        FakeCredentialStore store;
        store.entries.insert(QStringLiteral("RconPassword"), QStringLiteral("in store"));
        PasswordKeeper keeper(store);
        // The empty optional is not an empty password: the key stays pending until answer is
        // called, which this test leaves out.
        QCOMPARE(keeper.load(QStringLiteral("RconPassword"), QString()), std::optional<QString>());
        QVERIFY(keeper.pending(QStringLiteral("RconPassword")));
        // The file gets an empty value in both rows, whether or not a password was typed; only the
        // store's entry differs.
        QCOMPARE(keeper.save(QStringLiteral("RconPassword"), typed), std::optional<QString>(""));
        QCOMPARE(store.entries.value(QStringLiteral("RconPassword")), stored);
        QVERIFY(keeper.failedSaves().isEmpty());
    }

    void settingsFolderFallsBackWhenProgramFolderIsNotWritable()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("program"));
        // Neither "config" nor "keldrin" below it exists yet, so the fallback has to create both
        // levels.
        const QString config = dir.filePath(QStringLiteral("config/keldrin"));
        QVERIFY(QDir().mkpath(program));
        QCOMPARE(chooseSettingsFolder(program, config), program);
        // A usable program folder must leave no empty config folder behind.
        QVERIFY(!QFile::exists(config));
        // A "folder" that is a plain file cannot take new files, even for root.
        const QString notAFolder = dir.filePath(QStringLiteral("file"));
        QFile f(notAFolder);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(chooseSettingsFolder(notAFolder, config), config);
        QVERIFY(QFileInfo(config).isDir());
        const SettingsFolders folders = chooseSettingsFolders(notAFolder, config);
        QCOMPARE(folders.folder, config);
        // fallback names the program folder that was passed over. It is empty when the program
        // folder itself is used, as the next check shows.
        QCOMPARE(folders.fallback, notAFolder);
        QCOMPARE(chooseSettingsFolders(program, config).fallback, QString());
        // No folder can be made below a plain file, so here both choices fail and the program
        // folder is the answer.
        QCOMPARE(chooseSettingsFolder(notAFolder, notAFolder + QStringLiteral("/x")), notAFolder);
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        // The optional keeps "no number" apart from a real 0, which an int alone could not do.
        QTest::addColumn<std::optional<int>>("number");
        QTest::newRow("plain") << "20" << std::optional<int>(20);
        QTest::newRow("blanks") << " 7 " << std::optional<int>(7);
        QTest::newRow("negative") << "-3" << std::optional<int>(-3);
        QTest::newRow("empty") << "" << std::optional<int>();
        QTest::newRow("letters") << "abc" << std::optional<int>();
        // The upper limit of a signed 16-bit number is 32767. 40000 gives no number rather than
        // wrapping round to -25536.
        QTest::newRow("beyond 16 bits") << "40000" << std::optional<int>();
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<int>, number);
        QCOMPARE(settingNumber(text), number);
    }
};

QTEST_GUILESS_MAIN(TestPasswords)
#include "tst_passwords.moc"
