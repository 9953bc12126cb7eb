// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "link/PasswordCommands.h"

#include <QTest>

using namespace keldrin;

// Runs console lines through keldrin::carriesPassword and keldrin::namesPlayer and compares each
// answer with the one its row expects. Qt Test calls the slot ending in _data first to fill a
// table, then calls the slot of the same name without the suffix once for each row. The two halves
// meet through the column names, which QFETCH looks up as strings, so a renamed column must change
// in both. Both tables exercise the same cutting of a line: quotes, semicolons, line breaks and
// letter case decide what counts as a command word.
class TestPasswordCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void carriesPassword_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("carries");
        // The variable is the command.
        QTest::newRow("rconpassword") << "rconpassword s3cret" << true;
        QTest::newRow("rconPassword, mixed case") << "rconPassword s3cret" << true;
        QTest::newRow("password, upper case, leading blanks") << "  PASSWORD x" << true;
        QTest::newRow("sv_privatepassword") << "sv_privatePassword x" << true;
        QTest::newRow("g_password after a tab") << "\tg_password x" << true;
        QTest::newRow("the word alone shows the value") << "password" << true;
        // Set by one of the set commands.
        QTest::newRow("set rconpassword") << "set rconpassword hunter2" << true;
        QTest::newRow("seta rconpassword") << "seta rconpassword hunter2" << true;
        QTest::newRow("sets password") << "sets password hunter2" << true;
        QTest::newRow("setu sv_privatepassword") << "setu sv_privatepassword hunter2" << true;
        QTest::newRow("SET RconPassword, upper case") << "SET RconPassword hunter2" << true;
        QTest::newRow("set g_password") << "set g_password hunter2" << true;
        // Words as the server cuts them.
        QTest::newRow("quoted command") << "\"rconpassword\" hunter2" << true;
        QTest::newRow("quoted variable") << "set \"rconPassword\" hunter2" << true;
        // The opening quote ends the word set and the closing one ends the name, so this line has
        // three words without a blank in it.
        QTest::newRow("quotes without blanks") << "set\"rconpassword\"hunter2" << true;
        QTest::newRow("quote ends a plain word") << "rconpassword\"hunter2\"" << true;
        // An open quote runs to the end of the line, blank included: the one word here is
        // "rconpassword hunter2" as a whole, which matches no variable. In the next row the open
        // quote holds the name alone, so it does match.
        QTest::newRow("quote never closed") << "\"rconpassword hunter2" << false;
        QTest::newRow("quoted word never closed") << "set \"rconpassword" << true;
        // The hex escape stops at the r, which is no hex digit, so the literal is set, one byte of
        // value 1, then the name.
        QTest::newRow("control character between words") << "set\x01rconpassword hunter2" << true;
        QTest::newRow("no-break space after the name") << QString::fromUtf8("rconpassword\xC2\xA0hunter2") << true;
        // Every command of the line.
        QTest::newRow("second command after a semicolon") << "status; rconpassword hunter2" << true;
        QTest::newRow("set after a semicolon, no blank") << "say hi;set rconpassword hunter2" << true;
        QTest::newRow("third command") << "status;sv_maplist;seta password hunter2" << true;
        QTest::newRow("semicolon after a quoted semicolon") << "say \"a;b\"; rconpassword hunter2" << true;
        // The quotes around gg are a closed pair, so the semicolon after them separates commands;
        // the odd quote at the end comes too late to change that.
        QTest::newRow("say line that closes its quotes") << "say \"gg\"; rconpassword hunter2\"" << true;
        QTest::newRow("line break") << "status\nrconpassword hunter2" << true;
        QTest::newRow("semicolon inside the command word") << "rconpassword;status" << true;
        // Nothing of a password.
        QTest::newRow("the word later in the line") << "say password is x" << false;
        QTest::newRow("semicolon inside quotes") << "say \"meet at 8; password on the forum\"" << false;
        QTest::newRow("a longer first word") << "passwords" << false;
        QTest::newRow("set of another variable") << "set g_gametype 4" << false;
        // There is no second word to look at; the check has to cope with the missing variable.
        QTest::newRow("set alone") << "set" << false;
        QTest::newRow("set glued to the name") << "setrconpassword x" << false;
        // The whole word has to match, not its beginning.
        QTest::newRow("a variable that only begins with the name") << "seta password_hint x" << false;
        QTest::newRow("ordinary command") << "status" << false;
        QTest::newRow("empty line") << "" << false;
        QTest::newRow("semicolons only") << ";;" << false;
    }
    void carriesPassword()
    {
        QFETCH(QString, line);
        QFETCH(bool, carries);
        // The qualifier is needed: inside the class the plain name finds the slot, which hides the
        // function of the same name.
        QCOMPARE(keldrin::carriesPassword(line), carries);
    }

    // The same line on every server would reach whoever holds that slot or name on each of them.
    void namesAPlayer_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("names");
        QTest::newRow("clientkick") << "clientkick 5" << true;
        QTest::newRow("ClientKick, mixed case") << "ClientKick 5" << true;
        QTest::newRow("kick by name") << "kick Alice" << true;
        QTest::newRow("kicknum") << "kicknum 5" << true;
        QTest::newRow("kickr with a reason") << "kickr 5 camping" << true;
        QTest::newRow("banuser") << "banUser Alice" << true;
        QTest::newRow("banclient") << "banclient 5" << true;
        QTest::newRow("dumpuser, quoted name") << "dumpuser \"Big Bob\"" << true;
        QTest::newRow("tell a slot") << "tell 5 stop that" << true;
        QTest::newRow("quoted command") << "\"clientkick\" 5" << true;
        QTest::newRow("leading blanks and a tab") << " \tclientkick 5" << true;
        QTest::newRow("second command after a semicolon") << "status;clientkick 5" << true;
        QTest::newRow("say line that closes its quotes") << "say \"gg\"; clientkick 5\"" << true;
        QTest::newRow("line break") << "status\nkick Alice" << true;
        // The command word decides on its own; no slot or name has to follow it.
        QTest::newRow("the command alone") << "clientkick" << true;
        QTest::newRow("the word inside a say") << "say \"clientkick 5 is coming\"" << false;
        QTest::newRow("semicolon inside quotes") << "say \"gg; kick Alice\"" << false;
        QTest::newRow("a longer first word") << "kickall" << false;
        QTest::newRow("kickbots names no one") << "kickbots" << false;
        QTest::newRow("status") << "status" << false;
        QTest::newRow("setting a variable") << "g_gravity 700" << false;
        QTest::newRow("empty line") << "" << false;
    }
    void namesAPlayer()
    {
        QFETCH(QString, line);
        QFETCH(bool, names);
        QCOMPARE(keldrin::namesPlayer(line), names);
    }
};

// A QCoreApplication is enough, as no window is opened. The moc file has to be included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPasswordCommands)
#include "tst_passwordcommands.moc"
