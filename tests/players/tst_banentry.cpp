// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/AutoKick.h"
#include "players/BanEntry.h"

#include <QTest>

using namespace keldrin;

// Checks two things by rows of examples: whether a ban list that holds an entry bans an address,
// and what checkBanEntry makes of the text someone typed. Qt Test calls the _data slot first and
// then runs the test of the same name once for each row, so the column names and types given in
// one must match those fetched in the other. In the second test an empty problem means that the
// entry is accepted. The rows share no state.
class TestBanEntry : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void matching_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("banned");
        QTest::newRow("range, 10.0.0.7") << "10.0.0.*"
                                         << "10.0.0.7" << true;
        QTest::newRow("range, 10.0.0.70") << "10.0.0.*"
                                          << "10.0.0.70" << true;
        QTest::newRow("range, 10.0.1.7") << "10.0.0.*"
                                         << "10.0.1.7" << false;
        QTest::newRow("two-group range") << "84.12.*"
                                         << "84.12.200.3" << true;
        QTest::newRow("two-group range, other network") << "84.12.*"
                                                        << "84.120.0.1" << false;
        QTest::newRow("exact, equal") << "10.0.0.7"
                                      << "10.0.0.7" << true;
        QTest::newRow("exact, longer address") << "10.0.0.7"
                                               << "10.0.0.70" << false;
        QTest::newRow("exact, trailing blank") << "10.0.0.7"
                                               << "10.0.0.7 " << false;
        // Taken as a range, a star with nothing before it would match every address, so the list
        // gives it no effect.
        QTest::newRow("lone star bans nobody") << "*"
                                               << "10.0.0.7" << false;
        QTest::newRow("IPv6 range") << "2001:db8:*"
                                    << "2001:db8::5" << true;
        QTest::newRow("IPv6 range, letter case") << "2001:DB8:*"
                                                 << "2001:db8:0:1::9" << true;
        QTest::newRow("IPv6 range, other network") << "2001:db8:*"
                                                   << "2001:db9::5" << false;
        QTest::newRow("IPv6 exact") << "::1"
                                    << "::1" << true;
        // A star before the end makes the entry neither a range nor an address, so it matches
        // nothing.
        QTest::newRow("star in the middle is no range") << "10.*.0.1"
                                                        << "10.5.0.1" << false;
    }
    void matching()
    {
        QFETCH(QString, entry);
        QFETCH(QString, ip);
        QFETCH(bool, banned);
        QCOMPARE(BanList({QStringLiteral("192.168.1.1"), entry}).contains(ip), banned);
    }

    void typedEntries_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("problem");
        QTest::newRow("address, blanks trimmed") << "  10.0.0.7 "
                                                 << "10.0.0.7"
                                                 << "";
        QTest::newRow("range") << "10.0.0.*"
                               << "10.0.0.*"
                               << "";
        QTest::newRow("range on an unfinished group") << "84.1*"
                                                      << "84.1*"
                                                      << "";
        QTest::newRow("IPv6 address") << "2001:db8::5"
                                      << "2001:db8::5"
                                      << "";
        QTest::newRow("IPv6 range") << "2001:db8:*"
                                    << "2001:db8:*"
                                    << "";
        // Trimming comes before the checks: three blanks become an empty entry and are reported as
        // such, not as a bad address.
        QTest::newRow("empty") << "   "
                               << ""
                               << "empty";
        // A refused entry is still returned, trimmed, beside its problem.
        QTest::newRow("lone star") << "*"
                                   << "*"
                                   << "bans everyone";
        QTest::newRow("star in the middle") << "10.*.0.1"
                                            << "10.*.0.1"
                                            << "* only at the end";
        QTest::newRow("two stars") << "10.**"
                                   << "10.**"
                                   << "* only at the end";
        QTest::newRow("three groups") << "10.0.0"
                                      << "10.0.0"
                                      << "not an address";
        QTest::newRow("group above 255") << "10.0.0.256"
                                         << "10.0.0.256"
                                         << "not an address";
        // The groups before the star are checked too: 300 is above 255, so no address could ever
        // match.
        QTest::newRow("range above 255") << "300.*"
                                         << "300.*"
                                         << "not an address";
        QTest::newRow("a name") << "badguy"
                                << "badguy"
                                << "not an address";
        // Blanks are taken off the ends and nowhere else; one inside the text spoils the address.
        QTest::newRow("blank inside") << "10.0.0. 7"
                                      << "10.0.0. 7"
                                      << "not an address";
        QTest::newRow("IPv6, bad group") << "2001:zz8::1"
                                         << "2001:zz8::1"
                                         << "not an address";
    }
    void typedEntries()
    {
        QFETCH(QString, typed);
        QFETCH(QString, entry);
        QFETCH(QString, problem);
        const BanEntryCheck check = checkBanEntry(typed);
        QCOMPARE(check.entry, entry);
        QCOMPARE(check.problem, problem);
    }
};

QTEST_GUILESS_MAIN(TestBanEntry)
#include "tst_banentry.moc"
