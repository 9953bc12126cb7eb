// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ReplyIntake.h"

#include "link/ResendRule.h"
#include "link/SendQueue.h"
#include "link/WindowState.h"
#include "platform/CodePage.h"
#include "players/PingHistory.h"
#include "players/StatusTable.h"
#include "session/AutoKick.h"

#include <QStringView>
#include <algorithm>
#include <exception>
#include <vector>

namespace keldrin {

namespace {
constexpr qsizetype kHeaderLength = 11;
const QString kGameWindowTitle = QStringLiteral("Medal of Honor Allied Assault");
const QString kCrLf = QStringLiteral("\r\n");

// The reply's own text starts after the header; a reply shorter than the compared text fails.
bool replyStartsWith(const QString& replyText, QLatin1String word)
{
    return QStringView(replyText).mid(kHeaderLength).startsWith(word);
}

// No status table of a server with the most slots a server allows comes near this; past it, what is
// gathered is no table.
constexpr qsizetype kMaxTableChars = 1 << 20;

// The slots that more than one row of a status table names. The server lists each slot once, but it
// prints names raw: a name that holds a line feed makes the rest of its row read as a row of another
// slot, one that carries its own player's address.
QSet<qint16> slotsListedTwice(QStringView text, qint32 breaks, qint16 slotCount)
{
    // A slot outside the list ends the table where its row stands: only the list's slots are counted.
    std::vector<bool> seen(size_t(std::max<qint16>(slotCount, 0)));
    QSet<qint16> twice;
    qsizetype at = 0;
    for (qint32 line = 0; line < breaks - 1; ++line) {
        const qsizetype end = text.indexOf(kCrLf, at);
        const QStringView current = text.mid(at, end - at);
        at = end + kCrLf.size();
        if (line < 4)
            continue;
        if (current.isEmpty())
            break;
        qsizetype first = 0;
        while (first < current.size() && current.at(first) == u' ')
            ++first;
        qsizetype last = current.indexOf(u' ', first);
        if (last < 0)
            last = current.size();
        const std::optional<qint16> slot = slotNumber(current.mid(first, last - first));
        if (!slot || *slot < 0 || size_t(*slot) >= seen.size())
            continue;
        if (seen[size_t(*slot)])
            twice.insert(*slot);
        seen[size_t(*slot)] = true;
    }
    return twice;
}

// The pieces of the text cut at double quotes: the second (the key) and the fourth (the value).
// A piece that the text does not have stays empty.
struct QuotedPieces
{
    std::optional<QString> key;
    std::optional<QString> value;
};

QuotedPieces quotedPieces(const QString& text)
{
    QuotedPieces pieces;
    const qsizetype q1 = text.indexOf(u'"');
    if (q1 < 0)
        return pieces;
    const qsizetype q2 = text.indexOf(u'"', q1 + 1);
    pieces.key = text.mid(q1 + 1, q2 < 0 ? -1 : q2 - q1 - 1);
    if (q2 < 0)
        return pieces;
    const qsizetype q3 = text.indexOf(u'"', q2 + 1);
    if (q3 < 0)
        return pieces;
    const qsizetype q4 = text.indexOf(u'"', q3 + 1);
    pieces.value = text.mid(q3 + 1, q4 < 0 ? -1 : q4 - q3 - 1);
    return pieces;
}

std::optional<qint16> cvarNumber(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    bool ok = false;
    const short n = value->toShort(&ok);
    if (!ok)
        return std::nullopt;
    return qint16(n);
}

bool sameKey(const QString& key, QLatin1String name)
{
    return key.compare(name, Qt::CaseInsensitive) == 0;
}
} // namespace

const QString ReplyIntake::kConnectionError
    = QStringLiteral("There was a connection error.\r\nCheck your internet connecting and/or firewall");

ReplyIntake::ReplyIntake(WindowState& state, SendQueue& queue, ReplyHost& host)
    : st(state)
    , m_queue(queue)
    , m_host(host)
{
}

ReplyIntake::Outcome ReplyIntake::handleDatagram(const QByteArray& datagram)
{
    m_consoleChange = {};
    QString crlfText;
    try {
        st.replyText = CodePage::toUnicode(datagram);
        crlfText = QString(st.replyText).replace(u'\n', kCrLf);
    } catch (const std::exception&) {
        pairWithHead(std::nullopt, false);
        return Outcome::ConsoleFailed;
    }

    const bool startsTable = replyStartsWith(st.replyText, QLatin1String("map:"));
    const bool continuesTable = !startsTable && !m_tablePart.isEmpty();
    const std::optional<QString> wholeTable = assembleStatusTable(crlfText, startsTable);
    pairWithHead(wholeTable, startsTable || continuesTable);
    if (wholeTable) {
        dropKicksOfChangedSlots(*wholeTable);
        m_lastWholeTable = *wholeTable;
        ++m_wholeTables;
    }

    try {
        m_consoleChange = m_console.appendReply(st.replyText);
    } catch (const std::exception&) {
        return Outcome::ConsoleFailed;
    }

    handleCvar(crlfText);
    if (startsTable)
        ParseStatus(crlfText);
    if (replyStartsWith(st.replyText, QLatin1String("userinfo")))
        m_host.showUserInfo(st.replyText);
    return Outcome::Handled;
}

std::optional<QString> ReplyIntake::assembleStatusTable(const QString& crlfText, bool startsTable)
{
    // The server sends the parts of a long reply back to back, each with its own header: what follows
    // a table that lacks its closing empty line is the rest of it.
    if (startsTable) {
        m_tablePart = crlfText;
    } else if (!m_tablePart.isEmpty()) {
        QString rest = st.replyText.mid(kHeaderLength);
        m_tablePart += rest.replace(u'\n', kCrLf);
    } else {
        return std::nullopt;
    }
    if (isWholeStatusTable(m_tablePart))
        return std::exchange(m_tablePart, QString());
    if (m_tablePart.size() > kMaxTableChars)
        m_tablePart.clear();
    return std::nullopt;
}

void ReplyIntake::pairWithHead(const std::optional<QString>& wholeTable, bool partOfTable)
{
    // The pairing rule of the queue decides whether the head goes: only a head that was sent.
    if (!m_queue.checkingHead()) {
        m_queue.RemoveFirst();
        return;
    }
    // A status query went out to check the head: its table decides once it is whole, judged against the
    // last whole table before it. Meanwhile the query goes again on every tick, in case the rest of the
    // table is lost. Any other reply is the head's own, late.
    if (wholeTable) {
        if (statusShowsItRan(*m_queue.head(), *wholeTable, m_lastWholeTable))
            m_queue.RemoveFirst();
        else
            m_queue.headDidNotRun(); // a second table must agree first
    } else if (!partOfTable) {
        m_queue.RemoveFirst();
    }
}

void ReplyIntake::dropKicksOfChangedSlots(const QString& wholeTable)
{
    // A kick names a slot, not a player: one queued for someone who has since left would reach whoever
    // sits there now. The sent head is left to its reply or its check.
    // Who held the slots in this table is kept for the next one, to be compared without reading this
    // table again; it is only ever read here, and only while kicks wait.
    std::optional<TableOccupants> before = std::exchange(m_lastOccupants, std::nullopt);
    if (!m_queue.holdsKicks() || m_lastWholeTable.isEmpty())
        return;
    if (!before)
        before.emplace(m_lastWholeTable);
    const TableOccupants& now = m_lastOccupants.emplace(wholeTable);
    std::vector<int> doomed;
    for (int i = m_queue.headSent() ? 1 : 0; i < m_queue.size(); ++i) {
        const std::optional<qint16> slot = m_queue.kickedSlotAt(i);
        if (!slot || !slotChangedHands(*slot, now, *before))
            continue;
        if (i - 1 >= (m_queue.headSent() ? 1 : 0) && announcesKick(m_queue.at(i - 1)))
            doomed.push_back(i - 1);
        doomed.push_back(i);
    }
    m_queue.removeLines(doomed);
}

void ReplyIntake::handleCvar(const QString& crlfText)
{
    // Only the answer to a bare cvar name starts with its quoted name. Other replies can quote texts
    // that players choose (a name in a status table), which must never pass for a cvar value.
    if (!replyStartsWith(st.replyText, QLatin1String("\"")))
        return;
    const QuotedPieces pieces = quotedPieces(crlfText);
    if (!pieces.key)
        return;
    st.replyKey = *pieces.key;

    // The server prints a cvar's name as it was first spelled, which a command line can change
    // ("sv_privateclients"); its cvar names ignore case, so the keys do too.
    if (sameKey(st.replyKey, QLatin1String("sv_privateClients"))) {
        if (const auto n = cvarNumber(pieces.value))
            st.privateClients = *n;
    } else if (sameKey(st.replyKey, QLatin1String("sv_maxclients"))) {
        const auto n = cvarNumber(pieces.value);
        if (!n)
            return;
        // No slot count can be negative; such a value empties the list like 0 does.
        st.maxClients = std::max<qint16>(*n, 0);
        st.pingHistory = PingHistory::build(st.maxClients);
        InitList(st.maxClients);
    } else if (sameKey(st.replyKey, QLatin1String("sv_maplist"))) {
        if (!pieces.value)
            return;
        st.mapListReply = *pieces.value;
        FillMapList();
    }
}

void ReplyIntake::FillMapList()
{
    m_mapList.entries.clear();
    m_mapList.selected = -1;
    ++m_mapList.revision;

    // Only blanks are trimmed and only single blanks cut, so two in a row give an empty entry.
    qsizetype first = 0;
    qsizetype last = st.mapListReply.size();
    while (first < last && st.mapListReply.at(first) == u' ')
        ++first;
    while (last > first && st.mapListReply.at(last - 1) == u' ')
        --last;
    st.mapListReply = st.mapListReply.mid(first, last - first);
    if (st.mapListReply.isEmpty())
        return;
    for (QStringView piece : QStringView(st.mapListReply).tokenize(u' ')) {
        if (m_mapList.entries.size() == MapListState::kMaxEntries)
            break;
        m_mapList.entries.append(piece.toString());
    }
}

bool ReplyIntake::InitList(qint16 sv_maxclients)
{
    return m_players.InitList(sv_maxclients, st.privateClients);
}

void ReplyIntake::ParseStatus(const QString& text)
{
    if (m_host.stopWhenInGame() && m_host.foregroundWindowTitle() == kGameWindowTitle)
        return;
    if (!InitList(st.maxClients))
        return;
    ++m_tablesRead;

    // Rows are the lines from 4 up to the one before the closing empty line: lines 4 to B-2, where
    // B counts the line breaks. A table that lacks the closing empty line loses its last row.
    const qint32 breaks = fCount(text, kCrLf);
    const QSet<qint16> listedTwice = slotsListedTwice(text, breaks, st.maxClients);
    QStringView rest(text);
    std::optional<RowRules> rules; // read from the window once, when the first row needs them
    for (qint32 line = 0; line < breaks - 1; ++line) {
        const qsizetype end = rest.indexOf(kCrLf);
        const QStringView current = rest.left(end);
        rest = rest.mid(end + kCrLf.size());
        if (line < 4)
            continue;
        if (!ParseStatusRow(current, rules, listedTwice))
            return;
    }
    if (const auto map = statusMapName(text))
        selectMap(*map);
}

bool ReplyIntake::ParseStatusRow(QStringView line, std::optional<RowRules>& rules, const QSet<qint16>& listedTwice)
{
    const std::optional<StatusLine> cut = cutStatusLine(line);
    if (!cut)
        return false;
    const std::optional<qint16> slot = slotNumber(cut->slotText);
    if (!slot || !m_players.Add2List(*slot, cut->ping, cut->name, cut->ip))
        return false;
    if (!rules)
        rules.emplace(RowRules {BanList(m_host.bans()), PingRule {m_host.minPingText(), m_host.highPingKick()}});
    // One of the rows is not the slot's own, and nothing tells which: neither may kick or strike. A
    // ping that is no number still ends the table, as it does for every other row.
    if (listedTwice.contains(*slot))
        return rules->ping.limit && wholeNumber(cut->ping);
    const bool zombie = cut->state == StatusLine::State::Zombie;
    KickIfBanned(st, m_queue, rules->bans, cut->ip, cut->name, *slot, zombie);
    return KickIfHighPing(st, m_queue, rules->ping, cut->ping, cut->name, *slot, zombie);
}

void ReplyIntake::selectMap(const QString& name)
{
    // An exact match first; the list box would also take an entry that differs in letter case.
    qsizetype found = m_mapList.entries.indexOf(name);
    if (found < 0) {
        for (qsizetype i = 0; i < m_mapList.entries.size() && found < 0; ++i) {
            if (m_mapList.entries.at(i).compare(name, Qt::CaseInsensitive) == 0)
                found = i;
        }
    }
    if (found < 0)
        return;
    m_mapList.selected = int(found);
    ++m_mapList.revision;
}

QString ReplyIntake::lastStatusMap() const
{
    return statusMapName(m_lastWholeTable).value_or(QString());
}

} // namespace keldrin
