// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Platform.h"

#include <QHash>
#include <QList>
#include <array>
#include <utility>

namespace keldrin {

/// An in-memory credential store; setAvailable(false) makes every call fail as an unreachable store does.
/// readLater answers from the event loop, or, with holdAnswers set, only when answerHeld() is called:
/// a store that answers late.
class FakeCredentialStore : public CredentialStore
{
public:
    std::optional<QString> read(const QString& key, QString* error) override;
    bool write(const QString& key, const QString& value, QString* error) override;
    void readLater(const QString& key, ReadDone done) override;

    void setAvailable(bool available) { m_available = available; }
    /// Answers the held reads of key (every held read when key is empty) with what the store holds now.
    void answerHeld(const QString& key = {});
    int heldReads() const { return int(m_held.size()); }

    QHash<QString, QString> entries;
    bool holdAnswers = false;
    bool writesFail = false; // every write fails, as on a store that takes no new entries
    QStringList writes; // the keys it was asked to write, in order

private:
    bool m_available = true;
    QList<std::pair<QString, ReadDone>> m_held;
};

/// A platform that tests script: which function keys are down, which window is in front.
class FakePlatform : public Platform
{
public:
    bool functionKeyState(int index) override;
    QString foregroundWindowTitle() override { return foregroundTitle; }
    bool hotkeysAvailable() const override { return hotkeys; }
    bool hotkeysNeedX11() const override { return !hotkeys && noXDisplay; }
    CredentialStore& credentials() override { return store; }
    bool watchForeground(std::function<void()> changed) override;
    void setKeysWatched(bool watched) override { keysWatched = watched; }

    /// Another window comes to front (or the one in front changes its title), as the desktop tells it.
    void bringToFront(const QString& title);

    /// Holds key F(index+1) down until released.
    void setKeyDown(int index, bool down) { keysDown.at(size_t(index)) = down; }
    /// A short tap: reported once by the next query of that key.
    void tapKey(int index) { keysTapped.at(size_t(index)) = true; }

    std::array<bool, 4> keysDown {};
    std::array<bool, 4> keysTapped {};
    std::array<int, 4> queries {};
    QString foregroundTitle;
    bool hotkeys = true;
    bool noXDisplay = false; // with hotkeys false: for want of any X display
    FakeCredentialStore store;
    /// False: the desktop cannot tell which window is in front, so it must be polled.
    bool announcesForeground = true;
    std::function<void()> foregroundChanged;
    bool keysWatched = true;
};

} // namespace keldrin
