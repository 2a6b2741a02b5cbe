// libFuzzer target for the readers of text, attributes and attribute definitions (with the
// multiline text that a 2018 record embeds): arbitrary bytes, taken as the DXF groups (ASCII,
// Release 12 or later) or the DWG record of the class chosen by the first bytes, must end in a
// result or a KvError, never in a crash, a hang or a read past the data.
#include <cstdint>

#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbDatabase.h"
#include "KvDbText.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvtextfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1004, KvDb::kDwgAC1009, KvDb::kDwgAC1014,
                                          KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
                                          KvDb::kDwgAC1024, KvDb::kDwgAC1032};

KvSmartPtr<KvDbEntity> newEntity(uint8_t selector) {
  switch (selector % 3) {
    case 0:
      return KvSmartPtr<KvDbEntity>(KvDbText::createInstance().get());
    case 1:
      return KvSmartPtr<KvDbEntity>(KvDbAttribute::createInstance().get());
    default:
      return KvSmartPtr<KvDbEntity>(KvDbAttributeDefinition::createInstance().get());
  }
}


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  KvDbDatabase* database = kvFuzzDrawing<true>();
  // Not made resident, so that a long run does not grow the database.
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
  return "  0\n  1\n  2\n  3\n  7\n 10\n 20\n 30\n 11\n 21\n 31\n 38\n 39\n 40\n 41\n 50\n 51\n"
         " 67\n 70\n 71\n 72\n 73\n 74\n100\n101\n210\n220\n230\n280\nAcDbEntity\nAcDbText\n"
         "AcDbAttribute\nAcDbAttributeDefinition\nEmbedded Object\nStandard\n%%d\n\\U+00B0\n"
         "-0.5\n1e308\nnan\n0.0\n2.0\nEOF\n 44\n 46\n 90\n  3\n\\P\n{\\L\n}\n";
}

}  // namespace kvtextfuzz
