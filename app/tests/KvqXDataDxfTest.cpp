// Extended data written by another program (the independent DXF library's writer) keeps every
// item, its layer items (1003) included, through DXF of every version and through DWG and back:
// layers are held by handle inside the engine, so a layer name has to find its layer on reading
// and be found again on writing.

#include <gtest/gtest.h>

#include <string>

#include "KvAppTestSupport.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqxdatadxftest {

namespace {

const char* const kMakeFixture = R"PY(
import sys, ezdxf
doc = ezdxf.new(sys.argv[2])
doc.layers.add("WALLS")
doc.appids.add("QM_APP")
line = doc.modelspace().add_line((0, 0), (1, 1))
line.set_xdata("QM_APP", [(1000, "note"), (1003, "WALLS"), (1070, 7), (1040, 2.5)])
doc.saveas(sys.argv[1])
)PY";

// argv: output. Exits 1, printing what it found, unless the line carries the fixture's items.
const char* const kCheck = R"PY(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
lines = [e for e in doc.modelspace() if e.dxftype() == "LINE"]
found = [tuple(t) for t in lines[0].get_xdata("QM_APP")] if lines else None
if found != [(1000, "note"), (1003, "WALLS"), (1070, 7), (1040, 2.5)]:
    print("extended data read back: %r" % (found,))
    sys.exit(1)
)PY";

}  // namespace

TEST(KvqXDataDxf, LayerItemsKeepTheirLayerThroughEveryFormat) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF writer";
  KvTempFolder temp;
  writeText(temp.path("make.py"), kMakeFixture);
  writeText(temp.path("check.py"), kCheck);
  for (const char* sourceVersion : {"R12", "R2000", "R2018"}) {
    const std::string source = temp.path(std::string("src_") + sourceVersion + ".dxf");
    const ProgramRun made =
        runPythonScript(temp, {temp.path("make.py"), source, sourceVersion});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const char* target : {"acad2018", "acad12", "acad2000.dwg", "acad2004.dwg"}) {
      SCOPED_TRACE(std::string(sourceVersion) + " -> " + target);
      const std::string name(target);
      const bool dwg = name.ends_with(".dwg");
      const std::string version = name.substr(0, name.find('.'));
      std::string output = temp.path(std::string("out_") + sourceVersion + "_" + name);
      if (!dwg) output += ".dxf";
      const ProgramRun run =
          runProgram(temp, {"/InFile", source, "/OutFile", output, "/OutVer", version});
      ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
      if (dwg) {
        const std::string back = output + ".dxf";
        const ProgramRun toDxf =
            runProgram(temp, {"/InFile", output, "/OutFile", back, "/OutVer", "acad2018"});
        ASSERT_EQ(toDxf.status, kExitConverted) << toDxf.out << toDxf.err;
        output = back;
      }
      const ProgramRun checked = runPythonScript(temp, {temp.path("check.py"), output});
      EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    }
  }
}

}  // namespace kvqxdatadxftest
