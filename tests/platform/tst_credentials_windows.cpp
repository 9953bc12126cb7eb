// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/windows/WindowsCredentialStore.h"
#include "settings/FolderCredentialStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>
// wincred.h needs windows.h first.
#include <wincred.h>

using namespace keldrin;

namespace {

// Another program's entry, written the way a store that ignores the service name writes it.
bool writeForeign(const QString& target, const QString& secret)
{
    // CREDENTIALW takes non-const pointers, so the fields point into local copies. data() detaches
    // them from the caller's strings, and both must live until CredWriteW returns.
    QString name = target;
    QString blob = secret;
    CREDENTIALW c = {};
    c.Type = CRED_TYPE_GENERIC;
    c.TargetName = reinterpret_cast<LPWSTR>(name.data());
    // The size is in bytes and leaves out the terminating null: "theirs" has 6 UTF-16 units, so 12
    // bytes are stored.
    c.CredentialBlobSize = DWORD(secret.size() * sizeof(char16_t));
    c.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    c.Persist = CRED_PERSIST_LOCAL_MACHINE;
    return CredWriteW(&c, 0);
}

// Gives std::nullopt whenever CredReadW fails, so a missing entry and any other failure look the
// same to the caller.
std::optional<QString> readForeign(const QString& target)
{
    PCREDENTIALW c = nullptr;
    if (!CredReadW(reinterpret_cast<LPCWSTR>(target.utf16()), CRED_TYPE_GENERIC, 0, &c))
        return std::nullopt;
    // The blob carries no terminator, so the length comes from its size: 12 bytes give 6
    // characters.
    QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(c->CredentialBlob),
                                   qsizetype(c->CredentialBlobSize / sizeof(char16_t)));
    // CredReadW allocated the buffer. fromUtf16 has already copied the text, so s outlives it.
    CredFree(c);
    return s;
}

} // namespace

// The tests share one state outside the program, the Windows credentials of the current user, so
// what one test leaves behind would be seen by the next.
class TestCredentialsWindows : public QObject
{
    Q_OBJECT

    const QString key = QStringLiteral("KeldrinTestPassword");

private Q_SLOTS:
    // Qt Test calls this after every test function and data row, also a failed one. Both results
    // are ignored because either entry may be absent.
    void cleanup()
    {
        QString error;
        WindowsCredentialStore().write(key, QString(), &error);
        // The bare key is not the store's own entry, so removing through the store leaves it in
        // place and it has to be deleted directly.
        CredDeleteW(reinterpret_cast<LPCWSTR>(key.utf16()), CRED_TYPE_GENERIC, 0);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("ascii") << QStringLiteral("s3cret pass");
        QTest::newRow("outside every ANSI code page")
            << QString::fromUtf8("\xD0\xBF\xC5\x81\xE4\xB8\xAD\xF0\x9F\x94\x91");
        // Catches a store that trims the secret or handles its quotes specially.
        QTest::newRow("quotes and blanks") << QStringLiteral(" \"a b\" ");
    }
    void roundTrip()
    {
        QFETCH(QString, secret);
        QString error;
        QVERIFY2(WindowsCredentialStore().write(key, secret, &error), qPrintable(error));
        // A second instance, as the next run of the program would be.
        QCOMPARE(WindowsCredentialStore().read(key, &error), std::optional<QString>(secret));
        QVERIFY(error.isEmpty());
        // Writing a null string removes the entry, which the next read shows by finding nothing.
        QVERIFY(WindowsCredentialStore().write(key, QString(), &error));
        QCOMPARE(WindowsCredentialStore().read(key, &error), std::nullopt);
        QVERIFY2(error.isEmpty(), "a missing entry is not an error");
    }

    void removingAMissingEntrySucceeds()
    {
        QString error;
        QVERIFY(WindowsCredentialStore().write(key, QString(), &error));
        QVERIFY(error.isEmpty());
    }

    void entriesCarryTheProgramsName()
    {
        // Another program keeps a secret under the bare key; ours must neither read nor replace it.
        QVERIFY(writeForeign(key, QStringLiteral("theirs")));
        WindowsCredentialStore store;
        QString error;
        QCOMPARE(store.read(key, &error), std::nullopt);
        QVERIFY(store.write(key, QStringLiteral("ours"), &error));
        QCOMPARE(readForeign(key), std::optional<QString>(QStringLiteral("theirs")));
        // The store's target is the service name, a slash and the key, here
        // "keldrin/KeldrinTestPassword".
        QCOMPARE(readForeign(QStringLiteral("keldrin/") + key), std::optional<QString>(QStringLiteral("ours")));
        QVERIFY(store.write(key, QString(), &error));
        // Removing must also stop at the store's own entry.
        QCOMPARE(readForeign(key), std::optional<QString>(QStringLiteral("theirs")));
    }

    // Two copies of the program unpacked in two folders: each keeps its own entry, named after its
    // settings folder; the entry that every copy shared before goes to the first that finds it.
    void copiesInTwoFoldersKeepTheirOwnEntries()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        const QString shared = QStringLiteral("keldrin/") + key;
        const QString ownA = QStringLiteral("keldrin/") + FolderCredentialStore::entryName(first.path(), key);
        const QString ownB = QStringLiteral("keldrin/") + FolderCredentialStore::entryName(second.path(), key);
        QVERIFY(ownA != ownB);
        // Written past both copies, so neither has an entry of its own yet and the first read
        // decides who gets this one.
        QVERIFY(writeForeign(shared, QStringLiteral("shared")));
        WindowsCredentialStore windows;
        FolderCredentialStore copyA(windows, first.path());
        FolderCredentialStore copyB(windows, second.path());
        QString error;
        QCOMPARE(copyA.read(key, &error), std::optional<QString>(QStringLiteral("shared")));
        QCOMPARE(copyA.takenOver(), QStringList {key});
        // The entry is moved, not copied, which is why copyB finds nothing below.
        QCOMPARE(readForeign(shared), std::nullopt);
        QCOMPARE(readForeign(ownA), std::optional<QString>(QStringLiteral("shared")));
        QCOMPARE(copyB.read(key, &error), std::nullopt);
        QVERIFY(error.isEmpty());

        QVERIFY(copyB.write(key, QStringLiteral("B's own"), &error));
        QCOMPARE(readForeign(ownB), std::optional<QString>(QStringLiteral("B's own")));
        QCOMPARE(readForeign(ownA), std::optional<QString>(QStringLiteral("shared")));
        // The same folder written another way (letter case, "..", the other separator) is the same copy.
        QVERIFY(QDir(first.path()).mkdir(QStringLiteral("sub")));
        // sub has to exist for ".." to lead back through it. The result differs from first.path()
        // as text but names the same folder, so it must lead to ownA.
        const QString sameFolder = QDir::toNativeSeparators(first.path().toUpper() + QStringLiteral("/sub/.."));
        QCOMPARE(FolderCredentialStore(windows, sameFolder).read(key, &error),
                 std::optional<QString>(QStringLiteral("shared")));
        // cleanup() knows only the bare key and the shared name, so the entries named after the
        // folders are removed here.
        QVERIFY(copyA.write(key, QString(), &error));
        QVERIFY(copyB.write(key, QString(), &error));
        QCOMPARE(readForeign(ownA), std::nullopt);
    }

    void servicesAreSeparate()
    {
        QString error;
        QVERIFY(WindowsCredentialStore().write(key, QStringLiteral("a"), &error));
        // The key is the same and only the service name differs, so a hit here would mean that the
        // name is left out of the target.
        QCOMPARE(WindowsCredentialStore(QStringLiteral("keldrin-other")).read(key, &error), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestCredentialsWindows)
#include "tst_credentials_windows.moc"
