// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Platform.h"

#include <QStringList>

namespace keldrin {

/// The credential store as one copy of the program sees it. Copies kept in folders of their own (one
/// per server, say) keep their settings apart, so their passwords are kept apart too: every entry's
/// name starts with the id of the copy's settings folder ("1a2b3c4d/RconPassword").
///
/// Earlier versions named the entries by the key alone, shared by every copy. A copy that finds no
/// entry of its own but one under the shared name takes it over: it writes the value under its own
/// name, reads it back, and only then removes the shared entry, so a failed write loses nothing and
/// the next copy finds no shared entry any more.
class FolderCredentialStore : public CredentialStore
{
public:
    /// store: the system's store, which outlives this one; settingsFolder: where the copy's kr3.ini is saved.
    FolderCredentialStore(CredentialStore& store, const QString& settingsFolder);

    /// A short id of folder: the same whichever way the folder is written (see the definition).
    static QString folderId(const QString& folder);
    /// The name under which the copy whose settings live in settingsFolder keeps key.
    static QString entryName(const QString& settingsFolder, const QString& key);

    std::optional<QString> read(const QString& key, QString* error) override;
    bool write(const QString& key, const QString& value, QString* error) override;
    void readLater(const QString& key, ReadDone done) override;

    /// The keys taken over from the shared names in this run, in the order it happened.
    const QStringList& takenOver() const { return m_takenOver; }

private:
    QString ownName(const QString& key) const { return m_id + u'/' + key; }
    /// The shared entry of key holds value: moves it under the copy's own name.
    void takeOver(const QString& key, const QString& value);

    CredentialStore& m_store;
    QString m_id;
    QStringList m_takenOver;
};

} // namespace keldrin
