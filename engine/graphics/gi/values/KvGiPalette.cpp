#include "KvGiPalette.h"

#include <cstring>

namespace {

using CountedPalette = KvRxObjectImpl<KvGiPaletteMakeDynamicObj<KvGiPalette>>;

KvRxObjectPtr cloneOf(const KvRxObjectPtr& object) {
  return object ? object->duplicate() : KvRxObjectPtr();
}

}  // namespace

KvGiPalette::KvGiPalette(const KvGiPalette& other)
    : KvStaticRxObject<KvRxObject>(), colors_(other.colors_), active_(other.active_) {
  attached_[0] = cloneOf(other.attached_[0]);
  attached_[1] = cloneOf(other.attached_[1]);
}

KvGiPalette& KvGiPalette::operator=(const KvGiPalette& other) {
  if (&other == this) return *this;
  colors_ = other.colors_;
  active_ = other.active_;
  for (size_t i = 0; i < 2; ++i)
    if (other.attached_[i]) attached_[i] = cloneOf(other.attached_[i]);
  return *this;
}

void KvGiPalette::clear() {
  std::memset(colors_.data(), 0xCD, sizeof(colors_));
  active_.fill(0);
}

void KvGiPalette::setActive(int32_t index, bool on) {
  const uint64_t bit = uint64_t(1) << (index % 64);
  if (on)
    active_[size_t(index) / 64] |= bit;
  else
    active_[size_t(index) / 64] &= ~bit;
}

KvRxObjectPtr KvGiPalette::duplicate() const {
  KvSmartPtr<KvGiPalette> copy = kvgiCreateHeapPalette();
  copy->colors_ = colors_;
  copy->active_ = active_;
  copy->attached_[0] = attached_[0];
  copy->attached_[1] = attached_[1];
  return copy;
}

bool KvGiPalette::rangeFits(const KvGiPaletteRange& r) {
  // Negative starts would index before the tables.
  return r.sourceStart >= 0 && r.destinationStart >= 0 && r.count >= 0 &&
         int64_t(r.sourceStart) + r.count <= 256 && int64_t(r.destinationStart) + r.count <= 256;
}

bool KvGiPalette::install(const KvGiPalette* source, bool override, const KvGiPaletteRange& r) {
  if (!source || !rangeFits(r)) return false;
  if (!override) {
    for (int32_t i = 0; i < r.count; ++i) {
      const int32_t d = r.destinationStart + i, s = r.sourceStart + i;
      if (isActive(d) && source->isActive(s) && colors_[size_t(d)] != source->colors_[size_t(s)])
        return false;
    }
  }
  for (int32_t i = 0; i < r.count; ++i) {
    const int32_t d = r.destinationStart + i, s = r.sourceStart + i;
    if (!source->isActive(s)) continue;
    colors_[size_t(d)] = source->colors_[size_t(s)];
    setActive(d, true);
  }
  attached_[0] = source->attached_[0];
  attached_[1] = source->attached_[1];
  return true;
}

bool KvGiPalette::installColors(const uint32_t* colors, bool override,
                                const KvGiPaletteRange& r) {
  if (!colors || !rangeFits(r)) return false;
  if (!override) {
    for (int32_t i = 0; i < r.count; ++i) {
      const int32_t d = r.destinationStart + i;
      if (isActive(d) && colors_[size_t(d)] != colors[r.sourceStart + i]) return false;
    }
  }
  for (int32_t i = 0; i < r.count; ++i) {
    colors_[size_t(r.destinationStart + i)] = colors[r.sourceStart + i];
    setActive(r.destinationStart + i, true);
  }
  return true;
}

KvSmartPtr<KvGiPalette> kvgiCreateHeapPalette() {
  return KvSmartPtr<KvGiPalette>(new CountedPalette(), kvAdopt);
}
