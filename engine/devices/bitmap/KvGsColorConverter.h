// What a client stores under the device property "ColorConverter" to have every colour the
// bitmap device draws replaced, for a monochrome or a dimmed picture.
#ifndef KV_GS_COLOR_CONVERTER_H
#define KV_GS_COLOR_CONVERTER_H

#include <cstdint>

#include "KvRxObject.h"

class KvGsColorConverter : public KvRxObject {
 public:
  // Colour words: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
  virtual uint32_t convertColor(uint32_t color) const = 0;
  // Whether the clear colour and what backgrounds draw are converted too.
  virtual bool convertsBackground() const = 0;
};

#endif  // KV_GS_COLOR_CONVERTER_H
