// The dimension variables of a single dimension: its own override where it has one, otherwise
// its style's value. Overrides live in the "ACAD" extended data, in the list
//   1000 "DSTYLE", 1002 "{", (1070 group code, value)..., 1002 "}"
// keyed by the DIMSTYLE group code of each variable.
#include <vector>

#include "KvCmColor.h"
#include "KvDbDatabase.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimStyleTableRecordImpl.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbHostAppServices.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) \
  constexpr int16_t kCode##NAME = code;
#include "KvDbDimVarList.inc"

const KvChar kAcad[] = u"ACAD";
const KvChar kDstyle[] = u"DSTYLE";

// Extended-data codes of the override values.
constexpr int32_t kXdString = 1000;
constexpr int32_t kXdControl = 1002;
constexpr int32_t kXdHandle = 1005;
constexpr int32_t kXdReal = 1040;
constexpr int32_t kXdInt16 = 1070;
constexpr int32_t kXdInt32 = 1071;

bool isControl(const KvResBufPtr& item, const KvChar* text) {
  return item && item->groupCode() == kXdControl && item->stringValue() == text;
}

// The items of the "ACAD" extended data, 1001 item first; empty without any.
std::vector<KvResBufPtr> acadItems(const KvDbObject& object) {
  std::vector<KvResBufPtr> items;
  for (KvResBufPtr item = object.xDataFor(KvString(kAcad)); item; item = item->nextInChain())
    items.push_back(item);
  return items;
}

// The position of the "{" that opens the DSTYLE list; 0 when there is none.
size_t listStart(const std::vector<KvResBufPtr>& items) {
  for (size_t i = 0; i + 1 < items.size(); ++i) {
    if (items[i]->groupCode() == kXdString && items[i]->stringValue() == kDstyle &&
        isControl(items[i + 1], u"{"))
      return i + 1;
  }
  return 0;
}

// The position of the value item of the code's pair; 0 when the list lacks it.
size_t pairValue(const std::vector<KvResBufPtr>& items, size_t start, int16_t code) {
  for (size_t i = start + 1; i + 1 < items.size(); i += 2) {
    if (isControl(items[i], u"}")) break;
    if (items[i]->groupCode() == kXdInt16 && items[i]->int16Value() == code) return i + 1;
  }
  return 0;
}

KvResBufPtr overrideItem(const KvDbObject& object, int16_t code) {
  const std::vector<KvResBufPtr> items = acadItems(object);
  const size_t start = listStart(items);
  if (start == 0) return nullptr;
  const size_t at = pairValue(items, start, code);
  return at ? items[at] : nullptr;
}

void storeItems(KvDbObject& object, std::vector<KvResBufPtr>& items) {
  for (size_t i = 0; i + 1 < items.size(); ++i)
    items[i]->linkNext(items[i + 1].get());
  items.back()->linkNext(nullptr);
  if (KvDbDatabase* database = object.owningDatabase()) database->ensureRegApp(KvString(kAcad));
  object.setXData(items.front().get());
}

void storeOverride(KvDbObject& object, int16_t code, const KvResBufPtr& value) {
  std::vector<KvResBufPtr> items = acadItems(object);
  if (items.empty()) items.push_back(KvResBuf::createWithString(1001, kAcad));
  size_t start = listStart(items);
  if (start == 0) {
    items.push_back(KvResBuf::createWithString(kXdString, kDstyle));
    items.push_back(KvResBuf::createWithString(kXdControl, u"{"));
    start = items.size() - 1;
    items.push_back(KvResBuf::createWithString(kXdControl, u"}"));
  }
  if (const size_t at = pairValue(items, start, code)) {
    items[at] = value;
  } else {
    items.insert(items.begin() + std::ptrdiff_t(start) + 1,
                 {KvResBuf::createWithInt16(kXdInt16, code), value});
  }
  storeItems(object, items);
}

// Override values by kind; false for a value item of another kind.
bool readValue(const KvResBuf& item, KvDbDatabase*, double& out) {
  if (item.groupCode() < 1040 || item.groupCode() > 1042) return false;
  out = item.doubleValue();
  return true;
}
bool readValue(const KvResBuf& item, KvDbDatabase*, int16_t& out) {
  if (item.groupCode() != kXdInt16) return false;
  out = item.int16Value();
  return true;
}
bool readValue(const KvResBuf& item, KvDbDatabase*, uint8_t& out) {
  if (item.groupCode() != kXdInt16) return false;
  out = uint8_t(item.int16Value());
  return true;
}
bool readValue(const KvResBuf& item, KvDbDatabase*, int32_t& out) {
  if (item.groupCode() != kXdInt16 && item.groupCode() != kXdInt32) return false;
  out = item.groupCode() == kXdInt16 ? item.int16Value() : item.intValue();
  return true;
}
bool readValue(const KvResBuf& item, KvDbDatabase*, KvString& out) {
  if (item.groupCode() != kXdString) return false;
  out = item.stringValue();
  return true;
}
bool readValue(const KvResBuf& item, KvDbDatabase* database, KvDbObjectId& out) {
  if (item.groupCode() != kXdHandle || !database) return false;
  out = item.objectIdValue(database);
  return true;
}
bool readValue(const KvResBuf& item, KvDbDatabase*, KvCmColor& out) {
  // An index colour in a 16-bit item (0 ByBlock, 256 ByLayer), any other as its packed word.
  if (item.groupCode() == kXdInt16) {
    out = KvCmColor();
    out.setIndexColor(item.int16Value());
    return true;
  }
  if (item.groupCode() != kXdInt32) return false;
  out = KvCmColor();
  out.setPackedColor(uint32_t(item.intValue()));
  return true;
}

KvResBufPtr valueItem(double v) { return KvResBuf::createWithReal(kXdReal, v); }
KvResBufPtr valueItem(int16_t v) { return KvResBuf::createWithInt16(kXdInt16, v); }
KvResBufPtr valueItem(uint8_t v) { return KvResBuf::createWithInt16(kXdInt16, int16_t(v)); }
KvResBufPtr valueItem(int32_t v) { return KvResBuf::createWithInt16(kXdInt16, int16_t(v)); }
KvResBufPtr valueItem(const KvString& v) { return KvResBuf::createWithString(kXdString, v); }
KvResBufPtr valueItem(const KvDbObjectId& v) {
  KvResBufPtr item = KvResBuf::create(kXdHandle);
  item->storeObjectId(v);
  return item;
}
KvResBufPtr valueItem(const KvCmColor& v) {
  if (v.isIndexed() || v.followsLayer() || v.followsBlock())
    return KvResBuf::createWithInt16(kXdInt16, v.indexValue());
  KvResBufPtr item = KvResBuf::create(kXdInt32);
  item->storeInt32(int32_t(v.packedColor()));
  return item;
}

// The style record whose values an object without override uses: its own style, else the first
// style of its database; null when neither opens.
KvDbDimStyleTableRecordPtr styleOf(KvDbDatabase* database, KvDbObjectId style) {
  for (KvDbObjectId id : {style, kvdbFirstDimStyleId(database)}) {
    if (id.isNull()) continue;
    const KvSmartPtr<KvDbObject> object = id.open();
    if (KvDbDimStyleTableRecordPtr record = KvDbDimStyleTableRecord::query(object.get()))
      return record;
  }
  return nullptr;
}

void reportBadOverride(const KvDbObject& object, KvDbDatabase* database) {
  if (!database) return;
  if (KvDbHostAppServices* host = database->hostServices())
    host->reportWarningText(
        KvError_WithId(eInvalidDimStyleResBufData, object.id(), object.dynamicClass()->className())
            .description());
}

}  // namespace

// Getter: override, style, first style; a value of the wrong kind is reported and answered with
// the zero value. Setter: the style record's check under the variable's name (skipped while undo
// restores the object), then the override, even when it equals the style's value.
#define KV_DB_DIMSTYLE_ACCESSOR(Suffix, NAME, field, kind)                                       \
  KvDbDimVarKind::kind::Type KvDbDimOverrides::fetch##Suffix(const KvDbObject& object,           \
                                                             KvDbObjectId style) {               \
    KvDbDatabase* database = object.owningDatabase();                                            \
    KvDbDimVarKind::kind::Type value{};                                                          \
    if (const KvResBufPtr item = overrideItem(object, kCode##NAME)) {                            \
      if (readValue(*item, database, value)) return value;                                       \
      reportBadOverride(object, database);                                                       \
      return KvDbDimVarKind::kind::Type{};                                                       \
    }                                                                                            \
    if (const KvDbDimStyleTableRecordPtr record = styleOf(database, style))                      \
      return record->fetch##Suffix();                                                            \
    reportBadOverride(object, database);                                                         \
    return value;                                                                                \
  }                                                                                              \
  void KvDbDimOverrides::put##Suffix(KvDbObject& object, const KvDbDimVarKind::kind::Type& value) { \
    if (!object.isBeingUndone()) {                                                               \
      const KvDbDimStyleTableRecordPtr check = KvDbDimStyleTableRecord::createInstance();        \
      check->dimStyleImpl()->database_ = object.owningDatabase();                                \
      check->put##Suffix(value);                                                                 \
    }                                                                                            \
    object.requireOpenForWrite();                                                                \
    storeOverride(object, kCode##NAME, valueItem(value));                                        \
  }
#include "KvDbDimStyleAccessorList.inc"

#define KV_DB_DIMSTYLE_ACCESSOR(Suffix, NAME, field, kind)                                  \
  KvDbDimVarKind::kind::Type KvDbDimension::fetch##Suffix() const {                         \
    requireOpenForRead();                                                                   \
    return KvDbDimOverrides::fetch##Suffix(*this, dimensionImpl()->dimStyleId_);            \
  }                                                                                         \
  void KvDbDimension::put##Suffix(const KvDbDimVarKind::kind::Type& value) {                \
    KvDbDimOverrides::put##Suffix(*this, value);                                            \
  }
#include "KvDbDimStyleAccessorList.inc"

void kvdbAddDimOverrideReferences(const KvDbDimension& dimension, KvDbDwgFiler& filer) {
  KvDbDatabase* database = dimension.dimensionImpl()->database_;
  if (!database) return;
  const std::vector<KvResBufPtr> items = acadItems(dimension);
  const size_t start = listStart(items);
  if (start == 0) return;
  for (int16_t code = 340; code <= 347; ++code) {
    const size_t at = pairValue(items, start, code);
    KvDbObjectId id;
    if (at && readValue(*items[at], database, id) && !id.isNull())
      filer.addReference(id, KvDb::kHardPointerReference);
  }
}

KvResBufPtr KvDbDimOverrides::overrideValue(const KvDbObject& object, int16_t code) {
  return overrideItem(object, code);
}

void KvDbDimOverrides::removeOverride(KvDbObject& object, int16_t code) {
  std::vector<KvResBufPtr> items = acadItems(object);
  const size_t start = listStart(items);
  if (start == 0) return;
  const size_t at = pairValue(items, start, code);
  if (at == 0) return;
  items.erase(items.begin() + std::ptrdiff_t(at) - 1, items.begin() + std::ptrdiff_t(at) + 1);
  storeItems(object, items);
}

void KvDbDimOverrides::writeOverrideList(KvDbObject& object, int16_t code,
                                         const KvResBufPtr& value) {
  storeOverride(object, code, value);
}
