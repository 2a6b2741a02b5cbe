// A table of 256 indexed colours, each active or not. Palettes are laid over one another: only
// the active entries of an overlay take effect. A plain palette lives in its owner and counts no
// references; kvgiCreateHeapPalette makes a counted one.
#ifndef KV_GI_PALETTE_H
#define KV_GI_PALETTE_H

#include <array>
#include <cstdint>

#include "KvRxObject.h"

struct KvGiPaletteRange {
  int32_t sourceStart = 0;
  int32_t destinationStart = 0;
  int32_t count = 0;
};

class KvGiPalette : public KvStaticRxObject<KvRxObject> {
 public:
  KvGiPalette() { clear(); }
  // Copies colours and activity; attached objects are cloned.
  KvGiPalette(const KvGiPalette& other);
  // Copies colours and activity; an attachment of the source replaces this palette's by a
  // clone, where the source has none this palette keeps its own.
  KvGiPalette& operator=(const KvGiPalette& other);
  ~KvGiPalette() override = default;

  virtual bool isDynamic() const { return false; }

  // Every colour byte 0xCD, no entry active; attachments stay.
  void clear();
  // A new heap palette with the same colours and activity, sharing the attachments.
  KvRxObjectPtr duplicate() const override;

  // Merges the range of another palette: false, nothing changed, for a null source, a range
  // outside 0 to 256 (negative starts and counts included) or, without override, an active
  // entry whose colour differs from the active source entry. Inactive source entries leave the
  // destination as it was; the source's attachments are taken over.
  bool install(const KvGiPalette* source, bool override, const KvGiPaletteRange& range);
  // The same from a plain colour array; every entry of the range becomes active.
  bool installColors(const uint32_t* colors, bool override, const KvGiPaletteRange& range);

  uint32_t color(int32_t index) const { return colors_[size_t(index)]; }
  bool isActive(int32_t index) const {
    return (active_[size_t(index) / 64] >> (index % 64)) & 1;
  }
  void setColor(int32_t index, uint32_t color) { colors_[size_t(index)] = color; }
  void setActive(int32_t index, bool on);
  const KvRxObjectPtr& attachment(int32_t which) const { return attached_[size_t(which & 1)]; }
  void attach(int32_t which, KvRxObjectPtr object) { attached_[size_t(which & 1)] = std::move(object); }

 private:
  static bool rangeFits(const KvGiPaletteRange& range);

  std::array<uint32_t, 256> colors_;
  std::array<uint64_t, 4> active_;
  KvRxObjectPtr attached_[2];
};

// The palette made for the heap: the same value, answering isDynamic true; counted when made by
// kvgiCreateHeapPalette.
template <class Palette>
class KvGiPaletteMakeDynamicObj : public Palette {
 public:
  KvGiPaletteMakeDynamicObj() = default;
  explicit KvGiPaletteMakeDynamicObj(const Palette& other) : Palette(other) {}
  bool isDynamic() const override { return true; }
};

// A palette with a reference count, whose isDynamic answers true.
KvSmartPtr<KvGiPalette> kvgiCreateHeapPalette();

#endif  // KV_GI_PALETTE_H
