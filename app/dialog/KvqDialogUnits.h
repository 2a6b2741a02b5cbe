#pragma once

// The windows are laid out in dialog units, as their design gives them: a quarter of the
// average character width across, an eighth of the character height down, of the design's 8
// point font at 96 dots per inch (6 by 13 pixels).

#include <QSize>
#include <QWidget>
#include <cmath>

inline int dialogUnitsX(int units) { return int(std::lround(units * 6 / 4.0)); }
inline int dialogUnitsY(int units) { return int(std::lround(units * 13 / 8.0)); }
inline QSize dialogUnits(int width, int height) {
  return {dialogUnitsX(width), dialogUnitsY(height)};
}
inline void placeAt(QWidget* widget, int x, int y, int width, int height) {
  widget->setGeometry(dialogUnitsX(x), dialogUnitsY(y), dialogUnitsX(x + width) - dialogUnitsX(x),
                      dialogUnitsY(y + height) - dialogUnitsY(y));
}
