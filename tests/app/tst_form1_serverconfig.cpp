// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"
#include "link/SendQueue.h"
#include "platform/fake/FakePlatform.h"
#include "Form1Controls.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace keldrin;

namespace {

// Texts run in row order from the top, so comparing the result with a list checks order and row
// count too.
QStringList column(const QTreeWidget* list, int c)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(c);
    return texts;
}

// Only a full tick in column 0 counts, and a row with no check state reads as unticked.
int tickedCount(const QTreeWidget* list)
{
    int n = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        n += list->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
    return n;
}

// The row must exist, because topLevelItem() returns null outside the list.
void tick(QTreeWidget* list, int row)
{
    list->topLevelItem(row)->setCheckState(0, Qt::Checked);
}

// Reads the selection, not the current item. With nothing or several rows selected the result is
// empty, so a comparison with a map name fails.
QString selectedMap(const QTreeWidget* list)
{
    const auto selected = list->selectedItems();
    return selected.size() == 1 ? selected.first()->text(0) : QString();
}

// Order matters here: the tests address maps by row, so row 2 is obj/obj_team3.
const QStringList kObjectiveMaps {"obj/obj_team1", "obj/obj_team2", "obj/obj_team3",
                                  "obj/obj_team4", "obj/renan",     "obj/stlo"};
const QStringList kDeathmatchMaps {"dm/mohdm1", "dm/mohdm2", "dm/mohdm3", "dm/mohdm4",
                                   "dm/mohdm5", "dm/mohdm6", "dm/mohdm7"};

} // namespace

// Qt Test runs every test on one object, so the platform and the folder outlive each window, while
// init() and cleanup() give each test and each data row a window of its own.
class TestForm1ServerConfig : public QObject
{
    Q_OBJECT

    FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<Form1> w;

    // Looks the controls up through w on each call, so it works only between init() and cleanup(),
    // and pointers taken from it die with the window.
    Form1Controls& ui() { return w->controls(); }
    // Aims at the indicator on the left, since a radio button ignores clicks outside its indicator
    // and label and the centre of a wide one may miss both. A real click also emits clicked(),
    // which setChecked() would not.
    void clickOption(QRadioButton* option) { QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, 8)); }

private Q_SLOTS:
    void init()
    {
        w = std::make_unique<Form1>(platform, dir.path());
        // The tests send mouse events and use on-screen positions, so the window has to be shown.
        w->show();
        // The stored passwords arrive after the window is up; these tests start from there.
        QTRY_VERIFY(!w->passwordsPending());
    }
    // Runs even after a failed check, so no window or queued command reaches the next test.
    void cleanup() { w.reset(); }

    void startsWithTheObjectiveCatalogueAndNoTypeDefaults()
    {
        QTreeWidget* rotation = ui().Rotation;
        QCOMPARE(rotation->headerItem()->text(0), QStringLiteral("Map"));
        QCOMPARE(rotation->headerItem()->text(1), QStringLiteral("Name"));
        QCOMPARE(column(rotation, 0), kObjectiveMaps);
        QCOMPARE(column(rotation, 1),
                 (QStringList {"The Hunt", "V2", "Omaha", "The Bridge", "Tesmir St.Renan", "St. Lo"}));
        // Selection and ticks are separate: the first map starts out selected although none is
        // ticked.
        QCOMPARE(selectedMap(rotation), QStringLiteral("obj/obj_team1"));
        QCOMPARE(tickedCount(rotation), 0);
        // An unticked row and one that cannot be ticked both count as zero above, so the flag is
        // checked by itself.
        for (int i = 0; i < rotation->topLevelItemCount(); ++i)
            QVERIFY(rotation->topLevelItem(i)->flags() & Qt::ItemIsUserCheckable);
        QVERIFY(ui().Option4->isChecked());
        // No game-type handler ran: the round-limit bar keeps 120 while its box shows the designer's 5.
        QCOMPARE(ui().VScroll2->value(), 120);
        QCOMPARE(ui().Roundlimit->text(), QStringLiteral("5"));
        QCOMPARE(ui().Timelimit->text(), QStringLiteral("20"));
        QVERIFY(w->queue().isEmpty());
        for (QLineEdit* field : {ui().password, ui().sv_privatepassword, ui().MatchPassword})
            QCOMPARE(field->echoMode(), QLineEdit::Password);
    }

    void choosingATypeRefillsAndResetsLimits()
    {
        QTreeWidget* rotation = ui().Rotation;
        struct Step
        {
            QRadioButton* option;
            QStringList maps;
            QString roundLimit;
        };
        // Option4 is chosen at start, so this order makes each click a real change of type. The
        // first three types share their maps; there the lost ticks and the moved selection show
        // the refill.
        const Step steps[] = {{ui().Option1, kDeathmatchMaps, "20"},
                              {ui().Option2, kDeathmatchMaps, "20"},
                              {ui().Option3, kDeathmatchMaps, "5"},
                              {ui().Option4, kObjectiveMaps, "5"}};
        for (const Step& step : steps) {
            // Ticks, selection and time limit are moved off their defaults first, so that the
            // reset can be seen. Row 3 exists in both catalogues.
            tick(rotation, 1);
            tick(rotation, 2);
            rotation->setCurrentItem(rotation->topLevelItem(3));
            ui().VScroll1->setValue(77);
            clickOption(step.option);
            QVERIFY(step.option->isChecked());
            QCOMPARE(column(rotation, 0), step.maps);
            QCOMPARE(tickedCount(rotation), 0);
            QCOMPARE(selectedMap(rotation), step.maps.first());
            QCOMPARE(ui().Timelimit->text(), QStringLiteral("20"));
            // Over the four steps the box goes from 5 to 20, 20, 5 and 5.
            QCOMPARE(ui().Roundlimit->text(), step.roundLimit);
        }
        // Choosing a type only edits the form; commands are queued by the buttons.
        QVERIFY(w->queue().isEmpty());
    }

    // Option4 is already chosen, so clicking it must not refill the list, which would drop the
    // tick.
    void clickingTheChosenTypeKeepsTheTicks()
    {
        tick(ui().Rotation, 2);
        clickOption(ui().Option4);
        QCOMPARE(tickedCount(ui().Rotation), 1);
    }

    void barsDriveTheirBoxes()
    {
        // Giving a bar the value it holds changes nothing; the first real step shows.
        ui().VScroll2->setValue(120);
        QCOMPARE(ui().Roundlimit->text(), QStringLiteral("5"));
        QScrollBar* bar = ui().VScroll2;
        // The click lands at the bar's lower end, where one step lowers the value from 120 to 119.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 3));
        QCOMPARE(bar->value(), 119);
        QCOMPARE(ui().Roundlimit->text(), QStringLiteral("119"));
        ui().VScroll1->setValue(0);
        QCOMPARE(ui().Timelimit->text(), QStringLiteral("0"));
        // The bar clamps to its range: -5 stays at 0, and 500 below becomes 120.
        ui().VScroll1->setValue(-5);
        QCOMPARE(ui().Timelimit->text(), QStringLiteral("0"));
        ui().VScroll1->setValue(500);
        QCOMPARE(ui().Timelimit->text(), QStringLiteral("120"));

        QTest::mouseClick(ui().Command6, Qt::LeftButton);
        QCOMPARE(w->queue().entries(), (QStringList {"timelimit 120", "roundlimit 119"}));
    }

    // Options are given by object name. Rows count from 0 in the values but from 1 in the row
    // names, and a selected row of -1 means no selection.
    void changeAllQueuesTheFormsSettings_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("OBJ, rows 1 and 3 ticked, row 1 selected, limits as at start")
            << "Option4" << QList<int> {0, 2} << 0
            << QStringList {"g_gametype 4",      "sv_maplist \"obj/obj_team1 obj/obj_team3\"",
                            "timelimit 20",      "roundlimit 5",
                            "map obj/obj_team1", "sv_maplist"};
        // Without ticks the rotation is still sent, as an empty quoted list.
        QTest::newRow("no ticked row") << "Option4" << QList<int> {} << 0
                                       << QStringList {"g_gametype 4", "sv_maplist \"\"",   "timelimit 20",
                                                       "roundlimit 5", "map obj/obj_team1", "sv_maplist"};
        // Ticks are made in the order 6, 1 but sent in row order, dm/mohdm2 before dm/mohdm7. The
        // map command follows the selection, row 3, ticked or not.
        QTest::newRow("TDM, selected row not ticked, ticks read top to bottom")
            << "Option2" << QList<int> {6, 1} << 3
            << QStringList {"g_gametype 2",  "sv_maplist \"dm/mohdm2 dm/mohdm7\"",
                            "timelimit 20",  "roundlimit 20",
                            "map dm/mohdm4", "sv_maplist"};
        QTest::newRow("selection cleared: no map item")
            << "Option3" << QList<int> {0} << -1
            << QStringList {"g_gametype 3", "sv_maplist \"dm/mohdm1\"", "timelimit 20", "roundlimit 5", "sv_maplist"};
    }
    void changeAllQueuesTheFormsSettings()
    {
        QFETCH(QString, option);
        QFETCH(QList<int>, ticked);
        QFETCH(int, selected);
        QFETCH(QStringList, expected);
        // The type comes first because changing it refills the list and would wipe ticks and
        // selection made earlier.
        clickOption(w->findChild<QRadioButton*>(option));
        QTreeWidget* rotation = ui().Rotation;
        for (int row : ticked)
            tick(rotation, row);
        // clearSelection() leaves the current item in place, so the missing map command shows that
        // the selection decides.
        if (selected < 0)
            rotation->clearSelection();
        else
            rotation->setCurrentItem(rotation->topLevelItem(selected));
        QTest::mouseClick(ui().Command5, Qt::LeftButton);
        QCOMPARE(w->queue().entries(), expected);
    }

    void doubleClickOnMapListSwitchesMap()
    {
        // No server answers in this test, so the list is filled by hand.
        QListWidget* list = ui().MapList;
        list->addItems({"obj/obj_team1", "dm/mohdm2", "obj/stlo"});
        // A real double click starts with a press on the entry; the test library's double click alone
        // does not carry it.
        const QPoint entry = list->visualItemRect(list->item(1)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, entry);
        QCOMPARE(w->queue().entries(), (QStringList {"map dm/mohdm2"}));
        // A double click below the last entry names no map.
        const QPoint below(5, list->viewport()->height() - 3);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
        // Still one entry: the map double-clicked before is not sent again.
        QCOMPARE(w->queue().size(), 1);
    }

    void lockSetAndTogglesQueueTheirCommands()
    {
        QTest::keyClicks(ui().password, "join me");
        QTest::keyClicks(ui().AmountPrivate, "2");
        QTest::keyClicks(ui().MatchPassword, "war");
        // Command8 is pressed twice and queues g_teamdamage 1 both times, so it sets a value and
        // does not toggle. Command9, Command12 and Command13 queue the last three entries, one
        // each.
        for (QPushButton* button : {ui().Command7, ui().Command10, ui().Command8, ui().Command8, ui().Command9,
                                    ui().Command12, ui().Command13})
            QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(w->queue().entries(),
                 (QStringList {"password join me", "sv_privateclients 2", "restart", "sv_privateclients 0",
                               "password war", "restart", "g_teamdamage 1", "g_teamdamage 1", "g_teamdamage 0",
                               "dmflags 16384", "dmflags 0"}));
    }
};

// Supplies main() with an application object. The .moc include after it is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestForm1ServerConfig)
#include "tst_form1_serverconfig.moc"
