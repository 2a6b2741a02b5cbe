// What every colour value answers, below the database's full colour so that graphics values can
// take any colour object.
#ifndef KV_CM_COLOR_BASE_H
#define KV_CM_COLOR_BASE_H

#include <cstdint>

#include "KvString.h"

// The colour interface shared by every colour value.
class KvCmColorBase {
 public:
  virtual ~KvCmColorBase() = default;

  virtual uint8_t methodCode() const = 0;
  virtual void changeMethod(uint8_t method) = 0;
  virtual bool isRgb() const = 0;
  virtual bool followsLayer() const = 0;
  virtual bool followsBlock() const = 0;
  virtual bool isIndexed() const = 0;
  virtual bool isForegroundColor() const = 0;
  virtual bool isLayerFrozenColor() const = 0;
  virtual uint32_t packedColor() const = 0;
  virtual void setPackedColor(uint32_t packed) = 0;
  virtual void assignRgb(uint8_t red, uint8_t green, uint8_t blue) = 0;
  virtual void assignRed(uint8_t red) = 0;
  virtual void assignGreen(uint8_t green) = 0;
  virtual void assignBlue(uint8_t blue) = 0;
  virtual uint8_t redValue() const = 0;
  virtual uint8_t greenValue() const = 0;
  virtual uint8_t blueValue() const = 0;
  virtual int16_t indexValue() const = 0;
  virtual void setIndexColor(int16_t index) = 0;
  virtual bool assignNames(const KvString& colorName, const KvString& bookName) = 0;
  virtual KvString colorNameValue() const = 0;
  virtual KvString bookNameValue() const = 0;
  virtual KvString displayText() const = 0;
};

#endif  // KV_CM_COLOR_BASE_H
