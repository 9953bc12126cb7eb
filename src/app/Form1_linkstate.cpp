// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "Form1Controls.h"
#include "records/PlayerRecords.h"
#include "records/RecordText.h"

#include <QHelpEvent>
#include <QToolTip>

namespace keldrin {

namespace {
const QColor kStaleRow(128, 128, 128);

/// Shows the player list's tooltip, asked for only when the pointer rests on the list.
class PlayerListToolTip : public QObject
{
public:
    explicit PlayerListToolTip(Form1& window)
        : QObject(&window)
        , m_window(window)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QObject::eventFilter(watched, event);
        const QString tip = m_window.playerListToolTip(static_cast<QHelpEvent*>(event)->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, static_cast<QWidget*>(watched));
        return true;
    }

private:
    Form1& m_window;
};
} // namespace

void Form1::setupLinkState()
{
    ui->ListView1->viewport()->installEventFilter(new PlayerListToolTip(*this));
    showLinkState();
}

QString Form1::playerListToolTip(const QPoint& at)
{
    QStringList lines;
    if (const QString state = linkMonitor().playerListToolTip(); !state.isEmpty())
        lines << state;
    const QTreeWidgetItem* row = ui->ListView1->itemAt(at);
    const PlayerRecords* records = playerRecords();
    if (row && records && records->isOpen() && !row->text(3).isEmpty()) {
        const QString ip = row->text(3);
        lines += addressTipLines(records->note(ip), records->namesFromAddress(ip, row->text(2)));
    }
    // Every line is plain text: the first is always the program's own, which keeps the tooltip from
    // being read as rich text whatever a name holds.
    return lines.join(u'\n');
}

void Form1::showLinkState()
{
    QString text = linkMonitor().text();
    // The team database is said on a line of its own, below the server's state.
    if (!m_teamWords.isEmpty())
        text += u'\n' + m_teamWords.at(0).toUpper() + m_teamWords.mid(1);
    if (text != m_shownLinkText) {
        m_shownLinkText = text;
        ui->LinkState->setText(text);
        ui->LinkState->setToolTip(text);
        ui->LinkState->setAccessibleDescription(text);
    }
    // The text changes every second while a server answers ("last reply N s ago"), the colour only
    // with the state: a new style sheet re-polishes the label and costs more than its repaint.
    const QString colourName = linkMonitor().colour();
    if (colourName != m_shownLinkColour) {
        m_shownLinkColour = colourName;
        // Coloured words on a tint of the same colour; the words alone say it all.
        const QColor colour(colourName);
        QColor tint = colour;
        tint.setAlpha(40);
        ui->LinkState->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background-color: rgba(%2, %3, %4, %5); border: 1px solid %1; "
                           "border-radius: 3px; padding-left: 4px; }")
                .arg(colour.name())
                .arg(tint.red())
                .arg(tint.green())
                .arg(tint.blue())
                .arg(tint.alpha()));
    }
    applyStalePlayers();
}

void Form1::applyStalePlayers()
{
    // A rebuild of the rows (a new server's slot count) gives them the usual colour again.
    QTreeWidget* view = ui->ListView1;
    const bool stale = linkMonitor().playersStale();
    const QTreeWidgetItem* first = view->topLevelItem(0);
    const bool rowsShowStale = first && first->foreground(0).color() == kStaleRow;
    if (stale == m_shownStale && (!first || rowsShowStale == stale))
        return;
    m_shownStale = stale;
    for (int r = 0; r < view->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = view->topLevelItem(r);
        for (int c = 0; c < view->columnCount(); ++c)
            item->setForeground(c, stale ? QBrush(kStaleRow) : QBrush());
    }
    view->setAccessibleDescription(stale ? QStringLiteral("out of date") : QString());
}

} // namespace keldrin
