// What an assistive technology reads of the log pane and the hint box: their
// whole text, at any offsets it asks for (offsets past the end are clamped, so a
// reader that asks for more than there is still gets the text).
#pragma once

class QWidget;

// Makes the interface below known to Qt; done by the first call below too.
void InstallViewTextAccessibility();
// Gives widget (a QPlainTextEdit or a QTextEdit) the text interface above.
void ExposeTextToAccessibility(QWidget* widget);
