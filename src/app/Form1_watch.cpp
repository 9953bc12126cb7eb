// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "Form1Controls.h"
#include "Form1Replies.h"
#include "TrayIcon.h"
#include "link/PasswordCommands.h"
#include "link/RconDatagram.h"
#include "records/PlayerRecords.h"
#include "records/RecordText.h"
#include "session/ServerSession.h"
#include "session/ServerWatch.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>

namespace keldrin {

namespace {
enum ServerColumn { NameColumn, StateColumn, MapColumn, PlayersColumn, AgeColumn };
constexpr int kNameWidth = 62;
constexpr int kStateWidth = 128;
constexpr int kLogLines = 200;
constexpr int kLogRedrawMs = 100;

// An invalid time gives an empty cell, and a time ahead of now counts as 0 s. Seconds run up to
// 119; from 120 on the division drops the remainder, so 179 seconds read "2 min".
QString ageText(const QDateTime& lastStatus, const QDateTime& now)
{
    if (!lastStatus.isValid())
        return {};
    const qint64 seconds = std::max<qint64>(lastStatus.secsTo(now), 0);
    return seconds < 120 ? QStringLiteral("%1 s").arg(seconds) : QStringLiteral("%1 min").arg(seconds / 60);
}

/// Enter on a row of the servers list brings that server into the window.
class EnterKey : public QObject
{
public:
    EnterKey(QTreeWidget* list, std::function<void(QTreeWidgetItem*)> entered)
        : QObject(list)
        , m_list(list)
        , m_entered(std::move(entered))
    {
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_list->currentItem()) {
                m_entered(m_list->currentItem());
                // The key is consumed here, so the list does not also act on it. With no current
                // row it goes on to the list as usual.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTreeWidget* m_list;
    std::function<void(QTreeWidgetItem*)> m_entered;
};
} // namespace

void Form1::setupWatch()
{
    connect(m_watch, &ServerWatch::logged, this, &Form1::logServers);
    connect(m_watch, &ServerWatch::serverChanged, this, [this](const QString& name) {
        if (serversShown())
            showServerRow(name);
    });
    connect(m_watch, &ServerWatch::ticked, this, [this] {
        if (serversShown())
            showServers();
    });
    if (PlayerRecords* records = playerRecords())
        connect(records, &PlayerRecords::watchedPlayerJoined, this, &Form1::watchedPlayerJoined);

    QTreeWidget* list = ui->ServerList;
    list->setColumnWidth(NameColumn, kNameWidth);
    list->setColumnWidth(StateColumn, kStateWidth);
    list->setColumnWidth(MapColumn, 86);
    list->setColumnWidth(PlayersColumn, 44);
    list->setColumnWidth(AgeColumn, 34);
    ui->ServerLog->setMaximumBlockCount(kLogLines);
    m_logRedraw.setSingleShot(true);
    m_logRedraw.setInterval(kLogRedrawMs);
    connect(&m_logRedraw, &QTimer::timeout, this, &Form1::showServersLog);
    connect(list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == NameColumn && !m_showingServers)
            ServerList_Check(item->data(NameColumn, Qt::UserRole).toString(),
                             item->checkState(NameColumn) == Qt::Checked);
    });
    connect(list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { ServerList_DblClick(item->data(NameColumn, Qt::UserRole).toString()); });
    new EnterKey(
        list, [this](QTreeWidgetItem* item) { ServerList_DblClick(item->data(NameColumn, Qt::UserRole).toString()); });
}

void Form1::watchSavedServers()
{
    // The watch learns the new list first, because the rows drawn next ask it for each server's
    // watcher.
    m_watch->follow(m_savedServers.servers());
    showServers();
}

bool Form1::serversShown() const
{
    // Folded away in the compact view: its rows are brought up to date when it unfolds.
    return ui->frameServers->x() < width() && isVisible();
}

void Form1::ServerList_Check(const QString& name, bool watched)
{
    if (!m_savedServers.setWatched(name, watched))
        return;
    savedServersChanged();
}

void Form1::ServerList_DblClick(const QString& name)
{
    // As choosing it from the saved servers and pressing Go.
    if (chooseSavedServer(name))
        ui->Command1->click();
}

void Form1::logServers(const QString&)
{
    // Redrawn from the log at most every kLogRedrawMs: a server that floods it with changes of state
    // costs a redraw now and then, not one a datagram.
    if (m_logRedraw.isActive())
        return;
    showServersLog();
    m_logRedraw.start();
}

void Form1::showServersLog()
{
    const ServersLog& log = m_watch->log();
    if (log.revision() == m_logShown)
        return;
    m_logShown = log.revision();
    QPlainTextEdit* view = ui->ServerLog;
    view->setPlainText(log.text());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

void Form1::showServers()
{
    const QScopedValueRollback showing(m_showingServers, true);
    QTreeWidget* list = ui->ServerList;
    const QList<SavedServer>& servers = m_savedServers.servers();
    // Rows are kept and changed in place: a double click must find its row still there when a
    // reply arrives between its two clicks.
    bool namesChanged = false;
    for (int i = 0; i < servers.size(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (!item || item->data(NameColumn, Qt::UserRole).toString() != servers.at(i).name) {
            item = new QTreeWidgetItem;
            item->setData(NameColumn, Qt::UserRole, servers.at(i).name);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            list->insertTopLevelItem(i, item);
            namesChanged = true;
        }
        fillServerRow(item, servers.at(i));
    }
    while (list->topLevelItemCount() > servers.size()) {
        delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
        namesChanged = true;
    }
    // Only when the names change: a width the user dragged stays until then.
    if (namesChanged)
        fitServerNames();
}

void Form1::fitServerNames()
{
    // The names as wide as they need, up to a third of the list; the state gives up the room they
    // take, so that every column stays in view. A longer name shows whole in its tip.
    QTreeWidget* list = ui->ServerList;
    const int needed = static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(NameColumn);
    const int name = std::clamp(needed, kNameWidth, std::max(kNameWidth, list->contentsRect().width() / 3));
    list->setColumnWidth(NameColumn, name);
    list->setColumnWidth(StateColumn, kStateWidth - (name - kNameWidth));
}

void Form1::showServerRow(const QString& name)
{
    const SavedServer* server = m_savedServers.find(name);
    QTreeWidget* list = ui->ServerList;
    // An unknown name leaves server null, and the loop never starts.
    for (int i = 0; server && i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (item->data(NameColumn, Qt::UserRole).toString() == name) {
            const QScopedValueRollback showing(m_showingServers, true);
            fillServerRow(item, *server);
            return;
        }
    }
}

void Form1::fillServerRow(QTreeWidgetItem* item, const SavedServer& server)
{
    QString state = QStringLiteral("not watched");
    QString map;
    QString players;
    QDateTime lastStatus;
    auto slotText = [](int count, int slotCount) {
        return slotCount > 0 ? QStringLiteral("%1/%2").arg(count).arg(slotCount) : QString();
    };
    const ServerSession* session = m_watch->watcher(server.name);
    if (!session && m_session->windowSending() && sameServer(server.address, m_session->address()))
        session = m_session; // the window's own, not watched
    if (session) {
        state = session->stateText();
        if (session == m_session && session->windowSending())
            state = QStringLiteral("window: ") + state;
        map = session->map();
        players = slotText(session->players(), session->slotCount());
        lastStatus = session->lastStatusAt();
    } else if (const QString same = m_watch->duplicateOf(server.name); !same.isEmpty()) {
        state = tr("same server as %1").arg(same);
    } else if (server.watched) {
        state = server.awaited ? QStringLiteral("waiting for its password") : QStringLiteral("no password stored");
    }
    const QString cells[] = {server.name, state, map, players, ageText(lastStatus, m_watch->now())};
    for (int column = NameColumn; column <= AgeColumn; ++column) {
        if (item->text(column) != cells[column]) {
            item->setText(column, cells[column]);
            item->setToolTip(column, cells[column]);
        }
    }
    const Qt::CheckState check = server.watched ? Qt::Checked : Qt::Unchecked;
    if (item->checkState(NameColumn) != check || item->data(NameColumn, Qt::CheckStateRole).isNull())
        item->setCheckState(NameColumn, check);
    item->setToolTip(NameColumn, QStringLiteral("%1 (%2)").arg(server.name, server.address));
}

void Form1::watchedPlayerJoined(const QString& server, const QString& name, const QString& ip)
{
    const QString text
        = tr("%1 joined from %2 (you asked to be told)").arg(isolatedRecordText(name), shownRecordText(ip));
    m_watch->note(server, text);
    // Some desktops read a notification's text as markup: a tag would be obeyed, an entity decoded,
    // and a lone '&' makes the whole text invalid markup, which some of them then do not show.
    QString notice = text;
    notice.replace(u'<', u'\u2039').replace(u'>', u'\u203A').replace(u'&', u'\uFF06');
    trayIcon->notify(tr("Keldrin: a player joined %1").arg(isolatedRecordText(server)), notice, windowIcon());
}

void Form1::queueTyped(const QString& command, QCheckBox* toAll)
{
    if (!toAll->isChecked()) {
        AddToQueue(command);
        return;
    }
    ui->SendToAllRawHint->clear();
    // Every server would see it, and the log would show it.
    if (carriesPassword(command)) {
        ui->SendToAllRawHint->setText(tr("Not sent: a password"));
        ui->SendToAllRawHint->setToolTip(tr("A password command goes to one server at a time: untick the box"));
        return;
    }
    // A slot number or a name means a different player, or none, on each server.
    if (namesPlayer(command)) {
        ui->SendToAllRawHint->setText(tr("Not sent: names a player"));
        ui->SendToAllRawHint->setToolTip(
            tr("A command for one player's slot or name goes to one server at a time: untick the box"));
        return;
    }
    // The tick serves this line alone: a box left ticked would send the next line, typed for the
    // window's server, to every server.
    toAll->setChecked(false);
    QStringList reached;
    if (m_session->windowSending()) {
        AddToQueue(command);
        reached << tr("the window's server");
    }
    QStringList missed;
    reached += m_watch->sendToAll(command, &missed);
    QString said = reached.isEmpty() ? tr("%1: no server to send it to").arg(command)
                                     : tr("%1: sent to %2").arg(command, reached.join(QLatin1String(", ")));
    if (!missed.isEmpty())
        said += tr("; not sent to %1 (not answering)").arg(missed.join(QLatin1String(", ")));
    m_watch->note(QStringLiteral("all"), said);
}

} // namespace keldrin
