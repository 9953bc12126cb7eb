#pragma once

#include "platform/Platform.h"

#include <QHash>
#include <array>

namespace keldrin {

/// An in-memory credential store; setAvailable(false) makes every call fail as an unreachable store does.
class FakeCredentialStore : public CredentialStore
{
public:
    std::optional<QString> read(const QString& key, QString* error) override;
    bool write(const QString& key, const QString& value, QString* error) override;

    void setAvailable(bool available) { m_available = available; }
    QHash<QString, QString> entries;

private:
    bool m_available = true;
};

/// A platform that tests script: which function keys are down, which window is in front.
class FakePlatform : public Platform
{
public:
    bool functionKeyState(int index) override;
    QString foregroundWindowTitle() override { return foregroundTitle; }
    bool hotkeysAvailable() const override { return hotkeys; }
    CredentialStore& credentials() override { return store; }

    /// Holds key F(index+1) down until released.
    void setKeyDown(int index, bool down) { keysDown.at(size_t(index)) = down; }
    /// A short tap: reported once by the next query of that key.
    void tapKey(int index) { keysTapped.at(size_t(index)) = true; }

    std::array<bool, 4> keysDown {};
    std::array<bool, 4> keysTapped {};
    std::array<int, 4> queries {};
    QString foregroundTitle;
    bool hotkeys = true;
    FakeCredentialStore store;
};

} // namespace keldrin
