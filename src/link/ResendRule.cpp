#include "ResendRule.h"

#include "players/PlayerList.h"
#include "players/StatusTable.h"

namespace keldrin {

namespace {

// The words of a console line as the server splits them: blanks and control characters separate.
QStringView word(QStringView line, qsizetype* from)
{
    qsizetype i = *from;
    while (i < line.size() && line.at(i).unicode() <= u' ')
        ++i;
    const qsizetype start = i;
    while (i < line.size() && line.at(i).unicode() > u' ')
        ++i;
    *from = i;
    return line.mid(start, i - start);
}

} // namespace

Resend resendRule(QStringView command)
{
    qsizetype at = 0;
    const QStringView first = word(command, &at);
    if (first.compare(u"map", Qt::CaseInsensitive) == 0 || first.compare(u"clientkick", Qt::CaseInsensitive) == 0)
        return Resend::AfterStatus;
    if (first.compare(u"say", Qt::CaseInsensitive) == 0 || first.compare(u"restart", Qt::CaseInsensitive) == 0)
        return Resend::AfterWait;
    return Resend::EveryTick;
}

bool reloadsLevel(QStringView command)
{
    qsizetype at = 0;
    const QStringView first = word(command, &at);
    return first.compare(u"map", Qt::CaseInsensitive) == 0 || first.compare(u"restart", Qt::CaseInsensitive) == 0;
}

bool statusShowsItRan(QStringView command, const QString& statusText, const PlayerList& playersBefore,
                      const QString& mapBefore)
{
    qsizetype at = 0;
    const QStringView first = word(command, &at);
    const QStringView argument = word(command, &at);

    if (first.compare(u"map", Qt::CaseInsensitive) == 0) {
        const std::optional<QString> shown = statusMapName(statusText);
        return shown && shown->compare(argument, Qt::CaseInsensitive) == 0
            && mapBefore.compare(argument, Qt::CaseInsensitive) != 0;
    }

    // clientkick: look for the slot's row in the table (lines 4 up to the closing empty line).
    const std::optional<qint16> slot = slotNumber(argument.toString());
    if (!slot)
        return true; // the server refuses it; sending it again would change nothing
    const QList<QStringView> lines = QStringView(statusText).split(u"\r\n");
    for (qsizetype i = 4; i < lines.size() && !lines.at(i).isEmpty(); ++i) {
        const std::optional<StatusLine> row = cutStatusLine(lines.at(i));
        if (!row || slotNumber(row->slotText) != slot)
            continue;
        qsizetype field = 0;
        for (int n = 0; n < 2; ++n)
            word(lines.at(i), &field);
        if (word(lines.at(i), &field) == u"ZMBI")
            return true;
        const QString before = *slot < playersBefore.size() ? playersBefore.at(*slot).nick : QString();
        return !before.isEmpty() && row->name != before;
    }
    return true;
}

} // namespace keldrin
