// The dimension variables of a single object: its own override where it has one, otherwise its
// style's value, otherwise the default of the drawing's measurement system.
#include <type_traits>
#include <vector>

#include "KvCmColor.h"
#include "KvDbArrowheads.h"
#include "KvDbDatabase.h"
#include "KvDbDimOverrideItems.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimStyleOverrideList.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvDbDimVarSetters.h"
#include "KvDbDimension.h"
#include "KvDbDimensionImpl.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbEntityImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbHostAppServices.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvSysvarErrors.h"

namespace Items = KvDbDimOverrideItems;
namespace Kind = KvDbDimVarKind;

// --- the "ACAD" items ----------------------------------------------------------------------------

namespace KvDbDimOverrideItems {

namespace {
const KvChar kAcad[] = u"ACAD";
const KvChar kDstyle[] = u"DSTYLE";
}  // namespace

bool isControl(const KvResBuf* item, const char16_t* text) {
  return item && item->groupCode() == kControl && item->stringValue() == text;
}

std::vector<KvResBufPtr> acadItems(const KvDbObject& object) {
  std::vector<KvResBufPtr> items;
  for (KvResBufPtr item = object.xDataFor(KvString(kAcad)); item; item = item->nextInChain())
    items.push_back(item);
  return items;
}

size_t listStart(const std::vector<KvResBufPtr>& items) {
  for (size_t i = 1; i + 1 < items.size(); ++i) {
    if (items[i]->groupCode() == kString && items[i]->stringValue() == kDstyle &&
        isControl(items[i + 1].get(), u"{"))
      return i + 1;
  }
  // Without the marker the first brace group is the list, as files written without it hold it:
  // ignoring it would hide its pairs behind the list the next write adds. A marked list is
  // preferred, because a brace group of others may stand before it.
  for (size_t i = 1; i < items.size(); ++i)
    if (isControl(items[i].get(), u"{")) return i;
  return 0;
}

size_t listEnd(const std::vector<KvResBufPtr>& items, size_t start) {
  for (size_t i = start + 1; i < items.size(); ++i)
    if (isControl(items[i].get(), u"}")) return i;
  return items.size() - 1;
}

void storeItems(KvDbObject& object, std::vector<KvResBufPtr>& items) {
  for (size_t i = 0; i + 1 < items.size(); ++i)
    items[i]->linkNext(items[i + 1].get());
  items.back()->linkNext(nullptr);
  if (KvDbDatabase* database = object.owningDatabase()) database->ensureRegApp(KvString(kAcad));
  object.setXData(items.front().get());
}

}  // namespace KvDbDimOverrideItems

namespace {

#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) \
  constexpr int32_t kCode##NAME = code;
#include "KvDbDimVarList.inc"

enum DimVarPosition : int32_t {
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metric) k##NAME,
#include "KvDbDimVarList.inc"
};

// Older file versions keep the arrow blocks by name under the code of the handle form less this.
constexpr int32_t kLegacyArrowOffset = 337;

// The position of the value item of the code's pair, walking as findPairValue; 0 when the walk
// does not reach one.
size_t pairValue(const std::vector<KvResBufPtr>& items, size_t start, int32_t code) {
  for (size_t i = start + 1; i + 1 < items.size(); i += 2) {
    if (items[i]->groupCode() != Items::kInt16 || Items::isControl(items[i + 1].get(), u"}"))
      return 0;
    if (items[i]->int16Value() == code) return i + 1;
  }
  return 0;
}

const KvDbDimVarSet& metricDefaults() {
  static const KvDbDimVarSet defaults = [] {
    KvDbDimVarSet set;
    set.setDefaults(1);
    return set;
  }();
  return defaults;
}

// The style record a value comes from: the style id when it opens as a dimension style, else the
// first style of the database; null when neither does.
KvDbDimStyleTableRecordPtr styleRecord(const KvDbObjectId& style, KvDbDatabase* database) {
  if (!style.isNull())
    if (KvDbDimStyleTableRecordPtr record = KvDbDimStyleTableRecord::query(style.open().get()))
      return record;
  if (!database) return nullptr;
  const KvDbObjectId first = kvdbFirstDimStyleId(database);
  // A drawing without any dimension style answers defaults rather than stopping whatever
  // reads the dimension.
  if (first.isNull()) return nullptr;
  const KvSmartPtr<KvDbObject> object = first.openOrThrow();
  KvDbDimStyleTableRecordPtr record = KvDbDimStyleTableRecord::query(object.get());
  if (!record)
    throw KvError_NotThatKindOfClass(object->dynamicClass(),
                                     KvDbDimStyleTableRecord::staticClass());
  return record;
}

KvDbDatabase* getterDatabase(const KvDbObjectId& style, const KvDbObject& object) {
  return !style.isNull() ? style.owningDatabase() : object.owningDatabase();
}

template <class K>
bool readItem(typename K::Type& out, const KvResBuf* item, KvDbDatabase* database) {
  if constexpr (std::is_same_v<K, Kind::Real>) {
    return kvdbReadDoubleValue(out, item);
  } else if constexpr (std::is_same_v<K, Kind::Int16>) {
    int32_t value = 0;
    if (!kvdbReadInt16Value(value, item)) return false;
    out = int16_t(value);
    return true;
  } else if constexpr (std::is_same_v<K, Kind::Int8>) {
    return kvdbReadInt8Value(out, item);
  } else if constexpr (std::is_same_v<K, Kind::Flag>) {
    return kvdbReadBoolValue(out, item);
  } else if constexpr (std::is_same_v<K, Kind::LineWeight>) {
    return kvdbReadInt16Value(out, item);
  } else if constexpr (std::is_same_v<K, Kind::Text>) {
    return kvdbReadStringValue(out, item);
  } else if constexpr (std::is_same_v<K, Kind::Color>) {
    return kvdbReadColorValue(out, item);
  } else {
    return kvdbReadObjectIdValue(out, item, database);
  }
}

template <class K>
typename K::Type effectiveValue(const KvDbObjectId& style, const KvDbObject& object, int32_t code,
                                typename K::Type KvDbDimVarSet::*field) {
  KvDbDatabase* database = getterDatabase(style, object);
  typename K::Type value{};
  const KvResBufPtr item = KvDbDimOverrides::findOverride(style, code, object);
  if (readItem<K>(value, item.get(), database)) return value;
  if (!database) return kvdbDefaultDimVarSet().*field;
  if (KvDbHostAppServices* host = database->hostServices())
    host->reportObjectWarning(eInvalidDimStyleResBufData, object.id());
  return (database->fetchMEASUREMENT() == 1 ? metricDefaults() : kvdbDefaultDimVarSet()).*field;
}

// The arrow blocks have a lookup of their own.
template <class K>
typename K::Type getterValue(const KvDbObjectId& style, const KvDbObject& object, int32_t code,
                             typename K::Type KvDbDimVarSet::*field) {
  if constexpr (std::is_same_v<K, Kind::Id>) {
    if (code == kCodeDIMBLK || code == kCodeDIMBLK1 || code == kCodeDIMBLK2)
      return KvDbDimOverrides::arrowBlock(style, object, code);
  }
  return effectiveValue<K>(style, object, code, field);
}

template <class K>
KvResBufPtr valueItem(const typename K::Type& value) {
  const KvDbValueKindCodes& codes = KvDbDimVarSet::xdataValueKinds();
  const KvResBufPtr item = KvResBuf::create(codes.int16Code);
  if constexpr (std::is_same_v<K, Kind::Real>) {
    kvdbDimVarRealToResBuf(value, *item, codes);
  } else if constexpr (std::is_same_v<K, Kind::Int16>) {
    kvdbDimVarInt16ToResBuf(value, *item, codes);
  } else if constexpr (std::is_same_v<K, Kind::Int8>) {
    kvdbDimVarByteToResBuf(value, *item, codes);
  } else if constexpr (std::is_same_v<K, Kind::Flag>) {
    kvdbDimVarFlagToResBuf(value, *item, codes);
  } else if constexpr (std::is_same_v<K, Kind::LineWeight>) {
    kvdbDimVarInt16ToResBuf(int16_t(value), *item, codes);
  } else if constexpr (std::is_same_v<K, Kind::Text>) {
    item->changeTypeCode(codes.stringCode);
    item->storeString(value);
  } else if constexpr (std::is_same_v<K, Kind::Color>) {
    kvdbDimVarColorToResBuf(value, *item, codes);
  } else {
    kvdbDimVarIdToResBuf(value, *item, codes);
  }
  return item;
}

// The dimension style record's checks; texts and colours take anything. A text style must be
// named in a database, so a null one needs the object's.
template <class K>
void checkSetting(DimVarPosition position, const char16_t* name, const typename K::Type& value,
                  KvDbDatabase* database) {
  if constexpr (std::is_same_v<K, Kind::Id>) {
    if (position == kDIMTXSTY && value.isNull() && !database)
      throw kvdbInvalidSysvarValueError(KvString(name));
    kvdbCheckDimVarValue(position, name, value, database);
  } else if constexpr (std::is_same_v<K, Kind::Real>) {
    kvdbCheckDimVarValue(position, name, value, database);
  } else if constexpr (std::is_integral_v<typename K::Type>) {
    kvdbCheckDimVarValue(position, name, int32_t(value), database);
  }
}

template <class K>
void setOverride(KvDbObject& object, DimVarPosition position, const char16_t* name, int32_t code,
                 const typename K::Type& value, bool validate) {
  if (validate && !object.isBeingUndone())
    checkSetting<K>(position, name, value, object.owningDatabase());
  const KvResBufPtr item = valueItem<K>(value);
  if (code == kCodeDIMBLK || code == kCodeDIMBLK1 || code == kCodeDIMBLK2)
    KvDbDimOverrides::removeOverride(object, code - kLegacyArrowOffset);
  KvDbDimOverrides::writeOverrideList(object, code, item);
}

}  // namespace

// --- the list ------------------------------------------------------------------------------------

KvResBufPtr KvDbDimOverrides::findPairValue(const KvResBuf* openBrace, int32_t code) {
  if (!Items::isControl(openBrace, u"{")) return nullptr;
  // Each step moves two items along a chain that ends.
  for (KvResBufPtr current = openBrace->nextInChain(); current;) {
    const KvResBufPtr value = current->nextInChain();
    if (!value || current->groupCode() != Items::kInt16 || Items::isControl(value.get(), u"}"))
      return nullptr;
    if (current->int16Value() == code) return value;
    current = value->nextInChain();
  }
  return nullptr;
}

KvResBufPtr KvDbDimOverrides::overrideItem(const KvDbObject& object, int32_t code) {
  const std::vector<KvResBufPtr> items = Items::acadItems(object);
  const size_t start = Items::listStart(items);
  return start ? findPairValue(items[start].get(), code) : nullptr;
}

void KvDbDimOverrides::removeOverride(KvDbObject& object, int32_t code) {
  std::vector<KvResBufPtr> items = Items::acadItems(object);
  const size_t start = Items::listStart(items);
  if (start == 0) return;
  for (size_t i = start + 1; i + 1 < items.size(); i += 2) {
    if (Items::isControl(items[i].get(), u"}")) return;
    if (items[i]->groupCode() != Items::kInt16) kvThrowError(eBadDxfSequence);
    // A code whose value is the "}" ends the list; taking the "}" with it would open the list up.
    if (Items::isControl(items[i + 1].get(), u"}")) return;
    if (items[i]->int16Value() != code) continue;
    items.erase(items.begin() + std::ptrdiff_t(i), items.begin() + std::ptrdiff_t(i) + 2);
    Items::storeItems(object, items);
    return;
  }
}

void KvDbDimOverrides::writeOverrideList(KvDbObject& object, int32_t code,
                                         const KvResBufPtr& value) {
  if (!value) throw KvError_InvalidResBuf();
  std::vector<KvResBufPtr> items = Items::acadItems(object);
  if (items.empty()) items.push_back(KvResBuf::createWithString(1001, u"ACAD"));
  size_t start = Items::listStart(items);
  if (start == 0) {
    items.insert(items.begin() + 1, {KvResBuf::createWithString(Items::kString, u"DSTYLE"),
                                     KvResBuf::createWithString(Items::kControl, u"{"),
                                     KvResBuf::createWithString(Items::kControl, u"}")});
    start = 2;
  }
  if (const size_t at = pairValue(items, start, code)) {
    items[at] = value;
  } else {
    std::vector<KvResBufPtr> pair{KvResBuf::createWithInt16(Items::kInt16, int16_t(code))};
    for (KvResBufPtr item = value; item; item = item->nextInChain())
      pair.push_back(item);
    items.insert(items.begin() + std::ptrdiff_t(start) + 1, pair.begin(), pair.end());
  }
  Items::storeItems(object, items);
}

#define KV_DB_DIMOVERRIDE_HAS(Suffix, NAME)                      \
  bool KvDbDimOverrides::has##Suffix(const KvDbObject& object) { \
    return overrideItem(object, kCode##NAME) != nullptr;         \
  }
KV_DB_DIMOVERRIDE_HAS(Dimatfit, DIMATFIT)
KV_DB_DIMOVERRIDE_HAS(Dimclrd, DIMCLRD)
KV_DB_DIMOVERRIDE_HAS(Dimclrt, DIMCLRT)
KV_DB_DIMOVERRIDE_HAS(Dimgap, DIMGAP)
KV_DB_DIMOVERRIDE_HAS(Dimldrblk, DIMLDRBLK)
KV_DB_DIMOVERRIDE_HAS(Dimscale, DIMSCALE)
KV_DB_DIMOVERRIDE_HAS(Dimsoxd, DIMSOXD)
KV_DB_DIMOVERRIDE_HAS(Dimtix, DIMTIX)
KV_DB_DIMOVERRIDE_HAS(Dimtmove, DIMTMOVE)
KV_DB_DIMOVERRIDE_HAS(Dimtofl, DIMTOFL)
KV_DB_DIMOVERRIDE_HAS(Dimtxsty, DIMTXSTY)
KV_DB_DIMOVERRIDE_HAS(Dimtxt, DIMTXT)
#undef KV_DB_DIMOVERRIDE_HAS

// --- effective values ----------------------------------------------------------------------------

KvResBufPtr KvDbDimOverrides::findOverride(const KvDbObjectId& style, int32_t code,
                                           const KvDbObject& object) {
  if (KvResBufPtr item = overrideItem(object, code)) return item;
  const KvDbDimStyleTableRecordPtr record = styleRecord(style, object.owningDatabase());
  return record ? record->storedDimVars().valueByGroupCode(code) : nullptr;
}

KvResBufPtr KvDbDimOverrides::styleValue(const KvDbObjectId& style, int32_t code,
                                         KvDbDatabase* database) {
  const KvDbDimStyleTableRecordPtr record = styleRecord(style, database);
  return record ? record->storedDimVars().valueByGroupCode(code) : nullptr;
}

KvDbObjectId KvDbDimOverrides::arrowBlock(const KvDbObjectId& style, const KvDbObject& object,
                                          int32_t code) {
  KvDbDatabase* database = getterDatabase(style, object);
  if (const KvResBufPtr item = overrideItem(object, code)) return item->objectIdValue(database);
  const int32_t legacy = code - kLegacyArrowOffset;
  if (const KvResBufPtr name = overrideItem(object, legacy))
    return kvdbArrowBlockId(name->stringValue(), database);
  if (const KvResBufPtr item = styleValue(style, code, database)) {
    KvDbDatabase* styleDatabase = !style.isNull() ? style.owningDatabase() : database;
    const KvDbObjectId id = item->objectIdValue(styleDatabase ? styleDatabase : database);
    if (!id.isNull()) return id;
  }
  if (const KvResBufPtr name = styleValue(style, legacy, database))
    return kvdbArrowBlockId(name->stringValue(), database);
  return KvDbObjectId();
}

#define KV_DB_DIMSTYLE_ACCESSOR(Suffix, NAME, field, kind)                                        \
  Kind::kind::Type KvDbDimOverrides::field(const KvDbObjectId& style, const KvDbObject& object) { \
    return getterValue<Kind::kind>(style, object, kCode##NAME, &KvDbDimVarSet::field);            \
  }                                                                                               \
  void KvDbDimOverrides::set##Suffix(KvDbObject& object, const Kind::kind::Type& value,           \
                                     bool validate) {                                             \
    setOverride<Kind::kind>(object, k##NAME, u"" #Suffix, kCode##NAME, value, validate);          \
  }
#include "KvDbDimStyleAccessorList.inc"

// --- the dimension's accessors -------------------------------------------------------------------

namespace {

namespace Fit = KvDbDimensionContextOverride;

// The bit of the five fit variables that a representation may hold per scale; 0 for the others.
constexpr uint8_t fitBit(int32_t code) {
  switch (code) {
    case kCodeDIMTOFL: return Fit::kDimtofl;
    case kCodeDIMSOXD: return Fit::kDimsoxd;
    case kCodeDIMATFIT: return Fit::kDimatfit;
    case kCodeDIMTIX: return Fit::kDimtix;
    case kCodeDIMTMOVE: return Fit::kDimtmove;
    default: return 0;
  }
}

// The representation of the annotation scale in effect; null without one. One of another class
// is refused.
KvDbDimensionObjectContextDataImpl* fitContext(const KvDbDimension& dimension,
                                               KvDbObjectContextDataPtr& keep) {
  keep = KvDbEntityImpl::of(&dimension)->currentContextData();
  if (!keep) return nullptr;
  const KvSmartPtr<KvDbDimensionObjectContextData> data =
      KvDbDimensionObjectContextData::query(keep.get());
  if (!data)
    throw KvError_NotThatKindOfClass(keep->dynamicClass(),
                                     KvDbDimensionObjectContextData::staticClass());
  return data->dimensionDataImpl();
}

// A representation other than the default answers its own value of a variable it overrides
// (its bit set); the others come from the dimension. Answering the dimension's value for a set
// bit would hide the value just set for the scale until its scale became current again.
template <class T>
bool fitValueOfScale(const KvDbDimension& dimension, int32_t code, T& out) {
  if constexpr (!std::is_arithmetic_v<T>) {
    return false;
  } else {
    const uint8_t bit = fitBit(code);
    if (!bit) return false;
    KvDbObjectContextDataPtr keep;
    const KvDbDimensionObjectContextDataImpl* data = fitContext(dimension, keep);
    if (!data || data->isDefault || !(data->overrideFlags & bit)) return false;
    switch (bit) {
      case Fit::kDimtofl: out = T(data->dimtofl); break;
      case Fit::kDimsoxd: out = T(data->dimsoxd); break;
      case Fit::kDimatfit: out = T(data->dimatfit); break;
      case Fit::kDimtix: out = T(data->dimtix); break;
      default: out = T(data->dimtmove); break;
    }
    return true;
  }
}

// The value goes to the representation of the scale in effect, its bit set; checked first, so
// that a refused value changes neither the representation nor the dimension. False when the
// dimension's own override is to be written as well (no representation, or the default one).
template <class T>
bool storeFitValueOfScale(KvDbDimension& dimension, int32_t code, const T& value) {
  if constexpr (!std::is_arithmetic_v<T>) {
    return false;
  } else {
    const uint8_t bit = fitBit(code);
    if (!bit) return false;
    KvDbObjectContextDataPtr keep;
    KvDbDimensionObjectContextDataImpl* data = fitContext(dimension, keep);
    if (!data) return false;
    if (!dimension.isBeingUndone()) {
      if (bit == Fit::kDimatfit)
        checkSetting<Kind::Int16>(kDIMATFIT, u"Dimatfit", int16_t(value),
                                  dimension.owningDatabase());
      if (bit == Fit::kDimtmove)
        checkSetting<Kind::Int16>(kDIMTMOVE, u"Dimtmove", int16_t(value),
                                  dimension.owningDatabase());
    }
    const bool plainToo = data->isDefault;
    data->overrideFlags = uint8_t(data->overrideFlags | bit);
    switch (bit) {
      case Fit::kDimtofl: data->dimtofl = bool(value); break;
      case Fit::kDimsoxd: data->dimsoxd = bool(value); break;
      case Fit::kDimatfit: data->dimatfit = int16_t(value); break;
      case Fit::kDimtix: data->dimtix = bool(value); break;
      default: data->dimtmove = int16_t(value); break;
    }
    return !plainToo;
  }
}

}  // namespace

#define KV_DB_DIMSTYLE_ACCESSOR(Suffix, NAME, field, kind)                        \
  Kind::kind::Type KvDbDimension::fetch##Suffix() const {                         \
    requireOpenForRead();                                                         \
    Kind::kind::Type ofScale{};                                                   \
    if (fitValueOfScale(*this, kCode##NAME, ofScale)) return ofScale;             \
    return KvDbDimOverrides::field(dimensionImpl()->dimStyleId_, *this);          \
  }                                                                               \
  void KvDbDimension::put##Suffix(const Kind::kind::Type& value) {                \
    requireOpenForWrite();                                                        \
    if (storeFitValueOfScale(*this, kCode##NAME, value)) return;                  \
    KvDbDimOverrides::set##Suffix(*this, value, true);                            \
  }
#include "KvDbDimStyleAccessorList.inc"

void kvdbAddDimOverrideReferences(const KvDbDimension& dimension, KvDbDwgFiler& filer) {
  KvDbDatabase* database = dimension.dimensionImpl()->database_;
  if (!database) return;
  const std::vector<KvResBufPtr> items = Items::acadItems(dimension);
  const size_t start = Items::listStart(items);
  if (start == 0) return;
  for (int32_t code = 340; code <= 347; ++code) {
    KvDbObjectId id;
    const KvResBufPtr item = KvDbDimOverrides::findPairValue(items[start].get(), code);
    if (kvdbReadObjectIdValue(id, item.get(), database) && !id.isNull())
      filer.addReference(id, KvDb::kHardPointerReference);
  }
}
