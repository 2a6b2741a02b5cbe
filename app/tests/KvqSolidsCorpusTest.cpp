// The real 2004-and-later drawings of the development corpus that hold regions, 3D solids or
// bodies (never copied into the project): every such entity loads with its solid-model data,
// whether the record or the data-storage section of the file holds them, and the drawing
// converts to a DXF file that the independent reader reads and audits clean. Skipped where the
// corpus is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvBaseFileBuf.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBody.h"
#include "KvDbDatabase.h"
#include "KvDbModelerGeometry.h"
#include "KvDbRegion.h"
#include "KvDbSymbolTable.h"
#include "KvDummyModelerGeometry.h"
#include "KvError.h"
#include "KvHostPath.h"
#include "KvIndependentReader.h"
#include "KvqCorpusSupport.h"
#include "KvqServices.h"

namespace kvqsolidscorpustest {

namespace {

bool isRelease2004OrLater(const std::string& name) {
  for (const char* version : {"AC1018_", "AC1024_", "AC1027_", "AC1032_"})
    if (name.rfind(version, 0) == 0) return true;
  return false;
}

struct SolidCount {
  int entities = 0;
  int withData = 0;
};

// Every region, 3D solid and body of every block; data count when their header names SAT text
// or SAB binary.
SolidCount countSolids(KvDbDatabase* database) {
  SolidCount count;
  forEachSolidEntity(database, [&](const KvDbEntity& entity) {
    ++count.entities;
    const int32_t format = kvdbModelerFormatOf(entity) & ~KvDummyModelerGeometry::kVersionMask;
    if ((format == KvDummyModelerGeometry::kSatText ||
         format == KvDummyModelerGeometry::kSabBinary) &&
        !kvdbModelerDataOf(entity).empty())
      ++count.withData;
  });
  return count;
}

}  // namespace

TEST(KvqSolidsCorpus, EverySolidOfA2004OrLaterDrawingLoadsWithItsDataAndConverts) {
  const std::string folder = corpusFolder();
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  const std::vector<std::string> names = corpusDrawings(folder, isRelease2004OrLater);
  ASSERT_FALSE(names.empty());
  const bool probe = kvHaveIndependentReader();
  KvTempFolder temp;
  KvqServices engine;
  engine.initializeKit();
  int drawings = 0, converted = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    SolidCount count;
    {
      const KvSmartPtr<KvDbDatabase> database =
          engine.loadDrawingFile(kvHostText((folder + "/" + name).c_str()), false, false,
                                 KvBaseFileBuf::kDenyNone, KvString());
      count = countSolids(database.get());
    }
    if (count.entities == 0) continue;
    ++drawings;
    EXPECT_EQ(count.withData, count.entities);
    std::cout << "[ corpus   ] " << name << ": " << count.entities
              << " regions, solids and bodies, " << count.withData << " with their data\n";
    if (convertCorpusDrawing(engine, temp, folder, name, "acad2018", probe)) ++converted;
  }
  EXPECT_EQ(converted, drawings);
  std::cout << "[ corpus   ] " << converted << " of " << drawings
            << " drawings with solid-model entities convert\n";
}

}  // namespace kvqsolidscorpustest
