// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TeamDatabaseWindow.h"

#include "Form1.h"
#include "records/RecordText.h"
#include "records/TeamConnectionTest.h"
#include "records/TeamDatabase.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace keldrin {

namespace {
// What a team member wrote is shown cut: a reason of a megabyte must not make the list unusable.
constexpr int kShownEntry = 64;
// Counts QChar units, with the ellipsis that cellText adds included in the limit.
constexpr int kShownReason = 200;
constexpr int kConnectionLength = 1000;
// The order must match the labels given to setHeaderLabels in the constructor, since the values
// are used directly as column indexes.
enum Column { EntryColumn, ByColumn, WhenColumn, ReasonColumn };
// The same red that say() uses in its style sheet: 192 is hex c0 and 24 is hex 18.
const QColor kRefused(192, 24, 24);

// One cell of the list: shown safely and cut (each cell is a text of its own, nothing to isolate it from).
QString cellText(const QString& text, int maxLength)
{
    // The text is cut before shownRecordText sees it, so a huge entry costs no more than a short
    // one. With a limit of 64, a text of 64 is kept whole, while one of 65 becomes its first 63
    // and an ellipsis.
    return text.size() > maxLength ? shownRecordText(text.left(maxLength - 1)) + QChar(0x2026) : shownRecordText(text);
}

QLabel* plainLabel(QWidget* parent, const char* objectName, const QString& accessibleName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setAccessibleName(accessibleName);
    // Without this the label would guess the format, and a message that looks like markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLineEdit* box(QWidget* parent, const char* objectName, const QString& accessibleName)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(objectName));
    edit->setAccessibleName(accessibleName);
    return edit;
}
} // namespace

// Qt::Window gives the widget a window of its own although it has a parent, which still owns it.
// The boxes start from what the main window holds. That window is kept by reference, so it must
// outlive this one.
TeamDatabaseWindow::TeamDatabaseWindow(Form1& window, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_window(window)
{
    setObjectName(QStringLiteral("TeamDatabaseWindow"));
    setWindowTitle(tr("Team database - Keldrin"));
    setAccessibleName(tr("Team database"));
    resize(620, 440);

    m_connection = box(this, "TeamConnection", tr("Connection string"));
    m_connection->setPlaceholderText(QStringLiteral("host=db.example.org port=5432 dbname=keldrin user=clan"));
    m_connection->setToolTip(tr("A libpq connection string, key=value pairs or the postgresql:// form, without the "
                                "password. Empty: no team database, everything stays on this machine."));
    m_connection->setMaxLength(kConnectionLength);
    m_connection->setText(m_window.teamConnection());
    m_admin = box(this, "TeamAdmin", tr("Administrator"));
    m_admin->setToolTip(tr("Your name, written beside the bans you add"));
    m_admin->setMaxLength(64);
    m_admin->setText(m_window.teamAdmin());
    m_password = box(this, "TeamPassword", tr("Team database password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setToolTip(tr("Kept in the system's credential store, never in a file"));
    // setText leaves the box marked as unmodified, so if the password is still empty here,
    // passwordKnown can fill it in later.
    m_password->setText(m_window.teamPassword());
    m_test = new QPushButton(tr("Test"), this);
    m_test->setObjectName(QStringLiteral("TeamTest"));
    m_test->setAccessibleName(tr("Test"));
    m_test->setToolTip(tr("Connects with what is typed here, without saving it, and says what happened"));
    m_save = new QPushButton(tr("Save"), this);
    m_save->setObjectName(QStringLiteral("TeamSave"));
    m_save->setAccessibleName(tr("Save"));
    m_result = plainLabel(this, "TeamResult", tr("Team database result"));
    m_state = plainLabel(this, "TeamState", tr("Team database state"));

    m_bans = new QTreeWidget(this);
    m_bans->setObjectName(QStringLiteral("TeamBans"));
    m_bans->setAccessibleName(tr("Team bans"));
    m_bans->setRootIsDecorated(false);
    m_bans->setUniformRowHeights(true);
    m_bans->setAllColumnsShowFocus(true);
    m_bans->setTextElideMode(Qt::ElideRight);
    m_bans->setHeaderLabels({tr("Ban"), tr("Added by"), tr("When"), tr("Reason")});
    m_bans->setColumnWidth(EntryColumn, 140);
    m_bans->setColumnWidth(ByColumn, 120);
    m_bans->setColumnWidth(WhenColumn, 140);
    m_remove = new QPushButton(tr("Remove ban"), this);
    m_remove->setObjectName(QStringLiteral("TeamBanRemove"));
    m_remove->setAccessibleName(tr("Remove team ban"));
    m_remove->setToolTip(tr("Removes the chosen ban from the team's list, for every copy, and from this copy's "
                            "ban list"));

    auto* form = new QFormLayout;
    form->addRow(tr("Connection string"), m_connection);
    form->addRow(tr("Administrator"), m_admin);
    form->addRow(tr("Password"), m_password);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_test);
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    auto* banButtons = new QHBoxLayout;
    banButtons->addWidget(m_remove);
    banButtons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_result);
    layout->addWidget(m_state);
    layout->addWidget(
        new QLabel(tr("The team's bans, enforced on every server beside this copy's own ban list"), this));
    layout->addWidget(m_bans, 1);
    layout->addLayout(banButtons);

    connect(m_test, &QPushButton::clicked, this, &TeamDatabaseWindow::test);
    connect(m_save, &QPushButton::clicked, this, &TeamDatabaseWindow::save);
    connect(m_remove, &QPushButton::clicked, this, &TeamDatabaseWindow::removeBan);
    // showBans also sets the button itself, because it rebuilds the list and so loses the
    // selection.
    connect(m_bans, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_remove->setEnabled(!m_bans->selectedItems().isEmpty()); });
    // Comes last because it fills the state label, the ban list and the remove button, which must
    // all exist by then.
    connectTeam();
}

TeamDatabaseWindow::~TeamDatabaseWindow() = default;

void TeamDatabaseWindow::passwordKnown(const QString& password)
{
    // An empty box alone is not enough: a user who typed something and deleted it again has left
    // the box empty but modified, and that choice is kept.
    if (m_password->text().isEmpty() && !m_password->isModified())
        m_password->setText(password);
}

void TeamDatabaseWindow::test()
{
    // Each try carries its own number. If try 5 starts while try 4 is running, the answer to 4
    // finds m_tests at 5 and is dropped.
    const int number = ++m_tests;
    say(tr("Testing the connection..."), false);
    // The try answers from its own thread; a newer try, or the window's going, leaves its answer unshown.
    TeamConnectionTest* attempt = TeamConnectionTest::start(m_connection->text().trimmed(), m_password->text());
    // With this window as the context object, Qt drops the connection when the window is
    // destroyed, so the lambda never runs on a dead window.
    connect(attempt, &TeamConnectionTest::finished, this, [this, number](bool ok, const QString& words) {
        if (number == m_tests)
            say(words, !ok);
    });
}

void TeamDatabaseWindow::save()
{
    // Makes the answer of a try still running out of date, so that it can't overwrite the words
    // about this save. This holds even when the save is refused.
    ++m_tests;
    QString notice;
    // Two kinds of message come back: a returned problem means that nothing is reported as saved,
    // while a notice goes with a save that succeeded.
    const QString problem = m_window.saveTeam(m_connection->text(), m_admin->text(), m_password->text(), &notice);
    if (!problem.isEmpty()) {
        say(tr("Not saved: %1.").arg(problem), true);
        return;
    }
    // The typed password now counts as the saved one, no longer as an edit that passwordKnown has
    // to respect.
    m_password->setModified(false);
    QString words = m_connection->text().trimmed().isEmpty()
        ? tr("Saved: no team database, player records and bans stay on this machine.")
        : tr("Saved. Keldrin connects to the team database now; the line below says how it goes.");
    if (!notice.isEmpty())
        words += u' ' + notice;
    // A notice turns the whole line to the problem colour, although the save went through.
    say(words, !notice.isEmpty());
    // Saving can change which database object the main window has, so the signals are moved to the
    // current one.
    connectTeam();
}

// Moves the window's signal connections to the main window's present database and then redraws.
// Called at construction and after each successful save.
void TeamDatabaseWindow::connectTeam()
{
    TeamDatabase* team = m_window.teamDatabase();
    // Connecting again to the same object would add second connections, and each signal would then
    // redraw twice.
    if (team != m_connected) {
        // The QPointer turns null when the old database has been destroyed, and then there is
        // nothing left to disconnect.
        if (m_connected)
            m_connected->disconnect(this);
        m_connected = team;
        if (team) {
            connect(team, &TeamDatabase::stateChanged, this, &TeamDatabaseWindow::showState);
            connect(team, &TeamDatabase::sent, this, &TeamDatabaseWindow::showState);
            connect(team, &TeamDatabase::bansChanged, this, &TeamDatabaseWindow::showBans);
        }
    }
    // Both run even when the database is the same or null, so the window also shows the change to
    // having none.
    showState();
    showBans();
}

void TeamDatabaseWindow::showState()
{
    const TeamDatabase* team = m_connected;
    QString text;
    if (!team) {
        text = tr("No team database: player records and bans stay on this machine.");
    } else {
        switch (team->state()) {
        case TeamDatabase::State::Off:
            text = tr("No team database.");
            break;
        case TeamDatabase::State::Connecting:
            text = tr("Connecting to the team database...");
            break;
        case TeamDatabase::State::Online:
            text = tr("Connected to the team database.");
            break;
        case TeamDatabase::State::Unreachable: {
            const QString words = teamStateWords(TeamDatabase::State::Online, team->state(), team->problem());
            // The first letter is raised to open the sentence, which needs words to be non-empty.
            // The arg call binds to the tr text alone, so a "%1" inside the problem's own words is
            // left as it is.
            text = words.at(0).toUpper() + words.mid(1)
                + tr(". Tried again every %1 s; the last ban list read is "
                     "enforced meanwhile.")
                      .arg(TeamDatabase::kRetrySeconds);
            break;
        }
        }
        // Added in every state, so unsent changes are seen while the database is unreachable too.
        if (team->pendingCount() > 0)
            text += u' ' + tr("%n change(s) wait to be sent.", nullptr, team->pendingCount());
    }
    m_state->setText(text);
    // The accessible name stays fixed, so the changing words are given to assistive tools as the
    // description.
    m_state->setAccessibleDescription(text);
}

void TeamDatabaseWindow::showBans()
{
    // Deletes every item and with it the selection. Pointers to items must not be kept across a
    // call to this method.
    m_bans->clear();
    const TeamDatabase* team = m_connected;
    if (team) {
        auto add = [this](const TeamBan& ban, const QString& refusal) {
            auto* item = new QTreeWidgetItem(m_bans);
            // The entry is stored untouched for removeBan, because the cell text may be cut or
            // altered for display and would no longer name the ban.
            item->setData(EntryColumn, Qt::UserRole, ban.entry);
            item->setText(EntryColumn, cellText(ban.entry, kShownEntry));
            item->setText(ByColumn, cellText(ban.addedBy, kShownEntry));
            item->setText(WhenColumn, ban.addedAt.isValid() ? recordTime(ban.addedAt) : QString());
            // For a ban that is not enforced, the cause of the refusal takes the place of the
            // reason its author gave.
            item->setText(ReasonColumn,
                          refusal.isEmpty() ? cellText(ban.reason, kShownReason) : tr("not enforced: %1").arg(refusal));
            item->setToolTip(ReasonColumn, item->text(ReasonColumn));
            if (!refusal.isEmpty()) {
                // The colour is set per column, as an item has no single foreground for its row.
                for (int c = 0; c < m_bans->columnCount(); ++c)
                    item->setForeground(c, kRefused);
            }
        };
        // Enforced bans come first and refused ones after them; the list is not sorted, so rows
        // stay in the order they are added.
        for (const TeamBan& ban : team->bans())
            add(ban, QString());
        for (const RefusedTeamBan& refused : team->refusedBans())
            add(refused.ban, refused.why);
    }
    // The rebuilt list has no selection, so the button goes off until a row is chosen again.
    m_remove->setEnabled(!m_bans->selectedItems().isEmpty());
}

void TeamDatabaseWindow::removeBan()
{
    const QList<QTreeWidgetItem*> selected = m_bans->selectedItems();
    if (selected.isEmpty())
        return;
    // Copied out before the removal, since a bansChanged signal would run showBans and delete the
    // item it is read from.
    const QString entry = selected.first()->data(EntryColumn, Qt::UserRole).toString();
    m_window.removeTeamBan(entry);
    say(tr("%1 removed from the team's bans, for every copy").arg(cellText(entry, kShownEntry)), false);
}

void TeamDatabaseWindow::say(const QString& text, bool problem)
{
    // An empty style sheet brings back the normal colour after an earlier problem.
    m_result->setStyleSheet(problem ? QStringLiteral("color: #c01818;") : QString());
    m_result->setText(text);
    m_result->setAccessibleDescription(text);
}

} // namespace keldrin
