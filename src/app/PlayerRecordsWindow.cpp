// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PlayerRecordsWindow.h"

#include "records/RecordText.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace keldrin {

namespace {
// Typing pauses this long before the search runs: a name typed letter by letter is searched once,
// and the table still follows the typing at once to the eye.
constexpr int kTypingPauseMs = 150;
// This limit goes to each search. The count label gets the total apart from the number of rows, so
// it can tell the two apart when more records match than the table holds.
constexpr int kShownRecords = 200;
constexpr int kNoteLength = 500;
// Counted in QString characters and applied before escaping, so the markup in the finished tip may
// be longer than this.
constexpr int kTipLength = 500;
// kColumns must stay last because it is the column count, here 6. It sizes the title and width
// arrays, and a new column also needs its case in data(). An array left one entry short still
// compiles, giving that column an empty title and zero width.
enum Column { NameColumn, AddressColumn, ServerColumn, FirstSeenColumn, LastSeenColumn, TablesColumn, kColumns };

// A tooltip starting with a tag would be read as rich text: a name a server sent is always escaped.
QString plainTip(const QString& text)
{
    // The order matters: the text is cut first and escaped last, so the cut cannot split an
    // entity. A name such as <b>x becomes &lt;b&gt;x inside the paragraph. The enclosing paragraph
    // tag makes Qt treat the tip as rich text, so the entities are decoded and long text wraps.
    return QStringLiteral("<p>%1</p>").arg(shownRecordText(text.left(kTipLength)).toHtmlEscaped());
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default, and some labels made here later show text that came
    // from a server, such as the action line. Fixing the format stops a tag in it from being
    // rendered.
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

/// The found records as the table shows them: every text a server sent made safe to show.
class FoundRecords : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the whole list inside a model reset, which makes the view drop its selection and
    // invalidates pointers that selectedRecord() handed out earlier. A caller that wants to keep
    // the selection must remember the record's id first, as searchNow() does.
    void setRecords(QList<PlayerRecord> records)
    {
        beginResetModel();
        m_records = std::move(records);
        endResetModel();
    }
    const QList<PlayerRecord>& records() const { return m_records; }

    // The table is flat: a valid parent is a cell, and cells have no children, so both counts are
    // 0 for it.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_records.size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kColumns; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_records.size())
            return {};
        const PlayerRecord& r = m_records.at(index.row());
        if (role == Qt::TextAlignmentRole && index.column() == TablesColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        // Name and server are the columns with a tip here, which lets a value elided in its cell
        // be read at greater length. The tip starts from the raw text because plainTip() does its
        // own cleaning and escaping.
        if (role == Qt::ToolTipRole && (index.column() == NameColumn || index.column() == ServerColumn))
            return plainTip(index.column() == NameColumn ? r.name : r.server);
        // The remaining roles, such as font or colour, get an empty value, which leaves the view's
        // defaults in force.
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case NameColumn:
            return shownRecordText(r.name);
        case AddressColumn:
            return shownRecordText(r.ip);
        case ServerColumn:
            return shownRecordText(r.server);
        case FirstSeenColumn:
            return recordTime(r.firstSeen);
        case LastSeenColumn:
            return recordTime(r.lastSeen);
        case TablesColumn:
            return QString::number(r.tables);
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        static const char* const titles[kColumns] = {"Name", "Address", "Server", "First seen", "Last seen", "Tables"};
        return section >= 0 && section < kColumns ? QString::fromLatin1(titles[section]) : QString();
    }

private:
    // Holds the records as they were found. Text is made presentable in data() on the way out, so
    // searching, banning and copying work on the real values and not on their displayed form.
    QList<PlayerRecord> m_records;
};

// Both the records and the ban function may be missing: records is tested for null before use, and
// ban() tests the function. The window then still opens, with its search field disabled and a
// message in place of results.
PlayerRecordsWindow::PlayerRecordsWindow(PlayerRecords* records, Ban addBan, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_records(records)
    , m_ban(std::move(addBan))
{
    setObjectName(QStringLiteral("PlayerRecordsWindow"));
    setWindowTitle(tr("Player records - Keldrin"));
    setAccessibleName(tr("Player records"));
    resize(760, 520);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("SearchPlayers"));
    m_search->setAccessibleName(tr("Search players"));
    m_search->setPlaceholderText(tr("part of a name, an address, or a range such as 10.1.*"));
    m_search->setClearButtonEnabled(true);
    m_count = plainLabel(QString(), this);
    m_count->setObjectName(QStringLiteral("FoundCount"));
    m_count->setAccessibleName(tr("Number found"));
    m_problem = plainLabel(QString(), this);
    m_problem->setObjectName(QStringLiteral("RecordsProblem"));
    m_problem->setAccessibleName(tr("Records problem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #c01818;"));
    m_problem->hide();

    m_found = new FoundRecords(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("PlayersFound"));
    m_table->setAccessibleName(tr("Players found"));
    // The model must be set before the selection signal is connected further down, because
    // setModel() gives the view a new selection model.
    m_table->setModel(m_found);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    // The last column takes whatever width is left, so the 50 given to it below is just a starting
    // value.
    m_table->horizontalHeader()->setStretchLastSection(true);
    const int widths[kColumns] = {170, 110, 100, 140, 140, 50};
    for (int c = 0; c < kColumns; ++c)
        m_table->setColumnWidth(c, widths[c]);

    auto list = [this](const char* objectName, const QString& name) {
        auto* l = new QListWidget(this);
        l->setObjectName(QLatin1String(objectName));
        l->setAccessibleName(name);
        l->setTextElideMode(Qt::ElideRight);
        l->setWordWrap(false);
        // Lets the view measure one item and reuse the size, which holds because the items are
        // single lines without wrapping.
        l->setUniformItemSizes(true);
        return l;
    };
    m_sameAddress = list("SameAddress", tr("Same address"));
    m_sameAddress->setToolTip(tr("Other names seen from this address: a click searches for one"));
    m_sameName = list("SameName", tr("Same name"));
    m_sameName->setToolTip(tr("Other addresses this name came from: a click searches for one"));

    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("Note"));
    m_note->setAccessibleName(tr("Note"));
    m_note->setPlaceholderText(tr("a note on this address, kept with the records"));
    m_note->setMaxLength(kNoteLength);
    m_watch = new QCheckBox(tr("Tell me when this player joins"), this);
    m_watch->setObjectName(QStringLiteral("WatchPlayer"));
    m_watch->setAccessibleName(tr("Tell me when this player joins"));
    m_watch->setToolTip(tr("By address: the Servers panel's log and a notification say when it appears on any server"));
    m_banAddress = new QPushButton(tr("Ban address"), this);
    m_banAddress->setObjectName(QStringLiteral("BanAddress"));
    m_banAddress->setAccessibleName(tr("Ban address"));
    m_banRange = new QPushButton(tr("Ban range"), this);
    m_banRange->setObjectName(QStringLiteral("BanRange"));
    m_banRange->setAccessibleName(tr("Ban range"));
    m_copy = new QPushButton(tr("Copy"), this);
    m_copy->setObjectName(QStringLiteral("CopyRecord"));
    m_copy->setAccessibleName(tr("Copy"));
    m_copy->setToolTip(tr("The record as one tab-separated line"));
    m_action = plainLabel(QString(), this);
    m_action->setObjectName(QStringLiteral("RecordAction"));
    m_action->setAccessibleName(tr("Record action"));

    auto* top = new QHBoxLayout;
    top->addWidget(m_search, 1);
    top->addWidget(m_count);
    auto* details = new QGridLayout;
    details->addWidget(plainLabel(tr("Same address"), this), 0, 0);
    details->addWidget(plainLabel(tr("Same name"), this), 0, 1);
    // The lists span rows 1 to 4 beside the note, the check box and the buttons in rows 1 to 3.
    // Row 4 takes the spare height, so the controls stay together at the top while the lists grow.
    // The column stretches 1, 1 and 2 give the right side about half the width.
    details->addWidget(m_sameAddress, 1, 0, 4, 1);
    details->addWidget(m_sameName, 1, 1, 4, 1);
    details->addWidget(plainLabel(tr("Note"), this), 0, 2);
    details->addWidget(m_note, 1, 2);
    details->addWidget(m_watch, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_banAddress);
    buttons->addWidget(m_banRange);
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    details->addLayout(buttons, 3, 2);
    details->setRowStretch(4, 1);
    details->setColumnStretch(0, 1);
    details->setColumnStretch(1, 1);
    details->setColumnStretch(2, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_problem);
    layout->addWidget(m_table, 3);
    layout->addLayout(details, 1);
    layout->addWidget(m_action);

    m_typingPause.setSingleShot(true);
    m_typingPause.setInterval(kTypingPauseMs);
    connect(&m_typingPause, &QTimer::timeout, this, &PlayerRecordsWindow::searchNow);
    // Each change restarts the single-shot timer. With letters typed at 0, 100 and 200 ms, the
    // search runs once, at about 350 ms.
    connect(m_search, &QLineEdit::textChanged, &m_typingPause, qOverload<>(&QTimer::start));
    connect(m_search, &QLineEdit::returnPressed, this, &PlayerRecordsWindow::searchNow);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PlayerRecordsWindow::showSelected);
    connect(m_sameAddress, &QListWidget::itemClicked, this, &PlayerRecordsWindow::searchFor);
    connect(m_sameAddress, &QListWidget::itemActivated, this, &PlayerRecordsWindow::searchFor);
    connect(m_sameName, &QListWidget::itemClicked, this, &PlayerRecordsWindow::searchFor);
    connect(m_sameName, &QListWidget::itemActivated, this, &PlayerRecordsWindow::searchFor);
    connect(m_note, &QLineEdit::editingFinished, this, &PlayerRecordsWindow::saveNote);
    // Uses clicked and not toggled: showSelected() sets the box from code, and that must not be
    // taken for the user's wish and written back to the records.
    connect(m_watch, &QCheckBox::clicked, this, &PlayerRecordsWindow::watchClicked);
    connect(m_banAddress, &QPushButton::clicked, this, [this] {
        if (const PlayerRecord* r = selectedRecord())
            ban(r->ip);
    });
    connect(m_banRange, &QPushButton::clicked, this, [this] {
        // The button is disabled when banRangeOf() gives nothing for the address, so a click comes
        // with a range to add.
        if (const PlayerRecord* r = selectedRecord())
            ban(banRangeOf(r->ip));
    });
    connect(m_copy, &QPushButton::clicked, this, &PlayerRecordsWindow::copy);
    if (m_records)
        connect(m_records, &PlayerRecords::problemFound, this, &PlayerRecordsWindow::showProblem);

    showProblem();
    showSelected();
}

PlayerRecordsWindow::~PlayerRecordsWindow() = default;

void PlayerRecordsWindow::showEvent(QShowEvent* event)
{
    // The search on showing fills the table for the first time too, as the constructor runs none.
    QWidget::showEvent(event);
    // What the servers showed since the window was last open.
    searchNow();
    m_search->setFocus();
}

void PlayerRecordsWindow::hideEvent(QHideEvent* event)
{
    // A note may still be in the middle of editing when the window is closed, so it is stored
    // before the window goes.
    saveNote();
    QWidget::hideEvent(event);
}

void PlayerRecordsWindow::showProblem()
{
    QString problem;
    // Three cases: without records, or with closed ones that give no reason, a general sentence is
    // shown; closed records with a reason show that reason; open records may still report a
    // problem, and then the search stays usable.
    if (!m_records || !m_records->isOpen())
        problem = m_records && !m_records->problem().isEmpty() ? m_records->problem()
                                                               : tr("Player records are off in this run.");
    else
        problem = m_records->problem();
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    m_search->setEnabled(m_records && m_records->isOpen());
    // Whether the records are open and writable may have changed, and the note field and the check
    // box depend on both.
    showSelected();
}

// Runs the search at once and refills the table. It is reached from the typing pause, Enter, a
// click in either side list and the window being shown. Stopping the timer first keeps a pending
// pause from repeating the same search.
void PlayerRecordsWindow::searchNow()
{
    m_typingPause.stop();
    // The id is copied now because the pointer dies when the list is replaced. 0 stands for no
    // selection and skips the loop below.
    const qint64 selectedId = selectedRecord() ? selectedRecord()->id : 0;
    qint64 total = 0;
    QList<PlayerRecord> found;
    if (m_records && m_records->isOpen())
        found = m_records->search(m_search->text(), kShownRecords, &total);
    // The list is implicitly shared, so passing a copy is cheap and found can still be read below.
    m_found->setRecords(found);
    m_count->setText(m_records && m_records->isOpen() ? foundText(total, int(found.size())) : QString());
    // The record chosen before stays chosen when the new search finds it too.
    for (int row = 0; selectedId && row < found.size(); ++row) {
        if (found.at(row).id == selectedId) {
            m_table->selectRow(row);
            break;
        }
    }
    // A model reset clears the selection without emitting selectionChanged. Without this call, the
    // details would keep showing the old record when it is not found again.
    showSelected();
}

// Returns a pointer into the model's own list, or null when no row is selected. It is valid until
// the next setRecords(), so it should be used at once and not stored.
const PlayerRecord* PlayerRecordsWindow::selectedRecord() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty() || rows.first().row() >= m_found->records().size())
        return nullptr;
    return &m_found->records().at(rows.first().row());
}

// Brings everything below the table in line with the selected row, or empties and disables it when
// there is none.
void PlayerRecordsWindow::showSelected()
{
    // Must come first: the field still holds text for the previous address in m_noteIp, and both
    // are overwritten below. It works from that address and not from the selection, which may
    // already be another record or gone.
    saveNote();
    const PlayerRecord* r = selectedRecord();
    // Records can be open for reading without being writable. Notes and the watch mark then show
    // but cannot be changed, while banning and copying stay available as they do not depend on
    // this.
    const bool writable = m_records && m_records->isOpen() && m_records->isWritable();
    m_sameAddress->clear();
    m_sameName->clear();
    auto fill = [](QListWidget* list, const QStringList& values) {
        for (const QString& value : values) {
            auto* item = new QListWidgetItem(shownRecordText(value), list);
            // The item shows cleaned text but carries the raw value, which searchFor() needs to
            // find the same name or address again.
            item->setData(Qt::UserRole, value);
            item->setToolTip(plainTip(value));
        }
    };
    if (r && m_records && m_records->isOpen()) {
        fill(m_sameAddress, m_records->namesFromAddress(r->ip, r->name));
        fill(m_sameName, m_records->addressesOfName(r->name, r->ip));
    }
    m_noteIp = r ? r->ip : QString();
    // This is the text that saveNote() compares with, so merely selecting a record writes nothing.
    m_savedNote = r && m_records && m_records->isOpen() ? m_records->note(r->ip) : QString();
    m_note->setText(m_savedNote);
    m_note->setEnabled(r && writable);
    m_watch->setChecked(r && m_records && m_records->isOpen() && m_records->isWatched(r->ip));
    m_watch->setEnabled(r && writable);
    m_banAddress->setEnabled(r);
    m_banRange->setEnabled(r && !banRangeOf(r->ip).isEmpty());
    m_copy->setEnabled(r);
}

void PlayerRecordsWindow::searchFor(const QListWidgetItem* item)
{
    if (!item)
        return;
    // Read the value before searching: the search refreshes the side lists and so deletes the
    // item. Setting the text also starts the typing pause, which searchNow() stops again, so there
    // is one search and not two.
    m_search->setText(item->data(Qt::UserRole).toString());
    searchNow();
}

// Stores the note if it differs from what was last loaded or saved. Several events may call this
// for the same edit; after a successful save the texts are equal, so the later calls return at
// once. Clearing the field counts as a change and passes on an empty note.
void PlayerRecordsWindow::saveNote()
{
    if (m_noteIp.isEmpty() || !m_records || m_note->text() == m_savedNote)
        return;
    if (m_records->setNote(m_noteIp, m_note->text())) {
        m_savedNote = m_note->text();
        say(tr("Note on %1 saved").arg(shownRecordText(m_noteIp)));
    } else {
        say(tr("Note on %1 not saved: %2").arg(shownRecordText(m_noteIp), m_records->problem()), true);
    }
}

void PlayerRecordsWindow::watchClicked(bool watched)
{
    const PlayerRecord* r = selectedRecord();
    if (!r || !m_records)
        return;
    if (!m_records->setWatched(r->ip, watched)) {
        // The click has already flipped the box, so a refused change puts it back. Setting it from
        // code does not emit clicked, so this handler is not entered again.
        m_watch->setChecked(!watched);
        say(tr("Not marked: %1").arg(m_records->problem()), true);
        return;
    }
    say(watched ? tr("You will be told when %1 joins any server").arg(shownRecordText(r->ip))
                : tr("No longer told when %1 joins").arg(shownRecordText(r->ip)));
}

void PlayerRecordsWindow::ban(const QString& entry)
{
    // The ban function answers with an empty string on success and a reason otherwise. Calling an
    // empty std::function would throw, so a missing one is turned into a reason as well.
    const QString problem = m_ban ? m_ban(entry) : tr("no ban list");
    if (problem.isEmpty())
        say(tr("%1 added to the ban list: kicked on every server from its next status").arg(shownRecordText(entry)));
    else
        say(tr("%1 not added to the ban list: %2").arg(shownRecordText(entry), problem), true);
}

void PlayerRecordsWindow::copy()
{
    if (const PlayerRecord* r = selectedRecord()) {
        QGuiApplication::clipboard()->setText(recordLine(*r));
        say(tr("Copied"));
    }
}

void PlayerRecordsWindow::say(const QString& text, bool problem)
{
    // The empty style sheet matters too: it takes away the red that an earlier problem left on the
    // line.
    m_action->setStyleSheet(problem ? QStringLiteral("color: #c01818;") : QString());
    m_action->setText(text);
}

} // namespace keldrin
