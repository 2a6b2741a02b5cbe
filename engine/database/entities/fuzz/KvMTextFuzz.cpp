// libFuzzer target for the MText readers: arbitrary bytes, taken as the DXF groups or the DWG
// record of an MText of a version chosen by the first byte, must end in a result or a KvError,
// never in a crash, a hang or a read past the data. What a DXF record read gives then goes
// through the load conversion, whose round-trip blocks come from the record's extended data.
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvmtextfuzz {

constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015,
                                          KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                          KvDb::kDwgAC1027, KvDb::kDwgAC1032};


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing<true>();
  // Not made resident, so that a long run does not grow the drawing: a new object is open for
  // write without one.
  const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
  try {
    kvFuzzReadRecord(database, kVersions, data, size,
                     [&](KvDbDwgFiler& in) { mtext->readDwgFields(in); },
                     [&](KvDbDxfFiler& filer) {
                       mtext->readDxf(filer);
                       mtext->mtextImpl()->upgradeAfterLoad(mtext.get(), 0, filer.dwgVersion());
                     });
  } catch (const KvError&) {
  }
  return 0;
}

extern "C" const char* kvFuzzAlphabet() {
  return "  0\n  1\n  3\n  7\n 10\n 20\n 30\n 11\n 21\n 31\n 40\n 41\n 42\n 43\n 44\n 45\n 46\n"
         " 50\n 63\n 70\n 71\n 72\n 73\n 74\n 90\n100\n101\n210\n421\n441\n1001\n1000\n1040\n"
         "1070\n1071\n1005\nAcDbEntity\nAcDbMText\nEmbedded Object\nACAD\nMTEXTBEGIN\nMTEXTEND\n"
         "ACAD_MTEXT_BBRT\nACAD_MTEXT_BERT\nACAD_MTEXT_COLUMN_INFO_BEGIN\n"
         "ACAD_MTEXT_COLUMN_INFO_END\nACAD_MTEXT_COLUMNS_BEGIN\nACAD_MTEXT_DEFINED_HEIGHT_BEGIN\n"
         "ACAD_MTEXT_TEXT_BORDERS_BEGIN\n\\U+00E9\n%%d\n-1\n1e308\nnan\n0.5\n65535\n5\nEOF\n";
}

}  // namespace kvmtextfuzz
