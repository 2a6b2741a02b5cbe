#include "KvDwgR12GroupFiler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "KvDbDxfFormat.h"
#include "KvDbDxfValueKind.h"
#include "KvDoubleConversion.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvRaise.h"
#include "KvTextConversion.h"

namespace dxf = KvDbDxfFormat;

namespace {

constexpr double kTwoPi = 6.28318530717958647692;
constexpr int kNoCode = -9999;

bool isIntegerKind(KvDb::DxfValueKind kind) {
  return kind == KvDb::kBool || kind == KvDb::kInt8 || kind == KvDb::kInt16 ||
         kind == KvDb::kInt32 || kind == KvDb::kInt64;
}

bool isRealKind(KvDb::DxfValueKind kind) {
  return kind == KvDb::kReal || kind == KvDb::kAngle || kind == KvDb::kPoint;
}

}  // namespace

bool KvDwgR12GroupFiler::have(size_t position) const {
  while (position >= base_ + list_.size()) {
    if (!source_ || exhausted_) return false;
    // Keep the object being read: the DXF reading may go back to its first group.
    size_t keep = std::min(current_, next_);
    if (keep >= base_ + list_.size()) keep = base_ + list_.size();
    while (keep > base_ && (keep - base_ >= list_.size() || at(keep).code != 0)) --keep;
    list_.dropFront(keep - base_);
    base_ = keep;
    if (!source_->more(list_)) exhausted_ = true;
  }
  return true;
}

uint64_t KvDwgR12GroupFiler::currentAddress() const {
  if (current_ < base_ || current_ >= base_ + list_.size()) return R12GroupList::kNoAddress;
  return list_.addressOf(current_ - base_);
}

KvString KvDwgR12GroupFiler::itemPlace() const {
  const uint64_t address = currentAddress();
  if (address == R12GroupList::kNoAddress) return KvString();
  KvString text;
  text.setFormatted(u"at address %08llX", static_cast<unsigned long long>(address));
  return text;
}

void KvDwgR12GroupFiler::seek(int64_t offset, int32_t origin) {
  if (origin != 0 || offset < 0 || uint64_t(offset) < base_) kvThrowError(eInvalidInput);
  if (uint64_t(offset) > base_ + list_.size() && !have(size_t(offset) - 1))
    kvThrowError(eInvalidInput);
  next_ = size_t(offset);
  current_ = next_;
}

const R12Group& KvDwgR12GroupFiler::current() const {
  if (current_ < base_ || !have(current_)) kvThrowError(eEndOfFile);
  return at(current_);
}

int KvDwgR12GroupFiler::currentCode() const {
  return current_ >= base_ && have(current_) ? at(current_).code : kNoCode;
}

int KvDwgR12GroupFiler::peekCode() const { return have(next_) ? at(next_).code : kNoCode; }

int KvDwgR12GroupFiler::nextGroupCode() {
  if (!have(next_)) kvThrowError(eEndOfFile);
  current_ = next_++;
  return at(current_).code;
}

bool KvDwgR12GroupFiler::takeNext(int code) {
  if (peekCode() != code) return false;
  current_ = next_++;
  return true;
}

// The end of the list ends every object: nothing after it could belong to one.
bool KvDwgR12GroupFiler::atSubclassDataEnd() {
  const int code = peekCode();
  return code == kNoCode || code == dxf::kCodeRecordName || code == dxf::kCodeSubclassMarker ||
         code == dxf::kCodeEmbeddedObject || code == dxf::kCodeXDataStart;
}

bool KvDwgR12GroupFiler::atEndOfObject() {
  const int code = peekCode();
  return code == kNoCode || code == dxf::kCodeRecordName;
}

bool KvDwgR12GroupFiler::atExtendedData() { return peekCode() == dxf::kCodeXDataStart; }

bool KvDwgR12GroupFiler::atSubclassMarker(const KvString& className) {
  if (peekCode() != dxf::kCodeSubclassMarker) return false;
  const std::string& text = at(next_).text;
  const std::u16string_view wide = className.view();
  if (wide.size() != text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (wide[i] != KvChar(uint8_t(text[i]))) return false;
  current_ = next_++;
  return true;
}

bool KvDwgR12GroupFiler::atEmbeddedObjectStart() {
  if (peekCode() != dxf::kCodeEmbeddedObject) return false;
  if (at(next_).text != dxf::kEmbeddedObject.ascii) return false;
  current_ = next_++;
  return true;
}

void KvDwgR12GroupFiler::readString(KvString& value) {
  const R12Group& g = current();
  const KvDb::DxfValueKind kind = kvdbGroupCodeKind(g.code);
  if (isIntegerKind(kind)) {
    value = KvString(std::to_string(g.integer).c_str(), kvCodePageUtf8);
    return;
  }
  if (isRealKind(kind)) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", g.real);
    value = KvString(buffer, kvCodePageUtf8);
    return;
  }
  const std::string& text = g.text;
  bool plain = true;
  for (const char c : text)
    if (uint8_t(c) >= 0x80 || c == 0) {
      plain = false;
      break;
    }
  if (plain) {
    // ASCII reads the same in every code page.
    value = KvString(std::u16string_view());
    KvChar* buffer = value.writableBuffer(int32_t(text.size()));
    for (size_t i = 0; i < text.size(); ++i) buffer[i] = KvChar(uint8_t(text[i]));
    value.commitWritableBuffer(int32_t(text.size()));
    return;
  }
  KvArray<KvChar> wide;
  kvrxMultiByteToWide(drawingCodePage(), text.data(), int32_t(text.size()), wide);
  value = KvString(wide.data());
}

int64_t KvDwgR12GroupFiler::integerValue() const {
  const R12Group& g = current();
  const KvDb::DxfValueKind kind = kvdbGroupCodeKind(g.code);
  if (isRealKind(kind)) {
    if (!std::isfinite(g.real) || std::fabs(g.real) > 9.2e18) return 0;
    return int64_t(g.real);
  }
  if (isIntegerKind(kind) || g.text.empty()) return g.integer;
  return std::strtoll(g.text.c_str(), nullptr, 10);
}

double KvDwgR12GroupFiler::realValue() const {
  const R12Group& g = current();
  const KvDb::DxfValueKind kind = kvdbGroupCodeKind(g.code);
  if (isRealKind(kind)) return g.real;
  if (isIntegerKind(kind) || g.text.empty()) return double(g.integer);
  return kvrxStrToDouble(g.text.c_str(), nullptr);
}

KvDbHandle KvDwgR12GroupFiler::readHandle() {
  const R12Group& g = current();
  if (!g.text.empty()) return KvDbHandle::fromHexText(std::string_view(g.text));
  return KvDbHandle(uint64_t(g.integer));
}

double KvDwgR12GroupFiler::readAngle() {
  double radians = realValue();
  // Release 12 files may hold angles outside one turn.
  if (std::isfinite(radians)) radians -= std::floor(radians / kTwoPi) * kTwoPi;
  return radians;
}

void KvDwgR12GroupFiler::readPoint2d(KvGePoint2d& point) {
  const int code = currentCode();
  point = KvGePoint2d(realValue(), 0.0);
  if (!takeNext(code + 10)) return;
  point.y = realValue();
  takeNext(code + 20);  // a Z of a 2D point is dropped
}

void KvDwgR12GroupFiler::readPoint3d(KvGePoint3d& point) {
  const int code = currentCode();
  point = KvGePoint3d(realValue(), 0.0, 0.0);
  if (!takeNext(code + 10)) return;
  point.y = realValue();
  if (takeNext(code + 20)) point.z = realValue();
}

void KvDwgR12GroupFiler::readVector2d(KvGeVector2d& vector) {
  const int code = currentCode();
  vector = KvGeVector2d(realValue(), 0.0);
  if (takeNext(code + 10)) vector.y = realValue();
}

void KvDwgR12GroupFiler::readVector3d(KvGeVector3d& vector) {
  const int code = currentCode();
  vector = KvGeVector3d(realValue(), 0.0, 0.0);
  if (!takeNext(code + 10)) return;
  vector.y = realValue();
  if (takeNext(code + 20)) vector.z = realValue();
}

void KvDwgR12GroupFiler::readScale3d(KvGeScale3d& scale) {
  const int code = currentCode();
  scale = KvGeScale3d(realValue(), 1.0, 1.0);
  if (!takeNext(code + 10)) return;
  scale.sy = realValue();
  if (takeNext(code + 20)) scale.sz = realValue();
}

void KvDwgR12GroupFiler::readBinaryChunk(KvBinaryData& data) {
  const std::string& bytes = current().text;
  data.resize(int32_t(bytes.size()));
  for (size_t i = 0; i < bytes.size(); ++i) data.writableData()[i] = uint8_t(bytes[i]);
}
