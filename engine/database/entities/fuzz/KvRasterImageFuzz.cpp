// libFuzzer target for the readers of IMAGE, WIPEOUT and IMAGEDEF records: arbitrary bytes,
// taken as the DXF groups or the DWG record of the class chosen by the first byte, must end in a
// result or a KvError, never in a crash, a hang, a read past the data or room made for points the
// record cannot hold.
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbRasterImage.h"
#include "KvDbRasterImageDef.h"
#include "KvDbRasterImageModule.h"
#include "KvDbWipeout.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"
#include "KvRxDynamicLinker.h"

namespace kvrasterimagefuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018,
                                          KvDb::kDwgAC1024, KvDb::kDwgAC1032};

KvSmartPtr<KvDbObject> newObject(uint8_t selector) {
  switch (selector % 3) {
    case 0:
      return KvSmartPtr<KvDbObject>(KvDbRasterImage::createInstance().get());
    case 1:
      return KvSmartPtr<KvDbObject>(KvDbWipeout::createInstance().get());
    default:
      return KvSmartPtr<KvDbObject>(KvDbRasterImageDef::createInstance().get());
  }
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  static const bool loaded =
      kvrxLoadModuleOrEntry(KvString(kvdbWipeoutModuleName), kvdbWipeoutModuleEntry) != nullptr;
  if (!loaded) return 0;
  // Not made resident, so that a long run does not grow the database.
  const KvSmartPtr<KvDbObject> object = newObject(data[0]);
  try {
    kvFuzzReadRecord(
        database, kVersions, data + 1, size - 1,
        [&](KvDbDwgFiler& in) { object->readDwgFields(in); },
        [&](KvDbDxfFiler& filer) { object->readDxf(filer); });
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n 10\n 20\n 30\n 11\n 21\n 31\n 12\n 22\n 13\n 23\n 14\n 24\n 70\n 71\n 90\n 91\n"
         "100\n280\n281\n282\n283\n290\n340\n360\n  1\nAcDbEntity\nAcDbRasterImage\nAcDbWipeout\n"
         "AcDbRasterImageDef\n-1\n2147483647\n-0.5\n1e308\nnan\n0.0\n2.0\nEOF\n";
}

}  // namespace kvrasterimagefuzz
