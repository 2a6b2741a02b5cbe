#ifndef KV_CM_ENTITY_COLOR_H
#define KV_CM_ENTITY_COLOR_H

#include <cstdint>

// The packed 32-bit colour that traits, entities and layers store: the colour method in the top
// byte, an index or a red-green-blue triple below it. A plain value: copying copies the word.
class KvCmEntityColor {
 public:
  enum ColorMethod : uint8_t {
    kByLayer = 0xC0,
    kByBlock = 0xC1,
    kByColor = 0xC2,  // red in bits 16-23, green 8-15, blue 0-7
    kByACI = 0xC3,    // colour index in the low 16 bits
    kByPen = 0xC4,
    kForeground = 0xC5,  // never stored: it becomes index 7
    kLayerOff = 0xC6,    // refused by every setter
    kLayerFrozen = 0xC7,
    kNone = 0xC8,
  };

  // Colour indices with a meaning of their own besides 1 to 255.
  static constexpr int16_t kIndexByBlock = 0;
  static constexpr int16_t kIndexByLayer = 256;
  static constexpr int16_t kIndexNone = 257;

  // True colour black.
  constexpr KvCmEntityColor() = default;
  // Takes the word as it is, unchecked (a word read from a file or built by the caller).
  constexpr explicit KvCmEntityColor(uint32_t packed) : value_(packed) {}

  constexpr uint32_t color() const { return value_; }
  constexpr uint8_t colorMethod() const { return uint8_t(value_ >> 24); }
  constexpr uint8_t red() const { return uint8_t(value_ >> 16); }
  constexpr uint8_t green() const { return uint8_t(value_ >> 8); }
  constexpr uint8_t blue() const { return uint8_t(value_); }
  constexpr bool isByColor() const { return colorMethod() == kByColor; }
  constexpr bool isByACI() const { return colorMethod() == kByACI; }
  constexpr bool isByLayer() const { return colorMethod() == kByLayer; }
  constexpr bool isByBlock() const { return colorMethod() == kByBlock; }

  // Raise eInvalidInput and leave the colour as it was when the argument is refused.
  void changeMethod(uint8_t method);
  void assignColorIndex(int16_t index);
  void assignColor(uint32_t packed);
  // LayerFrozen with the index; -1 gives by layer and -2 by block.
  void assignFrozenLayerIndex(int16_t index);
  void assignRgb(uint8_t red, uint8_t green, uint8_t blue);

  // 256 by layer, 0 by block and layer off, 257 none, 7 by pen and foreground, the stored index
  // for an index or frozen-layer colour, the nearest palette index for a true colour.
  int16_t indexValue() const;

  friend constexpr bool operator==(KvCmEntityColor a, KvCmEntityColor b) {
    return a.value_ == b.value_;
  }

 private:
  uint32_t value_ = 0xC2000000;
};

// A transparency: the method in the top byte (0 by layer, 1 by block, 2 by alpha), the alpha in
// the low byte (255 opaque).
class KvCmTransparency {
 public:
  enum Method : uint8_t { kByLayer = 0, kByBlock = 1, kByAlpha = 2 };
  constexpr KvCmTransparency() = default;
  constexpr explicit KvCmTransparency(uint32_t packed) : value_(packed) {}
  constexpr uint32_t serializeOut() const { return value_; }
  constexpr uint8_t method() const { return uint8_t(value_ >> 24); }
  constexpr uint8_t alpha() const { return uint8_t(value_); }
  // The alpha as a fraction for a value by alpha, 1.0 for the other methods.
  constexpr double alphaFraction() const { return method() == kByAlpha ? alpha() / 255.0 : 1.0; }
  // The DWG form is the word as one 32-bit integer; any DWG filer will do.
  template <class DwgFiler>
  void readDwg(DwgFiler& filer) {
    value_ = uint32_t(filer.readInt32());
  }
  template <class DwgFiler>
  void writeDwg(DwgFiler& filer) const {
    filer.writeInt32(int32_t(value_));
  }
  friend constexpr bool operator==(KvCmTransparency a, KvCmTransparency b) {
    return a.value_ == b.value_;
  }

 private:
  uint32_t value_ = 0x020000FF;
};

// 0x00RRGGBB of the palette entry of the index's low byte (so 256 reads entry 0).
uint32_t kvcmLookupRgb(int32_t colorIndex);
// The colour index 1 to 255 whose palette colour lies nearest (smallest squared distance in red,
// green and blue; the lowest index among equals). Index 0 is never an answer.
int16_t kvcmNearestColorIndex(uint8_t red, uint8_t green, uint8_t blue);

#endif  // KV_CM_ENTITY_COLOR_H
