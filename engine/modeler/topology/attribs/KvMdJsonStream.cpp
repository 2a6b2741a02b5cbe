#include "KvMdJsonStream.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "KvError.h"
#include "KvGeJsonSerializer.h"
#include "KvGeMatrix3d.h"
#include "KvJsonData.h"
#include "KvString.h"

namespace {

// The attribute's class name sits under "name"; a property of its own there would hide it.
void checkKey(const char* key) {
  if (key && std::strcmp(key, "name") == 0)
    throw KvError(eInvalidInput, "Properly \"name\" is reserved");
}

KvString decimalText(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
  return KvString(text, kvCodePageUtf8);
}

}  // namespace

void KvMdJsonStream::writeInt(const char* key, int32_t value) {
  checkKey(key);
  cursor_->addInt(key, value);
}

void KvMdJsonStream::writeBool(const char* key, bool value) {
  checkKey(key);
  cursor_->addBool(key, value);
}

void KvMdJsonStream::writeUInt32Text(const char* key, uint32_t value) {
  checkKey(key);
  cursor_->addString(key, decimalText(value));
}

void KvMdJsonStream::writeUInt64Text(const char* key, uint64_t value) {
  checkKey(key);
  cursor_->addString(key, decimalText(value));
}

void KvMdJsonStream::writeMatrix(const char* key, const KvGeMatrix3d& matrix) {
  checkKey(key);
  KvGeJsonSerializer(*cursor_).writeMatrix3d(key, matrix, false);
}

void KvMdJsonStream::beginArray(const char* key) {
  checkKey(key);
  cursor_->addArray(key);
}

int32_t KvMdJsonStream::readInt(const char* key) { return cursor_->getInt(key); }

bool KvMdJsonStream::readBool(const char* key) { return cursor_->getBool(key); }

uint64_t KvMdJsonStream::readDecimalText(const char* key, uint64_t largest) {
  checkKey(key);
  const KvString text = cursor_->getString(key);
  const int32_t n = text.length();
  if (n == 0) KvJsonData::throwReaderError(cursor_, "expected decimal digits, found \"\"");
  uint64_t value = 0;
  for (int32_t i = 0; i < n; ++i) {
    const KvChar c = text[i];
    const bool digit = c >= u'0' && c <= u'9';
    const uint64_t d = digit ? uint64_t(c - u'0') : 0;
    if (!digit || value > (largest - d) / 10) {
      const std::string shown(text.toAnsi());
      KvJsonData::throwReaderError(cursor_, "expected an unsigned decimal, found \"%s\"",
                                   shown.c_str());
    }
    value = value * 10 + d;
  }
  return value;
}

uint32_t KvMdJsonStream::readUInt32Text(const char* key) {
  return uint32_t(readDecimalText(key, UINT32_MAX));
}

uint64_t KvMdJsonStream::readUInt64Text(const char* key) {
  return readDecimalText(key, UINT64_MAX);
}

void KvMdJsonStream::readMatrix(const char* key, KvGeMatrix3d& matrix) {
  checkKey(key);
  KvGeJsonDeserializer(*cursor_).readMatrix3d(key, matrix);
}

int32_t KvMdJsonStream::enterArray(const char* key) { return cursor_->enterArray(key); }

void KvMdJsonStream::exitNode() { cursor_->exitNode(); }
