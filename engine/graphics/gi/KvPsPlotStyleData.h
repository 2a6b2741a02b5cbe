#ifndef KV_PS_PLOT_STYLE_DATA_H
#define KV_PS_PLOT_STYLE_DATA_H

#include <cstdint>

#include "KvCmEntityColor.h"

// One plot style as the graphics layer applies it. The unnamed fields are carried unread.
struct KvPsPlotStyleData {
  KvCmEntityColor color{0xC2FFFFFF};
  int16_t value1 = 0;
  bool adaptiveLinetype = false;
  int16_t value2 = 100;
  int16_t value3 = -1;
  int16_t value4 = -1;
  // Plot-style linetype index; 0 and 31 apply no plot-style dashes.
  int16_t linetype = 31;
  // 64 solid, 65 to 72 patterned, 73 the object's own fill.
  int16_t fillStyle = 73;
  // 0 butt, 1 square, 2 round, 3 diamond, 4 the object's own.
  int16_t endStyle = 4;
  // 0 miter, 1 bevel, 2 round, 3 diamond, 5 the object's own.
  int16_t joinStyle = 5;
  double value5 = 0.0;
  // Millimetres; negative: the object's own lineweight.
  double lineweight = -1.0;
};

#endif  // KV_PS_PLOT_STYLE_DATA_H
