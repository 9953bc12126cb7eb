#pragma once

namespace keldrin {

/// F1..F4 anywhere on the X desktop: "down now, or pressed since the last look".
class X11KeyState
{
public:
    X11KeyState();
    ~X11KeyState();
    X11KeyState(const X11KeyState&) = delete;
    X11KeyState& operator=(const X11KeyState&) = delete;

    bool available() const;
    bool keyState(int index);
};

} // namespace keldrin
