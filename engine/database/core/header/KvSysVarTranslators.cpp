#include "KvSysVarTranslators.h"

#include <cstdint>

#include "KvCodePageNames.h"
#include "KvDbDictionary.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvSysVarInfo.h"
#include "KvSysvarErrors.h"

namespace {

constexpr int32_t kBoolCode = 290;
constexpr int32_t kInt8Code = 280;
constexpr int32_t kIdCode = 330;

KvResBuf& requireBuffer(KvResBuf* value) {
  if (!value) throw KvError(eInvalidInput);
  return *value;
}

}  // namespace

void kvdbSysVarBoolTranslator(KvDbDatabase*, KvResBuf* value, int direction) {
  KvResBuf& buffer = requireBuffer(value);
  if (direction == kSysVarToStored) {
    const int16_t shown = buffer.int16Value();
    if (shown != 0 && shown != 1) throw kvdbInvalidSysvarIntRangeError(KvString(), 0, 1);
    buffer.changeTypeCode(kBoolCode);
    buffer.storeBool(shown == 1);
  } else {
    const bool stored = buffer.boolValue();
    buffer.changeTypeCode(KvResBufCode::kInt16);
    buffer.storeInt16(stored ? 1 : 0);
  }
}

void kvdbSysVarInt8Translator(KvDbDatabase*, KvResBuf* value, int direction) {
  KvResBuf& buffer = requireBuffer(value);
  if (direction == kSysVarToStored) {
    const uint16_t shown = uint16_t(buffer.int16Value());
    buffer.changeTypeCode(kInt8Code);
    buffer.storeInt8(int8_t(uint8_t(shown & 0xFF)));
  } else {
    const uint8_t stored = buffer.int8Value();
    buffer.changeTypeCode(KvResBufCode::kInt16);
    buffer.storeInt16(int16_t(stored));
  }
}

void kvdbSysVarCodePageTranslator(KvDbDatabase*, KvResBuf* value, int direction) {
  KvResBuf& buffer = requireBuffer(value);
  if (direction == kSysVarToStored) {
    // The stored form is the 16-bit number the getters of DWGCODEPAGE and SYSCODEPAGE give.
    const KvCodePage codePage = kvCodePageFromName(buffer.stringValue());
    buffer.changeTypeCode(KvResBufCode::kInt16);
    buffer.storeInt16(int16_t(codePage));
  } else {
    KvString name = kvCodePageName(KvCodePage(buffer.int16Value()));
    name.toUpper();
    buffer.changeTypeCode(KvResBufCode::kString);
    buffer.storeString(name);
  }
}

void kvdbSysVarTransparencyText(KvCmTransparency transparency, KvResBuf* value) {
  KvResBuf& buffer = requireBuffer(value);
  buffer.changeTypeCode(KvResBufCode::kString);
  KvString text;
  switch (transparency.method()) {
    case KvCmTransparency::kByLayer:
      text = KvString(u"ByLayer");
      break;
    case KvCmTransparency::kByBlock:
      text = KvString(u"ByBlock");
      break;
    case KvCmTransparency::kByAlpha: {
      // Rounded half away from zero; the product is never negative.
      const int percent = 100 - int(transparency.alphaFraction() * 100 + 0.5);
      text.setFormatted(u"%d", percent);
      break;
    }
    case 3:
      text = KvString(u".");
      break;
    default:
      break;
  }
  buffer.storeString(text);
}

void kvdbTranslateStyleValue(KvDbObjectId containerId, KvResBuf* value, int direction,
                             const KvChar* defaultName) {
  KvResBuf& buffer = requireBuffer(value);
  const KvDbDictionaryPtr container =
      KvDbDictionary::cast(containerId.openOrThrow(KvDb::openForReading, true).get());
  if (direction == kSysVarToStored) {
    const KvString name = buffer.stringValue();
    KvDbObjectId id;
    if (!name.isEmpty()) {
      id = container->idFor(name);
      if (id.isNull()) {
        const bool isDefault = defaultName && defaultName[0] && name == defaultName;
        if (!isDefault) throw KvError(eInvalidInput);
      }
    }
    buffer.changeTypeCode(kIdCode);
    buffer.storeObjectId(id);
  } else {
    const KvDbObjectId id = buffer.objectIdValue(containerId.owningDatabase());
    buffer.changeTypeCode(KvResBufCode::kString);
    KvString key = id.isNull() ? KvString() : container->keyOfId(id);
    if (key.isEmpty() && defaultName) key = KvString(defaultName);
    buffer.storeString(key);
  }
}
