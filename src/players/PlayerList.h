// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace keldrin {

/// One line of the player list: the cells that a status row fills. Empty until a row names the slot.
struct PlayerSlot
{
    QString ping;
    QString nick;
    QString ip;
};

/// The player list as data: one line per server slot, the first privateClients of them private
/// (shown on green). The window mirrors it; to keep that cheap with many slots, the list records
/// which lines changed since the window last looked. Only filled lines are stored, so that a server
/// claiming 32,767 slots costs no more than the players it lists.
class PlayerList
{
public:
    /// Empties the list and makes one empty line per slot. With no slots (0 or fewer) the list stays
    /// empty and the call fails (false), as there is no line to give the list its shape.
    bool InitList(qint16 sv_maxclients, qint16 privateClients);
    /// Fills the line of slot IDNumber. False, and nothing changes, when there is no such line.
    bool Add2List(qint16 IDNumber, const QString& ping, const QString& Nick, const QString& IP);

    int size() const { return m_slotCount; }
    /// The lines a status row filled with a player's name (a slot just kicked has none).
    int playerCount() const;
    const PlayerSlot& at(int slot) const;
    bool isPrivate(int slot) const { return slot < m_privateSlots; }

    /// Counts every InitList: the window's selection does not survive a rebuild.
    quint64 generation() const { return m_generation; }
    /// True once after the number of lines or of private lines changed: the view must be rebuilt.
    bool takeShapeChanged();
    /// The next takeShapeChanged() says so: a view that shows this list from now on builds every row.
    void markShapeChanged() { m_shapeChanged = true; }
    /// The lines whose cells changed since the last call (each once), when the shape did not change.
    std::vector<int> takeChangedSlots();

private:
    void markChanged(int slot);

    int m_slotCount = 0;
    QHash<int, PlayerSlot> m_filled; // lines with a cell set since the last InitList
    std::vector<int> m_changed;
    QSet<int> m_isChanged;
    int m_privateSlots = 0;
    quint64 m_generation = 0;
    bool m_shapeChanged = false;
};

} // namespace keldrin
