#include "KvSysVarTranslators.h"

#include <cstdint>

#include "KvCodePageNames.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbStandardMlineStyle.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbUnitsFormatter.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvSysVarInfo.h"
#include "KvSysvarErrors.h"
#include "KvTextConversion.h"

namespace {

constexpr int32_t kBoolCode = 290;
constexpr int32_t kInt8Code = 280;
constexpr int32_t kIdCode = 330;

KvResBuf& requireBuffer(KvResBuf* value) {
  if (!value) throw KvError(eInvalidInput);
  return *value;
}

KvDbDatabase& requireDatabase(KvDbDatabase* database) {
  if (!database) throw KvError(eNoDatabase);
  return *database;
}

// The id of the record named exactly so, or null when there is none or it is erased.
KvDbObjectId liveRecord(const KvDbSymbolTable& table, const KvString& name) {
  const KvDbObjectId id = table.fetchRecordId(name);
  return id.isNull() || id.objectErased() ? KvDbObjectId() : id;
}

const KvChar* viewStyleDefaultName(KvDbDatabase& database) {
  return database.fetchMEASUREMENT() == 1 ? u"Metric50" : u"Imperial24";
}

// How many code units the character at text[i] takes: an escape of a character counts as one.
size_t characterLength(const KvChar* text, size_t available) {
  if (kvrxIsUnicodeEscape(text, available)) return 7;  // \U+XXXX
  if (kvrxIsMbcsEscape(text, available)) return 8;     // \M+nXXXX
  return 1;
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

void kvdbSysVarDictionaryTranslator(KvDbObjectId containerId, KvResBuf* value, int direction,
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

void kvdbSysVarSymbolTableTranslator(KvDbObjectId tableId, KvResBuf* value, int direction,
                                     const KvChar* specialName) {
  KvResBuf& buffer = requireBuffer(value);
  if (direction == kSysVarToStored) {
    const KvSmartPtr<KvDbSymbolTable> table =
        KvDbSymbolTable::cast(tableId.openOrThrow(KvDb::openForReading).get());
    const KvString name = buffer.stringValue();
    KvDbObjectId id;
    if (!specialName || !(name == specialName)) {
      id = liveRecord(*table, name);
      if (id.isNull()) throw KvError(eInvalidInput);
    }
    buffer.changeTypeCode(kIdCode);
    buffer.storeObjectId(id);
  } else {
    const KvDbObjectId id = buffer.objectIdValue(tableId.owningDatabase());
    KvString name;
    if (id.isNull()) {
      if (specialName) name = KvString(specialName);
    } else {
      name = kvdbRecordNameOf(id);
    }
    buffer.changeTypeCode(KvResBufCode::kString);
    buffer.storeString(name);
  }
}

void kvdbSysVarTextStyleTranslator(KvDbDatabase* database, KvResBuf* value, int direction) {
  kvdbSysVarSymbolTableTranslator(requireDatabase(database).textStyleTableId(), value, direction,
                                  nullptr);
}

void kvdbSysVarLayerTranslator(KvDbDatabase* database, KvResBuf* value, int direction) {
  kvdbSysVarSymbolTableTranslator(requireDatabase(database).layerTableId(), value, direction,
                                  nullptr);
}

void kvdbSysVarLinetypeTranslator(KvDbDatabase* database, KvResBuf* value, int direction) {
  kvdbSysVarSymbolTableTranslator(requireDatabase(database).linetypeTableId(), value, direction,
                                  nullptr);
}

void kvdbSysVarDimStyleTranslator(KvDbDatabase* database, KvResBuf* value, int direction) {
  kvdbSysVarSymbolTableTranslator(requireDatabase(database).dimStyleTableId(), value, direction,
                                  nullptr);
}

void kvdbSysVarUcsTranslator(KvDbDatabase* database, KvResBuf* value, int direction) {
  kvdbSysVarSymbolTableTranslator(requireDatabase(database).ucsTableId(), value, direction, u".");
}

void kvdbSysVarArrowBlockTranslator(KvDbDatabase* database, KvResBuf* value, int direction) {
  const KvDbObjectId blocks = requireDatabase(database).blockTableId();
  KvResBuf& buffer = requireBuffer(value);
  if (direction == kSysVarToStored) {
    // The shown form drops one leading underscore, so a typed name that no block has exactly may
    // be such a shortened name: it is taken back with the underscore when that block exists.
    const KvString name = buffer.stringValue();
    if (!name.isEmpty() && name[0] != u'_' && !(name == u".")) {
      const KvSmartPtr<KvDbSymbolTable> table =
          KvDbSymbolTable::cast(blocks.openOrThrow(KvDb::openForReading).get());
      if (liveRecord(*table, name).isNull()) {
        const KvDbObjectId underscored = liveRecord(*table, KvString(u"_") + name);
        if (!underscored.isNull()) {
          buffer.changeTypeCode(kIdCode);
          buffer.storeObjectId(underscored);
          return;
        }
      }
    }
    kvdbSysVarSymbolTableTranslator(blocks, value, direction, u".");
    return;
  }
  kvdbSysVarSymbolTableTranslator(blocks, value, direction, u".");
  const KvString shown = buffer.stringValue();
  if (shown.length() > 1 && shown[0] == u'_' && shown[1] != u'_')
    buffer.storeString(shown.substring(1));
}

void kvdbSysVarMlineStyleTranslator(KvDbDatabase* database, KvResBuf* value, int direction) {
  KvDbDatabase& db = requireDatabase(database);
  KvResBuf& buffer = requireBuffer(value);
  if (direction == kSysVarToStored) {
    const KvDbDictionaryPtr styles = KvDbDictionary::cast(
        db.mlineStyleDictionaryId(true).openOrThrow(KvDb::openForReading).get());
    const KvString name = buffer.stringValue();
    KvResult status = eOk;
    const KvDbObjectId id = styles->idFor(name, &status);
    buffer.changeTypeCode(kIdCode);
    buffer.storeObjectId(status == eOk ? id : KvDbObjectId());
  } else {
    const KvDbObjectId id = buffer.objectIdValue(&db);
    const KvDbObjectPtr style = id.openOrThrow(KvDb::openForReading);
    const auto* source = dynamic_cast<const KvDbStandardMlineStyleSource*>(style.get());
    if (!source || !kvdbIsMlineStyle(style.get()))
      kvrxThrowNotThatKindOfClass(style->dynamicClass(), KvDbObject::staticClass());
    buffer.changeTypeCode(KvResBufCode::kString);
    buffer.storeString(source->styleName());
  }
}

void kvdbSysVarMaterialTranslator(KvDbDatabase* database, KvResBuf* value, int direction) {
  kvdbSysVarDictionaryTranslator(requireDatabase(database).materialDictionaryId(true), value,
                                 direction, nullptr);
}

void kvdbSysVarVisualStyleTranslator(KvDbDatabase* database, KvResBuf* value, int direction) {
  kvdbSysVarDictionaryTranslator(requireDatabase(database).visualStyleDictionaryId(true), value,
                                 direction, nullptr);
}

void kvdbSysVarTableStyleTranslator(KvDbDatabase* database, KvResBuf* value, int direction) {
  kvdbSysVarDictionaryTranslator(requireDatabase(database).tableStyleDictionaryId(true), value,
                                 direction, u"Standard");
}

void kvdbSysVarMLeaderStyleTranslator(KvDbDatabase* database, KvResBuf* value, int direction) {
  kvdbSysVarDictionaryTranslator(requireDatabase(database).mleaderStyleDictionaryId(true), value,
                                 direction, u"Standard");
}

void kvdbSysVarDetailViewStyleTranslator(KvDbDatabase* database, KvResBuf* value, int direction) {
  KvDbDatabase& db = requireDatabase(database);
  kvdbSysVarDictionaryTranslator(db.detailViewStyleDictionaryId(true), value, direction,
                                 viewStyleDefaultName(db));
}

void kvdbSysVarSectionViewStyleTranslator(KvDbDatabase* database, KvResBuf* value, int direction) {
  KvDbDatabase& db = requireDatabase(database);
  kvdbSysVarDictionaryTranslator(db.sectionViewStyleDictionaryId(true), value, direction,
                                 viewStyleDefaultName(db));
}

void kvdbSysVarDecimalSeparatorTranslator(KvDbDatabase* database, KvResBuf* value, int direction) {
  requireDatabase(database);
  KvResBuf& buffer = requireBuffer(value);
  if (direction == kSysVarToStored) {
    const KvString text = buffer.stringValue();
    const size_t length = size_t(text.length());
    if (length == 0) throw KvError(eInvalidInput);
    const size_t first = characterLength(text.c_str(), length);
    if (first != length) throw KvError(eInvalidInput);
    const KvString decoded = first == 1 ? text : kvrxDecodeCharEscapes(text);
    if (decoded.length() != 1) throw KvError(eInvalidInput);
    buffer.changeTypeCode(KvResBufCode::kInt16);
    buffer.storeInt16(int16_t(decoded[0]));
  } else {
    const KvChar code = KvChar(uint16_t(buffer.int16Value()));
    const KvChar text[2] = {code, 0};
    buffer.changeTypeCode(KvResBufCode::kString);
    buffer.storeString(KvString(text));
  }
}

void kvdbSysVarColorTranslator(KvDbDatabase*, KvResBuf* value, int direction) {
  KvResBuf& buffer = requireBuffer(value);
  if (direction == kSysVarToStored) {
    const KvCmColor color = KvDbUnitsFormatterImpl::parseColor(buffer.stringValue());
    buffer.changeTypeCode(KvResBufCode::kColor);
    buffer.storeColor(color);
  } else {
    const KvCmColor color = buffer.colorValue();
    buffer.changeTypeCode(KvResBufCode::kString);
    buffer.storeString(KvDbUnitsFormatterImpl::formatColor(color));
  }
}
