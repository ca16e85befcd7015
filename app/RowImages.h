// The file list's row images: bitmap 351's three cells (a repair mark, a green
// tick, a plain document) and a fourth, the plain document crossed out in red,
// for a file that a repair run could not repair.
#pragma once

#include <QIcon>
#include <QVector>

// They are indexed as RowImage (jobs/JobUi.h) names them.
QVector<QIcon> LoadRowImages();
