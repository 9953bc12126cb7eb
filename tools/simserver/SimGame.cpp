// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SimGame.h"

#include <algorithm>
#include <cstdio>

namespace keldrin::sim {

namespace {

// Plays the remote console of a game server: a raw datagram goes in, and the reply datagrams come
// back to the caller, which does the sending. handleDatagram() runs parseRequest(), the password
// check, execute() and packReply() in turn. Commands return lists of prints, and packReply() alone
// decides where these are cut into datagrams. All commands work on the same roster, cvars and
// current map, and on a clock set by setTime(). Random values come from one generator seeded by
// the options, so the order of calls affects later results.
constexpr int kMaxRequestChars = 2047;
// Applies to the command alone, after the password word has been taken off.
constexpr int kMaxCommandChars = 1023;

// The caller must keep i below s.size(), as s[i] is read unchecked; the end is tested for the
// second slash only.
bool startsComment(const QByteArray& s, qsizetype i)
{
    return s[i] == '/' && i + 1 < s.size() && s[i + 1] == '/';
}

// Without the cast, bytes from 0x80 up would be negative where char is signed and count as blanks,
// which would split names with accented letters.
bool isBlank(char c)
{
    return uchar(c) <= ' ';
}

// Splits a console line into words: blanks separate, double quotes group (and may give an empty word),
// "//" ends the line. ';' is an ordinary character: it does not chain commands here.
QList<QByteArray> tokenize(const QByteArray& s)
{
    QList<QByteArray> tokens;
    qsizetype i = 0;
    const qsizetype n = s.size();
    for (;;) {
        while (i < n && isBlank(s[i]))
            ++i;
        // Tested between words and inside bare ones, but not inside quotes, where // is ordinary
        // text.
        if (i >= n || startsComment(s, i))
            break;
        if (s[i] == '"') {
            // An unclosed quote runs to the end of the line.
            const qsizetype start = ++i;
            while (i < n && s[i] != '"')
                ++i;
            tokens.append(s.mid(start, i - start));
            if (i < n)
                ++i;
            continue;
        }
        const qsizetype start = i;
        // A quote ends a bare word too, so ab"c d" gives the two words ab and c d. The first
        // character is known to belong to the word, so each round moves on.
        while (i < n && !isBlank(s[i]) && s[i] != '"' && !startsComment(s, i))
            ++i;
        tokens.append(s.mid(start, i - start));
    }
    return tokens;
}

// Puts one blank between words, so the original quotes and spacing are lost: the words of a   "b
// c" come back as a b  c.
QByteArray joinArgs(const QList<QByteArray>& args)
{
    return args.join(' ');
}

// Drops a caret and the character after it, unless that is a caret too: "^1Red^7 Baron" becomes
// "Red Baron", and "^^1x" becomes "^x". A caret at the very end stays.
QByteArray stripColours(const QByteArray& name)
{
    QByteArray out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == '^' && i + 1 < name.size() && name[i + 1] != '^') {
            ++i;
            continue;
        }
        out.append(name[i]);
    }
    return out;
}

// isLevelLoad() knows a load by these texts, so loadMap() and restart() have to print them first.
const QByteArray kMapLoadBanner("------ Server Initialization ------\n");
const QByteArray kRestartBanner("------ Server Restart ------\n");

// The empty string needs its own test, since all_of is true for it.
bool allDigits(const QByteArray& s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

QByteArray line(const QByteArray& text)
{
    return text + '\n';
}

// The names include blanks, a double blank, colour codes and one too long for its status column.
// buildRoster() shuffles them, and slots past the end of the list become "Recruit" and the slot
// number.
const char* const kNames[] = {
    "Alice",
    "A Very Long Player Name",
    "Sgt Rock",
    "^1Red^7 Baron",
    "Pvt Ryan",
    "Doc",
    "Lt Dan",
    "Big Al",
    "Major  Pain",
    "x",
    "Hans im Glueck",
    "Bob the Builder",
    "Easy Company",
    "Mad Max",
    "Kilroy",
    "Cpl Punishment",
    "Gunny",
    "Tex",
    "Rosie the Riveter",
    "Smiley",
    "Dusty",
    "Ace of Spades",
    "Pfc Jones",
    "Nomad",
};

} // namespace

// The length is 4 bytes of 0xFF, the 0x01 and the 6 characters of print and its newline, 11 in
// all. The \x01 escape ends at the p, which is not a hex digit.
QByteArray replyHeader()
{
    return QByteArray("\xFF\xFF\xFF\xFF\x01print\n", 11);
}

// Cuts by length without looking for the header, so it expects datagrams in the form packReply()
// builds.
QByteArray replyText(const QByteArray& datagram)
{
    return datagram.mid(replyHeader().size());
}

// Sends the buffer off before a print that does not fit, so a print is split only when it is
// longer than textLimit by itself. With a limit of 10, prints of 6, 6 and 25 characters give
// datagrams of 6, 6, 10, 10 and 5. The limit leaves out the header and must be at least 1, or the
// loop would not advance.
QList<QByteArray> packReply(const QList<QByteArray>& prints, int textLimit)
{
    QList<QByteArray> datagrams;
    QByteArray buffer;
    for (QByteArray rest : prints) {
        while (!rest.isEmpty()) {
            if (!buffer.isEmpty() && buffer.size() + rest.size() > textLimit) {
                datagrams.append(replyHeader() + buffer);
                buffer.clear();
            }
            const qsizetype take = qMin(rest.size(), textLimit - buffer.size());
            buffer.append(rest.left(take));
            rest.remove(0, take);
        }
    }
    // No prints still make one datagram with the header alone, which is the answer to a command
    // that has nothing to say.
    if (!buffer.isEmpty() || datagrams.isEmpty())
        datagrams.append(replyHeader() + buffer);
    return datagrams;
}

// Returns the same list on each call, so begin() and end() from separate calls can be paired, as
// loadMap() does.
const QStringList& SimGame::stockMaps()
{
    static const QStringList maps = {
        QStringLiteral("obj/obj_team1"), QStringLiteral("obj/obj_team2"), QStringLiteral("obj/obj_team3"),
        QStringLiteral("obj/obj_team4"), QStringLiteral("obj/renan"),     QStringLiteral("obj/stlo"),
        QStringLiteral("dm/mohdm1"),     QStringLiteral("dm/mohdm2"),     QStringLiteral("dm/mohdm3"),
        QStringLiteral("dm/mohdm4"),     QStringLiteral("dm/mohdm5"),     QStringLiteral("dm/mohdm6"),
        QStringLiteral("dm/mohdm7"),
    };
    return maps;
}

// Takes packed datagrams, not prints, and finds the banner only if the first datagram holds it
// whole.
bool SimGame::isLevelLoad(const QList<QByteArray>& replies)
{
    if (replies.isEmpty())
        return false;
    const QByteArray text = replyText(replies.constFirst());
    return text.startsWith(kMapLoadBanner) || text.startsWith(kRestartBanner);
}

// The cvars have to exist before buildRoster(), which reads sv_maxclients to cap the players. The
// text limit is at least 1, which packReply() needs, and at most kReplyTextLimit.
SimGame::SimGame(const SimOptions& options)
    : m_password(options.password)
    , m_map(options.map)
    , m_replyTextLimit(qBound(1, options.replyTextLimit, kReplyTextLimit))
    , m_random(options.seed)
{
    addCvar(QStringLiteral("sv_maxclients"), QString::number(qBound(1, options.maxClients, 64)), QStringLiteral("1"),
            true);
    addCvar(QStringLiteral("sv_privateClients"), QString::number(qMax(0, options.privateClients)), QStringLiteral("0"));
    addCvar(QStringLiteral("sv_maplist"), options.mapList, QString());
    addCvar(QStringLiteral("sv_privatePassword"), QString(), QString());
    addCvar(QStringLiteral("password"), QString(), QString());
    addCvar(QStringLiteral("g_gametype"), QStringLiteral("4"), QStringLiteral("1"), true);
    addCvar(QStringLiteral("timelimit"), QStringLiteral("20"), QStringLiteral("0"));
    addCvar(QStringLiteral("roundlimit"), QStringLiteral("5"), QStringLiteral("0"));
    addCvar(QStringLiteral("g_teamdamage"), QStringLiteral("0"), QStringLiteral("0"));
    addCvar(QStringLiteral("dmflags"), QStringLiteral("0"), QStringLiteral("0"));
    buildRoster(options.players);
}

void SimGame::addCvar(const QString& name, const QString& value, const QString& def, bool latched)
{
    Cvar c;
    c.name = name;
    c.value = value;
    c.defaultValue = def;
    c.latchedOnMap = latched;
    m_cvars.append(c);
}

// The result points into m_cvars and holds only until that list changes.
SimGame::Cvar* SimGame::findCvar(const QString& name)
{
    for (Cvar& c : m_cvars) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

const SimGame::Cvar* SimGame::findCvar(const QString& name) const
{
    return const_cast<SimGame*>(this)->findCvar(name);
}

// An unknown name and an empty cvar look the same here, and both read as 0 through toInt().
QString SimGame::cvar(const QString& name) const
{
    const Cvar* c = findCvar(name);
    return c ? c->value : QString();
}

// The roles sit on fixed slots so that tests and demonstrations can rely on them; the seed picks
// names, pings, scores and ports.
void SimGame::buildRoster(int players)
{
    QList<QByteArray> names;
    for (const char* n : kNames)
        names.append(n);
    // A Fisher-Yates shuffle: bounded(i + 1) can return i itself, so a name may stay in place, and
    // no entry is used twice.
    for (qsizetype i = names.size() - 1; i > 0; --i)
        names.swapItemsAt(i, m_random.bounded(int(i + 1)));

    const int count = qBound(0, players, cvar(QStringLiteral("sv_maxclients")).toInt());
    for (int slot = 0; slot < count; ++slot) {
        SimPlayer p;
        p.slot = slot;
        p.name = slot < names.size() ? names[slot] : "Recruit " + QByteArray::number(slot);
        p.score = m_random.bounded(31);
        p.ping = 30 + m_random.bounded(150);
        p.jitter = 10 + m_random.bounded(30);
        p.lastMsg = quint32(m_random.bounded(100));
        p.qport = 1 + m_random.bounded(65535);
        // bounded(64511) gives 0 to 64510, so ports run from 1024 to 65534.
        const QByteArray port = QByteArray::number(1024 + m_random.bounded(64511));
        if (slot == 3)
            p.address = "10.0.0.7:" + port;
        else if (slot == 6)
            p.address = "10.0.0.70:" + port;
        else if (slot % 2)
            p.address
                = "10.1." + QByteArray::number(slot) + '.' + QByteArray::number(2 + m_random.bounded(250)) + ':' + port;
        else
            p.address = "127.0.0.1:" + port;
        p.rate = p.address.startsWith("127.") ? 99999 : 25000;
        // With a jitter of 0 movePings() passes this player over, so the ping stays at 9999.
        if (slot == 1) {
            p.ping = 9999;
            p.jitter = 0;
        } else if (slot == 2) {
            p.state = SimPlayer::Connecting;
            p.score = 0;
            p.lastMsg = 1450;
        } else if (slot == 4) {
            p.state = SimPlayer::Zombie;
            p.lastMsg = 1600;
        }
        m_roster.append(p);
        m_usedAddresses.insert(p.address);
    }
}

// Sets the clock and applies what has fallen due. Expired zombies go first, so that their slots
// are free for players joining in the same call. A negative until means no time limit.
void SimGame::setTime(qint64 ms)
{
    m_now = ms;
    m_roster.removeIf(
        [ms](const SimPlayer& p) { return p.state == SimPlayer::Zombie && p.until >= 0 && p.until <= ms; });
    for (SimPlayer& p : m_roster) {
        if (p.state == SimPlayer::Connecting && p.until >= 0 && p.until <= ms) {
            p.state = SimPlayer::Active;
            p.until = -1;
        }
    }
    while (true) {
        const auto due = std::find_if(m_joiners.begin(), m_joiners.end(), [ms](const Joiner& j) { return j.at <= ms; });
        if (due == m_joiners.end())
            break;
        // Copied before the erase, which invalidates the iterator; the next round searches afresh.
        // Due joiners enter in the order they were queued, not by their times, and one who finds
        // no free slot is dropped.
        const Joiner joiner = *due;
        m_joiners.erase(due);
        join(joiner.name, joiner.ip);
    }
}

// Takes the lowest slot that no roster entry holds, and returns -1 when there is none. Zombies
// count as holders. The player is appended, so m_roster need not be in slot order.
int SimGame::join(const QByteArray& name, const QByteArray& ip)
{
    const int slotCount = cvar(QStringLiteral("sv_maxclients")).toInt();
    int slot = 0;
    while (slot < slotCount
           && std::any_of(m_roster.begin(), m_roster.end(), [slot](const SimPlayer& p) { return p.slot == slot; }))
        ++slot;
    if (slot >= slotCount)
        return -1;
    SimPlayer p;
    p.slot = slot;
    p.name = name;
    p.state = SimPlayer::Connecting;
    // Counted from the current clock, not from the time the join was due, so a long jump in
    // setTime() still leaves the player connecting for kConnectingMs.
    p.until = m_now + kConnectingMs;
    p.ping = 30 + m_random.bounded(150);
    p.jitter = 10 + m_random.bounded(30);
    p.lastMsg = 1450;
    p.qport = 1 + m_random.bounded(65535);
    QByteArray host = ip;
    if (host.isEmpty()) {
        ++m_freshIps;
        host = "10.2." + QByteArray::number(m_freshIps / 250) + '.' + QByteArray::number(m_freshIps % 250 + 1);
    }
    // A client that joins again, even from the same machine, comes from another port.
    do
        p.address = host + ':' + QByteArray::number(1024 + m_random.bounded(64511));
    while (m_usedAddresses.contains(p.address));
    m_usedAddresses.insert(p.address);
    p.rate = p.address.startsWith("127.") ? 99999 : 25000;
    m_roster.append(p);
    return slot;
}

void SimGame::joinAt(qint64 ms, const QByteArray& name, const QByteArray& ip)
{
    m_joiners.append({ms, name, ip});
    // Repeats the current time, so that a join already due happens at once.
    setTime(m_now);
}

// Called by status() and not by setTime(), so pings change with each table asked for, not with
// time.
void SimGame::movePings()
{
    for (SimPlayer& p : m_roster) {
        if (p.state != SimPlayer::Active || p.jitter == 0)
            continue;
        // The + 1 makes the range symmetric, as bounded() leaves out its upper limit: a jitter of
        // 10 moves the ping by -10 to 10. The clamp keeps repeated steps within 5 to 400.
        p.ping = qBound(5, p.ping + m_random.bounded(-p.jitter, p.jitter + 1), 400);
        p.lastMsg = quint32(m_random.bounded(100));
    }
}

SimGame::Request SimGame::parseRequest(const QByteArray& datagram)
{
    Request r;
    if (datagram.size() < 5 || !datagram.startsWith("\xFF\xFF\xFF\xFF"))
        return r;
    // The fifth byte is skipped unread.
    QByteArray text = datagram.mid(5);
    // The text ends at the first newline or zero byte; one that is absent counts as the end of the
    // data.
    const qsizetype end = std::min(text.indexOf('\n') < 0 ? text.size() : text.indexOf('\n'),
                                   text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
    // Each percent sign becomes a dot before the words are split, so this reaches the password as
    // well as the command.
    text = text.left(qMin<qsizetype>(end, kMaxRequestChars)).replace('%', '.');

    const QList<QByteArray> words = tokenize(text);
    if (words.isEmpty() || words[0].toLower() != "rcon")
        return r;
    r.isRcon = true;
    r.password = words.value(1);

    // The command is what follows the password word, taken raw so that its quotes survive.
    qsizetype i = text.indexOf(words[0]) + words[0].size();
    while (i < text.size() && text[i] == ' ')
        ++i;
    // A quoted password may contain blanks, so it is skipped up to its closing quote; without one,
    // no command is left. From rcon "my pass" say "a  b" the command is say "a  b".
    if (i < text.size() && text[i] == '"') {
        i = text.indexOf('"', i + 1);
        i = i < 0 ? text.size() : i + 1;
    } else {
        while (i < text.size() && text[i] != ' ')
            ++i;
    }
    while (i < text.size() && text[i] == ' ')
        ++i;
    r.command = text.mid(i).left(kMaxCommandChars);
    return r;
}

// With no password set on the server every request is refused, even one with an empty password.
// The comparison is by Latin-1 bytes and minds case.
bool SimGame::passwordAccepted(const Request& request) const
{
    return !m_password.isEmpty() && request.password == m_password.toLatin1();
}

// An empty list means no answer at all and is kept for datagrams that are not rcon requests. The
// two refusals are packed with the default limit, not with m_replyTextLimit.
QList<QByteArray> SimGame::handleDatagram(const QByteArray& datagram)
{
    const Request r = parseRequest(datagram);
    if (!r.isRcon)
        return {};
    if (m_password.isEmpty())
        return packReply({line("No rconpassword set on the server.")});
    if (!passwordAccepted(r))
        return packReply({line("Bad rconpassword.")});
    return packReply(execute(r.command), m_replyTextLimit);
}

// Splits the line as execute() does, so both see the same command name. A blank line gives an
// empty one.
QByteArray SimGame::commandName(const QByteArray& line)
{
    return tokenize(line).value(0).toLower();
}

QList<QByteArray> SimGame::execute(const QByteArray& commandLine)
{
    const QList<QByteArray> words = tokenize(commandLine);
    if (words.isEmpty())
        return {};
    const QByteArray name = words[0].toLower();
    const QList<QByteArray> args = words.mid(1);
    const bool running = !m_map.isEmpty();
    // These need a loaded map. The map command is not among them because it is what starts a game,
    // and cvars can be read and set without one.
    static const QList<QByteArray> needRunning = {"status", "dumpuser", "clientkick", "say", "restart"};
    if (needRunning.contains(name) && !running)
        return {line("Server is not running.")};
    if (name == "status")
        return status();
    if (name == "dumpuser")
        return dumpUser(args);
    if (name == "clientkick")
        return clientKick(args);
    if (name == "say")
        return say(args);
    if (name == "map")
        return loadMap(args);
    if (name == "restart")
        return restart();
    // Tried last, so a command would win over a cvar of the same name.
    if (Cvar* c = findCvar(QString::fromLatin1(words[0])))
        return cvarCommand(*c, args);
    return {}; // unknown: the header alone
}

QList<QByteArray> SimGame::statusRowPrints(const SimPlayer& p)
{
    QByteArray ping = p.state == SimPlayer::Connecting ? QByteArray("CNCT")
        : p.state == SimPlayer::Zombie                 ? QByteArray("ZMBI")
                                                       : QByteArray::number(qBound(0, p.ping, 9999));
    char head[64];
    std::snprintf(head, sizeof head, "%3d %5d %4s ", p.slot, p.score, ping.constData());
    // The name is printed raw, then at least one blank, padded to 16 columns in all.
    QByteArray name = p.state == SimPlayer::Zombie ? QByteArray() : p.name;
    name.append(' ');
    // A long name is not cut but pushes the later columns to the right: the 23 characters of "A
    // Very Long Player Name" take 24 columns with the blank.
    while (name.size() < 16)
        name.append(' ');
    char tail[128];
    std::snprintf(tail, sizeof tail, "%7u %-21s %5d %5d\n", p.lastMsg, p.address.constData(), p.qport, p.rate);
    return {QByteArray(head), name, QByteArray(tail)};
}

QByteArray SimGame::statusRow(const SimPlayer& p)
{
    return statusRowPrints(p).join();
}

QList<QByteArray> SimGame::status()
{
    // Comes before the roster is copied, so the table shows the new pings.
    movePings();
    QList<QByteArray> out;
    out.append(line("map: " + m_map.toLatin1()));
    out.append("num score ping name            lastmsg address               qport rate  \n");
    out.append("--- ----- ---- --------------- ------- --------------------- ----- ----- \n");
    // Sorts a copy, since join() appends players whatever their slot and m_roster keeps its own
    // order.
    QList<SimPlayer> rows = m_roster;
    std::sort(rows.begin(), rows.end(), [](const SimPlayer& a, const SimPlayer& b) { return a.slot < b.slot; });
    // A row is printed in pieces, so a table that overflows a datagram can be split inside a row.
    for (const SimPlayer& p : rows)
        out.append(statusRowPrints(p));
    out.append("\n");
    return out;
}

// Prints the cvar without arguments and sets it with them. A latched one keeps its value and
// stores the new one as pending: after changing sv_maxclients from 20 to 32, it still prints 20,
// with 32 on the latched line, until loadMap() takes it over.
QList<QByteArray> SimGame::cvarCommand(Cvar& c, const QList<QByteArray>& args)
{
    if (args.isEmpty()) {
        QByteArray text = "\"" + c.name.toLatin1() + "\" is:\"" + c.value.toLatin1() + "\"";
        if (c.value.compare(c.defaultValue, Qt::CaseInsensitive) == 0)
            text += ", the default";
        else
            text += " default:\"" + c.defaultValue.toLatin1() + "\"";
        QList<QByteArray> out {line(text)};
        if (c.hasPending)
            out.append(line("latched: \"" + c.pending.toLatin1() + "\""));
        return out;
    }
    const QString value = QString::fromLatin1(joinArgs(args));
    if (!c.latchedOnMap) {
        c.value = value;
        return {};
    }
    // Setting the value already in force withdraws a pending change.
    if (value == c.value) {
        c.hasPending = false;
        c.pending.clear();
        return {};
    }
    // Asking again for the pending value prints nothing, so the notice is not repeated.
    if (c.hasPending && value == c.pending)
        return {};
    c.hasPending = true;
    c.pending = value;
    return {line(c.name.toLatin1() + " will be changed upon restarting.")};
}

// Returns a pointer into m_roster that holds only until the roster changes, or null. Zombies are
// passed over.
SimPlayer* SimGame::playerByHandle(const QByteArray& handle)
{
    // Digits are tried as a slot first. If no live player has that slot, the search goes on to
    // names, so a player called 7 can still be found.
    if (allDigits(handle)) {
        for (SimPlayer& p : m_roster) {
            if (p.slot == handle.toInt() && p.state != SimPlayer::Zombie)
                return &p;
        }
    }
    for (SimPlayer& p : m_roster) {
        if (p.state == SimPlayer::Zombie)
            continue;
        // Case is ignored, and the name matches raw or without its colours: "^1Red^7 Baron"
        // answers to red baron. Of equal names the first in the roster is taken.
        if (qstricmp(p.name.constData(), handle.constData()) == 0
            || qstricmp(stripColours(p.name).constData(), handle.constData()) == 0)
            return &p;
    }
    return nullptr;
}

QList<QByteArray> SimGame::dumpUser(const QList<QByteArray>& args)
{
    // Exactly one word is expected, so a name with blanks has to come in quotes.
    if (args.size() != 1)
        return {line("Usage: dumpuser <userid>")};
    const SimPlayer* p = playerByHandle(args[0]);
    if (!p)
        return {line("Player " + args[0] + " is not on the server")};
    const QList<std::pair<QByteArray, QByteArray>> info = {
        {"ip", p->address},
        {"name", p->name},
        {"rate", QByteArray::number(p->rate)},
        {"snaps", "20"},
        {"dm_playermodel", "american_army"},
    };
    QList<QByteArray> out {"userinfo\n", "--------\n"};
    for (const auto& [key, value] : info)
        out.append(key.leftJustified(20, ' ') + " : " + value + '\n');
    return out;
}

QList<QByteArray> SimGame::clientKick(const QList<QByteArray>& args)
{
    if (args.size() != 1)
        return {line("Usage: clientkick <client number>")};
    // Unlike dumpuser, this takes no names.
    if (!allDigits(args[0]))
        return {line("Bad slot number: " + args[0])};
    const int slot = args[0].toInt();
    // Checks against the value in force; a latched sv_maxclients does not count yet.
    if (slot >= cvar(QStringLiteral("sv_maxclients")).toInt())
        return {line("Bad client slot: " + QByteArray::number(slot))};
    const auto it
        = std::find_if(m_roster.begin(), m_roster.end(), [slot](const SimPlayer& p) { return p.slot == slot; });
    if (it == m_roster.end())
        return {line("Client " + QByteArray::number(slot) + " is not active")};
    // The client goes, and leaves a zombie that holds the slot for a while; kicking a zombie does
    // nothing and says nothing.
    if (it->state == SimPlayer::Zombie)
        return {};
    it->state = SimPlayer::Zombie;
    // The entry stays in the roster until setTime() reaches this moment, so join() cannot give the
    // slot away earlier.
    it->until = m_now + kZombieMs;
    // Each \\n prints a backslash and an n inside the quoted text; the real line end comes from
    // line().
    return {
        line("broadcast: print \"" + it->name + " was kicked\\n\""),
        line("broadcast: print \"" + it->name + " left the game\\n\""),
    };
}

QList<QByteArray> SimGame::say(const QList<QByteArray>& args)
{
    if (args.isEmpty())
        return {};
    const QByteArray text = joinArgs(args);
    // The literal is broken after \x02 because a hex escape takes in every hex digit that follows,
    // and the c of console is one.
    return {line("console: " + text),
            line("broadcast: print \"\x02"
                 "console: "
                 + text + "\\n\"")};
}

QList<QByteArray> SimGame::loadMap(const QList<QByteArray>& args)
{
    if (args.isEmpty())
        return {line("Usage: map <mapname>")};
    const QString wanted = QString::fromLatin1(args[0]);
    const auto it = std::find_if(stockMaps().begin(), stockMaps().end(),
                                 [&](const QString& m) { return m.compare(wanted, Qt::CaseInsensitive) == 0; });
    // Returns before anything has changed, so a wrong name leaves the map, cvars and players as
    // they were.
    if (it == stockMaps().end())
        return {line("Can't find map maps/" + args[0] + ".bsp")};

    // A new map takes the latched values, and players beyond a smaller slot count are gone.
    for (Cvar& c : m_cvars) {
        if (c.hasPending) {
            c.value = c.pending;
            c.hasPending = false;
            c.pending.clear();
        }
    }
    // Read after the latched values have moved in, so a smaller sv_maxclients takes effect with
    // this very load: at 16, players in slots 16 and up are removed.
    const int slotCount = qBound(1, cvar(QStringLiteral("sv_maxclients")).toInt(), 64);
    m_roster.removeIf([slotCount](const SimPlayer& p) { return p.slot >= slotCount; });
    // Takes the spelling from the list, whatever case was typed.
    m_map = *it;

    const QByteArray map = m_map.toLatin1();
    QList<QByteArray> out;
    out.append(kMapLoadBanner);
    out.append(line("Server: " + map));
    out.append(line("Loading maps/" + map + ".bsp"));
    // Enough lines that the log does not fit one datagram, as on a real load.
    for (int i = 0; i < 160; ++i) {
        out.append(line("  precaching textures/" + map + "/surface_" + QByteArray::number(i).rightJustified(3, '0')
                        + ".tga (" + QByteArray::number(1024 + i * 37) + " bytes)"));
    }
    out.append("-----------------------------------\n");
    out.append(line(QByteArray::number(m_roster.size()) + " clients reconnected"));
    return out;
}

// Leaves roster, cvars and map alone and returns only the text, whose banner makes isLevelLoad()
// count it as a load.
QList<QByteArray> SimGame::restart()
{
    // Latched values wait for the next map load.
    return {kRestartBanner, line("Server: " + m_map.toLatin1())};
}

} // namespace keldrin::sim
