// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "link/ResendRule.h"
#include "link/SendQueue.h"
#include "session/AutoKick.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace keldrin;

namespace {
SendQueue* filled(const QStringList& entries, QObject* parent)
{
    auto* q = new SendQueue(parent);
    for (const QString& e : entries)
        q->appendDirect(e);
    return q;
}
} // namespace

class TestSendQueue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addToQueuePrunes_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QStringList>("after");
        const QString s = QStringLiteral("status");
        QTest::newRow("X status Y status status + Z")
            << QStringList {"X", s, "Y", s, s} << "Z" << QStringList {"X", s, "Y", "Z"};
        QTest::newRow("status while one is queued leaves two") << QStringList {s} << s << QStringList {s, s};
        QTest::newRow("the next add removes the second") << QStringList {s, s} << "A" << QStringList {s, "A"};
        QTest::newRow("other repeats survive") << QStringList {"say \"x\"", "say \"x\""} << "say \"x\""
                                               << QStringList {"say \"x\"", "say \"x\"", "say \"x\""};
        QTest::newRow("status compared with case")
            << QStringList {s, "Status", "status "} << "A" << QStringList {s, "Status", "status ", "A"};
        QTest::newRow("empty queue") << QStringList {} << "" << QStringList {""};
        QTest::newRow("two status far apart keep the first")
            << QStringList {s, "A", "B", "C", s, "D"} << "E" << QStringList {s, "A", "B", "C", "D", "E"};
        QTest::newRow("status at the tail after direct appends")
            << QStringList {"A", s, "B", s} << "C" << QStringList {"A", s, "B", "C"};
    }
    void addToQueuePrunes()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, added);
        QFETCH(QStringList, after);
        SendQueue* q = filled(before, this);
        q->AddToQueue(added);
        QCOMPARE(q->entries(), after);
        QCOMPARE(q->rowCount(), after.size());
    }

    void pruneKeepsModelInStep()
    {
        // Views rely on the model's row signals; a removal must report exactly the rows it removes.
        SendQueue* q = filled({"a", "status", "b", "status", "status", "c", "status"}, this);
        QSignalSpy removed(q, &SendQueue::rowsRemoved);
        q->PruneStatus();
        QCOMPARE(q->entries(), (QStringList {"a", "status", "b", "c"}));
        int rows = 0;
        for (const auto& args : removed)
            rows += args.at(2).toInt() - args.at(1).toInt() + 1;
        QCOMPARE(rows, 3);
    }

    void display_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("shown");
        QTest::newRow("password masked") << "password abcde"
                                         << "password *****";
        QTest::newRow("private password masked") << "sv_privatepassword a b"
                                                 << "sv_privatepassword ***";
        QTest::newRow("empty password") << "password "
                                        << "password ";
        QTest::newRow("other commands shown") << "say password x"
                                              << "say password x";
        QTest::newRow("word without blank") << "passwords"
                                            << "passwords";
    }
    void display()
    {
        QFETCH(QString, entry);
        QFETCH(QString, shown);
        SendQueue* q = filled({entry}, this);
        QCOMPARE(q->data(q->index(0), Qt::DisplayRole).toString(), shown);
        QCOMPARE(q->data(q->index(0), SendQueue::CommandRole).toString(), entry);
    }

    void replyRemovesOnlyASentHead()
    {
        SendQueue* q = filled({"kick", "sv_maplist"}, this);
        // A reply while paused: the head was never sent and stays.
        QVERIFY(!q->RemoveFirst());
        QCOMPARE(q->size(), 2);
        q->markHeadSent();
        QVERIFY(q->RemoveFirst());
        // The second datagram of a split reply must not take the next, unsent, command.
        QVERIFY(!q->RemoveFirst());
        QCOMPARE(q->entries(), QStringList {"sv_maplist"});
        q->markHeadSent();
        QVERIFY(q->RemoveFirst());
        QVERIFY(q->isEmpty());
        QVERIFY(!q->RemoveFirst());
    }

    // What the ticks send while nothing answers: h the head, s a status query that checks the head,
    // . nothing.
    void unansweredHeadIsSentAgain_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("sent");
        QTest::newRow("query, every tick") << "sv_maxclients"
                                           << "hhhhhhhhhhhh";
        QTest::newRow("setting, every tick") << "timelimit 20"
                                             << "hhhhhhhhhhhh";
        QTest::newRow("a word that only starts like map") << "mapname"
                                                          << "hhhhhhhhhhhh";
        QTest::newRow("say, after the wait") << "say \"hello\""
                                             << "h....h....h.";
        // A level reload: the server answers only once it has loaded the level (10 to 30 s).
        const QString loadWait(SendQueue::kLoadWaitTicks - 1, u'.');
        QTest::newRow("restart, after the load's wait") << "Restart" << u'h' + loadWait + u'h' + loadWait + u'h';
        QTest::newRow("map, checked after the load's wait") << "map dm/mohdm1" << u'h' + loadWait + "sssss";
        QTest::newRow("clientkick in capitals, checked") << "  CLIENTKICK 3"
                                                         << "h....sssssss";
        // The server reads a quoted word without its quotes: this is a map change.
        QTest::newRow("command word in quotes, checked after the load's wait")
            << "\"map\" dm/mohdm1" << u'h' + loadWait + "ss";
    }
    void unansweredHeadIsSentAgain()
    {
        QFETCH(QString, head);
        QFETCH(QString, sent);
        SendQueue* q = filled({head, "next"}, this);
        QString got;
        for (int tick = 0; tick < sent.size(); ++tick) {
            const std::optional<SendQueue::Due> due = q->dueOnTick();
            if (!due) {
                got += u'.';
                continue;
            }
            QCOMPARE(due->command, due->checksHead ? QStringLiteral("status") : head);
            got += due->checksHead ? u's' : u'h';
            q->markSent(*due);
        }
        QCOMPARE(got, sent);
        QCOMPARE(q->size(), 2);
    }

    void checkedHeadGoesAgainOnlyWhenItDidNotRun()
    {
        SendQueue* q = filled({"clientkick 4", "next"}, this);
        auto tick = [q] {
            const std::optional<SendQueue::Due> due = q->dueOnTick();
            if (due)
                q->markSent(*due);
            return due ? (due->checksHead ? QStringLiteral("check") : due->command) : QString();
        };
        QCOMPARE(tick(), QStringLiteral("clientkick 4"));
        for (int i = 1; i < SendQueue::kWaitTicks; ++i)
            QCOMPARE(tick(), QString());
        QCOMPARE(tick(), QStringLiteral("check"));
        QVERIFY(q->checkingHead());
        // One table is not enough, nor a second before another check query has gone out.
        QVERIFY(!q->headDidNotRun());
        QVERIFY(!q->headDidNotRun());
        QVERIFY(q->checkingHead());
        QCOMPARE(tick(), QStringLiteral("check"));
        QVERIFY(q->headDidNotRun());
        QVERIFY(!q->checkingHead());
        QCOMPARE(tick(), QStringLiteral("clientkick 4"));
        QCOMPARE(tick(), QString());
        // A reply during the wait takes the head, and the next one goes on the next tick.
        QVERIFY(q->RemoveFirst());
        QCOMPARE(tick(), QStringLiteral("next"));
        // A check that fails to go out is tried again on the next tick.
        q->appendDirect(QStringLiteral("map obj/stlo"));
        QVERIFY(q->RemoveFirst());
        QCOMPARE(tick(), QStringLiteral("map obj/stlo"));
        for (int i = 1; i < SendQueue::kLoadWaitTicks; ++i)
            QCOMPARE(tick(), QString());
        QVERIFY(q->dueOnTick()->checksHead);
        QVERIFY(!q->checkingHead());
        QCOMPARE(tick(), QStringLiteral("check"));
    }

    // What Go keeps of a queue that waited through Stop. answered: the lines at the front that were sent
    // and answered before Stop; sent: the head after them went out and waits for its reply.
    void goDropsAnnouncedKicks_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("answered");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QStringList>("after");
        const QString ban = QStringLiteral("say \"kicking :Bob for Banned IP !\"");
        const QString ping = QStringLiteral("say Kicking : Al for High ping of : 400");
        const QString menu = menuKickAnnouncement(QStringLiteral("Cy"));
        const QString hi = QStringLiteral("say \"hi\"");
        QTest::newRow("unsent pairs go, a typed kick stays")
            << QStringList {ban, "clientkick 3", hi, "clientkick 4", menu, "clientkick 5"} << 0 << false
            << QStringList {hi, "clientkick 4"};
        QTest::newRow("a sent announcement stays, its kick goes")
            << QStringList {ping, "clientkick 3", "status"} << 0 << true << QStringList {ping, "status"};
        QTest::newRow("a sent kick stays") << QStringList {"clientkick 3", ban, "clientkick 4"} << 0 << true
                                           << QStringList {"clientkick 3"};
        QTest::newRow("the kick at the head, its announcement answered")
            << QStringList {ban, "clientkick 3", "status"} << 1 << false << QStringList {"status"};
        QTest::newRow("a typed kick at the head after an answered say")
            << QStringList {hi, "clientkick 4", "status"} << 1 << false << QStringList {"clientkick 4", "status"};
        // Its own kick was dropped while the announcement waited for its reply.
        QTest::newRow("a typed kick queued into the queue that an announcement's reply emptied")
            << QStringList {menu} << 1 << false << QStringList {"clientkick 4"};
    }
    void goDropsAnnouncedKicks()
    {
        QFETCH(QStringList, before);
        QFETCH(int, answered);
        QFETCH(bool, sent);
        QFETCH(QStringList, after);
        SendQueue* q = filled(before, this);
        for (int i = 0; i < answered; ++i) {
            q->markHeadSent();
            QVERIFY(q->RemoveFirst());
        }
        if (q->isEmpty())
            q->appendDirect(QStringLiteral("clientkick 4"));
        if (sent)
            q->markHeadSent();
        dropAnnouncedKicks(*q);
        QCOMPARE(q->entries(), after);
    }

    // The queue knows each line's kicked slot from when the line came, and counts kicks by slot: whatever
    // goes, in whatever way, what it says must stay what the remaining lines say. A slot it still counts
    // would stop a kick of that slot's next player; one it forgot would let a second kick go out after
    // the first, to whoever sits there by then.
    void kicksFollowTheLines_data()
    {
        QTest::addColumn<std::vector<int>>("removed");
        QTest::addColumn<bool>("sentHead");
        QTest::addColumn<bool>("headAnswered");
        QTest::newRow("nothing") << std::vector<int> {} << false << false;
        QTest::newRow("one line amid its like") << std::vector<int> {3} << false << false;
        QTest::newRow("a run of lines") << std::vector<int> {1, 2, 3, 4} << false << false;
        QTest::newRow("the unsent head and scattered lines") << std::vector<int> {0, 5, 9, 30} << false << false;
        std::vector<int> everyOther, allButTwo, lastMany;
        for (int row = 0; row < 40; ++row) {
            if (row % 2 == 1)
                everyOther.push_back(row);
            if (row != 7 && row != 22)
                allButTwo.push_back(row);
            if (row >= 20)
                lastMany.push_back(row);
        }
        QTest::newRow("many scattered at once") << everyOther << false << false;
        QTest::newRow("all but two") << allButTwo << false << false;
        QTest::newRow("many at the end") << lastMany << false << false;
        QTest::newRow("many, the sent head kept") << allButTwo << true << false;
        QTest::newRow("the sent head answered") << std::vector<int> {} << true << true;
        QTest::newRow("the head answered, then many") << everyOther << true << true;
    }
    void kicksFollowTheLines()
    {
        QFETCH(std::vector<int>, removed);
        QFETCH(bool, sentHead);
        QFETCH(bool, headAnswered);
        // Lines that name a slot as the server reads them, and lines that only look like it.
        const QStringList pattern {"clientkick 2",     "say \"Kicking : Al\"", "clientkick 3",  "CLIENTKICK \"4\"",
                                   "clientkick 2",     " clientkick\t5 // x",  "clientkick +6", "clientkick 7x",
                                   "say clientkick 8", "clientkick 99999",     "status",        "clientkick 0"};
        QStringList lines;
        for (int i = 0; lines.size() < 40; ++i)
            lines << pattern.at(i % pattern.size());
        SendQueue* q = filled(lines, this);
        if (sentHead)
            q->markHeadSent();
        if (headAnswered) {
            QVERIFY(q->RemoveFirst());
            lines.removeFirst();
            for (int& row : removed)
                --row;
            std::erase_if(removed, [](int row) { return row < 0; });
        }
        q->removeLines(removed);
        for (auto row = removed.rbegin(); row != removed.rend(); ++row) {
            if (!(*row == 0 && q->headSent()))
                lines.removeAt(*row);
        }
        QCOMPARE(q->entries(), lines);
        QSet<qint16> kicked;
        for (int i = 0; i < q->size(); ++i) {
            QCOMPARE(q->kickedSlotAt(i), kickedSlot(q->at(i)));
            if (const std::optional<qint16> slot = kickedSlot(lines.at(i)))
                kicked.insert(*slot);
        }
        for (qint16 slot = -1; slot <= 10; ++slot)
            QVERIFY2(q->kickQueued(slot) == kicked.contains(slot), qPrintable(QString::number(slot)));
        QCOMPARE(q->holdsKicks(), !kicked.isEmpty());
    }

    void headOfAnEmptiedQueueStartsUnsent()
    {
        SendQueue* q = filled({"a"}, this);
        q->markHeadSent();
        q->RemoveFirst();
        q->appendDirect(QStringLiteral("b"));
        QVERIFY(!q->headSent());
        QVERIFY(!q->RemoveFirst());
    }
};

QTEST_GUILESS_MAIN(TestSendQueue)
#include "tst_sendqueue.moc"
