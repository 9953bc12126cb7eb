// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CostGrowth.h"
#include "session/ReplyIntake.h"
#include "link/SendQueue.h"
#include "link/WindowState.h"
#include "players/PingHistory.h"

#include <QTest>

using namespace keldrin;

namespace {

// Feeds datagrams in the server's layout to a ReplyIntake and checks what they leave in the window
// state, the send queue, the console, the player list and the map list. The free functions build
// the datagrams, the fake host answers with the settings a test puts into its fields and keeps the
// user dumps it is handed, and Rig ties one intake to a state, a queue and a host of its own.
// Tests of status tables set the slot count first, since a table is not processed without one.
// Order matters after that: tables are judged against earlier ones, and a reply removes a queue
// head only once it is marked sent.
class FakeHost : public ReplyHost
{
public:
    QString foregroundWindowTitle() override
    {
        ++titleQueries;
        return title;
    }
    bool stopWhenInGame() override { return check2; }
    bool highPingKick() override { return check1; }
    QString minPingText() override { return minPing; }
    QStringList bans() override { return banList; }
    void showUserInfo(const QString& dump) override { dumps << dump; }

    QString title;
    int titleQueries = 0;
    // Answer of highPingKick(). It is off by default, so a high ping leaves no strikes and no
    // kicks unless a test turns it on.
    bool check1 = false;
    // Answer of stopWhenInGame(). While it is false the window title has no influence on whether a
    // table is read.
    bool check2 = false;
    // Kept as text, not as a number, because highPing() also feeds limits with blanks, a fraction,
    // leading zeros and letters.
    QString minPing = QStringLiteral("100");
    QStringList banList;
    // One entry for each call, so a test sees both whether a dump was shown and how often.
    QStringList dumps;
};

QByteArray header()
{
    // The length is given by hand: four bytes of 0xFF, one of 0x01 and the six of "print\n" make
    // 11. It has to follow each change of the text, or the array is cut short or takes in the
    // literal's terminating null.
    return QByteArray("\xFF\xFF\xFF\xFF\x01print\n", 11);
}

// One client line laid out as the server prints it.
QByteArray row(int slot, const QByteArray& ping, const QByteArray& name, const QByteArray& address)
{
    // The widths are minimums: a name longer than 15 characters is not cut but pushes the address
    // to the right, so a reader cannot rely on fixed columns. asprintf takes %s as UTF-8 and stops
    // at a null byte, so the arguments should be plain ASCII.
    return QString::asprintf("%3d %5d %4s %-15s %7u %-21s %5u %5u", slot, 0, ping.constData(), name.constData(), 50u,
                             address.constData(), 777u, 25000u)
        .toLatin1();
}

// With closingLine false the result is a table cut short: the rows are there, but the empty line
// that marks the end of the table is not. Tests that name no map get obj/obj_team2, which several
// expectations rely on.
QByteArray statusReply(const QList<QByteArray>& rows, bool closingLine = true, const QByteArray& map = "obj/obj_team2")
{
    QByteArray text = header() + "map: " + map + "\n"
        + "num score ping name            lastmsg address               qport rate  \n"
        + "--- ----- ---- --------------- ------- --------------------- ----- ----- \n";
    for (const QByteArray& r : rows)
        text += r + "\n";
    // Each row already ends in its own line feed, so this one makes an empty line.
    if (closingLine)
        text += "\n";
    return text;
}

QByteArray cvarReply(const QByteArray& name, const QByteArray& value)
{
    // For sv_maxclients and 8 the text reads "sv_maxclients" is:"8" default:"0". The default is a
    // filler; the value is the second quoted text.
    return header() + "\"" + name + "\" is:\"" + value + "\" default:\"0\"\n";
}

// A window's worth of reply handling on its own.
struct Rig
{
    WindowState st;
    SendQueue queue;
    FakeHost host;
    // Has to stay the last member: it is built from the three above, and members are initialised
    // in the order of their declaration.
    ReplyIntake intake {st, queue, host};

    // A failed QCOMPARE returns from this helper only: the test is marked as failed, yet its
    // remaining lines still run.
    void reply(const QByteArray& datagram) { QCOMPARE(intake.handleDatagram(datagram), ReplyIntake::Outcome::Handled); }
    // The private count goes in first, so that it is already known when the sv_maxclients answer
    // rebuilds the player list. Both answers also pass through the console and leave their key in
    // st.replyKey.
    void slots_(int maxClients, int privateClients = 0)
    {
        reply(cvarReply("sv_privateClients", QByteArray::number(privateClients)));
        reply(cvarReply("sv_maxclients", QByteArray::number(maxClients)));
    }
    /// Sends the head and lets the wait pass, so that the next reply answers the check's status query.
    void waitForTheCheck()
    {
        queue.markHeadSent();
        std::optional<SendQueue::Due> due;
        // Ends at the first tick that has something due, and after kLoadWaitTicks ticks at the
        // latest, so a check that does not come fails the QVERIFY below instead of looping on.
        for (int i = 0; i < SendQueue::kLoadWaitTicks && !due; ++i)
            due = queue.dueOnTick();
        QVERIFY(due && due->checksHead);
        // Records the check query as sent. Without this the table fed next would not count as one
        // that came after a check query.
        queue.markSent(*due);
    }
    /// The check's status query goes out once more, as it does on every tick until a table decides.
    void checkAgain()
    {
        // One tick has to be enough here: once the wait has passed, an undecided check is due
        // again on the next tick.
        const std::optional<SendQueue::Due> due = queue.dueOnTick();
        QVERIFY(due && due->checksHead);
        queue.markSent(*due);
    }
    QStringList cells(int slot)
    {
        // A slot outside the list gives a single text, so that comparing the whole result fails
        // with a readable message. Callers that index the result with at(1) need the slot to
        // exist.
        if (slot >= intake.players().size())
            return {"no such line"};
        const PlayerSlot& s = intake.players().at(slot);
        return {s.ping, s.nick, s.ip};
    }
};

} // namespace

class TestReplyIntake : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void consoleRewrite_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("console");
        QTest::newRow("LF") << "a\nb"
                            << "a\r\n\nb";
        QTest::newRow("CR") << "a\rb"
                            << "a\r\nb";
        // The two rules add up: CR becomes CR LF, LF becomes CR LF LF, so the pair turns into five
        // characters. It is not treated as one line end.
        QTest::newRow("CRLF") << "a\r\nb"
                              << "a\r\n\r\n\nb";
        QTest::newRow("LF CR") << "\n\r"
                               << "\r\n\n\r\n";
        QTest::newRow("no line end") << "abc"
                                     << "abc";
    }
    void consoleRewrite()
    {
        QFETCH(QString, reply);
        QFETCH(QString, console);
        Rig rig;
        // The same reply goes in twice to show that the console grows by each one and that the
        // second is rewritten like the first.
        rig.reply(reply.toLatin1());
        rig.reply(reply.toLatin1());
        // Each reply is followed by one CR LF.
        QCOMPARE(rig.intake.console().text(), console + "\r\n" + console + "\r\n");
    }

    // In the first case "a\nb\n" is rewritten to "a\r\n\nb\r\n\n" and gets the CR LF that follows
    // a reply. The three CR LF pairs each give one line break and the lone LFs vanish, which
    // leaves "a\nb\n\n".
    void consoleDisplay()
    {
        // Only CR LF breaks a line on screen; the server's LF lines show one under the other.
        QCOMPARE(ConsoleBuffer::displayText(ConsoleBuffer::rewrite("a\nb\n") + "\r\n"), QStringLiteral("a\nb\n\n"));
        // The rewritten text is "a\r\n\r\n\nb": two CR LF pairs and a lone LF, hence one empty
        // line on screen.
        QCOMPARE(ConsoleBuffer::displayText(ConsoleBuffer::rewrite("a\r\nb")), QStringLiteral("a\n\nb"));
    }

    void consoleTrimming_data()
    {
        QTest::addColumn<int>("before"); // console length before the reply
        QTest::addColumn<int>("replyLen"); // reply length; the console grows by it plus CR LF
        QTest::addColumn<bool>("emptied");
        // 9990 + 8 + 2 for the CR LF is exactly 10000, which is still kept; one character more
        // makes 10001 and empties the console.
        QTest::newRow("lands on 10000") << 9990 << 8 << false;
        QTest::newRow("one past 10000") << 9990 << 9 << true;
        QTest::newRow("just under, big reply") << 9999 << 100 << true;
        // A reply can pass the limit with nothing before it: 9999 + 2 is 10001.
        QTest::newRow("one reply past 10000 alone") << 0 << 9999 << true;
    }
    void consoleTrimming()
    {
        QFETCH(int, before);
        QFETCH(int, replyLen);
        QFETCH(bool, emptied);
        Rig rig;
        // The filler is two characters short because the CR LF after a reply makes up the rest.
        // For 0 nothing is sent, as the length would come out negative.
        if (before > 0)
            rig.reply(QByteArray(before - 2, 'x'));
        QCOMPARE(rig.intake.console().text().size(), before);
        rig.reply(QByteArray(replyLen, 'y'));
        QCOMPARE(rig.intake.consoleChange().cleared, emptied);
        // Emptying takes the new reply with it: the size is 0, not the length of the last reply.
        QCOMPARE(rig.intake.console().text().size(), emptied ? 0 : before + replyLen + 2);
        // After emptying, the next reply starts the console afresh.
        if (emptied) {
            rig.reply("z");
            QCOMPARE(rig.intake.console().text(), QStringLiteral("z\r\n"));
        }
    }

    // A reply on its own is no proof that the head ran. With "a" and "b" queued, a reply before
    // "a" is marked sent leaves both; after markHeadSent() the next one removes "a" and leaves
    // "b". A bare header without any text counts as a reply too.
    void replyRemovesOnlyASentHead()
    {
        Rig rig;
        rig.reply("nothing queued"); // handled, nothing removed
        QCOMPARE(rig.intake.console().text(), QStringLiteral("nothing queued\r\n"));
        rig.queue.AddToQueue(QStringLiteral("a"));
        rig.queue.AddToQueue(QStringLiteral("b"));
        rig.reply(header());
        QCOMPARE(rig.queue.size(), 2);
        rig.queue.markHeadSent();
        rig.reply(header());
        QCOMPARE(rig.queue.entries(), QStringList {"b"});
    }

    void serverVariables_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("privateClients");
        QTest::addColumn<int>("maxClients");
        QTest::addColumn<int>("listSize");
        QTest::addColumn<QString>("replyKey");
        // Every row starts from privateClients 1, maxClients 4, four lines.
        QTest::newRow("private slots") << cvarReply("sv_privateClients", "2") << 2 << 4 << 4 << "sv_privateClients";
        // Names of variables are matched without regard to case, while replyKey keeps the spelling
        // the server used.
        QTest::newRow("private slots, small c")
            << cvarReply("sv_privateclients", "3") << 3 << 4 << 4 << "sv_privateclients";
        QTest::newRow("private slots, the default") << header() + "\"sv_privateClients\" is:\"0\", the default\n"
                                                    << 0 << 4 << 4 << "sv_privateClients";
        // A value that is not a number as a whole is ignored, and the count of 1 from before
        // stays. The key is recorded all the same.
        QTest::newRow("private not a number")
            << cvarReply("sv_privateClients", "2x") << 1 << 4 << 4 << "sv_privateClients";
        // The largest 16-bit value is 32767; 40000 is dropped rather than wrapped to a negative
        // count.
        QTest::newRow("private out of 16-bit range")
            << cvarReply("sv_privateClients", "40000") << 1 << 4 << 4 << "sv_privateClients";
        QTest::newRow("slots 20") << cvarReply("sv_maxclients", "20") << 1 << 20 << 20 << "sv_maxclients";
        QTest::newRow("slots, upper case") << cvarReply("SV_MAXCLIENTS", "6") << 1 << 6 << 6 << "SV_MAXCLIENTS";
        QTest::newRow("slots 0") << cvarReply("sv_maxclients", "0") << 1 << 0 << 0 << "sv_maxclients";
        // A negative count becomes 0 and empties the list, unlike one that is out of range, which
        // leaves the old count in place.
        QTest::newRow("slots negative") << cvarReply("sv_maxclients", "-5") << 1 << 0 << 0 << "sv_maxclients";
        QTest::newRow("slots out of range") << cvarReply("sv_maxclients", "32768") << 1 << 4 << 4 << "sv_maxclients";
        QTest::newRow("slots empty value") << cvarReply("sv_maxclients", "") << 1 << 4 << 4 << "sv_maxclients";
        QTest::newRow("slots without a value") << header() + "\"sv_maxclients\"\n" << 1 << 4 << 4 << "sv_maxclients";
        // Without a quoted name at the start the reply is no variable's answer: no count changes
        // and no key is set.
        QTest::newRow("no quotes") << header() + "sv_maxclients is 8\n" << 1 << 4 << 4 << "";
        QTest::newRow("other cvar") << cvarReply("timelimit", "8") << 1 << 4 << 4 << "timelimit";
        // A player's name in a reply that is not a cvar answer must never pass for one.
        QTest::newRow("quoted key inside another reply") << header() + "console: \"sv_maxclients\" is:\"2\"\n"
                                                         << 1 << 4 << 4 << "";
    }
    void serverVariables()
    {
        QFETCH(QByteArray, reply);
        Rig rig;
        rig.slots_(4, 1);
        // The two answers sent by slots_ have left a key here. Clearing it makes sure that the key
        // compared below comes from the reply under test.
        rig.st.replyKey.clear();
        rig.reply(reply);
        // QTEST wants the same type on both sides, so the count is cast to the int of its column.
        QTEST(int(rig.st.privateClients), "privateClients");
        QTEST(int(rig.st.maxClients), "maxClients");
        QTEST(rig.intake.players().size(), "listSize");
        QTEST(rig.st.replyKey, "replyKey");
        // The ping history has to fit the slot count after each of these replies, also when the
        // value was rejected and the count is still 4.
        QCOMPARE(rig.st.pingHistory, PingHistory::build(rig.st.maxClients));
    }

    void slotCountResetsStrikesAndLines()
    {
        Rig rig;
        rig.slots_(4, 1);
        // Overwrites three characters of a fresh history, so that it no longer equals build(4) and
        // a missing reset would show.
        rig.st.pingHistory = PingHistory::build(4).replace(7, 3, QStringLiteral("002"));
        rig.intake.players().Add2List(1, "5", "n", "ip");
        // The count is 4 as before. An answer that changes nothing in the number still resets the
        // strikes and blanks the lines.
        rig.reply(cvarReply("sv_maxclients", "4"));
        QCOMPARE(rig.st.pingHistory, PingHistory::build(4));
        QCOMPARE(rig.cells(1), (QStringList {"", "", ""}));
        // The private count of 1 outlives the rebuild: slot 0 is marked private, slot 1 is not.
        QVERIFY(rig.intake.players().isPrivate(0));
        QVERIFY(!rig.intake.players().isPrivate(1));
    }

    void mapList_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("stored");
        QByteArray thirty;
        QStringList first25;
        for (int i = 1; i <= 30; ++i) {
            // The blank goes between names only; one after the thirtieth would be trimmed, and the
            // stored text would then differ from the input.
            thirty += "obj/m" + QByteArray::number(i) + (i < 30 ? " " : "");
            if (i <= 25)
                first25 << QStringLiteral("obj/m%1").arg(i);
        }
        // The list holds the first 25 maps, while the stored reply keeps the text of all 30.
        QTest::newRow("thirty maps") << thirty << first25 << QString::fromLatin1(thirty);
        // Entries are cut at each single blank, so two in a row leave an empty entry between "a"
        // and "b".
        QTest::newRow("two blanks in a row") << QByteArray("a  b") << QStringList {"a", "", "b"} << "a  b";
        QTest::newRow("outer blanks trimmed") << QByteArray("  a b  ") << QStringList {"a", "b"} << "a b";
        // No value gives no entries at all, not one empty entry.
        QTest::newRow("empty") << QByteArray() << QStringList {} << "";
        QTest::newRow("blanks only") << QByteArray("   ") << QStringList {} << "";
    }
    void mapList()
    {
        QFETCH(QByteArray, value);
        Rig rig;
        // An older list goes in first. Without it the empty cases would pass even if the second
        // answer changed nothing.
        rig.reply(cvarReply("sv_maplist", "old"));
        rig.reply(cvarReply("sv_maplist", value));
        QTEST(rig.intake.mapList().entries, "entries");
        QTEST(rig.st.mapListReply, "stored");
    }

    // A kick or a map change whose reply did not come is checked with a status query; the table that
    // answers it decides whether it goes again. Before the kick the server showed Bob (10.0.0.7:1) in
    // slot 3 and Carl in slot 4; "between" arrived after that table, before the check.
    void statusCheckDecidesAboutTheHead_data()
    {
        QTest::addColumn<QString>("head");
        QTest::addColumn<QByteArray>("between");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ran");
        const QByteArray bob = row(3, "40", "Bob", "10.0.0.7:1");
        const QByteArray carl = row(4, "40", "Carl", "10.0.0.8:1");
        const QByteArray rebuild = cvarReply("sv_maxclients", "8");
        const QByteArray cutShort = statusReply({carl}, false);
        // Stands in for the earlier table in some rows. It gives Bob's slot and address a name
        // that the later table repeats, so that only the address, the port or the connection state
        // differs.
        const QByteArray soldierBefore = statusReply({row(3, "40", "UnnamedSoldier", "10.0.0.7:1")});
        QTest::newRow("kicked player still there")
            << "clientkick 3" << QByteArray() << statusReply({bob, carl}) << false;
        // A table without the slot proves that the player is gone, so the kick counts as done and
        // is removed.
        QTest::newRow("slot empty") << "clientkick 3" << QByteArray() << statusReply({carl}) << true;
        QTest::newRow("slot shows the zombie of a kick")
            << "clientkick 3" << QByteArray()
            << statusReply({"  3     0 ZMBI                    1600 10.0.0.7:1             5151 99999"}) << true;
        QTest::newRow("slot taken by another player")
            << "clientkick 3" << QByteArray() << statusReply({row(3, "40", "Newcomer", "10.0.0.9:1")}) << true;
        QTest::newRow("same name from another address")
            << "clientkick 3" << soldierBefore << statusReply({row(3, "40", "UnnamedSoldier", "10.0.0.9:1")}) << true;
        QTest::newRow("same name and machine, another port")
            << "clientkick 3" << soldierBefore << statusReply({row(3, "40", "UnnamedSoldier", "10.0.0.7:2")}) << true;
        // Someone who was playing and is now connecting has left in between, so the kick is taken
        // as done even though name, address and port agree.
        QTest::newRow("same name and address, connecting again")
            << "clientkick 3" << soldierBefore << statusReply({row(3, "CNCT", "UnnamedSoldier", "10.0.0.7:1")}) << true;
        QTest::newRow("same address and port, another name")
            << "clientkick 3" << QByteArray() << statusReply({row(3, "40", "Robert", "10.0.0.7:1")}) << true;
        // The opposite order proves nothing of the sort: a player who was connecting and now plays
        // has just finished joining, so he is the same one and the kick is still owed.
        QTest::newRow("player that was connecting, now playing")
            << "clientkick 3" << statusReply({row(3, "CNCT", "Bob", "10.0.0.7:1")}) << statusReply({bob}) << false;
        // Nothing is known of who held slot 5 when the kick was typed, so Dan cannot be taken for
        // its target and the kick is not repeated.
        QTest::newRow("slot no table before showed")
            << "clientkick 5" << QByteArray() << statusReply({row(5, "40", "Dan", "10.0.0.5:1")}) << true;
        // Rebuilding the list blanks the lines on display but not the memory of who held each
        // slot; Bob is still recognised.
        QTest::newRow("list rebuilt by sv_maxclients, player still there")
            << "clientkick 3" << rebuild << statusReply({bob}) << false;
        QTest::newRow("list rebuilt by sv_maxclients, another player")
            << "clientkick 3" << rebuild << statusReply({row(3, "40", "Bob", "10.0.0.9:1")}) << true;
        // A table without its closing line does not replace the last whole one. Slot 3 is
        // therefore still compared with Bob, although the cut table showed only Carl.
        QTest::newRow("table cut short before the kick, player still there")
            << "clientkick 3" << cutShort << statusReply({bob}) << false;
        QTest::newRow("table cut short before the kick, another player")
            << "clientkick 3" << cutShort << statusReply({row(3, "40", "Bob", "10.0.0.9:1")}) << true;
        QTest::newRow("slot in quotes, player still there")
            << "clientkick \"3\"" << QByteArray() << statusReply({bob}) << false;
        QTest::newRow("slot that is no number") << "clientkick x" << QByteArray() << statusReply({bob}) << true;
        // Only plain digits count as a slot. A kick whose slot cannot be read cannot be judged by
        // a table either, so it is dropped instead of repeated.
        QTest::newRow("slot with a sign") << "clientkick +3" << QByteArray() << statusReply({bob}) << true;
        QTest::newRow("table names the new map")
            << "map dm/mohdm2" << QByteArray() << statusReply({bob}, true, "dm/mohdm2") << true;
        // Map names are compared without regard to case.
        QTest::newRow("map name in other capitals")
            << "map DM/mohdm2" << QByteArray() << statusReply({bob}, true, "dm/mohdm2") << true;
        QTest::newRow("map name in quotes")
            << "map \"dm/mohdm2\"" << QByteArray() << statusReply({bob}, true, "dm/mohdm2") << true;
        QTest::newRow("map name in quotes, old map still playing")
            << "map \"dm/mohdm2\"" << QByteArray() << statusReply({bob}) << false;
        QTest::newRow("command word in quotes")
            << "\"map\" dm/mohdm2" << QByteArray() << statusReply({bob}, true, "dm/mohdm2") << true;
        QTest::newRow("table still names the old map")
            << "map dm/mohdm2" << QByteArray() << statusReply({bob}) << false;
        // The table names the same map before and after, so it gives no sign that the reload ran,
        // and the command goes again.
        QTest::newRow("reload of the map playing")
            << "map obj/obj_team2" << QByteArray() << statusReply({bob}) << false;
        // This is no status table, so nothing is compared: it counts as the answer to the head and
        // removes it.
        QTest::newRow("late reply of the head itself")
            << "clientkick 3" << QByteArray() << header() + "broadcast: print \"Bob\"\n"
            << true;
    }
    void statusCheckDecidesAboutTheHead()
    {
        QFETCH(QString, head);
        QFETCH(QByteArray, between);
        QFETCH(QByteArray, answer);
        QFETCH(bool, ran);
        Rig rig;
        rig.slots_(8);
        rig.reply(statusReply({row(3, "40", "Bob", "10.0.0.7:1"), row(4, "40", "Carl", "10.0.0.8:1")}));
        if (!between.isEmpty())
            rig.reply(between);
        rig.queue.appendDirect(head);
        // A second entry shows that the check removes the head alone.
        rig.queue.appendDirect(QStringLiteral("next"));
        rig.waitForTheCheck();

        rig.reply(answer);
        if (!ran) {
            // It goes again only when the answer to a later check query agrees.
            QVERIFY(rig.queue.checkingHead());
            rig.checkAgain();
            rig.reply(answer);
        }
        // A command that ran is gone and "next" moves up. One that was lost keeps its place at the
        // front, ahead of "next".
        QCOMPARE(rig.queue.entries(), ran ? QStringList {"next"} : (QStringList {head, "next"}));
        QVERIFY(!rig.queue.checkingHead());
        // The head at this point counts as not sent, whether it is the old command or "next", so a
        // stray reply cannot remove it before it goes out.
        QCOMPARE(rig.queue.headSent(), false);
        // The table is still an ordinary status reply for the player list.
        if (answer.contains("map: "))
            QCOMPARE(rig.cells(4).at(1), answer.contains("Carl") ? QStringLiteral("Carl") : QString());
    }

    // While the check of "clientkick 3" waits, an answer to a status query sent before the kick can come
    // late or twice: it still shows Bob. Sent again on such a table, the kick would reach whoever took
    // the slot since. It goes again only when two tables, each after a check query went out, show Bob.
    // Steps: "old" the table from before the kick again, "check" one more check query goes out, "bob"
    // a fresh table with Bob still there, "zombie" and "newcomer" fresh tables after the kick ran.
    void oldTableDuringTheCheck_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("goesAgain");
        QTest::newRow("old table, then the slot taken") << QStringList {"old", "newcomer"} << false;
        QTest::newRow("old table, check, then the slot taken") << QStringList {"old", "check", "newcomer"} << false;
        QTest::newRow("old table twice, check, then the zombie")
            << QStringList {"old", "old", "check", "zombie"} << false;
        // The second copy does not count, because no new check query went out between the two. The
        // check is still open after both steps.
        QTest::newRow("old table twice, no check between") << QStringList {"old", "old"} << false;
        // waitForTheCheck() has already sent one query, so the old table answers that one and
        // Bob's fresh table answers the second: two in agreement.
        QTest::newRow("old table, check, Bob still there") << QStringList {"old", "check", "bob"} << true;
        QTest::newRow("Bob, check, Bob: the kick was lost") << QStringList {"bob", "check", "bob"} << true;
    }
    void oldTableDuringTheCheck()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, goesAgain);
        const QByteArray before = statusReply({row(3, "40", "Bob", "10.0.0.7:1")});
        // The fresh table of Bob has a ping of 55 instead of 40, so the player has to be
        // recognised by name and address and not by an identical row.
        const QHash<QString, QByteArray> tables {
            {"old", before},
            {"bob", statusReply({row(3, "55", "Bob", "10.0.0.7:1")})},
            {"zombie", statusReply({"  3     0 ZMBI                    1600 10.0.0.7:1             5151 99999"})},
            {"newcomer", statusReply({row(3, "40", "Newcomer", "10.0.0.9:1")})},
        };
        Rig rig;
        rig.slots_(8);
        rig.reply(before);
        rig.queue.appendDirect(QStringLiteral("clientkick 3"));
        rig.queue.appendDirect(QStringLiteral("next"));
        rig.waitForTheCheck();
        for (const QString& step : steps) {
            if (step == QLatin1String("check"))
                rig.checkAgain();
            else
                rig.reply(tables.value(step));
        }
        // What is due next shows the outcome: the kick itself if it goes again, "next" if it was
        // dropped, or one more check query while nothing is decided.
        const std::optional<SendQueue::Due> due = rig.queue.dueOnTick();
        QVERIFY(due);
        const bool decided = !rig.queue.checkingHead();
        // Both halves are needed, since the kick is still at the front of the queue while the
        // check is open.
        QCOMPARE(decided && due->command == QLatin1String("clientkick 3"), goesAgain);
        if (!goesAgain && decided)
            QCOMPARE(rig.queue.entries(), QStringList {"next"});
    }

    // A kick that waits in the queue names a slot. When a status table shows that slot with someone else
    // than the table before it did, the kick is dropped before it goes out; the ban check on the new table
    // then judges the new occupant. Slot 3 held Bob (10.0.0.7:1) when the kick was queued.
    void queuedKickOfASlotThatChangedHands_data()
    {
        QTest::addColumn<QByteArray>("slot3Now");
        QTest::addColumn<bool>("tableBefore");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("announcement"); // right before the kick
        const QString banned = QStringLiteral("say \"kicking :Bob for Banned IP !\"");
        // The ping has moved from 40 to 75; a change of ping does not make another player.
        QTest::newRow("Bob still there") << row(3, "75", "Bob", "10.0.0.7:1") << true << true << banned;
        // A kick that has not gone out cannot be the reason for the new connection, so it stays.
        // For a kick already sent, statusCheckDecidesAboutTheHead() takes the same sign as proof
        // that it ran.
        QTest::newRow("Bob connecting again") << row(3, "CNCT", "Bob", "10.0.0.7:1") << true << true << banned;
        QTest::newRow("slot empty") << QByteArray() << true << false << banned;
        QTest::newRow("slot a zombie") << QByteArray(
            "  3     0 ZMBI                    1600 10.0.0.7:1             5151 99999")
                                       << true << false << banned;
        QTest::newRow("another player in the slot") << row(3, "40", "Carl", "10.0.0.9:1") << true << false << banned;
        QTest::newRow("Bob from another port") << row(3, "40", "Bob", "10.0.0.7:2") << true << false << banned;
        // With no table to compare with, nobody can tell that the slot changed hands, and the kick
        // is kept.
        QTest::newRow("no table before the kick was typed")
            << row(3, "40", "Carl", "10.0.0.9:1") << false << true << banned;
        QTest::newRow("high ping, another player in the slot")
            << row(3, "40", "Carl", "10.0.0.9:1") << true << false << "say Kicking : Bob for High ping of : 250";
        QTest::newRow("chosen from the menu, another player in the slot")
            << row(3, "40", "Carl", "10.0.0.9:1") << true << false << "say \"Kicking : Bob\"";
        QTest::newRow("chosen from the menu, Bob still there")
            << row(3, "75", "Bob", "10.0.0.7:1") << true << true << "say \"Kicking : Bob\"";
    }
    void queuedKickOfASlotThatChangedHands()
    {
        QFETCH(QByteArray, slot3Now);
        QFETCH(bool, tableBefore);
        QFETCH(bool, kept);
        QFETCH(QString, announcement);
        Rig rig;
        rig.slots_(8);
        if (tableBefore)
            rig.reply(statusReply({row(3, "40", "Bob", "10.0.0.7:1")}));
        // The kick's announcement goes with it: it would tell everyone of a kick that never came.
        const QStringList kick {announcement, "clientkick 3"};
        rig.queue.appendDirect(QStringLiteral("status"));
        // The same text as a menu kick's announcement, but with another line between it and the
        // kick, so it has to stay. Only the line directly before a dropped kick goes with it.
        rig.queue.appendDirect(QStringLiteral("say \"Kicking : Bob\""));
        for (const QString& line : kick)
            rig.queue.appendDirect(line);
        // The table that follows also answers "status". Marked as sent, that entry is taken away
        // and only the kick and the announcements are left to compare.
        rig.queue.markHeadSent();
        // An empty slot is a table with its headings and closing line but without a row, which is
        // still a whole table.
        rig.reply(statusReply(slot3Now.isEmpty() ? QList<QByteArray>() : QList<QByteArray> {slot3Now}));
        QCOMPARE(rig.queue.entries(), QStringList {"say \"Kicking : Bob\""} + (kept ? kick : QStringList {}));
        QCOMPARE(rig.queue.kickQueued(3), kept);
    }

    // Who held a slot is judged against the last whole table, whether kicks waited when that table came
    // or not. Slot 3: Carl in the first table, Dave in the second; a kick of Dave is queued after the
    // second, and the third shows who sits there now. A kick of Eve in slot 5, who stays, may wait at the
    // first and second tables, so that they are read for kicks.
    void kickIsJudgedAgainstTheLastWholeTable_data()
    {
        QTest::addColumn<bool>("kickAtFirst");
        QTest::addColumn<bool>("kickAtSecond");
        QTest::addColumn<bool>("secondSplit");
        QTest::addColumn<bool>("cutShortAfterSecond"); // a table of Carl that never ends comes after
        QTest::addColumn<QByteArray>("third");
        QTest::addColumn<bool>("kept");
        // Runs through the four combinations of a kick waiting or not at the two tables, each once
        // with Carl back in the slot and once with Dave staying.
        for (const bool first : {false, true}) {
            for (const bool second : {false, true}) {
                const QByteArray tag = QByteArray(first ? "kick" : "none") + " at the first, "
                    + (second ? "kick" : "none") + " at the second";
                QTest::newRow(tag + ", Carl back") << first << second << false << false << QByteArray("Carl") << false;
                QTest::newRow(tag + ", Dave stays") << first << second << false << false << QByteArray("Dave") << true;
            }
        }
        QTest::newRow("second table in parts, Carl back")
            << true << false << true << false << QByteArray("Carl") << false;
        QTest::newRow("second table in parts, Dave stays")
            << true << false << true << false << QByteArray("Dave") << true;
        // The unfinished table shows Carl again. Were it remembered, Dave would seem to be the
        // newcomer in the third table, or Carl the one who had stayed.
        QTest::newRow("a table cut short between, Carl back")
            << true << false << false << true << QByteArray("Carl") << false;
        QTest::newRow("a table cut short between, Dave stays")
            << true << false << false << true << QByteArray("Dave") << true;
    }
    void kickIsJudgedAgainstTheLastWholeTable()
    {
        QFETCH(bool, kickAtFirst);
        QFETCH(bool, kickAtSecond);
        QFETCH(bool, secondSplit);
        QFETCH(bool, cutShortAfterSecond);
        QFETCH(QByteArray, third);
        QFETCH(bool, kept);
        const auto table = [](const QByteArray& name, bool closed = true) {
            return statusReply({row(3, "40", name, "10.0.0." + QByteArray::number(int(name.at(0))) + ":1"),
                                row(5, "40", "Eve", "10.0.0.5:1")},
                               closed);
        };
        const QString eveKick = QStringLiteral("clientkick 5");
        Rig rig;
        rig.slots_(8);
        rig.reply(table("Carl"));
        if (kickAtFirst)
            rig.queue.appendDirect(eveKick);
        // Carl's table goes in a second time, because the kick of Eve can only wait at a table
        // that arrives after she has been seen.
        rig.reply(table("Carl"));
        if (kickAtFirst && !kickAtSecond)
            rig.queue.removeAt(0);
        if (!kickAtFirst && kickAtSecond)
            rig.queue.appendDirect(eveKick);
        const QByteArray second = table("Dave");
        // The cut falls inside the row of slot 3, right before the name. The second part gets a
        // header of its own, which must not end up in the joined row.
        if (secondSplit) {
            const qsizetype cut = second.indexOf("Dave");
            rig.reply(second.left(cut));
            rig.reply(header() + second.mid(cut));
        } else {
            rig.reply(second);
        }
        if (cutShortAfterSecond)
            rig.reply(table("Carl", false));
        // Announcement and kick are queued as a pair, in this order, because the announcement is
        // recognised by its place right before the kick.
        const QStringList daveKick {menuKickAnnouncement(QStringLiteral("Dave")), QStringLiteral("clientkick 3")};
        for (const QString& line : daveKick)
            rig.queue.appendDirect(line);
        rig.reply(table(third));
        // No head is marked sent in this test, so the tables remove nothing as plain replies. What
        // is missing at the end was dropped for the change of player, and Eve's kick has to
        // survive.
        QCOMPARE(rig.queue.entries(),
                 (kickAtSecond ? QStringList {eveKick} : QStringList {}) + (kept ? daveKick : QStringList {}));
        QCOMPARE(rig.queue.kickQueued(3), kept);
    }

    // A long table comes in parts, each with its own header, split anywhere. Only the whole table,
    // up to its closing empty line, shows whether the kick of Bob in slot 6 ran.
    void splitCheckTableIsJudgedWhole_data()
    {
        QTest::addColumn<bool>("bobThere");
        QTest::addColumn<QString>("cutBefore"); // where the parts begin, in the table's text
        QTest::addColumn<bool>("lastPartLost");
        QTest::newRow("slot's row in the second part, player still there") << true << "  6 " << false;
        QTest::newRow("split inside the slot's row, player still there") << true << "Bob " << false;
        QTest::newRow("split before the closing empty line, player still there") << true << "\n\n" << false;
        // Two markers separated by a bar make three parts: the first cut comes before the row of
        // slot 2, the second inside the row of slot 6.
        QTest::newRow("three parts, player still there") << true << "  2 |Bob " << false;
        QTest::newRow("two parts, slot empty") << false << "  7 " << false;
        QTest::newRow("second part lost, next table whole") << true << "  6 " << true;
    }
    void splitCheckTableIsJudgedWhole()
    {
        QFETCH(bool, bobThere);
        QFETCH(QString, cutBefore);
        QFETCH(bool, lastPartLost);
        QList<QByteArray> rows;
        for (int slot = 0; slot < 8; ++slot) {
            // When Bob is gone his row is left out altogether, so the table runs from slot 5
            // straight to slot 7.
            if (slot != 6 || bobThere)
                rows << row(slot, "40", slot == 6 ? QByteArray("Bob") : "P" + QByteArray::number(slot),
                            "10.0.0." + QByteArray::number(slot) + ":1");
        }
        const QByteArray whole = statusReply(rows);
        QList<QByteArray> parts;
        qsizetype from = 0;
        for (const QString& marker : cutBefore.split(u'|')) {
            // The search starts one past the last cut, so each marker is found behind the one
            // before it. For "\n\n" the cut moves one on: the first line feed still ends the last
            // row, and the closing empty line travels in the next part.
            const qsizetype at = whole.indexOf(marker.toLatin1(), from + 1) + (marker == "\n\n" ? 1 : 0);
            // A marker that is not found gives -1, or 0 for the pair of line feeds; both fail here
            // instead of making a wrong part.
            QVERIFY(at > from);
            // The first part begins with the header that statusReply() wrote; the later ones need
            // one added.
            parts << (from == 0 ? QByteArray() : header()) + whole.mid(from, at - from);
            from = at;
        }
        parts << header() + whole.mid(from);

        Rig rig;
        rig.slots_(8);
        rig.reply(statusReply({rows.value(0), row(6, "40", "Bob", "10.0.0.6:1")}));
        rig.queue.appendDirect(QStringLiteral("clientkick 6"));
        rig.queue.appendDirect(QStringLiteral("next"));
        rig.waitForTheCheck();
        // The last part is replaced by a complete new table. Its beginning has to discard the
        // unfinished one, or rows of both would be mixed.
        if (lastPartLost) {
            parts.removeLast();
            parts << whole;
        }
        // No part but the last may decide anything: until the closing line has come, a missing row
        // for slot 6 may simply be in a later part.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            rig.reply(parts.at(i));
            QVERIFY2(rig.queue.checkingHead(), qPrintable(QStringLiteral("decided at part %1").arg(i + 1)));
            QCOMPARE(rig.queue.size(), 2);
        }
        rig.reply(parts.last());
        if (bobThere) {
            // A second table, after a later check query, must agree before the kick goes again.
            QVERIFY(rig.queue.checkingHead());
            rig.checkAgain();
            rig.reply(whole);
        }
        QVERIFY(!rig.queue.checkingHead());
        QCOMPARE(rig.queue.entries(), bobThere ? (QStringList {"clientkick 6", "next"}) : QStringList {"next"});
    }

    void statusFillsTheListAndSelectsTheMap()
    {
        Rig rig;
        rig.slots_(8, 2);
        rig.reply(cvarReply("sv_maplist", "obj/obj_team1 obj/obj_team2"));
        rig.reply(statusReply({
            "  0     0 CNCT Alice              1450 127.0.0.1:51000        4242 99999",
            "  1     0 CNCT A Very Long Player Name    1450 127.0.0.1:44585         777 99999",
            "  2     0 ZMBI                    1600 127.0.0.1:55716        5151 99999",
            row(5, "48", "Big  Bob", "10.0.0.7:12203"),
        }));
        // A connecting client has no number for a ping and is listed with 999. The port is cut
        // from the address.
        QCOMPARE(rig.cells(0), (QStringList {"999", "Alice", "127.0.0.1"}));
        QCOMPARE(rig.cells(1), (QStringList {"999", "A Very Long Player Name", "127.0.0.1"}));
        // A zombie's row has no name, which must not shift the other fields: the address is still
        // found and the name stays empty.
        QCOMPARE(rig.cells(2), (QStringList {"999", "", "127.0.0.1"}));
        QCOMPARE(rig.cells(3), (QStringList {"", "", ""}));
        // The two blanks inside the name are kept, so a row cannot simply be cut at each run of
        // blanks and joined again.
        QCOMPARE(rig.cells(5), (QStringList {"48", "Big  Bob", "10.0.0.7"}));
        // The table's default map obj/obj_team2 is the second of the two in the list, hence index
        // 1.
        QCOMPARE(rig.intake.mapList().selected, 1);
        QCOMPARE(rig.intake.console().text().count(QLatin1String("Big  Bob")), 1);

        // The next reply rebuilds the list: a player who left is gone.
        rig.reply(statusReply({row(3, "30", "Carl", "1.2.3.4:5")}, true, "obj/obj_team1"));
        QCOMPARE(rig.cells(0), (QStringList {"", "", ""}));
        QCOMPARE(rig.cells(3), (QStringList {"30", "Carl", "1.2.3.4"}));
        QCOMPARE(rig.intake.mapList().selected, 0);
    }

    // Rows 0 and 2 are good; row 1 is broken in some way in most cases.
    void statusStopsAtABadRow_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("secondListed");
        QTest::addColumn<bool>("thirdListed");
        QTest::addColumn<bool>("mapSelected");
        const QByteArray r0 = row(0, "40", "Ann", "1.1.1.1:1");
        const QByteArray r1 = row(1, "40", "Bo", "2.2.2.2:1");
        const QByteArray r2 = row(2, "40", "Cid", "3.3.3.3:1");
        QTest::newRow("all good") << statusReply({r0, r1, r2}) << true << true << true;
        // With four slots the valid numbers are 0 to 3. The row of slot 4 ends the reading: the
        // good row after it is not listed and the map is not selected, while the row before it
        // stays.
        QTest::newRow("slot at maxClients")
            << statusReply({r0, row(4, "40", "Bo", "2.2.2.2:1"), r2}) << false << false << false;
        QTest::newRow("negative slot") << statusReply({r0, row(-1, "40", "Bo", "2.2.2.2:1"), r2}) << false << false
                                       << false;
        QTest::newRow("slot not a number")
            << statusReply({r0, "  x 0 40 Bo 50 2.2.2.2:1 777 25000", r2}) << false << false << false;
        QTest::newRow("too few fields") << statusReply({r0, "  1 0 40", r2}) << false << false << false;
        // Name and address are put into the list before the ping is examined, so this row shows up
        // although it ends the reading.
        QTest::newRow("ping not a number, row listed first")
            << statusReply({r0, row(1, "4x", "Bo", "2.2.2.2:1"), r2}) << true << false << false;
        // Without the closing line the last row may be incomplete, so it is left out. The reading
        // itself did not fail, which is why the map is still selected.
        QTest::newRow("no closing empty line drops the last row")
            << statusReply({r0, r1, r2}, false) << true << false << true;
    }
    void statusStopsAtABadRow()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, secondListed);
        QFETCH(bool, thirdListed);
        QFETCH(bool, mapSelected);
        Rig rig;
        rig.slots_(4);
        rig.reply(cvarReply("sv_maplist", "obj/obj_team2"));
        rig.reply(reply);
        QCOMPARE(rig.cells(0).at(1), QStringLiteral("Ann"));
        QCOMPARE(!rig.cells(1).at(1).isEmpty(), secondListed);
        QCOMPARE(!rig.cells(2).at(1).isEmpty(), thirdListed);
        // The list holds just the one map, so index 0 means selected and -1 means that no
        // selection was made.
        QCOMPARE(rig.intake.mapList().selected, mapSelected ? 0 : -1);
    }

    // Before an sv_maxclients answer there is no slot to put a player in. The whole table is then
    // passed over: the banned address queues no kick and the map in the list is not selected.
    void statusWithoutSlotsProcessesNothing()
    {
        Rig rig;
        rig.host.banList = {"1.1.1.1"};
        rig.reply(cvarReply("sv_maplist", "obj/obj_team2"));
        rig.reply(statusReply({row(0, "40", "Ann", "1.1.1.1:1")}));
        QCOMPARE(rig.intake.players().size(), 0);
        QVERIFY(rig.queue.isEmpty());
        QCOMPARE(rig.intake.mapList().selected, -1);
    }

    void suspendedWhileTheGameIsInFront_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("check2");
        QTest::addColumn<bool>("parsed");
        QTest::newRow("game in front, ticked") << "Medal of Honor Allied Assault" << true << false;
        QTest::newRow("game in front, not ticked") << "Medal of Honor Allied Assault" << false << true;
        QTest::newRow("other window, ticked") << "Terminal" << true << true;
        // The title has to match exactly, letter case included; otherwise the window counts as
        // another one and tables are read.
        QTest::newRow("title differs in case") << "medal of honor allied assault" << true << true;
    }
    void suspendedWhileTheGameIsInFront()
    {
        QFETCH(QString, title);
        QFETCH(bool, check2);
        QFETCH(bool, parsed);
        Rig rig;
        rig.slots_(4);
        rig.host.title = title;
        rig.host.check2 = check2;
        rig.reply(statusReply({row(0, "40", "Ann", "1.1.1.1:1")}));
        QCOMPARE(rig.cells(0).at(1) == QLatin1String("Ann"), parsed);
        // Suspending stops the reading of the table, not its display: the raw text still reaches
        // replyText and the console.
        QCOMPARE(rig.st.replyText.contains(QLatin1String("Ann")), true); // shown in any case
        QVERIFY(rig.intake.console().text().contains(QLatin1String("Ann")));
    }

    void banMatching_data()
    {
        QTest::addColumn<QString>("ban");
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<bool>("kicked");
        QTest::newRow("exact") << "10.0.0.7" << QByteArray("10.0.0.7:28") << true;
        QTest::newRow("longer address not matched") << "10.0.0.7" << QByteArray("10.0.0.70:28") << false;
        // The ban's text is not trimmed; its trailing blank makes it differ from the address.
        QTest::newRow("ban with a trailing blank") << "10.0.0.7 " << QByteArray("10.0.0.7:28") << false;
        QTest::newRow("letter case ignored") << "HOST.example" << QByteArray("host.EXAMPLE:28") << true;
        // Brackets and port are removed before the comparison, which leaves 2001:db8::7. The last
        // colon belongs to the port, not the first.
        QTest::newRow("IPv6 inside brackets") << "2001:db8::7" << QByteArray("[2001:db8::7]:12203") << true;
        QTest::newRow("one ban does not hit every IPv6 player") << "[" << QByteArray("[2001:db8::7]:12203") << false;
    }
    void banMatching()
    {
        QFETCH(QString, ban);
        QFETCH(QByteArray, address);
        QFETCH(bool, kicked);
        Rig rig;
        rig.slots_(4);
        // The ban under test comes second, so a match has to be found beyond the first entry.
        rig.host.banList = {"192.168.0.1", ban};
        rig.reply(statusReply({row(2, "40", "Ann", address)}));
        // The announcement comes before its kick, and both are queued as separate commands.
        const QStringList expected
            = kicked ? QStringList {"say \"kicking :Ann for Banned IP !\"", "clientkick 2"} : QStringList {};
        QCOMPARE(rig.queue.entries(), expected);
    }

    void highPing_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QByteArray>("ping");
        QTest::addColumn<bool>("check1");
        QTest::addColumn<int>("replies");
        QTest::addColumn<bool>("kicked");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("waiting"); // queued before the first reply
        // Only a ping greater than the limit is a strike; 100 at a limit of 100 leaves the count
        // at 000.
        QTest::newRow("at the limit never strikes")
            << "100" << QByteArray("100") << true << 4 << false << "000" << QString();
        QTest::newRow("above the limit, three replies")
            << "100" << QByteArray("101") << true << 3 << false << "003" << QString();
        // The fourth strike in a row queues the kick and sets the count back to 000.
        QTest::newRow("above the limit, four replies")
            << "100" << QByteArray("101") << true << 4 << true << "000" << QString();
        // With the kick turned off strikes are not even counted, so turning it on later starts
        // from 000.
        QTest::newRow("four replies, kick off")
            << "100" << QByteArray("500") << false << 4 << false << "000" << QString();
        // A connecting player is taken as 999, which is not above 999. At a limit of 998 the same
        // figure would be a strike.
        QTest::newRow("connecting at limit 999")
            << "999" << QByteArray("CNCT") << true << 4 << false << "000" << QString();
        // 999 is above 998, so the zombie collects strikes, and the fourth one is spent without a
        // kick.
        QTest::newRow("zombie at limit 998, struck but not kicked")
            << "998" << QByteArray("ZMBI") << true << 4 << false << "000" << QString();
        // The fourth strike is spent even when no kick of its own follows: a kick of the slot waits.
        QTest::newRow("a kick of the slot waits, three replies")
            << "100" << QByteArray("101") << true << 3 << false << "003"
            << "clientkick 11";
        QTest::newRow("a kick of the slot waits, four replies")
            << "100" << QByteArray("101") << true << 4 << false << "000"
            << "clientkick 11";
        // Slot 1 is only the beginning of 11; the numbers have to be compared as a whole, or the
        // kick of slot 11 would be left out.
        QTest::newRow("a kick of another slot waits") << "100" << QByteArray("101") << true << 4 << true << "000"
                                                      << "clientkick 1";
        QTest::newRow("limit with a fraction, dropped")
            << "100.9" << QByteArray("101") << true << 4 << true << "000" << QString();
        QTest::newRow("limit in blanks") << " 100 " << QByteArray("101") << true << 4 << true << "000" << QString();
        QTest::newRow("limit of ten digits")
            << "0000000100" << QByteArray("101") << true << 4 << true << "000" << QString();
        // The limit holds two letters O. A limit that cannot be read strikes nobody, not even at a
        // ping of 500.
        QTest::newRow("limit not a number") << "1OO" << QByteArray("500") << true << 4 << false << "000" << QString();
        // A lone CR does not end a row, and the field still reads as a number: it must not reach the line.
        QTest::newRow("ping field with carriage returns")
            << "100" << QByteArray("336\r\r") << true << 4 << true << "000" << QString();
    }
    void highPing()
    {
        QFETCH(QString, limit);
        QFETCH(QByteArray, ping);
        QFETCH(bool, check1);
        QFETCH(int, replies);
        QFETCH(bool, kicked);
        QFETCH(QString, count);
        QFETCH(QString, waiting);
        Rig rig;
        // Twelve slots make 11 the last valid one, a slot number of two digits.
        rig.slots_(12);
        rig.host.minPing = limit;
        rig.host.check1 = check1;
        if (!waiting.isEmpty())
            rig.queue.appendDirect(waiting);
        for (int i = 0; i < replies; ++i)
            rig.reply(statusReply({row(11, ping, "Ann", "1.1.1.1:1")}));
        // The figure as it should appear in the announcement: for "336\r\r" that is 336, without
        // the carriage returns.
        const QString shownPing
            = ping.startsWith("CNCT") || ping.startsWith("ZMBI") ? "999" : QString::fromLatin1(ping).remove(u'\r');
        const QStringList expected = (waiting.isEmpty() ? QStringList {} : QStringList {waiting})
            + (kicked ? QStringList {"say Kicking : Ann for High ping of : " + shownPing, "clientkick 11"}
                      : QStringList {});
        QCOMPARE(rig.queue.entries(), expected);
        QCOMPARE(PingHistory::PingCheck(rig.st.pingHistory, 11), count);
        if (check1) // with the kick on, a fourth strike is spent on a kick, queued or not
            QCOMPARE(rig.st.pingKickFlag, qint16(0));
    }

    // Strikes have to follow one another. Three of 300 bring the count to 003, the 20 sets it back
    // to 000 and three more reach 003 again: six in all, but no fourth in a row.
    void threeHighThenLowThenThreeHighNeverKicks()
    {
        Rig rig;
        rig.slots_(4);
        rig.host.check1 = true;
        for (const char* ping : {"300", "300", "300", "20", "300", "300", "300"})
            rig.reply(statusReply({row(0, ping, "Ann", "1.1.1.1:1")}));
        QVERIFY(rig.queue.isEmpty());
        QCOMPARE(PingHistory::PingCheck(rig.st.pingHistory, 0), QStringLiteral("003"));
    }

    // One kick per slot at a time: each table below arrives while what the queue held before it waits.
    void oneKickPerSlot_data()
    {
        QTest::addColumn<QStringList>("queued");
        QTest::addColumn<QByteArray>("ping");
        QTest::addColumn<int>("tables");
        QTest::addColumn<QStringList>("expected");
        const QStringList banKick {"say \"kicking :Ann for Banned IP !\"", "clientkick 2"};
        // The second table finds the kick from the first one still waiting and adds neither a kick
        // nor another announcement.
        QTest::newRow("ban kick waiting for its check") << QStringList() << QByteArray("40") << 2 << banKick;
        QTest::newRow("typed kick of the slot waiting")
            << QStringList {"clientkick 2"} << QByteArray("40") << 1 << QStringList {"clientkick 2"};
        // A waiting kick is recognised by what the server would make of it, so capitals and a
        // quoted slot number do not hide it.
        QTest::newRow("kick in capitals, slot in quotes")
            << QStringList {"CLIENTKICK \"2\""} << QByteArray("40") << 1 << QStringList {"CLIENTKICK \"2\""};
        QTest::newRow("kick of another slot waiting")
            << QStringList {"clientkick 12"} << QByteArray("40") << 1 << QStringList {"clientkick 12"} + banKick;
        QTest::newRow("kick of a slot that only starts the same")
            << QStringList {"clientkick 21"} << QByteArray("40") << 1 << QStringList {"clientkick 21"} + banKick;
        // A zombie has left already, so a ban queues nothing for it, whereas a player who is still
        // connecting is kicked.
        QTest::newRow("zombie of the banned address") << QStringList() << QByteArray("ZMBI") << 1 << QStringList();
        QTest::newRow("banned and connecting") << QStringList() << QByteArray("CNCT") << 1 << banKick;
    }
    void oneKickPerSlot()
    {
        QFETCH(QStringList, queued);
        QFETCH(QByteArray, ping);
        QFETCH(int, tables);
        QFETCH(QStringList, expected);
        Rig rig;
        rig.slots_(4);
        rig.host.banList = {"10.0.0.7"};
        for (const QString& command : queued)
            rig.queue.appendDirect(command);
        // The zombie gets an empty name, as its row has none. No head is marked sent, so the
        // tables themselves take nothing out of the queue.
        for (int i = 0; i < tables; ++i)
            rig.reply(statusReply({row(2, ping, ping == "ZMBI" ? "" : "Ann", "10.0.0.7:28")}));
        QCOMPARE(rig.queue.entries(), expected);
    }

    void bannedAtTheFourthStrikeIsKickedOnce()
    {
        Rig rig;
        rig.slots_(4);
        rig.host.check1 = true;
        rig.host.banList = {"9.9.9.9"};
        // Three tables bring slot 1 to 003 for a player who is not banned; the count belongs to
        // the slot and carries over to whoever is shown there next.
        for (int i = 0; i < 3; ++i)
            rig.reply(statusReply({row(1, "400", "Ann", "8.8.8.8:1")}));
        QVERIFY(rig.queue.isEmpty());
        // Two reasons for a kick meet in this table: a banned address and the fourth strike. The
        // name also holds a quote, a semicolon and a carriage return, which must not reach the
        // quoted say line.
        rig.reply(statusReply({row(1, "400", "Bad\"Guy;quit\r", "9.9.9.9:1")}));
        // The ban's announcement is the one that goes out, with a single kick. The high ping adds
        // nothing, but its strike is spent, as the count of 000 below shows.
        QCOMPARE(rig.queue.entries(), (QStringList {"say \"kicking :BadGuyquit for Banned IP !\"", "clientkick 1"}));
        QCOMPARE(rig.st.pingKickFlag, qint16(0));
        QCOMPARE(PingHistory::PingCheck(rig.st.pingHistory, 1), QStringLiteral("000"));
    }

    // The server prints a name raw: one that holds a line feed makes the rest of its row read as a row of
    // its own, naming any slot, with the address of the row it was cut from. A table that lists a slot
    // twice cannot tell who holds it, and no automatic kick of that slot follows.
    void slotListedTwiceIsNotKicked_data()
    {
        QTest::addColumn<QList<QByteArray>>("rows");
        QTest::addColumn<QStringList>("queued");
        const QByteArray eve = row(3, "40", "Eve", "6.6.6.6:2");
        const QStringList eveKicked {"say \"kicking :Eve for Banned IP !\"", "clientkick 3"};
        QTest::newRow("banned name forges the next slot, a banned player after")
            << QList<QByteArray> {row(1, "40", "a 0 8.8.8.8:1 0 0\n2 0 50 x", "6.6.6.6:1"),
                                  row(2, "40", "Victim", "5.5.5.5:1"), eve}
            << eveKicked;
        // Here the honest row comes first and the doubled one later, so a kick cannot be settled
        // on row by row before the rest of the table is known.
        QTest::newRow("banned name forges an earlier slot")
            << QList<QByteArray> {row(0, "40", "Victim", "5.5.5.5:1"),
                                  row(2, "40", "a 0 8.8.8.8:1 0 0\n0 0 50 x", "6.6.6.6:1"), eve}
            << eveKicked;
        QTest::newRow("every slot once") << QList<QByteArray> {row(0, "40", "Victim", "5.5.5.5:1"), eve} << eveKicked;
    }
    void slotListedTwiceIsNotKicked()
    {
        QFETCH(QList<QByteArray>, rows);
        QFETCH(QStringList, queued);
        Rig rig;
        rig.slots_(4);
        rig.host.banList = {"6.6.6.6"};
        rig.reply(statusReply(rows));
        QCOMPARE(rig.queue.entries(), queued);
    }

    // The high-ping announcement carries the name outside quotes, where "//" would start a comment on
    // the server and swallow the rest of the line; a quote stripped between two slashes makes one too.
    void highPingAnnouncementKeepsItsWholeLine_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("announced");
        QTest::newRow("two slashes") << QByteArray("a//b") << "a/b";
        QTest::newRow("a run of slashes") << QByteArray("x///quit") << "x/quit";
        QTest::newRow("slashes alone") << QByteArray("//") << "/";
        // The quote has to go first and the slashes be joined afterwards; in the other order
        // "a/\"/b" would end up as "a//b".
        QTest::newRow("slashes joined by a stripped quote") << QByteArray("a/\"/b") << "a/b";
        QTest::newRow("slashes apart stay") << QByteArray("a/b/c") << "a/b/c";
    }
    void highPingAnnouncementKeepsItsWholeLine()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, announced);
        Rig rig;
        rig.slots_(4);
        rig.host.check1 = true;
        // Four tables, as the fourth strike is the one that announces the kick.
        for (int i = 0; i < 4; ++i)
            rig.reply(statusReply({row(1, "400", name, "8.8.8.8:1")}));
        QCOMPARE(rig.queue.entries(),
                 (QStringList {"say Kicking : " + announced + " for High ping of : 400", "clientkick 1"}));
    }

    void userInformation_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("shown");
        QTest::newRow("dump") << header() + "userinfo\n--------\nname                 : Ann\n" << true;
        // The word at the start of a dump is matched with its letter case.
        QTest::newRow("other case") << header() + "Userinfo\n" << false;
        // One letter short of the word; the text must not be compared beyond its end.
        QTest::newRow("too short") << header() + "userinf" << false;
        QTest::newRow("unknown player") << header() + "Player Bob is not on the server\n" << false;
    }
    void userInformation()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, shown);
        Rig rig;
        rig.reply(reply);
        // The window gets the whole datagram as Latin-1 text, header bytes included, not just the
        // lines after the header.
        QCOMPARE(rig.host.dumps, shown ? QStringList {QString::fromLatin1(reply)} : QStringList {});
    }

    // A status table costs what its rows cost, whatever slot count the server claims: fourfold rows on
    // fourfold slots cost about fourfold, never with the square. Measured in this thread's processor
    // time, the sizes in turns; what a reply takes is for the benchmarks (bench/core). With every row
    // banned, each table queues a kick a row, and the next table, whose players all differ, drops
    // every one of them before queuing its own: the lookups of queued kicks must not grow with the queue.
    void tableCostGrowsLinearly_data()
    {
        // Four times this many rows times slotStep, plus one, is the largest slot count, and it
        // has to stay within 32767 or the sv_maxclients answer is ignored: 4 * 2500 * 3 + 1 is
        // 30001.
        QTest::addColumn<int>("rows"); // n; the larger table has 4 n
        QTest::addColumn<int>("slotStep"); // rows fill every slotStep-th slot
        QTest::addColumn<int>("replies");
        QTest::addColumn<bool>("banned");
        // Such small tables take little time each, so forty replies are measured together.
        QTest::newRow("full servers of 16 and 64 slots") << 16 << 1 << 40 << false;
        QTest::newRow("2,500 and 10,000 rows on 7,501 and 30,001 slots") << 2500 << 3 << 1 << false;
        // Two replies, so that the second table finds the kicks of the first and has to drop them
        // all.
        QTest::newRow("2,500 and 10,000 banned rows, then as many others") << 2500 << 3 << 2 << true;
    }
    void tableCostGrowsLinearly()
    {
        QFETCH(int, rows);
        QFETCH(int, slotStep);
        QFETCH(int, replies);
        QFETCH(bool, banned);
        const auto table = [slotStep](int n, const QByteArray& who) {
            QList<QByteArray> lines;
            for (int r = 0; r < n; ++r)
                lines << row(r * slotStep, QByteArray::number(40 + r % 300), who + " Number " + QByteArray::number(r),
                             "10.0." + QByteArray::number(r / 250) + '.' + QByteArray::number(r % 250) + ":12203");
            return statusReply(lines);
        };
        // The tables are built before anything is measured, so the cost of writing them does not
        // enter the figures. The first index is the size, the second the set of players.
        const QByteArray tables[2][2] = {{table(rows, "Player"), table(rows, "Other")},
                                         {table(4 * rows, "Player"), table(4 * rows, "Other")}};
        // What the replies leave: a line per slot, every row in its slot, the high pings' strikes, and
        // with the rows banned a kick of each slot for its latest player.
        const auto handled = [&](int n, Rig& rig) {
            // The last row sits in slot (n - 1) * slotStep, so this count leaves at least one
            // empty slot after it.
            rig.slots_(n * slotStep + 1, 8);
            // Neither address occurs in a table: each row is compared with the bans without a hit
            // unless the pattern below is added, which covers all rows.
            rig.host.banList = {"10.9.9.9", "10.9.9.8"};
            if (banned)
                rig.host.banList << "10.0.*";
            // With bans the two sets of players take turns, so each slot changes hands from one
            // table to the next. Otherwise the first set is sent again each time.
            for (int i = 0; i < replies; ++i)
                rig.intake.handleDatagram(tables[n == rows ? 0 : 1][banned ? i % 2 : 0]);
        };
        const test::Growth growth = test::fourfoldGrowth(
            [&](int n) {
                // A fresh rig for each run; a queue or list left by an earlier one would distort
                // the measurement.
                Rig rig;
                handled(n, rig);
            },
            rows);
        qInfo("%s", qPrintable(growth.describe(rows)));
        QVERIFY2(growth.ratio() <= test::kLinearAtMost, qPrintable(growth.describe(rows)));

        // A run of the larger size outside the measurement, to show that the work timed above was
        // really done.
        Rig rig;
        handled(4 * rows, rig);
        QCOMPARE(rig.intake.players().size(), 4 * rows * slotStep + 1);
        const int last = (4 * rows - 1) * slotStep;
        const QString who = banned ? QStringLiteral("Other") : QStringLiteral("Player");
        QCOMPARE(rig.cells(last).at(1), QStringLiteral("%1 Number %2").arg(who).arg(4 * rows - 1));
        // The slot after the last row is empty and has no strikes. At most it is 29998, which
        // still fits the qint16.
        QCOMPARE(PingHistory::PingCheck(rig.st.pingHistory, qint16(last + 1)), QStringLiteral("000"));
        if (banned) {
            // Two lines for each of the 4 * rows players, 20000 in all. Twice that would mean that
            // the kicks of the first table had stayed.
            QCOMPARE(rig.queue.size(), 2 * 4 * rows);
            QCOMPARE(rig.queue.at(1), QStringLiteral("clientkick 0"));
            // Entries 0 and 1 belong to slot 0, so entry 2 announces the next row's kick, for the
            // player of the second table.
            QCOMPARE(rig.queue.at(2), QStringLiteral("say \"kicking :Other Number 1 for Banned IP !\""));
            QCOMPARE(rig.queue.at(rig.queue.size() - 1), QStringLiteral("clientkick %1").arg(last));
            QVERIFY(rig.queue.kickQueued(qint16(last)));
            // With a slotStep of 3 the slot before the last row's has no player and so no kick.
            QVERIFY(!rig.queue.kickQueued(qint16(last - 1)));
        }
    }
};

// FakeHost takes the place of a window, so the tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestReplyIntake)
#include "tst_replyintake.moc"
