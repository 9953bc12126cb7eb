#include "PlayerList.h"

#include <algorithm>

namespace keldrin {

bool PlayerList::InitList(qint16 sv_maxclients, qint16 privateClients)
{
    ++m_generation;
    const int slotCount = std::max<int>(sv_maxclients, 0);
    const int privateSlots = std::clamp<int>(privateClients, 0, slotCount);
    if (slotCount != size() || privateSlots != m_privateSlots) {
        m_slots.assign(size_t(slotCount), PlayerSlot {});
        m_isChanged.assign(size_t(slotCount), 0);
        m_changed.clear();
        m_filled.clear();
        m_privateSlots = privateSlots;
        m_shapeChanged = true;
    } else {
        // Same shape as before: only the lines that a status row filled need emptying.
        for (int slot : m_filled) {
            m_slots[size_t(slot)] = PlayerSlot {};
            markChanged(slot);
        }
        m_filled.clear();
    }
    return slotCount > 0;
}

bool PlayerList::Add2List(qint16 IDNumber, const QString& ping, const QString& Nick, const QString& IP)
{
    if (IDNumber < 0 || IDNumber >= size())
        return false;
    m_slots[size_t(IDNumber)] = PlayerSlot {ping, Nick, IP};
    m_filled.push_back(IDNumber);
    markChanged(IDNumber);
    return true;
}

void PlayerList::markChanged(int slot)
{
    if (m_shapeChanged || m_isChanged[size_t(slot)])
        return;
    m_isChanged[size_t(slot)] = 1;
    m_changed.push_back(slot);
}

bool PlayerList::takeShapeChanged()
{
    const bool changed = m_shapeChanged;
    m_shapeChanged = false;
    if (changed) {
        std::fill(m_isChanged.begin(), m_isChanged.end(), 0);
        m_changed.clear();
    }
    return changed;
}

std::vector<int> PlayerList::takeChangedSlots()
{
    for (int slot : m_changed)
        m_isChanged[size_t(slot)] = 0;
    return std::exchange(m_changed, {});
}

} // namespace keldrin
