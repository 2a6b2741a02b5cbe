// libFuzzer target for the dimension association readers: arbitrary bytes, taken as the DXF
// groups or the DWG record of an association of a version chosen by the first byte, must end in
// a result or a KvError, never in a crash, a hang, a read past the data or an allocation the
// data does not pay for; chains of last references included. The walks over the references then
// run over whatever was read, and the references are evaluated against the drawing.
#include <cstdint>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDimAssoc.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvdimassocfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
                                          KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032};

void walk(const KvDbDimAssoc& assoc) {
  assoc.collectReferencedIds();
  for (int32_t i = 0; i < KvDbDimAssoc::kSlotCount; ++i) {
    if (const KvSmartPtr<KvDbOsnapPointRef> ref = assoc.pointRef(i)) {
      std::vector<KvDbPointRefPath> paths;
      ref->collectPaths(paths, true);
      // The paths name whatever the drawing holds under the handles read: the evaluation must
      // answer or raise for any of it.
      try {
        KvGePoint3d point;
        ref->computePoint(point);
      } catch (const KvError&) {
      }
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing<true>();
  // Not made resident, so that a long run does not grow the drawing.
  const KvDbDimAssocPtr assoc = KvDbDimAssoc::createInstance();
  try {
    kvFuzzReadRecord(
        database, kVersions, data, size, [&](KvDbDwgFiler& in) { assoc->readDwgFields(in); },
        [&](KvDbDxfFiler& filer) { assoc->readDxfFields(filer); });
    walk(*assoc);
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  1\n 10\n 20\n 30\n 40\n 70\n 71\n 72\n 73\n 74\n 75\n 90\n 91\n 92\n100\n301\n302\n"
         "330\n331\n332\nAcDbDimAssoc\nAcDbOsnapPointRef\n-1\n0\n1\n2\n5\n6\n11\n15\n1e308\nnan\n"
         "2147483647\nEOF\n";
}

}  // namespace kvdimassocfuzz
