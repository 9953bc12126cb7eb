// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "serverconfig/MapCatalogue.h"
#include "serverconfig/ServerCommands.h"
#include "Form1Controls.h"

#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <array>

namespace keldrin {

namespace {
// Connects the server configuration controls to their handlers and turns what the controls hold
// into queued commands. Choosing a game type refills Rotation and moves two scroll bars, whose
// change handlers write the limits into the text boxes. The button handlers later build their
// commands from those boxes and the list, and pass them to AddToQueue, directly or through
// queueAll. setupServerConfig makes the connections and must run once, since a second call would
// run handlers twice.
constexpr int kMapColumn = 0;

// Option1 to Option4, in the order of the game-type table.
std::array<QRadioButton*, 4> gameTypeOptions(Form1Controls& ui)
{
    // A button's position here is also its index into gameTypes() and the handler table, so the
    // three orders must change together.
    return {ui.Option1, ui.Option2, ui.Option3, ui.Option4};
}
} // namespace

void Form1::setupServerConfig()
{
    ui->Rotation->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->Rotation->setColumnWidth(kMapColumn, ui->Rotation->width() / 2);
    // The list is short; a horizontal bar would hide one of its few rows.
    ui->Rotation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Toggled, not clicked: the handler runs when a type becomes the chosen one, so clicking the
    // type already chosen does not throw away the administrator's ticks. The designer's choice of
    // "OBJ" is made before these connections, so no handler runs at start.
    const auto options = gameTypeOptions(*ui);
    void (Form1::*handlers[])()
        = {&Form1::Option1_Click, &Form1::Option2_Click, &Form1::Option3_Click, &Form1::Option4_Click};
    for (int i = 0; i < 4; ++i) {
        // toggled also reports the button that loses its tick, with false; without the test below,
        // that handler would run too. The handler is captured by value because the table is local
        // to this method.
        connect(options[i], &QRadioButton::toggled, this, [this, handler = handlers[i]](bool on) {
            if (on)
                (this->*handler)();
        });
    }
    // valueChanged is emitted only for a real change: a bar given the value it holds leaves its box.
    connect(ui->VScroll1, &QScrollBar::valueChanged, this, [this] { VScroll1_Change(); });
    connect(ui->VScroll2, &QScrollBar::valueChanged, this, [this] { VScroll2_Change(); });
    connect(ui->Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(ui->Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(ui->MapList, &QListWidget::itemDoubleClicked, this,
            [this](const QListWidgetItem* item) { MapList_DblClick(item); });
    // Runs at once if neither password is still awaited, otherwise once both are known.
    // Command7_Click reads the boxes when it runs, so it sees the passwords that arrived
    // meanwhile.
    connect(ui->Command7, &QPushButton::clicked, this, [this] {
        whenPasswordsKnown(ui->Command7, {ui->password, ui->sv_privatepassword}, [this] { Command7_Click(); });
    });
    connect(ui->Command10, &QPushButton::clicked, this,
            [this] { whenPasswordsKnown(ui->Command10, {ui->MatchPassword}, [this] { Command10_Click(); }); });
    connect(ui->Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
    connect(ui->Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
    connect(ui->Command12, &QPushButton::clicked, this, [this] { Command12_Click(); });
    connect(ui->Command13, &QPushButton::clicked, this, [this] { Command13_Click(); });
}

void Form1::FillRotation(const QString& key)
{
    // A key without a catalogue returns before clear(), leaving the present rows and ticks in
    // place.
    const auto maps = catalogueFor(key);
    if (!maps)
        return;
    QTreeWidget* list = ui->Rotation;
    list->clear();
    for (const CatalogueMap& map : *maps) {
        // Passing the list as parent appends the row and gives the list ownership, so the next
        // clear() deletes it.
        auto* row = new QTreeWidgetItem(list, {map.path, map.name});
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Without an explicit state the row would show no check box, even though its flags allow
        // one.
        row->setCheckState(kMapColumn, Qt::Unchecked);
    }
    // Also selects the first row, which gives Command5_Click a first map. An empty list yields a
    // null item and no selection.
    list->setCurrentItem(list->topLevelItem(0));
}

void Form1::Option1_Click()
{
    chooseGameType(0);
}

void Form1::Option2_Click()
{
    chooseGameType(1);
}

void Form1::Option3_Click()
{
    chooseGameType(2);
}

void Form1::Option4_Click()
{
    chooseGameType(3);
}

void Form1::chooseGameType(int option)
{
    // Stops a direct call for a button that is not chosen from replacing the list and limits.
    if (!gameTypeOptions(*ui)[option]->isChecked())
        return;
    const GameType& type = gameTypes().at(option);
    FillRotation(type.key);
    // Reaches Timelimit through VScroll1_Change. The bar clamps to its own range: with a maximum
    // of 60, a limit of 90 would arrive as 60.
    ui->VScroll1->setValue(type.timeLimit);
    ui->VScroll2->setValue(type.roundLimit);
}

void Form1::VScroll1_Change()
{
    ui->Timelimit->setText(QString::number(ui->VScroll1->value()));
}

void Form1::VScroll2_Change()
{
    ui->Roundlimit->setText(QString::number(ui->VScroll2->value()));
}

void Form1::Command5_Click()
{
    const auto options = gameTypeOptions(*ui);
    // The fourth type applies when no button is checked; with Option2 checked, the loop sets 1.
    int chosen = 3;
    for (int i = 0; i < 4; ++i) {
        if (options[i]->isChecked())
            chosen = i;
    }
    QStringList ticked;
    for (int i = 0; i < ui->Rotation->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = ui->Rotation->topLevelItem(i);
        if (row->checkState(kMapColumn) == Qt::Checked)
            ticked << row->text(kMapColumn);
    }
    const QList<QTreeWidgetItem*> selected = ui->Rotation->selectedItems();
    // The highlighted row, ticked or not, supplies the first map; it stays unset when nothing is
    // selected.
    std::optional<QString> firstMap;
    if (!selected.isEmpty())
        firstMap = selected.first()->text(kMapColumn);
    queueAll(changeAllCommands(gameTypes().at(chosen).gametype, ticked, ui->Timelimit->text(), ui->Roundlimit->text(),
                               firstMap));
}

void Form1::Command6_Click()
{
    queueAll(changeTimesCommands(ui->Timelimit->text(), ui->Roundlimit->text()));
}

void Form1::MapList_DblClick(const QListWidgetItem* item)
{
    if (item)
        AddToQueue(mapCommand(item->text()));
}

void Form1::Command7_Click()
{
    queueAll(setCommands(ui->password->text(), ui->sv_privatepassword->text(), ui->AmountPrivate->text()));
}

void Form1::Command10_Click()
{
    queueAll(lockCommands(ui->MatchPassword->text()));
}

void Form1::Command8_Click()
{
    AddToQueue(friendlyFireCommand(true));
}

void Form1::Command9_Click()
{
    AddToQueue(friendlyFireCommand(false));
}

void Form1::Command12_Click()
{
    AddToQueue(infiniteAmmoCommand(true));
}

void Form1::Command13_Click()
{
    AddToQueue(infiniteAmmoCommand(false));
}

void Form1::queueAll(const QStringList& commands)
{
    // Keeps the order of the list; an empty list queues nothing.
    for (const QString& command : commands)
        AddToQueue(command);
}

} // namespace keldrin
