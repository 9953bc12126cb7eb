// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PasswordKeeper.h"

#include "platform/Platform.h"

namespace keldrin {

std::optional<QString> PasswordKeeper::load(const QString& key, const QString& fileValue)
{
    Entry& entry = m_entries[key];
    entry.fileValue = fileValue;
    entry.loaded = fileValue;
    if (!fileValue.isEmpty() || m_unreachable)
        return fileValue;
    entry.pending = true;
    return std::nullopt;
}

QString PasswordKeeper::answer(const QString& key, const std::optional<QString>& stored, const QString& error)
{
    Entry& entry = m_entries[key];
    entry.pending = false;
    if (!error.isEmpty()) {
        // The keys are asked together: one notice however many of them fail.
        if (!m_unreachable)
            m_noticePending = true;
        m_unreachable = true;
        m_error = error;
        return {};
    }
    entry.stored = stored.value_or(QString());
    entry.loaded = *entry.stored;
    return *entry.stored;
}

bool PasswordKeeper::pending(const QString& key) const
{
    const auto it = m_entries.constFind(key);
    return it != m_entries.constEnd() && it->pending;
}

std::optional<QString> PasswordKeeper::save(const QString& key, const QString& password)
{
    Entry& entry = m_entries[key];
    // Still unanswered and nothing typed: what the store holds is unknown and must stay as it is.
    if (entry.pending && password.isEmpty())
        return QString();
    if (!m_unreachable && entry.stored != password) {
        QString error;
        if (m_store.write(key, password, &error)) {
            entry.stored = password;
        } else {
            m_unreachable = true;
            m_error = error;
            m_failedSaves << key;
        }
    } else if (m_unreachable && !m_failedSaves.isEmpty() && entry.stored != password && password != entry.loaded) {
        // Not tried after a failed write (that bounds the wait), yet the new password is lost like
        // the one that failed: the next run brings back the older one, so it is named too.
        m_failedSaves << key;
    }
    if (entry.stored == password)
        return QString();
    // The store could not take it: never write it in the clear. A plain value the user left in the
    // file stays as it was; any other value is emptied, so the file never holds a newer password.
    if (password == entry.fileValue)
        return std::nullopt;
    return QString();
}

QString PasswordKeeper::takeStartupNotice()
{
    if (!m_noticePending)
        return {};
    m_noticePending = false;
    return m_error;
}

} // namespace keldrin
