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

}  // namespace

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
