#include "KvPsLinetypes.h"

#include <cmath>

#include "KvError.h"
#include "KvRaise.h"

namespace {

struct FixedPattern {
  int32_t count;
  double values[10];
};

// In hundredths of an inch: a dash is positive, a gap negative, a dot 0.
const FixedPattern kPatterns[30] = {
    {2, {16, -9}},
    {2, {0, -9}},
    {4, {14, -5.5, 0, -5.5}},
    {2, {13, -37}},
    {2, {26, -24}},
    {2, {38, -12}},
    {2, {26, -74}},
    {2, {51, -49}},
    {2, {76, -24}},
    {2, {31, -19}},
    {6, {21, -5, 7, -5, 7, -5}},
    {4, {36, -4, 6, -4}},
    {6, {36, -4.5, 0, -5, 0, -4.5}},
    {4, {41, -4.5, 0, -4.5}},
    {8, {26, -4.5, 0, -4.5, 6, -4.5, 0, -4.5}},
    {2, {0, -50}},
    {2, {24, -6}},
    {2, {24, -35}},
    {4, {48, -5.5, 0, -5.5}},
    {6, {48, -5.5, 0, -6, 0, -5.5}},
    {8, {48, -5.5, 0, -6, 0, -6, 0, -5.5}},
    {2, {0, -39.5}},
    {4, {48, -5, 13, -5}},
    {6, {48, -5, 13, -5, 13, -5}},
    {4, {24, -5.5, 0, -6}},
    {6, {24, -6, 24, -5.5, 0, -5.5}},
    {6, {24, -5.5, 0, -6, 0, -6}},
    {8, {24, -6, 24, -5.5, 0, -6, 0, -5.5}},
    {8, {24, -5.5, 0, -6, 0, -6, 0, -6}},
    {10, {24, -6, 24, -5.5, 0, -6, 0, -6, 0, -5.5}},
};

constexpr double kZero = 1e-10;

double totalOf(const FixedPattern& p) {
  double total = 0.0;
  for (int32_t i = 0; i < p.count; ++i) total += std::fabs(p.values[i]);
  return total;
}

// Halves round up.
double nearest(double x) {
  const double f = std::floor(x);
  return x - f >= 0.5 ? f + 1.0 : f;
}

}  // namespace

KvPsLinetypes& KvPsLinetypes::instance(uint32_t parts) {
  static KvPsLinetypes table;
  if (parts) table.ensure(parts);
  return table;
}

bool KvPsLinetypes::hasParts(uint32_t parts) const {
  std::lock_guard<std::mutex> hold(section_);
  if (!hasLock_) return false;
  bool built = initialised_;
  if (parts & kRecords) built = built && recordsBuilt_;
  if (parts & kPixelPatterns) built = built && pixelsBuilt_;
  if (parts & kStippleMasks) built = built && masksBuilt_;
  return built;
}

void KvPsLinetypes::ensure(uint32_t parts) {
  if (hasParts(parts)) return;
  std::lock_guard<std::mutex> hold(section_);
  hasLock_ = true;
  initialised_ = true;
  if (parts & kRecords) buildRecords();
  if (parts & kPixelPatterns) buildPixelPatterns();
  if (parts & kStippleMasks) buildStippleMasks();
}

KvPsLinetypes& KvPsLinetypes::linetypesReady() {
  std::lock_guard<std::mutex> hold(section_);
  if (!recordsBuilt_) kvThrowError(eNotInitializedYet);
  return *this;
}

void KvPsLinetypes::release(uint32_t parts) {
  std::lock_guard<std::mutex> hold(section_);
  if (!hasLock_) return;
  if (parts & kRecords) {
    records_ = KvArray<KvGiLinetype>();
    recordsBuilt_ = false;
  }
  if (parts & kPixelPatterns) pixelsBuilt_ = false;
  if (parts & kStippleMasks) masksBuilt_ = false;
  if (parts == kAllParts) {
    hasLock_ = false;
    initialised_ = false;
  }
}

const KvPsLinetypes::PixelPattern& KvPsLinetypes::pixelPattern(int32_t index) const {
  if (uint32_t(index) >= uint32_t(kIndexCount)) kvThrowError(eInvalidIndex);
  return pixels_[index];
}

const KvPsLinetypes::StippleMask& KvPsLinetypes::stippleMask(int32_t index) const {
  if (uint32_t(index) >= uint32_t(kIndexCount)) kvThrowError(eInvalidIndex);
  return masks_[index];
}

void KvPsLinetypes::buildRecords() {
  if (recordsBuilt_) return;
  KvArray<KvGiLinetype> records;
  records.resize(kIndexCount);
  // Record 0 is solid: no dashes, a valid length of 0, as a new record is.
  for (int32_t k = 1; k < kIndexCount; ++k) {
    const FixedPattern& p = kPatterns[k - 1];
    KvGiLinetype& record = records.writableData()[k];
    record.setPatternFlags(record.patternFlags() & ~KvGiLinetype::kPatternLengthValid);
    record.elements().resize(p.count);
    KvGiLinetypeElement* elements = record.elements().writableData();
    for (int32_t i = 0; i < p.count; ++i) elements[i].length = p.values[i];
  }
  records_ = records;
  recordsBuilt_ = true;
}

void KvPsLinetypes::buildPixelPatterns() {
  if (pixelsBuilt_) return;
  pixels_[0] = PixelPattern();
  for (int32_t k = 1; k < kIndexCount; ++k) {
    const FixedPattern& p = kPatterns[k - 1];
    const double total = totalOf(p);
    // Every fractional total of the table ends in .5: two passes make it whole.
    const int passes = std::fabs(total - std::floor(total)) <= kZero ? 1 : 2;
    PixelPattern entry;
    double position = 0.0;
    for (int pass = 0; pass < passes; ++pass) {
      bool afterDot = false;
      for (int32_t i = 0; i < p.count; ++i) {
        const double v = p.values[i];
        const bool gap = v < -kZero;
        const double length = gap ? -v : v;
        if (entry.count >= 20) kvThrowError(eInvalidIndex);
        if (length >= -kZero && length <= kZero) {
          entry.lengths[entry.count++] = 0;
          afterDot = true;
          continue;
        }
        // Dashes lose a pixel and gaps gain one, except right after a dot.
        const int32_t adjust = afterDot ? 0 : (gap ? 1 : -1);
        entry.lengths[entry.count++] =
            int32_t(std::trunc(position + length) - std::trunc(position)) + adjust;
        afterDot = false;
        position += length;
      }
    }
    pixels_[k] = entry;
  }
  pixelsBuilt_ = true;
}

void KvPsLinetypes::buildStippleMasks() {
  if (masksBuilt_) return;
  masks_[0] = StippleMask();
  for (int32_t k = 1; k < kIndexCount; ++k) {
    const FixedPattern& p = kPatterns[k - 1];
    const double total = totalOf(p);
    double repeat = 1.0;
    if (total * 0.5 < 16.0 - total) repeat = nearest(16.0 / total);
    const double bitsPerUnit = 16.0 / (total * repeat);
    uint16_t factor = uint16_t(nearest(1.0 / bitsPerUnit));
    if (factor == 0) factor = 1;
    uint32_t mask = 0;
    double position = 0.0;
    for (int pass = 0; pass < int(repeat); ++pass) {
      for (int32_t i = 0; i < p.count; ++i) {
        const double v = p.values[i];
        const double length = std::fabs(v);
        if (v >= -kZero) {
          const int first = int(nearest(position * bitsPerUnit));
          const int end = int(nearest((position + length) * bitsPerUnit));
          const int last = end > first ? end - 1 : first;
          for (int bit = first; bit <= last && bit < 16; ++bit) mask |= 1u << bit;
        }
        position += length;
      }
    }
    masks_[k] = {factor, uint16_t(mask)};
  }
  masksBuilt_ = true;
}
