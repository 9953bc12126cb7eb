// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "Form1Controls.h"
#include "ListSelection.h"
#include "link/SendQueue.h"
#include "players/CommandText.h"
#include "players/StatusTable.h"
#include "session/AutoKick.h"
#include "session/ServerSession.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <utility>

namespace keldrin {

namespace {

constexpr int kTwipsPerPixel = 15;

/// Passes the mouse events of a list to the window's handlers; the list keeps them too, so that
/// its own selection behaviour is unchanged.
class MouseEvents : public QObject
{
public:
    std::function<void()> pressed;
    std::function<void(Qt::MouseButton, const QPoint&)> released;
    std::function<void()> doubleClicked;

    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (pressed)
                pressed();
            break;
        case QEvent::MouseButtonRelease:
            if (released) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                released(mouse->button(), mouse->globalPosition().toPoint());
            }
            break;
        case QEvent::MouseButtonDblClick:
            if (doubleClicked)
                doubleClicked();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

QMenu* popupMenu(QWidget* owner, const char* name, const QString& title)
{
    auto* menu = new QMenu(title, owner);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

QAction* menuItem(QMenu* menu, const char* name, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

QTreeWidgetItem* selectedRow(QTreeWidget* list)
{
    const QList<QTreeWidgetItem*> rows = list->selectedItems();
    return rows.isEmpty() ? nullptr : rows.first();
}

} // namespace

void Form1::setupActions()
{
    QMenu* mnuMenu = popupMenu(this, "mnuMenu", tr("Menu"));
    connect(menuItem(mnuMenu, "mnuKick", tr("Kick")), &QAction::triggered, this, &Form1::mnuKick_Click);
    connect(menuItem(mnuMenu, "mnuBAN", tr("Ban")), &QAction::triggered, this, &Form1::mnuBAN_Click);
    QMenu* mnuBANMENU = popupMenu(this, "mnuBANMENU", tr("BanMenu"));
    connect(menuItem(mnuBANMENU, "mnuUnban", tr("Unban")), &QAction::triggered, this, &Form1::mnuUnban_Click);

    auto* players = new MouseEvents(this);
    players->pressed = [this] { ListView1_MouseDown(); };
    players->released = [this](Qt::MouseButton b, const QPoint& at) { ListView1_MouseUp(b, at); };
    players->doubleClicked = [this] { ListView1_DblClick(); };
    ui->ListView1->viewport()->installEventFilter(players);

    new RightClickMenu(ui->Bans, [this](QListWidget*, Qt::MouseButton b, const QPoint& at) { Bans_MouseUp(b, at); });
}

void Form1::ListView1_DblClick()
{
    if (QTreeWidgetItem* row = chosenPlayerRow(tr("no user information asked for")))
        appendWindowLine(QStringLiteral("dumpuser \"%1\"").arg(StripCommandChars(row->text(2))));
}

void Form1::ListView1_MouseDown()
{
    // Whatever widths were dragged, each press puts the columns back; together they leave 300 units.
    const int listTwips = ui->ListView1->width() * kTwipsPerPixel;
    const int widths[] = {350, 500, listTwips - 3650, 2500};
    for (int c = 0; c < 4; ++c)
        ui->ListView1->setColumnWidth(c, widths[c] / kTwipsPerPixel);
}

void Form1::ListView1_MouseUp(Qt::MouseButton button, const QPoint& globalPos)
{
    // The click chooses the player for the menu and the double click that follow it. A status reply
    // rebuilds the list, dropping the selection, while the menu is open or between the two clicks.
    ChosenPlayer chosen;
    if (QTreeWidgetItem* row = selectedRow(ui->ListView1))
        chosen = {ui->ListView1->indexOfTopLevelItem(row), row->text(0), row->text(2), row->text(3), m_session};
    m_chosenPlayer = chosen;
    ui->PlayerActionHint->clear();
    // popup(), not exec(): the menu must not run an event loop of its own inside this handler.
    if (button == Qt::RightButton)
        findChild<QMenu*>(QStringLiteral("mnuMenu"))->popup(globalPos);
}

QTreeWidgetItem* Form1::chosenPlayerRow(const QString& notDone)
{
    const std::optional<ChosenPlayer> chosen = std::exchange(m_chosenPlayer, std::nullopt);
    if (!chosen)
        return selectedRow(ui->ListView1);
    if (chosen->row < 0)
        return nullptr;
    // The window went to another server while the menu was open: its list may show the same slot,
    // name and address, but that is another player.
    if (chosen->session != m_session) {
        ui->PlayerActionHint->setText(tr("%1 was chosen on another server: %2").arg(chosen->nick, notDone));
        return nullptr;
    }
    // The slot is what a kick names: another player in it now must not be kicked in the chosen one's place.
    QTreeWidgetItem* row = ui->ListView1->topLevelItem(chosen->row);
    if (row && row->text(0) == chosen->slot && row->text(2) == chosen->nick && row->text(3) == chosen->ip)
        return row;
    const QString gone
        = chosen->nick.isEmpty() ? tr("Slot %1 has changed").arg(chosen->slot) : tr("%1 has left").arg(chosen->nick);
    ui->PlayerActionHint->setText(tr("%1: %2").arg(gone, notDone));
    return nullptr;
}

void Form1::mnuKick_Click()
{
    QTreeWidgetItem* row = chosenPlayerRow(tr("not kicked"));
    if (!row)
        return;
    // A second kick of the slot would go out after the first has emptied it, to whoever comes next.
    if (const std::optional<qint16> slot = slotNumber(row->text(0)); slot && queue().kickQueued(*slot)) {
        ui->PlayerActionHint->setText(tr("%1: a kick is waiting already").arg(row->text(2)));
        return;
    }
    AddToQueue(menuKickAnnouncement(row->text(2)));
    AddToQueue(QStringLiteral("clientkick ") + row->text(0));
}

void Form1::mnuBAN_Click()
{
    if (QTreeWidgetItem* row = chosenPlayerRow(tr("not banned"))) {
        ui->Bans->addItem(row->text(3));
        shareBan(row->text(3));
    }
}

void Form1::Bans_MouseUp(Qt::MouseButton button, const QPoint& globalPos)
{
    if (button == Qt::RightButton)
        findChild<QMenu*>(QStringLiteral("mnuBANMENU"))->popup(globalPos);
}

void Form1::mnuUnban_Click()
{
    // A ban this copy shared goes from the team's list too.
    if (const QList<QListWidgetItem*> selected = ui->Bans->selectedItems();
        !selected.isEmpty() && teamBanEntries().contains(selected.first()->text(), Qt::CaseInsensitive))
        removeTeamBan(selected.first()->text());
    else
        removeSelected(ui->Bans);
}

} // namespace keldrin
