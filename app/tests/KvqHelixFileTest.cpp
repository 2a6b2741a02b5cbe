// Helixes through whole drawings: 2000-and-later DWG and DXF files give the helix back with its
// parameters and curve; Release 13 and 14 DXF files hold it as a SPLINE of the same handle and
// curve; the DXF files read clean in the independent DXF reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbEngineTest.h"
#include "KvDbHelix.h"
#include "KvIndependentReader.h"

namespace kvqhelixfiletest {

namespace {

class KvqHelixFile : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<KvWarningRecordingHost>::SetUp();
    const KvDbHelixPtr h = KvDbHelix::createInstance();
    h->setAxisPoint(KvGePoint3d(1, 2, 3));
    h->setStartPoint(KvGePoint3d(3, 2, 3));
    h->setRadius(4.0);
    h->setTurns(2.5);
    h->setTurnHeight(1.5);
    h->setTwist(KvDbHelix::kClockwise);
    helix = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
                database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
                ->addEntity(h.get());
  }

  // The curve's control points.
  static std::vector<KvGePoint3d> controlPoints(const KvDbSpline& s) {
    std::vector<KvGePoint3d> points;
    for (int32_t i = 0; i < s.numControlPoints(); ++i) points.push_back(s.controlPointAt(i));
    return points;
  }

  static void expectSameCurve(const KvDbSpline& a, const KvDbSpline& b) {
    const std::vector<KvGePoint3d> p = controlPoints(a), q = controlPoints(b);
    ASSERT_EQ(p.size(), q.size());
    for (size_t i = 0; i < p.size(); ++i) EXPECT_LE(p[i].distanceTo(q[i]), 1e-9) << i;
  }

  KvDbObjectId helix;
};

}  // namespace

TEST_F(KvqHelixFile, HelixesComeBackFromNewerFilesAndAsSplinesFromReleaseFourteenDxf) {
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
    bool keepsHelix;
  } formats[] = {
      {kFileTypeAsciiDxf, KvDb::kDwgAC1012, false}, {kFileTypeAsciiDxf, KvDb::kDwgAC1014, false},
      {kFileTypeBinaryDxf, KvDb::kDwgAC1014, false}, {kFileTypeAsciiDxf, KvDb::kDwgAC1015, true},
      {kFileTypeAsciiDxf, KvDb::kDwgAC1021, true},  {kFileTypeAsciiDxf, KvDb::kDwgAC1032, true},
      {kFileTypeDwg, KvDb::kDwgAC1021, true},       {kFileTypeDwg, KvDb::kDwgAC1032, true},
  };
  const KvDbHelixPtr original = KvDbHelix::cast(helix.openOrThrow().get());
  KvDxfAuditBatch audit("helix");
  for (const auto& f : formats) {
    const std::string tag =
        "type-" + std::to_string(f.fileType) + "-version-" + std::to_string(int(f.version));
    SCOPED_TRACE(tag);
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), f.fileType, f.version);
    ASSERT_NE(file.get(), nullptr);
    if (f.fileType == kFileTypeAsciiDxf) {
      const std::string text = contentsOf(file.get());
      // An entity record of the name (the class list may name the class all the same).
      EXPECT_EQ(text.find("  0\r\nHELIX\r\n") != std::string::npos, f.keepsHelix);
      EXPECT_EQ(text.find("  0\r\nSPLINE\r\n") != std::string::npos, !f.keepsHelix);
      audit.add(tag, text);
    }
    // The save leaves the drawing's helix as it was.
    EXPECT_TRUE(KvDbHelix::query(helix.openOrThrow().get()));
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_NE(loaded.get(), nullptr);
    const std::vector<KvDbObjectId> splines = modelSpaceEntitiesOf<KvDbSpline>(loaded.get());
    ASSERT_EQ(splines.size(), 1u);
    const KvDbSplinePtr read = KvDbSpline::cast(splines[0].openOrThrow().get());
    EXPECT_EQ(read->id().handleValue(), helix.handleValue());
    expectSameCurve(*original, *read);
    const KvDbHelixPtr readHelix = KvDbHelix::query(read.get());
    ASSERT_EQ(readHelix.get() != nullptr, f.keepsHelix);
    if (!readHelix) continue;
    EXPECT_LE(readHelix->axisPoint().distanceTo(original->axisPoint()), 1e-12);
    EXPECT_LE(readHelix->startPoint().distanceTo(original->startPoint()), 1e-12);
    EXPECT_EQ(readHelix->radius(), original->radius());
    EXPECT_EQ(readHelix->turns(), original->turns());
    EXPECT_EQ(readHelix->turnHeight(), original->turnHeight());
    EXPECT_EQ(readHelix->twist(), original->twist());
  }
  audit.check();
}

}  // namespace kvqhelixfiletest
