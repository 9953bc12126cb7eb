// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "players/CommandText.h"

#include <QTest>

using namespace keldrin;

// Checks that a player name loses the characters that could end or split a console command, namely
// double quotes, semicolons, CR and LF, while the rest stays as it is.
class TestCommandText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void strip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("plain name kept") << "Big Bob"
                                         << "Big Bob";
        // Removed characters leave no blank behind: a";rcon_password x;"b closes up to
        // arcon_password xb, one harmless run of text instead of three commands.
        QTest::newRow("quote and semicolon injection") << "a\";rcon_password x;\"b"
                                                       << "arcon_password xb";
        QTest::newRow("line breaks") << "x\r\nquit\ry\nz"
                                     << "xquityz";
        QTest::newRow("colour codes and other punctuation stay") << "^1Al'ic/e\\"
                                                                 << "^1Al'ic/e\\";
        QTest::newRow("empty") << ""
                               << "";
    }
    void strip()
    {
        QFETCH(QString, name);
        QFETCH(QString, stripped);
        QCOMPARE(StripCommandChars(name), stripped);
    }
};

QTEST_GUILESS_MAIN(TestCommandText)
#include "tst_commandtext.moc"
