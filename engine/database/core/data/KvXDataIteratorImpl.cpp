#include "KvXDataIteratorImpl.h"

#include <cstring>

#include "KvAnsiString.h"
#include "KvCodePageTable.h"
#include "KvNarrowTextCut.h"
#include "KvRaise.h"

namespace {

constexpr uint8_t kFill = 0xCD;

enum class Kind { kNone, kText, kBrace, kHandle, kBinary, kPoint, kReal, kInt16, kInt32 };

Kind kindOf(int32_t code) {
  if (code == 1000 || code == 1001) return Kind::kText;
  if (code == 1002) return Kind::kBrace;
  if (code == 1003 || code == 1005) return Kind::kHandle;
  if (code == 1004) return Kind::kBinary;
  if (code >= 1010 && code <= 1013) return Kind::kPoint;
  if ((code >= 1020 && code <= 1023) || (code >= 1030 && code <= 1033) ||
      (code >= 1040 && code <= 1042))
    return Kind::kReal;
  if (code == 1070) return Kind::kInt16;
  if (code == 1071) return Kind::kInt32;
  return Kind::kNone;
}

uint16_t loadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void storeU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

[[noreturn]] void badItem() { kvThrowError(eInvalidGroupCode); }

// "}" as the first character closes a group; anything else opens one.
uint8_t braceByte(const KvString& text) { return !text.isEmpty() && text[0] == u'}' ? 1 : 0; }

}  // namespace

// --- the cursor --------------------------------------------------------------------------------

int32_t KvXDataIteratorImpl::groupCode() const {
  if (done()) kvThrowError(eInvalidIndex);
  return 1000 + items_[pos_];
}

void KvXDataIteratorImpl::setGroupCode(int32_t code) {
  if (code < 1000 || code > 1255) kvThrowError(eInvalidGroupCode);
  if (done()) kvThrowError(eInvalidIndex);
  items_.writableAt(pos_) = uint8_t(code - 1000);
}

int32_t KvXDataIteratorImpl::itemSize() const {
  const int32_t code = groupCode();
  const int32_t available = items_.length() - pos_ - 1;
  const int32_t size = valueSizeOf(code, items_.data() + pos_ + 1, available);
  if (size > available) badItem();
  return size;
}

int32_t KvXDataIteratorImpl::valueSizeOf(int32_t code, const uint8_t* value,
                                         int32_t available) const {
  switch (kindOf(code)) {
    case Kind::kText:
      if (available < 2) badItem();
      return loadU16(value) + 3;
    case Kind::kBrace:
      return 1;
    case Kind::kBinary:
      if (available < 1) badItem();
      return value[0] + 1;
    case Kind::kPoint:
      return 24;
    case Kind::kInt16:
      return 2;
    case Kind::kInt32:
      return 4;
    case Kind::kHandle:
    case Kind::kReal:
      return 8;
    default:
      badItem();
  }
}

void KvXDataIteratorImpl::next() { pos_ += headerSize() + itemSize(); }

const uint8_t* KvXDataIteratorImpl::value() const {
  if (done()) kvThrowError(eInvalidIndex);
  return items_.data() + pos_ + 1;
}

const uint8_t* KvXDataIteratorImpl::requireValue(int32_t size) const {
  if (done()) kvThrowError(eInvalidIndex);
  if (size > items_.length() - pos_ - 1) badItem();
  return items_.data() + pos_ + 1;
}

uint8_t* KvXDataIteratorImpl::makeRoom(int32_t size) {
  if (size < 0) kvThrowError(eInvalidInput);
  if (done()) {
    const int32_t at = items_.length();
    items_.resize(at + headerSize() + size, kFill);
    pos_ = at;
  } else {
    const int32_t current = itemSize();
    const int32_t valueAt = pos_ + headerSize();
    if (size > current) {
      KvArray<uint8_t> fill = KvArray<uint8_t>::constructWithCapacity(size - current);
      fill.resize(size - current, kFill);
      items_.insertRange(valueAt + current, fill.begin(), fill.end());
    } else if (size < current) {
      items_.eraseRange(valueAt + size, valueAt + current);
    }
  }
  return items_.writableData() + pos_ + headerSize();
}

void KvXDataIteratorImpl::putItem(int32_t code, const void* bytes, int32_t size) {
  if (code < 1000 || code > 1255) kvThrowError(eInvalidGroupCode);
  uint8_t* v = makeRoom(size);
  if (size) std::memcpy(v, bytes, size_t(size));
  setGroupCode(code);
}

// --- Release 13 to 2004 -------------------------------------------------------------------

KvString KvXDataIteratorImpl::readText() const {
  if (groupCode() == 1002) return KvString(*requireValue(1) == 0 ? u"{" : u"}");
  const uint8_t* v = requireValue(3);
  const int32_t n = loadU16(v);
  requireValue(3 + n);
  KvCodePage codePage = KvCodePage(v[2]);
  if (int32_t(codePage) >= kvCodePageCount) codePage = kvCodePageSystem;
  return n ? KvString(reinterpret_cast<const char*>(v + 3), n, codePage) : KvString();
}

void KvXDataIteratorImpl::writeText(int32_t code, const KvString& text) {
  if (code == 1002) {
    const uint8_t b = braceByte(text);
    putItem(code, &b, 1);
    return;
  }
  const KvCodePage codePage = kvrxSystemCodePage();
  const KvAnsiString narrow(text, codePage);
  const int32_t n = narrow.length();
  // The length field is 16 bits: a longer text cannot be stored without losing its end.
  if (n > 0xFFFF) kvThrowError(eInvalidInput);
  KvArray<uint8_t> bytes = KvArray<uint8_t>::constructWithCapacity(n + 3);
  bytes.resize(n + 3);
  uint8_t* b = bytes.writableData();
  storeU16(b, uint16_t(n));
  b[2] = uint8_t(codePage);
  if (n) std::memcpy(b + 3, narrow.c_str(), size_t(n));
  putItem(code, b, n + 3);
}

KvDbHandle KvXDataIteratorImpl::readHandle() const {
  const uint8_t* v = requireValue(8);
  uint64_t h = 0;
  for (int i = 0; i < 8; ++i)
    h = h << 8 | v[i];
  return KvDbHandle(h);
}

void KvXDataIteratorImpl::writeHandle(int32_t code, KvDbHandle handle) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i)
    b[i] = uint8_t(handle.value() >> (56 - 8 * i));
  putItem(code, b, 8);
}

// --- Release 2007 and later ----------------------------------------------------------------

int32_t KvXDataR21IteratorImpl::valueSizeOf(int32_t code, const uint8_t* value,
                                            int32_t available) const {
  if (kindOf(code) != Kind::kText) return KvXDataIteratorImpl::valueSizeOf(code, value, available);
  if (available < 2) badItem();
  return 2 * loadU16(value) + 2;
}

KvString KvXDataR21IteratorImpl::readText() const {
  if (groupCode() == 1002) return KvXDataIteratorImpl::readText();
  const uint8_t* v = requireValue(2);
  const int32_t n = loadU16(v);
  v = requireValue(2 + 2 * n);
  if (n == 0) return KvString();
  KvString text;
  KvChar* units = text.writableBufferOfLength(n);
  for (int32_t i = 0; i < n; ++i)
    units[i] = KvChar(loadU16(v + 2 + 2 * i));
  return text;
}

void KvXDataR21IteratorImpl::writeText(int32_t code, const KvString& text) {
  if (code == 1002) {
    KvXDataIteratorImpl::writeText(code, text);
    return;
  }
  const int32_t n = text.charCount();
  if (n > 0xFFFF) kvThrowError(eInvalidInput);
  KvArray<uint8_t> bytes = KvArray<uint8_t>::constructWithCapacity(2 + 2 * n);
  bytes.resize(2 + 2 * n);
  uint8_t* b = bytes.writableData();
  storeU16(b, uint16_t(n));
  const KvChar* units = text.wideText();
  for (int32_t i = 0; i < n; ++i)
    storeU16(b + 2 + 2 * i, uint16_t(units[i]));
  putItem(code, b, 2 + 2 * n);
}

// --- Release 12 ----------------------------------------------------------------------------

int32_t KvDwgR12XDataIteratorImpl::valueSizeOf(int32_t code, const uint8_t* value,
                                               int32_t available) const {
  if (code == 1001 || code == 1003) return 2;
  if (code == 1000) {
    if (available < 1) badItem();
    return value[0] + 1;
  }
  return KvXDataIteratorImpl::valueSizeOf(code, value, available);
}

KvString KvDwgR12XDataIteratorImpl::readText() const {
  const int32_t code = groupCode();
  if (code == 1002) return KvXDataIteratorImpl::readText();
  if (code == 1001) {
    const int32_t index = loadU16(requireValue(2));
    if (!tables_ || index >= tables_->applicationCount()) kvThrowError(eInvalidIndex);
    return tables_->applicationName(index);
  }
  const uint8_t* v = requireValue(1);
  const int32_t n = v[0];
  requireValue(1 + n);
  return n ? KvString(reinterpret_cast<const char*>(v + 1), n, codePage_) : KvString();
}

void KvDwgR12XDataIteratorImpl::writeText(int32_t code, const KvString& text) {
  if (code == 1002) {
    KvXDataIteratorImpl::writeText(code, text);
    return;
  }
  if (code == 1001) {
    const int32_t index = tables_ ? tables_->applicationIndex(text) : -1;
    uint8_t b[2];
    storeU16(b, uint16_t(index < 0 || index > 0xFFFF ? 0 : index));
    putItem(code, b, 2);
    return;
  }
  const KvAnsiString narrow(text, codePage_);
  // The length is one byte: a longer text keeps the whole characters that fit.
  const int32_t n = kvrxNarrowTextCut(narrow.c_str(), narrow.length(), kMaxTextBytes, codePage_);
  uint8_t b[1 + kMaxTextBytes];
  b[0] = uint8_t(n);
  if (n) std::memcpy(b + 1, narrow.c_str(), size_t(n));
  putItem(code, b, 1 + n);
}

KvDbHandle KvDwgR12XDataIteratorImpl::readHandle() const {
  if (groupCode() != 1003) return KvXDataIteratorImpl::readHandle();
  const int32_t index = loadU16(requireValue(2));
  return tables_ ? tables_->layerHandle(index) : KvDbHandle();
}

void KvDwgR12XDataIteratorImpl::writeHandle(int32_t code, KvDbHandle handle) {
  if (code != 1003) {
    KvXDataIteratorImpl::writeHandle(code, handle);
    return;
  }
  const int32_t index = tables_ ? tables_->layerIndex(handle) : -1;
  uint8_t b[2];
  storeU16(b, uint16_t(index < 0 || index > 0xFFFF ? 0 : index));
  putItem(code, b, 2);
}
