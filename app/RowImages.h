// The file list's row images: bitmap 351's three cells (a repair mark, a green
// tick, a plain document) and a fourth, the plain document crossed out in red,
// for a file that a repair run could not repair.
#pragma once

#include <QIcon>
#include <QVector>

// The window's own index beside the engine's three: the engine sets a file it
// could not repair plain again (its work folder is gone), and the window shows
// that row with this image instead of the plain one of a file never repaired.
inline constexpr int kRowImageFailed = 3;

QVector<QIcon> LoadRowImages();
