// libFuzzer target for the readers of the basic entities: arbitrary bytes, taken as the DXF
// groups (ASCII, Release 12 or later) or the DWG record of an entity class chosen by the first
// bytes, must end in a result or a KvError, never in a crash, a hang or a read past the data.
#include <cstdint>

#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbEllipse.h"
#include "KvDbFace.h"
#include "KvDbLine.h"
#include "KvDbMInsertBlock.h"
#include "KvDbPoint.h"
#include "KvDbSolid.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kventitiesfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1004, KvDb::kDwgAC1009, KvDb::kDwgAC1014,
                                          KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1032};

KvSmartPtr<KvDbEntity> newEntity(uint8_t selector) {
  switch (selector % 10) {
    case 0:
      return KvSmartPtr<KvDbEntity>(KvDbLine::createInstance().get());
    case 1:
      return KvSmartPtr<KvDbEntity>(KvDbCircle::createInstance().get());
    case 2:
      return KvSmartPtr<KvDbEntity>(KvDbArc::createInstance().get());
    case 3:
      return KvSmartPtr<KvDbEntity>(KvDbEllipse::createInstance().get());
    case 4:
      return KvSmartPtr<KvDbEntity>(KvDbPoint::createInstance().get());
    case 5:
      return KvSmartPtr<KvDbEntity>(KvDbSolid::createInstance().get());
    case 6:
      return KvSmartPtr<KvDbEntity>(KvDbTrace::createInstance().get());
    case 8:
      return KvSmartPtr<KvDbEntity>(KvDbBlockReference::createInstance().get());
    case 9:
      return KvSmartPtr<KvDbEntity>(KvDbMInsertBlock::createInstance().get());
    default:
      return KvSmartPtr<KvDbEntity>(KvDbFace::createInstance().get());
  }
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  // Not made resident, so that a long run does not grow the database: a new object is open for
  // write without one.
  const KvSmartPtr<KvDbEntity> entity = newEntity(data[0]);
  try {
    kvFuzzReadRecord(database, kVersions, data + 1, size - 1,
                     [&](KvDbDwgFiler& in) { entity->readDwgFields(in); },
                     [&](KvDbDxfFiler& filer) { entity->readDxf(filer); });
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n 10\n 20\n 30\n 11\n 21\n 31\n 12\n 13\n 38\n 39\n 40\n 41\n 42\n 50\n 51\n 70\n"
         "100\n210\n220\n230\nAcDbEntity\nAcDbLine\nAcDbCircle\nAcDbArc\nAcDbEllipse\n"
         "AcDbPoint\nAcDbTrace\nAcDbFace\n  2\n 43\n 44\n 45\n 66\n 71\nAcDbBlockReference\n"
         "AcDbMInsertBlock\n-0.5\n1e308\nnan\n0.0\n2.0\nEOF\n";
}

}  // namespace kventitiesfuzz
