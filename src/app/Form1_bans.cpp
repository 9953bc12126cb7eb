// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "Form1Controls.h"
#include "players/BanEntry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <functional>

namespace keldrin {

namespace {
constexpr int kNameColumn = 2;
constexpr int kAddressColumn = 3;
constexpr int kWholeRow = -1;

/// Ctrl+C in the player list copies the selected row, not only the cell under the caret.
class CopyKey : public QObject
{
public:
    CopyKey(QObject* parent, std::function<void()> copy)
        : QObject(parent)
        , m_copy(std::move(copy))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            m_copy();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_copy;
};
} // namespace

void Form1::setupBanEntry()
{
    connect(ui->BanAdd, &QPushButton::clicked, this, &Form1::BanAdd_Click);
    connect(ui->BanEntry, &QLineEdit::returnPressed, this, &Form1::BanAdd_Click);
    connect(ui->BanEntry, &QLineEdit::textEdited, ui->BanEntryHint, &QLabel::clear);
}

void Form1::BanAdd_Click()
{
    const QString problem = addBan(ui->BanEntry->text());
    if (!problem.isEmpty()) {
        ui->BanEntryHint->setStyleSheet(QStringLiteral("color: #c01818;"));
        ui->BanEntryHint->setText(tr("Refused: %1").arg(problem));
        return;
    }
    ui->BanEntry->clear();
    ui->BanEntryHint->setStyleSheet(QString());
    ui->BanEntryHint->setText(tr("Added"));
}

QString Form1::addBan(const QString& entry)
{
    buildPanel();
    const BanEntryCheck check = checkBanEntry(entry);
    if (!check.problem.isEmpty())
        return check.problem;
    bool added = false;
    if (ui->Bans->findItems(check.entry, Qt::MatchFixedString).isEmpty()) {
        ui->Bans->addItem(check.entry);
        added = true;
    }
    // Also when BAN.txt had it already: the team's list may not.
    QString teamProblem;
    if (shareBan(check.entry, &teamProblem))
        added = true;
    if (!added)
        return teamProblem.isEmpty() ? tr("already there")
                                     : tr("already there; not on the team list: %1").arg(teamProblem);
    return {};
}

void Form1::setupCopy()
{
    ui->ListView1->installEventFilter(new CopyKey(this, [this] { copyPlayer(kWholeRow); }));
    // After Kick and Ban, which keep their places.
    auto* menu = findChild<QMenu*>(QStringLiteral("mnuMenu"));
    QAction* name = menu->addAction(tr("Copy name"));
    name->setObjectName(QStringLiteral("mnuCopyName"));
    connect(name, &QAction::triggered, this, [this] { copyPlayer(kNameColumn); });
    QAction* address = menu->addAction(tr("Copy address"));
    address->setObjectName(QStringLiteral("mnuCopyAddress"));
    connect(address, &QAction::triggered, this, [this] { copyPlayer(kAddressColumn); });
}

void Form1::copyPlayer(int column)
{
    // Ctrl+C copies the row selected now; the menu's items the player the menu was opened on.
    const QTreeWidgetItem* row = nullptr;
    if (column != kWholeRow)
        row = chosenPlayerRow(tr("nothing copied"));
    else if (const QList<QTreeWidgetItem*> selected = ui->ListView1->selectedItems(); !selected.isEmpty())
        row = selected.first();
    if (!row)
        return;
    // The cells hold the name exactly as the server sent it, colour codes and all.
    const QString text = column == kWholeRow
        ? QStringList {row->text(0), row->text(1), row->text(2), row->text(3)}.join(QLatin1Char('\t'))
        : row->text(column);
    QGuiApplication::clipboard()->setText(text);
}

} // namespace keldrin
