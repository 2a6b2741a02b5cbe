#include "KvDbFrameSysVars.h"

#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbFrameVariableObjects.h"
#include "KvDbViewSysVars.h"
#include "KvError.h"
#include "KvSysvarErrors.h"

namespace {

constexpr int32_t kInt8Code = 280;
constexpr KvChar kOleFrame[] = u"OLEFRAME";

KvResBufPtr int16Value(int32_t value) {
  return KvResBuf::createWithInt16(KvResBufCode::kInt16, int16_t(value));
}
KvResBufPtr int8Value(int32_t value) { return KvResBuf::createWithInt8(kInt8Code, int8_t(value)); }

// The frame setting of the raster variables as IMAGEFRAME shows it.
int16_t imageFrameOfSetting(int16_t setting) {
  switch (setting) {
    case -1:
    case 0:
      return 0;
    case 3:
      return 2;
    default:
      return 1;
  }
}

// Every frame variable takes 0 to 2; a negative value compared unsigned is above 2.
void requireFrameValue(const KvChar* name, uint32_t value) {
  if (value > 2) throw kvdbInvalidSysvarIntRangeError(KvString(name), 0, 2);
}

KvSmartPtr<KvDbDictionaryVar> oleFrameVariable(KvDbDatabase* database, KvDb::OpenMode mode) {
  const KvDbObjectPtr entry = database->variableDictionaryEntry(KvString(kOleFrame), mode);
  return KvDbDictionaryVar::cast(entry.get());
}

int32_t oleFrameValue(KvDbDatabase* database) {
  int32_t value = 2;
  if (const KvSmartPtr<KvDbDictionaryVar> variable =
          oleFrameVariable(database, KvDb::openForReading)) {
    int32_t stored = 0;
    if (variable->readInt(stored)) value = stored;
  }
  return value;
}

// The setters of the five variables that are plain header values: the header setter, then
// FRAME 3.
template <class Value>
void applyHeaderFrame(KvDbDatabase* database, void (KvDbDatabase::*assign)(Value), Value value) {
  (database->*assign)(value);
  database->assignFRAME(3);
}

void applyPDFFRAME(KvDbDatabase* database, KvResBuf* value) {
  applyHeaderFrame(database, &KvDbDatabase::assignPDFFRAME, value->int16Value());
}
void applyXCLIPFRAME(KvDbDatabase* database, KvResBuf* value) {
  applyHeaderFrame(database, &KvDbDatabase::assignXCLIPFRAME, value->int16Value());
}
void applyPOINTCLOUDCLIPFRAME(KvDbDatabase* database, KvResBuf* value) {
  applyHeaderFrame(database, &KvDbDatabase::assignPOINTCLOUDCLIPFRAME, value->int16Value());
}
void applyDWFFRAME(KvDbDatabase* database, KvResBuf* value) {
  applyHeaderFrame(database, &KvDbDatabase::assignDWFFRAME, int8_t(value->int8Value()));
}
void applyDGNFRAME(KvDbDatabase* database, KvResBuf* value) {
  applyHeaderFrame(database, &KvDbDatabase::assignDGNFRAME, int8_t(value->int8Value()));
}

// The common setter of the 16-bit variables: compare with the getter's value, test, run. The
// range is tested before the will-change notifications, not in the apply step, so that a refused
// value leaves no undo mark and no notification without its changed counterpart.
void set16(KvDbDatabase* database, KvResBuf* value, const KvChar* name,
           KvResBufPtr (*getter)(KvDbDatabase*), KvSysVarApplyFn apply) {
  if (!database || !value) return;
  const int16_t wanted = value->int16Value();
  if (wanted == getter(database)->int16Value()) return;
  requireFrameValue(name, uint16_t(wanted));
  kvdbRunViewSetter(database, name, value, apply);
}

// The same for the byte-valued ones, tested as early; a 16-bit buffer gives its low byte.
void set8(KvDbDatabase* database, KvResBuf* value, const KvChar* name,
          KvResBufPtr (*getter)(KvDbDatabase*), KvSysVarApplyFn apply) {
  if (!database || !value) return;
  const uint8_t wanted = value->int8Value();
  if (wanted == getter(database)->int8Value()) return;
  requireFrameValue(name, wanted);
  kvdbRunViewSetter(database, name, value, apply);
}

}  // namespace

KvResBufPtr kvdbSysVarGetIMAGEFRAME(KvDbDatabase* database) {
  if (!database) return nullptr;
  int16_t shown = 1;
  if (kvdbHasRegisteredClass(u"AcDbRasterVariables")) {
    if (const KvSmartPtr<KvDbRasterVariables> raster =
            kvdbOpenRasterVariables(database, KvDb::openForReading))
      shown = imageFrameOfSetting(raster->imageFrame());
  }
  return int16Value(shown);
}

KvResBufPtr kvdbSysVarGetFRAME(KvDbDatabase* database) {
  return database ? int16Value(database->fetchFRAME()) : nullptr;
}
KvResBufPtr kvdbSysVarGetPDFFRAME(KvDbDatabase* database) {
  return database ? int16Value(database->fetchPDFFRAME()) : nullptr;
}
KvResBufPtr kvdbSysVarGetXCLIPFRAME(KvDbDatabase* database) {
  return database ? int16Value(database->fetchXCLIPFRAME()) : nullptr;
}
KvResBufPtr kvdbSysVarGetDWFFRAME(KvDbDatabase* database) {
  return database ? int8Value(database->fetchDWFFRAME()) : nullptr;
}
KvResBufPtr kvdbSysVarGetDGNFRAME(KvDbDatabase* database) {
  return database ? int8Value(database->fetchDGNFRAME()) : nullptr;
}
KvResBufPtr kvdbSysVarGetOLEFRAME(KvDbDatabase* database) {
  return database ? int8Value(oleFrameValue(database)) : nullptr;
}
KvResBufPtr kvdbViewSysVarGetWIPEOUTFRAME(KvDbDatabase* database) {
  return database ? int16Value(database->fetchWIPEOUTFRAME()) : nullptr;
}
KvResBufPtr kvdbViewSysVarGetPOINTCLOUDCLIPFRAME(KvDbDatabase* database) {
  return database ? int16Value(database->fetchPOINTCLOUDCLIPFRAME()) : nullptr;
}

void kvdbSysVarSetIMAGEFRAME(KvDbDatabase* database, KvResBuf* value) {
  set16(database, value, u"IMAGEFRAME", kvdbSysVarGetIMAGEFRAME, kvdbSysVarApplyIMAGEFRAME);
}

void kvdbSysVarSetFRAME(KvDbDatabase* database, KvResBuf* value) {
  set16(database, value, u"FRAME", kvdbSysVarGetFRAME, kvdbSysVarApplyFRAME);
}
void kvdbSysVarSetPDFFRAME(KvDbDatabase* database, KvResBuf* value) {
  set16(database, value, u"PDFFRAME", kvdbSysVarGetPDFFRAME, applyPDFFRAME);
}
void kvdbSysVarSetXCLIPFRAME(KvDbDatabase* database, KvResBuf* value) {
  set16(database, value, u"XCLIPFRAME", kvdbSysVarGetXCLIPFRAME, applyXCLIPFRAME);
}
void kvdbSysVarSetDWFFRAME(KvDbDatabase* database, KvResBuf* value) {
  set8(database, value, u"DWFFRAME", kvdbSysVarGetDWFFRAME, applyDWFFRAME);
}
void kvdbSysVarSetDGNFRAME(KvDbDatabase* database, KvResBuf* value) {
  set8(database, value, u"DGNFRAME", kvdbSysVarGetDGNFRAME, applyDGNFRAME);
}
void kvdbSysVarSetOLEFRAME(KvDbDatabase* database, KvResBuf* value) {
  set8(database, value, kOleFrame, kvdbSysVarGetOLEFRAME, kvdbSysVarApplyOLEFRAME);
}
void kvdbViewSysVarSetWIPEOUTFRAME(KvDbDatabase* database, KvResBuf* value) {
  set16(database, value, u"WIPEOUTFRAME", kvdbViewSysVarGetWIPEOUTFRAME,
        kvdbSysVarApplyWIPEOUTFRAME);
}
void kvdbViewSysVarSetPOINTCLOUDCLIPFRAME(KvDbDatabase* database, KvResBuf* value) {
  set16(database, value, u"POINTCLOUDCLIPFRAME", kvdbViewSysVarGetPOINTCLOUDCLIPFRAME,
        applyPOINTCLOUDCLIPFRAME);
}

void kvdbSysVarApplyIMAGEFRAME(KvDbDatabase* database, KvResBuf* value) {
  const int16_t wanted = value->int16Value();
  requireFrameValue(u"IMAGEFRAME", uint16_t(wanted));
  const KvSmartPtr<KvDbRasterVariables> raster =
      kvdbOpenRasterVariables(database, KvDb::openForWriting);
  const int16_t current = raster->imageFrame();
  int16_t setting = wanted == 0 ? 0 : wanted == 2 ? 3 : 1;
  // Setting 2 shows frames without plotting them; "on" keeps that choice.
  if (wanted == 1 && current == 2) setting = 2;
  raster->setImageFrame(setting);
  database->assignFRAME(3);
}

void kvdbSysVarApplyOLEFRAME(KvDbDatabase* database, KvResBuf* value) {
  const uint8_t wanted = value->int8Value();
  requireFrameValue(kOleFrame, wanted);
  if (int32_t(wanted) == oleFrameValue(database)) return;
  if (wanted == 2) {
    // 2 is the value of an absent variable, so it is never stored.
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForReading).get());
    const KvDbDictionaryPtr variables = KvDbDictionary::cast(
        named->openFor(KvString(u"AcDbVariableDictionary"), KvDb::openForWriting).get());
    if (variables) variables->removeKey(KvString(kOleFrame));
    return;
  }
  oleFrameVariable(database, KvDb::openForWriting)->writeInt(wanted);
}

void kvdbSysVarApplyWIPEOUTFRAME(KvDbDatabase* database, KvResBuf* value) {
  const int16_t wanted = value->int16Value();
  database->assignWIPEOUTFRAME(wanted);
  database->assignFRAME(3);
  // The header value is what files keep; without the wipeout module no object can follow it.
  if (!kvdbHasRegisteredClass(u"AcDbWipeoutVariables")) return;
  kvdbOpenWipeoutVariables(database, KvDb::openForWriting)->setDisplayFrame(wanted >= 1, false);
}

void kvdbSysVarApplyFRAME(KvDbDatabase* database, KvResBuf* value) {
  const int16_t wanted = value->int16Value();
  requireFrameValue(u"FRAME", uint16_t(wanted));
  if (kvdbHasRegisteredClass(u"AcDbRasterVariables")) kvdbSysVarApplyIMAGEFRAME(database, value);
  database->assignDWFFRAME(int8_t(wanted));
  database->assignDGNFRAME(int8_t(wanted));
  database->assignPDFFRAME(wanted);
  database->assignXCLIPFRAME(wanted);
  kvdbSysVarApplyWIPEOUTFRAME(database, value);
  database->assignPOINTCLOUDCLIPFRAME(wanted);
  database->assignFRAME(wanted);
}
