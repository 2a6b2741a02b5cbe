// Writing and reading the header round-trip dictionary "ACDBHEADERROUNDTRIPXREC". The writer runs
// on the database about to be saved as Release 13 or 14; the reader runs after such a file is
// loaded and takes every entry it knows back out of the dictionary.
#include "KvDbHeaderRoundTripXrecord.h"

#include <cstdint>
#include <type_traits>
#include <utility>

#include "KvCmColor.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDimVarSet.h"
#include "KvDbDwgClassMap.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbHostAppServices.h"
#include "KvDbLineWeight.h"
#include "KvDbObjectId.h"
#include "KvDbRawHeader.h"
#include "KvDbUCSTableRecord.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvRaise.h"
#include "KvResBuf.h"

namespace {

constexpr int32_t kText = 1;
constexpr int32_t kPoint = 10;
constexpr int32_t kReal = 40;
constexpr int32_t kInt16 = 70;
constexpr int32_t kInt32 = 90;
constexpr int32_t kHandle = 340;
constexpr int32_t kXDataText = 1000;
constexpr int32_t kXDataControl = 1002;
constexpr int32_t kXDataInt16 = 1070;

// The bits of the "LWETCUNION" word above the five-bit lineweight index.
constexpr uint32_t kEndCapsShift = 5;
constexpr uint32_t kJoinStyleShift = 7;
constexpr uint32_t kLineWeightsHidden = 0x200;
constexpr uint32_t kXrefEditOff = 0x400;
constexpr uint32_t kExtendedNames = 0x800;
constexpr uint32_t kNamedPlotStyles = 0x2000;
constexpr uint32_t kOleStartup = 0x4000;

KvDbDictionaryPtr openNamedObjects(KvDbDatabase* database) {
  KvDbObjectPtr object = database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting);
  return KvDbDictionary::cast(object.get());
}

// --- writing ------------------------------------------------------------------------------------

class EntryWriter {
 public:
  explicit EntryWriter(KvDbDictionary* dictionary) : dictionary_(dictionary) {}

  // Stores a new xrecord under the key first, then gives it the chain.
  void put(const KvChar* key, const KvResBuf* chain) {
    const KvSmartPtr<KvDbXrecord> xrecord = KvDbXrecord::createInstance();
    dictionary_->store(KvString(key), xrecord.get());
    const KvResult result = xrecord->storeResBufChain(chain);
    if (result != eOk) kvThrowError(result);
  }
  void putInt32(const KvChar* key, int32_t value) {
    put(key, KvResBuf::newWithInt32(kInt32, value).get());
  }
  void putInt16(const KvChar* key, int16_t value) {
    put(key, KvResBuf::createWithInt16(kInt16, value).get());
  }
  void putText(const KvChar* key, const KvString& value) {
    put(key, KvResBuf::createWithString(kText, value).get());
  }
  void putReal(const KvChar* key, double value) {
    put(key, KvResBuf::createWithReal(kReal, value).get());
  }
  void putPoint(const KvChar* key, const KvGePoint3d& value) {
    put(key, KvResBuf::createWithPoint3d(kPoint, value).get());
  }
  void putId(const KvChar* key, KvDbObjectId value) {
    const KvResBufPtr item = KvResBuf::create(kHandle);
    item->storeObjectId(value);
    put(key, item.get());
  }
  // An entry only for a dictionary that opens.
  void putDictionary(const KvChar* key, KvDbObjectId id) {
    if (id.isNull() || !id.open(KvDb::openForReading)) return;
    const KvResBufPtr item = KvResBuf::create(kHandle);
    item->storeHandle(id.handle());
    put(key, item.get());
  }

 private:
  KvDbDictionary* dictionary_;
};

uint32_t packLineWeightWord(KvDbDatabase* database) {
  uint32_t word = uint32_t(kvdbLineWeightIndex(database->fetchCELWEIGHT())) & 0x1F;
  word |= (uint32_t(database->fetchENDCAPS()) & 3) << kEndCapsShift;
  word |= (uint32_t(database->fetchJOINSTYLE()) & 3) << kJoinStyleShift;
  if (!database->fetchLWDISPLAY()) word |= kLineWeightsHidden;
  if (!database->fetchXEDIT()) word |= kXrefEditOff;
  if (database->fetchEXTNAMES()) word |= kExtendedNames;
  if (database->fetchPSTYLEMODE()) word |= kNamedPlotStyles;
  if (database->fetchOLESTARTUP()) word |= kOleStartup;
  return word;
}

// Whether a dimension variable differs from a default, compared as its kind requires.
template <class T>
bool differs(const T& value, double numericDefault) {
  return double(value) != numericDefault;
}
bool differs(const KvString& value, double) { return !value.isEmpty(); }
bool differs(const KvDbObjectId& value, double) { return !value.isNull(); }
bool differs(const KvCmColor& value, double) {
  return !(value.followsBlock() && value.colorNameValue().isEmpty() &&
           value.bookNameValue().isEmpty());
}

// The value item of one variable, with the plain group codes of its kind.
template <class Kind>
KvResBufPtr plainItem(const typename Kind::Type& value) {
  using namespace KvDbDimVarKind;
  const KvDbValueKindCodes& codes = KvDbDimVarSet::plainValueKinds();
  const KvResBufPtr item = KvResBuf::create(codes.int16Code);
  if constexpr (std::is_same_v<Kind, Real>) {
    kvdbStoreDoubleValue(value, *item, codes);
  } else if constexpr (std::is_same_v<Kind, Int16>) {
    kvdbStoreInt16Value(value, *item, codes);
  } else if constexpr (std::is_same_v<Kind, Int8>) {
    kvdbStoreInt8Value(value, *item, codes);
  } else if constexpr (std::is_same_v<Kind, Flag>) {
    kvdbStoreFlagValue(value, *item, codes);
  } else if constexpr (std::is_same_v<Kind, LineWeight>) {
    kvdbStoreInt16Value(int16_t(value), *item, codes);
  } else if constexpr (std::is_same_v<Kind, Text>) {
    item->changeTypeCode(codes.stringCode);
    item->storeString(value);
  } else if constexpr (std::is_same_v<Kind, Color>) {
    kvdbStoreColorValue(value, *item, codes);
  } else {
    kvdbStoreObjectIdValue(value, *item, codes);
  }
  return item;
}

// "DSTYLE", "{", a code item and a value item for each variable that differs from the default
// of the drawing's measurement system, "}".
KvResBufPtr dimStyleData(KvDbDatabase* database) {
  const bool metric = database->fetchMEASUREMENT() != 0;
  const KvDbDimVarSet& set = kvdbRawHeader(database).dim;
  const KvResBufPtr head = KvResBuf::createWithString(kXDataText, u"DSTYLE");
  KvResBufPtr cursor = head->linkNext(KvResBuf::createWithString(kXDataControl, u"{").get());
  const auto append = [&cursor](int32_t code, const KvResBufPtr& value) {
    cursor = cursor->linkNext(KvResBuf::createWithInt16(kXDataInt16, int16_t(code)).get());
    cursor = cursor->linkNext(value.get());
  };
#define KV_DB_DIMVAR(NAME, field, kind, code, imperial, metricDefault)       \
  if (differs(set.field, metric ? double(metricDefault) : double(imperial))) \
    append(code, plainItem<KvDbDimVarKind::kind>(set.field));
#include "KvDbDimVarList.inc"
  cursor->linkNext(KvResBuf::createWithString(kXDataControl, u"}").get());
  return head;
}

// --- reading ------------------------------------------------------------------------------------

void warn(KvDbDatabase* database, KvResult code) {
  if (KvDbHostAppServices* host = database->hostServices()) host->reportWarningCode(code);
}

// The object a 340 item names, open for read; null for an unknown handle or an erased object.
KvDbObjectPtr referencedObject(KvDbDatabase* database, const KvResBuf& item) {
  const KvDbObjectId id = database->getObjectIdByHandle(item.handleValue());
  if (id.isNull()) return {};
  return id.open(KvDb::openForReading);
}

bool isPlaceHolder(const KvDbObject* object) {
  const KvRxClass* placeHolder = kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder);
  return placeHolder && object->isKindOf(placeHolder);
}

[[noreturn]] void invalidDimStyleData() { kvThrowError(eInvalidDrawing); }

void applyDimStyleData(KvDbDatabase* database, const KvResBufPtr& chain) {
  if (chain->stringValue().compareCodeUnits(KvString(u"DSTYLE")) != 0) invalidDimStyleData();
  const KvResBufPtr open = chain->nextInChain();
  if (!open || open->groupCode() != kXDataControl ||
      open->stringValue().compareCodeUnits(KvString(u"{")) != 0)
    invalidDimStyleData();
  KvDbDimVarSet& set = kvdbRawHeader(database).dim;
  for (KvResBufPtr item = open->nextInChain();; item = item->nextInChain()) {
    if (!item) invalidDimStyleData();
    if (item->groupCode() == kXDataControl) {
      if (item->stringValue().compareCodeUnits(KvString(u"}")) != 0) invalidDimStyleData();
      return;
    }
    if (item->groupCode() != kXDataInt16) invalidDimStyleData();
    const int32_t code = uint16_t(item->int16Value());
    item = item->nextInChain();
    if (!item) invalidDimStyleData();
    try {
      set.setByGroupCode(code, item.get(), database);
    } catch (const KvError& error) {
      if (error.resultCode() != eInvalidResBuf) throw;
      warn(database, eInvalidDimStyleResBufData);
    }
  }
}

// Takes and applies the entries in their reading order; the first KvError ends the reading.
void readEntries(KvDbDatabase* database, const KvDbDictionaryPtr& dictionary) {
  KvDbHeader::Variables& vars = kvdbRawHeader(database).vars;
  KvDbHeader::DatabaseIds& ids = kvdbRawHeader(database).ids;
  KvResBufPtr item;
  const auto take = [&](const KvChar* key, int32_t code) {
    item = nullptr;
    return kvdbTakeRoundTripEntry(dictionary, item, KvString(key), code);
  };
  const auto dictionaryOf = [&]() -> KvDbObjectId {
    const KvDbObjectPtr object = referencedObject(database, *item);
    return object && KvDbDictionary::castByBuiltinClass(object.get()) ? object->id()
                                                                      : KvDbObjectId();
  };
  const auto ucsRecordOf = [&]() -> KvDbObjectId {
    const KvDbObjectPtr object = referencedObject(database, *item);
    return object && KvDbUCSTableRecord::query(object.get()) ? object->id() : KvDbObjectId();
  };
  const auto point = [&](const KvChar* key, void (KvDbDatabase::*assign)(const KvGePoint3d&)) {
    if (take(key, kPoint)) (database->*assign)(item->point3dValue());
  };

  if (take(u"TSTACKALIGN", kInt32)) database->assignTSTACKALIGN(uint16_t(item->intValue()));
  if (take(u"TSTACKSIZE", kInt32)) database->assignTSTACKSIZE(uint16_t(item->intValue()));
  if (take(u"HYPERLINKBASE", kText)) database->assignHYPERLINKBASE(item->stringValue());
  if (take(u"STYLESHEET", kText)) database->assignSTYLESHEET(item->stringValue());
  if (take(u"LAYOUTDICT", kHandle))
    if (const KvDbObjectId id = dictionaryOf(); !id.isNull()) ids.layoutDictionary = id;
  if (take(u"PLOTSETDICT", kHandle))
    if (const KvDbObjectId id = dictionaryOf(); !id.isNull()) ids.plotSettingsDictionary = id;
  if (take(u"PLOTSTYLNAMDICT", kHandle))
    if (const KvDbObjectId id = dictionaryOf(); !id.isNull()) ids.plotStyleNameDictionary = id;
  if (take(u"LWETCUNION", kInt32)) {
    const uint32_t word = uint32_t(item->intValue());
    database->assignCELWEIGHT(kvdbLineWeightFromIndex(int32_t(word & 0x1F)));
    database->assignENDCAPS(int32_t((word >> kEndCapsShift) & 3));
    database->assignJOINSTYLE(int32_t((word >> kJoinStyleShift) & 3));
    database->assignLWDISPLAY((word & kLineWeightsHidden) == 0);
    database->assignXEDIT((word & kXrefEditOff) == 0);
    database->assignEXTNAMES((word & kExtendedNames) != 0);
    // The header keeps PSTYLEMODE without a setter: changing it is the plot style conversion's
    // business, which a file's own value does not run.
    vars.PSTYLEMODE = (word & kNamedPlotStyles) != 0;
    database->assignOLESTARTUP((word & kOleStartup) != 0);
  }
  if (take(u"INSUNITS", kInt32)) database->assignINSUNITS(item->intValue());
  if (take(u"CEPSNTYPE", kInt32)) database->assignCEPSNTYPE(item->intValue());
  if (take(u"CEPSNID", kHandle)) {
    const KvDbObjectPtr object = referencedObject(database, *item);
    if (object && isPlaceHolder(object.get())) database->assignCEPSNID(object->id());
  }
  if (take(u"FINGERPRINTGUID", kText)) database->assignFINGERPRINTGUID(item->stringValue());
  if (take(u"VERSIONGUID", kText)) database->assignVERSIONGUID(item->stringValue());
  if (take(u"PSVPSCALE", kReal)) database->assignPSVPSCALE(item->doubleValue());
  if (take(u"PUCSORTHOVIEW", kInt16)) database->assignPUCSORTHOVIEW(item->int16Value());
  if (take(u"PUCSORTHOREF", kHandle))
    if (const KvDbObjectId id = ucsRecordOf(); !id.isNull()) vars.PUCSORTHOREF = id;
  if (take(u"PUCSBASE", kHandle))
    if (const KvDbObjectId id = ucsRecordOf(); !id.isNull()) database->assignPUCSBASE(id);
  if (take(u"UCSORTHOREF", kHandle))
    if (const KvDbObjectId id = ucsRecordOf(); !id.isNull()) vars.UCSORTHOREF = id;
  if (take(u"UCSBASE", kHandle))
    if (const KvDbObjectId id = ucsRecordOf(); !id.isNull()) database->assignUCSBASE(id);
  point(u"PUCSORGTOP", &KvDbDatabase::assignPUCSORGTOP);
  point(u"PUCSORGBOTTOM", &KvDbDatabase::assignPUCSORGBOTTOM);
  point(u"PUCSORGLEFT", &KvDbDatabase::assignPUCSORGLEFT);
  point(u"PUCSORGRIGHT", &KvDbDatabase::assignPUCSORGRIGHT);
  point(u"PUCSORGFRONT", &KvDbDatabase::assignPUCSORGFRONT);
  point(u"PUCSORGBACK", &KvDbDatabase::assignPUCSORGBACK);
  point(u"UCSORGTOP", &KvDbDatabase::assignUCSORGTOP);
  point(u"UCSORGBOTTOM", &KvDbDatabase::assignUCSORGBOTTOM);
  point(u"UCSORGLEFT", &KvDbDatabase::assignUCSORGLEFT);
  point(u"UCSORGRIGHT", &KvDbDatabase::assignUCSORGRIGHT);
  point(u"UCSORGFRONT", &KvDbDatabase::assignUCSORGFRONT);
  if (take(u"UCSORTHOVIEW", kInt16)) database->assignUCSORTHOVIEW(item->int16Value());
  point(u"UCSORGBACK", &KvDbDatabase::assignUCSORGBACK);
  if (take(u"DIMSTYLEDATA", kXDataText)) applyDimStyleData(database, item);
}

}  // namespace

bool kvdbTakeRoundTripEntry(KvSmartPtr<KvDbDictionary> dictionary, KvResBufPtr& chain,
                            const KvString& name, int32_t groupCode) {
  const KvDbDictionaryPtr held = std::move(dictionary);
  if (!held) kvThrowError(eNullObjectPointer);
  const KvDbObjectId id = held->removeKey(name);
  if (id.isNull()) return false;
  // Whatever the key held leaves the drawing with it: an object whose owner no longer lists it
  // would be an orphan.
  const KvDbObjectPtr object = id.open(KvDb::openForWriting);
  if (!object) return false;
  const KvSmartPtr<KvDbXrecord> xrecord = KvSmartPtr<KvDbXrecord>::queryFrom(object.get());
  if (!xrecord) {
    object->setErased(true);
    return false;
  }
  KvResult decoded = eOk;
  chain = xrecord->dataChain(id.database(), &decoded);
  xrecord->setErased(true);
  if (decoded != eOk || !chain || chain->groupCode() != groupCode) throw KvError_InvalidResBuf();
  return true;
}

void kvdbWriteHeaderRoundTripXrecord(KvDbDatabase* database) {
  if (!database) kvThrowError(eNullObjectPointer);
  const KvDbDictionaryPtr roundTrip = KvDbDictionary::createInstance();
  openNamedObjects(database)->store(KvString(kvdbHeaderRoundTripKey), roundTrip.get());

  EntryWriter out(roundTrip.get());
  out.putInt32(u"TSTACKALIGN", int32_t(database->fetchTSTACKALIGN()));
  out.putInt32(u"TSTACKSIZE", int32_t(database->fetchTSTACKSIZE()));
  out.putText(u"HYPERLINKBASE", database->fetchHYPERLINKBASE());
  out.putText(u"STYLESHEET", database->fetchSTYLESHEET());
  out.putDictionary(u"LAYOUTDICT", database->layoutDictionaryId(false));
  out.putDictionary(u"PLOTSETDICT", database->plotSettingsDictionaryId(false));
  out.putDictionary(u"PLOTSTYLNAMDICT", database->plotStyleNameDictionaryId(false));
  out.putInt32(u"LWETCUNION", int32_t(packLineWeightWord(database)));
  out.putInt32(u"INSUNITS", database->fetchINSUNITS());
  out.putInt32(u"CEPSNTYPE", database->fetchCEPSNTYPE());
  out.putId(u"CEPSNID", database->fetchCEPSNID());
  out.putText(u"FINGERPRINTGUID", database->fetchFINGERPRINTGUID());
  out.putText(u"VERSIONGUID", database->fetchVERSIONGUID());
  out.putReal(u"PSVPSCALE", database->fetchPSVPSCALE());
  const KvDbHeader::Variables& vars = kvdbRawHeader(database).vars;
  out.putId(u"PUCSORTHOREF", vars.PUCSORTHOREF);
  out.putInt16(u"PUCSORTHOVIEW", database->fetchPUCSORTHOVIEW());
  out.putId(u"PUCSBASE", database->fetchPUCSBASE());
  out.putPoint(u"PUCSORGTOP", database->fetchPUCSORGTOP());
  out.putPoint(u"PUCSORGBOTTOM", database->fetchPUCSORGBOTTOM());
  out.putPoint(u"PUCSORGLEFT", database->fetchPUCSORGLEFT());
  out.putPoint(u"PUCSORGRIGHT", database->fetchPUCSORGRIGHT());
  out.putPoint(u"PUCSORGFRONT", database->fetchPUCSORGFRONT());
  out.putPoint(u"PUCSORGBACK", database->fetchPUCSORGBACK());
  out.putId(u"UCSORTHOREF", vars.UCSORTHOREF);
  out.putInt16(u"UCSORTHOVIEW", database->fetchUCSORTHOVIEW());
  out.putId(u"UCSBASE", database->fetchUCSBASE());
  out.putPoint(u"UCSORGTOP", database->fetchUCSORGTOP());
  out.putPoint(u"UCSORGBOTTOM", database->fetchUCSORGBOTTOM());
  out.putPoint(u"UCSORGLEFT", database->fetchUCSORGLEFT());
  out.putPoint(u"UCSORGRIGHT", database->fetchUCSORGRIGHT());
  out.putPoint(u"UCSORGFRONT", database->fetchUCSORGFRONT());
  out.putPoint(u"UCSORGBACK", database->fetchUCSORGBACK());
  out.put(u"DIMSTYLEDATA", dimStyleData(database).get());
}

void kvdbReadHeaderRoundTripXrecord(KvDbDatabase* database) {
  if (!database) kvThrowError(eNullObjectPointer);
  const KvDbDictionaryPtr named = openNamedObjects(database);
  const KvDbObjectId id = named->idFor(KvString(kvdbHeaderRoundTripKey));
  const KvDbObjectPtr object = id.isNull() ? KvDbObjectPtr() : id.open(KvDb::openForWriting);
  if (!object) return;
  const KvDbDictionaryPtr roundTrip = KvDbDictionary::cast(object.get());
  try {
    readEntries(database, roundTrip);
  } catch (const KvError&) {
    warn(database, eInvalidRoundTripR14Data);
  }
}
