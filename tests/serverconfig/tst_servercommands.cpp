// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "serverconfig/MapCatalogue.h"
#include "serverconfig/ServerCommands.h"

#include <QTest>

using namespace keldrin;

using OptionalMap = std::optional<QString>;
// Checks the console commands built for changing a server's settings, and the catalogue of maps
// behind them. The builders return lists of command texts, compared whole, so that the order
// counts as much as the wording. Which command is left out for missing input differs between
// builders, and the rows spell that out. The declaration here makes the optional map name known to
// Qt's meta-type system, so that it can serve as a column in the test data.
Q_DECLARE_METATYPE(OptionalMap)

class TestServerCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void catalogue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("names");
        const QStringList objPaths {"obj/obj_team1", "obj/obj_team2", "obj/obj_team3",
                                    "obj/obj_team4", "obj/renan",     "obj/stlo"};
        const QStringList objNames {"The Hunt", "V2", "Omaha", "The Bridge", "Tesmir St.Renan", "St. Lo"};
        const QStringList dmPaths {"dm/mohdm1", "dm/mohdm2", "dm/mohdm3", "dm/mohdm4",
                                   "dm/mohdm5", "dm/mohdm6", "dm/mohdm7"};
        const QStringList dmNames {"Southern France", "Destroyed village", "Remagen", "The Crossroads",
                                   "Snowy Park",      "Stalingrad",        "Algiers"};
        QTest::newRow("OBJ: objective maps") << "OBJ" << objPaths << objNames;
        QTest::newRow("FFA: deathmatch maps") << "FFA" << dmPaths << dmNames;
        QTest::newRow("TDM: deathmatch maps") << "TDM" << dmPaths << dmNames;
        // RB shares the maps of FFA and TDM although its round limit is the one OBJ has, so the
        // map list can't be derived from the round limit.
        QTest::newRow("RB: deathmatch maps, not objective") << "RB" << dmPaths << dmNames;
    }
    void catalogue()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, names);
        const auto maps = catalogueFor(key);
        // Stops the test on an unknown key, before the result is dereferenced in the loop.
        QVERIFY(maps);
        QStringList gotPaths, gotNames;
        for (const CatalogueMap& m : *maps) {
            gotPaths << m.path;
            gotNames << m.name;
        }
        // Paths and names are compared as two lists in catalogue order; a name moved to another
        // row fails even if both lists hold the right texts.
        QCOMPARE(gotPaths, paths);
        QCOMPARE(gotNames, names);
    }

    void unknownKeyGivesNothing_data()
    {
        QTest::addColumn<QString>("key");
        // Keys must match exactly, in case and without added blanks. A near miss gives nothing and
        // does not fall back to some other list.
        QTest::newRow("lower case") << "obj";
        QTest::newRow("mixed case") << "Tdm";
        QTest::newRow("trailing blank") << "FFA ";
        QTest::newRow("empty") << "";
        QTest::newRow("other type") << "CTF";
    }
    void unknownKeyGivesNothing()
    {
        QFETCH(QString, key);
        QVERIFY(!catalogueFor(key));
    }

    void gameTypeTable()
    {
        const QList<GameType>& t = gameTypes();
        // Has to come first: QCOMPARE returns on a mismatch, which keeps the indexes 0 to 3 below
        // inside the list.
        QCOMPARE(t.size(), 4);
        const char* keys[] = {"FFA", "TDM", "RB", "OBJ"};
        const int rounds[] = {20, 20, 5, 5};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(t[i].key, QLatin1String(keys[i]));
            // The number sent with g_gametype is the row's place counted from 1, so FFA is 1 and
            // OBJ is 4. Sorting the table differently would break this.
            QCOMPARE(t[i].gametype, i + 1);
            QCOMPARE(t[i].timeLimit, 20);
            QCOMPARE(t[i].roundLimit, rounds[i]);
            // Ties the two tables together: a game type added without a map list would fail here.
            QVERIFY(catalogueFor(t[i].key));
        }
    }

    void changeAll_data()
    {
        QTest::addColumn<int>("gametype");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("timeLimit");
        QTest::addColumn<QString>("roundLimit");
        QTest::addColumn<OptionalMap>("firstMap");
        QTest::addColumn<QStringList>("expected");
        // The full sequence: game type, rotation, the two limits, then the first map, and a bare
        // sv_maplist without a value at the end. The ticked paths are joined by one blank, and the
        // quotes hold them together as one value.
        QTest::newRow("OBJ, rows 1 and 3 ticked, row 1 selected")
            << 4 << QStringList {"obj/obj_team1", "obj/obj_team3"} << "20"
            << "5" << OptionalMap("obj/obj_team1")
            << QStringList {"g_gametype 4",      "sv_maplist \"obj/obj_team1 obj/obj_team3\"",
                            "timelimit 20",      "roundlimit 5",
                            "map obj/obj_team1", "sv_maplist"};
        // An empty rotation is still sent, as a pair of quotes. Without them the line would be the
        // same as the bare sv_maplist that closes the list.
        QTest::newRow("no ticked row: empty quoted rotation")
            << 2 << QStringList {} << "20"
            << "20" << OptionalMap("dm/mohdm1") << QStringList {"g_gametype 2",  "sv_maplist \"\"", "timelimit 20",
                                                                "roundlimit 20", "map dm/mohdm1",   "sv_maplist"};
        // The first map comes from the selected row and is not looked up among the ticked ones:
        // dm/mohdm4 is started though the rotation holds just dm/mohdm2 and dm/mohdm7.
        QTest::newRow("selected row not ticked is still the first map")
            << 1 << QStringList {"dm/mohdm2", "dm/mohdm7"} << "0"
            << "120" << OptionalMap("dm/mohdm4") << QStringList {"g_gametype 1",  "sv_maplist \"dm/mohdm2 dm/mohdm7\"",
                                                                 "timelimit 0",   "roundlimit 120",
                                                                 "map dm/mohdm4", "sv_maplist"};
        // An empty optional drops the map command alone; the order of the others is unchanged.
        QTest::newRow("no selection: no map item, the other five queued")
            << 3 << QStringList {"dm/mohdm1"} << "20"
            << "5" << OptionalMap()
            << QStringList {"g_gametype 3", "sv_maplist \"dm/mohdm1\"", "timelimit 20", "roundlimit 5", "sv_maplist"};
    }
    void changeAll()
    {
        QFETCH(int, gametype);
        QFETCH(QStringList, ticked);
        QFETCH(QString, timeLimit);
        QFETCH(QString, roundLimit);
        QFETCH(OptionalMap, firstMap);
        QFETCH(QStringList, expected);
        QCOMPARE(changeAllCommands(gametype, ticked, timeLimit, roundLimit, firstMap), expected);
    }

    void changeTimesAndMap()
    {
        // The parentheses around the list are needed because the preprocessor would take the comma
        // inside the braces as the start of another macro argument.
        QCOMPARE(changeTimesCommands("20", "5"), (QStringList {"timelimit 20", "roundlimit 5"}));
        QCOMPARE(changeTimesCommands("0", "0"), (QStringList {"timelimit 0", "roundlimit 0"}));
        QCOMPARE(mapCommand("obj/obj_team2"), QStringLiteral("map obj/obj_team2"));
    }

    void set_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("privatePassword");
        QTest::addColumn<QString>("privateSlots");
        QTest::addColumn<QStringList>("expected");
        // An empty field sends no command, so that setting is left alone, while restart is sent in
        // every case.
        QTest::newRow("all empty: restart alone") << ""
                                                  << ""
                                                  << "" << QStringList {"restart"};
        QTest::newRow("only private slots") << ""
                                            << ""
                                            << "4" << QStringList {"sv_privateclients 4", "restart"};
        QTest::newRow("all filled, in field order")
            << "join"
            << "priv"
            << "2" << QStringList {"password join", "sv_privatepassword priv", "sv_privateclients 2", "restart"};
        QTest::newRow("blank inside a password kept, unquoted")
            << "a b"
            << "c  d"
            << "" << QStringList {"password a b", "sv_privatepassword c  d", "restart"};
        // Only a truly empty field is skipped. The blank that separates command and value is added
        // to those typed, so one blank gives two after password, and two give three after
        // sv_privateclients.
        QTest::newRow("field of blanks counts as filled")
            << " "
            << ""
            << "  " << QStringList {"password  ", "sv_privateclients   ", "restart"};
        // The text goes into the command as typed, so a check for a number would have to happen
        // before the call.
        QTest::newRow("slots text not checked for a number")
            << ""
            << ""
            << "many" << QStringList {"sv_privateclients many", "restart"};
    }
    void set()
    {
        QFETCH(QString, password);
        QFETCH(QString, privatePassword);
        QFETCH(QString, privateSlots);
        QFETCH(QStringList, expected);
        QCOMPARE(setCommands(password, privatePassword, privateSlots), expected);
    }

    void lock_data()
    {
        QTest::addColumn<QString>("matchPassword");
        QTest::addColumn<QStringList>("expected");
        // Here, unlike in the set commands, an empty password is not skipped: the command goes out
        // with its separating blank and no value.
        QTest::newRow("empty match password: nothing after the blank")
            << "" << QStringList {"sv_privateclients 0", "password ", "restart"};
        QTest::newRow("match password with a blank inside")
            << "clan war" << QStringList {"sv_privateclients 0", "password clan war", "restart"};
    }
    void lock()
    {
        QFETCH(QString, matchPassword);
        QFETCH(QStringList, expected);
        QCOMPARE(lockCommands(matchPassword), expected);
    }

    void toggles()
    {
        QCOMPARE(friendlyFireCommand(true), QStringLiteral("g_teamdamage 1"));
        QCOMPARE(friendlyFireCommand(false), QStringLiteral("g_teamdamage 0"));
        // Either command carries the full dmflags value and not a change to the present one, so
        // whatever value was set before is replaced.
        QCOMPARE(infiniteAmmoCommand(true), QStringLiteral("dmflags 16384"));
        QCOMPARE(infiniteAmmoCommand(false), QStringLiteral("dmflags 0"));
    }
};

QTEST_GUILESS_MAIN(TestServerCommands)
#include "tst_servercommands.moc"
