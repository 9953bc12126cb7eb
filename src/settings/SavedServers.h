// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace keldrin {

class CredentialStore;

/// One saved server: the name the administrator gave it, the text of the server box (host:port) and
/// its rcon password, which lives in the credential store and never in the file.
struct SavedServer
{
    QString name;
    QString address;
    /// The password for address: nothing while it is not known (not read from the store, or
    /// unreadable); empty when the store holds none for this address.
    std::optional<QString> password;
    std::optional<QString> stored; // the whole text of its credential-store entry, when known
    bool awaited = false; // its password is still to come from the store
    bool unstored = false; // remembered in this run, its password not in the store yet
    /// Watched: polled in the background like the server in the window's boxes.
    bool watched = false;
    /// Fields after the address other than the watch mark (a misspelt mark, say), kept as they were
    /// read so that saving the file loses nothing.
    QStringList otherFields;
};

/// The saved servers and their file. The file, SavedServers.txt beside the other settings files,
/// holds one server a line, name, a TAB and host:port, and a TAB and the word "watch" when the server
/// is watched; each line ended by CR LF. It is written in UTF-8 after a byte-order mark, so that a
/// name keeps whatever letters it has; a file without the mark (an earlier version's) is read in the
/// code page. A line that names no server, or a server named before, is not used but is written back
/// as it was.
/// Passwords go to the credential store, one entry per server under credentialKey(name), each with
/// the address it is for (entryText()): a password is only ever given for that address. The file
/// changes at once and the store follows it at once (storePasswords()), so that a server's address
/// and password change together. When the store cannot be reached no password is saved or removed,
/// and a password never read is never written back.
class SavedServers
{
public:
    static constexpr const char* kFileName = "SavedServers.txt";

    static constexpr const char* kWatchMark = "watch";

    /// The servers of a file's lines. Lines without a name or without a TAB, and a later line with
    /// a name already read, are passed over; unused (when given) receives them, blank lines aside.
    static QList<SavedServer> parse(const QStringList& lines, QStringList* unused = nullptr);
    /// The file's line of a server.
    static QString fileLine(const SavedServer& server);
    static QString credentialKey(const QString& name) { return QStringLiteral("SavedServer ") + name; }
    /// The text of a server's credential-store entry: a first line that marks the form, the address,
    /// then the password.
    static QString entryText(const QString& address, const QString& password);
    /// The password that an entry's text holds for address. Empty when the entry is for another
    /// address, or keeps no address: an earlier version stored the password alone and wrote it only
    /// at shut-down, after the file, so such an entry may belong to the address a server had before
    /// (and is kept in the store as it is, unused, until the server is remembered again or forgotten).
    static QString passwordFor(const QString& entryText, const QString& address);

    /// Reads the file. Every server's password is then awaited: ask the store for it under
    /// credentialKey(name) and hand its answer to answer().
    void load(const QString& path);
    /// The store's answer for the password of the server of that name; an error says the store could
    /// not be asked.
    void answer(const QString& name, const std::optional<QString>& stored, const QString& error);
    /// True while the password of the server of that name is awaited.
    bool pending(const QString& name) const;
    /// Writes the file when something changed, then storePasswords(). failedPasswords: names whose
    /// password could not be stored in this run. The store is not changed when the file could not be
    /// written (false), nor is anything written when the file could not be read at load.
    bool save(const QString& path, CredentialStore& store, QStringList* failedPasswords);
    /// Stores the passwords of the servers remembered since, and removes the entries of those
    /// forgotten, once the file holds them: nothing while the file has changes not written yet, or
    /// could not be read at load. After a failure nothing more is tried (storeError()).
    void storePasswords(CredentialStore& store);
    /// Writes the file alone when something changed (a watch mark, say), as one replacement; nothing
    /// when the file could not be read at load.
    bool saveFile(const QString& path);
    /// True when the file existed at load but could not be read whole. Its servers are then unknown:
    /// saving would drop them, and their passwords would stay in the store with no server to use them.
    bool fileUnreadable() const { return m_fileUnreadable; }

    enum class Refusal { None, NoName, NoAddress, NameInOtherCase };
    /// Saves address and password under name (blanks trimmed), replacing a server of that name. A
    /// name that differs from a saved one in letter case alone is refused (see clashingName()).
    Refusal remember(const QString& name, const QString& address, const QString& password, bool watched = false);
    /// The saved name that the credential store could not tell from name (blanks trimmed), which
    /// differs from it in letter case alone; empty when there is none. Windows' Credential Manager
    /// compares entry names without regard to letter case: such two servers would share one entry,
    /// and one server's password would go to the other.
    QString clashingName(const QString& name) const;
    /// Marks the server of that name watched or not; false when there is none.
    bool setWatched(const QString& name, bool watched);
    /// Removes the server of that name; false when there is none.
    bool forget(const QString& name);

    const QList<SavedServer>& servers() const { return m_servers; }
    const SavedServer* find(const QString& name) const;
    /// Why the credential store could not be asked or written; empty while it could.
    QString storeError() const { return m_storeError; }

private:
    QList<SavedServer> m_servers;
    QStringList m_unusedLines;
    QStringList m_forgottenKeys;
    QStringList m_notStored; // names whose password could not be stored
    bool m_changed = false;
    bool m_fileUnreadable = false;
    QString m_storeError;
};

} // namespace keldrin
