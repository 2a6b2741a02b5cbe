// The plain colour value of the database root: a packed entity colour with a colour name and a
// book name, and nothing of the database's colour (no DWG or DXF forms, no colour-index
// lookups). What the base units formatter reads colour texts into.
#ifndef KV_CM_COLOR_BASE_IMPL_H
#define KV_CM_COLOR_BASE_IMPL_H

#include <cstdint>

#include "KvCmColor.h"
#include "KvCmEntityColor.h"
#include "KvString.h"

class KvCmColorBaseImpl : public KvCmColorBase {
 public:
  // Black by colour, without names.
  KvCmColorBaseImpl();

  uint8_t methodCode() const override { return color_.colorMethod(); }
  void changeMethod(uint8_t method) override { color_.changeMethod(method); }
  bool isRgb() const override { return color_.isByColor(); }
  bool followsLayer() const override;
  bool followsBlock() const override;
  bool isIndexed() const override { return color_.isByACI(); }
  // Method foreground, or index 7.
  bool isForegroundColor() const override;
  bool isLayerFrozenColor() const override;
  // Method none, or index 257.
  bool isNone() const;
  uint32_t packedColor() const override { return color_.color(); }
  void setPackedColor(uint32_t packed) override { color_.assignColor(packed); }
  void assignRgb(uint8_t red, uint8_t green, uint8_t blue) override;
  // eNotApplicable unless the colour is by colour.
  void assignRed(uint8_t red) override;
  void assignGreen(uint8_t green) override;
  void assignBlue(uint8_t blue) override;
  // The byte of a colour by colour; 0 for every other method.
  uint8_t redValue() const override;
  uint8_t greenValue() const override;
  uint8_t blueValue() const override;
  int16_t indexValue() const override { return color_.indexValue(); }
  // 0 by block, 256 by layer, 257 none, 1 to 255 indexed; eInvalidInput for others.
  void setIndexColor(int16_t index) override { color_.assignColorIndex(index); }
  bool assignNames(const KvString& colorName, const KvString& bookName) override;
  KvString colorNameValue() const override { return colorName_; }
  KvString bookNameValue() const override { return bookName_; }
  // The colour name when set; else "ByLayer", "ByBlock", "r,g,b", "None", or "Invalid" for any
  // other method (indexed colours included).
  KvString displayText() const override;

 private:
  KvCmEntityColor color_;
  KvString colorName_;
  KvString bookName_;
};

#endif  // KV_CM_COLOR_BASE_IMPL_H
