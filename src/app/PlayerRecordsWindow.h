// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "records/PlayerRecords.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableView;

namespace keldrin {

class FoundRecords;
class TeamDatabase;

/// The Player records window: a search over every player seen on every server, the names and
/// addresses that go with the one chosen, its note and its watch mark, and a ban of its address or
/// network through the main window's ban list. Not modal; it only reads and marks the store, so
/// the main window goes on working beside it.
class PlayerRecordsWindow : public QWidget
{
    Q_OBJECT
public:
    /// Adds an entry to the ban list as the ban box does; gives why it was refused, or empty.
    using Ban = std::function<QString(const QString& entry)>;
    /// The team database to search instead of this machine's records, or null for none.
    using Team = std::function<TeamDatabase*()>;

    /// records may be null (no store: the window says records are off).
    PlayerRecordsWindow(PlayerRecords* records, Ban addBan, QWidget* parent, Team team = {});
    ~PlayerRecordsWindow() override;

    /// The search in the box, at once rather than when the typing pauses.
    void searchNow();
    /// The record of the selected row, or null.
    const PlayerRecord* selectedRecord() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showProblem();
    void showSelected();
    void showFound(const QList<PlayerRecord>& found, qint64 total);
    void teamFound(int request, const QList<PlayerRecord>& found, qint64 total, const QString& problem);
    void searchHere();
    void searchFor(const QListWidgetItem* item);
    void saveNote();
    void watchClicked(bool watched);
    void ban(const QString& entry);
    void copy();
    void say(const QString& text, bool problem = false);

    QPointer<PlayerRecords> m_records;
    Ban m_ban;
    Team m_team;
    QPointer<TeamDatabase> m_searched; // the team database whose answers the window follows
    int m_request = 0; // the team search whose answer is awaited; 0 for none
    QTimer m_typingPause;
    FoundRecords* m_found = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_problem = nullptr;
    QTableView* m_table = nullptr;
    QListWidget* m_sameAddress = nullptr;
    QListWidget* m_sameName = nullptr;
    QLineEdit* m_note = nullptr;
    QCheckBox* m_watch = nullptr;
    QPushButton* m_banAddress = nullptr;
    QPushButton* m_banRange = nullptr;
    QPushButton* m_copy = nullptr;
    QLabel* m_action = nullptr;
    /// The address the note box holds the note of, and that note as the store has it.
    QString m_noteIp;
    QString m_savedNote;
};

} // namespace keldrin
