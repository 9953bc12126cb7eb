// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Form1.h"

#include "Form1Controls.h"
#include "Form1Replies.h"
#include "MessageBox.h"
#include "link/RconLink.h"
#include "link/SendQueue.h"
#include "platform/Platform.h"
#include "players/CommandText.h"
#include "session/ServerSession.h"

#include <QDateTime>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>

namespace keldrin {

Form1Replies::Form1Replies(Form1& window)
    : QObject(&window)
    , m_window(window)
{
}

QString Form1Replies::foregroundWindowTitle()
{
    return m_window.platform().foregroundWindowTitle();
}

bool Form1Replies::stopWhenInGame()
{
    return m_window.controls().Check2->isChecked();
}

bool Form1Replies::highPingKick()
{
    return m_window.controls().Check1->isChecked();
}

QString Form1Replies::minPingText()
{
    return m_window.controls().MinPing->text();
}

QStringList Form1Replies::bans()
{
    const QListWidget* list = m_window.controls().Bans;
    QStringList entries;
    entries.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        entries.append(list->item(i)->text());
    // The team's list is enforced beside BAN.txt's, never written into it.
    return entries + m_window.teamBanEntries();
}

void Form1Replies::showUserInfo(const QString& dump)
{
    // One box, showing the newest dump: a burst of dumps must not bury the desktop in windows.
    MessageBox::showSingle(&m_window, QStringLiteral("userinfo"), dump);
}

void Form1::setupReplies()
{
    connect(ui->Text1, &QLineEdit::returnPressed, this, [this] { Text1_KeyDown(13); });
    connect(ui->ConsoleSay, &QLineEdit::returnPressed, this, [this] { ConsoleSay_KeyPress(13); });
    connect(ui->Main->document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) { Main_UserEdit(position, removed, added); });
}

void Form1::Main_UserEdit(int position, int removed, int added)
{
    if (m_replies->writingConsole)
        return;
    // A line break the user types is one character here but a CR LF pair in the box the limit was
    // made for. Removed text is gone and counted one character each.
    const QTextDocument* console = ui->Main->document();
    QTextCursor typed(ui->Main->document());
    typed.setPosition(qMin(position, console->characterCount() - 1));
    typed.setPosition(qMin(position + added, console->characterCount() - 1), QTextCursor::KeepAnchor);
    const qsizetype breaks = typed.selectedText().count(QChar::ParagraphSeparator);
    if (replyIntake().console().userEdited(removed, added + breaks)) {
        const QScopedValueRollback writing(m_replies->writingConsole, true);
        ui->Main->clear();
    }
}

ReplyIntake& Form1::replyIntake()
{
    return m_session->intake();
}

void Form1::Winsock1_DataArrival(const QByteArray& datagram)
{
    m_session->handleDatagram(datagram);
}

void Form1::showReply(const QByteArray&, int outcome)
{
    showConsoleChange();
    showPlayerList();
    showMapList();
    showLinkState();
    if (ReplyIntake::Outcome(outcome) == ReplyIntake::Outcome::ConsoleFailed) {
        // No further datagram may arrive underneath the message.
        link().close();
        MessageBox::showHolding(this, QStringLiteral("reply-failed"), ReplyIntake::kConnectionError,
                                [this] { close(); });
    }
}

void Form1::showConsoleChange()
{
    showConsoleChange(replyIntake().consoleChange());
}

void Form1::appendConsoleLine(const QString& line)
{
    showConsoleChange(replyIntake().console().appendReply(line));
}

void Form1::showConsoleChange(const ConsoleBuffer::Change& change)
{
    const QScopedValueRollback writing(m_replies->writingConsole, true);
    if (change.cleared) {
        ui->Main->clear();
        return;
    }
    if (change.appended.isEmpty())
        return;
    // Append at the end rather than setting the whole text: the box stays cheap however busy the
    // server is.
    QTextCursor end(ui->Main->document());
    end.movePosition(QTextCursor::End);
    end.insertText(ConsoleBuffer::displayText(change.appended));
    // The caret stands before the reply's closing line break (the last two characters, CR LF), which
    // brings the last line into view.
    end.movePosition(QTextCursor::PreviousCharacter);
    ui->Main->setTextCursor(end);
    ui->Main->ensureCursorVisible();
}

void Form1::FillMapList()
{
    replyIntake().FillMapList();
    showMapList();
}

void Form1::showMapList()
{
    const MapListState& maps = replyIntake().mapList();
    if (maps.revision == m_replies->mapListRevision)
        return;
    m_replies->mapListRevision = maps.revision;
    // A refill leaves nothing selected (selected < 0) even when it brings the same maps again.
    if (maps.entries != m_replies->mapListShown || maps.selected < 0) {
        ui->MapList->clear();
        ui->MapList->addItems(maps.entries);
        m_replies->mapListShown = maps.entries;
    }
    if (maps.selected >= 0)
        ui->MapList->setCurrentRow(maps.selected);
}

void Form1::Text1_KeyDown(int KeyCode)
{
    if (KeyCode == 13)
        queueTyped(ui->Text1->text(), ui->SendToAllRaw);
}

void Form1::ConsoleSay_KeyPress(int KeyAscii)
{
    if (KeyAscii == 13)
        queueTyped(sayCommand(ui->ConsoleSay->text()), ui->SendToAllSay);
}

} // namespace keldrin
