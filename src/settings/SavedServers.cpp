// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SavedServers.h"

#include "ListFile.h"
#include "TextLines.h"
#include "platform/Platform.h"

#include <QSet>

namespace keldrin {

namespace {
constexpr QChar kByteOrderMark(0xFEFF);

// A TAB separates the fields and a line break would end the line: neither may be part of one. Nor
// may a byte-order mark, which no one sees.
QString oneField(const QString& text)
{
    QString field = text;
    field.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .remove(QLatin1Char('\r'))
        .remove(QLatin1Char('\n'))
        .remove(kByteOrderMark);
    return field.trimmed();
}

/// The forms in which two names that a store blind to letter case takes for one are equal. Case
/// folding alone misses a few pairs that upper-casing joins (a dotless i and an i both become I), and
/// the other way round: names are compared in both, which at worst refuses a name too many.
struct CaseForms
{
    explicit CaseForms(const QString& name)
        : folded(name.toCaseFolded())
        , upper(name.toUpper())
    {
    }
    QString folded;
    QString upper;
};

/// The names read so far, as a store blind to letter case sees them.
class NamesInStore
{
public:
    bool contains(const QString& name) const
    {
        const CaseForms forms(name);
        return m_folded.contains(forms.folded) || m_upper.contains(forms.upper);
    }
    void insert(const QString& name)
    {
        const CaseForms forms(name);
        m_folded.insert(forms.folded);
        m_upper.insert(forms.upper);
    }

private:
    QSet<QString> m_folded;
    QSet<QString> m_upper;
};
} // namespace

QList<SavedServer> SavedServers::parse(const QStringList& lines, QStringList* unused)
{
    QList<SavedServer> servers;
    NamesInStore names;
    for (const QString& line : lines) {
        QStringList fields = line.split(QLatin1Char('\t'));
        SavedServer server;
        server.name = QString(fields.first()).remove(kByteOrderMark).trimmed();
        if (fields.size() < 2 || server.name.isEmpty() || names.contains(server.name)) {
            // The credential store keeps one password per name, and on Windows one per name whatever
            // its letter case: a second server of a name is kept in the file for the user to mend,
            // not used.
            if (unused && !line.trimmed().isEmpty())
                unused->append(line);
            continue;
        }
        server.address = fields.at(1).trimmed();
        server.otherFields = fields.mid(2);
        if (!server.otherFields.isEmpty()
            && server.otherFields.first().trimmed().compare(QLatin1String(kWatchMark), Qt::CaseInsensitive) == 0) {
            server.watched = true;
            server.otherFields.removeFirst();
        }
        names.insert(server.name);
        servers.append(server);
    }
    return servers;
}

QString SavedServers::fileLine(const SavedServer& server)
{
    QStringList fields {server.name, server.address};
    if (server.watched)
        fields.append(QLatin1String(kWatchMark));
    fields += server.otherFields;
    return fields.join(QLatin1Char('\t'));
}

void SavedServers::load(const QString& path)
{
    m_unusedLines.clear();
    m_servers = parse(unicodeListItems(readFileBytes(path, &m_fileUnreadable)), &m_unusedLines);
    m_forgottenKeys.clear();
    m_notStored.clear();
    m_changed = false;
    m_storeError.clear();
    for (SavedServer& server : m_servers)
        server.awaited = true;
}

void SavedServers::answer(const QString& name, const std::optional<QString>& stored, const QString& error)
{
    for (SavedServer& server : m_servers) {
        if (server.name != name || !server.awaited)
            continue;
        server.awaited = false;
        if (!error.isEmpty()) {
            if (m_storeError.isEmpty())
                m_storeError = error;
            return;
        }
        server.stored = stored.value_or(QString());
        server.password = passwordFor(*server.stored, server.address);
        return;
    }
}

bool SavedServers::pending(const QString& name) const
{
    const SavedServer* server = find(name);
    return server && server->awaited;
}

bool SavedServers::save(const QString& path, CredentialStore& store, QStringList* failedPasswords)
{
    // A server remembered now may carry the name of one the file holds: its store entry is not ours
    // to change, and a new entry without its line in the file would be left behind for good.
    if (m_fileUnreadable)
        return true;
    // The file first: the store follows only what the file holds. A file that cannot be written keeps
    // its old servers, which keep their passwords; a new server leaves no entry without its line.
    if (!saveFile(path))
        return false;
    storePasswords(store);
    if (failedPasswords)
        *failedPasswords += m_notStored;
    return true;
}

void SavedServers::storePasswords(CredentialStore& store)
{
    if (m_fileUnreadable || m_changed)
        return;
    if (m_storeError.isEmpty()) {
        for (const QString& key : std::as_const(m_forgottenKeys)) {
            QString error;
            if (!store.write(key, QString(), &error)) {
                m_storeError = error;
                break;
            }
        }
        m_forgottenKeys.clear();
    }
    for (SavedServer& server : m_servers) {
        // Only what this run remembered is written: a password never read is never written back. After
        // a failure the store is known to be out of reach (the user was told): nothing more to try.
        if (!server.unstored || !server.password || !m_storeError.isEmpty())
            continue;
        // No password removes the entry: one kept would hold the password of the address before.
        const QString text = server.password->isEmpty() ? QString() : entryText(server.address, *server.password);
        QString error;
        if (store.write(credentialKey(server.name), text, &error)) {
            server.stored = text;
            server.unstored = false;
            continue;
        }
        m_storeError = error;
        m_notStored.append(server.name);
    }
}

bool SavedServers::saveFile(const QString& path)
{
    if (!m_changed || m_fileUnreadable)
        return true;
    QStringList lines;
    for (const SavedServer& server : std::as_const(m_servers))
        lines.append(fileLine(server));
    if (!saveWhole(path, unicodeListFileBytes(lines + m_unusedLines)))
        return false;
    m_changed = false;
    return true;
}

namespace {
// An entry of an earlier version holds the password alone: no password begins with this line.
const QString kEntryMark = QStringLiteral("Keldrin saved server\n");
} // namespace

QString SavedServers::entryText(const QString& address, const QString& password)
{
    return kEntryMark + address + u'\n' + password;
}

QString SavedServers::passwordFor(const QString& entryText, const QString& address)
{
    if (!entryText.startsWith(kEntryMark))
        return {};
    const qsizetype end = entryText.indexOf(u'\n', kEntryMark.size());
    if (end < 0 || QStringView(entryText).mid(kEntryMark.size(), end - kEntryMark.size()) != address)
        return {};
    return entryText.mid(end + 1);
}

SavedServers::Refusal SavedServers::remember(const QString& name, const QString& address, const QString& password,
                                             bool watched)
{
    SavedServer server;
    server.name = oneField(name);
    server.address = oneField(address);
    server.password = password;
    server.unstored = true;
    server.watched = watched;
    if (server.name.isEmpty())
        return Refusal::NoName;
    if (server.address.isEmpty() || !server.address.contains(QLatin1Char(':')))
        return Refusal::NoAddress;
    if (!clashingName(server.name).isEmpty())
        return Refusal::NameInOtherCase;
    for (SavedServer& existing : m_servers) {
        if (existing.name == server.name) {
            server.stored = existing.stored;
            server.otherFields = existing.otherFields;
            existing = server;
            m_changed = true;
            return Refusal::None;
        }
    }
    m_servers.append(server);
    m_changed = true;
    return Refusal::None;
}

QString SavedServers::clashingName(const QString& name) const
{
    const QString wanted = oneField(name);
    const CaseForms forms(wanted);
    for (const SavedServer& server : m_servers) {
        if (server.name == wanted)
            return {};
    }
    for (const SavedServer& server : m_servers) {
        const CaseForms saved(server.name);
        if (saved.folded == forms.folded || saved.upper == forms.upper)
            return server.name;
    }
    return {};
}

bool SavedServers::forget(const QString& name)
{
    for (qsizetype i = 0; i < m_servers.size(); ++i) {
        if (m_servers.at(i).name == name) {
            // An entry the store may hold is removed at the save; one never stored needs nothing.
            if (m_servers.at(i).stored != QString())
                m_forgottenKeys.append(credentialKey(name));
            m_servers.removeAt(i);
            m_changed = true;
            return true;
        }
    }
    return false;
}

bool SavedServers::setWatched(const QString& name, bool watched)
{
    for (SavedServer& server : m_servers) {
        if (server.name == name) {
            m_changed = m_changed || server.watched != watched;
            server.watched = watched;
            return true;
        }
    }
    return false;
}

const SavedServer* SavedServers::find(const QString& name) const
{
    for (const SavedServer& server : m_servers) {
        if (server.name == name)
            return &server;
    }
    return nullptr;
}

} // namespace keldrin
