// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RateLimiter.h"
#include "SimGame.h"
#include "SimServer.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUdpSocket>

using namespace keldrin::sim;

namespace {

// Exercises a simulated game server that answers rcon requests, from the reply text up to the
// finished program. Most tests hand datagrams straight to a SimGame and move its time by hand, so
// nothing waits on a real clock. Those for faults and for the burst limit go through a SimServer
// on a loopback socket, and the last one runs the program as a process. rcon() builds a request,
// textOf() checks and joins the reply datagrams, and ask() does both around one command. The
// header is 11 bytes: four FF, the direction byte 01 and "print" with its LF.
const QByteArray kHeader("\xFF\xFF\xFF\xFF\x01print\n", 11);

// The password is always quoted, so one with a blank stays a single word. The command is appended
// as it is, which lets a caller put an LF or NUL inside it.
QByteArray rcon(const QByteArray& command, const QByteArray& password = "secret")
{
    return QByteArray("\xFF\xFF\xFF\xFF\x02rcon \"", 11) + password + "\" " + command;
}

SimOptions quietOptions()
{
    SimOptions o;
    o.password = QStringLiteral("secret");
    // An empty roster, so that a status shows just the players a test puts there itself.
    o.players = 0;
    return o;
}

// The whole text of a reply, after checking the shape of every datagram that carries it.
QByteArray textOf(const QList<QByteArray>& datagrams)
{
    QByteArray text;
    for (const QByteArray& d : datagrams) {
        // The limit counts the text without its header. qFatal ends the program here because
        // QVERIFY returns without a value, which a function with a result cannot do.
        if (!d.startsWith(kHeader) || d.size() > kHeader.size() + kReplyTextLimit)
            qFatal("reply datagram without its header or too long (%d bytes)", int(d.size()));
        // Joined with nothing in between, since a reply may be split in the middle of a line.
        text += d.mid(kHeader.size());
    }
    return text;
}

// Loses the borders between datagrams; tests that care about splitting call handleDatagram()
// themselves.
QByteArray ask(SimGame& game, const QByteArray& command)
{
    return textOf(game.handleDatagram(rcon(command)));
}

// The rows of a status without their line ends. With 16 players the split gives 21 pieces, and 21
// - 5 leaves the 16; with none it gives 5 pieces and an empty list.
QList<QByteArray> statusRows(SimGame& game)
{
    QList<QByteArray> lines = ask(game, "status").split('\n');
    // map, titles, rule ... rows ..., closing empty line, what follows the last LF
    return lines.mid(3, lines.size() - 5);
}

} // namespace

// Qt Test runs the slots in the order declared here, and a slot ending in _data supplies the rows
// for the one of the same name. Each test builds its own game or server, so no state passes
// between them.
class TestSimServer : public QObject
{
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void requestsWithoutReply_data();
    void requestsWithoutReply();
    void statusRowLayout_data();
    void statusRowLayout();
    void seededRoster();
    void clientKickLeavesAZombieThenFreesTheSlot();
    void joinTakesTheLowestFreeSlot();
    void longStatusSplitsAtTheReplyLimit();
    void lostRequestsAndReplies();
    void dumpUser_data();
    void dumpUser();
    void packReply_data();
    void packReply();
    void mapLoadLogIsSplit();
    void rateLimiter_data();
    void rateLimiter();
    void rateLimitIsPerAddress();
    void socketDropsEleventhOfABurst();
    void faultModes_data();
    void faultModes();
    void programPrintsPortLogsWithoutPasswordAndEndsWhenTerminated();
};

// Each row is a server password, a start map, commands to run first, one raw request and the exact
// text of its reply. Rows that need another password, map or malformed request are written out;
// the rest go through the row() helper.
void TestSimServer::replies_data()
{
    QTest::addColumn<QString>("serverPassword");
    QTest::addColumn<QString>("startMap");
    QTest::addColumn<QByteArrayList>("before");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected");

    const QString pw = QStringLiteral("secret");
    const QString map = QStringLiteral("obj/obj_team1");
    const QByteArrayList none;
    auto row = [&](const char* name, const QByteArrayList& before, const QByteArray& command, const QByteArray& text) {
        QTest::newRow(name) << pw << map << before << rcon(command) << text;
    };

    QTest::newRow("wrong password") << pw << map << none << rcon("status", "nope") << QByteArray("Bad rconpassword.\n");
    QTest::newRow("password is case-sensitive")
        << pw << map << none << rcon("status", "SECRET") << QByteArray("Bad rconpassword.\n");
    QTest::newRow("no password set on the server")
        << QString() << map << none << rcon("status", "") << QByteArray("No rconpassword set on the server.\n");
    // The length is given because the literal holds a NUL, which would end it early: 5 bytes of
    // prefix and 19 of text make 24. In the expected text the literal is broken after \x02, as the
    // "c" of "console" would otherwise be read as a hex digit.
    QTest::newRow("direction byte is not looked at")
        << pw << map << none << QByteArray("\xFF\xFF\xFF\xFF\x00rcon \"secret\" say x", 24)
        << QByteArray("console: x\nbroadcast: print \"\x02"
                      "console: x\\n\"\n");
    QTest::newRow("unquoted password") << pw << map << none << QByteArray("\xFF\xFF\xFF\xFF\x02rcon secret dmflags")
                                       << QByteArray("\"dmflags\" is:\"0\", the default\n");
    QTest::newRow("quoted password with a blank")
        << QStringLiteral("two words") << map << none << rcon("dmflags", "two words")
        << QByteArray("\"dmflags\" is:\"0\", the default\n");
    QTest::newRow("status without a map")
        << pw << QString() << none << rcon("status") << QByteArray("Server is not running.\n");
    // What follows the LF is dropped, not run as a second command: a status would have added its
    // table to this reply.
    QTest::newRow("request ends at its first LF")
        << pw << map << none << rcon("g_teamdamage\nstatus") << QByteArray("\"g_teamdamage\" is:\"0\", the default\n");
    // 12 characters, the NUL and 6 more make 19. Without the length the array would stop at the
    // NUL and the row would test nothing.
    QTest::newRow("request ends at its first NUL") << pw << map << none << rcon(QByteArray("g_teamdamage\0status", 19))
                                                   << QByteArray("\"g_teamdamage\" is:\"0\", the default\n");

    // The text is empty but a datagram is still expected; replies() checks that one came.
    row("unknown command gives the header alone", none, "frobnicate now", "");
    row("empty server status", none, "status",
        "map: obj/obj_team1\n"
        "num score ping name            lastmsg address               qport rate  \n"
        "--- ----- ---- --------------- ------- --------------------- ----- ----- \n"
        "\n");
    row("cvar away from its default", none, "sv_maxclients", "\"sv_maxclients\" is:\"16\" default:\"1\"\n");
    row("cvar at its default", none, "dmflags", "\"dmflags\" is:\"0\", the default\n");
    // Cvar names match in either case, and the answer uses the registered spelling, not the one
    // asked for.
    row("lower-case query answers with the registered spelling", none, "sv_privateclients",
        "\"sv_privateClients\" is:\"2\" default:\"0\"\n");
    row("upper-case query", none, "SV_PRIVATEPASSWORD", "\"sv_privatePassword\" is:\"\", the default\n");
    row("setting a cvar replies nothing", none, "timelimit 30", "");
    row("a set value is kept", {"roundlimit 7"}, "roundlimit", "\"roundlimit\" is:\"7\" default:\"0\"\n");
    row("quoted map list", {"sv_maplist \"dm/mohdm1 dm/mohdm2\""}, "sv_maplist",
        "\"sv_maplist\" is:\"dm/mohdm1 dm/mohdm2\" default:\"\"\n");
    row("empty quoted map list", {"sv_maplist \"\""}, "sv_maplist", "\"sv_maplist\" is:\"\", the default\n");
    row("join password", {"password letmein"}, "password", "\"password\" is:\"letmein\" default:\"\"\n");
    // A latched cvar keeps its current value when set. The rows below follow the new one: it shows
    // as "latched", survives a restart and takes effect with the next map command.
    row("latched cvar announces the change", none, "sv_maxclients 20",
        "sv_maxclients will be changed upon restarting.\n");
    row("latched value shown beside the current one", {"sv_maxclients 20"}, "sv_maxclients",
        "\"sv_maxclients\" is:\"16\" default:\"1\"\nlatched: \"20\"\n");
    row("restart keeps the latched value waiting", {"g_gametype 2", "restart"}, "g_gametype",
        "\"g_gametype\" is:\"4\" default:\"1\"\nlatched: \"2\"\n");
    row("map applies the latched value", {"g_gametype 2", "map obj/stlo"}, "g_gametype",
        "\"g_gametype\" is:\"2\" default:\"1\"\n");
    // The map name is stored in lower case, whatever case the command used.
    row("map switches the map", {"map DM/MOHDM3"}, "status",
        "map: dm/mohdm3\n"
        "num score ping name            lastmsg address               qport rate  \n"
        "--- ----- ---- --------------- ------- --------------------- ----- ----- \n"
        "\n");
    row("unknown map", none, "map obj/nowhere", "Can't find map maps/obj/nowhere.bsp\n");
    row("say", none, "say hello there",
        "console: hello there\nbroadcast: print \"\x02"
        "console: hello there\\n\"\n");
    row("percent becomes a dot", none, "say 50% off",
        "console: 50. off\nbroadcast: print \"\x02"
        "console: 50. off\\n\"\n");
    // The blank before the slashes goes as well, so the text is "hi" and not "hi " with a trailing
    // blank.
    row("double slash starts a comment", none, "say hi // not said",
        "console: hi\nbroadcast: print \"\x02"
        "console: hi\\n\"\n");
    row("semicolon does not chain", none, "say a;status",
        "console: a;status\nbroadcast: print \"\x02"
        "console: a;status\\n\"\n");
    // "say " takes 4 of the 1023 characters, so 1019 of the 1100 letters remain.
    row("command cut at 1023 characters", none, "say " + QByteArray(1100, 'a'),
        "console: " + QByteArray(1019, 'a')
            + "\nbroadcast: print \"\x02"
              "console: "
            + QByteArray(1019, 'a') + "\\n\"\n");
    // Three different failures: a slot that is not a number, a number with no client behind it,
    // and a name that is not on the server.
    row("clientkick with a name", none, "clientkick x", "Bad slot number: x\n");
    row("clientkick of an empty slot", none, "clientkick 0", "Client 0 is not active\n");
    row("dumpuser of someone absent", none, "dumpuser Bob", "Player Bob is not on the server\n");
}

void TestSimServer::replies()
{
    QFETCH(QString, serverPassword);
    QFETCH(QString, startMap);
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);

    SimOptions options = quietOptions();
    options.password = serverPassword;
    options.map = startMap;
    SimGame game(options);
    // Replies to the preparing commands are dropped; a mistake in one shows up through the last
    // request.
    for (const QByteArray& command : before)
        game.handleDatagram(rcon(command));
    const QList<QByteArray> datagrams = game.handleDatagram(request);
    // Checked apart from the text, because no datagrams at all would also join to an empty text
    // and pass for a reply of the header alone.
    QVERIFY(!datagrams.isEmpty());
    QCOMPARE(textOf(datagrams), expected);
}

// Requests that get silence, not even a header. A direction byte with another value is accepted in
// replies_data(); here it is missing altogether.
void TestSimServer::requestsWithoutReply_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("without the direction byte") << QByteArray("\xFF\xFF\xFF\xFFrcon \"secret\" status");
    QTest::newRow("three FF bytes") << QByteArray("\xFF\xFF\xFF\x02rcon \"secret\" status");
    QTest::newRow("not an rcon request") << QByteArray("\xFF\xFF\xFF\xFF\x02getstatus");
}

void TestSimServer::requestsWithoutReply()
{
    QFETCH(QByteArray, request);
    SimGame game(quietOptions());
    // An empty list means nothing is sent, unlike an unknown rcon command, which gets one datagram
    // with no text.
    QVERIFY(game.handleDatagram(request).isEmpty());
}

// Each row sets the fields of one player and the exact line that status must print for it. While a
// player is connecting or a zombie, a four-letter state takes the place of the ping.
void TestSimServer::statusRowLayout_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("ping");
    QTest::addColumn<quint32>("lastMsg");
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<int>("qport");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QByteArray>("expected");

    // The first three are lines seen from a real server.
    QTest::newRow("connecting") << 0 << QByteArray("Alice") << int(SimPlayer::Connecting) << 0 << 1450u
                                << QByteArray("127.0.0.1:51000") << 4242 << 99999
                                << QByteArray(
                                       "  0     0 CNCT Alice              1450 127.0.0.1:51000        4242 99999\n");
    // The name is not cut to its column; it pushes the columns after it to the right, so a reader
    // of these lines cannot rely on fixed offsets past the name.
    QTest::newRow("name longer than its column")
        << 1 << QByteArray("A Very Long Player Name") << int(SimPlayer::Connecting) << 0 << 1450u
        << QByteArray("127.0.0.1:44585") << 777 << 99999
        << QByteArray("  1     0 CNCT A Very Long Player Name    1450 127.0.0.1:44585         777 99999\n");
    // The name is set on the player but its column stays blank, while the address, qport and rate
    // are still shown.
    QTest::newRow("zombie has no name")
        << 2 << QByteArray("Gone") << int(SimPlayer::Zombie) << 0 << 1600u << QByteArray("127.0.0.1:55716") << 5151
        << 99999 << QByteArray("  2     0 ZMBI                    1600 127.0.0.1:55716        5151 99999\n");
    // A ping of 12000 prints as 9999, which keeps the column at four characters.
    QTest::newRow("active, ping capped at 9999")
        << 12 << QByteArray("Lt Dan") << int(SimPlayer::Active) << 12000 << 33u << QByteArray("10.0.0.7:27960") << 1234
        << 25000 << QByteArray(" 12     0 9999 Lt Dan               33 10.0.0.7:27960         1234 25000\n");
}

void TestSimServer::statusRowLayout()
{
    QFETCH(int, slot);
    QFETCH(QByteArray, name);
    QFETCH(int, state);
    QFETCH(int, ping);
    QFETCH(quint32, lastMsg);
    QFETCH(QByteArray, address);
    QFETCH(int, qport);
    QFETCH(int, rate);
    QFETCH(QByteArray, expected);

    SimGame game(quietOptions());
    SimPlayer p;
    p.slot = slot;
    p.name = name;
    p.state = SimPlayer::State(state);
    p.ping = ping;
    p.lastMsg = lastMsg;
    p.address = address;
    p.qport = qport;
    p.rate = rate;
    // Put straight into the roster, past join(), so the slot, state and address stay just as the
    // row gives them.
    game.roster().append(p);
    const QByteArray text = ask(game, "status");
    // The LF in front ties the match to the start of a line, so a shifted first column fails. The
    // LF behind is the empty line that closes the table.
    QVERIFY2(text.contains("\n" + expected + "\n"), text.constData());
    QVERIFY(text.endsWith(expected + "\n"));
}

// The seed decides the roster: equal seeds give the same status and another seed a different one.
// The rest checks that seed 7 offers the cases a status parser has to cope with.
void TestSimServer::seededRoster()
{
    SimOptions options = quietOptions();
    options.players = 40; // more than the slots: the roster stops at sv_maxclients
    options.seed = 7;
    SimGame first(options);
    SimGame same(options);
    options.seed = 8;
    SimGame other(options);

    const QByteArray status1 = ask(first, "status");
    // Each game's first status is compared, since pings move between one status and the next and a
    // second request would no longer match.
    QCOMPARE(ask(same, "status"), status1);
    QVERIFY(ask(other, "status") != status1);

    const QList<QByteArray> rows = statusRows(first);
    QCOMPARE(rows.size(), 16);
    auto anyRow = [&](auto pred) { return std::any_of(rows.begin(), rows.end(), pred); };
    // Slot (3), blank, score (5) and blank fill the first ten characters, so the ping or state
    // stands at offset 10, four wide.
    QVERIFY(anyRow([](const QByteArray& r) { return r.mid(10, 4) == "CNCT"; }));
    QVERIFY(anyRow([](const QByteArray& r) { return r.mid(10, 4) == "ZMBI"; }));
    QVERIFY(anyRow([](const QByteArray& r) { return r.mid(10, 4) == "9999"; }));
    QVERIFY(anyRow([](const QByteArray& r) { return r.contains(" 10.0.0.7:") && !r.contains(" 10.0.0.7:0"); }));
    QVERIFY(anyRow([](const QByteArray& r) { return r.contains(" 10.0.0.70:"); }));
    QVERIFY(anyRow([](const QByteArray& r) { return r.contains(" 127.0.0.1:"); }));
    // A name with an inner blank: a row with more than the eight fields of a one-word name.
    QVERIFY(anyRow([](const QByteArray& r) { return r.simplified().split(' ').size() > 8; }));

    // Pings move from one status to the next; the laggy player stays at the top.
    const QList<QByteArray> later = statusRows(first);
    QCOMPARE(later.size(), rows.size());
    int moved = 0;
    for (int i = 0; i < rows.size(); ++i) {
        // The nine characters are the slot, a blank and the score, so the score must hold still
        // too.
        QCOMPARE(later[i].left(9), rows[i].left(9)); // same slots
        if (rows[i].mid(10, 4) == "9999")
            QCOMPARE(later[i].mid(10, 4), QByteArray("9999"));
        else if (later[i].mid(10, 4) != rows[i].mid(10, 4))
            ++moved;
    }
    // One changed ping is enough, as a single player may well draw the same value twice.
    QVERIFY(moved > 0);
}

void TestSimServer::clientKickLeavesAZombieThenFreesTheSlot()
{
    SimOptions options = quietOptions();
    options.players = 6;
    SimGame game(options);
    // A start other than zero shows that the zombie's time runs from the kick and not from the
    // start of the game.
    game.setTime(10000);
    // Name and address are taken before the kick, for comparison with the zombie's row afterwards.
    // Index 3 is slot 3 here, which the check below confirms; a later join can break that match.
    const QByteArray name = game.roster().at(3).name;
    const QByteArray address = game.roster().at(3).address;
    QCOMPARE(game.roster().at(3).slot, 3);

    const QByteArray reply = ask(game, "clientkick 3");
    const QList<QByteArray> lines = reply.split('\n');
    // Two broadcasts, and the empty piece after the last LF.
    QCOMPARE(lines.size(), 3);
    for (int i = 0; i < 2; ++i) {
        QVERIFY2(lines[i].startsWith("broadcast: print \"") && lines[i].contains(name), lines[i].constData());
        QVERIFY(lines[i].endsWith("\\n\""));
    }
    // The slot holds the client's zombie, without a name, at the same address, for about two seconds.
    auto slot3 = [&] {
        for (const QByteArray& row : statusRows(game)) {
            if (row.startsWith("  3 "))
                return row;
        }
        return QByteArray();
    };
    QVERIFY2(slot3().mid(10, 4) == "ZMBI" && slot3().contains(" " + address + " ") && !slot3().contains(name),
             slot3().constData());
    // Kicking the zombie says nothing, while a freed slot answers "not active" at the end of this
    // test. To dumpuser the zombie already counts as gone.
    QCOMPARE(ask(game, "clientkick 3"), QByteArray());
    QCOMPARE(ask(game, "dumpuser 3"), QByteArray("Player 3 is not on the server\n"));
    // The limit is exact: one millisecond before kZombieMs the row is still there, and at
    // kZombieMs it is gone.
    game.setTime(10000 + SimGame::kZombieMs - 1);
    QCOMPARE(slot3().mid(10, 4), QByteArray("ZMBI"));
    game.setTime(10000 + SimGame::kZombieMs);
    QCOMPARE(slot3(), QByteArray());
    QCOMPARE(statusRows(game).size(), 5);
    QCOMPARE(ask(game, "clientkick 3"), QByteArray("Client 3 is not active\n"));
}

// Follows slots through a kick, a planned return and a full server. A zombie counts as taking its
// slot until its time is up.
void TestSimServer::joinTakesTheLowestFreeSlot()
{
    SimOptions options = quietOptions();
    options.players = 6; // slot 4 holds a zombie from the start
    // Slots 0 to 7: six are taken at the start, which leaves 6 and 7 free.
    options.maxClients = 8;
    SimGame game(options);
    const QByteArray kickedAddress = game.roster().at(3).address;
    ask(game, "clientkick 3");
    // While the zombie holds slot 3 the lowest free slot is 6.
    QCOMPARE(game.join("UnnamedSoldier"), 6);
    game.setTime(SimGame::kZombieMs);
    // The kicked client comes back from the same machine: same address, another port, connecting first.
    const QByteArray ip = kickedAddress.left(kickedAddress.indexOf(':'));
    // Plans the join for a later time; the player enters once setTime() reaches it.
    game.joinAt(SimGame::kZombieMs + 500, "UnnamedSoldier", ip);
    // Six at the start, one joined in slot 6, and the zombie of slot 3 gone: 6 + 1 - 1.
    QCOMPARE(game.roster().size(), 6); // the zombie's slot is free, and no one joined yet
    game.setTime(SimGame::kZombieMs + 500);
    // A new player goes to the end of the roster even when given a low slot, so the roster is not
    // in slot order. The status is: its row 3 is this player.
    const SimPlayer back = game.roster().constLast();
    QCOMPARE(back.slot, 3);
    QCOMPARE(back.name, QByteArray("UnnamedSoldier"));
    QVERIFY(back.address.startsWith(ip + ':'));
    QVERIFY(back.address != kickedAddress);
    QCOMPARE(statusRows(game).at(3).mid(10, 4), QByteArray("CNCT"));
    // The player stops being shown as connecting once kConnectingMs have passed since the join.
    game.setTime(SimGame::kZombieMs + 500 + SimGame::kConnectingMs);
    QVERIFY(statusRows(game).at(3).mid(10, 4) != "CNCT");
    QVERIFY(statusRows(game).at(3).contains(" UnnamedSoldier "));
    QCOMPARE(game.join("Late"), 7);
    // Slots 0 to 7 are now taken, the zombie in slot 4 included, and -1 says there is no room.
    QCOMPARE(game.join("Full"), -1);
}

void TestSimServer::longStatusSplitsAtTheReplyLimit()
{
    SimOptions options = quietOptions();
    options.players = 16;
    options.replyTextLimit = 1008; // an older server's buffer
    SimGame game(options);
    const QList<QByteArray> datagrams = game.handleDatagram(rcon("status"));
    // textOf() measures against kReplyTextLimit and not this smaller option, so the count of two
    // is what shows that the option is used.
    QCOMPARE(datagrams.size(), 2);
    QVERIFY(replyText(datagrams.at(0)).startsWith("map: "));
    // The closing empty line must come with the second datagram; a reader that stopped at the
    // first would miss rows.
    QVERIFY(!replyText(datagrams.at(0)).endsWith("\n\n"));
    QVERIFY(textOf(datagrams).endsWith("\n\n"));
    // Three lines of heading, 16 rows and the closing empty line: 20 line ends, none lost at the
    // split.
    QCOMPARE(textOf(datagrams).count('\n'), 3 + 16 + 1);
}

// Tells a lost request from a lost reply. Both leave the client without an answer, but after a
// lost reply the command has still run.
void TestSimServer::lostRequestsAndReplies()
{
    SimServer server(quietOptions());
    qint64 now = 3000;
    server.setClock([&now] { return now; });
    SimServer::Faults faults;
    // Each entry names a command by its first word and is used up by one request: "say one" is
    // lost, "say two" gets through.
    faults.requestsLost = {"say"};
    faults.repliesLost = {"clientkick"};
    server.setFaults(faults);
    SimPlayer ann;
    ann.slot = 2;
    ann.name = "Ann";
    ann.address = "10.0.0.7:5000";
    server.game().roster().append(ann);
    QVERIFY(server.listen(0));
    QList<QByteArray> ran;
    // executed() reports what really ran, which the client's socket alone cannot show.
    connect(&server, &SimServer::executed, this, [&ran](const QByteArray& c) { ran << c; });
    QUdpSocket client;
    QVERIFY(client.bind(QHostAddress::LocalHost, 0));
    for (const char* command : {"say one", "clientkick 2", "say two"})
        client.writeDatagram(rcon(command), QHostAddress::LocalHost, server.port());
    QTRY_COMPARE(ran, (QList<QByteArray> {"clientkick 2", "say two"}));
    QTRY_VERIFY(client.hasPendingDatagrams());
    // The first datagram to arrive answers "say two"; the kick before it ran, but its reply was
    // dropped.
    QVERIFY(client.receiveDatagram().data().startsWith(kHeader + "console: two\n"));
    // Gives a reply that should not come time to arrive before its absence is checked.
    QTest::qWait(100);
    QVERIFY(!client.hasPendingDatagrams());
    // The kick ran at the time of the server's clock: the zombie goes two seconds after it.
    QCOMPARE(server.game().time(), now);
    server.game().setTime(now + SimGame::kZombieMs - 1);
    QCOMPARE(server.game().roster().size(), 1);
    server.game().setTime(now + SimGame::kZombieMs);
    QVERIFY(server.game().roster().isEmpty());
}

// Three ways to name the same player. A name with a blank needs quotes, and it matches with or
// without its ^ colour codes and in any case.
void TestSimServer::dumpUser_data()
{
    QTest::addColumn<QByteArray>("handle");
    QTest::newRow("slot number") << QByteArray("5");
    QTest::newRow("quoted name with blank and colours") << QByteArray("\"^1Red^7 Baron\"");
    QTest::newRow("name without colours, other case") << QByteArray("\"red baron\"");
}

void TestSimServer::dumpUser()
{
    QFETCH(QByteArray, handle);
    SimGame game(quietOptions());
    SimPlayer p;
    p.slot = 5;
    p.name = "^1Red^7 Baron";
    p.address = "10.0.0.7:27960";
    game.roster().append(p);
    const QByteArray text = ask(game, "dumpuser " + handle);
    QVERIFY2(text.startsWith("userinfo\n--------\n"), text.constData());
    // The name comes back with its colour codes, even when the request left them out.
    QVERIFY(text.contains("\nname                 : ^1Red^7 Baron\n"));
    QVERIFY(text.contains("\nip                   : 10.0.0.7:27960\n"));
}

// Each row lists the prints of one command and the text size of every datagram they must become.
// Prints are gathered until the next would not fit, and that one then starts a new datagram.
void TestSimServer::packReply_data()
{
    QTest::addColumn<QByteArrayList>("prints");
    QTest::addColumn<QList<int>>("textSizes");

    const int limit = kReplyTextLimit;
    // No prints still make one datagram, the header with no text.
    QTest::newRow("no output") << QByteArrayList() << QList<int> {0};
    QTest::newRow("short") << QByteArrayList {"a\n", "b\n"} << QList<int> {4};
    QTest::newRow("exactly full") << QByteArrayList {QByteArray(limit - 10, 'x'), QByteArray(10, 'y')}
                                  << QList<int> {limit};
    // The 11 bytes are not used to fill the 10 left in the first datagram; a print that fits in
    // one datagram is kept whole.
    QTest::newRow("one byte over: the second print goes alone")
        << QByteArrayList {QByteArray(limit - 10, 'x'), QByteArray(11, 'y')} << QList<int> {limit - 10, 11};
    // 8000 + 1 + 8 is 8009, and 301 more would pass the limit. The cut falls between prints and
    // not at an LF, so a line can run on into the next datagram.
    QTest::newRow("split in the middle of a line")
        << QByteArrayList {QByteArray(8000, 'x') + "\npartial ", QByteArray(300, 'y') + "\n"} << QList<int> {8009, 301};
    // Just a print over the limit is cut itself. "head" goes out first on its own, then two full
    // pieces and the 5 bytes left.
    QTest::newRow("one print longer than a datagram")
        << QByteArrayList {"head\n", QByteArray(2 * limit + 5, 'z')} << QList<int> {5, limit, limit, 5};
}

void TestSimServer::packReply()
{
    QFETCH(QByteArrayList, prints);
    QFETCH(QList<int>, textSizes);
    // Needs the full name, because the test slot of the same name hides the function inside this
    // class.
    const QList<QByteArray> datagrams = keldrin::sim::packReply(prints);
    QList<int> sizes;
    for (const QByteArray& d : datagrams)
        sizes.append(int(d.size() - kHeader.size()));
    QCOMPARE(sizes, textSizes);
    QCOMPARE(textOf(datagrams), prints.join());
}

// A map change replies with its whole loading log, which is longer than one datagram. Start and
// end are both checked, as a caller must join the parts to see the closing line.
void TestSimServer::mapLoadLogIsSplit()
{
    SimGame game(quietOptions());
    const QList<QByteArray> datagrams = game.handleDatagram(rcon("map obj/renan"));
    QVERIFY(datagrams.size() >= 2);
    const QByteArray text = textOf(datagrams);
    QVERIFY(text.size() > kReplyTextLimit);
    QVERIFY(text.startsWith("------ Server Initialization ------\nServer: obj/renan\n"));
    QVERIFY(text.endsWith(" clients reconnected\n"));
    QCOMPARE(game.map(), QStringLiteral("obj/renan"));
}

// Times are in milliseconds, and "answered" has a 1 or 0 for each. The rows show an allowance of
// ten that regains one request per second.
void TestSimServer::rateLimiter_data()
{
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QByteArray>("answered");

    const QList<qint64> burst(10, 0);
    QTest::newRow("eleventh of a burst dropped") << (burst + QList<qint64> {0})
                                                 << QByteArray("1111111111"
                                                               "0");
    // After ten at time 0, 999 is too early and 1000 passes. That uses up the one regained, so
    // 1001 and 1999 fail and 2000 passes. Refused requests do not push the next one back.
    QTest::newRow("then one a second") << (burst + QList<qint64> {999, 1000, 1001, 1999, 2000})
                                       << QByteArray("1111111111"
                                                     "01001");
    QTest::newRow("one a second is always answered")
        << QList<qint64> {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000}
        << QByteArray("1111111111111");
    // A minute would regain sixty, but the allowance stops at ten, so the eleventh request at
    // 60000 is refused.
    QTest::newRow("a long pause gives a new burst") << (burst + QList<qint64>(10, 60000) + QList<qint64> {60000})
                                                    << QByteArray("11111111111111111111"
                                                                  "0");
}

void TestSimServer::rateLimiter()
{
    QFETCH(QList<qint64>, times);
    QFETCH(QByteArray, answered);
    RateLimiter limiter;
    QByteArray got;
    // The time is passed in, so a minute's pause costs the test nothing.
    for (qint64 t : times)
        got.append(limiter.allow(QStringLiteral("127.0.0.1"), t) ? '1' : '0');
    QCOMPARE(got, answered);
}

void TestSimServer::rateLimitIsPerAddress()
{
    RateLimiter limiter;
    for (int i = 0; i < 10; ++i)
        QVERIFY(limiter.allow(QStringLiteral("127.0.0.1"), 0));
    QVERIFY(!limiter.allow(QStringLiteral("127.0.0.1"), 0));
    // Same moment, another address: one client's burst does not use up what another may send.
    QVERIFY(limiter.allow(QStringLiteral("127.0.0.2"), 0));
}

void TestSimServer::socketDropsEleventhOfABurst()
{
    SimServer server(quietOptions());
    QVERIFY(server.listen(0));
    QUdpSocket first;
    QUdpSocket second; // another port of the same address shares the limit
    QVERIFY(first.bind(QHostAddress::LocalHost, 0));
    QVERIFY(second.bind(QHostAddress::LocalHost, 0));
    for (int i = 0; i < 10; ++i)
        first.writeDatagram(rcon("say " + QByteArray::number(i)), QHostAddress::LocalHost, server.port());
    // The eleventh request comes from another port, so it would be answered if the limit were kept
    // per port instead of per address.
    second.writeDatagram(rcon("say late"), QHostAddress::LocalHost, server.port());

    QList<QByteArray> replies;
    auto drain = [&] {
        for (QUdpSocket* s : {&first, &second}) {
            while (s->hasPendingDatagrams())
                replies.append(s->receiveDatagram().data());
        }
    };
    // The comma runs drain() on each retry before the size is read; without it the list would
    // never grow.
    QTRY_COMPARE_WITH_TIMEOUT((drain(), replies.size()), 10, 5000);
    // Ten replies are in; the wait gives an unwanted eleventh time to show up before they are
    // counted again.
    QTest::qWait(300);
    drain();
    QCOMPARE(replies.size(), 10);
    QVERIFY(!second.hasPendingDatagrams());
    for (const QByteArray& r : replies)
        QVERIFY(r.startsWith(kHeader + "console: "));
}

// A dropAfter of -1 sets no limit, as the normal row shows, and 2 means two replies and then
// silence.
void TestSimServer::faultModes_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("dropAfter");
    QTest::addColumn<int>("expectedReplies");
    QTest::newRow("normal") << false << -1 << 3;
    QTest::newRow("silent") << true << -1 << 0;
    QTest::newRow("drop after two") << false << 2 << 2;
}

void TestSimServer::faultModes()
{
    QFETCH(bool, silent);
    QFETCH(int, dropAfter);
    QFETCH(int, expectedReplies);
    SimServer server(quietOptions());
    SimServer::Faults faults;
    faults.silent = silent;
    faults.dropAfter = dropAfter;
    server.setFaults(faults);
    QVERIFY(server.listen(0));
    QUdpSocket client;
    QVERIFY(client.bind(QHostAddress::LocalHost, 0));
    int replies = 0;
    for (int i = 0; i < 3; ++i) {
        client.writeDatagram(rcon("status"), QHostAddress::LocalHost, server.port());
        // Waits for each expected reply before the next request goes out, so the third is sent
        // after two have been answered.
        if (i < expectedReplies) {
            QTRY_VERIFY_WITH_TIMEOUT(client.hasPendingDatagrams(), 5000);
            QVERIFY(client.receiveDatagram().data().startsWith(kHeader + "map: obj/obj_team1\n"));
            ++replies;
        }
    }
    QTest::qWait(300);
    QVERIFY(!client.hasPendingDatagrams());
    QCOMPARE(replies, expectedReplies);
}

// Runs the built program as a user would: reads the port it prints, asks for a status, then ends
// it. It also checks that the output stays one line and that the log does not give the password
// away.
void TestSimServer::programPrintsPortLogsWithoutPasswordAndEndsWhenTerminated()
{
    QProcess process;
    // Port 0 makes the system choose, so the printed line is the one way to learn the port.
    // "Newbie@0" joins at time 0, on top of the 12 players.
    process.start(QStringLiteral(KELDRIN_SIMSERVER_BIN),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--password"),
                   QStringLiteral("hush42"), QStringLiteral("--players"), QStringLiteral("12"),
                   QStringLiteral("--seed"), QStringLiteral("1"), QStringLiteral("--join"), QStringLiteral("Newbie@0"),
                   QStringLiteral("--verbose")});
    QVERIFY2(process.waitForStarted(5000), qPrintable(process.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 5000);
    const QString first = QString::fromLatin1(process.readLine());
    // Matches the whole line, so extra text fails; the optional \r allows for Windows line ends.
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)\\r?\\n$")).match(first);
    QVERIFY2(m.hasMatch(), qPrintable(first));
    const quint16 port = quint16(m.captured(1).toUInt());
    QVERIFY(port != 0);

    QUdpSocket client;
    QVERIFY(client.bind(QHostAddress::LocalHost, 0));
    client.writeDatagram(rcon("status", "hush42"), QHostAddress::LocalHost, port);
    QTRY_VERIFY_WITH_TIMEOUT(client.hasPendingDatagrams(), 5000);
    const QByteArray text = replyText(client.receiveDatagram().data());
    QVERIFY2(text.startsWith("map: obj/obj_team1\n"), text.constData());
    // Three lines of heading, 12 players, Newbie and the closing empty line: 17.
    QCOMPARE(text.count('\n'), 3 + 12 + 1 + 1);
    QVERIFY2(text.contains(" CNCT Newbie "), text.constData());

    // SIGTERM on Linux, WM_CLOSE to the main thread on Windows.
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
    // A process killed by the signal would count as a crash here, so the program has to catch the
    // request and leave by itself with code 0.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The first line was read above, so anything still here would be a second one.
    QVERIFY(process.readAllStandardOutput().isEmpty()); // one line only
    const QByteArray log = process.readAllStandardError();
    // Finding the command shows that requests are logged at all; otherwise the missing password
    // below would prove nothing.
    QVERIFY2(log.contains("status"), log.constData());
    QVERIFY2(!log.contains("hush42"), log.constData());
}

// Starts a QCoreApplication without a GUI, which gives the sockets and the process their event
// loop on machines with no display.
QTEST_GUILESS_MAIN(TestSimServer)
#include "tst_simserver.moc"
