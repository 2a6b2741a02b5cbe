// Dimensions without their blocks and without measurements (no group 2, no group 42) get both
// when the program converts them: into DWG of Release 2018 and back, and into DXF of Release 12,
// every dimension names a block that holds its lines, and the independent reader audits the
// output clean. The engine makes the drawing and saves it as a 2018 DXF; since its writer always
// gives each dimension its block and measurement, the test takes those out of the file before
// the converter reads it.

#include <gtest/gtest.h>

#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbArcDimension.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDimensionKinds.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbLine.h"
#include "KvIndependentReader.h"
#include "KvRecomputeDimBlockModule.h"
#include "KvRxDynamicLinker.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqdimensionblockdxftest {

namespace {

// argv: the output; prints each problem and exits 1 when there is any.
const char* const kCheck = R"PY(
import sys, ezdxf
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
problems = ["audit error %s" % e.message for e in auditor.errors]
dims = [e for e in doc.modelspace() if e.dxftype() == "DIMENSION"]
if len(dims) != 3:
    problems.append("%d dimensions" % len(dims))
for i, d in enumerate(dims):
    name = d.dxf.get("geometry")
    if not name or name not in doc.blocks:
        problems.append("dimension %d has no block" % i)
        continue
    kinds = [e.dxftype() for e in doc.blocks[name]]
    if kinds.count("LINE") < 3 or kinds.count("POINT") != 3:
        problems.append("dimension %d block holds %s" % (i, kinds))
    if not any(k in ("MTEXT", "TEXT") for k in kinds):
        problems.append("dimension %d block has no text" % i)
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

// argv: the output; prints each problem and exits 1 when there is any. What each block must
// hold, by the kind's order in the file: (kind, lines at least, arcs at least, points). In
// Release 12 the arc-length and jogged radius dimensions become references to their blocks.
const char* const kCheckOtherKinds = R"PY(
import sys, ezdxf
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
problems = ["audit error %s" % e.message for e in auditor.errors]
expect = [("3-point angular", 0, 1, 4), ("2-line angular", 0, 1, 5), ("radial", 1, 0, 2),
          ("diametric", 1, 0, 2), ("ordinate", 1, 0, 3), ("arc length", 0, 1, 4),
          ("large radial", 3, 0, 3)]
shown = [e for e in doc.modelspace()
         if e.dxftype() in ("DIMENSION", "ARC_DIMENSION", "LARGE_RADIAL_DIMENSION", "INSERT")]
if len(shown) != len(expect):
    problems.append("%d dimensions" % len(shown))
for (kind, lines, arcs, points), d in zip(expect, shown):
    name = d.dxf.get("geometry") if d.dxftype() != "INSERT" else d.dxf.get("name")
    if not name or name not in doc.blocks:
        problems.append("%s has no block" % kind)
        continue
    kinds = [e.dxftype() for e in doc.blocks[name]]
    if kinds.count("LINE") < lines or kinds.count("ARC") < arcs or kinds.count("POINT") != points:
        problems.append("%s block holds %s" % (kind, kinds))
    if not any(k in ("MTEXT", "TEXT") for k in kinds):
        problems.append("%s block has no text" % kind)
for p in problems:
    print("problem: " + p)
sys.exit(1 if problems else 0)
)PY";

// A group pair of an ASCII DXF text: its code and its two lines as written, without line ends.
struct GroupPair {
  int code;
  std::string codeLine, value;
};

std::vector<GroupPair> groupPairsOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  std::vector<GroupPair> pairs;
  for (size_t i = 0; i + 1 < lines.size(); i += 2)
    pairs.push_back({std::stoi(lines[i]), lines[i], lines[i + 1]});
  return pairs;
}

bool isDimensionRecord(const std::string& name) {
  return name == "DIMENSION" || name == "ARC_DIMENSION" || name == "LARGE_RADIAL_DIMENSION";
}

// The name (group 2) of the record that starts at pairs[start], empty when it has none.
std::string recordName(const std::vector<GroupPair>& pairs, size_t start) {
  for (size_t i = start + 1; i < pairs.size() && pairs[i].code != 0; ++i)
    if (pairs[i].code == 2) return pairs[i].value;
  return std::string();
}

// The blocks the dimension records name.
std::set<std::string> dimensionBlockNames(const std::vector<GroupPair>& pairs) {
  std::set<std::string> named;
  for (size_t i = 0; i < pairs.size(); ++i)
    if (pairs[i].code == 0 && isDimensionRecord(pairs[i].value)) {
      const std::string name = recordName(pairs, i);
      if (!name.empty()) named.insert(name);
    }
  return named;
}

// The file as another program may write it: every dimension record without its block name
// (group 2) and its measurement (group 42), and without the blocks (BLOCK to ENDBLK) and block
// records those names named. Only whole groups and whole records go: the rest of the file stays
// as the engine wrote it.
std::string withoutDimensionBlocks(const std::string& text) {
  const std::vector<GroupPair> pairs = groupPairsOf(text);
  const std::set<std::string> named = dimensionBlockNames(pairs);
  const char* const lineEnd = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  enum { kKept, kInBlock, kInEndOfBlock } block = kKept;
  bool inDimension = false, dropRecord = false;
  std::string out;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const GroupPair& g = pairs[i];
    if (g.code == 0) {
      if (block == kInEndOfBlock) block = kKept;
      if (block == kInBlock && g.value == "ENDBLK") block = kInEndOfBlock;
      if (block == kKept && g.value == "BLOCK" && named.count(recordName(pairs, i)))
        block = kInBlock;
      inDimension = isDimensionRecord(g.value);
      dropRecord = block != kKept ||
                   (g.value == "BLOCK_RECORD" && named.count(recordName(pairs, i)) != 0);
    }
    if (dropRecord || (inDimension && (g.code == 2 || g.code == 42))) continue;
    out += g.codeLine + lineEnd + g.value + lineEnd;
  }
  return out;
}

// What the edit must have left: dimension records of the kinds, none with a group 2 or 42, and
// no anonymous dimension block ("*D...") named anywhere.
void expectBareDimensions(const std::string& text, size_t dimensions) {
  const std::vector<GroupPair> pairs = groupPairsOf(text);
  size_t found = 0;
  bool inDimension = false;
  for (const GroupPair& g : pairs) {
    if (g.code == 0) {
      inDimension = isDimensionRecord(g.value);
      found += inDimension;
    }
    if (inDimension)
      EXPECT_TRUE(g.code != 2 && g.code != 42) << "a dimension keeps group " << g.code << " "
                                               << g.value;
    EXPECT_NE(g.value.rfind("*D", 0), 0u) << "block " << g.value << " is left";
  }
  EXPECT_EQ(found, dimensions);
}

double degrees(double angle) { return angle * std::numbers::pi / 180.0; }

class KvqDimensionBlockDxf : public KvDbDrawingEngineTest<> {
 protected:
  // With the block rebuild loaded, as in the program, each dimension gets its block and its
  // measurement and the save writes both: saveBare then has them to take out.
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    static constexpr KvRxStaticModuleRecord kWithRebuild[] = {
        kModules[0], kModules[1], kModules[2], kModules[3], kModules[4], kModules[5],
        {kvdbRecomputeDimBlockModuleName, createRecomputeDimBlockModule},
        {nullptr, nullptr},
    };
    kvrxSetStaticModuleTable(kWithRebuild);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbRecomputeDimBlockModuleName)).get(), nullptr);
  }

  void add(KvDbDimension* dimension, const KvGePoint3d& text) {
    dimension->applyDatabaseDefaults(database.get());
    dimension->putDimensionStyle(database->fetchDIMSTYLE());
    dimension->putTextPosition(text);
    openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(dimension);
  }

  // Rotated (across and at 90 degrees) and aligned dimensions.
  void makeLinearDimensions() {
    const auto across = KvDbRotatedDimension::createInstance();
    across->putDimLinePoint({3, 5, 0});
    across->putXLine1Point({0, 0, 0});
    across->putXLine2Point({10, 0, 0});
    add(across.get(), {5, 5, 0});
    const auto aligned = KvDbAlignedDimension::createInstance();
    aligned->putDimLinePoint({15, 9, 0});
    aligned->putXLine1Point({12, 0, 0});
    aligned->putXLine2Point({18, 6, 0});
    add(aligned.get(), {18, 8, 0});
    const auto upright = KvDbRotatedDimension::createInstance();
    upright->putDimLinePoint({40, 3, 0});
    upright->putXLine1Point({30, 0, 0});
    upright->putXLine2Point({30, 12, 0});
    upright->putRotation(degrees(90));
    add(upright.get(), {40, 6, 0});
  }

  // Every other kind of dimension, in the order the check expects them.
  void makeOtherKinds() {
    const auto threePoint = KvDb3PointAngularDimension::createInstance();
    threePoint->putArcPoint({3, 4, 0});
    threePoint->putXLine1Point({10, 0, 0});
    threePoint->putXLine2Point({0, 10, 0});
    threePoint->putCenterPoint({0, 0, 0});
    add(threePoint.get(), {3, 4, 0});
    const auto twoLine = KvDb2LineAngularDimension::createInstance();
    twoLine->putXLine1Start({20, 0, 0});
    twoLine->putXLine1End({30, 0, 0});
    twoLine->putXLine2Start({20, 10, 0});
    twoLine->putXLine2End({20, 0, 0});
    twoLine->putArcPoint({26, 6, 0});
    add(twoLine.get(), {26, 6, 0});
    const auto radial = KvDbRadialDimension::createInstance();
    radial->putCenter({50, 0, 0});
    radial->putChordPoint({55, 0, 0});
    radial->putLeaderLength(0);
    add(radial.get(), {58, 0, 0});
    const auto diametric = KvDbDiametricDimension::createInstance();
    diametric->putFarChordPoint({70, 0, 0});
    diametric->putChordPoint({80, 0, 0});
    diametric->putLeaderLength(0);
    add(diametric.get(), {85, 0, 0});
    const auto ordinate = KvDbOrdinateDimension::createInstance();
    ordinate->useXAxis();
    ordinate->putOrigin({100, 0, 0});
    ordinate->putDefiningPoint({102, 3, 0});
    ordinate->putLeaderEndPoint({105, 8, 0});
    add(ordinate.get(), {105, 9, 0});
    const auto arc = KvDbArcDimension::createInstance();
    arc->putArcPoint({120, 12, 0});
    arc->putXLine1Point({130, 0, 0});
    arc->putXLine2Point({110, 0, 0});
    arc->putCenter({120, 0, 0});
    add(arc.get(), {120, 12, 0});
    const auto large = KvDbRadialDimensionLarge::createInstance();
    large->putCenter({140, 0, 0});
    large->putChordPoint({150, 0, 0});
    large->putOverrideCenter({142, -3, 0});
    large->putJogPoint({145, -1.5, 0});
    add(large.get(), {147, 0, 0});
  }

  // The drawing saved as a 2018 DXF with its dimensions' blocks and measurements taken out.
  void saveBare(const std::string& path, size_t dimensions) {
    const KvSmartPtr<KvMemoryStream> saved =
        saveDrawing(database.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1032);
    ASSERT_TRUE(saved);
    const std::string text = contentsOf(saved.get());
    // Each dimension has a block of its own for the edit to take out.
    EXPECT_EQ(dimensionBlockNames(groupPairsOf(text)).size(), dimensions);
    const std::string bare = withoutDimensionBlocks(text);
    expectBareDimensions(bare, dimensions);
    writeText(path, bare);
  }
};

}  // namespace

TEST_F(KvqDimensionBlockDxf, DimensionsOfEveryKindWithoutBlocksGetThem) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  KvTempFolder temp;
  writeText(temp.path("check.py"), kCheckOtherKinds);
  makeOtherKinds();
  const std::string source = temp.path("bare.dxf");
  ASSERT_NO_FATAL_FAILURE(saveBare(source, 7));

  const std::string dwg = temp.path("out.dwg");
  ProgramRun run = runProgram(temp, {"/InFile", source, "/OutFile", dwg, "/OutVer", "acad2018"});
  ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
  const std::string back = temp.path("back.dxf");
  run = runProgram(temp, {"/InFile", dwg, "/OutFile", back, "/OutVer", "acad2018"});
  ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
  const std::string direct = temp.path("direct.dxf");
  run = runProgram(temp, {"/InFile", source, "/OutFile", direct, "/OutVer", "acad2018"});
  ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
  const std::string r12 = temp.path("r12.dxf");
  run = runProgram(temp, {"/InFile", source, "/OutFile", r12, "/OutVer", "acad12"});
  ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;

  for (const std::string& output : {back, direct, r12}) {
    SCOPED_TRACE(output);
    const ProgramRun checked = runPythonScript(temp, {temp.path("check.py"), output});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  }
  const KvIndependentVerdict verdict = kvIndependentAudit({back, direct, r12});
  EXPECT_EQ(verdict.status, 0) << verdict.findings;
}

TEST_F(KvqDimensionBlockDxf, DimensionsWithoutBlocksGetThemInEveryOutput) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  KvTempFolder temp;
  writeText(temp.path("check.py"), kCheck);
  makeLinearDimensions();
  const std::string source = temp.path("bare.dxf");
  ASSERT_NO_FATAL_FAILURE(saveBare(source, 3));

  const std::string dwg = temp.path("out.dwg");
  ProgramRun run = runProgram(temp, {"/InFile", source, "/OutFile", dwg, "/OutVer", "acad2018"});
  ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
  const std::string back = temp.path("back.dxf");
  run = runProgram(temp, {"/InFile", dwg, "/OutFile", back, "/OutVer", "acad2018"});
  ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
  const std::string r12 = temp.path("r12.dxf");
  run = runProgram(temp, {"/InFile", source, "/OutFile", r12, "/OutVer", "acad12"});
  ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;

  for (const std::string& output : {back, r12}) {
    SCOPED_TRACE(output);
    const ProgramRun checked = runPythonScript(temp, {temp.path("check.py"), output});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  }
  const KvIndependentVerdict verdict = kvIndependentAudit({back, r12});
  EXPECT_EQ(verdict.status, 0) << verdict.findings;
}

// A file with no place for a measurement (DXF before Release 2000 has no group 42) still brings
// each dimension's block: reading it works the measurement out and keeps the block as the file
// drew it, a line of the writer's own among the dimension's.
TEST_F(KvqDimensionBlockDxf, AMeasurementWorkedOutOnReadingLeavesTheFilesBlockAsItIs) {
  makeLinearDimensions();
  std::vector<std::vector<std::string>> drawn;
  {
    const auto space =
        openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId(), KvDb::openForReading);
    for (auto it = space->newEntityIterator(); !it->done(); it->step()) {
      const auto dimension =
          KvSmartPtr<KvDbDimension>::queryFrom(it->objectId().openOrThrow().get());
      ASSERT_TRUE(dimension);
      const auto block =
          openAs<KvDbBlockTableRecord>(dimension->fetchDimBlockId(), KvDb::openForWriting);
      const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
      line->putStartPoint(KvGePoint3d(-7.0, -7.0, 0.0));
      line->putEndPoint(KvGePoint3d(-3.0, -9.0, 0.0));
      block->addEntity(line.get());
      drawn.emplace_back();
      for (auto e = block->newEntityIterator(); !e->done(); e->step())
        drawn.back().push_back(e->objectId().handleText().toAnsi());
    }
  }
  ASSERT_EQ(drawn.size(), 3u);
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1012}) {
    SCOPED_TRACE("version " + std::to_string(int(version)));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), kFileTypeAsciiDxf, version);
    ASSERT_TRUE(file);
    const KvSmartPtr<KvDbDatabase> read = loadDrawing(file.get());
    ASSERT_TRUE(read);
    const auto readSpace =
        openAs<KvDbBlockTableRecord>(read->modelSpaceBlockId(), KvDb::openForReading);
    size_t k = 0;
    for (auto it = readSpace->newEntityIterator(); !it->done(); it->step(), ++k) {
      const auto dimension =
          KvSmartPtr<KvDbDimension>::queryFrom(it->objectId().openOrThrow().get());
      ASSERT_TRUE(dimension);
      ASSERT_LT(k, drawn.size());
      EXPECT_GT(dimension->fetchMeasurement(), 0.0) << k;
      std::vector<std::string> handles;
      const auto block =
          openAs<KvDbBlockTableRecord>(dimension->fetchDimBlockId(), KvDb::openForReading);
      for (auto e = block->newEntityIterator(); !e->done(); e->step())
        handles.push_back(e->objectId().handleText().toAnsi());
      EXPECT_EQ(handles, drawn[k]) << k;
    }
    EXPECT_EQ(k, drawn.size());
  }
}

}  // namespace kvqdimensionblockdxftest
