// Lock lamps read through XKB: Qt has no call for them.
#include "app/LockIndicators.h"

#ifdef DECKMEND_HAVE_X11
#include <X11/XKBlib.h>
#endif

#include <cstdlib>

LockStateSource SystemLockStates()
{
#ifdef DECKMEND_HAVE_X11
    // An unset or empty DISPLAY gives no display, so no connection is tried.
    const char* name = std::getenv("DISPLAY");
    Display* display = (name && *name) ? XOpenDisplay(nullptr) : nullptr;
    if (display) {
        // The returned function's copies share this one connection, which closes when the last
        // copy goes.
        std::shared_ptr<Display> shared(display, [](Display* d) { XCloseDisplay(d); });
        const Atom caps = XInternAtom(display, "Caps Lock", False);
        const Atom num = XInternAtom(display, "Num Lock", False);
        const Atom scroll = XInternAtom(display, "Scroll Lock", False);
        return [shared, caps, num, scroll] {
            auto lit = [&](Atom atom) {
                Bool on = False;
                // A failed query reads as off.
                return XkbGetNamedIndicator(shared.get(), atom, nullptr, &on, nullptr, nullptr) && on;
            };
            return LockStates{lit(caps), lit(num), lit(scroll)};
        };
    }
#endif
    // Without a display every call reads all three lamps as off.
    return [] { return LockStates{}; };
}
