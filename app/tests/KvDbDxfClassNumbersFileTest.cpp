// The classes of a drawing keep their numbers through a DXF file: a number the drawing leaves
// unused is written as a repeat of another entry, and every entry after it reads back at its
// own number, which the records of its objects name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbXrecord.h"
#include "KvRxClass.h"

namespace kvdbdxfclassnumbersfiletest {

namespace {

class DxfClassNumbers : public KvDbDrawingEngineTest<> {};

std::string nameAt(KvDbDatabase* drawing, int32_t index) {
  KvRxClass* c = drawing->drawingClassAt(index);
  return c ? c->className().toAnsi() : std::string("(none)");
}

}  // namespace

TEST_F(DxfClassNumbers, AClassAfterAnUnusedNumberKeepsItsNumber) {
  const int32_t listed = int32_t(database->drawingClasses().size());
  ASSERT_GT(listed, 0) << "a new drawing lists classes of its own";
  // The number after the last one stays unused; the one after that holds a class.
  database->placeClassAtNumber(500 + listed + 1, KvDbXrecord::staticClass());
  ASSERT_EQ(nameAt(database.get(), listed + 1), "AcDbXrecord");
  for (const int32_t fileType : {kFileTypeAsciiDxf, kFileTypeBinaryDxf}) {
    for (const KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
      SCOPED_TRACE(std::to_string(fileType) + " " + std::to_string(int(version)));
      const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), fileType, version);
      ASSERT_TRUE(stream);
      const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
      ASSERT_TRUE(loaded);
      EXPECT_EQ(nameAt(loaded.get(), listed + 1), "AcDbXrecord");
    }
  }
}

}  // namespace kvdbdxfclassnumbersfiletest
