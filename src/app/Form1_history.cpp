// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "players/CommandText.h"
#include "Form1Controls.h"

#include <QDir>
#include <QKeyEvent>

namespace keldrin {

namespace {
const char* const kHistoryFiles[2] = {"RawCommandHistory.txt", "ConsoleSayHistory.txt"};

/// Up and down in a typed box step through its history.
class HistoryKeys : public QObject
{
public:
    HistoryKeys(QLineEdit* box, CommandHistory& history)
        : QObject(box)
        , m_box(box)
        , m_history(history)
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Up && key != Qt::Key_Down)
            return QObject::eventFilter(watched, event);
        const std::optional<QString> line = key == Qt::Key_Up ? m_history.older(m_box->text()) : m_history.newer();
        if (line)
            m_box->setText(*line);
        return true;
    }

private:
    QLineEdit* m_box;
    CommandHistory& m_history;
};
} // namespace

QString Form1::historyFilePath(int box) const
{
    return QDir(m_settingsFolder).filePath(QLatin1String(kHistoryFiles[box]));
}

void Form1::setupHistory()
{
    QLineEdit* boxes[2] = {ui->Text1, ui->ConsoleSay};
    // A say line can close its quotes and chain a command of its own after them.
    m_history[1].setSentAs(sayCommand);
    for (int box = 0; box < 2; ++box) {
        new HistoryKeys(boxes[box], m_history[box]);
        // Connected after the queueing handler, so the line is queued first, as before.
        connect(boxes[box], &QLineEdit::returnPressed, this,
                [this, box, edit = boxes[box]] { m_history[box].add(edit->text()); });
    }
}

} // namespace keldrin
