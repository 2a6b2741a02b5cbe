// How a filled area is filled when drawn: a plain fill, or a hatch pattern of families of dashed
// lines with their own scale, colour, lineweight and transparency. Both have a versioned byte form
// (little-endian, no padding).
#ifndef KV_GI_HATCH_PATTERN_H
#define KV_GI_HATCH_PATTERN_H

#include <cstddef>
#include <cstdint>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvHatchPatternLine.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGiFill : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiFill)
 public:
  // Tolerance handed to the stroker when the fill becomes strokes.
  double deviation = 0.0;

  // eNotApplicable for a source that is not a fill.
  void assignFrom(const KvRxObject* source) override;
  KvRxObjectPtr duplicate() const override;
  // Same class and equal within 1e-10.
  virtual bool matches(const KvRxObject* other) const;
  virtual bool differs(const KvRxObject* other) const { return !matches(other); }
  virtual void appendBytes(KvArray<uint8_t>& bytes) const;
  // Reads the byte form from at most size bytes and answers how many it used. Malformed or
  // truncated data raises eInvalidInput and leaves the object as it was; so does a nested
  // pattern while the hatch pattern class is not registered, with eNotInitializedYet.
  virtual size_t readBytes(const uint8_t* data, size_t size);
};

class KvGiHatchPattern : public KvGiFill {
  KV_RX_DECLARE_MEMBERS(KvGiHatchPattern)
 public:
  // The version the byte form is written in; the reader takes 1 to 4.
  static constexpr uint8_t kByteVersion = 4;
  // Nested patterns deeper than this in a byte form are refused as malformed.
  static constexpr int kMaxNesting = 64;
  // patternFlags: the scale is the context's scale factor; the lines mirror on back faces.
  static constexpr uint32_t kScaleFromContext = 0x1;
  static constexpr uint32_t kMirrorOnBackFaces = 0x2;

  KvArray<KvHatchPatternLine> patternLines;
  double patternScale = 1.0;
  // -1 keeps the current lineweight.
  int32_t lineWeight = -1;
  // Method none (0xC8) or index 257 keeps the current colour.
  KvCmEntityColor color{0xC8000000};
  // Opaque by alpha keeps the current transparency.
  KvCmTransparency transparency{0x020000FF};
  KvSmartPtr<KvGiHatchPattern> nestedPattern;
  uint32_t patternFlags = 0;

  // eNotApplicable for a source that is not a hatch pattern; eNotInitializedYet when the source
  // has a nested pattern and the class that makes one is not registered.
  void assignFrom(const KvRxObject* source) override;
  KvRxObjectPtr duplicate() const override;
  bool matches(const KvRxObject* other) const override;
  void appendBytes(KvArray<uint8_t>& bytes) const override;
  size_t readBytes(const uint8_t* data, size_t size) override;

 private:
  size_t readBytesAt(const uint8_t* data, size_t size, int depth);
};

#endif  // KV_GI_HATCH_PATTERN_H
