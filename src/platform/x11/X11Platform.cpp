#include "X11Platform.h"

#include "NoCredentialStore.h"

namespace keldrin {

struct X11Platform::Impl
{
    NoCredentialStore noStore;
};

X11Platform::X11Platform()
    : d(std::make_unique<Impl>())
{
}

X11Platform::~X11Platform() = default;

bool X11Platform::functionKeyState(int)
{
    // Global key state arrives with the hotkey scripts.
    return false;
}

QString X11Platform::foregroundWindowTitle()
{
    // The window in front arrives with the status parser's in-game check.
    return {};
}

bool X11Platform::hotkeysAvailable() const
{
    return false;
}

CredentialStore& X11Platform::credentials()
{
    return d->noStore;
}

std::unique_ptr<Platform> createNativePlatform()
{
    return std::make_unique<X11Platform>();
}

} // namespace keldrin
