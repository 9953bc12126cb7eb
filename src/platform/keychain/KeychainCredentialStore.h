// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Platform.h"

namespace keldrin {

/// The operating system's credential store through QtKeychain, one entry per key under one service
/// name. QtKeychain answers asynchronously. readLater() passes that on and reports a failure when no
/// answer came within timeoutMs (a locked keyring with a display would otherwise wait for an unlock
/// prompt for ever). read() and write() wait for the answer in a local event loop, at most timeoutMs;
/// they are meant for shut-down and tests only: the wait lets timer and socket events run, though
/// not user input. Never falls back to storing secrets in the clear.
class KeychainCredentialStore : public CredentialStore
{
public:
    explicit KeychainCredentialStore(const QString& service = QStringLiteral("keldrin"), int timeoutMs = 3000);

    std::optional<QString> read(const QString& key, QString* error) override;
    bool write(const QString& key, const QString& value, QString* error) override;
    void readLater(const QString& key, ReadDone done) override;

private:
    QString m_service;
    int m_timeoutMs;
};

} // namespace keldrin
