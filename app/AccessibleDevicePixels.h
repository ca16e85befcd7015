// Rectangles and points for assistive technologies in device pixels. Qt's
// interfaces measure in its own scaled pixels, and Qt's AT-SPI bridge passes
// them on unchanged; X and every AT-SPI client count device pixels, so at a
// scale factor of 2 a reader (a magnifier following the focus, a review cursor)
// would look at a quarter of the screen.
#pragma once

// Where any screen is scaled, wraps every interface so its rectangles are in
// device pixels and the points a client gives are read as device pixels; where
// none is, does nothing. Install after every other accessibility factory, before
// the first window: the wrapper must be asked first, and interfaces made before
// it stay as they were.
void InstallDevicePixelAccessibility();
