#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace keldrin {

/// The per-user secret store of the operating system. Calls are synchronous and bounded in time:
/// an implementation never waits forever (a locked keyring would otherwise wait for an unlock prompt).
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;
    /// The secret stored under key, an empty optional when there is none; error is set when the
    /// store could not be asked at all (no service, locked, timed out).
    virtual std::optional<QString> read(const QString& key, QString* error) = 0;
    /// Stores value under key (an empty value removes the entry). False with error set on failure.
    virtual bool write(const QString& key, const QString& value, QString* error) = 0;
};

/// Everything the operating system provides to the window. One implementation per system, plus a
/// fake for tests. Missing facilities answer with a safe fallback instead of failing.
class Platform
{
public:
    virtual ~Platform() = default;

    /// F1..F4 as 0..3: true when the key is down now, or has been pressed since the last call for it,
    /// wherever the keyboard focus is.
    virtual bool functionKeyState(int index) = 0;
    /// The title of the window in front; empty when there is none or it cannot be known.
    virtual QString foregroundWindowTitle() = 0;
    /// False when global key state cannot be read here (no X display, say).
    virtual bool hotkeysAvailable() const = 0;
    /// The credential store; never null.
    virtual CredentialStore& credentials() = 0;
};

/// The real platform of the system the program was built for.
std::unique_ptr<Platform> createNativePlatform();

} // namespace keldrin
