// The extents the header of a file without layouts (Release 12 DWG, DXF of Release 12 to 14)
// holds for model and paper space. Extents with a coordinate out of range (1e100 or more, which
// some drawings carry) go out as the empty extents of a new drawing: a reader takes them into
// the layout of the space, whose audit refuses the value. In range, they go out as they are.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbRecordingHost.h"

namespace kvdwgr12extentsfiletest {

namespace {

class R12Extents : public KvDbDrawingEngineTest<> {};

std::string text(const KvGePoint3d& p) {
  std::ostringstream out;
  out << p.x << " " << p.y << " " << p.z;
  return out.str();
}

}  // namespace

TEST_F(R12Extents, OutOfRangeExtentsGoOutEmpty) {
  const KvGePoint3d emptyMin(1e20, 1e20, 1e20), emptyMax(-1e20, -1e20, -1e20);
  struct Case {
    bool paper;
    KvGePoint3d min, max;          // given
    KvGePoint3d backMin, backMax;  // read back
  };
  const Case cases[] = {
      {false, {0, -12, 0}, {1e100, 297, 1e100}, emptyMin, emptyMax},
      {false, {-1e100, 0, 0}, {420, 297, 0}, emptyMin, emptyMax},
      {false, {0, -12, 0}, {420, 297, 0}, {0, -12, 0}, {420, 297, 0}},
      {true, {0, 0, 0}, {1e100, 10, 0}, emptyMin, emptyMax},
      {true, {0, 0, 0}, {297, 210, 0}, {0, 0, 0}, {297, 210, 0}},
  };
  struct Target {
    const char* name;
    int32_t fileType;
    KvDb::DwgVersion version;
  };
  const Target targets[] = {
      {"DWG R12", kFileTypeDwg, KvDb::kDwgAC1009},
      {"DXF R12", kFileTypeAsciiDxf, KvDb::kDwgAC1009},
      {"DXF R13", kFileTypeAsciiDxf, KvDb::kDwgAC1012},
      {"DXF R14", kFileTypeAsciiDxf, KvDb::kDwgAC1014},
  };
  for (const Target& t : targets)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(t.name) + (c.paper ? " paper " : " model ") + text(c.min) + " / " +
                   text(c.max));
      if (c.paper) {
        database->assignPEXTMIN(c.min);
        database->assignPEXTMAX(c.max);
      } else {
        database->assignEXTMIN(c.min);
        database->assignEXTMAX(c.max);
      }
      const KvSmartPtr<KvDbDatabase> loaded = readBackAudited(database.get(), t.fileType, t.version);
      ASSERT_TRUE(loaded);
      const KvGePoint3d min = c.paper ? loaded->fetchPEXTMIN() : loaded->fetchEXTMIN();
      const KvGePoint3d max = c.paper ? loaded->fetchPEXTMAX() : loaded->fetchEXTMAX();
      EXPECT_EQ(text(min), text(c.backMin));
      EXPECT_EQ(text(max), text(c.backMax));
    }
}

}  // namespace kvdwgr12extentsfiletest
