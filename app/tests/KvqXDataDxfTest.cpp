// Extended data with every kind of item, its layer items (1003) included, keeps them through
// DXF of every version and through DWG and back, as the independent reader sees the files:
// layers are held by handle inside the engine, so a layer name has to find its layer on reading
// and be found again on writing. The drawing is made by the engine and saved as DXF of three
// versions, each of which the converter then reads.

#include <gtest/gtest.h>

#include <string>

#include "KvAppTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbObjectImpl.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTable.h"
#include "KvResBuf.h"
#include "KvqCommandLine.h"
#include "KvqProgramRun.h"

namespace kvqxdatadxftest {

namespace {

class KvqXDataDxf : public KvDbDrawingEngineTest<> {
 protected:
  // A line of model space from the origin to the point.
  KvDbObjectId addLine(const KvGePoint3d& end) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(end);
    return KvDbBlockTableRecord::query(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(line.get());
  }
  // A layer WALLS, an application QM_APP, and a line whose data for it names the layer.
  void makeFixture() {
    const auto addRecord = [](KvDbObjectId table, KvDbSymbolTableRecord* record) {
      KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(record);
    };
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(u"WALLS"));
    addRecord(database->layerTableId(), layer.get());
    const KvSmartPtr<KvDbRegAppTableRecord> app = KvDbRegAppTableRecord::createInstance();
    app->putName(KvString(u"QM_APP"));
    addRecord(database->regAppTableId(), app.get());
    const KvDbObjectId id = addLine(KvGePoint3d(1, 1, 0));
    const KvResBufPtr chain = KvResBuf::createWithString(1001, KvString(u"QM_APP"));
    chain->linkNext(KvResBuf::createWithString(1000, KvString(u"note")).get())
        ->linkNext(KvResBuf::createWithString(1003, KvString(u"WALLS")).get())
        ->linkNext(KvResBuf::createWithInt16(1070, 7).get())
        ->linkNext(KvResBuf::createWithReal(1040, 2.5).get());
    id.openOrThrow(KvDb::openForWriting)->setXData(chain.get());
  }
};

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

TEST_F(KvqXDataDxf, LayerItemsKeepTheirLayerThroughEveryFormat) {
  if (!kvHaveIndependentReader())
    GTEST_SKIP() << "python3-ezdxf is not installed: no independent DXF reader";
  makeFixture();
  KvTempFolder temp;
  writeText(temp.path("check.py"), kCheck);
  const std::pair<const char*, KvDb::DwgVersion> sources[] = {
      {"R12", KvDb::kDwgAC1009}, {"R2000", KvDb::kDwgAC1015}, {"R2018", KvDb::kDwgAC1032}};
  for (const auto& [sourceVersion, version] : sources) {
    const std::string source = temp.path(std::string("src_") + sourceVersion + ".dxf");
    ASSERT_TRUE(saveDrawingFile(database.get(), source, kFileTypeAsciiDxf, version));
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

// Damaged "ACAD" extended data of a damaged file: after its "ASC_BOUNDS" text come group codes that
// do not exist (1085, 1065, 1095) among huge reals. The damaged group is left out of every output,
// and each line it is left out of is named on the warning channel, one line each, as many as the
// warnings keep and "and N more" for the rest; the rest of the drawing converts.
TEST_F(KvqXDataDxf, DamagedExtendedDataIsLeftOutAndEachObjectNamed) {
  constexpr int kLines = 24;
  std::vector<KvDbHandle> handles;
  for (int i = 0; i < kLines; ++i) {
    const KvDbObjectId id = addLine(KvGePoint3d(1, i, 0));
    const KvResBufPtr chain = KvResBuf::createWithString(1001, KvString(u"ACAD"));
    chain->linkNext(KvResBuf::createWithString(1000, KvString(u"ASC_BOUNDS")).get())
        ->linkNext(KvResBuf::createWithReal(1040, 6.5e+73).get())
        ->linkNext(KvResBuf::createWithInt16(1070, 3).get())
        ->linkNext(KvResBuf::createWithReal(1041, -2.25e+73).get());
    const KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForWriting);
    object->setXData(chain.get());
    // Each item's first byte is its group code less 1000: the three after the text become codes
    // no extended data has.
    KvDbObjectImpl* impl = KvDbObjectImpl::of(object.get());
    KvArray<uint8_t> items = impl->xDataBlock(KvString(u"ACAD"));
    const int32_t textSize = items.length() - (1 + 8) - (1 + 2) - (1 + 8);
    ASSERT_GT(textSize, 0);
    items.writableAt(textSize) = 85;
    items.writableAt(textSize + 9) = 65;
    items.writableAt(textSize + 12) = 95;
    impl->setXDataBlock(KvString(u"ACAD"), items);
    handles.push_back(id.handleValue());
  }
  KvTempFolder temp;
  const std::string source = temp.path("damaged.dwg");
  // A 2000 file keeps the items as the drawing holds them, byte for byte.
  ASSERT_TRUE(saveDrawingFile(database.get(), source, kFileTypeDwg, KvDb::kDwgAC1015));
  for (const char* target : {"acad2018", "acad2000.dwg", "acad2018.dwg"}) {
    SCOPED_TRACE(target);
    const std::string name(target);
    const bool dwg = name.ends_with(".dwg");
    std::string output = temp.path("out_" + name + (dwg ? "" : ".dxf"));
    const ProgramRun run = runProgram(
        temp, {"/InFile", source, "/OutFile", output, "/OutVer", name.substr(0, name.find('.'))});
    ASSERT_EQ(run.status, kExitConverted) << run.out << run.err;
    std::string err = run.err;
    if (dwg) {
      // What the DWG output keeps of the damaged group, its reading names.
      const ProgramRun back = runProgram(
          temp, {"/InFile", output, "/OutFile", output + ".dxf", "/OutVer", "acad2018"});
      ASSERT_EQ(back.status, kExitConverted) << back.out << back.err;
      err += back.err;
      output += ".dxf";
    }
    size_t named = 0;
    for (const KvDbHandle& handle : handles) {
      const std::string line = "warning: AcDbLine" +
                               std::string(kvdbHandleInParentheses(handle).toAnsi()) +
                               ": damaged extended data of ACAD left out";
      if (err.find(line) != std::string::npos) ++named;
    }
    EXPECT_GT(named, 0u) << err;
    const std::string more = "warning: and " + std::to_string(kLines - named) + " more\n";
    EXPECT_NE(err.find(more), std::string::npos) << more << err;
    const std::string dxf = textOf(output);
    size_t lines = 0;
    for (size_t at = dxf.find("\nLINE\r\n"); at != std::string::npos;
         at = dxf.find("\nLINE\r\n", at + 1))
      ++lines;
    EXPECT_EQ(lines, size_t(kLines));
  }
}

}  // namespace kvqxdatadxftest
