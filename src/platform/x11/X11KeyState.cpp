#include "X11KeyState.h"

namespace keldrin {

// Global key state is read once the hotkey scripts exist; until then no key is ever down.
X11KeyState::X11KeyState() = default;
X11KeyState::~X11KeyState() = default;

bool X11KeyState::available() const
{
    return false;
}

bool X11KeyState::keyState(int)
{
    return false;
}

} // namespace keldrin
