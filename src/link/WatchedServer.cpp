// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WatchedServer.h"

#include "link/PasswordCommands.h"
#include "link/RconDatagram.h"
#include "link/RconLink.h"
#include "link/ResendRule.h"
#include "link/Scheduler.h"
#include "link/SendQueue.h"
#include "link/WindowState.h"
#include "platform/CodePage.h"
#include "players/AutoKick.h"

namespace keldrin {

namespace {
constexpr qsizetype kHeaderLength = 11;
constexpr qsizetype kLongestReplyShown = 200;

// A reply as one line of the log: its lines joined, control characters dropped, long ones cut.
QString replySummary(const QByteArray& datagram)
{
    QStringList lines;
    for (QString line : CodePage::toUnicode(datagram.mid(kHeaderLength)).split(u'\n')) {
        line.removeIf([](QChar c) { return c.unicode() < 0x20; });
        line = line.trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    if (lines.isEmpty())
        return QStringLiteral("(no reply text)");
    QString summary = lines.join(QLatin1String(" / "));
    if (summary.size() > kLongestReplyShown)
        summary = summary.left(kLongestReplyShown) + QStringLiteral("...");
    return summary;
}
} // namespace

/// The window's rules for the kicks and the status parse; a user-information dump has no box here,
/// its reply is logged like any other reply to a line sent to all.
class WatchedServer::Host : public ReplyHost
{
public:
    explicit Host(ReplyHost& rules)
        : m_rules(rules)
    {
    }
    QString foregroundWindowTitle() override { return m_rules.foregroundWindowTitle(); }
    bool stopWhenInGame() override { return m_rules.stopWhenInGame(); }
    bool highPingKick() override { return m_rules.highPingKick(); }
    QString minPingText() override { return m_rules.minPingText(); }
    QStringList bans() override { return m_rules.bans(); }
    void showUserInfo(const QString&) override { }

private:
    ReplyHost& m_rules;
};

/// One run of the link, from its start to a pause or a new target: what Go starts for the window.
struct WatchedServer::Link
{
    explicit Link(ReplyHost& host)
        : intake(state, queue, host)
    {
    }

    struct Kick
    {
        QString line;
        qint16 slot = 0;
        QString ip;
        QString reason;
    };

    WindowState state;
    SendQueue queue;
    ReplyIntake intake;
    LinkMonitor monitor;
    RconLink socket; // last: it goes first, before anything its signals reach
    int retryIn = 0; // ticks until a socket that failed is opened again
    QStringList forAll; // lines sent to all that wait for their reply
    QList<Kick> kicks; // automatic kicks queued and not yet answered
    std::optional<QString> answeredHead; // the head a reply is removing
    bool queuingForAll = false;
};

WatchedServer::WatchedServer(const QString& name, ReplyHost& rules, Clock clock, QObject* parent)
    : QObject(parent)
    , m_name(name)
    , m_clock(std::move(clock))
    , m_host(std::make_unique<Host>(rules))
{
}

WatchedServer::~WatchedServer() = default;

void WatchedServer::setTarget(const QString& address, const std::optional<QString>& password, bool awaited)
{
    const QString known = password.value_or(QString());
    if (m_configured && address == m_address && known == m_password && awaited == m_awaited)
        return;
    m_configured = true;
    m_address = address;
    m_password = known;
    m_awaited = awaited;
    restart();
}

void WatchedServer::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    restart();
}

void WatchedServer::stop()
{
    m_stopped = true;
    restart();
}

void WatchedServer::restart()
{
    start();
    noteState();
    Q_EMIT changed();
}

void WatchedServer::start()
{
    m_link.reset();
    if (m_stopped || m_paused || m_password.isEmpty())
        return;
    const ServerAddress address = splitServerAddress(m_address);
    const quint16 port = address.ok ? parsePort(address.port) : 0;
    if (port == 0 || address.host.isEmpty())
        return;

    m_link = std::make_unique<Link>(*m_host);
    Link& l = *m_link;
    connect(&l.socket, &RconLink::datagramReceived, this, &WatchedServer::onDatagram);
    connect(&l.socket, &RconLink::errorOccurred, this, &WatchedServer::onSocketError);
    connect(&l.queue, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { onQueued(first, last); });
    connect(&l.queue, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { onUnqueued(first, last); });
    connect(&l.queue, &QAbstractItemModel::modelReset, this, &WatchedServer::onQueueReset);
    QString error;
    if (!l.socket.connectTo(address.host, port, &error)) {
        m_link.reset();
        return;
    }
    l.state.rconPrefix = rconPrefix();
    l.state.serverHost = address.host;
    l.state.serverPort = address.port;
    startSession(l.state, l.queue, m_password);
    l.monitor.go(address.host, address.port);
}

void WatchedServer::tick()
{
    if (!m_link)
        return;
    Link& l = *m_link;
    if (!l.socket.isOpen()) {
        if (--l.retryIn <= 0)
            restart();
        return;
    }
    l.socket.catchUp();
    if (!m_link || !m_link->socket.isOpen())
        return; // a reply or an error met on the way changed the link
    const TickDisplay shown = schedulerTick(l.state, l.queue, RotatorSource(), [&l] {
        sendDue(l.queue, [&l](const QString& command) {
            return l.socket.send(buildRconDatagram(l.state.rconPrefix, l.state.activePassword, command));
        });
    });
    l.monitor.tick(l.queue.headSent() && l.socket.isOpen(), shown.statusPolled);
    noteState();
}

bool WatchedServer::queueForAll(const QString& line)
{
    // The log shows these lines and their replies: a password never goes there.
    if (!m_link || !m_link->socket.isOpen() || carriesPassword(line))
        return false;
    m_link->queuingForAll = true;
    m_link->queue.AddToQueue(line);
    m_link->queuingForAll = false;
    m_link->forAll.append(line);
    return true;
}

void WatchedServer::onDatagram(const QByteArray& datagram)
{
    if (!m_link)
        return;
    Link& l = *m_link;
    l.answeredHead.reset();
    l.intake.handleDatagram(datagram);
    // Nobody reads a watched server's console: it would only fill up.
    l.intake.console().clear();
    l.intake.players().takeShapeChanged();
    l.intake.players().takeChangedSlots();
    l.monitor.reply(datagram, m_clock());
    if (const std::optional<QString> answered = std::exchange(l.answeredHead, std::nullopt))
        onHeadAnswered(*answered, datagram);
    noteState();
    Q_EMIT changed();
}

void WatchedServer::onSocketError(const QString& description)
{
    if (!m_link)
        return;
    Link& l = *m_link;
    // A server that is down answers each request with "port unreachable": its requests simply go
    // unanswered, and the socket still takes its replies once it is up again.
    if (l.socket.lastError() == QAbstractSocket::ConnectionRefusedError)
        return;
    l.socket.close();
    l.monitor.socketError();
    l.retryIn = kRetryTicks;
    m_silent = true;
    Q_EMIT event(QStringLiteral("connection failed (%1), trying again in %2 s").arg(description).arg(kRetryTicks));
    noteState();
}

void WatchedServer::onQueued(int first, int last)
{
    if (!m_link || m_link->queuingForAll)
        return;
    Link& l = *m_link;
    for (int row = first; row <= last; ++row) {
        const QString& line = l.queue.at(row);
        const std::optional<qint16> slot = l.queue.kickedSlotAt(row);
        if (!slot)
            continue;
        // Queued while its status row is read: the player list holds that row already, and the line
        // before is the kick's announcement, which gives the reason.
        const QString ip = l.intake.players().at(*slot).ip;
        const QString reason = row > 0 && announcesBanKick(l.queue.at(row - 1)) ? QStringLiteral("banned")
                                                                                 : QStringLiteral("high ping");
        l.kicks.append({line, *slot, ip, reason});
    }
}

void WatchedServer::onUnqueued(int first, int last)
{
    Link& l = *m_link;
    for (int row = first; row <= last; ++row) {
        const QString& line = l.queue.at(row);
        // Only a reply removes a head that was sent. Anything else goes unanswered: a repeated status
        // poll pruned, or a kick dropped because its slot changed hands.
        if (row == 0 && l.queue.headSent()) {
            l.answeredHead = line;
            continue;
        }
        const auto kick
            = std::find_if(l.kicks.begin(), l.kicks.end(), [&line](const Link::Kick& k) { return k.line == line; });
        if (kick != l.kicks.end())
            l.kicks.erase(kick);
    }
}

void WatchedServer::onQueueReset()
{
    // Many entries went at once (the kicks of a table whose players all left): keep the kicks that are
    // still queued, as many of each line as the queue holds.
    Link& l = *m_link;
    QHash<QString, int> queued;
    // The head a reply removed just before is no longer queued, but its kick is yet to be logged; it is
    // the oldest, so the first of its line.
    if (l.answeredHead && kickedSlot(*l.answeredHead))
        ++queued[*l.answeredHead];
    for (int row = 0; row < l.queue.size(); ++row) {
        if (l.queue.kickedSlotAt(row))
            ++queued[l.queue.at(row)];
    }
    l.kicks.removeIf([&queued](const Link::Kick& kick) {
        int& left = queued[kick.line];
        if (left == 0)
            return true;
        --left;
        return false;
    });
}

void WatchedServer::onHeadAnswered(const QString& line, const QByteArray& datagram)
{
    Link& l = *m_link;
    if (l.forAll.removeOne(line)) {
        Q_EMIT event(QStringLiteral("%1: %2").arg(line, replySummary(datagram)));
        return;
    }
    for (qsizetype i = 0; i < l.kicks.size(); ++i) {
        if (l.kicks.at(i).line != line)
            continue;
        const Link::Kick kick = l.kicks.takeAt(i);
        Q_EMIT event(QStringLiteral("kicked %1 (%2)")
                         .arg(kick.ip.isEmpty() ? QStringLiteral("slot %1").arg(kick.slot) : kick.ip, kick.reason));
        return;
    }
}

void WatchedServer::noteState()
{
    const LinkMonitor::State now = linkState();
    if (m_shownState == now)
        return;
    m_shownState = now;
    Q_EMIT changed();
    switch (now) {
    case LinkMonitor::State::NoAnswer:
        m_silent = true;
        Q_EMIT event(m_link->monitor.brief());
        break;
    case LinkMonitor::State::PasswordRefused:
        m_silent = true;
        Q_EMIT event(QStringLiteral("refused the rcon password"));
        break;
    case LinkMonitor::State::NoPasswordSet:
        m_silent = true;
        Q_EMIT event(QStringLiteral("has no rcon password set"));
        break;
    case LinkMonitor::State::Answering:
        if (std::exchange(m_silent, false))
            Q_EMIT event(QStringLiteral("answering again"));
        break;
    case LinkMonitor::State::NotConnected:
    case LinkMonitor::State::Waiting:
        break;
    }
}

QString WatchedServer::stateText() const
{
    if (m_stopped)
        return QStringLiteral("stopped");
    if (m_paused)
        return QStringLiteral("in the window");
    if (m_password.isEmpty())
        return m_awaited ? QStringLiteral("waiting for its password") : QStringLiteral("no password stored");
    if (!m_link)
        return QStringLiteral("no host:port");
    return m_link->monitor.brief();
}

LinkMonitor::State WatchedServer::linkState() const
{
    return m_link ? m_link->monitor.state() : LinkMonitor::State::NotConnected;
}

QString WatchedServer::map() const
{
    return m_link ? m_link->intake.lastStatusMap() : QString();
}

int WatchedServer::players() const
{
    return m_link ? m_link->intake.players().playerCount() : 0;
}

int WatchedServer::slotCount() const
{
    return m_link ? m_link->state.maxClients : 0;
}

QDateTime WatchedServer::lastStatusAt() const
{
    return m_link ? m_link->monitor.lastStatusAt() : QDateTime();
}

const SendQueue* WatchedServer::queue() const
{
    return m_link ? &m_link->queue : nullptr;
}

quint16 WatchedServer::localPort() const
{
    return m_link ? m_link->socket.localPort() : 0;
}

quint64 WatchedServer::datagramsReceived() const
{
    return m_link ? m_link->socket.datagramsReceived() : 0;
}

} // namespace keldrin
