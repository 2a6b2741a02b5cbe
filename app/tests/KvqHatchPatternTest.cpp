// Hatch patterns through the converter's host: pattern files found in the folders of the ACAD
// environment variable and nowhere else, and drawings whose hatches lack their pattern lines
// converted with the lines their pattern defines.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "KvAcadFoldersScope.h"
#include "KvAppTestSupport.h"
#include "KvBaseFileBuf.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbFileType.h"
#include "KvDbHatch.h"
#include "KvError.h"
#include "KvTestPaths.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvqhatchpatterntest {

namespace {

constexpr double kPi = std::numbers::pi;

class KvqHatchPattern : public ::testing::Test {
 protected:
  void SetUp() override {
    host.initializeKit();
    ASSERT_TRUE(host.isKitInitialized());
    acad.emplace(host);
  }
  void TearDown() override {
    database = nullptr;
    acad.reset();
  }
  void setAcad(const std::string& folders) { ASSERT_EQ(acad->set(folders), eOk); }
  KvSmartPtr<KvDbHatch> newHatch() {
    if (!database) database = host.newDatabase(true, 0);
    const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::createInstance();
    hatch->putAssociative(false);
    hatch->appendPolylineLoop(
        KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline,
        {KvGePoint2d(0, 0), KvGePoint2d(4, 0), KvGePoint2d(4, 4), KvGePoint2d(0, 4)}, {});
    const KvDbObjectId id =
        KvDbBlockTableRecord::query(
            database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
            ->addEntity(hatch.get());
    return KvDbHatch::cast(id.openOrThrow(KvDb::openForWriting).get());
  }
  static KvResult raisedBy(const KvSmartPtr<KvDbHatch>& hatch, KvDbHatch::HatchPatternType type,
                           const std::string& name) {
    try {
      hatch->setPattern(type, wideOf(name));
    } catch (const KvError& e) {
      return e.resultCode();
    }
    return eOk;
  }

  KvTempFolder temp;
  KvqServices host;
  std::optional<KvAcadFoldersScope> acad;
  KvSmartPtr<KvDbDatabase> database;
};

TEST_F(KvqHatchPattern, PatternFilesComeFromTheAcadFoldersOnly) {
  for (const char* folder : {"a", "b", "c"})
    std::filesystem::create_directories(temp.path(folder));
  writeText(temp.path("b/mine.pat"), "*MINE, mine\n30, 1,0, 0,0.5, 0.25,-0.25\n");
  writeText(temp.path("b/acad.pat"), "*ANSI31\n45, 0,0, 0,0.2\n");
  writeText(temp.path("c/elsewhere.pat"), "*ELSEWHERE\n0, 0,0, 0,1\n");
  // Both separators, and a folder that does not exist.
  setAcad("/nonexistent:" + temp.path("a") + ";" + temp.path("b"));

  const KvSmartPtr<KvDbHatch> hatch = newHatch();
  ASSERT_EQ(raisedBy(hatch, KvDbHatch::kCustomPattern, "mine"), eOk);
  ASSERT_EQ(hatch->numPatternDefinitions(), 1);
  const KvHatchPatternLine& line = hatch->patternDefinitionAt(0);
  EXPECT_NEAR(line.angle, kPi / 6, 1e-12);
  ASSERT_EQ(line.dashes.length(), 2);
  EXPECT_EQ(line.dashes[1], -0.25);
  // The file on the search path wins over the built-in table.
  ASSERT_EQ(raisedBy(hatch, KvDbHatch::kPreDefined, "ANSI31"), eOk);
  EXPECT_NEAR(hatch->patternDefinitionAt(0).offset.length(), 0.2, 1e-12);

  // A folder the host is not configured with is not searched, and a name that is a path is not
  // followed, even to a file that exists.
  EXPECT_EQ(raisedBy(hatch, KvDbHatch::kCustomPattern, "elsewhere"), eHatchInvalidPatternName);
  EXPECT_EQ(raisedBy(hatch, KvDbHatch::kCustomPattern, temp.path("c/elsewhere")),
            eHatchInvalidPatternName);
  EXPECT_EQ(raisedBy(hatch, KvDbHatch::kCustomPattern, "../c/elsewhere"), eHatchInvalidPatternName);
  EXPECT_EQ(hatch->fetchPatternName(), KvString(u"ANSI31"));

  // Nor is the working folder searched for pattern files, though it is for other files.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(temp.path("c"));
  const KvString asPattern = host.findFile(KvString(u"elsewhere.pat"), nullptr, kvFindPatternFile);
  const KvString asAny = host.findFile(KvString(u"elsewhere.pat"), nullptr, kvFindAnyFile);
  std::filesystem::current_path(before);
  EXPECT_TRUE(asPattern.isEmpty()) << asPattern.toAnsi();
  EXPECT_FALSE(asAny.isEmpty());
}

// A DXF hatch without its pattern lines (no group 78) converts with the lines its pattern
// defines, and the independent reader finds them and nothing to complain about.
TEST_F(KvqHatchPattern, DxfHatchWithoutPatternLinesConvertsWithThem) {
  setAcad(temp.path("nothing-here"));
  const KvSmartPtr<KvDbHatch> hatch = newHatch();
  hatch->setPattern(KvDbHatch::kPreDefined, KvString(u"ANSI31"));
  hatch->putPatternScale(2.0);
  ASSERT_EQ(hatch->numPatternDefinitions(), 1);
  {
    KvSmartPtr<KvWrFileBuf> out = KvRxObjectImpl<KvWrFileBuf>::createObject();
    out->open(temp.name("full.dxf"), KvBaseFileBuf::kDenyNone, KvBaseFileBuf::kWrite,
              KvBaseFileBuf::kCreateAlways);
    database->saveToStream(out.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1032, false, 16);
    out->close();
  }
  const std::vector<uint8_t> bytes = readWholeFile(temp.path("full.dxf"));
  std::string text(bytes.begin(), bytes.end());
  // Group 78 has other meanings in other records: the hatch's own is after its subclass marker.
  const size_t from = text.find("\n 78\r\n", text.find("AcDbHatch"));
  const size_t to = text.find("\n 98\r\n", from);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  text.erase(from, to - from);
  writeText(temp.path("source.dxf"), text);

  const ProgramRun run = runProgram(temp, {"/InFile", temp.path("source.dxf"), "/OutFile",
                                           temp.path("out.dxf"), "/OutVer", "acad2018"});
  ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
  EXPECT_FALSE(neededRecovery(run.err)) << run.err;
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const ProgramRun audit = checkWithIndependentReader({temp.path("out.dxf")});
  EXPECT_EQ(audit.status, 0) << audit.out;
  EXPECT_TRUE(runPython(temp, R"PY(
import ezdxf, math, sys
doc = ezdxf.readfile(")PY" + temp.path("out.dxf") +
                                  R"PY(")
hatches = doc.modelspace().query("HATCH")
assert len(hatches) == 1, len(hatches)
h = hatches[0]
assert h.dxf.pattern_name == "ANSI31", h.dxf.pattern_name
lines = h.pattern.lines
assert len(lines) == 1, lines
line = lines[0]
assert abs(line.angle - 45) < 1e-9, line.angle
s = 0.25 * math.sqrt(0.5)
assert abs(line.offset[0] + s) < 1e-9 and abs(line.offset[1] - s) < 1e-9, line.offset
assert abs(h.dxf.pattern_scale - 2) < 1e-12
)PY"));
}

}  // namespace

}  // namespace kvqhatchpatterntest
