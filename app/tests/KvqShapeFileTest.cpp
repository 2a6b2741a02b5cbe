// Shapes through whole drawings: DWG and DXF files of Release 12, Release 14, 2000 and 2018 give
// back each shape with its name, number, style and placement; the DXF files read clean in the
// independent DXF reader. The shapes are the built-in linetype shapes, which stand in for an
// "ltypeshp" shape file the host cannot find.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbShape.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecordImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvIndependentReader.h"

namespace kvqshapefiletest {

namespace {

class KvqShapeFile : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<KvWarningRecordingHost>::SetUp();
    // Two shape-file styles: the shapes name the second, which a name alone does not find.
    addShapeStyle(u"LT", u"ltypeshp.shx");
    style = addShapeStyle(u"SH", u"ltypeshp.shx");
    shapes.push_back(addShape(132, KvGePoint3d(1, 2, 0), 0.0, 1.0, 0.0, KvGeVector3d(0, 0, 1)));
    shapes.push_back(
        addShape(135, KvGePoint3d(-3, 4.5, 2), 0.75, -0.5, 0.25, KvGeVector3d(0, 0, -1)));
  }

  KvDbObjectId addShapeStyle(const KvChar* name, const KvChar* file) {
    const KvDbTextStyleTableRecordPtr record = KvDbTextStyleTableRecord::createInstance();
    record->putName(KvString(name));
    KvDbSymbolTableRecordImpl::of(record.get())->putFlagBits(0x01);
    const KvDbObjectId id =
        KvDbSymbolTable::cast(database->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(record.get());
    record->putFileName(KvString(file));
    return id;
  }

  KvDbObjectId addShape(uint16_t number, const KvGePoint3d& at, double rotation, double width,
                        double oblique, const KvGeVector3d& normal) {
    const KvSmartPtr<KvDbShape> s = KvDbShape::createInstance();
    s->putStyleId(style);
    s->putShapeNumber(number);
    s->putPosition(at);
    s->putSize(2.5);
    s->putRotation(rotation);
    s->putWidthFactor(width);
    s->putOblique(oblique);
    s->putNormal(normal);
    return KvSmartPtr<KvDbBlockTableRecord>::fromObject(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(s.get());
  }

  // The place of the style among the shape-file styles of the drawing's table; -1 when it is
  // none of them.
  static int32_t shapeStyleOrdinal(KvDbDatabase* drawing, KvDbObjectId style) {
    const KvSmartPtr<KvDbSymbolTable> table =
        KvDbSymbolTable::cast(drawing->textStyleTableId().openOrThrow().get());
    int32_t ordinal = 0;
    for (const auto it = table->newIterator(); !it->done(); it->step()) {
      if (!KvDbTextStyleTableRecord::cast(it->recordId().openOrThrow().get())->isShapeFile())
        continue;
      if (it->recordId() == style) return ordinal;
      ++ordinal;
    }
    return -1;
  }

  KvDbObjectId style;
  std::vector<KvDbObjectId> shapes;
};

}  // namespace

TEST_F(KvqShapeFile, ShapesComeBackWithNameAndNumberFromEveryFormat) {
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } formats[] = {
      {kFileTypeDwg, KvDb::kDwgAC1009},      {kFileTypeAsciiDxf, KvDb::kDwgAC1009},
      {kFileTypeDwg, KvDb::kDwgAC1014},      {kFileTypeAsciiDxf, KvDb::kDwgAC1014},
      {kFileTypeDwg, KvDb::kDwgAC1015},      {kFileTypeAsciiDxf, KvDb::kDwgAC1015},
      {kFileTypeDwg, KvDb::kDwgAC1032},      {kFileTypeAsciiDxf, KvDb::kDwgAC1032},
      {kFileTypeBinaryDxf, KvDb::kDwgAC1032},
  };
  KvDxfAuditBatch audit("shapes");
  for (const auto& f : formats) {
    const std::string tag =
        "type-" + std::to_string(f.fileType) + "-version-" + std::to_string(int(f.version));
    SCOPED_TRACE(tag);
    host.warnings.clear();
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), f.fileType, f.version);
    ASSERT_NE(file.get(), nullptr);
    if (f.fileType == kFileTypeAsciiDxf) audit.add(tag, contentsOf(file.get()));
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_NE(loaded.get(), nullptr);
    const std::vector<KvDbObjectId> read = modelSpaceEntitiesOf<KvDbShape>(loaded.get());
    ASSERT_EQ(read.size(), shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
      SCOPED_TRACE(i);
      const KvSmartPtr<KvDbShape> a = KvDbShape::cast(shapes[i].openOrThrow().get());
      const KvSmartPtr<KvDbShape> b = KvDbShape::cast(read[i].openOrThrow().get());
      EXPECT_EQ(b->fetchName(), a->fetchName());
      EXPECT_EQ(b->fetchShapeNumber(), a->fetchShapeNumber());
      // Shape-file styles carry no names in files: DWG files from Release 13 on name the
      // shape's style by handle, so it comes back as the shape-file style of the same place;
      // DXF and Release 12 files name shapes by name alone, which the first style that knows it
      // takes.
      EXPECT_EQ(shapeStyleOrdinal(loaded.get(), b->fetchStyleId()),
                f.fileType == kFileTypeDwg && f.version > KvDb::kDwgAC1009 ? 1 : 0);
      const KvGePoint3d p = a->fetchPosition(), q = b->fetchPosition();
      EXPECT_NEAR(p.x, q.x, 1e-9);
      EXPECT_NEAR(p.y, q.y, 1e-9);
      EXPECT_NEAR(p.z, q.z, 1e-9);
      EXPECT_NEAR(b->fetchSize(), a->fetchSize(), 1e-9);
      EXPECT_NEAR(b->fetchRotation(), a->fetchRotation(), 1e-9);
      EXPECT_NEAR(b->fetchWidthFactor(), a->fetchWidthFactor(), 1e-9);
      EXPECT_NEAR(b->fetchOblique(), a->fetchOblique(), 1e-9);
      EXPECT_NEAR(b->fetchNormal().z, a->fetchNormal().z, 1e-9);
    }
    EXPECT_TRUE(std::none_of(host.warnings.begin(), host.warnings.end(), [](const std::string& w) {
      return w.find("hape") != std::string::npos;
    })) << host.warnings.front();
  }
  audit.check();
}

}  // namespace kvqshapefiletest
