#pragma once

#include "platform/Platform.h"

namespace keldrin {

/// Used where no credential store can be reached: every call fails, so passwords stay in memory
/// for the run and are never written anywhere in the clear.
class NoCredentialStore : public CredentialStore
{
public:
    std::optional<QString> read(const QString&, QString* error) override
    {
        if (error)
            *error = QStringLiteral("no credential store");
        return std::nullopt;
    }
    bool write(const QString&, const QString&, QString* error) override
    {
        if (error)
            *error = QStringLiteral("no credential store");
        return false;
    }
};

} // namespace keldrin
