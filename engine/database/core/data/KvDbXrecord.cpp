#include "KvDbXrecord.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KvAnsiString.h"
#include "KvCodePageTable.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfValueKind.h"
#include "KvDbHostAppServices.h"
#include "KvDbIOModule.h"
#include "KvDbXrecordImpl.h"
#include "KvDbXrecordIteratorEx.h"
#include "KvError.h"
#include "KvIdFiler.h"
#include "KvTextConversion.h"

namespace {

constexpr int32_t kBuiltinNumber = KvDbBuiltinType::kXrecord;
constexpr int32_t kHeaderSize = 2;  // the 16-bit group code
constexpr int32_t kMaxTextLength = 0xFFFF;
constexpr int32_t kMaxChunkLength = 0xFF;
// DXF texts longer than this go to files as consecutive groups of kDxfTextSlice characters.
constexpr int32_t kDxfLongText = 2047;
constexpr int32_t kDxfTextSlice = 255;
// The data is filed in slices of this many bytes, read and written alike: a filer that keeps
// each call's length (the undo filer's) reads back only calls of the lengths written, and the
// read must not size a buffer from a corrupt length.
constexpr int32_t kDataSlice = 1 << 16;

uint16_t loadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t loadU32(const uint8_t* p) { return uint32_t(loadU16(p)) | uint32_t(loadU16(p + 2)) << 16; }
uint64_t loadU64(const uint8_t* p) { return uint64_t(loadU32(p)) | uint64_t(loadU32(p + 4)) << 32; }

void putU16(KvArray<uint8_t>& out, uint16_t v) {
  out.pushBack(uint8_t(v));
  out.pushBack(uint8_t(v >> 8));
}
void putU32(KvArray<uint8_t>& out, uint32_t v) {
  putU16(out, uint16_t(v));
  putU16(out, uint16_t(v >> 16));
}
void putU64(KvArray<uint8_t>& out, uint64_t v) {
  putU32(out, uint32_t(v));
  putU32(out, uint32_t(v >> 32));
}
void putBytes(KvArray<uint8_t>& out, const void* bytes, int32_t n) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  out.insertRange(out.length(), b, b + n);
}

// Zero, denormal, infinite and not-a-number doubles read as 0.0.
double loadDouble(const uint8_t* p) {
  const uint64_t bits = loadU64(p);
  const uint64_t exponent = bits >> 52 & 0x7FF;
  return exponent == 0 || exponent == 0x7FF ? 0.0 : std::bit_cast<double>(bits);
}

bool isIdCode(int32_t code) { return code == -1 || code == -2 || code == KvResBufCode::kObjectId; }

// --- item cursors ---------------------------------------------------------------------------

}  // namespace

// Walks the items of a snapshot of the data. Values that run past the data raise eInvalidIndex,
// except texts, which are cut to what remains.
class KvDbXrecordIteratorImpl {
 public:
  // One class for both layouts, told apart by a flag: the sanitizers check the dynamic type of
  // every call into a class with virtual functions, and cursors make a dozen calls an item.
  explicit KvDbXrecordIteratorImpl(KvArray<uint8_t> data, bool r15 = true)
      : data_(std::move(data)), r15_(r15) {}

  bool done() const { return pos_ >= data_.length(); }
  bool next() {
    pos_ += kHeaderSize + valueSize();
    return !done();
  }
  int32_t groupCode() const {
    decodeHeader();
    return code_;
  }
  KvDb::DxfValueKind kind() const {
    decodeHeader();
    return kind_;
  }

  int32_t valueSize() const {
    if (sizeAt_ != pos_) {
      size_ = computeValueSize();
      sizeAt_ = pos_;
    }
    return size_;
  }

 private:
  // Readers ask an item's code, kind and size several times over: each is worked out once per
  // position (the data of a cursor never changes). Failures are not kept, so they recur.
  void decodeHeader() const {
    if (headerAt_ == pos_) return;
    if (int64_t(pos_) + kHeaderSize > data_.length()) throw KvError_InvalidIndex();
    code_ = int16_t(loadU16(data_.data() + pos_));
    kind_ = kvdbGroupCodeKind(code_);
    headerAt_ = pos_;
  }
  int32_t computeValueSize() const {
    switch (kind()) {
      case KvDb::kSymbolName:
      case KvDb::kString:
      case KvDb::kXDataLayerName:
      case KvDb::kHandleText:
        return textValueSize();
      case KvDb::kBool:
      case KvDb::kInt8:
        return 1;
      case KvDb::kInt16:
        return 2;
      case KvDb::kInt32:
        return 4;
      case KvDb::kPoint:
        return 24;
      case KvDb::kBinaryChunk:
        return 1 + *value(1);
      case KvDb::kNone:
        return 0;
      default:
        return 8;
    }
  }
  mutable int32_t headerAt_ = -1;
  mutable int32_t code_ = 0;
  mutable KvDb::DxfValueKind kind_ = KvDb::kNone;
  mutable int32_t sizeAt_ = -1;
  mutable int32_t size_ = 0;
  mutable int32_t textAt_ = -1;
  mutable int32_t textLength_ = 0;

 public:
  int32_t position() const { return pos_; }
  void seek(int32_t position) { pos_ = position; }
  const KvArray<uint8_t>& data() const { return data_; }
  uint32_t raw32() const {
    if (valueSize() < 4) throw KvError(eInvalidGroupCode);
    return loadU32(value(4));
  }
  // The handle of the current reference item, as its result buffer holds it (code 1 to 4999,
  // no id code).
  KvDbHandle handle() const { return KvDbHandle(loadU64(value(8))); }

  // The current text item's units, as currentAsResBuf would hold them.
  KvString text() const { return readText(); }
  // The current item decoded as currentAsResBuf would, without the buffer, and the cursor moved
  // past it; false at the end.
  bool readItem(KvDbXrecordItem& item) {
    if (done()) return false;
    checkValue();
    item.groupCode = code_;
    switch (kind_) {
      case KvDb::kSymbolName:
      case KvDb::kString:
      case KvDb::kXDataLayerName:
      case KvDb::kHandleText:
        readTextInto(item.text);
        break;
      case KvDb::kBool:
        item.integer = *value(1) != 0 ? 1 : 0;
        break;
      case KvDb::kInt8:
        item.integer = int8_t(*value(1));
        break;
      case KvDb::kInt16:
        item.integer = int16_t(loadU16(value(2)));
        break;
      case KvDb::kInt32:
        item.integer = int32_t(loadU32(value(4)));
        break;
      case KvDb::kReal:
      case KvDb::kAngle:
        item.real = loadDouble(value(8));
        break;
      default:
        break;
    }
    next();
    return true;
  }

  // Appends the current item in the R21 layout to out[0, used) and returns the new used length:
  // the same bytes as decoding the item to a result buffer and encoding that again, without the
  // buffer (each R15 item read from a file is turned into the R21 layout this way). out grows
  // when it lacks room; -1 when the item cannot be held in the R21 layout (a text of more than
  // 65535 units). eInvalidIndex or eInvalidGroupCode when the item does not decode.
  int32_t appendAsR21(KvArray<uint8_t>& out, int32_t used, KvDbDatabase* database) const {
    const int32_t code = groupCode();
    const KvDb::DxfValueKind kind = this->kind();
    if (kind == KvDb::kNone) throw KvError(eInvalidGroupCode);
    // References above 4999 decode to buffers with no value, which the layout leaves out.
    if (kvdbIsReferenceKind(kind) && code > 4999) return used;
    const bool text = kvdbIsTextKind(kind);
    // Plain ASCII reads as itself in every code page: such a text needs no conversion.
    int32_t asciiLength = 0;
    const uint8_t* const ascii = text ? plainAsciiText(asciiLength) : nullptr;
    std::optional<KvString> units;
    if (text && !ascii) units.emplace(readText());
    const int32_t unitCount = ascii ? asciiLength : units ? units->length() : 0;
    if (unitCount > kMaxTextLength) return -1;
    // The largest item: a text's code, length and units, or a binary chunk of 255 bytes.
    const int32_t most = text ? 4 + 2 * unitCount : kHeaderSize + 1 + kMaxChunkLength;
    if (out.length() - used < most)
      out.resize(int32_t(std::min<int64_t>(std::max<int64_t>(int64_t(out.length()) * 3 / 2,
                                                             int64_t(used) + most),
                                           INT32_MAX)));
    uint8_t* const start = out.writableData() + used;
    uint8_t* at = start;
    const auto put16 = [&at](uint16_t v) {
      at[0] = uint8_t(v);
      at[1] = uint8_t(v >> 8);
      at += 2;
    };
    const auto put64 = [&put16](uint64_t v) {
      for (int shift = 0; shift < 64; shift += 16)
        put16(uint16_t(v >> shift));
    };
    if (text) {
      put16(uint16_t(code));
      put16(uint16_t(unitCount));
      if (ascii) {
        if constexpr (std::endian::native == std::endian::little) {
          kvrxWidenPlainAsciiTo(reinterpret_cast<const char*>(ascii), asciiLength, at);
        } else {
          for (int32_t i = 0; i < asciiLength; ++i) {
            at[2 * i] = ascii[i];
            at[2 * i + 1] = 0;
          }
        }
        at += 2 * asciiLength;
      } else {
        for (KvChar c : units->view())
          put16(uint16_t(c));
      }
      return used + int32_t(at - start);
    }
    if (kind == KvDb::kBinaryChunk) {
      const int32_t n = *value(1);
      const uint8_t* v = value(1 + n);
      put16(uint16_t(code));
      std::memcpy(at, v, size_t(n) + 1);
      return used + int32_t(at - start) + n + 1;
    }
    put16(uint16_t(code));
    switch (kind) {
      case KvDb::kBool:
        *at++ = *value(1) != 0 ? 1 : 0;
        break;
      case KvDb::kInt8:
        *at++ = *value(1);
        break;
      case KvDb::kInt16:
        std::memcpy(at, value(2), 2);
        at += 2;
        break;
      case KvDb::kInt32:
        std::memcpy(at, value(4), 4);
        at += 4;
        break;
      case KvDb::kReal:
      case KvDb::kAngle:
        // Zero, denormal, infinite and not-a-number values are read as 0.0, and kept so.
        put64(std::bit_cast<uint64_t>(loadDouble(value(8))));
        break;
      case KvDb::kPoint: {
        const uint8_t* v = value(24);
        for (int i = 0; i < 3; ++i)
          put64(std::bit_cast<uint64_t>(loadDouble(v + 8 * i)));
        break;
      }
      case KvDb::kInt64:
        std::memcpy(at, value(8), 8);
        at += 8;
        break;
      default: {  // references
        const KvDbHandle handle(loadU64(value(8)));
        // An id code keeps the handle of the object it names in the drawing; no drawing, or no
        // such object, leaves the null handle.
        if (!isIdCode(code)) {
          put64(handle.value());
        } else {
          const KvDbObjectId id = database ? database->getObjectIdByHandle(handle) : KvDbObjectId();
          put64(id.handleValue().value());
        }
        break;
      }
    }
    return used + int32_t(at - start);
  }

  KvResBufPtr currentAsResBuf(KvDbDatabase* database) const {
    const int32_t code = groupCode();
    const KvDb::DxfValueKind kind = this->kind();
    if (kind == KvDb::kNone) return nullptr;
    KvResBufPtr b = KvResBuf::create(code);
    switch (kind) {
      case KvDb::kSymbolName:
      case KvDb::kString:
      case KvDb::kXDataLayerName:
      case KvDb::kHandleText:
        b->storeString(readText());
        break;
      case KvDb::kBool:
        b->storeBool(*value(1) != 0);
        break;
      case KvDb::kInt8:
        b->storeInt8(int8_t(*value(1)));
        break;
      case KvDb::kInt16:
        b->storeInt16(int16_t(loadU16(value(2))));
        break;
      case KvDb::kInt32:
        b->storeInt32(int32_t(loadU32(value(4))));
        break;
      case KvDb::kReal:
      case KvDb::kAngle:
        b->storeDouble(loadDouble(value(8)));
        break;
      case KvDb::kPoint: {
        const uint8_t* v = value(24);
        b->storePoint3d(KvGePoint3d(loadDouble(v), loadDouble(v + 8), loadDouble(v + 16)));
        break;
      }
      case KvDb::kBinaryChunk: {
        const int32_t n = *value(1);
        const uint8_t* v = value(1 + n);
        KvBinaryData bytes;
        bytes.insertRange(0, v + 1, v + 1 + n);
        b->storeByteArray(bytes);
        break;
      }
      case KvDb::kObjectRef:
      case KvDb::kSoftPointerRef:
      case KvDb::kHardPointerRef:
      case KvDb::kSoftOwnerRef:
      case KvDb::kHardOwnerRef: {
        const KvDbHandle handle(loadU64(value(8)));
        if (code > 4999) break;
        if (!isIdCode(code))
          b->storeHandle(handle);
        else if (database)
          b->storeObjectId(database->getObjectIdByHandle(handle));
        break;
      }
      case KvDb::kInt64:
        b->storeInt64(int64_t(loadU64(value(8))));
        break;
      case KvDb::kNone:
        break;
    }
    return b;
  }

  // The checks currentAsResBuf makes of the current item, building nothing: an item it would
  // not decode raises the same error here (one without a value kind eInvalidGroupCode, as the
  // whole chain's decoding does).
  void checkValue() const {
    const KvDb::DxfValueKind valueKind = kind();
    if (valueKind == KvDb::kNone) throw KvError(eInvalidGroupCode);
    // References above 4999 decode to buffers with no value.
    if (kvdbIsReferenceKind(valueKind) && code_ > 4999) return;
    (void)value(valueSize());
  }

 private:
  // The value of the current item, after checking that size bytes of it exist.
  const uint8_t* value(int32_t size) const {
    if (int64_t(pos_) + kHeaderSize + size > data_.length()) throw KvError_InvalidIndex();
    return data_.data() + pos_ + kHeaderSize;
  }
  int32_t remainingValueBytes() const { return data_.length() - pos_ - kHeaderSize; }

  // The current text's length, worked out once per position like the code and size.
  int32_t currentTextLength() const {
    if (textAt_ != pos_) {
      textLength_ = r15_ ? narrowTextLength() : wideTextLength();
      textAt_ = pos_;
    }
    return textLength_;
  }
  // R15 layout: 16-bit length, code page byte, the narrow bytes.
  int32_t narrowTextLength() const {
    const uint8_t* v = value(3);
    int64_t n = loadU16(v);
    // Writers of large xrecords let the 16-bit length of a long text wrap: while the two bytes
    // after the text are no group code, the text is taken to be 65536 bytes longer.
    if (kind() == KvDb::kString && data_.length() > kMaxTextLength) {
      for (;;) {
        const int64_t end = int64_t(pos_) + kHeaderSize + 3 + n;
        if (end + 2 > data_.length()) break;
        if (kvdbGroupCodeKind(int16_t(loadU16(data_.data() + end))) != KvDb::kNone) break;
        n += 0x10000;
      }
    }
    return int32_t(std::min<int64_t>(n, remainingValueBytes() - 3));
  }
  // R21 layout: 16-bit length in UTF-16 units, the units.
  int32_t wideTextLength() const {
    const int32_t n = loadU16(value(2));
    return std::min(n, (remainingValueBytes() - 2) / 2);
  }
  int32_t textValueSize() const {
    return r15_ ? 3 + currentTextLength() : 2 + 2 * currentTextLength();
  }
  // The narrow bytes of the current text when they are plain ASCII (kvrxIsPlainAscii), else
  // null (always for the R21 layout).
  const uint8_t* plainAsciiText(int32_t& length) const {
    if (!r15_) return nullptr;
    const int32_t n = currentTextLength();
    const uint8_t* bytes = value(3 + n) + 3;
    if (!kvrxIsPlainAscii(reinterpret_cast<const char*>(bytes), n)) return nullptr;
    length = n;
    return bytes;
  }
  void readTextInto(std::u16string& units) const {
    if (!r15_) {
      const int32_t n = currentTextLength();
      units.resize(size_t(n));
      copyUnits(value(2 + 2 * n) + 2, n, units.data());
      return;
    }
    int32_t n = 0;
    if (const uint8_t* ascii = plainAsciiText(n)) {
      units.resize(size_t(n));
      kvrxWidenPlainAsciiTo(reinterpret_cast<const char*>(ascii), n, units.data());
      return;
    }
    units.assign(readText().view());
  }
  KvString readText() const {
    const int32_t n = currentTextLength();
    if (!r15_) {
      const uint8_t* v = value(2 + 2 * n) + 2;
      KvString text;
      copyUnits(v, n, text.writableBufferOfLength(n));
      text.commitWritableBuffer(n);
      return text;
    }
    const uint8_t* v = value(3 + n);
    KvCodePage codePage = KvCodePage(v[2]);
    if (int32_t(codePage) >= kvCodePageCount) codePage = kvCodePageSystem;
    return n ? KvString(reinterpret_cast<const char*>(v + 3), n, codePage) : KvString();
  }
  // R21 units are stored little-endian.
  static void copyUnits(const uint8_t* from, int32_t n, KvChar* to) {
    if constexpr (std::endian::native == std::endian::little) {
      if (n > 0) std::memcpy(to, from, size_t(n) * sizeof(KvChar));
    } else {
      for (int32_t i = 0; i < n; ++i)
        to[i] = KvChar(loadU16(from + 2 * i));
    }
  }

  KvArray<uint8_t> data_;
  int32_t pos_ = 0;
  bool r15_;
};

namespace {

std::unique_ptr<KvDbXrecordIteratorImpl> cursorOver(const KvArray<uint8_t>& data, bool r15) {
  return std::make_unique<KvDbXrecordIteratorImpl>(data, r15);
}

// The writes the whole data chain makes to an id filer, whose writes of plain values do nothing:
// the same reference writes in the same order, each reference item alone made a result buffer.
// The data are checked whole first, as decoding the chain does before anything is written.
void writeReferencesOnly(const KvArray<uint8_t>& data, bool r15, KvDbDatabase* database,
                         KvDbDwgFiler& filer) {
  const auto cursor = cursorOver(data, r15);
  for (; !cursor->done(); cursor->next())
    cursor->checkValue();
  for (cursor->seek(0); !cursor->done(); cursor->next()) {
    const KvDb::DxfValueKind kind = cursor->kind();
    if (kvdbIsReferenceKind(kind) || kind == KvDb::kHandleText)
      kvdbWriteResBufToDwg(filer, *cursor->currentAsResBuf(database));
  }
  kvdbWriteResBufToDwg(filer, *KvResBuf::create(-1));
}

// --- encoding -------------------------------------------------------------------------------

// Appends one buffer as an item. Items the layout cannot hold are left out with their status.
KvResult appendItem(KvArray<uint8_t>& out, bool r15, const KvResBuf& b) {
  const int32_t code = b.groupCode();
  const KvDb::DxfValueKind kind = kvdbGroupCodeKind(code);
  const KvResult codeStatus = code < 1 || code > 4999 ? eInvalidGroupCode : eOk;
  if (kind == KvDb::kNone) return eInvalidGroupCode;
  if (kvdbIsReferenceKind(kind) && code > 4999) return codeStatus;
  switch (kind) {
    case KvDb::kSymbolName:
    case KvDb::kString:
    case KvDb::kXDataLayerName:
    case KvDb::kHandleText: {
      const KvString text = b.stringValue();
      if (r15) {
        const KvCodePage codePage = kvrxSystemCodePage();
        const KvAnsiString narrow(text, codePage);
        // A longer text would need a wrapped length, which readers can only guess back.
        if (narrow.length() > kMaxTextLength) return eStringTooLong;
        putU16(out, uint16_t(code));
        putU16(out, uint16_t(narrow.length()));
        out.pushBack(uint8_t(codePage));
        putBytes(out, narrow.c_str(), narrow.length());
      } else {
        if (text.length() > kMaxTextLength) return eStringTooLong;
        putU16(out, uint16_t(code));
        putU16(out, uint16_t(text.length()));
        for (KvChar c : text.view())
          putU16(out, uint16_t(c));
      }
      return codeStatus;
    }
    case KvDb::kBinaryChunk: {
      const KvBinaryData bytes = b.byteArrayValue();
      if (bytes.length() > kMaxChunkLength) return eInvalidInput;
      putU16(out, uint16_t(code));
      out.pushBack(uint8_t(bytes.length()));
      putBytes(out, bytes.data(), bytes.length());
      return codeStatus;
    }
    default:
      break;
  }
  putU16(out, uint16_t(code));
  switch (kind) {
    case KvDb::kBool:
      out.pushBack(b.boolValue() ? 1 : 0);
      break;
    case KvDb::kInt8:
      out.pushBack(b.int8Value());
      break;
    case KvDb::kInt16:
      putU16(out, uint16_t(b.int16Value()));
      break;
    case KvDb::kInt32:
      putU32(out, uint32_t(b.intValue()));
      break;
    case KvDb::kReal:
    case KvDb::kAngle:
      putU64(out, std::bit_cast<uint64_t>(b.doubleValue()));
      break;
    case KvDb::kPoint: {
      const KvGePoint3d p = b.point3dValue();
      putU64(out, std::bit_cast<uint64_t>(p.x));
      putU64(out, std::bit_cast<uint64_t>(p.y));
      putU64(out, std::bit_cast<uint64_t>(p.z));
      break;
    }
    case KvDb::kInt64:
      putU64(out, uint64_t(b.int64Value()));
      break;
    default:  // references
      putU64(out, b.handleValue().value());
      break;
  }
  return codeStatus;
}

int32_t itemSize(const KvResBuf& b, bool r15) {
  switch (kvdbGroupCodeKind(b.groupCode())) {
    case KvDb::kNone:
      return 0;
    case KvDb::kSymbolName:
    case KvDb::kString:
    case KvDb::kXDataLayerName:
    case KvDb::kHandleText: {
      const int32_t n = b.stringValue().length();
      return kHeaderSize + (r15 ? n + 3 : 2 * n + 2);
    }
    case KvDb::kBool:
    case KvDb::kInt8:
      return kHeaderSize + 1;
    case KvDb::kInt16:
      return kHeaderSize + 2;
    case KvDb::kInt32:
      return kHeaderSize + 4;
    case KvDb::kPoint:
      return kHeaderSize + 24;
    case KvDb::kBinaryChunk:
      return kHeaderSize + 1 + b.byteArrayValue().length();
    default:
      return kHeaderSize + 8;
  }
}

// Re-encodes data into the other layout item by item, up to the first item that does not
// decode.
KvArray<uint8_t> convertLayout(const KvArray<uint8_t>& data, bool fromR15, KvDbDatabase* database) {
  KvArray<uint8_t> out = KvArray<uint8_t>::constructWithCapacity(data.length() * 2 + 16);
  const auto cursor = cursorOver(data, fromR15);
  try {
    for (; !cursor->done(); cursor->next()) {
      const KvResBufPtr b = cursor->currentAsResBuf(database);
      if (!b) break;
      appendItem(out, !fromR15, *b);
    }
  } catch (const KvError&) {
    // What decoded is kept; the rest cannot be read in any layout.
  }
  return out;
}

bool writesR15Layout(KvDb::DwgVersion version) { return version <= KvDb::kDwgAC1018; }

void tellOwned(KvDbDwgFiler& filer, KvDbDatabase* database, KvDbHandle handle,
               KvDb::DxfValueKind kind) {
  const KvDbObjectId id = database->getObjectIdByHandle(handle);
  if (!id.isNull())
    filer.addReference(
        id, kind == KvDb::kSoftOwnerRef ? KvDb::kSoftOwnershipRef : KvDb::kHardOwnershipRef);
}

KvDbXrecordImpl* implOf(const KvDbXrecord* x) { return static_cast<KvDbXrecordImpl*>(x->impl()); }

// R15 data in the R21 layout; nullopt when some item does not decode or does not fit that layout.
// No item grows to more than twice its R15 size.
std::optional<KvArray<uint8_t>> r21LayoutOf(const KvArray<uint8_t>& r15, KvDbDatabase* database) {
  KvArray<uint8_t> wide;
  wide.resize(int32_t(std::min<int64_t>(int64_t(r15.length()) * 2, INT32_MAX)));
  int32_t used = 0;
  try {
    for (KvDbXrecordIteratorImpl cursor(r15); !cursor.done(); cursor.next()) {
      used = cursor.appendAsR21(wide, used, database);
      if (used < 0) return std::nullopt;
    }
  } catch (const KvError&) {
    return std::nullopt;
  }
  wide.resize(used);
  wide.setCapacity(used);
  return wide;
}

// Whether every item of R15 data decodes and reads alike in the R21 layout, whenever it is
// converted: no reference the conversion drops (codes above 4999) or looks up in the drawing (id
// codes), no text long enough to outgrow that layout. With owned given, the owned items are
// noted on the way.
bool readsAlikeInBothLayouts(const KvArray<uint8_t>& r15,
                             std::vector<std::pair<KvDbHandle, KvDb::DxfValueKind>>* owned) {
  try {
    for (KvDbXrecordIteratorImpl cursor(r15); !cursor.done(); cursor.next()) {
      cursor.checkValue();
      const KvDb::DxfValueKind kind = cursor.kind();
      if (kvdbIsReferenceKind(kind)) {
        const int32_t code = cursor.groupCode();
        if (code > 4999 || isIdCode(code)) return false;
        if (owned && kvdbIsOwnershipKind(kind)) owned->emplace_back(cursor.handle(), kind);
      } else if (kvdbIsTextKind(kind) && cursor.valueSize() - 3 > kMaxTextLength) {
        return false;
      }
    }
  } catch (const KvError&) {
    return false;
  }
  return true;
}

}  // namespace

// --- the iterator object --------------------------------------------------------------------

KV_RX_DEFINE_MEMBERS(KvDbXrecordIterator, KvRxObject, nullptr)

KvDbXrecordIterator::KvDbXrecordIterator(KvDbXrecordIteratorImpl* impl) : impl_(impl) {}
KvDbXrecordIterator::~KvDbXrecordIterator() { delete impl_; }
bool KvDbXrecordIterator::done() const { return impl_->done(); }
bool KvDbXrecordIterator::next() { return impl_->next(); }
int32_t KvDbXrecordIterator::groupCode() const { return impl_->groupCode(); }
KvResBufPtr KvDbXrecordIterator::currentAsResBuf(KvDbDatabase* database) const {
  return impl_->currentAsResBuf(database);
}

// --- the positioning cursor -----------------------------------------------------------------

KvDbXrecordIteratorEx::KvDbXrecordIteratorEx(const KvDbXrecord& xrecord) {
  xrecord.requireOpenForRead();
  KvDbXrecordImpl* x = implOf(&xrecord);
  x->settleLayout();
  impl_ = cursorOver(x->data_, x->r15Layout_);
}
KvDbXrecordIteratorEx::KvDbXrecordIteratorEx(std::unique_ptr<KvDbXrecordIteratorImpl> impl)
    : impl_(std::move(impl)) {}
KvDbXrecordIteratorEx KvDbXrecordIteratorEx::forValues(const KvDbXrecord& xrecord) {
  xrecord.requireOpenForRead();
  const KvDbXrecordImpl* x = implOf(&xrecord);
  return KvDbXrecordIteratorEx(cursorOver(x->data_, x->r15Layout_));
}
KvDbXrecordIteratorEx::KvDbXrecordIteratorEx(KvDbXrecordIteratorEx&&) noexcept = default;
KvDbXrecordIteratorEx& KvDbXrecordIteratorEx::operator=(KvDbXrecordIteratorEx&&) noexcept = default;
KvDbXrecordIteratorEx::~KvDbXrecordIteratorEx() = default;
bool KvDbXrecordIteratorEx::done() const { return impl_->done(); }
bool KvDbXrecordIteratorEx::next() { return impl_->next(); }
int32_t KvDbXrecordIteratorEx::position() const { return impl_->position(); }
void KvDbXrecordIteratorEx::seek(int32_t position) { impl_->seek(position); }
int32_t KvDbXrecordIteratorEx::groupCode() const { return impl_->groupCode(); }
uint32_t KvDbXrecordIteratorEx::currentRaw32() const { return impl_->raw32(); }

KvResBufPtr KvDbXrecordIteratorEx::current(KvDbDatabase* database) const {
  KvResBufPtr b = impl_->currentAsResBuf(database);
  if (!b) throw KvError(eInvalidGroupCode);
  return b;
}

KvString KvDbXrecordIteratorEx::currentString() const {
  if (kvdbIsTextKind(impl_->kind())) return impl_->text();
  return current()->stringValue();
}

bool KvDbXrecordIteratorEx::read(KvDbXrecordItem& item) { return impl_->readItem(item); }

KvDbHandle KvDbXrecordIteratorEx::currentHandle() const { return current()->handleValue(); }

void KvDbXrecordIteratorEx::removeItems(KvDbXrecord& xrecord, int32_t from, int32_t to) const {
  xrecord.requireOpenForRead();
  KvDbXrecordImpl* x = implOf(&xrecord);
  const KvArray<uint8_t>& walked = impl_->data();
  if (x->data_.length() != walked.length() || from < 0 || from > to || to > walked.length() ||
      (walked.length() && std::memcmp(x->data_.data(), walked.data(), size_t(walked.length()))))
    throw KvError_InvalidIndex();
  xrecord.requireOpenForWrite();
  if (from < to) x->data_.eraseRange(from, to);
}

// --- the xrecord ----------------------------------------------------------------------------

KvRxClass* KvDbXrecord::staticClass() { return kvdbBuiltinClass(kBuiltinNumber); }

KvRxClass* KvDbXrecord::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbXrecord::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbObject::extensionFor(requested);
}

KvDbXrecord::KvDbXrecord() : KvDbObject(new KvDbXrecordImpl()) {}

KvRxObjectPtr KvDbXrecord::newInstance() { return KvRxObjectPtr(new KvDbXrecord(), kvAdopt); }

KvSmartPtr<KvDbXrecord> KvDbXrecord::createInstance() {
  const KvRxObjectPtr object = kvdbCreateBuiltinObject(staticClass(), staticClass(), "KvDbXrecord");
  return KvSmartPtr<KvDbXrecord>(static_cast<KvDbXrecord*>(object.get()));
}

KvResBufPtr KvDbXrecord::dataChain(KvDbDatabase* database, KvResult* status) const {
  requireOpenForRead();
  KvDbXrecordImpl* x = implOf(this);
  x->settleLayout();
  if (status) *status = eOk;
  if (x->data_.isEmpty()) return nullptr;
  KvResBufPtr head;
  KvResBuf* tail = nullptr;
  const auto cursor = cursorOver(x->data_, x->r15Layout_);
  try {
    for (; !cursor->done(); cursor->next()) {
      KvResBufPtr b = cursor->currentAsResBuf(database);
      if (!b) throw KvError(eInvalidGroupCode);
      if (tail)
        tail = tail->linkNext(b.get()).get();
      else
        tail = (head = b).get();
    }
  } catch (const KvError& e) {
    if (!status) throw;
    *status = e.resultCode();
  }
  return head;
}

KvResult KvDbXrecordImpl::appendChain(const KvResBuf* chain) {
  settleLayout();
  int64_t total = data_.length();
  for (const KvResBuf* b = chain; b; b = b->nextInChain().get())
    total += itemSize(*b, r15Layout_);
  data_.reserve(int32_t(std::min<int64_t>(total, INT32_MAX)));
  KvResult result = eOk;
  for (const KvResBuf* b = chain; b; b = b->nextInChain().get()) {
    if (b->groupCode() == KvResBufCode::kNone) continue;
    const KvResult status = appendItem(data_, r15Layout_, *b);
    if (status != eOk) result = status;
  }
  return result;
}

KvResult KvDbXrecord::storeResBufChain(const KvResBuf* chain, KvDbDatabase*) {
  requireOpenForWrite();
  KvDbXrecordImpl* x = implOf(this);
  x->settleLayout();
  x->data_.clear();
  return x->appendChain(chain);
}

KvResult KvDbXrecord::appendResBufChain(const KvResBuf* chain, KvDbDatabase*) {
  requireOpenForWrite();
  return implOf(this)->appendChain(chain);
}

KvSmartPtr<KvDbXrecordIterator> KvDbXrecord::newIterator() const {
  requireOpenForRead();
  KvDbXrecordImpl* x = implOf(this);
  x->settleLayout();
  auto cursor = cursorOver(x->data_, x->r15Layout_);
  KvSmartPtr<KvDbXrecordIterator> it(new KvRxObjectImpl<KvDbXrecordIterator>(cursor.get()),
                                     kvAdopt);
  cursor.release();
  return it;
}

int32_t KvDbXrecord::cloningMode() const {
  requireOpenForRead();
  return implOf(this)->flags_ & KvDbXrecordImpl::kCloningModeBits;
}

void KvDbXrecord::setCloningMode(int32_t mode) {
  requireOpenForWrite();
  uint8_t& flags = implOf(this)->flags_;
  flags = uint8_t((flags & ~KvDbXrecordImpl::kCloningModeBits) |
                  (mode & KvDbXrecordImpl::kCloningModeBits));
}

bool KvDbXrecord::translatesReferences() const {
  requireOpenForRead();
  return (implOf(this)->flags_ & KvDbXrecordImpl::kTranslateReferences) != 0;
}

void KvDbXrecord::setTranslatesReferences(bool translate) {
  requireOpenForWrite();
  uint8_t& flags = implOf(this)->flags_;
  flags = translate ? uint8_t(flags | KvDbXrecordImpl::kTranslateReferences)
                    : uint8_t(flags & ~KvDbXrecordImpl::kTranslateReferences);
}

void KvDbXrecord::reportOwnedReferences(KvDbDwgFiler& filer) const {
  const KvDbXrecordImpl* x = implOf(this);
  KvDbDatabase* database = filer.database() ? filer.database() : owningDatabase();
  if (!database) return;
  const auto cursor = cursorOver(x->data_, x->r15Layout_);
  try {
    for (; !cursor->done(); cursor->next()) {
      const KvDb::DxfValueKind kind = cursor->kind();
      if (!kvdbIsOwnershipKind(kind)) continue;
      tellOwned(filer, database, cursor->currentAsResBuf(nullptr)->handleValue(), kind);
    }
  } catch (const KvError&) {
    // Owned objects stand before the first item that does not decode; the audit reports the
    // rest.
  }
}

void KvDbXrecord::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbObject::writeDwgFields(filer);
  KvDbXrecordImpl* x = implOf(this);
  x->settleLayout();
  const KvDb::FilerKind kind = filer.filerKind();
  KvDbDatabase* database = filer.database();
  if (kind > KvDb::kBagFiler && (x->flags_ & KvDbXrecordImpl::kTranslateReferences)) {
    if (kind == KvDb::kPurgeFiler) {
      const auto cursor = cursorOver(x->data_, x->r15Layout_);
      for (; !cursor->done(); cursor->next()) {
        const int32_t code = cursor->groupCode();
        const KvDb::DxfValueKind k = kvdbGroupCodeKind(code);
        if (k != KvDb::kHardPointerRef && !kvdbIsOwnershipKind(k)) continue;
        const KvResBufPtr b = cursor->currentAsResBuf(database);
        const KvDbObjectId id =
            isIdCode(code)
                ? b->objectIdValue(nullptr)
                : (database ? database->getObjectIdByHandle(b->handleValue()) : KvDbObjectId());
        if (k == KvDb::kHardPointerRef)
          filer.writeHardPointerRef(id);
        else if (k == KvDb::kSoftOwnerRef)
          filer.writeSoftOwnerRef(id);
        else
          filer.writeHardOwnerRef(id);
      }
      return;
    }
    // An id filer keeps references alone: a drawing-wide scan (the handle reclaim's) spent most
    // of its time turning every item of every xrecord into a result buffer.
    if (kind == KvDb::kIdScanFiler && dynamic_cast<KvIdFiler*>(&filer)) {
      writeReferencesOnly(x->data_, x->r15Layout_, database, filer);
      return;
    }
    for (KvResBufPtr b = dataChain(database); b; b = b->nextInChain())
      kvdbWriteResBufToDwg(filer, *b);
    kvdbWriteResBufToDwg(filer, *KvResBuf::create(-1));
    return;
  }
  const KvDb::DwgVersion version = filer.dwgVersion();
  const bool r15 = writesR15Layout(version);
  const KvArray<uint8_t> data =
      r15 == x->r15Layout_ ? x->data_ : convertLayout(x->data_, x->r15Layout_, database);
  if (kind == KvDb::kFileFiler) reportOwnedReferences(filer);
  filer.writeInt32(data.length());
  // Empty data is filed as one empty call, as the read takes it.
  int32_t done = 0;
  do {
    const int32_t n = std::min(kDataSlice, data.length() - done);
    filer.writeBytes(data.data() + done, uint32_t(n));
    done += n;
  } while (done < data.length());
  if (version >= KvDb::kDwgAC1500) filer.writeInt16(int16_t(cloningMode()));
}

void KvDbXrecord::readDwgFields(KvDbDwgFiler& filer) {
  KvDbObject::readDwgFields(filer);
  KvDbXrecordImpl* x = implOf(this);
  x->layoutPending_ = false;
  const KvDb::FilerKind kind = filer.filerKind();
  KvDbDatabase* database = filer.database();
  if (kind > KvDb::kBagFiler && (x->flags_ & KvDbXrecordImpl::kTranslateReferences)) {
    if (kind == KvDb::kPurgeFiler) return;
    KvResBufPtr head;
    KvResBuf* tail = nullptr;
    for (;;) {
      KvResBufPtr b = kvdbReadResBufFromDwg(filer);
      if (b->groupCode() == -1) break;
      if (tail)
        tail = tail->linkNext(b.get()).get();
      else
        tail = (head = b).get();
    }
    x->data_.clear();
    x->appendChain(head.get());
    return;
  }
  const KvDb::DwgVersion version = filer.dwgVersion();
  const int32_t size = filer.readInt32();
  if (size < 0) throw KvError_DwgObjectImproperlyRead();
  KvArray<uint8_t> data;
  if (size == 0) {
    uint8_t none = 0;
    filer.readBytes(&none, 0);
  }
  for (int32_t done = 0; done < size;) {
    const int32_t n = std::min(kDataSlice, size - done);
    data.resize(done + n);
    filer.readBytes(data.writableData() + done, uint32_t(n));
    done += n;
  }
  x->data_ = std::move(data);
  x->r15Layout_ = writesR15Layout(version);
  const int32_t mode = version >= KvDb::kDwgAC1500 ? filer.readInt16() : 1;
  x->flags_ = uint8_t((x->flags_ & ~KvDbXrecordImpl::kCloningModeBits) |
                      (mode & KvDbXrecordImpl::kCloningModeBits));
  const bool reportsOwned = kind == KvDb::kFileFiler;
  if (!x->r15Layout_) {
    if (reportsOwned) reportOwnedReferences(filer);
    return;
  }
  // Data that reads alike waits for its conversion; its owned objects are noted on the walk that
  // finds so, and told as reportOwnedReferences would tell them.
  KvDbDatabase* const ownerDatabase = database ? database : owningDatabase();
  std::vector<std::pair<KvDbHandle, KvDb::DxfValueKind>> owned;
  if (readsAlikeInBothLayouts(x->data_, reportsOwned && ownerDatabase ? &owned : nullptr)) {
    x->layoutPending_ = true;
    try {
      for (const auto& [handle, ownerKind] : owned)
        tellOwned(filer, ownerDatabase, handle, ownerKind);
    } catch (const KvError&) {
      // As in reportOwnedReferences: the objects after a failure are left to the audit.
    }
    return;
  }
  // The rest is converted now: an id code names an object of the drawing as it is at the read.
  if (reportsOwned) reportOwnedReferences(filer);
  if (std::optional<KvArray<uint8_t>> wide = r21LayoutOf(x->data_, database)) {
    x->data_ = std::move(*wide);
    x->r15Layout_ = false;
  }
}

void KvDbXrecordImpl::settleLayout() {
  if (!layoutPending_) return;
  layoutPending_ = false;
  // Data that reads alike holds no id code, so the drawing has no say in its conversion.
  if (std::optional<KvArray<uint8_t>> wide = r21LayoutOf(data_, nullptr)) {
    data_ = std::move(*wide);
    r15Layout_ = false;
  }
}

void KvDbXrecord::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbObject::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(u"AcDbXrecord"));
  const KvDb::DwgVersion version = filer.dwgVersion();
  const int32_t mode = cloningMode();
  if (version > KvDb::kDwgAC1014 && mode != 0) filer.writeInt8(280, int8_t(mode));
  KvDbDatabase* database = owningDatabase();
  const bool toFile = filer.filerKind() == KvDb::kFileFiler;
  for (KvResBufPtr b = dataChain(nullptr); b; b = b->nextInChain()) {
    const int32_t code = b->groupCode();
    const KvDb::DxfValueKind kind = kvdbGroupCodeKind(code);
    if (kind == KvDb::kString && toFile) {
      const KvString text = b->stringValue();
      if (text.length() > kDxfLongText) {
        if (KvDbHostAppServices* host = database ? database->hostServices() : nullptr)
          host->reportError(KvError_WithId(eStringTooLong, id(), KvString(u"AcDbXrecord")));
        for (int32_t at = 0; at < text.length(); at += kDxfTextSlice)
          filer.writeTagString(code, text.substring(at, kDxfTextSlice));
        continue;
      }
    }
    if (kvdbIsOwnershipKind(kind) &&
        (!database || database->getObjectIdByHandle(b->handleValue()).isNull()))
      continue;
    filer.writeResBuf(*b);
  }
}

KvResult KvDbXrecord::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(u"AcDbXrecord"))) return eOk;
  KvDbXrecordImpl* x = implOf(this);
  if (filer.dwgVersion() > KvDb::kDwgAC1014) {
    int32_t mode = 1;
    if (filer.nextGroupCode() == 280)
      mode = filer.readUInt8();
    else
      filer.pushBackItem();
    x->flags_ = uint8_t((x->flags_ & ~KvDbXrecordImpl::kCloningModeBits) |
                        (mode & KvDbXrecordImpl::kCloningModeBits));
  }
  x->data_.clear();
  x->r15Layout_ = false;
  x->layoutPending_ = false;
  while (!filer.atSubclassDataEnd()) {
    const KvResBufPtr b = filer.readResBuf();
    appendItem(x->data_, false, *b);
  }
  return eOk;
}

// --- save conversion ------------------------------------------------------------------------

bool KvDbXrecordImpl::fitsVersion(KvDb::DwgVersion version) const {
  const auto cursor = cursorOver(data_, r15Layout_);
  try {
    for (; !cursor->done(); cursor->next()) {
      const int32_t code = cursor->groupCode();
      if (code >= 160 && code <= 169) return false;
      if (version <= KvDb::kDwgAC1014 &&
          ((code >= 290 && code <= 299) || (code >= 370 && code <= 998)))
        return false;
      if (version == KvDb::kDwgAC1015 && code >= 420 && code <= 998) return false;
    }
  } catch (const KvError&) {
    return false;
  }
  return true;
}

KvDbXrecordImpl::DataCheck KvDbXrecordImpl::checkData(bool fix) {
  settleLayout();
  DataCheck found;
  const auto foreign = [](int32_t code) { return code < 1 || code > 4999; };
  // The end of the items that decode.
  int32_t decoded = 0;
  KvDbXrecordIteratorImpl cursor(data_, r15Layout_);
  for (; !cursor.done(); cursor.next()) {
    try {
      cursor.checkValue();
    } catch (const KvError& e) {
      found.failure = e.resultCode();
      break;
    }
    const int32_t code = cursor.groupCode();
    if (foreign(code) && found.foreignItems++ == 0) found.firstForeignCode = code;
    decoded = cursor.position() + kHeaderSize + cursor.valueSize();
  }
  if (!fix || found.clean()) return found;
  // What is kept decodes whole, so R15 data goes over to the R21 layout item by item, as data
  // that decodes does after a read.
  KvArray<uint8_t> kept;
  int32_t used = 0;
  bool wide = r15Layout_;
  // Copied items take no more room than they had.
  if (!wide) kept.resize(decoded);
  for (cursor.seek(0); cursor.position() < decoded; cursor.next()) {
    if (foreign(cursor.groupCode())) continue;
    if (wide) {
      const int32_t next = cursor.appendAsR21(kept, used, nullptr);
      if (next >= 0) {
        used = next;
        continue;
      }
      // A text too long for that layout: the items stay in the layout they have.
      wide = false;
      cursor.seek(0);
      kept.resize(decoded);
      used = 0;
      if (foreign(cursor.groupCode())) continue;
    }
    const int32_t at = cursor.position();
    const int32_t size = kHeaderSize + cursor.valueSize();
    std::memcpy(kept.writableData() + used, data_.data() + at, size_t(size));
    used += size;
  }
  kept.resize(used);
  data_ = std::move(kept);
  if (wide) r15Layout_ = false;
  return found;
}

void KvDbXrecordImpl::downgradeForSave(KvDbObject* self, int32_t format,
                                       KvDb::DwgVersion version) {
  // Converted once per save, like every object: a second visit finds the stub marked.
  if (const KvDbStub* stub = id_.stub())
    if (stub->hasFlag(KvDbStubFlags::kConvertedForSave)) return;
  // The object base's conversion runs first, where a bare xrecord conversion would skip it: the
  // xrecord's extension dictionary and what it holds are converted like any object's.
  KvDbObjectImpl::downgradeForSave(self, format, version);
  if (downgradeForSave(static_cast<KvDbXrecord*>(self), format, version) == eMakeMeProxy &&
      !self->id().isNull())
    kvdbSaveAsProxy(self, format, version);
}

KvResult KvDbXrecordImpl::downgradeForSave(KvDbXrecord* self, int32_t format,
                                           KvDb::DwgVersion version) {
  if (version <= KvDb::kDwgAC1009) return self->setErased(true);
  if (version > KvDb::kDwgAC1021 || format == kFileTypeDwg) return eOk;
  if (fitsVersion(version)) return eOk;
  KvDbDatabase* database = self->owningDatabase();
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (host && host->fetchSAVEROUNDTRIP()) return eMakeMeProxy;
  return self->setErased(true);
}
