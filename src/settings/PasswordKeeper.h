// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace keldrin {

class CredentialStore;

/// The password keys of the settings file, whose values live in the credential store. The file holds
/// these keys empty; a plain value found there is used and moved into the store at the next save.
///
/// When the store cannot be reached the passwords are kept for this run only: nothing is written in
/// the clear, nothing in the store is removed or overwritten, and the store is not asked again this
/// run, so an absent store costs at most one time-out and a locked one the user's one answer.
class PasswordKeeper
{
public:
    explicit PasswordKeeper(CredentialStore& store)
        : m_store(store)
    {
    }

    /// The password of key, given the value the settings file holds under it, when it is known at
    /// once (a plain value in the file, or nothing from a store that cannot be reached). Otherwise
    /// nothing: the store is to be asked, and its answer handed to answer().
    std::optional<QString> load(const QString& key, const QString& fileValue);
    /// The store's answer for key; returns the password it gives (empty when there is none or the
    /// store could not be asked).
    QString answer(const QString& key, const std::optional<QString>& stored, const QString& error);
    /// True while the store's answer for key is awaited.
    bool pending(const QString& key) const;

    /// Stores password under key. Returns the value to write under key in the settings file (always
    /// empty), or nothing when the file's key is to be left as it is (the store could not take the
    /// password and the file already holds exactly this value).
    std::optional<QString> save(const QString& key, const QString& password);

    /// Why the store could not be reached at start, once; empty afterwards and when it was reached.
    QString takeStartupNotice();
    /// Keys whose new password could not be stored at the save: the one whose write failed and every
    /// later one whose password changed, which is then not tried.
    const QStringList& failedSaves() const { return m_failedSaves; }
    QString lastError() const { return m_error; }

private:
    struct Entry
    {
        QString fileValue;
        std::optional<QString> stored; // what the store holds, when known
        QString loaded; // what load() or answer() gave the window
        bool pending = false; // asked, not answered yet
    };

    CredentialStore& m_store;
    QHash<QString, Entry> m_entries;
    bool m_unreachable = false;
    bool m_noticePending = false;
    QString m_error;
    QStringList m_failedSaves;
};

} // namespace keldrin
