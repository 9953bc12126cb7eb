// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "Form1Replies.h"
#include "players/PingHistory.h"
#include "players/StatusTable.h"
#include "Form1Controls.h"

#include <QScrollBar>

namespace keldrin {

namespace {
// Draws the current session's player slots as rows of ListView1. InitList and Add2List change the
// list held by the reply intake and then call showPlayerList, which compares generations to drop
// an old selection, rebuilds the rows when the shape changed, and otherwise refreshes only the
// changed slots.
const QColor kPrivateSlot(0, 255, 0);
constexpr int kColumns = 4;

// Column 0 is left alone: it holds the slot number given when the row was made.
void fillItem(QTreeWidgetItem* item, const PlayerSlot& slot)
{
    item->setText(1, slot.ping);
    item->setText(2, slot.nick);
    item->setText(3, slot.ip);
}
} // namespace

void Form1::setupPlayers()
{
    connect(ui->VScroll4, &QScrollBar::valueChanged, this, [this] { VScroll4_Change(); });
}

void Form1::initPlayerListBackground()
{
    // The private slots are marked by each line's own background, so the canvas stays hidden.
    ui->PicBG->setVisible(false);
}

bool Form1::InitList(qint16 sv_maxclients)
{
    // The rows are redrawn whatever the result, and the caller still gets it.
    const bool ok = replyIntake().InitList(sv_maxclients);
    showPlayerList();
    return ok;
}

bool Form1::Add2List(qint16 IDNumber, const QString& ping, const QString& Nick, const QString& IP)
{
    const bool ok = replyIntake().players().Add2List(IDNumber, ping, Nick, IP);
    showPlayerList();
    return ok;
}

QString Form1::PingCheck(qint16 IDNumber)
{
    return PingHistory::PingCheck(state().pingHistory, IDNumber);
}

qint32 Form1::fCount(const QString& sString, const QString& sDelim)
{
    // The namespace makes this call the free function; without it the method would call itself.
    return keldrin::fCount(sString, sDelim);
}

void Form1::VScroll4_Change()
{
    // The text box is what minPingText reads, so the scroll bar takes effect through it.
    ui->MinPing->setText(QString::number(ui->VScroll4->value()));
}

void Form1::showPlayerList()
{
    PlayerList& players = replyIntake().players();
    QTreeWidget* view = ui->ListView1;
    // Done before the shape check, so that a rebuild and a plain refresh both drop the selection.
    if (players.generation() != m_playerListGeneration) {
        // The list is rebuilt from nothing for every status reply: no selection survives it.
        m_playerListGeneration = players.generation();
        view->clearSelection();
        view->setCurrentItem(nullptr);
    }
    if (players.takeShapeChanged()) {
        view->clear();
        QList<QTreeWidgetItem*> items;
        items.reserve(players.size());
        // Rows go in by slot number, so slot 5 is row 5; the refresh below finds its row by that.
        for (int slot = 0; slot < players.size(); ++slot) {
            auto* item = new QTreeWidgetItem({QString::number(slot)});
            fillItem(item, players.at(slot));
            if (players.isPrivate(slot)) {
                // Set only here: fillItem writes text alone, so the mark outlasts later refreshes.
                for (int c = 0; c < kColumns; ++c)
                    item->setBackground(c, kPrivateSlot);
            }
            items.append(item);
        }
        view->addTopLevelItems(items);
        return;
    }
    for (int slot : players.takeChangedSlots()) {
        // A slot without a row gives null and is passed over.
        if (QTreeWidgetItem* item = view->topLevelItem(slot))
            fillItem(item, players.at(slot));
    }
}

} // namespace keldrin
