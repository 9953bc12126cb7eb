// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ServerWatch.h"

#include "link/RconDatagram.h"

namespace keldrin {

// Keeps a watcher for each saved server marked as watched and drives them all from one timer.
// follow() matches the watchers to the saved list by name, and setFocused() pauses the one whose
// server the window serves. Ticks and lines for all go out to the watchers; their events come back
// through note() as timed log lines. stopAll() is final: m_stopped is not cleared again.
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
    // The watchers are child objects, deleted only by the QObject destructor, when m_clock and
    // m_watchers are already gone; their links must close before that.
    stopAll();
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

void ServerWatch::follow(const QList<SavedServer>& servers)
{
    if (m_stopped)
        return;
    QList<WatchedServer*> kept;
    for (const SavedServer& server : servers) {
        if (!server.watched)
            continue;
        WatchedServer* watcher = this->watcher(server.name);
        if (watcher) {
            // What is left in m_watchers after the loop is what gets deleted, so a watcher that
            // stays is taken out here.
            m_watchers.removeOne(watcher);
        } else {
            // The watchers' own clock asks this one, so that a clock set later reaches them too.
            watcher = new WatchedServer(
                server.name, m_rules, [this] { return m_clock(); }, this);
            const QString name = server.name;
            connect(watcher, &WatchedServer::event, this, [this, name](const QString& text) { note(name, text); });
            connect(watcher, &WatchedServer::changed, this, [this, name] { Q_EMIT serverChanged(name); });
        }
        kept.append(watcher);
        // Pausing comes before the target: setTarget() starts a link at once unless the watcher is
        // paused, so the focused server would briefly be polled twice.
        watcher->setPaused(sameServer(server.address, m_focused));
        watcher->setTarget(server.address, server.password, server.awaited);
    }
    // Those no longer watched (or forgotten) go at once, and their sockets with them.
    qDeleteAll(std::exchange(m_watchers, kept));
    updateTimer();
}

void ServerWatch::setFocused(const QString& address)
{
    m_focused = address;
    for (WatchedServer* watcher : std::as_const(m_watchers))
        watcher->setPaused(sameServer(watcher->address(), address));
    updateTimer();
}

WatchedServer* ServerWatch::watcher(const QString& name) const
{
    for (WatchedServer* watcher : m_watchers) {
        if (watcher->name() == name)
            return watcher;
    }
    return nullptr;
}

void ServerWatch::tick()
{
    for (WatchedServer* watcher : std::as_const(m_watchers))
        watcher->tick();
    Q_EMIT ticked();
}

QStringList ServerWatch::sendToAll(const QString& line)
{
    QStringList reached;
    for (WatchedServer* watcher : std::as_const(m_watchers)) {
        // A watcher without an open link refuses the line, as does every watcher when the line
        // carries a password; the list is then empty.
        if (watcher->queueForAll(line))
            reached.append(watcher->name());
    }
    return reached;
}

void ServerWatch::stopAll()
{
    m_stopped = true;
    m_timer.stop();
    for (WatchedServer* watcher : std::as_const(m_watchers))
        watcher->stop();
}

void ServerWatch::note(const QString& name, const QString& text)
{
    // One arg() call fills all three places, so a "%1" inside a reply is logged as it stands.
    Q_EMIT logged(QStringLiteral("%1 [%2] %3").arg(m_clock().toString(QStringLiteral("HH:mm:ss")), name, text));
}

void ServerWatch::updateTimer()
{
    const bool needed = m_autoTick && !m_stopped
        && std::any_of(m_watchers.cbegin(), m_watchers.cend(), [](const WatchedServer* w) { return w->isActive(); });
    // Starting a running timer would begin its second afresh and delay the tick.
    if (needed && !m_timer.isActive())
        m_timer.start();
    else if (!needed)
        m_timer.stop();
}

} // namespace keldrin
