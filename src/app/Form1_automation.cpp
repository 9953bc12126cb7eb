// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "Form1Controls.h"
#include "ListSelection.h"
#include "MessageBox.h"
#include "automation/Hotkeys.h"
#include "link/SendQueue.h"
#include "platform/Platform.h"

#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

namespace keldrin {

namespace {

// Runs the scripts tied to keys and the lists that feed them, along with the message rotator's
// list. setupAutomation wires the timer, the entry boxes and the right-click menus.
// foregroundChanged starts the KeyStroke timer when the game's window comes to the front and stops
// it when it leaves; each tick hands the script lists and the send queue to pollHotkeys. A right
// click ends in List_MouseUp, which opens the menu belonging to that list, and its Remove item
// takes out the selection.
QMenu* removeMenu(QWidget* owner, const char* menuName, const QString& title, const char* itemName,
                  std::function<void()> remove)
{
    auto* menu = new QMenu(title, owner);
    menu->setObjectName(QLatin1String(menuName));
    QAction* item = menu->addAction(QStringLiteral("Remove"));
    item->setObjectName(QLatin1String(itemName));
    QObject::connect(item, &QAction::triggered, owner, std::move(remove));
    return menu;
}

QStringList linesOf(const QListWidget& list)
{
    QStringList lines;
    for (int i = 0; i < list.count(); ++i)
        lines << list.item(i)->text();
    return lines;
}

} // namespace

void Form1::setupAutomation()
{
    connect(KeyStroke, &QTimer::timeout, this, [this] { KeyStroke_Timer(); });

    const auto mouseUp
        = [this](QListWidget* list, Qt::MouseButton button, const QPoint& pos) { List_MouseUp(list, button, pos); };
    QLineEdit* entries[] = {ui->Text2, ui->Text3, ui->Text4, ui->Text5};
    // Keys count from 0 in code and from 1 in names: key 0 gets the menu "MenuF1" with the item
    // "F1rem". The joined names are temporaries that last until removeMenu returns, which is long
    // enough because it copies them.
    for (int key = 0; key < 4; ++key) {
        const QByteArray n = QByteArray::number(key + 1);
        MenuF[key] = removeMenu(this, "MenuF" + n, QStringLiteral("mnuF") + QString::number(key + 1), "F" + n + "rem",
                                [this, key] { FRem_Click(key); });
        new RightClickMenu(scriptList(key), mouseUp);
        connect(entries[key], &QLineEdit::returnPressed, this, [this, key] { ScriptEntry_Enter(key); });
    }
    MsgRotator = removeMenu(this, "MsgRotator", QStringLiteral("mnuMessageRotator"), "xouhywoeiuh",
                            [this] { xouhywoeiuh_Click(); });
    new RightClickMenu(ui->MessageRotator, mouseUp);

    connect(ui->Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(ui->VScroll3, &QScrollBar::valueChanged, this, [this] { VScroll3_Change(); });

    if (!m_platform.hotkeysAvailable()) {
        const QString notice = m_platform.hotkeysNeedX11() ? kHotkeysNeedX11Notice : kHotkeysUnavailableNotice;
        // Said once in a box of its own, not in the console, which holds replies only; shown once the
        // window is up, and modeless, since it only informs.
        QTimer::singleShot(0, this, [this, notice] {
            // This runs later, from the event loop, and m_unloaded may have been set by then.
            if (!m_unloaded)
                MessageBox::show(this, notice);
        });
        for (int key = 0; key < 3; ++key) {
            scriptList(key)->setToolTip(notice);
            entries[key]->setToolTip(notice);
        }
    }
}

// The key must be 0 to 3, since the array is read without a check.
QListWidget* Form1::scriptList(int key) const
{
    QListWidget* lists[] = {ui->F1, ui->F2, ui->F3, ui->F4};
    return lists[key];
}

void Form1::KeyStroke_Timer()
{
    {
        // The inner block ends this object before holdWhileStopped runs, as in AddToQueue. The
        // lists are read when pollHotkeys asks for them, so an edit counts from the next tick.
        const SendQueue::WindowLines window(queue());
        pollHotkeys(m_platform, state(), queue(), [this](int key) { return linesOf(*scriptList(key)); });
    }
    holdWhileStopped();
}

void Form1::foregroundChanged()
{
    if (m_unloaded)
        return;
    const bool game = m_platform.foregroundWindowTitle() == kGameWindowTitle;
    // Only on a change: restarting the timer at every title event would put its tick off.
    if (m_gameInFront == game)
        return;
    // Remembered so that a second title event with the game still in front returns above and
    // leaves the running timer alone.
    m_gameInFront = game;
    m_platform.setKeysWatched(game);
    if (game)
        KeyStroke->start();
    else
        KeyStroke->stop();
}

void Form1::ScriptEntry_Enter(int key)
{
    QLineEdit* entries[] = {ui->Text2, ui->Text3, ui->Text4, ui->Text5};
    scriptList(key)->addItem(entries[key]->text());
    entries[key]->clear();
}

// Acts on the list's selection; the place that was clicked is not passed on.
void Form1::FRem_Click(int key)
{
    removeSelected(scriptList(key));
}

void Form1::Command4_Click()
{
    ui->MessageRotator->addItem(ui->RotatorAdd->text());
    ui->RotatorAdd->clear();
}

void Form1::VScroll3_Change()
{
    ui->Delay->setText(QString::number(ui->VScroll3->value()));
}

void Form1::xouhywoeiuh_Click()
{
    removeSelected(ui->MessageRotator);
}

void Form1::List_MouseUp(QListWidget* list, Qt::MouseButton button, const QPoint& globalPos)
{
    if (button != Qt::RightButton)
        return;
    QMenu* menu = list == ui->MessageRotator ? MsgRotator : nullptr;
    // The loop ends at the first match. A list that is neither the rotator nor a script list
    // leaves the menu null, and nothing opens.
    for (int key = 0; key < 4 && !menu; ++key) {
        if (list == scriptList(key))
            menu = MenuF[key];
    }
    if (menu)
        menu->popup(globalPos);
}

} // namespace keldrin
