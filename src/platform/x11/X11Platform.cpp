// SPDX-FileCopyrightText: The Keldrin developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "X11Platform.h"

#include "SecretServiceStore.h"
#include "X11ForegroundWatch.h"
#include "X11KeyState.h"
#include "X11WindowTitle.h"
#include "platform/QtPlatformChoice.h"

namespace keldrin {

// Hands each platform call to a helper held in Impl. Key state and title open their X connections
// as Impl is built, the foreground watch at its first start, so a lost connection disables only
// its own helper.
struct X11Platform::Impl
{
    // Read when the connections below are opened, from the same variable they are opened by.
    bool noXDisplay = lacksXDisplay(DisplayEnvironment::current());
    X11KeyState keys;
    X11WindowTitle title;
    X11ForegroundWatch foreground;
    std::unique_ptr<CredentialStore> store = std::make_unique<SecretServiceStore>();
};

X11Platform::X11Platform()
    : d(std::make_unique<Impl>())
{
}

X11Platform::~X11Platform() = default;

bool X11Platform::functionKeyState(int index)
{
    // Looking uses up a remembered tap: a second call for the same index reports only whether the
    // key is still down.
    return d->keys.keyState(index);
}

QString X11Platform::foregroundWindowTitle()
{
    return d->title.foregroundTitle();
}

bool X11Platform::hotkeysAvailable() const
{
    return d->keys.available();
}

bool X11Platform::hotkeysNeedX11() const
{
    // A connection lost later gives false here, since noXDisplay keeps its value from
    // construction.
    return d->noXDisplay && !d->keys.available();
}

CredentialStore& X11Platform::credentials()
{
    return *d->store;
}

bool X11Platform::watchForeground(std::function<void()> changed)
{
    if (!changed) {
        d->foreground.stop();
        return true;
    }
    // Starting stops the previous watch first, so even a false result drops the earlier callback.
    return d->foreground.start(std::move(changed));
}

void X11Platform::setKeysWatched(bool watched)
{
    d->keys.setWatched(watched);
}

std::unique_ptr<Platform> createNativePlatform()
{
    return std::make_unique<X11Platform>();
}

} // namespace keldrin
