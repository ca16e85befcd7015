// Every accessibility factory of the program, made known to Qt in one order.
#pragma once

// Call once before the first widget is made. The last factory installed is
// asked first, so the device-pixel wrapper comes last: it wraps what the
// others make.
void InstallAccessibilityFactories();
