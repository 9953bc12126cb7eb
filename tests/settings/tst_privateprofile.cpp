// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SystemInfo.h"
#include "TestFiles.h"
#include "settings/PrivateProfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace keldrin;
using keldrin::test::fileBytes;
using keldrin::test::putFile;

// Checks how settings are read from and written to an INI file, comparing whole files byte for
// byte so that a change to any other line shows. The read rows put a file in place and look up one
// key; the write rows set one key and compare the result. Later tests hold writing several keys at
// once against writing them singly, and check that an unchanged value causes no write. The tests
// share one temporary folder, and most use the same file in it, which is removed before each row.
class TestPrivateProfile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString ini() const { return dir.filePath(QStringLiteral("kr3.ini")); }

private Q_SLOTS:
    // QTest calls init before each test and each data row. Rows that expect no file rely on this,
    // as does the check that lists the files left in the folder.
    void init() { QFile::remove(ini()); }

    void read_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // "<default>" when the default arrives
        const QByteArray v127(127, 'v');
        QTest::newRow("plain") << QByteArray("[Main]\r\nServer=a:1\r\n") << "Server"
                               << "a:1";
        QTest::newRow("key and section in other case") << QByteArray("[mAIN]\r\nSERVER=x\r\n") << "Server"
                                                       << "x";
        // Blanks are cut at both ends of key and value, but the one inside "a b" stays.
        QTest::newRow("blanks around key and value") << QByteArray("[Main]\r\n \tServer  =  a b \t\r\n") << "Server"
                                                     << "a b";
        // Quotes are how a value keeps its outer blanks: they are removed after the trimming, and
        // " abc " is left with both blanks.
        QTest::newRow("double quotes removed") << QByteArray("[Main]\r\nServer=\" abc \"\r\n") << "Server"
                                               << " abc ";
        // Only one pair comes off. The single quotes go and the double quotes inside them become
        // part of the value.
        QTest::newRow("single quotes around double") << QByteArray("[Main]\r\nServer='\"abc\"'\r\n") << "Server"
                                                     << "\"abc\"";
        QTest::newRow("unmatched quote kept") << QByteArray("[Main]\r\nServer=\"abc\r\n") << "Server"
                                              << "\"abc";
        QTest::newRow("inner quotes kept") << QByteArray("[Main]\r\nServer=x\"abc\"\r\n") << "Server"
                                           << "x\"abc\"";
        QTest::newRow("empty quotes give empty") << QByteArray("[Main]\r\nServer=\"\"\r\n") << "Server"
                                                 << "";
        // With an equals sign the key exists and its value is empty, so the default is not used.
        // The next row, without the sign, counts as no key at all.
        QTest::newRow("blank value gives empty") << QByteArray("[Main]\r\nServer=   \r\n") << "Server"
                                                 << "";
        QTest::newRow("key without equals") << QByteArray("[Main]\r\nServer\r\n") << "Server"
                                            << "<default>";
        QTest::newRow("missing section") << QByteArray("[Other]\r\nServer=x\r\n") << "Server"
                                         << "<default>";
        QTest::newRow("key before first header") << QByteArray("Server=x\r\n[Main]\r\n") << "Server"
                                                 << "<default>";
        QTest::newRow("header with blanks") << QByteArray("  [ Main ]  \r\nServer=x\r\n") << "Server"
                                            << "x";
        // "[Other" lacks its bracket and opens no section, so Server still belongs to [Main].
        QTest::newRow("unclosed header is not one") << QByteArray("[Main]\r\n[Other\r\nServer=x\r\n") << "Server"
                                                    << "x";
        // The search ends with the first [Main] block. The second one does hold Server, but the
        // default comes back.
        QTest::newRow("only first block searched") << QByteArray("[Main]\r\nA=1\r\n[Main]\r\nServer=x\r\n") << "Server"
                                                   << "<default>";
        QTest::newRow("first duplicate wins") << QByteArray("[Main]\r\nServer=1\r\nServer=2\r\n") << "Server"
                                              << "1";
        QTest::newRow("LF line ends") << QByteArray("[Main]\nA=1\nServer=x\n") << "Server"
                                      << "x";
        QTest::newRow("lone CR line ends") << QByteArray("[Main]\rA=1\rServer=x\r") << "Server"
                                           << "x";
        QTest::newRow("no final line end") << QByteArray("[Main]\r\nServer=x") << "Server"
                                           << "x";
        // Only the first equals sign splits the line. After it, ";" and "#" start no comment and a
        // backslash at the end does not join the next line.
        QTest::newRow("comment chars inside value") << QByteArray("[Main]\r\nServer=a;b#c=d\\\r\n") << "Server"
                                                    << "a;b#c=d\\";
        // The two bytes are U+00E9 and the euro sign in Windows-1252, the same code page that the
        // write rows use.
        QTest::newRow("bytes above 0x7F")
            << QByteArray("[Main]\r\nServer=\xE9\x80\r\n") << "Server" << QString::fromUtf8("\xC3\xA9\xE2\x82\xAC");
        QTest::newRow("127 characters whole")
            << QByteArray("[Main]\r\nServer=" + v127 + "\r\n") << "Server" << QString::fromLatin1(v127);
        // 127 times "v" and 73 times "w" make 200 characters. The cut falls exactly between them,
        // so a single "w" in the result would mean one character too many.
        QTest::newRow("200 characters cut to 127")
            << QByteArray("[Main]\r\nServer=" + v127 + QByteArray(73, 'w')) << "Server" << QString::fromLatin1(v127);
        QTest::newRow("zero-byte file") << QByteArray() << "Server"
                                        << "<default>";
    }
    void read()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        putFile(ini(), file);
        QCOMPARE(PrivateProfile::getString(QStringLiteral("Main"), key, QStringLiteral("<default>"), ini()), expected);
        QCOMPARE(fileBytes(ini()), file); // reading never changes the file
    }

    void write_data()
    {
        QTest::addColumn<QByteArray>("before"); // "<missing>": no file
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        // Wine's INI calls rewrite the whole file from what they parsed (blank lines dropped, LF
        // ends made CR LF), where Windows edits the file in place and keeps every other line byte
        // for byte. Rows where that shows carry Wine's result, checked only under Wine.
        QTest::addColumn<QByteArray>("afterUnderWine");
        // A null last column means that Wine and Windows give the same file; write() then compares
        // with "after" on both.
        QTest::newRow("missing file") << QByteArray("<missing>") << "Server"
                                      << "a:1" << QByteArray("[Main]\r\nServer=a:1\r\n") << QByteArray();
        // The new section goes right after "X=1", ahead of the blank line, which therefore ends up
        // last in the file.
        QTest::newRow("missing section after last non-blank line")
            << QByteArray("[Other]\r\nX=1\r\n\r\n") << "Server"
            << "a" << QByteArray("[Other]\r\nX=1\r\n[Main]\r\nServer=a\r\n\r\n")
            << QByteArray("[Other]\r\nX=1\r\n[Main]\r\nServer=a\r\n");
        // The key's line is built anew with the file's own spelling: "  SERVER = old " becomes
        // "SERVER=new" and loses its blanks. The header stays "[main]" and the other lines are
        // unchanged.
        QTest::newRow("existing key keeps its spelling and place")
            << QByteArray("; note\r\n[main]\r\n  SERVER = old \r\nB=2\r\n") << "Server"
            << "new" << QByteArray("; note\r\n[main]\r\nSERVER=new\r\nB=2\r\n") << QByteArray();
        // The key goes after "A=1" and before the blank line that sets the sections apart. The LF
        // ends and the byte 0xE9 in [Other] stay as they were.
        QTest::newRow("new key ends its section")
            << QByteArray("[Main]\r\nA=1\r\n\r\n[Other]\nX=\xE9\n") << "Server"
            << "v" << QByteArray("[Main]\r\nA=1\r\nServer=v\r\n\r\n[Other]\nX=\xE9\n")
            << QByteArray("[Main]\r\nA=1\r\nServer=v\r\n[Other]\r\nX=\xE9\r\n");
        // "A=1" must get its line end first, or the file would read "A=1Server=v".
        QTest::newRow("last line without line end")
            << QByteArray("[Main]\r\nA=1") << "Server"
            << "v" << QByteArray("[Main]\r\nA=1\r\nServer=v\r\n") << QByteArray();
        QTest::newRow("first duplicate replaced")
            << QByteArray("[Main]\r\nServer=1\r\nServer=2\r\n") << "Server"
            << "3" << QByteArray("[Main]\r\nServer=3\r\nServer=2\r\n") << QByteArray();
        // CR and LF are dropped, so the text "B=y" stays part of A's value and cannot become a key
        // of its own.
        QTest::newRow("line breaks never reach the file") << QByteArray("<missing>") << "A"
                                                          << "x\r\nB=y\n"
                                                          << QByteArray("[Main]\r\nA=xB=y\r\n") << QByteArray();
        QTest::newRow("code page") << QByteArray("<missing>") << "A" << QString::fromUtf8("\xE2\x82\xAC\xC3\xA9")
                                   << QByteArray("[Main]\r\nA=\x80\xE9\r\n") << QByteArray();
        // The limit of 127 characters applies to reading only; all 200 are written.
        QTest::newRow("long value stored whole")
            << QByteArray("<missing>") << "A" << QString(200, u'z')
            << QByteArray("[Main]\r\nA=" + QByteArray(200, 'z') + "\r\n") << QByteArray();
    }
    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, afterUnderWine);
        // For "<missing>" nothing is put in place, and init has already removed the file of the
        // row before.
        if (before != "<missing>")
            putFile(ini(), before);
        QVERIFY(PrivateProfile::writeString(QStringLiteral("Main"), key, value, ini()));
        QCOMPARE(fileBytes(ini()),
                 keldrin::test::runningUnderWine() && !afterUnderWine.isNull() ? afterUnderWine : after);
    }

    // Several keys in one replacement give exactly the file that writing them one at a time gives.
    void writeStringsMatchesWritingOneByOne_data()
    {
        QTest::addColumn<QByteArray>("before");
        // A null array stands for no file, which start() tells apart from an empty one by isNull.
        QTest::newRow("no file") << QByteArray();
        // This file puts several rules to the test at once: Server also stands in [Other] and must
        // stay there, the old value is quoted, New is absent, and the last line has no line end.
        QTest::newRow("LF lines, quoted values, other sections")
            << QByteArray("; note\n[Other]\nServer=x\n[main]\nserver=\"a:1\"\nCheck1=2\n\n[Last]\nA=1");
        // "New=" already equals the empty value asked for, so none of the three keys has anything
        // to change.
        QTest::newRow("every key already holds its value")
            << QByteArray("[Main]\r\nServer=b:2\r\nCheck1=1\r\nNew=\r\n");
    }
    void writeStringsMatchesWritingOneByOne()
    {
        QFETCH(QByteArray, before);
        const QList<PrivateProfile::KeyValue> values {
            {QStringLiteral("Server"), QStringLiteral("b:2")},
            {QStringLiteral("Check1"), QStringLiteral("1")},
            {QStringLiteral("New"), QString()},
        };
        // Both ways of writing must start from the same bytes, so this runs before each of them.
        auto start = [&] {
            if (before.isNull())
                QFile::remove(ini());
            else
                putFile(ini(), before);
        };
        start();
        for (const auto& [key, value] : values)
            QVERIFY(PrivateProfile::writeString(QStringLiteral("Main"), key, value, ini()));
        // The single writes supply the expected bytes. No fixed text is needed, and the comparison
        // holds under Wine as well, where files come out differently.
        const QByteArray oneByOne = fileBytes(ini());
        start();
        QVERIFY(WriteSettings(QStringLiteral("Main"), values, ini()));
        QCOMPARE(fileBytes(ini()), oneByOne);
    }

    void unchangedValueLeavesFileUntouched()
    {
        // Read back, " a:1 " is "a:1", the very value written below. Section and key also match in
        // another letter case, so the blanks around the value must survive.
        putFile(ini(), "[Main]\r\nServer = a:1 \r\n");
        // Three days back is far enough that any rewrite, which would set the time to now, cannot
        // be missed.
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        {
            // setFileTime needs an open file. The block closes it again before WriteSetting opens
            // the same path.
            QFile f(ini());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        QVERIFY(WriteSetting(QStringLiteral("main"), QStringLiteral("server"), QStringLiteral("a:1"), ini()));
        // Whole seconds are compared because file systems keep fractions of a second with
        // differing precision.
        QCOMPARE(QFileInfo(ini()).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
        QCOMPARE(fileBytes(ini()), QByteArray("[Main]\r\nServer = a:1 \r\n"));
    }

    void readSettingWritesTheDefaultBack()
    {
        QCOMPARE(PrivateProfile::getString(QStringLiteral("Main"), QStringLiteral("A"), QStringLiteral("d"), ini()),
                 QStringLiteral("d"));
        QVERIFY(!QFile::exists(ini())); // a read alone creates nothing
        // Unlike getString, ReadSetting adds a missing key with its default. A null default counts
        // too and leaves the line "A=".
        QCOMPARE(ReadSetting(QStringLiteral("Main"), QStringLiteral("A"), QString(), ini()), QString());
        QCOMPARE(ReadSetting(QStringLiteral("Main"), QStringLiteral("B"), QStringLiteral("x"), ini()),
                 QStringLiteral("x"));
        QCOMPARE(fileBytes(ini()), QByteArray("[Main]\r\nA=\r\nB=x\r\n"));
    }

    // A user folder named with letters the ANSI code page lacks ("Łukasz" on Western Windows, a
    // Chinese name anywhere else) still reaches this very file, for reading and for writing.
    void folderNameOutsideTheCodePage_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("Polish name") << QString::fromUtf8("\xC5\x81ukasz");
        QTest::newRow("Chinese name") << QString::fromUtf8("\xE6\x9D\x8E\xE5\x9B\x9B");
        QTest::newRow("Cyrillic name") << QString::fromUtf8("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD");
    }
    void folderNameOutsideTheCodePage()
    {
        QFETCH(QString, folder);
        QVERIFY(QDir(dir.path()).mkpath(folder));
        const QString path = dir.filePath(folder + QStringLiteral("/kr3.ini"));
        putFile(path, "[Main]\r\nServer=old:1\r\n");
        QCOMPARE(PrivateProfile::getString(QStringLiteral("Main"), QStringLiteral("Server"), QString(), path),
                 QStringLiteral("old:1"));
        QVERIFY(WriteSettings(QStringLiteral("Main"), {{QStringLiteral("Server"), QStringLiteral("new:2")}}, path));
        QCOMPARE(fileBytes(path), QByteArray("[Main]\r\nServer=new:2\r\n"));
        // Only files directly in the folder are listed, and the INI file lies one level down. A
        // name mangled by the code page could have put a second file up here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList()); // nothing written elsewhere
    }

    void writeIntoMissingFolderFails()
    {
        const QString path = dir.filePath(QStringLiteral("no/such/kr3.ini"));
        // Missing folders are not created on the way: the write reports failure and leaves nothing
        // behind.
        QVERIFY(!WriteSetting(QStringLiteral("Main"), QStringLiteral("A"), QStringLiteral("1"), path));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestPrivateProfile)
#include "tst_privateprofile.moc"
