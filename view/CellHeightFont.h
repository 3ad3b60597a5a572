// A font asked for by its cell height, the way the program's fonts are given: the cell (the
// font's Windows ascent plus descent) is scaled to the height asked for, which fixes the pixel
// size of the em. Liberation Serif, Sans and Mono stand in for Times New Roman, Arial and
// Courier with the same metrics. No antialiasing, so a picture holds only its own colours.
#pragma once

#include <QFont>
#include <QStringList>

namespace vantrel {

QFont CellHeightFont(const QStringList& families, int cellHeight, int weight,
                     QFont::StyleHint hint);

}  // namespace vantrel
