// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Reply datagrams come from the network and from whoever can reach our port: the whole handling the
// window runs for each one (console, cvar replies, status table with its kicks, map list, user
// information) must survive any bytes, and text chosen by players must never shape a command.
//
// Input: four bytes of window state, then up to kMaxDatagrams datagrams separated by kSeparator, so
// that state (slots, ping strikes, the queue, the console) carries from one datagram to the next. A
// datagram that does not start with 0xFF gets the reply header put in front of it.
#include "Oracle.h"
#include "session/ReplyIntake.h"
#include "link/SendQueue.h"
#include "link/WindowState.h"
#include "players/PingHistory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace keldrin;

namespace {

constexpr int kMaxDatagrams = 16;
constexpr qsizetype kMaxInput = 70000; // scripts/fuzz's -max_len
const QByteArray kSeparator("\n@@\n");
const QByteArray kHeader("\xFF\xFF\xFF\xFF\x01print\n", 11);
const QString kGameTitle = QStringLiteral("Medal of Honor Allied Assault");
// Heads that wait for a status table to tell whether they ran, put in front by the fuzzer itself.
const QString kCheckedKick = QStringLiteral("clientkick 3");
const QString kCheckedMap = QStringLiteral("map dm/mohdm1");

[[noreturn]] void fail(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "fuzz_reply: invariant broken: %s [%s]\n", what, qPrintable(detail.left(300)));
    std::abort();
}

class Host : public ReplyHost
{
public:
    QString foregroundWindowTitle() override { return title; }
    bool stopWhenInGame() override { return check2; }
    bool highPingKick() override { return check1; }
    QString minPingText() override { return minPing; }
    QStringList bans() override { return banList; }
    void showUserInfo(const QString& dump) override
    {
        ++dumps;
        lastDump = dump;
    }

    QString title;
    bool check1 = false;
    bool check2 = false;
    QString minPing;
    QStringList banList;
    int dumps = 0;
    QString lastDump;
};

// The count of each slot may be 000 to 003; everything else is exactly what a fresh history holds.
// A history of 32,767 slots is some 360,000 characters, and one of many slots shares the text of a
// fresh one until a strike writes its own copy: while it shares, there is nothing to compare. Checked
// before each reply that may rebuild the history and once at the end, not after every reply, and
// without a copy of its own, which every strike would then have to copy again.
ORACLE void checkPingHistory(const WindowState& st)
{
    const QString fresh = PingHistory::build(st.maxClients);
    const qsizetype n = st.pingHistory.size();
    if (n != fresh.size())
        fail("ping history malformed", st.pingHistory);
    const QChar* got = st.pingHistory.constData();
    const QChar* want = fresh.constData();
    if (got == want || std::memcmp(got, want, size_t(n) * sizeof(QChar)) == 0)
        return;
    constexpr qsizetype kBlock = 4096;
    for (qsizetype block = 0; block < n; block += kBlock) {
        const qsizetype length = std::min(kBlock, n - block);
        if (std::memcmp(got + block, want + block, size_t(length) * sizeof(QChar)) == 0)
            continue;
        for (qsizetype i = block; i < block + length; ++i) {
            if (got[i] == want[i])
                continue;
            // Only the last digit of a count differs: "|00" before it, a marker or the end after it.
            const bool lastDigit = i >= 3 && want[i - 3] == u'|' && want[i - 2] == u'0' && want[i - 1] == u'0'
                && (i + 1 == n || want[i + 1] == u'\\');
            if (!lastDigit || got[i] < u'1' || got[i] > u'3')
                fail("ping history malformed", st.pingHistory.mid(std::max<qsizetype>(0, i - 20), 40));
        }
    }
}

// What the console gained is the reply with its line ends rewritten (LF as CR LF LF, CR as CR LF) and
// one CR LF after it: walked side by side with the reply rather than rewritten a second time.
ORACLE bool isRewrittenReply(QStringView appended, QStringView reply)
{
    const char16_t* out = appended.utf16();
    const char16_t* const outEnd = out + appended.size();
    const char16_t* const inEnd = reply.utf16() + reply.size();
    for (const char16_t* in = reply.utf16(); in != inEnd; ++in) {
        const char16_t c = *in;
        const char16_t* const expected = c == u'\n' ? u"\r\n\n" : c == u'\r' ? u"\r\n" : nullptr;
        if (!expected) {
            if (out == outEnd || *out++ != c)
                return false;
            continue;
        }
        for (const char16_t* e = expected; *e; ++e) {
            if (out == outEnd || *out++ != *e)
                return false;
        }
    }
    return outEnd - out == 2 && out[0] == u'\r' && out[1] == u'\n';
}

// A line the automatic kicks queued: the fixed words, a name with nothing that could end the text,
// the command or the line, and a number. Matched by hand: a regular expression allocated for every
// match, and its "$" let a line end through.
ORACLE bool plainText(QStringView text)
{
    for (const QChar c : text) {
        if (c == u'"' || c == u';' || c == u'\r' || c == u'\n')
            return false;
    }
    return true;
}

ORACLE bool isClientKick(QStringView command)
{
    constexpr QStringView kWord = u"clientkick ";
    if (!command.startsWith(kWord))
        return false;
    QStringView number = command.sliced(kWord.size());
    if (number.startsWith(u'-'))
        number = number.sliced(1);
    if (number.isEmpty())
        return false;
    for (const QChar c : number) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

ORACLE bool isBanSay(QStringView command)
{
    constexpr QStringView kFront = u"say \"kicking :";
    constexpr QStringView kBack = u" for Banned IP !\"";
    return command.size() >= kFront.size() + kBack.size() && command.startsWith(kFront) && command.endsWith(kBack)
        && plainText(command.sliced(kFront.size(), command.size() - kFront.size() - kBack.size()));
}

ORACLE bool isPingSay(QStringView command)
{
    constexpr QStringView kFront = u"say Kicking : ";
    constexpr QStringView kMiddle = u" for High ping of : ";
    if (!command.startsWith(kFront))
        return false;
    // The name stands unquoted here, where "//" would end the line.
    const QStringView rest = command.sliced(kFront.size());
    return plainText(rest) && rest.contains(kMiddle) && !rest.contains(u"//");
}

ORACLE void checkKickCommand(const QString& command)
{
    if (command == QLatin1String("status") || command == kCheckedMap)
        return;
    if (!isClientKick(command) && !isBanSay(command) && !isPingSay(command))
        fail("queued command out of shape", command);
}

// The lines a reply queued: what follows, at the end of the queue, the lines that were there before
// it. A reply takes lines away (the head, a repeated "status", a kick whose slot changed hands) and
// adds new ones at the end, so the lines that stay keep their order; they are told apart by their
// text's storage, which the copy taken before keeps alive.
ORACLE void checkNewCommands(const QStringList& before, const SendQueue& queue)
{
    int next = 0;
    for (const QString& line : before) {
        if (next < queue.size() && queue.at(next).constData() == line.constData())
            ++next;
    }
    for (int i = next; i < queue.size(); ++i)
        checkKickCommand(queue.at(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto flags = uint8_t(input.at(0));
    const auto slotByte = uint8_t(input.at(1));
    const auto pingByte = uint8_t(input.at(2));
    const auto banBits = uint8_t(input.at(3));

    WindowState st;
    SendQueue queue;
    Host host;
    ReplyIntake intake(st, queue, host);

    host.check1 = flags & 1;
    host.check2 = flags & 2;
    host.title = (flags & 4) ? kGameTitle : QStringLiteral("Terminal");
    host.minPing = (flags & 8) ? QStringLiteral("abc") : QString::number(pingByte * 4);
    static const char* const kBans[] = {"127.0.0.1", "10.0.0.5", "::1", "192.168.1.2", "", "0.0.0.0", "A", "x:1"};
    for (int i = 0; i < 8; ++i) {
        if (banBits & (1 << i))
            host.banList << QLatin1String(kBans[i]);
    }
    st.privateClients = qint16(slotByte >> 6);
    st.maxClients = qint16(slotByte & 0x3F);
    st.pingHistory = PingHistory::build(st.maxClients);
    intake.InitList(st.maxClients);

    int queued = 0; // entries the fuzzer itself put in
    // A kick or a map change whose reply did not come, checked with a status query: the replies that
    // follow decide whether it goes again.
    for (const auto& [bit, head] : {std::pair {64, kCheckedKick}, std::pair {128, kCheckedMap}}) {
        if (!(flags & bit))
            continue;
        queue.appendDirect(head);
        ++queued;
    }
    if (!queue.isEmpty() && (flags & 192)) {
        queue.markHeadSent();
        std::optional<SendQueue::Due> due;
        for (int tick = 0; tick < SendQueue::kLoadWaitTicks && !due; ++tick)
            due = queue.dueOnTick();
        if (!due || !due->checksHead)
            fail("a checked head was not checked");
        queue.markSent(*due);
    }

    QByteArrayView rest = QByteArrayView(input).sliced(4);
    // One buffer for every datagram: a fresh one would be two allocations each. It is as long as it will
    // ever need to be from the first input on: memory that an input leaves allocated makes libFuzzer run
    // that input again and then look for leaks, which costs more than the input itself.
    static QByteArray datagram(kMaxInput + kHeader.size(), Qt::Uninitialized);
    for (int n = 0; n < kMaxDatagrams && !rest.isEmpty(); ++n) {
        const qsizetype cut = rest.indexOf(kSeparator);
        const QByteArrayView piece = cut < 0 ? rest : rest.first(cut);
        rest = cut < 0 ? QByteArrayView() : rest.sliced(cut + kSeparator.size());
        datagram.resize(0);
        if (!piece.startsWith('\xFF'))
            datagram += kHeader;
        datagram += piece;

        // As the tick does: poll with "status" now and then and send the head.
        if (flags & 16) {
            queue.AddToQueue(QStringLiteral("status"));
            ++queued;
        }
        if (!queue.isEmpty() && (flags & 32) && !queue.checkingHead())
            queue.markHeadSent();
        const bool checking = queue.checkingHead();

        // The console before, kept as its length and a hash: a copy would make every append copy it.
        const qsizetype consoleBefore = intake.console().text().size();
        const size_t consoleHash = qHash(QStringView(intake.console().text()));
        const int dumpsBefore = host.dumps;
        // Copies, whose storage stays alive; the list keeps its capacity from one datagram to the next.
        static QStringList queueBefore;
        queueBefore.clear();
        for (int i = 0; i < queue.size(); ++i)
            queueBefore.append(queue.at(i));
        // Only a variable's reply can rebuild the history.
        if (datagram.size() > kHeader.size() && datagram.at(kHeader.size()) == '"')
            checkPingHistory(st);
        if (intake.handleDatagram(datagram) != ReplyIntake::Outcome::Handled)
            fail("console failed");

        // The console never grows past its cap; what was appended is exactly the rewritten reply.
        const ConsoleBuffer& console = intake.console();
        if (console.text().size() > ConsoleBuffer::kLimit)
            fail("console past its cap");
        const ConsoleBuffer::Change& change = intake.consoleChange();
        if (change.cleared ? !console.text().isEmpty()
                           : console.text().size() < consoleBefore
                    || qHash(QStringView(console.text()).left(consoleBefore)) != consoleHash
                    || !isRewrittenReply(QStringView(console.text()).mid(consoleBefore), st.replyText))
            fail("console change does not match");
        if (st.replyText.size() != datagram.size())
            fail("reply text lost bytes");

        // A user-information dump is shown exactly as received, and only for one.
        if (host.dumps != dumpsBefore) {
            if (host.dumps != dumpsBefore + 1 || host.lastDump != st.replyText
                || !st.replyText.mid(kHeader.size()).startsWith(QLatin1String("userinfo")))
                fail("user information shown wrongly");
        }

        if (st.maxClients < 0)
            fail("negative slot count");
        const int lines = intake.players().size();
        if (lines != 0 && lines != st.maxClients)
            fail("player list does not have one line per slot");

        const MapListState& maps = intake.mapList();
        if (maps.entries.size() > MapListState::kMaxEntries || maps.selected < -1
            || maps.selected >= maps.entries.size())
            fail("map list out of range");

        // A check ends with a reply only as the head going or staying to be sent again; a table that
        // shows the head did not run may leave the check waiting for a second one.
        if (checking && !queue.checkingHead() && queue.headSent())
            fail("a check ended with its head taken as sent");
        checkNewCommands(queueBefore, queue);
        queueBefore.clear(); // the copies would outlive the input; the capacity stays
        // The queue grows only by the fuzzer's polls and two lines per status row at most.
        if (queue.size() > queued + 2 * int(size))
            fail("queue grew beyond its rows");
    }
    checkPingHistory(st);
    return 0;
}
