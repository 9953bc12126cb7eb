// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FolderCredentialStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace keldrin {

FolderCredentialStore::FolderCredentialStore(CredentialStore& store, const QString& settingsFolder)
    : m_store(store)
    , m_id(folderId(settingsFolder))
{
}

QString FolderCredentialStore::folderId(const QString& folder)
{
    // One folder, one id, however it was reached: the canonical path resolves symbolic links, "." and
    // ".." and a trailing separator (an absolute, cleaned path stands in while the folder does not
    // exist); on Windows, where names that differ only in letter case are the same file, it is case
    // folded too. Eight hex digits of its SHA-256 keep the entry names short.
    const QFileInfo info(folder);
    QString path = info.canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(info.absoluteFilePath());
#ifdef Q_OS_WIN
    path = path.toCaseFolded();
#endif
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
}

QString FolderCredentialStore::entryName(const QString& settingsFolder, const QString& key)
{
    return folderId(settingsFolder) + u'/' + key;
}

std::optional<QString> FolderCredentialStore::read(const QString& key, QString* error)
{
    QString failure;
    std::optional<QString> value = m_store.read(ownName(key), &failure);
    if (!value && failure.isEmpty()) {
        value = m_store.read(key, &failure);
        if (value && failure.isEmpty())
            takeOver(key, *value);
    }
    if (error)
        *error = failure;
    return failure.isEmpty() ? value : std::nullopt;
}

bool FolderCredentialStore::write(const QString& key, const QString& value, QString* error)
{
    return m_store.write(ownName(key), value, error);
}

void FolderCredentialStore::readLater(const QString& key, ReadDone done)
{
    // The answers come from the system's store, which may outlive this one: they are dropped then.
    const QPointer<QObject> alive(&m_answers);
    m_store.readLater(ownName(key), [this, alive, key, done](const std::optional<QString>& own, const QString& error) {
        if (!alive)
            return;
        if (own || !error.isEmpty()) {
            done(own, error);
            return;
        }
        m_store.readLater(key, [this, alive, key, done](const std::optional<QString>& shared, const QString& failure) {
            if (!alive)
                return;
            if (shared && failure.isEmpty())
                takeOver(key, *shared);
            done(failure.isEmpty() ? shared : std::nullopt, failure);
        });
    });
}

void FolderCredentialStore::takeOver(const QString& key, const QString& value)
{
    // The shared entry goes only once the copy's own holds the same value: a failure on the way
    // leaves it for the next start (or the next copy) to find.
    QString error;
    if (!m_store.write(ownName(key), value, &error) || m_store.read(ownName(key), &error) != value)
        return;
    if (m_store.write(key, QString(), &error))
        m_takenOver << key;
}

} // namespace keldrin
