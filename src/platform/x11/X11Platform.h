// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Platform.h"

#include <memory>

namespace keldrin {

/// Linux desktop: key state and the window in front through the X display named by DISPLAY
/// (its own connection, whichever Qt platform the window uses).
class X11Platform : public Platform
{
public:
    X11Platform();
    ~X11Platform() override;

    bool functionKeyState(int index) override;
    QString foregroundWindowTitle() override;
    bool hotkeysAvailable() const override;
    bool hotkeysNeedX11() const override;
    CredentialStore& credentials() override;
    bool watchForeground(std::function<void()> changed) override;
    void setKeysWatched(bool watched) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace keldrin
