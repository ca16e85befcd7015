// The Caps Lock, Num Lock and Scroll Lock states shown by the status bar: read
// from the X keyboard extension where an X display exists; elsewhere from a
// source a test or another platform puts in.
#pragma once

#include <functional>
#include <memory>

struct LockStates
{
    bool m_caps = false;
    bool m_num = false;
    bool m_scroll = false;
    bool operator==(const LockStates&) const = default;
};

using LockStateSource = std::function<LockStates()>;

// The X keyboard's lamps through a display of its own; none when there is no X
// display (offscreen, Wayland without X), which reads all states as off.
LockStateSource SystemLockStates();
