#include "FakePlatform.h"

namespace keldrin {

std::optional<QString> FakeCredentialStore::read(const QString& key, QString* error)
{
    if (!m_available) {
        if (error)
            *error = QStringLiteral("credential store unavailable");
        return std::nullopt;
    }
    const auto it = entries.constFind(key);
    if (it == entries.constEnd())
        return std::nullopt;
    return *it;
}

bool FakeCredentialStore::write(const QString& key, const QString& value, QString* error)
{
    if (!m_available) {
        if (error)
            *error = QStringLiteral("credential store unavailable");
        return false;
    }
    if (value.isEmpty())
        entries.remove(key);
    else
        entries.insert(key, value);
    return true;
}

bool FakePlatform::functionKeyState(int index)
{
    const auto i = size_t(index);
    ++queries.at(i);
    const bool state = keysDown.at(i) || keysTapped.at(i);
    keysTapped.at(i) = false;
    return state;
}

} // namespace keldrin
