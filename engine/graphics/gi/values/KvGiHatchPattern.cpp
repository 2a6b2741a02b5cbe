#include "KvGiHatchPattern.h"

#include <cmath>
#include <cstring>

#include "KvRaise.h"
#include "KvResult.h"

namespace {

constexpr double kTolerance = 1e-10;

bool near(double a, double b) { return std::fabs(a - b) <= kTolerance; }

template <class T>
void put(KvArray<uint8_t>& bytes, T value) {
  uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  for (uint8_t b : raw) bytes.pushBack(b);
}

// Reads little-endian values from a bounded buffer; running past the end is malformed input.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
  template <class T>
  T get() {
    if (size_ - pos_ < sizeof(T)) kvThrowError(eInvalidInput);
    T value;
    std::memcpy(&value, data_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return value;
  }
  size_t position() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  const uint8_t* here() const { return data_ + pos_; }
  void skip(size_t n) { pos_ += n; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A line takes at least its 44 fixed bytes, a dash 8.
constexpr size_t kLineFixedBytes = 44;

// Nested patterns come from the class object, so that each is a full runtime object of the
// registered class (its dynamicClass takes part in every comparison).
KvSmartPtr<KvGiHatchPattern> newNestedPattern() {
  KvRxClass* patternClass = KvGiHatchPattern::staticClass();
  if (!patternClass) kvThrowError(eNotInitializedYet);
  return KvGiHatchPattern::cast(patternClass->newInstance().get());
}

}  // namespace

void KvGiFill::assignFrom(const KvRxObject* source) {
  KvSmartPtr<KvGiFill> fill = KvSmartPtr<KvGiFill>::queryFrom(source);
  if (!fill) kvThrowError(eNotApplicable);
  deviation = fill->deviation;
}

KvRxObjectPtr KvGiFill::duplicate() const {
  KvSmartPtr<KvGiFill> copy = KvRxObjectImpl<KvGiFill>::createObject();
  copy->deviation = deviation;
  return copy;
}

bool KvGiFill::matches(const KvRxObject* other) const {
  if (!other || other->dynamicClass() != dynamicClass()) return false;
  return near(static_cast<const KvGiFill*>(other)->deviation, deviation);
}

void KvGiFill::appendBytes(KvArray<uint8_t>& bytes) const {
  bytes.pushBack(0);
  put(bytes, deviation);
}

size_t KvGiFill::readBytes(const uint8_t* data, size_t size) {
  Reader in(data, size);
  if (in.get<uint8_t>() != 0) kvThrowError(eInvalidInput);
  deviation = in.get<double>();
  return in.position();
}

void KvGiHatchPattern::assignFrom(const KvRxObject* source) {
  KvSmartPtr<KvGiHatchPattern> other = KvSmartPtr<KvGiHatchPattern>::queryFrom(source);
  if (!other) kvThrowError(eNotApplicable);
  if (other.get() == this) return;
  if (other->nestedPattern) {
    KvSmartPtr<KvGiHatchPattern> nested = newNestedPattern();
    nested->assignFrom(other->nestedPattern.get());
    nestedPattern = nested;
  } else {
    // A copy carries no nested pattern the source does not have: keeping the target's own
    // would leave a copy that does not match its source.
    nestedPattern = nullptr;
  }
  color = other->color;
  lineWeight = other->lineWeight;
  patternFlags = other->patternFlags;
  patternScale = other->patternScale;
  patternLines = other->patternLines;
  deviation = other->deviation;
}

KvRxObjectPtr KvGiHatchPattern::duplicate() const {
  KvSmartPtr<KvGiHatchPattern> copy = KvRxObjectImpl<KvGiHatchPattern>::createObject();
  copy->assignFrom(this);
  copy->transparency = transparency;
  return copy;
}

bool KvGiHatchPattern::matches(const KvRxObject* other) const {
  if (!other || other->dynamicClass() != dynamicClass()) return false;
  const auto* o = static_cast<const KvGiHatchPattern*>(other);
  if (!near(deviation, o->deviation) || patternLines.length() != o->patternLines.length() ||
      patternFlags != o->patternFlags || !near(patternScale, o->patternScale) ||
      color != o->color || lineWeight != o->lineWeight)
    return false;
  if (nestedPattern) {
    if (!o->nestedPattern || nestedPattern->differs(o->nestedPattern.get())) return false;
  } else if (o->nestedPattern) {
    return false;
  }
  for (int32_t i = 0; i < patternLines.length(); ++i) {
    const KvHatchPatternLine& a = patternLines[i];
    const KvHatchPatternLine& b = o->patternLines[i];
    if (!near(a.angle, b.angle) || !near(a.basePoint.x, b.basePoint.x) ||
        !near(a.basePoint.y, b.basePoint.y) || !near(a.offset.x, b.offset.x) ||
        !near(a.offset.y, b.offset.y) || a.dashes.length() != b.dashes.length())
      return false;
    for (int32_t k = 0; k < a.dashes.length(); ++k)
      if (!near(a.dashes[k], b.dashes[k])) return false;
  }
  return true;
}

void KvGiHatchPattern::appendBytes(KvArray<uint8_t>& bytes) const {
  bytes.pushBack(kByteVersion);
  put(bytes, patternFlags);
  put(bytes, patternScale);
  put(bytes, lineWeight);
  put(bytes, color.color());
  bytes.pushBack(transparency.method() == KvCmTransparency::kByAlpha ? transparency.alpha()
                                                                     : uint8_t(255));
  // The remaining three bytes of the 32-bit alpha field.
  bytes.pushBack(0);
  bytes.pushBack(0);
  bytes.pushBack(0);
  bytes.pushBack(nestedPattern ? 1 : 0);
  put(bytes, patternLines.length());
  for (const KvHatchPatternLine& line : patternLines) {
    put(bytes, line.angle);
    put(bytes, line.basePoint.x);
    put(bytes, line.basePoint.y);
    put(bytes, line.offset.x);
    put(bytes, line.offset.y);
    put(bytes, line.dashes.length());
    for (double d : line.dashes) put(bytes, d);
  }
  KvGiFill::appendBytes(bytes);
  if (nestedPattern) nestedPattern->appendBytes(bytes);
}

size_t KvGiHatchPattern::readBytes(const uint8_t* data, size_t size) {
  return readBytesAt(data, size, 0);
}

size_t KvGiHatchPattern::readBytesAt(const uint8_t* data, size_t size, int depth) {
  if (depth > kMaxNesting) kvThrowError(eInvalidInput);
  Reader in(data, size);
  const uint8_t version = in.get<uint8_t>();
  if (version == 0 || version > kByteVersion) kvThrowError(eInvalidInput);
  // Everything is read into locals and committed only when the whole form was read.
  const uint32_t flags = in.get<uint32_t>();
  const double scale = in.get<double>();
  int32_t weight = lineWeight;
  KvCmEntityColor newColor = color;
  KvCmTransparency newTransparency = transparency;
  bool nested = false;
  if (version >= 2) {
    weight = in.get<int32_t>();
    newColor.assignColor(in.get<uint32_t>());
  }
  if (version >= 3) {
    const uint32_t alpha = in.get<uint32_t>();
    newTransparency = KvCmTransparency(0x02000000u | (alpha & 0xFFu));
  }
  if (version >= 4) nested = in.get<uint8_t>() != 0;
  const int32_t count = in.get<int32_t>();
  if (count < 0 || size_t(count) > in.remaining() / kLineFixedBytes) kvThrowError(eInvalidInput);
  KvArray<KvHatchPatternLine> lines;
  lines.resize(count);
  for (int32_t i = 0; i < count; ++i) {
    KvHatchPatternLine& line = lines.writableAt(i);
    line.angle = in.get<double>();
    line.basePoint.x = in.get<double>();
    line.basePoint.y = in.get<double>();
    line.offset.x = in.get<double>();
    line.offset.y = in.get<double>();
    const int32_t dashes = in.get<int32_t>();
    if (dashes < 0 || size_t(dashes) > in.remaining() / sizeof(double))
      kvThrowError(eInvalidInput);
    line.dashes.resize(dashes);
    for (int32_t k = 0; k < dashes; ++k) line.dashes.writableAt(k) = in.get<double>();
  }
  if (in.get<uint8_t>() != 0) kvThrowError(eInvalidInput);
  const double newDeviation = in.get<double>();
  KvSmartPtr<KvGiHatchPattern> newNested = nestedPattern;
  if (nested) {
    newNested = newNestedPattern();
    in.skip(newNested->readBytesAt(in.here(), in.remaining(), depth + 1));
  }
  patternFlags = flags;
  patternScale = scale;
  lineWeight = weight;
  color = newColor;
  transparency = newTransparency;
  patternLines = lines;
  deviation = newDeviation;
  nestedPattern = newNested;
  return in.position();
}
