// libFuzzer target for the table entity's readers: arbitrary bytes, taken as the DWG record of an
// ACAD_TABLE (the own cell grid up to 2007, the inline content from 2010) or as its DXF groups,
// must end in a result or a KvError, never in a crash, a hang or a huge allocation.
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbTable.h"
#include "KvDbTableContent.h"
#include "KvDbTableImpl.h"
#include "KvEntitiesFuzzSupport.h"
#include "KvError.h"

namespace kvtableentityfuzz {

// Both sides of the older text (AC1018 / AC1021) and of the layout change (AC1021 / AC1024), and
// the 2013 value of the newer layout.
constexpr KvDb::DwgVersion kVersions[] = {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                          KvDb::kDwgAC1032};

// Group codes, markers and values of the DXF record, for the driver that runs in the test suite.
extern "C" const char* kvFuzzAlphabet() {
  return "0123456789-.\n \n100\nAcDbBlockReference\nAcDbTable\n2\n*T1\n342\n343\n11\n90\n91\n92\n"
         "93\n94\n95\n96\n64\n63\n283\n170\n7\n140\n97\n98\n4\n274\n289\n141\n142\n171\n172\n173\n"
         "174\n175\n176\n177\n178\n145\n344\n340\n179\n331\n300\n301\nCELL_VALUE\n1\n3\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  KvDbDatabase* database = kvFuzzDrawing();
  const KvDb::DwgVersion version = kVersions[data[0] % 4];
  KvArray<uint8_t> bytes;
  for (size_t i = 1; i < size; ++i)
    bytes.pushBack(data[i]);
  // Not made resident, so that a long run does not grow the database.
  const KvDbTablePtr table = KvDbTable::createInstance();
  try {
    if ((data[0] / 4) % 2 == 0) {
      kvFuzzReadDwg(database, version, 0, bytes,
                    [&](KvDbDwgFiler& in) { table->readDwgFields(in); });
    } else {
      kvFuzzReadDxf(database, version, data + 1, size - 1,
                    [&](KvDbDxfFiler& filer) { table->readDxf(filer); });
    }
  } catch (const KvError&) {
  }
  // What was read lays out, breaks and answers its extents and picks without a crash or a hang:
  // the sizes and counts come from the file.
  try {
    KvDbTableImpl* impl = table->tableImpl();
    if (int64_t(table->fetchRowCount()) * table->fetchColumnCount() <= 4096) {
      KvTableLayoutGrid grid;
      impl->measureCells(table.get(), grid);
      // The whole block, drawn into one held in memory (the table has no id): fills, contents
      // and grid lines from the sizes and formats read.
      if (impl->contentData()->tableStyleId.isNull())
        impl->contentData()->tableStyleId = database->tableStyleIdLoaded();
      table->recomputeTableBlock(true);
    }
    impl->computeFragments(table.get());
    KvGeExtents3d extents;
    table->geometricExtents(extents);
    int32_t row = 0, column = 0;
    table->hitTest(KvGePoint3d(0.5, -0.5, 1.0), KvGeVector3d(0, 0, -1), 0.01, 0.01, row, column);
  } catch (const KvError&) {
  }
  return 0;
}

}  // namespace kvtableentityfuzz
