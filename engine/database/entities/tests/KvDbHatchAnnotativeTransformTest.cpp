// An annotative hatch carries its scale and view representations with it when it is transformed:
// their boundaries, evaluated strokes, pattern lines and pattern directions follow the hatch,
// and the copies stored in the drawing take the moved ones.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "KvDbAnnotativeTextTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbEntityImpl.h"
#include "KvDbHatch.h"
#include "KvDbHatchImpl.h"
#include "KvDbHatchScaleContextData.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvGeMatrix3d.h"

namespace kvdbhatchannotativetransformtest {

namespace {

using PlaneMap = std::function<KvGePoint2d(const KvGePoint2d&)>;

// What a representation held before the transform, to hold its new state against.
struct Snapshot {
  std::vector<KvGePoint2d> vertices;
  KvGePoint2d strokeStart;
  KvGePoint2d strokeEnd;
  KvHatchPatternLine line;
  KvGeVector3d direction;
};

Snapshot snapshotOf(const KvDbHatchScaleContextDataImpl& r) {
  Snapshot s;
  for (const KvGePoint2d& v : r.loops.at(0).vertices)
    s.vertices.push_back(v);
  s.strokeStart = r.strokeStarts[0];
  s.strokeEnd = r.strokeEnds[0];
  s.line = r.patternLines[0];
  s.direction = r.patternDirection;
  return s;
}

void expectNear(const KvGePoint2d& got, const KvGePoint2d& want) {
  EXPECT_NEAR(got.x, want.x, 1e-9);
  EXPECT_NEAR(got.y, want.y, 1e-9);
}

KvGeVector2d mapVector(const PlaneMap& map, const KvGeVector2d& v) {
  return map(KvGePoint2d(v.x, v.y)) - map(KvGePoint2d(0, 0));
}

class HatchAnnotativeTransform : public KvDbAnnotativeTextTest {
 protected:
  // A resident hatch of one square loop and one dashed pattern line, with representations at
  // 1:1 and 1:2 and one view representation, each holding the hatch's loop, a stroke and a
  // pattern direction at 0.3 radians.
  KvSmartPtr<KvDbHatch> annotativeHatch() {
    const KvSmartPtr<KvDbHatch> h = KvDbHatch::createInstance();
    h->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
    KvArray<KvGePoint2d> square;
    for (const KvGePoint2d& p :
         {KvGePoint2d(1, 1), KvGePoint2d(5, 1), KvGePoint2d(5, 3), KvGePoint2d(1, 3)})
      square.pushBack(p);
    h->appendPolylineLoop(KvDbHatchLoop::kPolyline | KvDbHatchLoop::kExternal, square, {});
    KvDbHatchImpl* impl = KvDbHatchImpl::of(h.get());
    impl->patternLines_.clear();
    KvHatchPatternLine line;
    line.angle = 0.3;
    line.basePoint = KvGePoint2d(2, 1);
    line.offset = KvGeVector2d(-0.2, 1.0);
    line.dashes = {0.5, -0.25};
    impl->patternLines_.pushBack(line);
    KvDbBlockTableRecord::query(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(h.get());
    KvDbEntityImpl::of(h.get())->createContextDataManager();
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(h.get());
    EXPECT_EQ(extension->attachContext(h.get(), scale(u"1:1")), eOk);
    EXPECT_EQ(extension->attachContext(h.get(), scale(u"1:2")), eOk);
    KvDbObjectContextDataManager* manager = impl->contextDataManager();
    std::unique_ptr<KvDbContextDataSubManager> views = std::make_unique<KvDbContextDataSubManager>(
        KvString(u"ACDB_ANNOTATIONSCALE_VIEW_COLLECTION"));
    const KvSmartPtr<KvDbHatchViewContextData> view = KvDbHatchViewContextData::createInstance();
    view->hatchDataImpl()->patternLines = impl->patternLines_;
    EXPECT_EQ(views->addContextData(view.get()), eOk);
    EXPECT_EQ(manager->addSubManager(views), eOk);
    for (KvDbHatchScaleContextDataImpl* r : representations(*h)) {
      r->loops = impl->loops_;
      r->strokeStarts = {KvGePoint2d(2, 2)};
      r->strokeEnds = {KvGePoint2d(4, 2.5)};
      r->strokesValid = true;
      r->patternDirection = KvGeVector3d(std::cos(0.3), std::sin(0.3), 0.0);
    }
    return h;
  }

  // Found through the manager's collections, scales first.
  static std::vector<KvDbHatchScaleContextDataImpl*> representations(const KvDbHatch& h) {
    std::vector<KvDbHatchScaleContextDataImpl*> found;
    KvDbObjectContextDataManager* manager = KvDbHatchImpl::of(&h)->contextDataManager();
    for (const KvChar* name : {u"ACDB_ANNOTATIONSCALES", u"ACDB_ANNOTATIONSCALE_VIEW_COLLECTION"})
      if (KvDbContextDataSubManager* sub = manager->subManager(KvString(name)))
        for (KvDbContextDataEntry& e : sub->entries())
          found.push_back(KvDbHatchScaleContextData::cast(e.data.get())->hatchDataImpl());
    return found;
  }
};

}  // namespace

TEST_F(HatchAnnotativeTransform, RepresentationsFollowTheHatch) {
  const double c = std::cos(std::numbers::pi / 2), s = std::sin(std::numbers::pi / 2);
  KvGeMatrix3d mirror;
  mirror.entry[0][0] = -1.0;
  const struct {
    const char* name;
    KvGeMatrix3d matrix;
    int16_t mirrhatch;
    PlaneMap map;  // the matrix in the plane, written out
    bool patternMirrored;
  } cases[] = {
      {"move", KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 5, 3)), 0,
       [](const KvGePoint2d& p) { return KvGePoint2d(p.x + 10, p.y + 5); }, true},
      {"quarter turn about (1, 1)",
       KvGeMatrix3d::rotationMatrix(std::numbers::pi / 2, KvGeVector3d(0, 0, 1),
                                    KvGePoint3d(1, 1, 0)),
       0,
       [c, s](const KvGePoint2d& p) {
         return KvGePoint2d(1 + c * (p.x - 1) - s * (p.y - 1), 1 + s * (p.x - 1) + c * (p.y - 1));
       },
       true},
      {"scale 2", KvGeMatrix3d::uniformScaleMatrix(2.0), 0,
       [](const KvGePoint2d& p) { return KvGePoint2d(2 * p.x, 2 * p.y); }, true},
      {"mirror, MIRRHATCH 0", mirror, 0,
       [](const KvGePoint2d& p) { return KvGePoint2d(-p.x, p.y); }, false},
      {"mirror, MIRRHATCH 1", mirror, 1,
       [](const KvGePoint2d& p) { return KvGePoint2d(-p.x, p.y); }, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    database->assignMIRRHATCH(k.mirrhatch);
    const KvSmartPtr<KvDbHatch> h = annotativeHatch();
    const std::vector<KvDbHatchScaleContextDataImpl*> before = representations(*h);
    ASSERT_EQ(before.size(), 3u);
    std::vector<Snapshot> was;
    for (const KvDbHatchScaleContextDataImpl* r : before)
      was.push_back(snapshotOf(*r));

    ASSERT_EQ(h->transformByMatrix(k.matrix), eOk);

    const std::vector<KvDbHatchScaleContextDataImpl*> after = representations(*h);
    ASSERT_EQ(after.size(), 3u);
    const double length = mapVector(k.map, KvGeVector2d(1, 0)).length();
    for (size_t i = 0; i < after.size(); ++i) {
      SCOPED_TRACE(i);
      const KvDbHatchScaleContextDataImpl& r = *after[i];
      const Snapshot& w = was[i];
      ASSERT_EQ(r.loops.size(), 1u);
      ASSERT_EQ(r.loops[0].vertices.length(), int32_t(w.vertices.size()));
      for (size_t v = 0; v < w.vertices.size(); ++v)
        expectNear(r.loops[0].vertices[int32_t(v)], k.map(w.vertices[v]));
      expectNear(r.strokeStarts[0], k.map(w.strokeStart));
      expectNear(r.strokeEnds[0], k.map(w.strokeEnd));
      const KvHatchPatternLine& line = r.patternLines[0];
      ASSERT_EQ(line.dashes.length(), 2);
      if (k.patternMirrored) {
        // Strokes laid for the pattern are carried with it.
        EXPECT_TRUE(r.strokesValid);
        const KvGeVector2d along =
            mapVector(k.map, KvGeVector2d(std::cos(w.line.angle), std::sin(w.line.angle)));
        EXPECT_NEAR(std::remainder(line.angle - std::atan2(along.y, along.x), 2 * std::numbers::pi),
                    0.0, 1e-9);
        expectNear(line.basePoint, k.map(w.line.basePoint));
        const KvGeVector2d offset = mapVector(k.map, w.line.offset);
        expectNear(KvGePoint2d(line.offset.x, line.offset.y), KvGePoint2d(offset.x, offset.y));
      } else {
        // The pattern keeps its handedness, as the hatch's own does: only its size follows,
        // and the strokes laid for the old one go.
        EXPECT_FALSE(r.strokesValid);
        EXPECT_NEAR(line.angle, w.line.angle, 1e-12);
        expectNear(line.basePoint,
                   KvGePoint2d(w.line.basePoint.x * length, w.line.basePoint.y * length));
        expectNear(KvGePoint2d(line.offset.x, line.offset.y),
                   KvGePoint2d(w.line.offset.x * length, w.line.offset.y * length));
      }
      EXPECT_NEAR(line.dashes[0], w.line.dashes[0] * length, 1e-12);
      EXPECT_NEAR(line.dashes[1], w.line.dashes[1] * length, 1e-12);
      // The direction is a unit vector in the world, turned (or turned over) with the pattern.
      const KvGeVector2d turned =
          k.patternMirrored
              ? mapVector(k.map, KvGeVector2d(w.direction.x, w.direction.y)) * (1.0 / length)
              : KvGeVector2d(w.direction.x, w.direction.y);
      EXPECT_NEAR(r.patternDirection.x, turned.x, 1e-9);
      EXPECT_NEAR(r.patternDirection.y, turned.y, 1e-9);
      EXPECT_NEAR(r.patternDirection.z, 0.0, 1e-12);
    }

    // The stored copies of the scale representations are the moved ones.
    KvDbContextDataSubManager* scales =
        KvDbHatchImpl::of(h.get())->contextDataManager()->subManager(
            KvString(u"ACDB_ANNOTATIONSCALES"));
    ASSERT_NE(scales, nullptr);
    ASSERT_EQ(scales->entries().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      ASSERT_FALSE(scales->entries()[i].dataId.isNull());
      const KvSmartPtr<KvDbHatchScaleContextData> stored =
          KvDbHatchScaleContextData::cast(scales->entries()[i].dataId.openOrThrow().get());
      const KvDbHatchScaleContextDataImpl* impl = stored->hatchDataImpl();
      ASSERT_EQ(impl->loops.size(), 1u);
      ASSERT_GE(impl->loops[0].vertices.length(), 1);
      expectNear(impl->loops[0].vertices[0], k.map(was[i].vertices[0]));
    }
  }
  database->assignMIRRHATCH(0);
}

// A transformed copy is outside the drawing: its representations move, the hatch's stay.
TEST_F(HatchAnnotativeTransform, TransformedCopiesMoveTheirOwnRepresentations) {
  const KvSmartPtr<KvDbHatch> h = annotativeHatch();
  KvSmartPtr<KvDbEntity> copy;
  ASSERT_EQ(h->copyTransformed(KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 7, 0)), copy), eOk);
  const KvSmartPtr<KvDbHatch> moved = KvDbHatch::cast(copy.get());
  const std::vector<KvDbHatchScaleContextDataImpl*> own = representations(*h);
  const std::vector<KvDbHatchScaleContextDataImpl*> theirs = representations(*moved);
  ASSERT_EQ(own.size(), theirs.size());
  ASSERT_FALSE(own.empty());
  for (size_t i = 0; i < own.size(); ++i) {
    expectNear(own[i]->loops.at(0).vertices[0], KvGePoint2d(1, 1));
    ASSERT_EQ(theirs[i]->loops.size(), 1u);
    expectNear(theirs[i]->loops[0].vertices[0], KvGePoint2d(1, 8));
  }
}

}  // namespace kvdbhatchannotativetransformtest
