// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "link/LinkMonitor.h"

#include <QTest>

using namespace keldrin;

namespace {
// Checks how LinkMonitor turns replies and one-second ticks into a connection state, a status text
// and the age of the player list. This helper puts the header of a server answer before a text:
// four 0xFF, 0x01 and "print" with its line feed, 11 bytes. Each test starts a fresh monitor with
// go() and then plays the part of the window, handing in replies with a time and calling tick() by
// hand. No clock or socket is involved, so the counts of seconds are exact.
QByteArray reply(const QByteArray& text)
{
    return QByteArray("\xFF\xFF\xFF\xFF\x01print\n", 11) + text;
}
} // namespace

class TestLinkMonitor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replyKinds_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("state");
        const int answering = int(LinkMonitor::State::Answering);
        QTest::newRow("wrong password") << QByteArray("Bad rconpassword.\n")
                                        << int(LinkMonitor::State::PasswordRefused);
        QTest::newRow("no password on the server")
            << QByteArray("No rconpassword set on the server.\n") << int(LinkMonitor::State::NoPasswordSet);
        // The refusal has to be the whole text after the header, in exact case. A player who types
        // the same words in chat must not turn the state to PasswordRefused.
        QTest::newRow("the refusal's words inside another reply") << QByteArray("say Bad rconpassword.\n") << answering;
        QTest::newRow("different letter case") << QByteArray("bad rconpassword.\n") << answering;
        QTest::newRow("header alone") << QByteArray() << answering;
    }
    void replyKinds()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, state);
        LinkMonitor m;
        m.go(QStringLiteral("h"), QStringLiteral("1"));
        m.reply(reply(text), QDateTime::currentDateTime());
        // The state travels through the table as an int, so both sides are compared as ints.
        QCOMPARE(int(m.state()), state);
        // A good answer after the refusal: the password was put right.
        m.reply(reply("\"sv_maxclients\" is:\"8\"\n"), QDateTime::currentDateTime());
        QCOMPARE(m.state(), LinkMonitor::State::Answering);
    }

    void noAnswerCountsOnlyUnansweredSeconds()
    {
        LinkMonitor m;
        QCOMPARE(m.state(), LinkMonitor::State::NotConnected);
        m.go(QStringLiteral("10.0.0.1"), QStringLiteral("12203"));
        QCOMPARE(m.text(), QStringLiteral("Waiting for the first answer from 10.0.0.1:12203"));
        // Four unanswered ticks still count as waiting. The fifth, below, turns the state to
        // NoAnswer, and the text then says "for 5 s".
        for (int i = 0; i < 4; ++i)
            m.tick(true, false);
        QCOMPARE(m.state(), LinkMonitor::State::Waiting);
        m.tick(true, false);
        QCOMPARE(m.state(), LinkMonitor::State::NoAnswer);
        QVERIFY(m.text().contains(QStringLiteral("for 5 s")));
        // A reply of any content ends the silence and sets the count of seconds back to zero,
        // which is why the text below counts 8 s and not 13.
        m.reply(reply("x"), QDateTime::currentDateTime());
        // Nothing asked, nothing missing: an idle queue is no silence.
        for (int i = 0; i < 8; ++i)
            m.tick(false, false);
        QCOMPARE(m.state(), LinkMonitor::State::Answering);
        QVERIFY(m.text().endsWith(QStringLiteral("last reply 8 s ago")));
        m.stop();
        QCOMPARE(m.state(), LinkMonitor::State::NotConnected);
        m.go(QStringLiteral("::1"), QStringLiteral("12203"));
        // An IPv6 host is put in brackets, since its own colons would run into the one before the
        // port.
        QCOMPARE(m.text(), QStringLiteral("Waiting for the first answer from [::1]:12203"));
    }

    void playersGoStaleAfterThreePollsWithoutStatus()
    {
        LinkMonitor m;
        m.go(QStringLiteral("h"), QStringLiteral("1"));
        const QDateTime at(QDate(2026, 1, 2), QTime(17, 5, 9));
        m.reply(reply("map: obj/obj_team1\n"), at);
        QCOMPARE(m.playerListToolTip(), QStringLiteral("Last status reply at 17:05:09"));
        m.tick(true, true);
        // This reply proves that the server answers but holds no player table, so it must not make
        // the list fresh again. If it did, the third tick below would be only the second without a
        // status reply.
        m.reply(reply("\"sv_maxclients\" is:\"8\"\n"), at.addSecs(1)); // not a status reply
        m.tick(true, true);
        QVERIFY(!m.playersStale());
        m.tick(true, true);
        QVERIFY(m.playersStale());
        // The time shown is still that of the table at 17:05:09, not that of the variable's answer
        // one second later.
        QCOMPARE(m.playerListToolTip(), QStringLiteral("Out of date: no status reply since 17:05:09"));
        m.reply(reply("map: obj/obj_team1\n"), at.addSecs(40));
        QVERIFY(!m.playersStale());
    }
};

QTEST_GUILESS_MAIN(TestLinkMonitor)
#include "tst_linkmonitor.moc"
