// Saving a drawing of the newest version as R14 and R2000 DXF through the program: what the older
// version cannot hold leaves the file (extra layouts and their blocks in R14, the dictionaries
// R14 does not know), the viewports of a layout travel as MVIEW data, and the files read back
// cleanly with the independent reader and with the program itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqolderversionsavetest {

namespace {

// A drawing of the newest version with a second paper-space layout, a viewport on each layout
// and a line in each space.
const char* const kMakeFixture = R"PY(
import sys, ezdxf
doc = ezdxf.new("R2018")
doc.modelspace().add_line((0, 0), (10, 5))
first = doc.layouts.get("Layout1")
first.add_viewport(center=(5, 4), size=(8, 6), view_center_point=(5, 2.5), view_height=10)
first.add_line((1, 1), (2, 2))
extra = doc.layouts.new("Extra")
extra.add_viewport(center=(3, 3), size=(4, 4), view_center_point=(0, 0), view_height=20)
extra.add_circle((1, 1), 0.5)
doc.saveas(sys.argv[1])
)PY";

// Reads each file with the independent reader: exits 1 on an audit error or an unreadable file,
// and prints per file the names of the named objects dictionary's entries and the layout names.
const char* const kInspect = R"PY(
import sys, ezdxf
failed = False
for path in sys.argv[1:]:
    try:
        doc = ezdxf.readfile(path)
    except Exception as error:
        print("%s unreadable: %s" % (path, error))
        failed = True
        continue
    auditor = doc.audit()
    for e in auditor.errors:
        print("%s audit error: %s" % (path, e.message))
    for e in auditor.fixes:
        print("%s audit error: fix: %s" % (path, e.message))
        failed = True
    print("%s entries: %s" % (path, " ".join(sorted(doc.rootdict.keys()))))
sys.exit(1 if failed else 0)
)PY";

bool has(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// The section of a DXF file that starts with the name, up to its ENDSEC (the writer ends its
// lines with CR LF).
std::string sectionOf(const std::string& text, const std::string& name) {
  const size_t start = text.find("\r\n" + name + "\r\n");
  if (start == std::string::npos) return std::string();
  const size_t end = text.find("ENDSEC", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class KvqOlderVersionSave : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kvHaveIndependentReader())
      GTEST_SKIP() << "python3-ezdxf is not installed: no independent reader";
    writeText(temp.path("make.py"), kMakeFixture);
    const ProgramRun made = runPythonScript(temp, {temp.path("make.py"), source});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  std::string convert(const std::string& from, const std::string& version,
                      const std::string& name) {
    const std::string output = temp.path(name);
    const ProgramRun run =
        runProgram(temp, {"/InFile", from, "/OutFile", output, "/OutVer", version});
    EXPECT_EQ(run.status, kExitConverted) << version << "\n" << run.out << run.err;
    return output;
  }
  ProgramRun inspect(const std::vector<std::string>& files) {
    writeText(temp.path("read_back.py"), kInspect);
    std::vector<std::string> args = {temp.path("read_back.py")};
    args.insert(args.end(), files.begin(), files.end());
    return runPythonScript(temp, args);
  }

  KvTempFolder temp;
  std::string source = temp.path("source.dxf");
};

TEST_F(KvqOlderVersionSave, R14KeepsOnePaperSpaceAndLeavesOutWhatItCannotHold) {
  const std::string r14 = convert(source, "acad14", "r14.dxf");
  const std::string text = textOf(r14);
  // The second layout's block goes; the two spaces stay.
  // R14 holds record names in capitals.
  const std::string blocks = sectionOf(text, "BLOCKS");
  EXPECT_TRUE(has(blocks, "*MODEL_SPACE")) << blocks.substr(0, 400);
  EXPECT_TRUE(has(blocks, "*PAPER_SPACE"));
  EXPECT_FALSE(has(blocks, "*PAPER_SPACE0"));
  // Layouts, plot style names and table styles are not R14 objects.
  const std::string objects = sectionOf(text, "OBJECTS");
  EXPECT_FALSE(has(objects, "ACAD_PLOTSTYLENAME"));
  EXPECT_FALSE(has(objects, "ACAD_TABLESTYLE"));
  EXPECT_FALSE(has(objects, "\r\nLAYOUT\r\n"));
  // The paper-space viewport carries its view as MVIEW extended data.
  EXPECT_TRUE(has(sectionOf(text, "ENTITIES"), "MVIEW"));

  const ProgramRun read = inspect({r14});
  EXPECT_EQ(read.status, 0) << read.out << read.err;
  // Read back by the program and saved in the newest version, the drawing is whole again.
  const std::string back = convert(r14, "acad2018", "r14_back.dxf");
  const ProgramRun again = inspect({back});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
}

TEST_F(KvqOlderVersionSave, R2000KeepsEveryLayout) {
  const std::string r2000 = convert(source, "acad2000", "r2000.dxf");
  const std::string text = textOf(r2000);
  const std::string blocks = sectionOf(text, "BLOCKS");
  EXPECT_TRUE(has(blocks, "*Paper_Space0"));
  const std::string objects = sectionOf(text, "OBJECTS");
  EXPECT_TRUE(has(objects, "ACAD_LAYOUT"));
  EXPECT_TRUE(has(objects, "\r\nLAYOUT\r\n"));
  // A class R2000 files list for their layouts.
  EXPECT_TRUE(has(sectionOf(text, "CLASSES"), "\r\nLAYOUT\r\n"));
  const ProgramRun read = inspect({r2000});
  EXPECT_EQ(read.status, 0) << read.out << read.err;
  EXPECT_TRUE(has(read.out, "ACAD_LAYOUT")) << read.out;
  const std::string back = convert(r2000, "acad2018", "r2000_back.dxf");
  const ProgramRun again = inspect({back});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
}

}  // namespace

}  // namespace kvqolderversionsavetest
