#include "X11WindowTitle.h"

namespace keldrin {

// The window in front is read once the status parser's in-game check exists.
X11WindowTitle::X11WindowTitle() = default;
X11WindowTitle::~X11WindowTitle() = default;

QString X11WindowTitle::foregroundTitle()
{
    return {};
}

} // namespace keldrin
