// Conversions between the drawing layers' colour values (0x00BBGGRR) and Qt's colours.
#pragma once

#include "platform/ColorRef.h"

#include <QColor>

inline QColor ToQColor(ColorRef colour)
{
    return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

// The colour's red, green and blue; its alpha is dropped.
inline ColorRef ToColorRef(const QColor& colour)
{
    return MakeColorRef(colour.red(), colour.green(), colour.blue());
}
