// Saving a drawing of the newest version, made by the engine, as R14 and R2000 DXF through the
// program: what the older version cannot hold leaves the file (extra layouts and their blocks
// in R14, the dictionaries R14 does not know), the viewports of a layout travel as MVIEW data,
// and the files read back cleanly with the independent reader and with the program itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbLayout.h"
#include "KvDbLine.h"
#include "KvDbViewport.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqolderversionsavetest {

namespace {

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

// A drawing of the newest version, made by the engine, with its two paper-space layouts, a
// viewport on each layout and an entity in each space.
class KvqOlderVersionSave : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    if (!kvHaveIndependentReader())
      GTEST_SKIP() << "python3-ezdxf is not installed: no independent reader";
    add(database->modelSpaceBlockId(), line({0, 0, 0}, {10, 5, 0}).get());
    // Making each layout current gives it its overall viewport.
    for (const KvChar* name : {u"Layout1", u"Layout2"})
      database->activateLayoutByName(KvString(name));
    const KvDbObjectId first = spaceOf(u"Layout1");
    add(first, viewport({5, 4, 0}, 8, 6, {5, 2.5}, 10).get());
    add(first, line({1, 1, 0}, {2, 2, 0}).get());
    const KvDbObjectId second = spaceOf(u"Layout2");
    add(second, viewport({3, 3, 0}, 4, 4, {0, 0}, 20).get());
    const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
    circle->putCenter(KvGePoint3d(1, 1, 0));
    circle->putRadius(0.5);
    add(second, circle.get());
    ASSERT_TRUE(saveDrawingFile(database.get(), source, kFileTypeAsciiDxf, KvDb::kDwgAC1032));
  }
  KvDbObjectId spaceOf(const KvChar* layout) {
    return openAs<KvDbLayout>(database->layoutIdByName(KvString(layout)), KvDb::openForReading)
        ->spaceBlockId();
  }
  void add(KvDbObjectId space, KvDbEntity* entity) {
    openAs<KvDbBlockTableRecord>(space)->addEntity(entity);
  }
  static KvSmartPtr<KvDbLine> line(const KvGePoint3d& from, const KvGePoint3d& to) {
    const KvSmartPtr<KvDbLine> made = KvDbLine::createInstance();
    made->putStartPoint(from);
    made->putEndPoint(to);
    return made;
  }
  static KvDbViewportPtr viewport(const KvGePoint3d& center, double width, double height,
                                  const KvGePoint2d& viewCenter, double viewHeight) {
    const KvDbViewportPtr made = KvDbViewport::createInstance();
    made->putCenterPoint(center);
    made->putWidth(width);
    made->putHeight(height);
    made->putViewCenter(viewCenter);
    made->putViewHeight(viewHeight);
    return made;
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
