// Dimensions written by another program without their blocks and without measurements (no
// group 2, no group 42) get both when the program converts them: into DWG of Release 2018 and
// back, and into DXF of Release 12, every dimension names a block that holds its lines, and the
// independent reader audits the output clean.

#include <gtest/gtest.h>

#include <string>

#include "KvAppTestSupport.h"
#include "KvIndependentReader.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqdimensionblockdxftest {

namespace {

const char* const kMakeFixture = R"PY(
import sys, ezdxf
doc = ezdxf.new("R2018")
msp = doc.modelspace()
# Rotated (type 0) and aligned (type 1) dimensions as bare records: no block, no measurement.
msp.new_entity("DIMENSION", dict(dimtype=0, defpoint=(3, 5, 0), defpoint2=(0, 0, 0),
                                 defpoint3=(10, 0, 0), angle=0, text_midpoint=(5, 5, 0),
                                 dimstyle="Standard"))
msp.new_entity("DIMENSION", dict(dimtype=1, defpoint=(15, 9, 0), defpoint2=(12, 0, 0),
                                 defpoint3=(18, 6, 0), text_midpoint=(18, 8, 0),
                                 dimstyle="Standard"))
msp.new_entity("DIMENSION", dict(dimtype=0, defpoint=(40, 3, 0), defpoint2=(30, 0, 0),
                                 defpoint3=(30, 12, 0), angle=90, text_midpoint=(40, 6, 0),
                                 dimstyle="Standard"))
doc.saveas(sys.argv[1])
)PY";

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

// Every other kind of dimension as a bare record. What each block must hold, by the kind's order
// in the file: (kind, lines at least, arcs at least, points).
const char* const kMakeOtherKinds = R"PY(
import sys, ezdxf
doc = ezdxf.new("R2018")
msp = doc.modelspace()
common = dict(dimstyle="Standard")
# 3-point angular: arc point, the two side points, the vertex.
msp.new_entity("DIMENSION", dict(dimtype=5, defpoint=(3, 4, 0), defpoint2=(10, 0, 0),
                                 defpoint3=(0, 10, 0), defpoint4=(0, 0, 0),
                                 text_midpoint=(3, 4, 0), **common))
# 2-line angular: end of the second line, the first line, start of the second, the arc point.
msp.new_entity("DIMENSION", dict(dimtype=2, defpoint=(20, 0, 0), defpoint2=(20, 0, 0),
                                 defpoint3=(30, 0, 0), defpoint4=(20, 10, 0),
                                 defpoint5=(26, 6, 0), text_midpoint=(26, 6, 0), **common))
# Radial: centre and chord point; diametric: far chord point and chord point.
msp.new_entity("DIMENSION", dict(dimtype=4, defpoint=(50, 0, 0), defpoint4=(55, 0, 0),
                                 leader_length=0, text_midpoint=(58, 0, 0), **common))
msp.new_entity("DIMENSION", dict(dimtype=3, defpoint=(70, 0, 0), defpoint4=(80, 0, 0),
                                 leader_length=0, text_midpoint=(85, 0, 0), **common))
# Ordinate along x: origin, feature, leader end.
msp.new_entity("DIMENSION", dict(dimtype=6 | 64, defpoint=(100, 0, 0), defpoint2=(102, 3, 0),
                                 defpoint3=(105, 8, 0), text_midpoint=(105, 9, 0), **common))
arc = msp.new_entity("ARC_DIMENSION", dict(dimtype=5, defpoint=(120, 12, 0),
                                           defpoint2=(130, 0, 0), defpoint3=(110, 0, 0),
                                           defpoint4=(120, 0, 0), text_midpoint=(120, 12, 0),
                                           **common))
large = msp.new_entity("LARGE_RADIAL_DIMENSION", dict(dimtype=9, defpoint=(140, 0, 0),
                                                      chord_point=(150, 0, 0),
                                                      override_center=(142, -3, 0),
                                                      jog_point=(145, -1.5, 0),
                                                      text_midpoint=(147, 0, 0), **common))
doc.saveas(sys.argv[1])
)PY";

// argv: the output; prints each problem and exits 1 when there is any. In Release 12 the
// arc-length and jogged radius dimensions become references to their blocks.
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

}  // namespace

TEST(KvqDimensionBlockDxf, DimensionsOfEveryKindWithoutBlocksGetThem) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF writer";
  KvTempFolder temp;
  writeText(temp.path("make.py"), kMakeOtherKinds);
  writeText(temp.path("check.py"), kCheckOtherKinds);
  const std::string source = temp.path("bare.dxf");
  const ProgramRun made = runPythonScript(temp, {temp.path("make.py"), source});
  ASSERT_EQ(made.status, 0) << made.err;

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

TEST(KvqDimensionBlockDxf, DimensionsWithoutBlocksGetThemInEveryOutput) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF writer";
  KvTempFolder temp;
  writeText(temp.path("make.py"), kMakeFixture);
  writeText(temp.path("check.py"), kCheck);
  const std::string source = temp.path("bare.dxf");
  const ProgramRun made = runPythonScript(temp, {temp.path("make.py"), source});
  ASSERT_EQ(made.status, 0) << made.err;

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

}  // namespace kvqdimensionblockdxftest
