#include "Form1.h"
#include "MessageBox.h"
#include "link/SendQueue.h"
#include "platform/fake/FakePlatform.h"
#include "ui_Form1.h"

#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace keldrin;

class TestForm1Actions : public QObject
{
    Q_OBJECT

    FakePlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<Form1> w;

    QTreeWidget* players() { return w->controls().ListView1; }
    QListWidget* bans() { return w->controls().Bans; }

    QTreeWidgetItem* addPlayer(const QString& id, const QString& nick, const QString& ip)
    {
        auto* row = new QTreeWidgetItem(players(), {id, QStringLiteral("50"), nick, ip});
        return row;
    }
    static QStringList items(const QListWidget* list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }
    QAction* action(const char* name) { return w->findChild<QAction*>(QLatin1String(name)); }
    QPoint centreOf(QTreeWidgetItem* row) { return players()->visualItemRect(row).center(); }

private Q_SLOTS:
    void init()
    {
        MessageBox::setTestSink([](const QString& m) { QFAIL(qPrintable("unexpected message: " + m)); });
        w = std::make_unique<Form1>(platform, dir.path());
        w->show();
        players()->clear();
        bans()->clear();
        while (!w->queue().isEmpty()) {
            w->queue().markHeadSent();
            w->queue().RemoveFirst();
        }
    }
    void cleanup()
    {
        w.reset();
        MessageBox::setTestSink({});
    }

    void namesLoseCommandCharacters_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("plain") << "Player"
                               << "Player";
        QTest::newRow("double quote") << "Bad\"Guy"
                                      << "BadGuy";
        QTest::newRow("semicolon") << "x;rcon_password y"
                                   << "xrcon_password y";
        QTest::newRow("CR and LF") << "a\r\nquit\r"
                                   << "aquit";
        QTest::newRow("empty slot") << ""
                                    << "";
    }
    void namesLoseCommandCharacters()
    {
        QFETCH(QString, nick);
        QFETCH(QString, stripped);
        addPlayer(QStringLiteral("0"), QStringLiteral("other"), QStringLiteral("9.9.9.9"));
        QTreeWidgetItem* row = addPlayer(QStringLiteral("7"), nick, QStringLiteral("1.2.3.4"));
        w->queue().appendDirect(QStringLiteral("status"));
        w->queue().appendDirect(QStringLiteral("status"));

        // A double click on the row selects it (first press) and asks for its user information,
        // appended directly.
        QTest::mouseClick(players()->viewport(), Qt::LeftButton, {}, centreOf(row));
        QTest::mouseDClick(players()->viewport(), Qt::LeftButton, {}, centreOf(row));
        QCOMPARE(players()->selectedItems(), QList<QTreeWidgetItem*> {row});
        QCOMPARE(w->queue().entries(),
                 (QStringList {"status", "status", QStringLiteral("dumpuser \"%1\"").arg(stripped)}));

        // Kick goes through AddToQueue, which prunes the repeated status first.
        action("mnuKick")->trigger();
        QCOMPARE(w->queue().entries(),
                 (QStringList {"status", QStringLiteral("dumpuser \"%1\"").arg(stripped),
                               QStringLiteral("say \"Kicking : %1\"").arg(stripped), "clientkick 7"}));
    }

    void banTwiceUnbanOnce()
    {
        QTreeWidgetItem* row = addPlayer(QStringLiteral("3"), QStringLiteral("p"), QStringLiteral("5.6.7.8"));
        QTreeWidgetItem* empty = addPlayer(QStringLiteral("4"), QString(), QString());
        players()->setCurrentItem(row);
        action("mnuBAN")->trigger();
        action("mnuBAN")->trigger();
        players()->setCurrentItem(empty);
        action("mnuBAN")->trigger();
        QCOMPARE(bans()->count(), 3);
        QCOMPARE(bans()->item(1)->text(), QStringLiteral("5.6.7.8"));
        QCOMPARE(bans()->item(2)->text(), QString());
        QVERIFY(w->queue().isEmpty()); // a ban sends nothing itself

        bans()->setCurrentRow(1);
        action("mnuUnban")->trigger();
        QCOMPARE(bans()->count(), 2);
        QCOMPARE(bans()->item(0)->text(), QStringLiteral("5.6.7.8"));
        QCOMPARE(bans()->item(1)->text(), QString());
    }

    void nothingWithoutASelection()
    {
        addPlayer(QStringLiteral("1"), QStringLiteral("p"), QStringLiteral("1.1.1.1"));
        bans()->addItem(QStringLiteral("2.2.2.2"));
        players()->clearSelection();
        bans()->clearSelection();
        w->ListView1_DblClick();
        action("mnuKick")->trigger();
        action("mnuBAN")->trigger();
        action("mnuUnban")->trigger();
        QVERIFY(w->queue().isEmpty());
        QCOMPARE(bans()->count(), 1);
    }

    // The ban list acts like the other lists with a pop-up: the right button only opens the menu,
    // and after a removal nothing is selected for a second one to take.
    void unbanActsOnTheEntryChosenWithTheLeftButton()
    {
        bans()->addItems({QStringLiteral("1.1.1.1"), QStringLiteral("2.2.2.2"), QStringLiteral("3.3.3.3")});
        auto* mnuBANMENU = w->findChild<QMenu*>(QStringLiteral("mnuBANMENU"));
        const auto entry = [this](int row) { return bans()->visualItemRect(bans()->item(row)).center(); };
        const auto unbanAt = [&](int row) {
            QTest::mouseClick(bans()->viewport(), Qt::RightButton, {}, entry(row));
            QTRY_VERIFY(mnuBANMENU->isVisible());
            QTest::mouseClick(mnuBANMENU, Qt::LeftButton, {}, mnuBANMENU->actionGeometry(action("mnuUnban")).center());
            QTRY_VERIFY(!mnuBANMENU->isVisible());
        };

        QTest::mouseClick(bans()->viewport(), Qt::LeftButton, {}, entry(0));
        QTest::mousePress(bans()->viewport(), Qt::RightButton, {}, entry(2));
        QCOMPARE(bans()->selectedItems(), QList<QListWidgetItem*> {bans()->item(0)});
        QTest::mouseRelease(bans()->viewport(), Qt::RightButton, {}, entry(2));
        QTRY_VERIFY(mnuBANMENU->isVisible());
        mnuBANMENU->hide();

        unbanAt(2);
        QCOMPARE(items(bans()), (QStringList {"2.2.2.2", "3.3.3.3"}));
        QVERIFY(bans()->selectedItems().isEmpty());
        unbanAt(1);
        QCOMPARE(items(bans()), (QStringList {"2.2.2.2", "3.3.3.3"}));
    }

    void rightButtonOpensTheMenusAfterResettingColumns()
    {
        QTreeWidgetItem* row = addPlayer(QStringLiteral("1"), QStringLiteral("p"), QStringLiteral("1.1.1.1"));
        players()->setColumnWidth(0, 200);
        players()->setColumnWidth(2, 10);
        auto* mnuMenu = w->findChild<QMenu*>(QStringLiteral("mnuMenu"));
        QCOMPARE(
            mnuMenu->actions(),
            (QList<QAction*> {action("mnuKick"), action("mnuBAN"), action("mnuCopyName"), action("mnuCopyAddress")}));
        QCOMPARE(action("mnuKick")->text(), QStringLiteral("Kick"));
        QCOMPARE(action("mnuBAN")->text(), QStringLiteral("Ban"));

        QTest::mouseClick(players()->viewport(), Qt::LeftButton, {}, centreOf(row));
        QVERIFY(!mnuMenu->isVisible());
        QCOMPARE(players()->columnWidth(0), 350 / 15);
        QCOMPARE(players()->columnWidth(1), 500 / 15);
        QCOMPARE(players()->columnWidth(2), (players()->width() * 15 - 3650) / 15);
        QCOMPARE(players()->columnWidth(3), 2500 / 15);

        players()->setColumnWidth(0, 200);
        QTest::mouseClick(players()->viewport(), Qt::RightButton, {}, centreOf(row));
        QCOMPARE(players()->columnWidth(0), 350 / 15);
        QTRY_VERIFY(mnuMenu->isVisible());
        mnuMenu->hide();

        auto* mnuBANMENU = w->findChild<QMenu*>(QStringLiteral("mnuBANMENU"));
        QCOMPARE(mnuBANMENU->actions(), QList<QAction*> {action("mnuUnban")});
        QCOMPARE(action("mnuUnban")->text(), QStringLiteral("Unban"));
        QTest::mouseClick(bans()->viewport(), Qt::RightButton, {}, QPoint(5, 5));
        QTRY_VERIFY(mnuBANMENU->isVisible());
        mnuBANMENU->hide();
    }
};

QTEST_MAIN(TestForm1Actions)
#include "tst_form1_actions.moc"
