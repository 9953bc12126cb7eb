// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "../settings/TestFiles.h"
#include "link/CommandHistory.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace keldrin;

namespace {
// Applies a script of steps: "+text" enters a line, "^" is the up arrow, "v" the down arrow.
// Returns what the box shows after each arrow.
QStringList play(CommandHistory& history, const QStringList& steps)
{
    // The box starts empty, and entering a line leaves that line in it, so the next up arrow is
    // asked with the newest line as the text on show.
    QString shown;
    QStringList seen;
    for (const QString& step : steps) {
        if (step.startsWith(u'+')) {
            shown = step.mid(1);
            history.add(shown);
            continue;
        }
        // Only the up arrow depends on the box: after a, b and c are entered the box still holds
        // c, so older("c") gives b.
        const std::optional<QString> line = step == u"^" ? history.older(shown) : history.newer();
        if (line)
            shown = *line;
        // Recorded even when the history returned nothing, so an arrow with no effect repeats the
        // text before it, as the second "a" in the first row does.
        seen << shown;
    }
    return seen;
}
} // namespace

class TestCommandHistory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void arrows_data()
    {
        // The column names and types must match the QFETCH lines in arrows(), which look them up
        // at run time.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("up from a box that still shows the newest skips to the one before")
            << QStringList {"+a", "+b", "+c", "^", "^", "^"} << QStringList {"b", "a", "a"};
        QTest::newRow("down past the newest gives an empty box, then stays")
            << QStringList {"+a", "+b", "^", "v", "v", "v"} << QStringList {"a", "b", "", ""};
        // Were b stored twice, the arrows would show b, b, a instead of b, a, a.
        QTest::newRow("a line entered twice in a row is kept once")
            << QStringList {"+a", "+b", "+b", "+c", "^", "^", "^"} << QStringList {"b", "a", "a"};
        // The bare "+" empties the box, which then differs from the newest line, so the up arrow
        // gives a itself.
        QTest::newRow("empty lines are not kept") << QStringList {"+a", "+", "^"} << QStringList {"a"};
        // After x the steps count from the newest line again: x is on show, so the arrows give c
        // and b rather than going on from a.
        QTest::newRow("entering a line starts again from the bottom")
            << QStringList {"+a", "+b", "+c", "^", "^", "+x", "^", "^"} << QStringList {"b", "a", "c", "b"};
        QTest::newRow("no history: the arrows change nothing") << QStringList {"^", "v"} << QStringList {"", ""};
    }
    void arrows()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, shown);
        CommandHistory history;
        QCOMPARE(play(history, steps), shown);
    }

    void keepsTheNewest200()
    {
        CommandHistory history;
        // Of 0 to 249 the oldest 50 are dropped, which leaves 50 as the first line.
        for (int i = 0; i < 250; ++i)
            history.add(QString::number(i));
        QCOMPARE(history.lines().size(), 200);
        QCOMPARE(history.lines().first(), QStringLiteral("50"));
        QStringList loaded;
        for (int i = 0; i < 205; ++i)
            loaded << QString::number(i);
        // Loaded lines meet the same limit: 205 of them lose 0 to 4.
        history.setLines(loaded);
        QCOMPARE(history.lines().first(), QStringLiteral("5"));
        // An empty box does not show the newest line, so nothing is skipped and 204 comes back.
        QCOMPARE(history.older(QString()), std::optional<QString>(QStringLiteral("204")));
    }

    void fileHoldsNoPasswordAndIsCreatedOnlyWhenNeeded()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.txt"));
        CommandHistory history;
        history.add(QStringLiteral("rconpassword s3cret"));
        // Having nothing to write counts as success, yet creates no file.
        QVERIFY(saveHistory(path, history));
        QVERIFY(!QFile::exists(path));

        history.add(QStringLiteral("say caf\u00e9"));
        history.add(QStringLiteral("status"));
        QVERIFY(saveHistory(path, history));
        // The accented letter is stored as the single byte E9, and the last line is ended with CR
        // LF too.
        QCOMPARE(test::fileBytes(path), QByteArray("say caf\xE9\r\nstatus\r\n"));

        // The line that was not written is still there to step to in this run.
        QCOMPARE(history.lines().size(), 3);
        CommandHistory again;
        again.setLines(loadHistory(path));
        QCOMPARE(again.lines(), (QStringList {QStringLiteral("say caf\u00e9"), QStringLiteral("status")}));
    }
};

QTEST_GUILESS_MAIN(TestCommandHistory)
#include "tst_commandhistory.moc"
