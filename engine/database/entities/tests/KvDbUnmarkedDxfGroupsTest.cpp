#include <gtest/gtest.h>

#include <string>

#include "KvDbLine.h"
#include "KvDbTextTestSupport.h"

namespace kvdbunmarkeddxfgroupstest {

namespace {

class UnmarkedDxfGroups : public KvDbTextTest {};

// A record of a file of Release 13 or later whose class sections have no subclass marker keeps
// its defaults; the loader says so, naming the record, its handle and how many groups went
// unread. Groups standing before the first marker of a record that has markers are read by no
// section in either case and are not counted.
TEST_F(UnmarkedDxfGroups, RecordsWithoutMarkersAreReportedByNameHandleAndCount) {
  const struct {
    const char* label;
    std::string record;
    KvDb::DwgVersion version;
    std::string warning;  // empty: none
  } cases[] = {
      {"line without markers",
       "0\nLINE\n5\n2A\n8\n0\n10\n1\n20\n2\n30\n0\n11\n3\n21\n4\n31\n0\n0\nEOF\n",
       KvDb::kDwgAC1015, "LINE (2A): 7 groups without a subclass marker passed over"},
      {"lightweight polyline without markers",
       "0\nLWPOLYLINE\n5\n2C\n8\n0\n90\n2\n70\n0\n10\n0\n20\n0\n10\n5\n20\n0\n0\nEOF\n",
       KvDb::kDwgAC1015, "LWPOLYLINE (2C): 7 groups without a subclass marker passed over"},
      {"line with markers",
       "0\nLINE\n5\n2D\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n10\n1\n20\n2\n30\n0\n11\n3\n21\n"
       "4\n31\n0\n0\nEOF\n",
       KvDb::kDwgAC1015, ""},
      {"a group before the first marker",
       "0\nLINE\n5\n2E\n66\n1\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n10\n1\n20\n2\n30\n0\n11\n"
       "3\n21\n4\n31\n0\n0\nEOF\n",
       KvDb::kDwgAC1015, ""},
      {"Release 12, which has no markers",
       "0\nLINE\n5\n2F\n8\n0\n10\n1\n20\n2\n30\n0\n11\n3\n21\n4\n31\n0\n0\nEOF\n",
       KvDb::kDwgAC1009, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const KvSmartPtr<KvDbDatabase> target = readerDatabase();
    host.warnings.clear();
    const KvSmartPtr<KvDbObject> read = loadDxf(target.get(), c.record, c.version);
    ASSERT_NE(read.get(), nullptr);
    size_t matching = 0;
    for (const std::string& w : host.warnings)
      if (w.find("subclass marker") != std::string::npos) {
        ++matching;
        EXPECT_NE(c.warning, "") << w;
        EXPECT_EQ(w.rfind(c.warning, 0), 0u) << w;
      }
    EXPECT_EQ(matching, c.warning.empty() ? 0u : 1u);
    // Where the sections were marked, they were read.
    const auto line = KvSmartPtr<KvDbLine>::queryFrom(read.get());
    if (line && c.warning.empty()) {
      EXPECT_EQ(line->fetchStartPoint(), KvGePoint3d(1, 2, 0));
      EXPECT_EQ(line->fetchEndPoint(), KvGePoint3d(3, 4, 0));
    }
  }
}

}  // namespace

}  // namespace kvdbunmarkeddxfgroupstest
