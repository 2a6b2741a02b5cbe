#ifndef KV_GI_TEXT_EXTENTS_KEY_H
#define KV_GI_TEXT_EXTENTS_KEY_H

#include <cstddef>
#include <cstdint>

#include "KvRuntimeTypes.h"
#include "KvString.h"

class KvGiTextStyle;

// What measuring a text yields: its box in its own units (x and y only) and the point where
// the text ends, from which the next text would go on. 48 bytes.
struct KvGiTextExtentsValue {
  double minX = 0.0;
  double minY = 0.0;
  double maxX = 0.0;
  double maxY = 0.0;
  double endX = 0.0;
  double endY = 0.0;
};

// Identifies one measurement: the text and every property of the style and the call that can
// change its box. The hash is fixed at construction; keys order by it first, so the order is
// cheap for keys in one hash bucket.
class KvGiTextExtentsKey {
 public:
  static constexpr size_t kNumericBytes = 56;
  // The style switch (character spacing) that makes the style's last number, the spacing, part
  // of the key; 0 stands there while it is off.
  static constexpr uint16_t kLastNumberSwitch = 0x0400;

  // A length of -1 takes the text up to its terminating zero, borrowed: the caller's text must
  // outlive the key until takeOwnText. Any other length copies that many units, so the key never
  // reads past what the caller counted. Raises eInvalidInput for a length below -1 or a null text
  // with a positive length; a null text with -1 is the empty text.
  KvGiTextExtentsKey(const KvGiTextStyle& style, const KvChar* text, int32_t length,
                     int32_t rawFlags);
  // The copy always owns its text.
  KvGiTextExtentsKey(const KvGiTextExtentsKey& other);
  KvGiTextExtentsKey& operator=(const KvGiTextExtentsKey&) = delete;
  ~KvGiTextExtentsKey() = default;

  // Copies a borrowed text into the key, so that the key no longer points at the caller's.
  void takeOwnText();

  uint32_t hash() const { return hash_; }
  // Zero-terminated; a text with an embedded zero ends there for the hash and the order.
  const KvChar* text() const { return text_; }
  bool ownsText() const { return text_ == ownText_.c_str(); }
  // The key's own copy of the text; empty while the text is borrowed.
  const KvString& ownText() const { return ownText_; }
  const uint8_t* numericBlock() const { return numbers_; }

  // Strict weak order: hash; style word; text; big-font file name; style name; the loaded font's
  // own name; typeface; main font file name; the numeric block as unsigned bytes.
  bool operator<(const KvGiTextExtentsKey& other) const { return compare(other) < 0; }
  bool operator==(const KvGiTextExtentsKey& other) const { return compare(other) == 0; }
  int compare(const KvGiTextExtentsKey& other) const;

 private:
  void computeHash();

  uint32_t hash_ = 0;
  const KvChar* text_ = nullptr;
  uint32_t styleWord_ = 0;
  KvString fontName_;
  KvString typeface_;
  KvString bigFontFileName_;
  KvString styleName_;
  // Not hashed: styles that are not loaded yet have no font name, and two of them that differ
  // only in their font file must not share a box.
  KvString fontFileName_;
  KvString ownText_;
  uint8_t numbers_[kNumericBytes] = {};
};

#endif  // KV_GI_TEXT_EXTENTS_KEY_H
