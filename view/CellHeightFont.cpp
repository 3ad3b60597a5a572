/*
 * Finds the pixel size at which a font fills a given cell height. It reads the ascent and descent
 * from the font's OS/2 table, or tries sizes downwards when that gives nothing usable.
 */
#include "view/CellHeightFont.h"

#include <QFontMetrics>
#include <QRawFont>

namespace vantrel {

QFont CellHeightFont(const QStringList& families, int cellHeight, int weight,
                     QFont::StyleHint hint) {
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(hint);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setStyleStrategy(QFont::NoAntialias);
  font.setPixelSize(cellHeight);
  const QRawFont raw = QRawFont::fromFont(font);
  const QByteArray os2 = raw.fontTable("OS/2");
  // The last field read takes up bytes 76 and 77, hence 78.
  if (raw.isValid() && os2.size() >= 78) {
    auto u16 = [&os2](int at) {
      return (static_cast<unsigned char>(os2[at]) << 8) | static_cast<unsigned char>(os2[at + 1]);
    };
    const int cell = u16(74) + u16(76);  // usWinAscent + usWinDescent
    if (cell > 0) {
      // With 2000 units per em and a cell of 2400, a height of 24 gives 20 pixels.
      font.setPixelSize(qMax(1, qRound(cellHeight * raw.unitsPerEm() / cell)));
      return font;
    }
  }
  // No metrics table: the largest size whose ascent and descent still fit the cell.
  for (int px = cellHeight; px > 1; --px) {
    font.setPixelSize(px);
    const QFontMetrics fm(font);
    if (fm.ascent() + fm.descent() <= cellHeight) break;
  }
  return font;
}

}  // namespace vantrel
