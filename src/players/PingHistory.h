// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QtGlobal>

namespace keldrin {

/// The per-slot count of consecutive high-ping readings, kept as one text: for each slot n from 0
/// up, the marker "\\\ID", n in decimal, "|" and a three-digit count ("000" to "003").
namespace PingHistory {

/// The history of slots 0 to slotCount-1, every count at "000"; empty for 0 or fewer slots.
QString build(qint16 slotCount);

/// The three characters of the count of slot IDNumber; shorter, down to empty, past the end of
/// the history or for a negative slot.
QString PingCheck(const QString& pingHistory, qint16 IDNumber);

/// One more strike for the slot; the fourth sets the count back to 0 and sets pingKickFlag (-1).
/// A slot the history does not hold changes nothing.
void AddPingStrike(QString& pingHistory, qint16 slot, qint16& pingKickFlag);

/// Sets the slot's count back to 0 (when the history holds it) and always clears pingKickFlag.
void ClearPingStrikes(QString& pingHistory, qint16 slot, qint16& pingKickFlag);

} // namespace PingHistory
} // namespace keldrin
