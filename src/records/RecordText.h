// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "records/PlayerRecords.h"

#include <QString>
#include <QStringList>

namespace keldrin {

/// A name or an address as a server sent it, made safe to show on one line as plain text: control
/// characters become visible marks (U+2400 and on, U+FFFD), and characters that change the
/// direction of the text around them or break the line become U+FFFD. Colour codes stay as sent.
QString shownRecordText(const QString& text);

/// shownRecordText, cut to at most maxLength characters with an ellipsis, and isolated from the
/// text around it, so that a right-to-left name in a line of several cannot reorder its neighbours.
QString isolatedRecordText(const QString& text, int maxLength = 64);

/// The ban list's range for the network of ip: its last part as * for IPv4 (10.1.2.*), its first
/// four groups for IPv6 (2001:db8:1:2:*). Empty when ip is no address, or an IPv4 address written
/// as IPv6.
QString banRangeOf(const QString& ip);

/// A record as one line of tab-separated fields: name as sent, address, server, first seen, last
/// seen, tables. Tabs and line breaks inside a field become spaces, so that the line stays one line
/// of six fields.
QString recordLine(const PlayerRecord& record);

/// The time a record was first or last seen, as the records window and recordLine() show it.
QString recordTime(const QDateTime& at);

/// What the player list's tooltip adds for a row: a first line of its own (so that a tooltip made of
/// these lines is always read as plain text), the administrator's note, the other names.
/// Empty when there is neither a note nor another name.
QStringList addressTipLines(const QString& note, const QStringList& otherNames);

/// How many records a search found, for the line above the table.
QString foundText(qint64 total, int shown);

} // namespace keldrin
