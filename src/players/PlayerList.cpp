// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PlayerList.h"

#include <algorithm>

namespace keldrin {

bool PlayerList::InitList(qint16 sv_maxclients, qint16 privateClients)
{
    // Counted on every call, even one that keeps the shape or returns false.
    ++m_generation;
    const int slotCount = std::max<int>(sv_maxclients, 0);
    // More private slots than slots count as all of them: 10 private of 8 gives 8.
    const int privateSlots = std::clamp<int>(privateClients, 0, slotCount);
    if (slotCount != m_slotCount || privateSlots != m_privateSlots) {
        m_slotCount = slotCount;
        m_filled.clear();
        m_isChanged.clear();
        m_changed.clear();
        m_privateSlots = privateSlots;
        m_shapeChanged = true;
    } else {
        // Same shape as before: only the lines that a status row filled need emptying.
        for (auto it = m_filled.keyBegin(); it != m_filled.keyEnd(); ++it)
            markChanged(*it);
        // Emptied only after the loop above, which walks the keys of this hash.
        m_filled.clear();
    }
    return slotCount > 0;
}

bool PlayerList::Add2List(qint16 IDNumber, const QString& ping, const QString& Nick, const QString& IP)
{
    if (IDNumber < 0 || IDNumber >= m_slotCount)
        return false;
    m_filled.insert(IDNumber, PlayerSlot {ping, Nick, IP});
    markChanged(IDNumber);
    return true;
}

int PlayerList::playerCount() const
{
    return int(
        std::count_if(m_filled.cbegin(), m_filled.cend(), [](const PlayerSlot& s) { return !s.nick.isEmpty(); }));
}

// The reference points into m_filled for a filled line, so use it before the next InitList or
// Add2List. Any other slot, even one out of range, gets the shared empty line.
const PlayerSlot& PlayerList::at(int slot) const
{
    static const PlayerSlot empty;
    const auto it = m_filled.constFind(slot);
    return it == m_filled.cend() ? empty : *it;
}

void PlayerList::markChanged(int slot)
{
    // A pending rebuild covers every line, so single ones are not recorded until takeShapeChanged
    // has been called. Otherwise the set keeps a slot filled twice from being listed twice.
    if (m_shapeChanged || m_isChanged.contains(slot))
        return;
    m_isChanged.insert(slot);
    m_changed.push_back(slot);
}

bool PlayerList::takeShapeChanged()
{
    const bool changed = m_shapeChanged;
    m_shapeChanged = false;
    if (changed) {
        m_isChanged.clear();
        m_changed.clear();
    }
    return changed;
}

std::vector<int> PlayerList::takeChangedSlots()
{
    // Both records are emptied together: a slot left in the set would be skipped by markChanged
    // from then on.
    m_isChanged.clear();
    return std::exchange(m_changed, {});
}

} // namespace keldrin
