// The words of a marked-up text without its markup, for assistive technologies:
// text runs in order, a line break for every "br", a blank between table cells
// and a line break after each table row.
#pragma once

#include <QString>

QString HtmlPlainText(const QString& markup);
