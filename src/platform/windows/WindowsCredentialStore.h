// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Platform.h"

namespace keldrin {

/// Windows Credential Manager, one generic credential per key, named "<service>/<key>" so that
/// Keldrin's entries never share a name with another program's (a bare "RconPassword" would). The
/// window's keys start with its copy's folder id ("keldrin/1a2b3c4d/RconPassword").
/// The calls are local and answer at once, so there is nothing to time out.
class WindowsCredentialStore : public CredentialStore
{
public:
    explicit WindowsCredentialStore(const QString& service = QStringLiteral("keldrin"));

    std::optional<QString> read(const QString& key, QString* error) override;
    bool write(const QString& key, const QString& value, QString* error) override;

    /// The Credential Manager's name for key.
    QString targetName(const QString& key) const;

private:
    QString m_service;
};

} // namespace keldrin
