// libFuzzer target for the readers of regions, 3D solids, bodies and surfaces (plain, plane and
// NURBS)
// and of the data-storage
// stream: arbitrary bytes, taken as the DXF groups (ASCII, 2000 or later) or the DWG record of
// the class chosen by the first byte, or as a data-storage stream, must end in a result or a
// KvError, never in a crash, a hang or a read past the data. Records a stream gives are written again and must read back the
// same.
#include <cstdint>

#include "KvDb3dSolid.h"
#include "KvDbBody.h"
#include "KvDbDatabase.h"
#include "KvDbRegion.h"
#include "KvDbSurface.h"
#include "KvDsDataStorageReader.h"
#include "KvDsDataStorageWriter.h"
#include "KvDsRecordIndex.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvmodelerfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                          KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027,
                                          KvDb::kDwgAC1032};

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


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  KvDbDatabase* database = kvFuzzDrawing<true>();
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
    // Not made resident, so that a long run does not grow the database.
    const KvSmartPtr<KvDbEntity> entity = newEntity(data[0]);
    kvFuzzReadRecord(database, kVersions, data + 1, size - 1,
                     [&](KvDbDwgFiler& in) { entity->readDwgFields(in); },
                     [&](KvDbDxfFiler& filer) { entity->readDxf(filer); });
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
         "AcDbNurbSurface\n170\n 10\n 13\n";
}

}  // namespace kvmodelerfuzz
