// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ServerSession.h"

#include "link/PasswordCommands.h"
#include "link/RconDatagram.h"
#include "platform/CodePage.h"
#include "session/AutoKick.h"

#include <algorithm>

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

/// The window's rules for the kicks and the status parse. A user-information dump is the window's to
/// show only while it shows this server; otherwise it is a reply like any other.
class ServerSession::Host : public ReplyHost
{
public:
    Host(ReplyHost& rules, const ServerSession& session)
        : m_rules(rules)
        , m_session(session)
    {
    }
    QString foregroundWindowTitle() override { return m_rules.foregroundWindowTitle(); }
    bool stopWhenInGame() override { return m_rules.stopWhenInGame(); }
    bool highPingKick() override { return m_rules.highPingKick(); }
    QString minPingText() override { return m_rules.minPingText(); }
    QStringList bans() override { return m_rules.bans(); }
    void showUserInfo(const QString& dump) override
    {
        if (m_session.shown())
            m_rules.showUserInfo(dump);
    }

private:
    ReplyHost& m_rules;
    const ServerSession& m_session;
};

ServerSession::ServerSession(ReplyHost& rules, Clock clock, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_host(std::make_unique<Host>(rules, *this))
    , m_intake(m_state, m_queue, *m_host)
{
    m_state.rconPrefix = rconPrefix();
    m_socket.setReadBudget(kBackgroundDatagramsPerTick);
    connect(&m_socket, &RconLink::datagramReceived, this, &ServerSession::handleDatagram);
    connect(&m_socket, &RconLink::errorOccurred, this, &ServerSession::onSocketError);
    connect(&m_queue, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { onQueued(first, last); });
    connect(&m_queue, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { onUnqueued(first, last); });
    connect(&m_queue, &QAbstractItemModel::modelReset, this, &ServerSession::onQueueReset);
}

ServerSession::~ServerSession()
{
    m_socket.close();
}

void ServerSession::setTarget(const QString& address, const QString& password)
{
    m_address = address;
    m_password = password;
}

bool ServerSession::start(QString* error)
{
    const ServerAddress address = splitServerAddress(m_address);
    const quint16 port = address.ok ? parsePort(address.port) : 0;
    if (address.ok) {
        m_state.serverHost = address.host;
        m_state.serverPort = address.port;
    }
    m_retryIn = 0;
    if (!address.ok || !m_socket.connectTo(address.host, port, error)) {
        if (error && !address.ok)
            *error = QStringLiteral("no usable host or port");
        m_socket.close();
        return false;
    }
    m_started = true;
    startSession(m_state, m_queue, m_password, m_watched && !m_windowSending);
    m_monitor.go(m_state.serverHost, m_state.serverPort);
    noteState();
    Q_EMIT changed();
    return true;
}

void ServerSession::close()
{
    m_socket.close();
    m_retryIn = 0;
}

void ServerSession::setWatched(bool watched)
{
    if (watched == m_watched)
        return;
    m_watched = watched;
    if (m_windowSending)
        return;
    if (watched) {
        // It runs without the window from now on: what the window queued waits for its next Go.
        m_held += m_queue.takeWindowLines();
    } else {
        m_retryIn = 0;
        adoptWindowLines(std::exchange(m_held, {}));
    }
}

void ServerSession::setWindowSending(bool sending)
{
    if (sending == m_windowSending)
        return;
    m_windowSending = sending;
    if (sending) {
        adoptWindowLines(std::exchange(m_held, {}));
    } else if (m_watched) {
        // The session goes on without the window: what the window queued waits for its next Go, and
        // the polls go on with the stored password, whatever was typed for the window's Go.
        m_held += m_queue.takeWindowLines();
        if (!m_password.isEmpty())
            m_state.activePassword = m_password;
    }
}

int ServerSession::dropWindowLines()
{
    const int held = int(m_held.size());
    m_held.clear();
    return held + int(m_queue.takeWindowLines().size());
}

void ServerSession::adoptWindowLines(const QStringList& lines)
{
    const SendQueue::WindowLines window(m_queue);
    for (const QString& line : lines)
        m_queue.appendDirect(line);
}

bool ServerSession::send(const QString& command)
{
    return m_socket.send(buildRconDatagram(m_state.rconPrefix, m_state.activePassword, command));
}

TickDisplay ServerSession::tick(const RotatorSource& rotator)
{
    if (!m_socket.isOpen() && m_watched && !m_windowSending) {
        // A watched server whose socket failed is tried again after a while; the window's own link
        // waits for the administrator's next Go instead.
        if (m_watched && m_retryIn > 0 && --m_retryIn == 0) {
            start();
            Q_EMIT changed();
        }
        return {};
    }
    m_socket.setReadBudget(m_shown ? -1 : kBackgroundDatagramsPerTick);
    m_socket.catchUp();
    if (!m_socket.isOpen() && m_watched && !m_windowSending)
        return {}; // an error met on the way closed it
    const TickDisplay shown = schedulerTick(m_state, m_queue, rotator, [this] {
        sendDue(m_queue, [this](const QString& command) { return send(command); });
    });
    m_monitor.tick(m_queue.headSent() && m_socket.isOpen(), shown.statusPolled);
    noteState();
    return shown;
}

bool ServerSession::queueForAll(const QString& line)
{
    // The log shows these lines and their replies: a password never goes there. A server that does not
    // answer now would run the line whenever it comes back, long after anyone expects it.
    if (!m_socket.isOpen() || carriesPassword(line) || m_monitor.state() != LinkMonitor::State::Answering)
        return false;
    m_queuingForAll = true;
    {
        const SendQueue::WindowLines window(m_queue);
        m_queue.AddToQueue(line);
    }
    m_queuingForAll = false;
    m_forAll.append(line);
    return true;
}

void ServerSession::handleDatagram(const QByteArray& datagram)
{
    m_answeredHead.reset();
    const quint64 tables = m_intake.tablesRead();
    const quint64 wholeTables = m_intake.wholeTables();
    const ReplyIntake::Outcome outcome = m_intake.handleDatagram(datagram);
    if (m_intake.tablesRead() != tables)
        m_lastTablePlayers = m_intake.players().playerCount();
    if (m_intake.wholeTables() != wholeTables)
        Q_EMIT tableRead(m_intake.lastWholeTable());
    if (!m_shown) {
        // Nobody reads the console or the rows of a server the window does not show: they would only
        // fill up. The window rebuilds both when it shows this server.
        m_intake.console().clear();
        m_intake.players().takeShapeChanged();
        m_intake.players().takeChangedSlots();
    }
    m_monitor.reply(datagram, m_clock());
    if (const std::optional<QString> answered = std::exchange(m_answeredHead, std::nullopt))
        onHeadAnswered(*answered, datagram);
    noteState();
    Q_EMIT replied(datagram, outcome);
    Q_EMIT changed();
}

void ServerSession::onSocketError(const QString& description)
{
    if (m_windowSending) {
        // The window says so and closes the socket; a watched server is opened again after a while.
        m_retryIn = m_watched ? kRetryTicks : 0;
        Q_EMIT failed(description);
        return;
    }
    // A server that is down answers each request with "port unreachable": its requests simply go
    // unanswered, and the socket still takes its replies once it is up again.
    if (m_socket.lastError() == QAbstractSocket::ConnectionRefusedError)
        return;
    m_socket.close();
    m_monitor.socketError();
    m_retryIn = m_watched ? kRetryTicks : 0;
    m_silent = true;
    Q_EMIT happened(Event::State,
                    QStringLiteral("connection failed (%1), trying again in %2 s").arg(description).arg(kRetryTicks));
    noteState();
    Q_EMIT changed();
}

void ServerSession::onQueued(int first, int last)
{
    if (m_queuingForAll)
        return;
    for (int row = first; row <= last; ++row) {
        const std::optional<qint16> slot = m_queue.kickedSlotAt(row);
        if (!slot || m_queue.originAt(row) == SendQueue::Origin::Window)
            continue;
        // Queued while its status row is read: the player list holds that row already, and the line
        // before is the kick's announcement, which gives the reason.
        const QString ip = m_intake.players().at(*slot).ip;
        const QString reason
            = row > 0 && announcesBanKick(m_queue.at(row - 1)) ? QStringLiteral("banned") : QStringLiteral("high ping");
        m_kicks.append({m_queue.at(row), *slot, ip, reason});
    }
}

void ServerSession::onUnqueued(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const QString& line = m_queue.at(row);
        // Only a reply removes a head that was sent. Anything else goes unanswered: a repeated status
        // poll pruned, or a kick dropped because its slot changed hands.
        if (row == 0 && m_queue.headSent()) {
            m_answeredHead = line;
            continue;
        }
        const auto kick
            = std::find_if(m_kicks.begin(), m_kicks.end(), [&line](const Kick& k) { return k.line == line; });
        if (kick != m_kicks.end())
            m_kicks.erase(kick);
    }
}

void ServerSession::onQueueReset()
{
    // Many entries went at once (the kicks of a table whose players all left): keep the kicks that are
    // still queued, as many of each line as the queue holds.
    QHash<QString, int> queued;
    // The head a reply removed just before is no longer queued, but its kick is yet to be logged; it is
    // the oldest, so the first of its line.
    if (m_answeredHead && kickedSlot(*m_answeredHead))
        ++queued[*m_answeredHead];
    for (int row = 0; row < m_queue.size(); ++row) {
        if (m_queue.kickedSlotAt(row))
            ++queued[m_queue.at(row)];
    }
    m_kicks.removeIf([&queued](const Kick& kick) {
        int& left = queued[kick.line];
        if (left == 0)
            return true;
        --left;
        return false;
    });
}

void ServerSession::onHeadAnswered(const QString& line, const QByteArray& datagram)
{
    if (m_forAll.removeOne(line)) {
        Q_EMIT happened(Event::ForAll, QStringLiteral("%1: %2").arg(line, replySummary(datagram)));
        return;
    }
    for (qsizetype i = 0; i < m_kicks.size(); ++i) {
        if (m_kicks.at(i).line != line)
            continue;
        const Kick kick = m_kicks.takeAt(i);
        Q_EMIT happened(Event::Kick,
                        QStringLiteral("kicked %1 (%2)")
                            .arg(kick.ip.isEmpty() ? QStringLiteral("slot %1").arg(kick.slot) : kick.ip, kick.reason));
        return;
    }
}

void ServerSession::noteState()
{
    const LinkMonitor::State now = linkState();
    if (m_loggedState == now)
        return;
    m_loggedState = now;
    Q_EMIT changed();
    switch (now) {
    case LinkMonitor::State::NoAnswer:
        m_silent = true;
        Q_EMIT happened(Event::State, m_monitor.brief());
        break;
    case LinkMonitor::State::PasswordRefused:
        m_silent = true;
        Q_EMIT happened(Event::State, QStringLiteral("refused the rcon password"));
        break;
    case LinkMonitor::State::NoPasswordSet:
        m_silent = true;
        Q_EMIT happened(Event::State, QStringLiteral("has no rcon password set"));
        break;
    case LinkMonitor::State::Answering:
        if (std::exchange(m_silent, false))
            Q_EMIT happened(Event::State, QStringLiteral("answering again"));
        break;
    case LinkMonitor::State::NotConnected:
    case LinkMonitor::State::Waiting:
        break;
    }
}

QString ServerSession::stateText() const
{
    if (m_windowSending || m_socket.isOpen() || m_retryIn > 0)
        return m_monitor.brief();
    if (m_password.isEmpty())
        return m_awaited ? QStringLiteral("waiting for its password") : QStringLiteral("no password stored");
    const ServerAddress address = splitServerAddress(m_address);
    if (!address.ok || address.host.isEmpty() || parsePort(address.port) == 0)
        return QStringLiteral("no host:port");
    return m_monitor.brief();
}

} // namespace keldrin
