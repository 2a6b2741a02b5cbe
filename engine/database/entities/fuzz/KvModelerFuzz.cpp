// libFuzzer target for the readers of regions, 3D solids, bodies and surfaces (plain, plane and
// NURBS) and of the data-storage stream: arbitrary bytes, taken as the DXF groups (ASCII, 2000 or
// later) or the DWG record of the class chosen by the first byte, or as a data-storage stream,
// must end in a result or a KvError, never in a crash, a hang or a read past the data. Records a
// stream gives are written again and must read back the same.
//
// An entity read is then put into a drawing of its own, with the ACIS modeller loaded, and goes
// through what a conversion does with it: its material map gives two handles a record; a save to
// a version of Release 13 to 2010 and the load after it bring back its change GUID (written as
// the "ACAD_OBJECT_CHANGE_GUID" extended data and removed again) and a 3D solid's history link
// (through the round-trip record of 2004 and older files); a region measures a finite area; the
// audit, fixing or not, runs over the data last.
#include <cmath>
#include <cstdint>

#include "KvAuditInfo.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBody.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRegion.h"
#include "KvDbSurface.h"
#include "KvDsDataStorageReader.h"
#include "KvDsDataStorageWriter.h"
#include "KvDsRecordIndex.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"
#include "KvGiModule.h"
#include "KvModelerGeometryModule.h"
#include "KvOleItemHandler.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvmodelerfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                          KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027,
                                          KvDb::kDwgAC1032};
// The versions whose files carry the change GUID as extended data; those up to the 2004 format
// also carry the history link in the round-trip record.
constexpr KvDb::DwgVersion kGuidSaveVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014,
                                                  KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                                  KvDb::kDwgAC1021, KvDb::kDwgAC1024};
constexpr KvChar kFuzzChangeGuidApp[] = u"ACAD_OBJECT_CHANGE_GUID";

// The engine, started once for the process, with the modeller's module besides the drawing's,
// so that the data read are parsed, converted, audited and measured by the ACIS modeller.
void startModelerEngine() {
  static KvQuietSystemServices services;
  static const KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
      {nullptr, nullptr},
  };
  static const bool started = [] {
    kvrxSetStaticModuleTable(kModules);
    if (!kvrxStartRuntime(&services) || !kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)) ||
        !kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)) ||
        !kvrxLoadModuleByName(KvString(kvModelerGeometryModuleName)))
      return false;
    if (!KvOleItemHandler::staticClass()) {
      KvOleItemHandler::registerClass();
      KvOleItemHandlerBase::registerClass();
    }
    kvdbRegisterDxfFilerClasses();
    return true;
  }();
  if (!started) __builtin_trap();
}

// A drawing for one input, with the tables its names resolve in; dropped with the input, so
// that a long run does not grow a drawing.
KvSmartPtr<KvDbDatabase> newDrawing() {
  KvSmartPtr<KvDbDatabase> made =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  made->createDefaultObjects(0);
  return made;
}

KvSmartPtr<KvDbEntity> newEntity(uint8_t selector) {
  switch (selector % 6) {
    case 0:
      return KvSmartPtr<KvDbEntity>(KvDbRegion::createInstance().get());
    case 1:
      return KvSmartPtr<KvDbEntity>(KvDb3dSolid::createInstance().get());
    case 2:
      return KvSmartPtr<KvDbEntity>(KvDbBody::createInstance().get());
    case 3:
      return KvSmartPtr<KvDbEntity>(KvDbSurface::createInstance().get());
    case 4:
      // Made through its class, which the fuzzing drawing's modules register.
      return KvSmartPtr<KvDbEntity>(KvDbPlaneSurface::createInstance().get());
    default:
      return KvSmartPtr<KvDbEntity>(KvDbNurbSurface::createInstance().get());
  }
}

// What a conversion does with the entity read, the selector (the first byte over the six entity
// kinds) choosing the save version, whether a solid gets a history link first and whether the
// audit fixes.
void convertAndCheck(KvDbDatabase& database, const KvSmartPtr<KvDbEntity>& entity,
                     uint8_t selector) {
  KvDbModelerGeometryImpl* impl = KvDbModelerGeometryImpl::of(entity.get());
  if (!impl) __builtin_trap();
  KvArray<uint64_t> handles;
  impl->collectMaterialReferences(handles);
  if (size_t(handles.length()) != 2 * impl->materialMap_.size()) __builtin_trap();

  KvDbBlockTableRecord::query(database.modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
      ->addEntity(entity.get());
  KvDb3dSolid* solid = dynamic_cast<KvDb3dSolid*>(entity.get());
  if (solid && (selector / 6) % 2 == 1) solid->setHistoryId(database.layerTableId());

  const KvDb::DwgVersion save = kGuidSaveVersions[selector % 6];
  const KvGuid guid = impl->changeGuid_;
  const bool guidSet = impl->changeGuidSet_;
  const KvDbObjectId history = solid ? solid->historyId() : KvDbObjectId();
  const KvDbObjectId id = impl->id_;
  impl->downgradeForSave(entity.get(), 0, save);
  // Left out of the save (SAB data no modeller turns into SAT text), or saved as a stand-in that
  // took its identity (a NURBS surface before the 2007 format is a plain one with a round-trip
  // record): nothing of this entity goes to the file.
  if (entity->isMarkedErased() || impl->id_ != id) return;
  if (!entity->xDataFor(KvString(kFuzzChangeGuidApp))) __builtin_trap();
  impl->upgradeAfterLoad(entity.get(), 0, save);
  if (!(impl->changeGuid_ == guid) || impl->changeGuidSet_ != guidSet) __builtin_trap();
  if (entity->xDataFor(KvString(kFuzzChangeGuidApp))) __builtin_trap();
  if (solid && solid->historyId() != history) __builtin_trap();

  double area = 0.0;
  if (impl->getRegionArea(area) == eOk && !std::isfinite(area)) __builtin_trap();

  KvAuditInfo audit;
  audit.setFixErrors((selector / 12) % 2 == 1);
  entity->auditObject(audit);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  startModelerEngine();
  try {
    if (data[0] >= 0xF0) {
      KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
      stream->writeBytes(data + 1, uint32_t(size - 1));
      KvDsRecordIndex index;
      kvdsReadDataStorage(*stream, index);
      const std::vector<uint8_t> written = kvdsDataStorageBytes(index);
      KvSmartPtr<KvMemoryStream> again = KvMemoryStream::createNew(4096);
      again->writeBytes(written.data(), uint32_t(written.size()));
      KvDsRecordIndex back;
      kvdsReadDataStorage(*again, back);
      for (int32_t schema : {KvDsRecordIndex::kThumbnailSchema, KvDsRecordIndex::kSolidSchema})
        if (back.records(schema) != index.records(schema)) __builtin_trap();
      return 0;
    }
    const KvSmartPtr<KvDbDatabase> database = newDrawing();
    const KvSmartPtr<KvDbEntity> entity = newEntity(data[0]);
    kvFuzzReadRecord(
        database.get(), kVersions, data + 1, size - 1,
        [&](KvDbDwgFiler& in) { entity->readDwgFields(in); },
        [&](KvDbDxfFiler& filer) { entity->readDxf(filer); });
    convertAndCheck(*database, entity, uint8_t(data[0] / 6));
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  1\n  2\n  3\n 70\n100\n290\n350\nAcDbEntity\nAcDbModelerGeometry\nAcDb3dSolid\n"
         "onn o n o\nZ1;r09r^ \\VLr;>+>\n{EA858B28-AD7D-416B-8474-27E4FE6C5B45}\n"
         "ACIS BinaryFile\nASM BinaryFile4\nEnd\nof\nACIS\ndata\njard\n_data_\nsegidx\nschidx\n"
         "datidx\nblob01\nAcDb3DSolid_ASM_Data\nEOF\n 71\n 90\n 94\n280\n310\n320\nACDSRECORD\n"
         "ACDSSCHEMA\nAcDbDs::ID\nASM_Data\nThumbnail_Data\nENDSEC\n 72\nAcDbSurface\n"
         "AcDbNurbSurface\n170\n 10\n 13\n1001\nACAD_OBJECT_CHANGE_GUID\n1070\n1071\n"
         "ACAD_XREC_ROUNDTRIP\nACAD_SOLID_HIST\n";
}

}  // namespace kvmodelerfuzz
