// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "WindowsCredentialStore.h"

#include <windows.h>
// wincred.h needs windows.h first.
#include <wincred.h>

namespace keldrin {

namespace {

// Keeps secrets as generic credentials, one per key, under a name that reading, writing and
// removing build the same way. The value is held as UTF-16 without a terminator, so its length
// comes from the blob size alone. System error codes become readable text, while a missing entry
// reads as an empty optional and counts as success when removed.
QString lastErrorText(DWORD code)
{
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast and the
    // LocalFree. Inserts are ignored because no arguments are passed for them.
    const DWORD n
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = n ? QString::fromWCharArray(text, int(n)).trimmed() : QString();
    LocalFree(text);
    if (message.isEmpty())
        message = QStringLiteral("error %1").arg(code);
    return QStringLiteral("Credential Manager: %1").arg(message);
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

WindowsCredentialStore::WindowsCredentialStore(const QString& service)
    : m_service(service)
{
}

QString WindowsCredentialStore::targetName(const QString& key) const
{
    return m_service + u'/' + key;
}

std::optional<QString> WindowsCredentialStore::read(const QString& key, QString* error)
{
    const QString target = targetName(key);
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(reinterpret_cast<LPCWSTR>(target.utf16()), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD code = GetLastError();
        // A missing entry leaves error untouched, which is how a caller tells it from a failure.
        if (code != ERROR_NOT_FOUND)
            setError(error, lastErrorText(code));
        return std::nullopt;
    }
    // The secret is stored as UTF-16, as Credential Manager's own tools show it.
    const auto* data = reinterpret_cast<const char16_t*>(credential->CredentialBlob);
    // The blob size is in bytes: 16 bytes give 8 UTF-16 units. The copy must be made before
    // CredFree releases the blob.
    const QString value = QString::fromUtf16(data, qsizetype(credential->CredentialBlobSize / sizeof(char16_t)));
    CredFree(credential);
    return value;
}

bool WindowsCredentialStore::write(const QString& key, const QString& value, QString* error)
{
    const QString target = targetName(key);
    const auto* targetW = reinterpret_cast<LPCWSTR>(target.utf16());
    if (value.isEmpty()) {
        if (CredDeleteW(targetW, CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND)
            return true;
        setError(error, lastErrorText(GetLastError()));
        return false;
    }
    const DWORD blobSize = DWORD(value.size() * sizeof(char16_t));
    if (blobSize > CRED_MAX_CREDENTIAL_BLOB_SIZE) {
        setError(error, QStringLiteral("Credential Manager: the password is longer than it can keep"));
        return false;
    }
    // The structure takes writable pointers, so it gets local copies that last until CredWriteW
    // returns.
    QString userName = key;
    QString blob = value;
    CREDENTIALW credential = {};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = const_cast<LPWSTR>(targetW);
    credential.CredentialBlobSize = blobSize;
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    credential.UserName = reinterpret_cast<LPWSTR>(userName.data());
    // An existing credential with this name and type is replaced.
    if (!CredWriteW(&credential, 0)) {
        setError(error, lastErrorText(GetLastError()));
        return false;
    }
    return true;
}

} // namespace keldrin
