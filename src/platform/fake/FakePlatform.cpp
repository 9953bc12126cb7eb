// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FakePlatform.h"

namespace keldrin {

// Scripted versions of the desktop and its secret store, driven through their public fields. Reads
// and writes share one in-memory hash and both fail while the store is unavailable; a deferred
// read goes to the base class or waits in a list until released. A key query uses up a pending
// tap.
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

void FakeCredentialStore::readLater(const QString& key, ReadDone done)
{
    if (holdAnswers)
        m_held.append({key, std::move(done)});
    else
        CredentialStore::readLater(key, std::move(done));
}

void FakeCredentialStore::answerHeld(const QString& key)
{
    // The index stays put after a removal, since the next entry moves into its place. Each entry
    // leaves the list before its callback runs, so a callback may queue another read; a matching
    // one is answered in this same pass.
    for (qsizetype i = 0; i < m_held.size();) {
        if (!key.isEmpty() && m_held[i].first != key) {
            ++i;
            continue;
        }
        auto [name, done] = m_held.takeAt(i);
        QString error;
        const std::optional<QString> value = read(name, &error);
        done(value, error);
    }
}

bool FakeCredentialStore::write(const QString& key, const QString& value, QString* error)
{
    // Recorded before the failure check, so refused writes are listed too.
    writes << key;
    if (!m_available || writesFail) {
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

namespace keldrin {

bool FakePlatform::watchForeground(std::function<void()> changed)
{
    if (!announcesForeground)
        return false;
    foregroundChanged = std::move(changed);
    return true;
}

void FakePlatform::bringToFront(const QString& title)
{
    // Set first, so a callback that asks for the title gets the new one.
    foregroundTitle = title;
    if (foregroundChanged)
        foregroundChanged();
}

} // namespace keldrin
