// The variables of the current layout and space: CTAB, CVPORT, CPLOTSTYLE, ANNOALLVISIBLE and the
// header pairs whose model-space or paper-space form the current space picks.
#include <algorithm>
#include <cmath>
#include <vector>

#include "KvDbBaseProtocolExtensions.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDxfValueKind.h"
#include "KvDbLayoutViewports.h"
#include "KvDbObjectIterator.h"
#include "KvDbSymbolTable.h"
#include "KvDbSysVarValues.h"
#include "KvDbViewSysVars.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvError.h"
#include "KvGePoint2d.h"
#include "KvResBuf.h"
#include "KvSysVarTranslators.h"
#include "KvSysVarValueCheck.h"
#include "KvSysvarErrors.h"

namespace {

constexpr int32_t kIdCode = 330;
constexpr int32_t kPoint3dCode = 5009;

KvDbLayoutViewports& asLayout(const KvDbObjectPtr& object) {
  auto* layout = dynamic_cast<KvDbLayoutViewports*>(object.get());
  if (!layout)
    throw KvError_NotThatKindOfClass(object->dynamicClass(),
                                     kvdbBuiltinClass(KvDbBuiltinType::kLayout));
  return *layout;
}

const KvDbPaperViewport& asPaperViewport(const KvDbObjectPtr& object) {
  const auto* viewport = dynamic_cast<const KvDbPaperViewport*>(object.get());
  if (!viewport) throw KvError_NotThatKindOfClass(object->dynamicClass(), nullptr);
  return *viewport;
}

KvDbObjectPtr openCurrentLayout(KvDbDatabase* database, KvDb::OpenMode mode) {
  const KvDbObjectPtr layout = database->currentSpaceLayoutId().openOrThrow(mode);
  asLayout(layout);
  return layout;
}

// ---- CTAB --------------------------------------------------------------------------------------

bool holdsText(const KvResBuf* value) {
  const KvDb::DxfValueKind kind = kvdbGroupCodeKind(value->groupCode());
  return kind == KvDb::kSymbolName || kind == KvDb::kString;
}

bool holdsId(const KvResBuf* value) {
  const KvDb::DxfValueKind kind = kvdbGroupCodeKind(value->groupCode());
  return kind >= KvDb::kHandleText && kind <= KvDb::kHardOwnerRef;
}

// The layout the buffer names: by id, or by the key of the layout dictionary for a text (any
// case); eSetFailed for a text no layout has.
KvDbObjectId wantedLayout(KvDbDatabase* database, const KvResBuf* value) {
  if (!holdsText(value)) return value->objectIdValue(database);
  const KvDbDictionaryPtr layouts = KvDbDictionary::cast(
      database->layoutDictionaryId(true).openOrThrow(KvDb::openForReading).get());
  const KvDbObjectId id = layouts->idFor(value->stringValue());
  if (id.isNull()) throw KvError(eSetFailed);
  return id;
}

void kvdbSysVarApplyCTAB(KvDbDatabase* database, KvResBuf* value) {
  if (!holdsText(value) && !holdsId(value)) throw KvError(eInvalidInput);
  const KvDbObjectId layoutId = wantedLayout(database, value);
  // The layout switch lives with the layouts; the database's protocol reaches it by name.
  const KvDbDictionaryPtr layouts = KvDbDictionary::cast(
      database->layoutDictionaryId(true).openOrThrow(KvDb::openForReading).get());
  const KvString name = layouts->keyOfId(layoutId);
  const KvSmartPtr<KvDbBaseDatabasePE> protocol = KvDbBaseDatabasePE::cast(database);
  protocol->setCurrentLayoutByName(database, name);
}

// ---- CVPORT ------------------------------------------------------------------------------------

// The viewport that the number makes current, found before anything is announced. Paper space:
// the first viewport in activation order with that number (eInvalidIndex for none). Model space:
// the "*Active" record of that rank by handle, counting from 2 (eInvalidInput below 2,
// eInvalidIndex past the last).
KvDbObjectId viewportNumbered(KvDbDatabase* database, int16_t number) {
  if (database->fetchTILEMODE()) {
    if (number < 2) throw KvError(eInvalidInput);
    const KvArray<uint64_t> handles = kvdbCollectActiveViewportHandles(database);
    if (number - 2 >= handles.length()) throw KvError(eInvalidIndex);
    return database->getObjectIdByHandle(KvDbHandle(handles[number - 2]));
  }
  const KvDbObjectPtr layout = openCurrentLayout(database, KvDb::openForReading);
  for (KvDbObjectIteratorPtr it = asLayout(layout).newActivationIterator(); !it->done();
       it->step()) {
    const KvDbObjectPtr viewport = it->objectId().openOrThrow(KvDb::openForReading);
    if (asPaperViewport(viewport).viewportNumber() == number) return viewport->id();
  }
  throw KvError(eInvalidIndex);
}

void kvdbSysVarApplyCVPORT(KvDbDatabase* database, KvResBuf* value) {
  const KvDbObjectId target = viewportNumbered(database, KvDbSysVarValue::int16(value));
  if (database->fetchTILEMODE()) {
    const KvDbObjectPtr table = database->viewportTableId().openOrThrow(KvDb::openForWriting);
    KvSmartPtr<KvDbViewportTable>::fromObject(table.get())->makeActiveViewport(target);
    return;
  }
  const KvDbObjectPtr layout = openCurrentLayout(database, KvDb::openForWriting);
  asLayout(layout).makeViewportActive(target);
}

// ---- CPLOTSTYLE --------------------------------------------------------------------------------

KvSmartPtr<KvDbDictionaryWithDefault> openPlotStyleNames(KvDbDatabase* database,
                                                         KvDb::OpenMode mode) {
  const KvDbObjectPtr object = database->plotStyleNameDictionaryId(true).openOrThrow(mode);
  return KvDbDictionaryWithDefault::cast(object.get());
}

// A name the plot style mode cannot take: colour-dependent drawings know "ByColor" only, and
// named ones everything else.
void requirePlotStyleForMode(KvDbDatabase* database, const KvString& upper) {
  const bool byColor = upper == KvString(u"BYCOLOR");
  if (database->fetchPSTYLEMODE() != byColor) throw KvError(eNotApplicable);
}

void kvdbSysVarApplyCPLOTSTYLE(KvDbDatabase* database, KvResBuf* value) {
  KvString name = KvDbSysVarValue::text(value);
  name.toUpper();
  requirePlotStyleForMode(database, name);
  if (database->fetchPSTYLEMODE()) return;
  if (name == KvString(u"BYLAYER") || name == KvString(u"BYBLOCK")) {
    database->assignCEPSNTYPE(name == KvString(u"BYLAYER") ? 0 : 1);
    database->assignCEPSNID(KvDbObjectId());
    return;
  }
  const KvSmartPtr<KvDbDictionaryWithDefault> names =
      openPlotStyleNames(database, KvDb::openForWriting);
  KvDbObjectId id = names->idFor(name);
  if (!id.isNull() && id == names->defaultId()) {
    database->assignCEPSNTYPE(2);
    database->assignCEPSNID(KvDbObjectId());
    return;
  }
  if (id.isNull()) {
    const KvRxClass* placeHolder = kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder);
    if (!placeHolder) throw KvError(eNotInitializedYet);
    const KvDbObjectPtr entry = KvDbObject::cast(placeHolder->newInstance().get());
    id = names->store(name, entry.get());
  }
  database->assignCEPSNTYPE(3);
  database->assignCEPSNID(id);
}

// ---- ANNOALLVISIBLE and the space pairs --------------------------------------------------------

void kvdbViewSysVarApplyANNOALLVISIBLE(KvDbDatabase* database, KvResBuf* value) {
  const bool on = KvDbSysVarValue::int16(value) != 0;
  if (database->fetchTILEMODE()) {
    database->assignANNOALLVISIBLE(on ? 1 : 0);
    return;
  }
  const KvDbObjectPtr layout = openCurrentLayout(database, KvDb::openForWriting);
  asLayout(layout).putAnnoAllVisible(on);
}

void kvdbSysVarApplyINSBASE(KvDbDatabase* database, KvResBuf* value) {
  const KvGePoint3d p = KvDbSysVarValue::point(value);
  if (kvdbUsesModelSpaceForm(database))
    database->assignINSBASE(p);
  else
    database->assignPINSBASE(p);
}

void kvdbSysVarApplyLIMMIN(KvDbDatabase* database, KvResBuf* value) {
  if (kvdbUsesModelSpaceForm(database))
    database->assignLIMMIN(kvdbSysVarPoint2d(value));
  else
    database->assignPLIMMIN(kvdbSysVarPoint2d(value));
}

void kvdbSysVarApplyLIMMAX(KvDbDatabase* database, KvResBuf* value) {
  if (kvdbUsesModelSpaceForm(database))
    database->assignLIMMAX(kvdbSysVarPoint2d(value));
  else
    database->assignPLIMMAX(kvdbSysVarPoint2d(value));
}

// Read as the setter compared it, as a bool: a 16-bit 256 is on, not its low byte 0.
void kvdbSysVarApplyLIMCHECK(KvDbDatabase* database, KvResBuf* value) {
  const uint8_t on = KvDbSysVarValue::flag(value);
  if (kvdbUsesModelSpaceForm(database))
    database->assignLIMCHECK(on);
  else
    database->assignPLIMCHECK(on);
}

// Points go into the header and from there into files: a coordinate that is not a finite number
// is refused before anything is announced.
void requireFinite(const KvChar* name, const KvGePoint3d& p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
    throw kvdbInvalidSysvarValueError(KvString(name));
}

}  // namespace

// ---- CTAB --------------------------------------------------------------------------------------

KvResBufPtr kvdbSysVarGetCTAB(KvDbDatabase* database) {
  if (!database) return nullptr;
  return KvResBuf::createWithObjectId(kIdCode, database->currentSpaceLayoutId());
}

void kvdbSysVarLayoutNameTranslator(KvDbDatabase* database, KvResBuf* value, int direction) {
  if (!database) throw KvError(eNoDatabase);
  kvdbSysVarDictionaryTranslator(database->layoutDictionaryId(true), value, direction, nullptr);
}

void kvdbSysVarSetCTAB(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  if (!value) throw KvError_InvalidResBuf();
  // A layout name is looked up here, before anything is announced, so that a name no layout
  // has (eSetFailed) is refused without the notifications the apply step would leave standing.
  const KvDbObjectId wanted = wantedLayout(database, value);
  if (wanted == kvdbSysVarGetCTAB(database)->objectIdValue(database)) return;
  // Only a layout of the layout dictionary can become current.
  KvSysVarValueCheck(u"CTAB", database, wanted).requireLayout();
  kvdbRunViewSetter(database, u"CTAB", value, kvdbSysVarApplyCTAB);
}

// ---- CVPORT ------------------------------------------------------------------------------------

KvArray<uint64_t> kvdbCollectActiveViewportHandles(KvDbDatabase* database, KvDbObjectId* current) {
  std::vector<uint64_t> handles;
  const KvDbObjectPtr object = database->viewportTableId().openOrThrow(KvDb::openForReading);
  const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::cast(object.get());
  for (KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(true, true); !it->done();
       it->step(true, true)) {
    const KvDbSymbolTableRecordPtr record = it->openRecord();
    if (!record || !kvdbIsActiveName(record->fetchName())) continue;
    if (current && handles.empty()) *current = record->id();
    handles.push_back(record->objectHandle().value());
  }
  std::sort(handles.begin(), handles.end());
  KvArray<uint64_t> sorted;
  for (const uint64_t h : handles)
    sorted.pushBack(h);
  return sorted;
}

KvResBufPtr kvdbSysVarGetCVPORT(KvDbDatabase* database) {
  if (!database) return nullptr;
  if (database->fetchTILEMODE()) {
    KvDbObjectId current;
    const KvArray<uint64_t> handles = kvdbCollectActiveViewportHandles(database, &current);
    int32_t rank = 0;
    if (!current.isNull() && handles.findFrom(current.handle().value(), rank, 0))
      return KvResBuf::createWithInt16(KvResBufCode::kInt16, int16_t(2 + rank));
  }
  const KvDbObjectPtr layout = openCurrentLayout(database, KvDb::openForReading);
  const KvDbObjectPtr viewport =
      asLayout(layout).mainViewportId().openOrThrow(KvDb::openForReading);
  return KvResBuf::createWithInt16(KvResBufCode::kInt16,
                                   asPaperViewport(viewport).viewportNumber());
}

void kvdbSysVarSetCVPORT(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  const int16_t wanted = KvDbSysVarValue::int16(value);
  if (KvDbSysVarValue::int16(kvdbSysVarGetCVPORT(database).get()) == wanted) return;
  // The number must name a viewport before anything is recorded or announced.
  viewportNumbered(database, wanted);
  kvdbRunViewSetter(database, u"CVPORT", value, kvdbSysVarApplyCVPORT);
}

// ---- CPLOTSTYLE --------------------------------------------------------------------------------

KvResBufPtr kvdbSysVarGetCPLOTSTYLE(KvDbDatabase* database) {
  if (!database) return nullptr;
  if (database->fetchPSTYLEMODE()) {
    KvResBufPtr byColor = KvResBuf::createWithString(KvResBufCode::kString, u"ByColor");
    byColor->linkNext(KvResBuf::create(KvResBufCode::kNone).get());
    return byColor;
  }
  KvString name;
  switch (database->fetchCEPSNTYPE()) {
    case 0:
      name = KvString(u"ByLayer");
      break;
    case 1:
      name = KvString(u"ByBlock");
      break;
    case 2: {
      const auto names = openPlotStyleNames(database, KvDb::openForReading);
      name = names->keyOfId(names->defaultId());
      break;
    }
    case 3: {
      const KvDbObjectId id = database->fetchCEPSNID();
      if (!id.isNull()) name = openPlotStyleNames(database, KvDb::openForReading)->keyOfId(id);
      break;
    }
    default:
      throw KvError(eNotApplicable);
  }
  return KvResBuf::createWithString(KvResBufCode::kString, name);
}

void kvdbSysVarSetCPLOTSTYLE(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  const KvString wanted = KvDbSysVarValue::text(value);
  if (KvDbSysVarValue::text(kvdbSysVarGetCPLOTSTYLE(database).get()).compareCodeUnits(wanted) == 0)
    return;
  KvString upper = wanted;
  upper.toUpper();
  // Refused before the will-change notifications, not in the apply step: a name the plot style
  // mode cannot take leaves no undo mark and no notification behind.
  requirePlotStyleForMode(database, upper);
  kvdbRunViewSetter(database, u"CPLOTSTYLE", value, kvdbSysVarApplyCPLOTSTYLE);
}

// ---- ANNOALLVISIBLE ----------------------------------------------------------------------------

KvResBufPtr kvdbViewSysVarGetANNOALLVISIBLE(KvDbDatabase* database) {
  if (!database) return nullptr;
  if (database->fetchTILEMODE()) return kvdbSysVarFlagValue(database->fetchANNOALLVISIBLE());
  const KvDbObjectPtr layout = openCurrentLayout(database, KvDb::openForReading);
  return kvdbSysVarFlagValue(asLayout(layout).fetchAnnoAllVisible());
}

void kvdbViewSysVarSetANNOALLVISIBLE(KvDbDatabase* database, KvResBuf* value) {
  kvdbSetViewFlag(database, value, u"ANNOALLVISIBLE", kvdbViewSysVarGetANNOALLVISIBLE,
                  kvdbViewSysVarApplyANNOALLVISIBLE);
}

// ---- the space pairs ---------------------------------------------------------------------------

KvResBufPtr kvdbSysVarGetINSBASE(KvDbDatabase* database) {
  if (!database) return nullptr;
  return KvResBuf::createWithPoint3d(kPoint3dCode, kvdbUsesModelSpaceForm(database)
                                                       ? database->fetchINSBASE()
                                                       : database->fetchPINSBASE());
}

KvResBufPtr kvdbSysVarGetEXTMIN(KvDbDatabase* database) {
  if (!database) return nullptr;
  return KvResBuf::createWithPoint3d(kPoint3dCode, kvdbUsesModelSpaceForm(database)
                                                       ? database->fetchEXTMIN()
                                                       : database->fetchPEXTMIN());
}

KvResBufPtr kvdbSysVarGetEXTMAX(KvDbDatabase* database) {
  if (!database) return nullptr;
  return KvResBuf::createWithPoint3d(kPoint3dCode, kvdbUsesModelSpaceForm(database)
                                                       ? database->fetchEXTMAX()
                                                       : database->fetchPEXTMAX());
}

KvResBufPtr kvdbSysVarGetLIMMIN(KvDbDatabase* database) {
  if (!database) return nullptr;
  return KvResBuf::createWithPoint2d(KvResBufCode::kPoint, kvdbUsesModelSpaceForm(database)
                                                               ? database->fetchLIMMIN()
                                                               : database->fetchPLIMMIN());
}

KvResBufPtr kvdbSysVarGetLIMMAX(KvDbDatabase* database) {
  if (!database) return nullptr;
  return KvResBuf::createWithPoint2d(KvResBufCode::kPoint, kvdbUsesModelSpaceForm(database)
                                                               ? database->fetchLIMMAX()
                                                               : database->fetchPLIMMAX());
}

KvResBufPtr kvdbSysVarGetLIMCHECK(KvDbDatabase* database) {
  if (!database) return nullptr;
  return kvdbSysVarFlagValue(kvdbUsesModelSpaceForm(database) ? database->fetchLIMCHECK()
                                                              : database->fetchPLIMCHECK());
}

void kvdbSysVarSetINSBASE(KvDbDatabase* database, KvResBuf* value) {
  if (!database) return;
  const KvGePoint3d wanted = KvDbSysVarValue::point(value);
  if (KvDbSysVarValue::point(kvdbSysVarGetINSBASE(database).get()).isEqualTo(wanted)) return;
  requireFinite(u"INSBASE", wanted);
  kvdbRunViewSetter(database, u"INSBASE", value, kvdbSysVarApplyINSBASE);
}

void kvdbSysVarSetLIMMIN(KvDbDatabase* database, KvResBuf* value) {
  kvdbSetViewPoint2d(database, value, u"LIMMIN", kvdbSysVarGetLIMMIN, kvdbSysVarApplyLIMMIN);
}

void kvdbSysVarSetLIMMAX(KvDbDatabase* database, KvResBuf* value) {
  kvdbSetViewPoint2d(database, value, u"LIMMAX", kvdbSysVarGetLIMMAX, kvdbSysVarApplyLIMMAX);
}

void kvdbSysVarSetLIMCHECK(KvDbDatabase* database, KvResBuf* value) {
  kvdbSetViewFlag(database, value, u"LIMCHECK", kvdbSysVarGetLIMCHECK, kvdbSysVarApplyLIMCHECK);
}
