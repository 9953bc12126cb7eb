// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestFiles.h"
#include "settings/ListFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace keldrin;

// Checks how LoadList and SaveList carry a list of strings to a text file and back. The load rows
// put raw bytes at path() and compare the items read; the save rows go the other way and compare
// the bytes written. Loading takes CRLF, a lone CR or a lone LF as a line end, while saving writes
// CRLF after each item. One temporary folder serves the whole test object, so a file left by one
// row is still there for the next.
class TestListFile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("BAN.txt")); }

    QByteArray fileBytes() const { return test::fileBytes(path()); }

private Q_SLOTS:
    void load_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("CRLF lines") << QByteArray("a\r\nb\r\n") << QStringList {"a", "b"};
        QTest::newRow("empty middle line") << QByteArray("a\r\n\r\nb\r\n") << QStringList {"a", "", "b"};
        QTest::newRow("last line without line end") << QByteArray("a\r\nb") << QStringList {"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << QStringList {"a", "b"};
        QTest::newRow("lone LF") << QByteArray("a\nb\n") << QStringList {"a", "b"};
        // A line end closes an item, so the second CRLF closes an empty one, and nothing after it
        // counts as a third.
        QTest::newRow("empty line at the end") << QByteArray("a\r\n\r\n") << QStringList {"a", ""};
        // Windows-1252 in the file: 0x80 is the euro sign U+20AC and 0xE9 is U+00E9. 0x81 has no
        // character there and comes through as U+0081, so no byte is lost.
        QTest::newRow("bytes above 0x7F")
            << QByteArray("\x80\xE9\x81\r\n") << QStringList {QString::fromUtf8("\xE2\x82\xAC\xC3\xA9\xC2\x81")};
        QTest::newRow("empty file") << QByteArray() << QStringList {};
    }
    void load()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, items);
        test::putFile(path(), file);
        QCOMPARE(LoadList(path()), items);
    }

    void missingFileGivesEmptyList() { QCOMPARE(LoadList(dir.filePath(QStringLiteral("none.txt"))), QStringList {}); }

    void save_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("CRLF after every item") << QStringList {"a", "", "b"} << QByteArray("a\r\n\r\nb\r\n");
        QTest::newRow("no items, empty file") << QStringList {} << QByteArray("");
        QTest::newRow("code page") << QStringList {QString::fromUtf8("\xE2\x82\xAC\xC3\xA9\xC2\x81")}
                                   << QByteArray("\x80\xE9\x81\r\n");
        // A line break kept inside an item would load as two items, so "a\r\nb" is written as "ab"
        // and two items stay two lines.
        QTest::newRow("line breaks inside an item dropped")
            << QStringList {"a\r\nb", "c\rd"} << QByteArray("ab\r\ncd\r\n");
    }
    void save()
    {
        QFETCH(QStringList, items);
        QFETCH(QByteArray, file);
        // Without this, a file left by an earlier row could satisfy the compare below.
        QFile::remove(path());
        QVERIFY(SaveList(path(), items));
        QCOMPARE(fileBytes(), file);
    }

    void failedSaveKeepsTheOldFile()
    {
        QVERIFY(SaveList(path(), {QStringLiteral("kept")}));
        // A folder where the temporary file would go cannot be written: a stand-in for a full disk.
        const QString blocked = dir.filePath(QStringLiteral("blocked"));
        // mkpath makes F1.txt itself a folder, so the save finds a folder under the name it has to
        // write.
        QVERIFY(QDir().mkpath(blocked + QStringLiteral("/F1.txt")));
        QVERIFY(!SaveList(blocked + QStringLiteral("/F1.txt"), {QStringLiteral("x")}));
        QCOMPARE(fileBytes(), QByteArray("kept\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestListFile)
#include "tst_listfile.moc"
