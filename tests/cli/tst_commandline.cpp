// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestPaths.h"

#include <QProcess>
#include <QTest>

// The real program, asked from a command line where there is no display at all: --help, --version
// and a refusal must all be answered before Qt would look for one.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // the first line on the standard output
        QTest::addColumn<QString>("err"); // the first line on the error output

        const QString usage = QStringLiteral("Usage: keldrin [OPTION]...");
        const QString version = QStringLiteral("keldrin 3.2");
        QTest::newRow("--help") << QStringList {"--help"} << 0 << usage << QString();
        QTest::newRow("-h") << QStringList {"-h"} << 0 << usage << QString();
        QTest::newRow("--version") << QStringList {"--version"} << 0 << version << QString();
        QTest::newRow("-v") << QStringList {"-v"} << 0 << version << QString();
        // Qt's own options, with their values, are let through for Qt.
        QTest::newRow("version after Qt's options")
            << QStringList {"-platform", "offscreen", "--style", "Fusion", "-reverse", "-style=Fusion", "--version"}
            << 0 << version << QString();
        QTest::newRow("unknown long option")
            << QStringList {"--bogus"} << 2 << QString() << QStringLiteral("keldrin: unknown option '--bogus'");
        QTest::newRow("unknown short option")
            << QStringList {"-x", "--help"} << 2 << QString() << QStringLiteral("keldrin: unknown option '-x'");
        QTest::newRow("stray argument") << QStringList {"kr3.ini"} << 2 << QString()
                                        << QStringLiteral("keldrin: unexpected argument 'kr3.ini'");
        QTest::newRow("Qt's option without its value") << QStringList {"-platform"} << 2 << QString()
                                                       << QStringLiteral("keldrin: option '-platform' needs a value");
        QTest::newRow("a value joined where Qt takes none")
            << QStringList {"-platform=offscreen"} << 2 << QString()
            << QStringLiteral("keldrin: unknown option '-platform=offscreen'");
    }

    void answersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        QProcess keldrin;
        keldrin.setProcessEnvironment(env);
        keldrin.start(keldrin::test::binaryDir() + QStringLiteral("/src/keldrin"), arguments);
        QVERIFY2(keldrin.waitForFinished(60000), "the program did not end by itself");
        const QString stdOut = QString::fromUtf8(keldrin.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(keldrin.readAllStandardError());
        QVERIFY2(keldrin.exitStatus() == QProcess::NormalExit, qPrintable(stdErr));
        QCOMPARE(keldrin.exitCode(), exitCode);
        QCOMPARE(stdOut.section(QLatin1Char('\n'), 0, 0), out);
        QCOMPARE(stdErr.section(QLatin1Char('\n'), 0, 0), err);
        if (exitCode != 0)
            QVERIFY(stdErr.contains(QStringLiteral("Try 'keldrin --help'")));
    }

    // The help names every option of the program's own and ends each line in time for a terminal.
    void helpListsTheOptions()
    {
        QProcess keldrin;
        keldrin.start(keldrin::test::binaryDir() + QStringLiteral("/src/keldrin"), {QStringLiteral("--help")});
        QVERIFY(keldrin.waitForFinished(60000));
        const QString help = QString::fromUtf8(keldrin.readAllStandardOutput());
        for (const char* option : {"-h, --help", "-v, --version", "-platform"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
        for (const QString& line : help.split(QLatin1Char('\n')))
            QVERIFY2(line.size() <= 80, qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
