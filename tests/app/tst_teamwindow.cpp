// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Team database window and what it sets going, against a real PostgreSQL server: on Linux one the
// test starts itself, under Wine the one tests/windows/with-postgres names (KELDRIN_PG_CONNINFO and
// KELDRIN_PG_PASSWORD). Filled in with typed keys, Test and Save pressed; two windows in two settings
// folders share a ban (enforced by the other's next status on a simulated server) and a record; a
// team member's hostile rows; the database gone during a search.
#include "Form1.h"
#include "Form1Controls.h"
#include "MessageBox.h"
#include "PlayerRecordsWindow.h"
#include "PostgresServer.h"
#include "RecordingSimServer.h"
#include "TeamDatabaseWindow.h"
#include "TrayIcon.h"
#include "WindowTicks.h"
#include "platform/fake/FakePlatform.h"
#include "records/PlayerRecords.h"
#include "records/TeamConnection.h"
#include "records/TeamDatabase.h"
#include "settings/FolderCredentialStore.h"
#include "settings/PrivateProfile.h"

#include <QAction>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

using namespace keldrin;

namespace {

constexpr int kNetworkMs = 20000;
const QString kMemberConnection = QStringLiteral("keldrin-team-window-member");

QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

/// Every file under folder whose bytes hold text (as UTF-8 or UTF-16, as a file might keep it).
QStringList filesHolding(const QString& folder, const QString& text)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        if (bytes.contains(text.toUtf8()) || bytes.contains(utf16))
            found << it.filePath();
    }
    return found;
}

} // namespace

class TestTeamWindow : public QObject
{
    Q_OBJECT

    // The team's server: the harness's (Linux) or with-postgres's (Windows).
    std::unique_ptr<test::PostgresServer> pg;
    QString connection;
    QString password;

    struct Copy
    {
        std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
        FakePlatform platform;
        std::unique_ptr<Form1> w;
    };
    std::unique_ptr<Copy> a;
    std::unique_ptr<Copy> b;
    std::unique_ptr<test::RecordingSimServer> server;
    QStringList messages;
    qint64 ms = 0;

    void open(Copy& copy)
    {
        copy.w = std::make_unique<Form1>(copy.platform, copy.dir->path());
        copy.w->serverWatch().setAutoTick(false);
        copy.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(copy.w.get()));
    }
    /// The Team database window through the expanded view's button.
    TeamDatabaseWindow* openTeam(Copy& copy)
    {
        Form1& w = *copy.w;
        if (w.controls().Command3->text() == QLatin1String(">>"))
            QTest::mouseClick(w.controls().Command3, Qt::LeftButton);
        auto* button = w.findChild<QPushButton*>(QStringLiteral("TeamDatabase"));
        if (!button || button->accessibleName() != QLatin1String("Team database") || !button->isVisible())
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        TeamDatabaseWindow* team = w.teamWindow();
        if (team && !QTest::qWaitForWindowExposed(team))
            return nullptr;
        return team;
    }
    template<typename T> static T* part(QWidget* window, const char* name)
    {
        T* found = window ? window->findChild<T*>(QLatin1String(name)) : nullptr;
        if (!found)
            qWarning("no %s in the window", name);
        return found;
    }
    static void retype(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    /// Types connection, admin and password into the team window and presses Save.
    void fillAndSave(Copy& copy, const QString& admin, const QString& typedPassword)
    {
        TeamDatabaseWindow* team = openTeam(copy);
        QVERIFY(team);
        retype(part<QLineEdit>(team, "TeamConnection"), connection);
        retype(part<QLineEdit>(team, "TeamAdmin"), admin);
        retype(part<QLineEdit>(team, "TeamPassword"), typedPassword);
        QTest::mouseClick(part<QPushButton>(team, "TeamSave"), Qt::LeftButton);
        QVERIFY2(part<QLabel>(team, "TeamResult")->text().startsWith(QLatin1String("Saved")),
                 qPrintable(part<QLabel>(team, "TeamResult")->text()));
    }
    static bool online(const Copy& copy)
    {
        return copy.w->teamDatabase() && copy.w->teamDatabase()->state() == TeamDatabase::State::Online;
    }
    /// Runs a statement as a member of the team: with the team's role, straight at its tables.
    bool member(const QString& sql, const QVariantList& values = {})
    {
        const TeamConnectionSettings s = parseTeamConnection(connection);
        QSqlDatabase db = QSqlDatabase::contains(kMemberConnection)
            ? QSqlDatabase::database(kMemberConnection, false)
            : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kMemberConnection);
        if (!db.isOpen()) {
            db.setHostName(s.host);
            db.setDatabaseName(s.database);
            db.setUserName(s.user);
            db.setPassword(password);
            db.setConnectOptions(s.options);
            if (!db.open()) {
                qWarning("member: %s", qPrintable(db.lastError().text()));
                return false;
            }
        }
        QSqlQuery query(db);
        query.prepare(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec()) {
            qWarning("member: %s", qPrintable(query.lastError().text()));
            return false;
        }
        return true;
    }
    void tick() { test::tickWindowAndWatch(*a->w, ms); }
    /// The window of copy on the simulated server (Mallory in slot 3 from 10.9.8.7), its first table read.
    void goToServer(Copy& copy)
    {
        if (!server) {
            server = std::make_unique<test::RecordingSimServer>(ms, QStringLiteral("pw"));
            server->sim.game().roster().append(test::simPlayer(3, "Mallory", "10.9.8.7", 43));
        }
        copy.w->controls().Server->setText(server->address());
        copy.w->controls().Rconpassword->setText(QStringLiteral("pw"));
        QTest::mouseClick(copy.w->controls().Command1, Qt::LeftButton);
        copy.w->timer1().stop();
        for (int i = 0; i < 20 && copy.w->replyIntake().wholeTables() == 0; ++i)
            test::tickWindowAndWatch(*copy.w, ms);
        QVERIFY(copy.w->replyIntake().wholeTables() > 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        connection = qEnvironmentVariable("KELDRIN_PG_CONNINFO");
        password = qEnvironmentVariable("KELDRIN_PG_PASSWORD");
        if (connection.isEmpty()) {
            pg = std::make_unique<test::PostgresServer>();
            if (!pg->start())
                QSKIP(qPrintable(QStringLiteral("no PostgreSQL server to test against: ") + pg->error()));
            password = QStringLiteral("t3am 'pass\\word;");
            QVERIFY2(pg->createRoleAndDatabase(QStringLiteral("clan"), password, QStringLiteral("keldrin")),
                     qPrintable(pg->error()));
            connection = pg->connectionString(QStringLiteral("clan"), QStringLiteral("keldrin"));
        }
    }
    void init()
    {
        if (pg && !pg->isRunning())
            QVERIFY2(pg->start(), qPrintable(pg->error()));
        // Every test from an empty ban list and history (the tables are there once a copy has connected).
        if (QSqlDatabase::contains(kMemberConnection))
            QSqlDatabase::database(kMemberConnection, false).close();
        QVERIFY(member(QStringLiteral("SELECT 1")));
        if (member(QStringLiteral("SELECT 1 FROM keldrin_bans LIMIT 1"))) {
            QVERIFY(member(QStringLiteral("DELETE FROM keldrin_bans")));
            QVERIFY(member(QStringLiteral("DELETE FROM keldrin_players")));
        }
        messages.clear();
        MessageBox::setTestSink([this](const QString& m) { messages << m; });
        a = std::make_unique<Copy>();
        b = std::make_unique<Copy>();
    }
    void cleanup()
    {
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        a.reset();
        b.reset();
        server.reset();
        MessageBox::setTestSink({});
    }
    void cleanupTestCase()
    {
        if (QSqlDatabase::contains(kMemberConnection)) {
            QSqlDatabase::database(kMemberConnection, false).close();
            QSqlDatabase::removeDatabase(kMemberConnection);
        }
    }

    void testSaysWhatHappened_data()
    {
        QTest::addColumn<QString>("typed"); // the connection string; {good} for the team's, {port} for a closed one
        QTest::addColumn<QString>("typedPassword"); // {good} for the team's
        QTest::addColumn<QString>("said");
        QTest::newRow("the team's string and password") << "{good}"
                                                        << "{good}"
                                                        << "Connected:";
        QTest::newRow("a wrong password") << "{good}"
                                          << "wrong"
                                          << "Not connected: The team database refused the password";
        QTest::newRow("nothing listening") << "host=127.0.0.1 port={port} dbname=keldrin user=clan"
                                           << "{good}"
                                           << "Not connected: Nothing answers";
        QTest::newRow("a password in the string") << "{good} password=oops"
                                                  << "{good}"
                                                  << "The connection string cannot be used";
        QTest::newRow("empty") << ""
                               << ""
                               << "No connection string";
    }
    void testSaysWhatHappened()
    {
        QFETCH(QString, typed);
        QFETCH(QString, typedPassword);
        QFETCH(QString, said);
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        typed.replace(QLatin1String("{good}"), connection)
            .replace(QLatin1String("{port}"), QString::number(closedPort));
        typedPassword.replace(QLatin1String("{good}"), password);
        open(*a);
        TeamDatabaseWindow* team = openTeam(*a);
        QVERIFY(team);
        QCOMPARE(team->accessibleName(), QStringLiteral("Team database"));
        QCOMPARE(team->windowModality(), Qt::NonModal);
        QCOMPARE(part<QLineEdit>(team, "TeamAdmin")->text(), TeamSettings::systemUserName());
        QCOMPARE(part<QLineEdit>(team, "TeamPassword")->echoMode(), QLineEdit::Password);
        retype(part<QLineEdit>(team, "TeamConnection"), typed);
        retype(part<QLineEdit>(team, "TeamPassword"), typedPassword);
        QTest::mouseClick(part<QPushButton>(team, "TeamTest"), Qt::LeftButton);
        // The window goes on taking keys while the try is out.
        QTest::keyClicks(part<QLineEdit>(team, "TeamAdmin"), QStringLiteral("x"));
        QVERIFY(part<QLineEdit>(team, "TeamAdmin")->text().endsWith(u'x'));
        QLabel* result = part<QLabel>(team, "TeamResult");
        QTRY_VERIFY2_WITH_TIMEOUT(result->text().startsWith(said), qPrintable(result->text()), kNetworkMs);
        QVERIFY(!result->text().contains(password) || password.isEmpty());
        // A test saves nothing.
        QVERIFY(!fileText(a->w->settingsFilePath()).contains(QLatin1String("[Team]")));
        QVERIFY(a->platform.store.entries.isEmpty());
        QVERIFY(!a->w->teamDatabase());
    }

    void saveKeepsTheStringInKr3AndThePasswordInTheStore()
    {
        open(*a);
        fillAndSave(*a, QStringLiteral("Ann"), password);
        const QString ini = a->w->settingsFilePath();
        QCOMPARE(PrivateProfile::getString(QStringLiteral("Team"), QStringLiteral("Database"), {}, ini), connection);
        QCOMPARE(PrivateProfile::getString(QStringLiteral("Team"), QStringLiteral("Admin"), {}, ini),
                 QStringLiteral("Ann"));
        const QString entry = FolderCredentialStore::entryName(a->dir->path(), QStringLiteral("TeamDatabase"));
        QCOMPARE(a->platform.store.entries.value(entry), password);
        // Connected: the state line and the Servers log say so, and the window's own line.
        QTRY_VERIFY_WITH_TIMEOUT(online(*a), kNetworkMs);
        QTRY_VERIFY(a->w->controls().LinkState->text().contains(QLatin1String("Team database connected")));
        QVERIFY(a->w->controls().ServerLog->toPlainText().contains(QLatin1String("[team] team database connected")));
        QTRY_VERIFY(part<QLabel>(a->w->teamWindow(), "TeamState")->text().startsWith(QLatin1String("Connected")));
        a->w->close();
        QVERIFY2(filesHolding(a->dir->path(), password).isEmpty(),
                 qPrintable(filesHolding(a->dir->path(), password).join(u' ')));

        // The next start takes all of it from the file and the store, and connects by itself.
        a->w.reset();
        open(*a);
        QTRY_VERIFY_WITH_TIMEOUT(online(*a), kNetworkMs);
        TeamDatabaseWindow* team = openTeam(*a);
        // The notification area icon's item brings the same window.
        team->close();
        QAction* item = a->w->tray().icon()->contextMenu()->actions().at(2);
        QCOMPARE(item->text(), QStringLiteral("Team database"));
        item->trigger();
        QCOMPARE(a->w->teamWindow(), team);
        QVERIFY(team->isVisible());
        QCOMPARE(part<QLineEdit>(team, "TeamConnection")->text(), connection);
        QCOMPARE(part<QLineEdit>(team, "TeamAdmin")->text(), QStringLiteral("Ann"));

        // Saved empty: no team database from now on, and no password kept for one.
        retype(part<QLineEdit>(team, "TeamConnection"), QString());
        QTest::mouseClick(part<QPushButton>(team, "TeamSave"), Qt::LeftButton);
        QVERIFY(!a->w->teamDatabase());
        QVERIFY(!a->platform.store.entries.contains(entry));
        QCOMPARE(PrivateProfile::getString(QStringLiteral("Team"), QStringLiteral("Database"), {"x"}, ini), QString());
    }

    void withoutATeamDatabaseNothingChanges()
    {
        open(*a);
        goToServer(*a);
        QCOMPARE(a->w->teamDatabase(), nullptr);
        QTest::keyClicks(a->w->controls().BanEntry, QStringLiteral("10.9.8.7"));
        QTest::mouseClick(a->w->controls().BanAdd, Qt::LeftButton);
        for (int i = 0; i < 15 && !server->count("clientkick 3"); ++i)
            tick();
        QCOMPARE(server->count("clientkick 3"), 1);
        a->w->close();
        QVERIFY(!QFile::exists(a->dir->filePath(QLatin1String(TeamDatabase::kLocalFileName))));
        QVERIFY(!fileText(a->w->settingsFilePath()).contains(QLatin1String("[Team]")));
        QVERIFY(a->platform.store.writes.filter(QLatin1String("TeamDatabase")).isEmpty());
    }

    void twoCopiesShareABanAndARecord()
    {
        open(*a);
        open(*b);
        fillAndSave(*a, QStringLiteral("Ann"), password);
        fillAndSave(*b, QStringLiteral("Bea"), password);
        QTRY_VERIFY_WITH_TIMEOUT(online(*a) && online(*b), kNetworkMs);
        // A watches the server (and writes its tables to the team); B never talks to it.
        goToServer(*a);
        QTRY_VERIFY_WITH_TIMEOUT(a->w->teamDatabase()->pendingCount() == 0, kNetworkMs);

        // B finds Mallory in the team's records and bans his address from there.
        b->w->PlayerRecords_Click();
        PlayerRecordsWindow* records = b->w->recordsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(records));
        auto* search = part<QLineEdit>(records, "SearchPlayers");
        QTest::keyClicks(search, QStringLiteral("mallory"));
        auto* table = part<QTableView>(records, "PlayersFound");
        QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 1, kNetworkMs);
        QCOMPARE(table->model()->index(0, 1).data().toString(), QStringLiteral("10.9.8.7"));
        QVERIFY(part<QLabel>(records, "FoundCount")->text().contains(QLatin1String("in the team database")));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(0, 0)).center());
        QTest::mouseClick(part<QPushButton>(records, "BanAddress"), Qt::LeftButton);
        QCOMPARE(b->w->controls().Bans->findItems(QStringLiteral("10.9.8.7"), Qt::MatchExactly).size(), 1);

        // A kicks him from a table after the ban reached it; its own ban list (BAN.txt) stays as it was.
        QTRY_VERIFY_WITH_TIMEOUT(a->w->teamBanEntries().contains(QStringLiteral("10.9.8.7")), kNetworkMs);
        for (int i = 0; i < 15 && !server->count("clientkick 3"); ++i)
            tick();
        QCOMPARE(server->count("clientkick 3"), 1);
        QCOMPARE(server->count("clientkick 0") + server->count("clientkick 1"), 0);
        QCOMPARE(a->w->controls().Bans->count(), 0);
        // A's window shows the team's ban with who added it.
        TeamDatabaseWindow* team = openTeam(*a);
        auto* bans = part<QTreeWidget>(team, "TeamBans");
        QTRY_COMPARE(bans->topLevelItemCount(), 1);
        QCOMPARE(bans->topLevelItem(0)->text(0), QStringLiteral("10.9.8.7"));
        QCOMPARE(bans->topLevelItem(0)->text(1), QStringLiteral("Bea"));

        // Removed in A's window: gone for B too, and from B's own ban list only when B removes it.
        QTest::mouseClick(bans->viewport(), Qt::LeftButton, {}, bans->visualItemRect(bans->topLevelItem(0)).center());
        QTest::mouseClick(part<QPushButton>(team, "TeamBanRemove"), Qt::LeftButton);
        QCOMPARE(bans->topLevelItemCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(b->w->teamBanEntries().isEmpty(), kNetworkMs);
        a->w->close();
        b->w->close();
        QVERIFY(filesHolding(a->dir->path(), password).isEmpty());
        QVERIFY(filesHolding(b->dir->path(), password).isEmpty());
        QVERIFY(!fileText(a->dir->filePath(QStringLiteral("BAN.txt"))).contains(QLatin1String("10.9.8.7")));
    }

    void hostileTeamRowsAreShownSafelyAndNeverBanEveryone()
    {
        open(*a);
        fillAndSave(*a, QStringLiteral("Ann"), password);
        QTRY_VERIFY_WITH_TIMEOUT(online(*a), kNetworkMs);
        // A member writes straight into the tables: bans of everyone, a huge reason, a long name built to
        // break a window (a line break, a direction override, a tag). (The table's index refuses a
        // record much longer than that.)
        const QString huge(200000, u'W');
        const QString insertBan
            = QStringLiteral("INSERT INTO keldrin_bans (entry, added_by, added_at, reason) VALUES (?, ?, now(), ?)");
        QVERIFY(member(insertBan, {QStringLiteral("*"), QStringLiteral("mallory"), QStringLiteral("")}));
        QVERIFY(member(insertBan, {QStringLiteral("1*"), QStringLiteral("mallory"), QStringLiteral("")}));
        QVERIFY(member(insertBan, {QStringLiteral("10.4.4.4"), huge, huge}));
        const QString evil = QStringLiteral("<b>Evil</b>\n\u202Eadmin");
        QVERIFY(member(QStringLiteral("INSERT INTO keldrin_players (name, plain, ip, server, first_seen, last_seen, "
                                      "tables) VALUES (?, ?, '10.4.4.4', ?, now(), now(), 1)"),
                       {evil + huge.left(2000), QStringLiteral("evil"), QStringLiteral("srv")}));
        QVERIFY(member(QStringLiteral("UPDATE keldrin_ban_state SET version = version + 1")));

        TeamDatabaseWindow* team = openTeam(*a);
        auto* bans = part<QTreeWidget>(team, "TeamBans");
        QTRY_COMPARE_WITH_TIMEOUT(bans->topLevelItemCount(), 3, kNetworkMs);
        QCOMPARE(a->w->teamBanEntries(), QStringList {QStringLiteral("10.4.4.4")});
        for (int i = 0; i < bans->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = bans->topLevelItem(i);
            for (int c = 0; c < bans->columnCount(); ++c)
                QVERIFY2(item->text(c).size() < 300, qPrintable(QString::number(item->text(c).size())));
            if (item->text(0).contains(u'*'))
                QVERIFY2(item->text(3).startsWith(QLatin1String("not enforced: matches")), qPrintable(item->text(3)));
        }
        // On a server: no one is kicked for the bans of everyone.
        goToServer(*a);
        for (int i = 0; i < 12; ++i)
            tick();
        QVERIFY(!server->ranKick());

        // The hostile record is found, cut and on one line.
        a->w->PlayerRecords_Click();
        PlayerRecordsWindow* records = a->w->recordsWindow();
        QTest::keyClicks(part<QLineEdit>(records, "SearchPlayers"), QStringLiteral("evil"));
        auto* table = part<QTableView>(records, "PlayersFound");
        QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 1, kNetworkMs);
        const QString name = table->model()->index(0, 0).data().toString();
        QVERIFY2(name.size() <= 256 && !name.contains(u'\n') && !name.contains(QChar(0x202E)),
                 qPrintable(name.left(40)));

        // The database goes away during a search: this machine's records are shown, with a word.
        if (!pg)
            QSKIP("the server named by with-postgres is not stopped by the tests");
        QVERIFY(pg->stop());
        retype(part<QLineEdit>(records, "SearchPlayers"), QStringLiteral("mallory"));
        auto* count = part<QLabel>(records, "FoundCount");
        QTRY_VERIFY2_WITH_TIMEOUT(count->text().contains(QLatin1String("on this machine")), qPrintable(count->text()),
                                  kNetworkMs);
        QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("Mallory"));
        QTRY_VERIFY_WITH_TIMEOUT(
            a->w->controls().LinkState->text().contains(QLatin1String("Team database cannot be reached")), kNetworkMs);
        QVERIFY(a->w->controls().ServerLog->toPlainText().contains(
            QLatin1String("[team] team database cannot be reached")));
    }

    void saveWithAWrongPasswordSaysSoAndKeepsTheWindowWorking()
    {
        open(*a);
        fillAndSave(*a, QStringLiteral("Ann"), QStringLiteral("not the password"));
        QTRY_VERIFY_WITH_TIMEOUT(a->w->controls().LinkState->text().contains(QLatin1String("refused the password")),
                                 kNetworkMs);
        QVERIFY(a->w->controls().ServerLog->toPlainText().contains(
            QLatin1String("[team] team database cannot be reached: the team database refused the password")));
        QVERIFY(part<QLabel>(a->w->teamWindow(), "TeamState")->text().contains(QLatin1String("refused the password")));
        QTest::keyClicks(a->w->controls().Text1, QStringLiteral("status"));
        QCOMPARE(a->w->controls().Text1->text(), QStringLiteral("status"));
        // Typed again and saved: connected.
        fillAndSave(*a, QStringLiteral("Ann"), password);
        QTRY_VERIFY_WITH_TIMEOUT(online(*a), kNetworkMs);
        QTRY_VERIFY(a->w->controls().LinkState->text().contains(QLatin1String("Team database reached again")));
    }
};

QTEST_MAIN(TestTeamWindow)
#include "tst_teamwindow.moc"
