// Block references of a drawing with its fonts, drawn through the base vectorizer and the view
// processor: with a spatial filter what comes out is the block's geometry cut at the filter's
// boundary, kept inside it, or outside it for an inverted filter, wherever the reference stands
// now; its extents take in the attributes that are seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "KvDbAttribute.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbLine.h"
#include "KvDbSpatialFilter.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiConveyorClasses.h"
#include "KvGiDbDrawingFixture.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModelToViewProcImpl.h"

namespace kvgiclippedreferencedrawingtest {
namespace {

const char* const kEmptyDrawing =
    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"
    "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";

// The x ranges of the pieces drawn along the line y = 50, where the block's line lies once
// placed; the clip frame (at y 49 and 51 and across) is left out.
class Recorder : public KvGiGeometrySimplifier {
 public:
  void polylineOut(int32_t count, const KvGePoint3d* points) override {
    for (int32_t i = 0; i + 1 < count; ++i) {
      const KvGePoint3d& a = points[i];
      const KvGePoint3d& b = points[i + 1];
      if (std::abs(a.y - 50) > 1e-9 || std::abs(b.y - 50) > 1e-9) continue;
      pieces.emplace_back(std::min(a.x, b.x), std::max(a.x, b.x));
    }
  }
  std::vector<std::pair<double, double>> pieces;
};

class ClippedReferenceDrawing : public KvGiDbDrawingFixture {
 protected:
  void SetUp() override {
    KvGiDbDrawingFixture::SetUp();
    if (HasFatalFailure()) return;
    kvgiInstallConveyorClasses();
    kvgiInstallModelToViewProc();
    db = read(kEmptyDrawing);
    ASSERT_TRUE(db);
    // A block holding one line from (0,0) to (30,0).
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"PART"));
    block = KvDbBlockTable::query(db->blockTableId().openOrThrow(KvDb::openForWriting).get())
                ->addRecord(record.get());
    const auto line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(30, 0, 0));
    record->addEntity(line.get());
  }

  // A reference at (100,50) scaled by 2, clipped when it stood at the clip position (same
  // scale) by the rectangle of two corners given in its world at that time.
  KvDbObjectId addClippedReference(const KvGePoint3d& clipPosition,
                                                     const KvGePoint2d& low,
                                                     const KvGePoint2d& high, bool enabled,
                                                     bool inverted) {
    const auto reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(block);
    reference->putScaleFactors(2, 2, 2);
    reference->putPosition(clipPosition);
    const KvGeMatrix3d atClipTime = reference->insertTransform();
    reference->putPosition(KvGePoint3d(100, 50, 0));
    KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(reference.get());
    const KvDbSpatialFilterPtr filter = KvDbSpatialFilter::createInstance();
    KvArray<KvGePoint2d> corners;
    corners.pushBack(low);
    corners.pushBack(high);
    filter->putDefinition(corners, KvGeVector3d(0, 0, 1), KvGePoint3d::kOrigin, nullptr, nullptr,
                          enabled);
    filter->putTransforms(atClipTime.inverted(), KvGeMatrix3d());
    reference->ensureExtensionDictionary();
    const auto extensions = KvDbDictionary::cast(
        reference->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const auto filters = KvDbDictionary::createInstance();
    extensions->store(KvString(u"ACAD_FILTER"), filters.get());
    filters->store(KvString(u"SPATIAL"), filter.get());
    filter->putInverted(inverted);
    return reference->id();
  }

  std::vector<std::pair<double, double>> draw(KvDbObjectId id) {
    const KvDbObjectPtr reference = id.openOrThrow();
    KvGiContextForDbDatabase context;
    context.attachDatabase(db.get(), false);
    KvGiBaseVectorizer v;
    v.bindContext(&context);
    Recorder recorder;
    KvArray<double> deviations;
    deviations.resize(5, 0.0);
    recorder.setDeviationValues(deviations);
    v.outputFace().attachDestination(recorder);
    v.beginDrawing();
    recorder.attachDrawContext(&v);
    v.drawNested(reference.get());
    v.endDrawing();
    std::sort(recorder.pieces.begin(), recorder.pieces.end());
    return recorder.pieces;
  }

  KvSmartPtr<KvDbDatabase> db;
  KvDbObjectId block;
};

TEST_F(ClippedReferenceDrawing, TheBlockIsCutAtTheFilterBoundary) {
  using Pieces = std::vector<std::pair<double, double>>;
  // The placed line runs from x 100 to x 160 along y 50.
  const struct {
    const char* what;
    KvGePoint3d clipPosition;
    KvGePoint2d low, high;
    bool enabled, inverted;
    Pieces expected;
  } cases[] = {
      {"inside kept", {100, 50, 0}, {110, 49}, {130, 51}, true, false, {{110, 130}}},
      {"outside kept", {100, 50, 0}, {110, 49}, {130, 51}, true, true, {{100, 110}, {130, 160}}},
      {"disabled", {100, 50, 0}, {110, 49}, {130, 51}, false, false, {{100, 160}}},
      // Clipped at the origin around block x 10 to 20; the clip moved with the reference.
      {"moved since the clip", {0, 0, 0}, {20, -1}, {40, 1}, true, false, {{120, 140}}},
      {"nothing inside", {100, 50, 0}, {200, 49}, {220, 51}, true, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id =
        addClippedReference(c.clipPosition, c.low, c.high, c.enabled, c.inverted);
    const Pieces drawn = draw(id);
    ASSERT_EQ(drawn.size(), c.expected.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
      // The outside polygon's slit is 0.00008 wide; nothing else moves the ends.
      EXPECT_NEAR(drawn[i].first, c.expected[i].first, 1e-3) << "piece " << i;
      EXPECT_NEAR(drawn[i].second, c.expected[i].second, 1e-3) << "piece " << i;
    }
    id.openOrThrow(KvDb::openForWriting)->setErased(true);
  }
}

// A reference's extents take in its attributes, but not one that is invisible, by its attribute
// flag (even while ATTMODE 2 draws it) or as an entity.
TEST_F(ClippedReferenceDrawing, ExtentsLeaveOutAnInvisibleAttribute) {
  const struct {
    const char* what;
    bool flag, entity;
    int16_t attmode;  // 2 shows attributes flagged invisible
    bool draws;  // the attribute has extents of its own
    bool counted;
  } cases[] = {
      {"visible", false, false, 1, true, true},
      {"invisible attribute", true, false, 1, false, false},
      {"invisible attribute shown", true, false, 2, true, false},
      {"invisible entity", false, true, 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db->assignATTMODE(c.attmode);
    const auto reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(block);
    KvDbBlockTableRecord::query(db->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(reference.get());
    const KvDbAttributePtr attribute = KvDbAttribute::createInstance();
    attribute->applyDatabaseDefaults(db.get());
    attribute->putTag(KvString(u"FAR"));
    attribute->putHeight(2.0);
    attribute->putTextString(KvString(u"away"));
    attribute->putPosition(KvGePoint3d(40, 30, 0));
    attribute->putInvisible(c.flag);
    if (c.entity) attribute->putVisibility(1);
    reference->appendAttribute(attribute.get());
    KvGeExtents3d own;
    EXPECT_EQ(attribute->geometricExtents(own), c.draws ? eOk : eNullExtents);
    KvGeExtents3d box;
    ASSERT_EQ(reference->geometricExtents(box), eOk);
    // The block's line runs from the origin to (30, 0).
    EXPECT_NEAR(box.minPoint.x, 0.0, 1e-9);
    EXPECT_NEAR(box.minPoint.y, 0.0, 1e-9);
    if (c.counted) {
      EXPECT_NEAR(box.maxPoint.x, own.maxPoint.x, 1e-9);
      EXPECT_NEAR(box.maxPoint.y, own.maxPoint.y, 1e-9);
      EXPECT_GT(box.maxPoint.y, 30.0);
    } else {
      EXPECT_NEAR(box.maxPoint.x, 30.0, 1e-9);
      EXPECT_NEAR(box.maxPoint.y, 0.0, 1e-9);
    }
  }
}

}  // namespace
}  // namespace kvgiclippedreferencedrawingtest
