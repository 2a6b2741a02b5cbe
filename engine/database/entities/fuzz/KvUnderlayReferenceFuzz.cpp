// libFuzzer target for the underlay reference readers: arbitrary bytes, taken as the DXF groups
// or the DWG record of a DWF, DGN or PDF reference or a Navisworks model of a version chosen by
// the first byte, must end in a result or a KvError, never in a crash, a hang, a read past the
// data or an allocation sized by a count the data cannot hold. The placement, the inverted clip
// polygon and a transformation then run over whatever was read.
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbUnderlayReference.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvunderlayreferencefuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                          KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027,
                                          KvDb::kDwgAC1032};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  KvDbDatabase* database = kvFuzzDrawing<true>();
  // The last byte picks the class; the rest is the record.
  const uint8_t pick = data[size - 1] % 4;
  --size;
  try {
    if (pick == 3) {
      const KvSmartPtr<KvDbNavisworksReference> model = KvDbNavisworksReference::createInstance();
      kvFuzzReadRecord(database, kVersions, data, size,
                       [&](KvDbDwgFiler& in) { model->readDwgFields(in); },
                       [&](KvDbDxfFiler& filer) { model->readDxfFields(filer); });
      model->transformByMatrix(KvGeMatrix3d::translationMatrix({1, 2, 3}));
      return 0;
    }
    KvRxClass* c = pick == 0   ? KvDbDwfReference::staticClass()
                   : pick == 1 ? KvDbDgnReference::staticClass()
                               : KvDbPdfReference::staticClass();
    const KvSmartPtr<KvDbUnderlayReference> reference =
        KvDbUnderlayReference::cast(c->newInstance().get());
    kvFuzzReadRecord(database, kVersions, data, size,
                     [&](KvDbDwgFiler& in) { reference->readDwgFields(in); },
                     [&](KvDbDxfFiler& filer) { reference->readDxfFields(filer); });
    reference->transform();
    reference->effectiveInvertedPolygon();
    reference->transformByMatrix(KvGeMatrix3d::rotationMatrix(0.5, {0, 0, 1}));
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n 10\n 20\n 30\n 11\n 21\n 12\n 22\n 40\n 41\n 42\n 43\n 50\n 70\n100\n170\n210\n"
         "220\n230\n280\n281\n282\n340\nAcDbEntity\nAcDbUnderlayReference\nAcDbNavisworksModel\n"
         "-1\n1e308\nnan\ninf\n0.5\n-0.5\n1\n16\n32767\n2147483647\nEOF\n";
}

}  // namespace kvunderlayreferencefuzz
