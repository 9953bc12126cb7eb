// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PasswordCommands.h"

#include <QStringList>
#include <QStringView>
#include <functional>

namespace keldrin {

namespace {

// Servers built with signed characters take every byte from 0x80 up for a blank as well; cutting
// there too can only find more names, never fewer.
bool separatesWords(QChar c)
{
    return c.unicode() <= u' ' || c.unicode() >= 0x80;
}

/// The first two words of one command, as the server reads them.
QStringList leadingWords(QStringView command)
{
    QStringList words;
    qsizetype i = 0;
    const qsizetype n = command.size();
    while (words.size() < 2) {
        while (i < n && separatesWords(command.at(i)))
            ++i;
        if (i == n)
            break;
        if (command.at(i) == u'"') {
            const qsizetype start = ++i;
            while (i < n && command.at(i) != u'"')
                ++i;
            words.append(command.mid(start, i - start).toString());
            if (i < n)
                ++i; // the closing quote
            continue;
        }
        const qsizetype start = i;
        while (i < n && !separatesWords(command.at(i)) && command.at(i) != u'"')
            ++i;
        words.append(command.mid(start, i - start).toString());
    }
    return words;
}

bool isPasswordVariable(const QString& word)
{
    const QString name = word.toLower();
    return name == u"rconpassword" || name == u"password" || name == u"sv_privatepassword" || name == u"g_password";
}

bool isSetCommand(const QString& word)
{
    const QString name = word.toLower();
    return name == u"set" || name == u"seta" || name == u"sets" || name == u"setu";
}

bool commandCarriesPassword(QStringView command)
{
    const QStringList words = leadingWords(command);
    if (words.isEmpty())
        return false;
    if (isPasswordVariable(words.at(0)))
        return true;
    return words.size() > 1 && isSetCommand(words.at(0)) && isPasswordVariable(words.at(1));
}

bool isPlayerCommand(const QString& word)
{
    static const QStringList commands {
        QStringLiteral("clientkick"), QStringLiteral("kick"),      QStringLiteral("kicknum"),  QStringLiteral("kickr"),
        QStringLiteral("banuser"),    QStringLiteral("banclient"), QStringLiteral("dumpuser"), QStringLiteral("tell")};
    return commands.contains(word, Qt::CaseInsensitive);
}

/// True when one command of the line meets test. The current server runs the line as one command;
/// older ones cut it at each semicolon outside double quotes and at line breaks: each piece is asked.
bool anyCommand(const QString& commandLine, const std::function<bool(QStringView)>& test)
{
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = 0; i <= commandLine.size(); ++i) {
        const bool end = i == commandLine.size();
        const QChar c = end ? QChar() : commandLine.at(i);
        if (c == u'"')
            quoted = !quoted;
        if (!end && c != u'\r' && c != u'\n' && !(c == u';' && !quoted))
            continue;
        if (test(QStringView(commandLine).mid(start, i - start)))
            return true;
        start = i + 1;
        quoted = false;
    }
    return false;
}

} // namespace

bool carriesPassword(const QString& commandLine)
{
    return anyCommand(commandLine, commandCarriesPassword);
}

bool namesPlayer(const QString& commandLine)
{
    return anyCommand(commandLine, [](QStringView command) {
        const QStringList words = leadingWords(command);
        return !words.isEmpty() && isPlayerCommand(words.at(0));
    });
}

} // namespace keldrin
