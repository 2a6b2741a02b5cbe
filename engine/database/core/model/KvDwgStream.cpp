#include "KvDwgStream.h"

#include <algorithm>
#include <limits>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbFilerController.h"
#include "KvError.h"
#include "KvTextConversion.h"

KV_RX_DEFINE_MEMBERS(KvDwgStream, KvDbDwgFiler, nullptr)
KV_RX_DEFINE_MEMBERS(KvDwgR21Stream, KvDwgStream, nullptr)

namespace {

constexpr int32_t kFirstWriteLength = 4096;
constexpr int32_t kDoublingGrowLength = -100;
constexpr uint64_t kLargeBuffer = uint64_t(1) << 20;
constexpr double kCoordinateLimit = 1e100;
constexpr double kThicknessTolerance = 1e-10;

double clampCoordinate(double v) {
  return v > kCoordinateLimit ? kCoordinateLimit : (v < -kCoordinateLimit ? -kCoordinateLimit : v);
}

}  // namespace

void KvDwgStream::raiseImproperlyRead() { throw KvError_DwgObjectImproperlyRead(); }

// --- the base filer's operations ---------------------------------------------------------------

KvResult KvDwgStream::status() const { kvThrowError(eNotApplicable); }
void KvDwgStream::clearStatus() { kvThrowError(eNotApplicable); }
KvDb::FilerKind KvDwgStream::filerKind() const { return KvDb::kCopyFiler; }
KvDb::DwgVersion KvDwgStream::dwgVersion(int32_t* maintenanceRelease) const {
  if (maintenanceRelease) *maintenanceRelease = 55;
  return KvDb::kDwgAC1032;
}
void KvDwgStream::setController(KvDbFilerController*) { kvThrowError(eNotApplicable); }
KvDbFilerController* KvDwgStream::controller() const { return nullptr; }
KvDbDatabase* KvDwgStream::database() const { return nullptr; }
KvCodePage KvDwgStream::textCodePage() const {
  if (const KvDbDatabase* db = database()) return KvCodePage(db->fetchDWGCODEPAGE());
  return kvCodePageSystem;
}

// --- attaching ---------------------------------------------------------------------------------

void KvDwgStream::detach() {
  // A stream that only wrote holds the empty array already; assigning it again would count its
  // sharing up and down, atomically, at every record's every stream.
  if (readArray_.physicalLength() != 0) readArray_ = KvArray<uint8_t>();
  writeArray_ = nullptr;
  rdata_ = nullptr;
  wdata_ = nullptr;
  size_ = 0;
  loadable_ = 0;
  wsize_ = 0;
  pos_ = 0;
  end_ = 0;
}

void KvDwgStream::attachForRead(const KvBitData& data) {
  // The array is taken over, not emptied first: record streams attach once a record, and every
  // change of an array's sharing counts atomically.
  writeArray_ = nullptr;
  wdata_ = nullptr;
  wsize_ = 0;
  pos_ = 0;
  readArray_ = data.bytes;
  rdata_ = readArray_.data();
  size_ = uint64_t(readArray_.length());
  loadable_ = uint64_t(readArray_.physicalLength());
  // A count beyond the bytes would let reads run off the array.
  end_ = std::min(data.bitCount, 8 * size_);
}

void KvDwgStream::attachArrayForRead(const KvArray<uint8_t>& bytes) {
  writeArray_ = nullptr;
  wdata_ = nullptr;
  wsize_ = 0;
  pos_ = 0;
  readArray_ = bytes;
  rdata_ = readArray_.data();
  size_ = uint64_t(readArray_.length());
  loadable_ = uint64_t(readArray_.physicalLength());
  end_ = 8 * size_;
}

void KvDwgStream::attachPartForRead(const KvDwgStream& holder) {
  // Every change of an array's sharing counts atomically, and a record has up to three parts:
  // one share a record, not three.
  if (readArray_.physicalLength() != 0) readArray_ = KvArray<uint8_t>();
  writeArray_ = nullptr;
  wdata_ = nullptr;
  wsize_ = 0;
  pos_ = 0;
  rdata_ = holder.rdata_;
  size_ = holder.size_;
  loadable_ = holder.loadable_;
  end_ = 8 * size_;
}

void KvDwgStream::attachForWrite(KvArray<uint8_t>& bytes) {
  detach();
  if (bytes.isEmpty()) {
    bytes.setGrowLength(kDoublingGrowLength);
    bytes.resize(kFirstWriteLength);
  }
  writeArray_ = &bytes;
  wdata_ = bytes.writableData();
  rdata_ = wdata_;
  size_ = uint64_t(bytes.length());
  loadable_ = size_;
  wsize_ = size_;
}

void KvDwgStream::finishWrite() {
  if (!writeArray_) return;
  // The bits after the last one written are padding, which must be clear: a buffer kept from
  // record to record still holds there what a longer record before it wrote, and a file would
  // carry another object's bits at the end of this one's record.
  if ((pos_ & 7) != 0 && (pos_ >> 3) < wsize_) wdata_[pos_ >> 3] &= uint8_t(0xFF00u >> (pos_ & 7));
  writeArray_->resize(int32_t((pos_ + 7) / 8));
  detach();
}

void KvDwgStream::growFor(uint64_t bytes) {
  if (!writeArray_) kvThrowError(eInvalidFiler);
  const uint64_t limit = uint64_t(std::numeric_limits<int32_t>::max());
  if (bytes > limit) kvThrowError(eOutOfMemory);
  // Doubling, but by a quarter past 1 MB: the new bytes are zeroed, so all of them are
  // resident, and a block record listing a million entities would hold up to twice its 4 MB.
  const uint64_t grown = size_ < kLargeBuffer ? 2 * size_ : size_ + size_ / 4;
  const uint64_t wanted = std::min(limit, std::max(bytes, grown));
  writeArray_->resize(int32_t(wanted));  // new bytes are zero
  wdata_ = writeArray_->writableData();
  rdata_ = wdata_;
  size_ = wanted;
  loadable_ = wanted;
  wsize_ = wanted;
}

void KvDwgStream::putBitsGrowing(uint64_t value, unsigned n) {
  growFor((pos_ >> 3) + 8);
  putBits(value, n);
}

uint64_t KvDwgStream::loadTail(uint64_t byte) const {
  // The handles of a record stand at its end, so most of them are read through here.
  uint8_t bytes[8] = {};
  if (byte < size_) std::memcpy(bytes, rdata_ + byte, size_t(size_ - byte));
  uint64_t w;
  std::memcpy(&w, bytes, 8);
  return __builtin_bswap64(w);
}

uint64_t KvDwgStream::peek64Tail(uint64_t byte) const {
  const unsigned shift = unsigned(pos_ & 7);
  const uint64_t high = loadTail(byte);
  return shift == 0 ? high : high << shift | loadTail(byte + 8) >> (64 - shift);
}

uint64_t KvDwgStream::trySetEndOfData(uint64_t bitCount) {
  const uint64_t arrayBits = 8 * (writeArray_ ? uint64_t(writeArray_->length()) : size_);
  if (bitCount <= arrayBits) {
    end_ = bitCount;
    if (pos_ > end_) pos_ = end_;
  }
  return arrayBits;
}

// --- positions ---------------------------------------------------------------------------------

void KvDwgStream::seek(int64_t offset, KvDb::FilerSeekOrigin origin) {
  int64_t base;
  switch (origin) {
    case KvDb::kSeekFromStart:
      base = 0;
      break;
    case KvDb::kSeekFromCurrent:
      base = int64_t(pos_);
      break;
    case KvDb::kSeekFromEnd:
      base = int64_t(end_);
      break;
    default:
      kvThrowError(eInvalidInput);
  }
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target) || target < 0 || uint64_t(target) > end_)
    kvThrowError(eOutOfRange);
  pos_ = uint64_t(target);
}

// --- raw bytes and bit runs ------------------------------------------------------------------

void KvDwgStream::readBytes(void* buffer, uint32_t count) {
  need(8 * uint64_t(count));
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const uint64_t byte = pos_ >> 3;
  if ((pos_ & 7) == 0) {
    if (count) std::memcpy(out, rdata_ + byte, count);
    pos_ += 8 * uint64_t(count);
    return;
  }
  // Each byte is the tail of one stored byte and the head of the next: the bytes from the
  // position's byte to the one after the last are all within the data, as the run ends inside it.
  const unsigned shift = unsigned(pos_ & 7);
  const uint8_t* in = rdata_ + byte;
  uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t w;
    std::memcpy(&w, in + i, 8);
    w = __builtin_bswap64(__builtin_bswap64(w) << shift | uint64_t(in[i + 8] >> (8 - shift)));
    std::memcpy(out + i, &w, 8);
  }
  for (; i < count; ++i)
    out[i] = uint8_t(in[i] << shift | in[i + 1] >> (8 - shift));
  pos_ += 8 * uint64_t(count);
}

void KvDwgStream::writeBytes(const void* buffer, uint32_t count) {
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  if ((pos_ & 7) == 0) {
    const uint64_t byte = pos_ >> 3;
    if (byte + count + 8 > wsize_) growFor(byte + count + 8);
    if (count) std::memcpy(wdata_ + byte, in, count);
    pos_ += 8 * uint64_t(count);
    if (pos_ > end_) end_ = pos_;
    return;
  }
  // Room for all of them at once: grown a step at a time, the buffer would double past them.
  if ((pos_ >> 3) + count + 8 > wsize_) growFor((pos_ >> 3) + count + 8);
  // Seven bytes a write, taken with one load while an eighth follows them.
  uint32_t i = 0;
  for (; i + 8 <= count; i += 7) {
    uint64_t w;
    std::memcpy(&w, in + i, 8);
    putBits(__builtin_bswap64(w) >> 8, 56);
  }
  // The last one to seven bytes in at most two writes.
  if (i + 7 <= count) {
    uint64_t v = 0;
    for (int k = 0; k < 7; ++k)
      v = v << 8 | in[i + k];
    putBits(v, 56);
    i += 7;
  }
  if (i < count) {
    uint64_t v = 0;
    for (uint32_t k = i; k < count; ++k)
      v = v << 8 | in[k];
    putBits(v, 8 * (count - i));
  }
}

uint64_t KvDwgStream::readRemainingBits(KvBitData& out) {
  const uint64_t n = end_ - pos_;
  if ((n + 7) / 8 > uint64_t(std::numeric_limits<int32_t>::max())) kvThrowError(eOutOfMemory);
  const int32_t byteCount = int32_t((n + 7) / 8);
  KvArray<uint8_t> bytes = KvArray<uint8_t>::constructWithCapacity(byteCount);
  bytes.resize(byteCount);
  uint8_t* data = bytes.writableData();
  readBytes(data, uint32_t(n / 8));
  if (const unsigned rest = unsigned(n % 8)) data[n / 8] = uint8_t(takeBits(rest) << (8 - rest));
  out.bytes = bytes;
  out.bitCount = n;
  return n;
}

uint64_t KvDwgStream::writeBits(const KvBitData& bits) {
  if (bits.bitCount > 8 * uint64_t(bits.bytes.length())) kvThrowError(eInvalidInput);
  const uint64_t whole = bits.bitCount / 8;
  writeBytes(bits.bytes.data(), uint32_t(whole));
  if (const unsigned rest = unsigned(bits.bitCount % 8))
    putBits(bits.bytes[int32_t(whole)] >> (8 - rest), rest);
  return bits.bitCount;
}

// --- bit-coded integers and handles ------------------------------------------------------------

int64_t KvDwgStream::readBLL() {
  need(3);
  const unsigned count = unsigned(peekBits(3));
  // Count 7 stands for all eight bytes: writers never use 7 bytes, except some whose damaged
  // files the recovery reads with the controller's legacy-length flag.
  const KvDbFilerController* c = count == 7 ? controller() : nullptr;
  const bool legacy = c && c->legacyInt64Length();
  const unsigned n = count == 7 && !legacy ? 8 : count;
  need(3 + 8 * uint64_t(n));
  skip(3);
  if (legacy) {
    if (KvDbAuditInfo* audit = c->auditInfo()) {
      audit->addErrorsFound(1);
      audit->addErrorsFixed(1);
    }
  }
  uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i)
    v |= takeBits(8) << (8 * i);
  return int64_t(v);
}

void KvDwgStream::writeBLL(int64_t value) {
  const uint64_t v = uint64_t(value);
  unsigned n = 0;
  while (n < 8 && (v >> (8 * n)) != 0)
    ++n;
  write3B(n >= 7 ? 7 : n);
  if (n >= 7) n = 8;
  for (unsigned i = 0; i < n; ++i)
    putBits((v >> (8 * i)) & 0xFF, 8);
}

KvDbHandle KvDwgStream::readLongH(uint8_t& code) {
  need(8);
  const uint64_t window = peekBits(56);
  const unsigned first = unsigned(window >> 48);
  const unsigned n = first & 0xF;
  if (n > 8) raiseImproperlyRead();
  need(8 + 8 * uint64_t(n));
  code = uint8_t(first >> 4);
  if (n <= 6) {
    pos_ += 8 + 8 * n;
    return KvDbHandle((window >> (48 - 8 * n)) & ((uint64_t(1) << (8 * n)) - 1));
  }
  skip(8);
  uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i)
    v = v << 8 | takeBits(8);
  return KvDbHandle(v);
}

void KvDwgStream::writeLongH(uint8_t code, KvDbHandle handle) {
  if (code > 15) kvThrowError(eInvalidInput);
  const uint64_t v = handle.value();
  // Seven or eight bytes: the count, then the value's bytes one write each.
  const unsigned n = (71 - unsigned(__builtin_clzll(v))) / 8;
  putBits(unsigned(code) << 4 | n, 8);
  for (unsigned i = n; i-- > 0;)
    putBits((v >> (8 * i)) & 0xFF, 8);
}

// --- doubles against defaults --------------------------------------------------------------

double KvDwgStream::readDoubleWithDefault(double defaultValue) {
  need(2);
  static constexpr uint8_t kPayload[4] = {0, 32, 48, 64};
  const unsigned code = unsigned(peekBits(2));
  need(2 + kPayload[code]);
  skip(2);
  const uint64_t d = bitsOf(defaultValue);
  switch (code) {
    case 0:
      return defaultValue;
    case 1: {
      const uint64_t low = __builtin_bswap32(uint32_t(takeBits(32)));
      return finiteOrZero((d & ~uint64_t(0xFFFFFFFF)) | low);
    }
    case 2: {
      const uint64_t mid = __builtin_bswap16(uint16_t(takeBits(16)));
      const uint64_t low = __builtin_bswap32(uint32_t(takeBits(32)));
      return finiteOrZero((d & 0xFFFF000000000000ull) | mid << 32 | low);
    }
    default:
      return finiteOrZero(takeRawDoubleBits());
  }
}

void KvDwgStream::writeDoubleWithDefault(double defaultValue, double value) {
  if (value == defaultValue) {
    writeBB(0);
    return;
  }
  const uint64_t v = bitsOf(value);
  const uint64_t d = bitsOf(defaultValue);
  if ((v >> 48) != (d >> 48)) {
    writeBB(3);
    putRawDoubleBits(v);
  } else if (((v >> 32) & 0xFFFF) == ((d >> 32) & 0xFFFF)) {
    writeBB(1);
    writeRL(uint32_t(v));
  } else {
    writeBB(2);
    writeRS(uint16_t(v >> 32));
    writeRL(uint32_t(v));
  }
}

KvGePoint3d KvDwgStream::readPoint3dWithDefaults(const KvGePoint3d& defaults) {
  const uint64_t start = pos_;
  try {
    KvGePoint3d p;
    p.x = readDoubleWithDefault(defaults.x);
    p.y = readDoubleWithDefault(defaults.y);
    p.z = readDoubleWithDefault(defaults.z);
    return p;
  } catch (const KvError&) {
    pos_ = start;
    throw;
  }
}

void KvDwgStream::writePoint3dWithDefaults(const KvGePoint3d& defaults, const KvGePoint3d& value) {
  writeDoubleWithDefault(defaults.x, value.x);
  writeDoubleWithDefault(defaults.y, value.y);
  writeDoubleWithDefault(defaults.z, value.z);
}

void KvDwgStream::readLineEndpoints(KvGePoint3d& start, KvGePoint3d& end) {
  const uint64_t begin = pos_;
  try {
    const bool flatOnZ = readB();
    KvGePoint3d s, e;
    s.x = readRD();
    e.x = readDoubleWithDefault(s.x);
    s.y = readRD();
    e.y = readDoubleWithDefault(s.y);
    if (!flatOnZ) {
      s.z = readRD();
      e.z = readDoubleWithDefault(s.z);
    }
    start = s;
    end = e;
  } catch (const KvError&) {
    pos_ = begin;
    throw;
  }
}

void KvDwgStream::writeLineEndpoints(const KvGePoint3d& start, const KvGePoint3d& end) {
  const bool flatOnZ = start.z == 0.0 && end.z == 0.0;
  writeB(flatOnZ);
  writeRD(start.x);
  writeDoubleWithDefault(start.x, end.x);
  writeRD(start.y);
  writeDoubleWithDefault(start.y, end.y);
  if (!flatOnZ) {
    writeRD(start.z);
    writeDoubleWithDefault(start.z, end.z);
  }
}

// --- points, vectors, thickness and extrusion ------------------------------------------------
// A value of several parts is read whole or not at all: a failure puts the position back.

KvGePoint2d KvDwgStream::readPoint2d() {
  need(128);
  const double x = readRD();
  return {clampCoordinate(x), clampCoordinate(readRD())};
}

KvGeVector2d KvDwgStream::readVector2d() {
  const KvGePoint2d p = readPoint2d();
  return {p.x, p.y};
}

KvGePoint3d KvDwgStream::readPoint3d() {
  const uint64_t start = pos_;
  try {
    const double x = readBD();
    const double y = readBD();
    const double z = readBD();
    return {clampCoordinate(x), clampCoordinate(y), clampCoordinate(z)};
  } catch (const KvError&) {
    pos_ = start;
    throw;
  }
}

KvGeVector3d KvDwgStream::readVector3d() {
  const KvGePoint3d p = readPoint3d();
  return {p.x, p.y, p.z};
}

KvGeScale3d KvDwgStream::readScale3d() {
  const uint64_t start = pos_;
  try {
    const double x = readBD();
    const double y = readBD();
    return {x, y, readBD()};
  } catch (const KvError&) {
    pos_ = start;
    throw;
  }
}

void KvDwgStream::writePoint2d(const KvGePoint2d& value) {
  writeRD(value.x);
  writeRD(value.y);
}
void KvDwgStream::writeVector2d(const KvGeVector2d& value) {
  writeRD(value.x);
  writeRD(value.y);
}
void KvDwgStream::writePoint3d(const KvGePoint3d& value) {
  writeBD(value.x);
  writeBD(value.y);
  writeBD(value.z);
}
void KvDwgStream::writeVector3d(const KvGeVector3d& value) {
  writeBD(value.x);
  writeBD(value.y);
  writeBD(value.z);
}
void KvDwgStream::writeScale3d(const KvGeScale3d& value) {
  writeBD(value.sx);
  writeBD(value.sy);
  writeBD(value.sz);
}

double KvDwgStream::readThickness() {
  if (dwgVersion() <= KvDb::kDwgAC1014) return readBD();
  const uint64_t start = pos_;
  if (readB()) return 0.0;
  try {
    return readBD();
  } catch (const KvError&) {
    pos_ = start;
    throw;
  }
}

void KvDwgStream::writeThickness(double value) {
  if (dwgVersion() <= KvDb::kDwgAC1014) {
    writeBD(value);
  } else if (value >= -kThicknessTolerance && value <= kThicknessTolerance) {
    writeB(true);
  } else {
    writeB(false);
    writeBD(value);
  }
}

KvGeVector3d KvDwgStream::readNormalVector() {
  const uint64_t start = pos_;
  try {
    KvGeVector3d v;
    v.x = readBD();
    v.y = readBD();
    v.z = readBD();
    if (v.x == 0.0 && v.y == 0.0) v.z = v.z > 0.0 ? 1.0 : -1.0;
    return v;
  } catch (const KvError&) {
    pos_ = start;
    throw;
  }
}

void KvDwgStream::writeNormalVector(const KvGeVector3d& v) {
  writeBD(v.x);
  writeBD(v.y);
  writeBD(v.x == 0.0 && v.y == 0.0 ? (v.z > 0.0 ? 1.0 : -1.0) : v.z);
}

KvGeVector3d KvDwgStream::readExtrusion() {
  if (dwgVersion() <= KvDb::kDwgAC1014) return readNormalVector();
  const uint64_t start = pos_;
  if (readB()) return {0.0, 0.0, 1.0};
  try {
    return readNormalVector();
  } catch (const KvError&) {
    pos_ = start;
    throw;
  }
}

void KvDwgStream::writeExtrusion(const KvGeVector3d& value) {
  if (dwgVersion() > KvDb::kDwgAC1014) {
    const bool isZAxis = value.x == 0.0 && value.y == 0.0 && value.z == 1.0;
    writeB(isZAxis);
    if (isZAxis) return;
  }
  writeNormalVector(value);
}

// --- text ------------------------------------------------------------------------------------

KvString KvDwgStream::readString() {
  const uint64_t start = pos_;
  const uint32_t n = uint16_t(readBS());
  if (8 * uint64_t(n) > end_ - pos_) {
    pos_ = start;
    raiseImproperlyRead();
  }
  const char* bytes;
  if ((pos_ & 7) == 0) {
    bytes = reinterpret_cast<const char*>(rdata_ + (pos_ >> 3));
    pos_ += 8 * uint64_t(n);
  } else {
    scratch_.resize(n);
    readBytes(scratch_.data(), n);
    bytes = scratch_.data();
  }
  int32_t length = int32_t(n);
  if (length > 0 && bytes[length - 1] == 0) --length;
  if (length == 0) return KvString();
  // Most names and texts are plain ASCII: they go straight to UTF-16, without a narrow copy that
  // every comparison would first widen.
  if (kvrxIsPlainAscii(bytes, length)) return kvrxWidenPlainAscii(bytes, length);
  return KvString(bytes, length, textCodePage());
}

void KvDwgStream::writeString(const KvString& value) {
  const char* bytes = value.toAnsi();
  const size_t n = std::strlen(bytes);
  // The length is a 16-bit field: a longer text would be stored with a wrapped length.
  if (n > 0xFFFF) kvThrowError(eInvalidInput);
  writeBS(int16_t(uint16_t(n)));
  writeBytes(bytes, uint32_t(n));
}

// --- references in the copy form ------------------------------------------------------------
// The copy form keeps an id as its in-memory value, all 64 bits of it: copy streams carry
// objects within one run of the program and never come from a file. The file streams store
// handles instead.

namespace {
static_assert(sizeof(KvDbStub*) <= sizeof(uint64_t));
}  // namespace

KvDb::ReferenceKind KvDwgStream::readIdRef(KvDbObjectId& id) {
  need(2 + 64);
  const auto kind = KvDb::ReferenceKind(readBB());
  uint64_t value = 0;
  for (unsigned i = 0; i < 8; ++i)
    value |= takeBits(8) << (8 * i);
  id = KvDbObjectId(reinterpret_cast<KvDbStub*>(uintptr_t(value)));
  return kind;
}

void KvDwgStream::writeIdRef(const KvDbObjectId& id, KvDb::ReferenceKind kind) {
  writeBB(uint32_t(kind));
  const uint64_t value = uint64_t(reinterpret_cast<uintptr_t>(id.stub()));
  for (unsigned i = 0; i < 8; ++i)
    putBits((value >> (8 * i)) & 0xFF, 8);
}

void KvDwgStream::readSoftOwnerRef(KvDbObjectId& id) { readIdRef(id); }
void KvDwgStream::readHardOwnerRef(KvDbObjectId& id) { readIdRef(id); }
void KvDwgStream::readSoftPointerRef(KvDbObjectId& id) { readIdRef(id); }
void KvDwgStream::readHardPointerRef(KvDbObjectId& id) { readIdRef(id); }
void KvDwgStream::writeSoftOwnerRef(const KvDbObjectId& id) {
  writeIdRef(id, KvDb::kSoftOwnershipRef);
}
void KvDwgStream::writeHardOwnerRef(const KvDbObjectId& id) {
  writeIdRef(id, KvDb::kHardOwnershipRef);
}
void KvDwgStream::writeRelativeHandle(const KvDbObjectId&, const KvDbObjectId& target) {
  writeSoftPointerRef(target);
}

void KvDwgStream::writeSoftPointerRef(const KvDbObjectId& id) {
  writeIdRef(id, KvDb::kSoftPointerReference);
}
void KvDwgStream::writeHardPointerRef(const KvDbObjectId& id) {
  writeIdRef(id, KvDb::kHardPointerReference);
}

// --- the Release 2007 string stream --------------------------------------------------------

KvString KvDwgR21Stream::readString() {
  const uint64_t start = bitPosition();
  const uint32_t n = uint16_t(readBS());
  if (16 * uint64_t(n) > endOfData() - bitPosition()) {
    rewindTo(start);
    raiseImproperlyRead();
  }
  if (n == 0) return KvString();
  KvString text;
  KvChar* units = text.writableBufferOfLength(int32_t(n));
  for (uint32_t i = 0; i < n; ++i)
    units[i] = KvChar(readRS());
  return text;
}

void KvDwgR21Stream::writeString(const KvString& value) {
  const int32_t n = value.charCount();
  if (n > 0xFFFF) kvThrowError(eInvalidInput);
  writeBS(int16_t(uint16_t(n)));
  const KvChar* units = value.wideText();
  for (int32_t i = 0; i < n; ++i)
    writeRS(uint16_t(units[i]));
}

void KvDwgR21Stream::attachForWrite(KvArray<uint8_t>& bytes) {
  KvDwgStream::attachForWrite(bytes);
  if (bytes.growLength() == 4096) bytes.setGrowLength(-5);
}
