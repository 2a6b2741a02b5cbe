// libFuzzer target for the multileader readers: arbitrary bytes, taken as the DXF groups or the
// DWG record of a MULTILEADER entity, must end in a result or a KvError, never in a crash, a hang
// or a huge allocation; so must laying out, measuring, mirroring (in place and as a copy), the
// content's edge and rescaling what was read.
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"

namespace kvmleaderfuzz {

// Both sides of each layout change: the legacy arrowhead list up to 2007, 2010's attachments and
// per-line properties, 2013's leader extension.
constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1015, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                          KvDb::kDwgAC1032};


// Group codes, markers and values of the DXF record, for the driver that runs in the test suite.
extern "C" const char* kvFuzzAlphabet() {
  return "0123456789-.\n \n100\nAcDbMLeader\n270\n2\n300\nCONTEXT_DATA{\n301\n}\n302\nLEADER{\n"
         "303\n}\n304\nLEADER_LINE{\n305\n}\n290\n1\n296\n1\n330\n1F\n345\n94\n 10\n 11\n 12\n"
         " 13\n 90\n 91\n 47\n141\n1e39\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  const KvDb::DwgVersion version = kVersions[data[0] % 4];
  KvArray<uint8_t> bytes;
  for (size_t i = 1; i < size; ++i)
    bytes.pushBack(data[i]);
  // Not made resident, so that a long run does not grow the database.
  const KvDbMLeaderPtr leader = KvDbMLeader::createInstance();
  try {
    if ((data[0] / 4) % 2 == 0) {
      kvFuzzReadDwg(database, version, 0, bytes,
                    [&](KvDbDwgFiler& in) { leader->readDwgFields(in); });
    } else {
      kvFuzzReadDxf(database, version, data + 1, size - 1,
                    [&](KvDbDxfFiler& filer) { leader->readDxf(filer); });
    }
  } catch (const KvError&) {
  }
  try {
    KvDbMLeaderImpl* impl = leader->mleaderImpl();
    impl->updateLeaderLayout(leader.get(), impl->contextData, 0);
    KvGeExtents3d box;
    leader->geometricExtents(box);
    KvGeMatrix3d mirror;
    mirror.setToIdentity();
    mirror.entry[0][0] = -1.0;
    leader->transformByMatrix(mirror);
    // A mirror out of the plane turns a block over through its normal; a copy goes its own way.
    leader->transformByMatrix(KvGeMatrix3d::uniformScaleMatrix(-1.0));
    KvSmartPtr<KvDbEntity> copy;
    leader->copyTransformed(mirror, copy);
    KvGePoint3d edge;
    leader->contentEdgePoint(KvGeVector3d(1.0, 0.0, 0.0), edge);
    leader->putScaleFactor(2.0);
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvmleaderfuzz
