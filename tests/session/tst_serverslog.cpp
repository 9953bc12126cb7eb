// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/ServersLog.h"

#include <QTest>

using namespace keldrin;

class TestServersLog : public QObject
{
    Q_OBJECT

    static QDateTime at(int second) { return QDateTime(QDate(2026, 12, 1), QTime(12, 0, 0)).addSecs(second); }

private Q_SLOTS:
    // A server flipping between two replies a thousand times: two lines with their counts, after the
    // kick that came before, and another server's state lines untouched.
    void repeatedStatesFoldIntoOneLine()
    {
        ServersLog log;
        log.add(at(0), QStringLiteral("beta"), QStringLiteral("no answer for 5 s"), ServersLog::Kind::State);
        log.add(at(1), QStringLiteral("alpha"), QStringLiteral("kicked 10.0.0.7 (banned)"), ServersLog::Kind::Kept);
        for (int i = 0; i < 1000; ++i) {
            log.add(at(2), QStringLiteral("alpha"), QStringLiteral("refused the rcon password"),
                    ServersLog::Kind::State);
            log.add(at(3), QStringLiteral("alpha"), QStringLiteral("answering again"), ServersLog::Kind::State);
        }
        QCOMPARE(log.text(),
                 QStringLiteral("12:00:00 [beta] no answer for 5 s\n"
                                "12:00:01 [alpha] kicked 10.0.0.7 (banned)\n"
                                "12:00:02 [alpha] refused the rcon password (1000 times)\n"
                                "12:00:03 [alpha] answering again (1000 times)"));
    }

    // Kept lines are never pushed out by state lines, however many servers change state; once the log
    // is full of kept lines alone, the oldest of them goes.
    void stateLinesGoFirst()
    {
        ServersLog log;
        log.add(at(0), QStringLiteral("alpha"), QStringLiteral("kicked 10.0.0.7 (banned)"), ServersLog::Kind::Kept);
        log.add(at(0), QStringLiteral("all"), QStringLiteral("say hi: sent to alpha"), ServersLog::Kind::Kept);
        for (int i = 0; i < 5 * ServersLog::kMaxLines; ++i)
            log.add(at(1), QStringLiteral("s%1").arg(i), QStringLiteral("no answer for 5 s"), ServersLog::Kind::State);
        QCOMPARE(log.lines().size(), ServersLog::kMaxLines);
        QCOMPARE(log.lines().at(0).text, QStringLiteral("kicked 10.0.0.7 (banned)"));
        QCOMPARE(log.lines().at(1).text, QStringLiteral("say hi: sent to alpha"));
        for (int i = 0; i < ServersLog::kMaxLines; ++i)
            log.add(at(2), QStringLiteral("alpha"), QStringLiteral("kicked 10.0.1.%1 (banned)").arg(i),
                    ServersLog::Kind::Kept);
        QCOMPARE(log.lines().size(), ServersLog::kMaxLines);
        QCOMPARE(log.lines().first().text, QStringLiteral("kicked 10.0.1.0 (banned)"));
    }
};

QTEST_GUILESS_MAIN(TestServersLog)
#include "tst_serverslog.moc"
