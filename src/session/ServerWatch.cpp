// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ServerWatch.h"

#include "link/RconDatagram.h"
#include "records/PlayerRecords.h"
#include "records/TeamDatabase.h"

#include <QHostAddress>
#include <algorithm>

namespace keldrin {

namespace {
bool samePeer(const RconLink& a, const RconLink& b)
{
    return a.peerPort() != 0 && a.peerPort() == b.peerPort()
        && a.peerAddress().isEqual(b.peerAddress(), QHostAddress::ConvertV4MappedToIPv4);
}
} // namespace

ServerWatch::ServerWatch(ReplyHost& rules, QObject* parent)
    : QObject(parent)
    , m_rules(rules)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ServerWatch::tick);
}

ServerWatch::~ServerWatch()
{
    stopAll();
    m_shown = nullptr;
    qDeleteAll(std::exchange(m_sessions, {}));
}

void ServerWatch::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void ServerWatch::setAutoTick(bool automatic)
{
    m_autoTick = automatic;
    updateTimer();
}

void ServerWatch::setHostLookup(RconLink::HostLookup lookup)
{
    m_lookup = std::move(lookup);
    for (ServerSession* session : std::as_const(m_sessions))
        session->socket().setHostLookup(m_lookup);
}

ServerSession* ServerWatch::make()
{
    // The sessions' own clock asks this one, so that a clock set later reaches them too.
    auto* session = new ServerSession(
        m_rules, [this] { return m_clock(); }, this);
    session->socket().setHostLookup(m_lookup);
    connect(session, &ServerSession::happened, this,
            [this, session](ServerSession::Event kind, const QString& text) { onEvent(session, kind, text); });
    connect(session, &ServerSession::changed, this, [this, session] {
        if (!session->name().isEmpty())
            Q_EMIT serverChanged(session->name());
    });
    connect(session, &ServerSession::tableRead, this, [this, session](const QString& table) {
        if (!m_records && !m_team)
            return;
        const QList<SeenPlayer> players = recordedPlayers(table);
        const QDateTime at = m_clock();
        if (m_records)
            m_records->recordTable(recordName(session), players, at);
        if (m_team)
            m_team->recordTable(recordName(session), players, at);
    });
    // A name is known to be another spelling of a server only once it is looked up.
    connect(&session->socket(), &RconLink::aimed, this, &ServerWatch::checkDuplicates, Qt::QueuedConnection);
    m_sessions.append(session);
    return session;
}

ServerSession* ServerWatch::open()
{
    return make();
}

void ServerWatch::follow(const QList<SavedServer>& servers)
{
    if (m_stopped)
        return;
    m_saved = servers;
    QList<ServerSession*> watched;
    QHash<QString, QString> duplicates;
    for (const SavedServer& server : servers) {
        if (!server.watched)
            continue;
        const QString first = m_duplicates.value(server.name);
        const bool firstStays = std::any_of(servers.cbegin(), servers.cend(), [&](const SavedServer& s) {
            return s.watched && s.name == first && s.address == m_duplicateOfAddress.value(server.name);
        });
        if (m_duplicateAddress.value(server.name) == server.address && firstStays) {
            // Found to be another name of a watched server when its name was looked up: still so, as
            // long as that one is watched there. Otherwise this name is all that polls the server.
            duplicates.insert(server.name, first);
            continue;
        }
        ServerSession* session = watcher(server.name);
        if (session && !sameServer(session->address(), server.address)) {
            // Moved: the session stays with the server it talks to, and what was queued there with it.
            session->setName({});
            session->setWatched(false);
            if (session != m_shown)
                letGo(session);
            session = nullptr;
        }
        if (!session) {
            ServerSession* same = sessionFor(server.address);
            if (same && watched.contains(same)) {
                // Another name for a server already watched: polling it twice would run every kick and
                // every line sent to all twice there.
                duplicates.insert(server.name, same->name());
                continue;
            }
            session = same ? same : make();
        }
        const QString password = server.password.value_or(QString());
        session->setName(server.name);
        session->setAwaited(server.awaited);
        session->setWatched(true);
        watched.append(session);
        // The window's own Go holds the link it sends for with the password typed in its box.
        if (session->windowSending())
            continue;
        const bool changed = session->address() != server.address || session->password() != password;
        if (changed || !session->isActive()) {
            session->setTarget(server.address, password);
            session->close();
            if (!password.isEmpty())
                session->start();
            Q_EMIT serverChanged(server.name);
        }
    }
    // Those no longer watched (or forgotten) go at once, and their sockets with them; the window's stays.
    const QList<ServerSession*> before = m_sessions;
    for (ServerSession* session : before) {
        if (watched.contains(session))
            continue;
        session->setName({});
        session->setWatched(false);
        if (session != m_shown)
            letGo(session);
    }
    m_sessions.removeIf([&watched](ServerSession* s) { return watched.contains(s); });
    m_sessions = watched + m_sessions;
    m_duplicates = duplicates;
    updateTimer();
}

QString ServerWatch::recordName(const ServerSession* session) const
{
    if (!session->name().isEmpty())
        return session->name();
    // The window's server is a saved one that is not watched, or one typed by hand.
    for (const SavedServer& server : m_saved) {
        if (sameServer(server.address, session->address()))
            return server.name;
    }
    return session->address().trimmed();
}

ServerSession* ServerWatch::sessionFor(const QString& address) const
{
    for (ServerSession* session : m_sessions) {
        if (sameServer(session->address(), address))
            return session;
    }
    // Another spelling of an address already aimed at ("127.1" for "127.0.0.1").
    const ServerAddress split = splitServerAddress(address.trimmed());
    const QHostAddress host(split.host.trimmed());
    const quint16 port = split.ok ? parsePort(split.port.trimmed()) : 0;
    if (host.isNull() || port == 0)
        return nullptr;
    for (ServerSession* session : m_sessions) {
        const RconLink& link = session->socket();
        if (link.peerPort() == port && link.peerAddress().isEqual(host, QHostAddress::ConvertV4MappedToIPv4))
            return session;
    }
    return nullptr;
}

void ServerWatch::setShown(ServerSession* session)
{
    if (m_shown && m_shown != session)
        m_shown->setShown(false);
    m_shown = session;
    if (session)
        session->setShown(true);
}

int ServerWatch::release(ServerSession* session)
{
    if (!session)
        return 0;
    session->setWindowSending(false);
    if (session == m_shown)
        setShown(nullptr);
    if (session->watched()) {
        session->sendHeldLines();
        updateTimer();
        return 0;
    }
    const int dropped = session->dropWindowLines();
    letGo(session);
    updateTimer();
    return dropped;
}

void ServerWatch::letGo(ServerSession* session)
{
    m_sessions.removeOne(session);
    if (m_shown == session)
        m_shown = nullptr;
    // At once: a window action still waiting for its passwords must find its server gone.
    delete session;
}

void ServerWatch::checkDuplicates()
{
    if (m_shown && !m_shown->watched() && m_shown->started()) {
        for (ServerSession* session : std::as_const(m_sessions)) {
            if (session != m_shown && session->watched() && samePeer(session->socket(), m_shown->socket())) {
                Q_EMIT shownIsWatched(session);
                break;
            }
        }
    }
    const QList<ServerSession*> sessions = m_sessions;
    for (qsizetype later = 0; later < sessions.size(); ++later) {
        ServerSession* second = sessions.at(later);
        if (!second->watched() || second->windowSending())
            continue;
        for (qsizetype earlier = 0; earlier < later; ++earlier) {
            ServerSession* first = sessions.at(earlier);
            if (!first->watched() || !samePeer(first->socket(), second->socket()))
                continue;
            const QString name = second->name();
            note(name, QStringLiteral("is the same server as %1: not polled twice").arg(first->name()),
                 ServersLog::Kind::State);
            m_duplicates.insert(name, first->name());
            m_duplicateAddress.insert(name, second->address());
            m_duplicateOfAddress.insert(name, first->address());
            second->setName({});
            second->setWatched(false);
            if (second != m_shown)
                letGo(second);
            Q_EMIT serverChanged(name);
            break;
        }
    }
    updateTimer();
}

ServerSession* ServerWatch::watcher(const QString& name) const
{
    for (ServerSession* session : m_sessions) {
        if (session->watched() && session->name() == name)
            return session;
    }
    return nullptr;
}

QList<ServerSession*> ServerWatch::watchers() const
{
    QList<ServerSession*> watched;
    for (ServerSession* session : m_sessions) {
        if (session->watched())
            watched.append(session);
    }
    return watched;
}

void ServerWatch::tick()
{
    const QList<ServerSession*> sessions = m_sessions;
    for (ServerSession* session : sessions) {
        if (session->watched() && !session->windowSending() && m_sessions.contains(session))
            session->tick();
    }
    updateTimer();
    Q_EMIT ticked();
}

QStringList ServerWatch::sendToAll(const QString& line, QStringList* missed)
{
    QStringList reached;
    for (ServerSession* session : std::as_const(m_sessions)) {
        if (!session->watched() || session->windowSending())
            continue;
        if (session->queueForAll(line))
            reached.append(session->name());
        else if (missed)
            missed->append(session->name());
    }
    return reached;
}

void ServerWatch::stopAll()
{
    m_stopped = true;
    m_timer.stop();
    for (ServerSession* session : std::as_const(m_sessions))
        session->close();
}

void ServerWatch::note(const QString& name, const QString& text, ServersLog::Kind kind)
{
    const QDateTime at = m_clock();
    m_log.add(at, name, text, kind);
    Q_EMIT logged(QStringLiteral("%1 [%2] %3").arg(at.toString(QStringLiteral("HH:mm:ss")), name, text));
}

void ServerWatch::onEvent(ServerSession* session, ServerSession::Event kind, const QString& text)
{
    // The window's own server speaks in the window; the log is for the watched ones and for lines sent to all.
    if (!session->watched() && kind != ServerSession::Event::ForAll)
        return;
    note(session->name().isEmpty() ? session->address() : session->name(), text,
         kind == ServerSession::Event::State ? ServersLog::Kind::State : ServersLog::Kind::Kept);
}

void ServerWatch::updateTimer()
{
    const bool needed = m_autoTick && !m_stopped
        && std::any_of(m_sessions.cbegin(), m_sessions.cend(),
                       [](const ServerSession* s) { return s->watched() && !s->windowSending() && s->isActive(); });
    if (needed && !m_timer.isActive())
        m_timer.start();
    else if (!needed)
        m_timer.stop();
}

} // namespace keldrin
