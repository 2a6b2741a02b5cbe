// The drawing caches of a solid-model entity across transforms and files: cached wires move with
// the entity and are filed where they are drawn, silhouettes follow moves that turn no view
// direction, a read starts the wire cache afresh, and the data-storage bit of the common fields
// tells whether the entity's data stand in the data-storage section.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KvDb3dSolid.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbEntityImpl.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbModelerTestData.h"
#include "KvDbRecordingDraw.h"
#include "KvDsRecordIndex.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiGeometry.h"
#include "KvModelerGeometry.h"
#include "wrSilhouetteCache.h"

namespace kvdbmodelergeometrycachestest {

namespace {

// A modeller that keeps its body's placement as a transformation, as the solid-model document
// does: a transform composes with it, and each isoline pass draws the body's one local edge
// (0,0,0)-(1,2,0) under that placement.
class PlacedModeler : public KvModelerGeometry {
 public:
  KvGeMatrix3d placement;
  int isolinePasses = 0;

  bool drawWithRenderer(KvGiCommonDraw* draw, int32_t mode, const int32_t*) override {
    if (!draw || (mode != 1 && mode != 16)) return true;
    ++isolinePasses;
    KvGiGeometry& geometry = draw->anyGeometry();
    geometry.pushTransformMatrix(placement);
    const KvGePoint3d edge[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 0)};
    geometry.emitPolyline(2, edge, nullptr, -1);
    geometry.popTransform();
    return true;
  }
  bool getTransformation(KvGeMatrix3d& matrix) const override {
    matrix = placement;
    return true;
  }
  bool transform(const KvGeMatrix3d& matrix) override {
    placement.multiplyLeft(matrix);
    return true;
  }
  KvResult writeAcis(std::vector<uint8_t>& out, int32_t, int32_t) const override {
    const std::vector<uint8_t> sat = kvSampleSat(700);
    out.insert(out.end(), sat.begin(), sat.end());
    return eOk;
  }
};

class CacheWorldDraw : public KvRecordingWorldDraw {
 public:
  explicit CacheWorldDraw(KvDbDatabase* database) : KvRecordingWorldDraw(2) {
    context_.attachDatabase(database, false);
    context = &context_;
  }

 private:
  mutable KvStaticRxObject<KvGiContextForDbDatabase> context_;
};

KvDbModelerGeometryImpl& cacheImplOf(const KvDbEntity& entity) {
  auto* impl = dynamic_cast<KvDbModelerGeometryImpl*>(KvDbEntityImpl::of(&entity));
  if (!impl) throw KvError(eNotThatKindOfClass);
  return *impl;
}

// The point moved by a rotation about z, a uniform scale and a shift, worked out by hand.
KvGePoint3d turnedScaledShifted(const KvGePoint3d& p, double angle, double scale,
                                const KvGeVector3d& shift) {
  const double c = std::cos(angle), s = std::sin(angle);
  return KvGePoint3d(scale * (c * p.x - s * p.y) + shift.x, scale * (s * p.x + c * p.y) + shift.y,
                     scale * p.z + shift.z);
}

KvGeMatrix3d turnScaleShift(double angle, double scale, const KvGeVector3d& shift) {
  return KvGeMatrix3d::translationMatrix(shift) * KvGeMatrix3d::uniformScaleMatrix(scale) *
         KvGeMatrix3d::rotationMatrix(angle, KvGeVector3d(0, 0, 1));
}

bool near(const KvGePoint3d& a, const KvGePoint3d& b) { return a.distanceTo(b) < 1e-9; }

class ModelerCaches : public KvDbEntitiesTest {
 protected:
  KvSmartPtr<PlacedModeler> modelerOf(KvDbEntity& entity, const KvGeMatrix3d& placement) {
    KvSmartPtr<PlacedModeler> m(new KvRxObjectImpl<PlacedModeler>(), kvAdopt);
    m->placement = placement;
    cacheImplOf(entity).attachModeler(KvModelerGeometryPtr(m.get()));
    return m;
  }
  static wrSilhouette silhouetteSeenFromZ() {
    wrSilhouette record;
    record.first = KvGePoint3d(0, 0, 1);
    record.up = KvGeVector3d(0, 1, 0);
    wrWire wire;
    wire.kind = 1;
    wire.points = {KvGePoint3d(0, 0, 0), KvGePoint3d(3, 0, 0)};
    record.wires = std::vector<wrWire>{wire};
    return record;
  }
};

// The cache drawn once keeps serving after the entity is moved: the replay lies where a fresh
// drawing of the moved body lies. A silhouette record follows a shift or a scale; a turn or a
// mirror changes the outline seen from its direction, so the record goes.
TEST_F(ModelerCaches, CachedWiresMoveWithTheEntityAndSilhouettesOnlyWhileNoDirectionTurns) {
  const KvGeVector3d shift(5, -1, 2);
  struct Row {
    const char* name;
    double angle;
    double scale;
    bool mirror;
    bool silhouetteKept;
  };
  const Row rows[] = {{"shift", 0.0, 1.0, false, true},
                      {"scale and shift", 0.0, 3.0, false, true},
                      {"turn", 0.5, 1.0, false, false},
                      {"turn and scale", 2.0, 0.5, false, false},
                      {"mirror", 0.0, 1.0, true, false}};
  const KvGeMatrix3d placed = KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 7));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto solid = KvDb3dSolid::createInstance();
    const KvSmartPtr<PlacedModeler> m = modelerOf(*solid, placed);
    CacheWorldDraw first(database.get());
    solid->drawWorld(&first);
    ASSERT_EQ(m->isolinePasses, 1);
    cacheImplOf(*solid).silhouettes_.append(silhouetteSeenFromZ());

    KvGeMatrix3d move = turnScaleShift(row.angle, row.scale, shift);
    if (row.mirror)
      move = move * KvGeMatrix3d::mirrorMatrix(KvGePlane(KvGePoint3d(), KvGeVector3d(1, 0, 0)));
    ASSERT_EQ(solid->transformBy(move), eOk);

    CacheWorldDraw second(database.get());
    solid->drawWorld(&second);
    EXPECT_EQ(m->isolinePasses, 1) << "the moved cache serves";
    ASSERT_EQ(second.primitives().size(), 1u);
    const std::vector<KvGePoint3d>& replayed = second.primitives()[0].points;
    ASSERT_EQ(replayed.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      KvGePoint3d local = i == 0 ? KvGePoint3d(0, 0, 7) : KvGePoint3d(1, 2, 7);
      if (row.mirror) local.x = -local.x;
      EXPECT_TRUE(near(replayed[i], turnedScaledShifted(local, row.angle, row.scale, shift)))
          << i << ": " << replayed[i].x << " " << replayed[i].y << " " << replayed[i].z;
    }
    const wrSilhouetteCache& silhouettes = cacheImplOf(*solid).silhouettes_;
    ASSERT_EQ(silhouettes.size(), row.silhouetteKept ? 1u : 0u);
    if (row.silhouetteKept) {
      EXPECT_TRUE(silhouettes[0].matrix.isEqualTo(move, 1e-12));
    }
  }
}

// Filed wires stand where the cache draws them: the cache's transform goes into their points,
// a NURBS wire gets it as its placement (after its own one), and a read starts from the identity.
// A silhouette is filed through its own record's matrix.
TEST_F(ModelerCaches, WiresAreFiledWhereTheCacheDrawsThem) {
  const KvGeMatrix3d cacheTransform = turnScaleShift(0.25, 2.0, KvGeVector3d(1, 2, 3));
  const KvGeMatrix3d silhouetteMatrix = KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, -4));
  struct Row {
    KvDb::DwgVersion version;
  };
  const Row rows[] = {{KvDb::kDwgAC1015}, {KvDb::kDwgAC1024}, {KvDb::kDwgAC1032}};
  for (const Row& row : rows) {
    SCOPED_TRACE(int(row.version));
    const auto solid = KvDb3dSolid::createInstance();
    kvdbSetModelerData(*solid, kvSampleSat(400));
    const KvDbObjectId id = add(solid.get());
    {
      KvDbModelerGeometryImpl& impl = cacheImplOf(*solid);
      wrWire line;
      line.kind = 2;
      line.points = {KvGePoint3d(1, 0, 0), KvGePoint3d(0, 1, 0)};
      wrWire nurbs;
      nurbs.kind = 4;
      nurbs.points = {KvGePoint3d(0, 0, 1)};
      wrWire placed;
      placed.kind = 3;
      placed.points = {KvGePoint3d(2, 2, 2)};
      placed.placement = wrWirePlacement();
      placed.placement->xAxis = KvGeVector3d(0, 1, 0);
      placed.placement->yAxis = KvGeVector3d(-1, 0, 0);
      placed.placement->zAxis = KvGeVector3d(0, 0, 1);
      placed.placement->origin = KvGePoint3d(0, 0, 10);
      placed.placement->scale = 4.0;
      placed.placement->flags[1] = true;
      impl.wires_ = {line, nurbs, placed};
      impl.isolineCount_ = 4;
      impl.wireTransform_ = cacheTransform;
      wrSilhouette s = silhouetteSeenFromZ();
      s.matrix = silhouetteMatrix;
      impl.silhouettes_.append(s);
    }
    const KvArray<uint8_t> bytes = writeDwg(id, row.version);
    const KvDbObjectId back = readDwg(KvDb3dSolid::staticClass(), bytes, row.version);
    const KvSmartPtr<KvDbObject> object = back.openOrThrow();
    const KvDbModelerGeometryImpl& impl = cacheImplOf(*KvDbEntity::cast(object.get()));
    EXPECT_TRUE(impl.wireTransform_.isEqualTo(KvGeMatrix3d(), 0.0));
    ASSERT_EQ(impl.wires_.size(), 3u);
    const double c = std::cos(0.25), s = std::sin(0.25);
    // The transform by hand: turn by 0.25 about z, scale 2, shift (1, 2, 3).
    auto moved = [&](const KvGePoint3d& p) {
      return KvGePoint3d(2 * (c * p.x - s * p.y) + 1, 2 * (s * p.x + c * p.y) + 2, 2 * p.z + 3);
    };
    EXPECT_TRUE(near(impl.wires_[0].points[0], moved(KvGePoint3d(1, 0, 0))));
    EXPECT_TRUE(near(impl.wires_[0].points[1], moved(KvGePoint3d(0, 1, 0))));
    EXPECT_FALSE(impl.wires_[0].placement.has_value()) << "only NURBS wires take a placement";
    ASSERT_TRUE(impl.wires_[1].placement.has_value());
    const wrWirePlacement& p = *impl.wires_[1].placement;
    EXPECT_TRUE(near(p.origin, KvGePoint3d(1, 2, 3)));
    EXPECT_TRUE(near(KvGePoint3d() + p.xAxis, KvGePoint3d(2 * c, 2 * s, 0)));
    EXPECT_TRUE(near(KvGePoint3d() + p.yAxis, KvGePoint3d(-2 * s, 2 * c, 0)));
    EXPECT_TRUE(near(KvGePoint3d() + p.zAxis, KvGePoint3d(0, 0, 2)));
    EXPECT_EQ(p.scale, 1.0);
    // The own placement first (a quarter turn, origin (0, 0, 10)), then the cache's transform.
    ASSERT_TRUE(impl.wires_[2].placement.has_value());
    const wrWirePlacement& q = *impl.wires_[2].placement;
    EXPECT_TRUE(near(q.origin, moved(KvGePoint3d(0, 0, 10))));
    EXPECT_TRUE(near(KvGePoint3d() + q.xAxis, KvGePoint3d(-2 * s, 2 * c, 0)));
    EXPECT_TRUE(near(KvGePoint3d() + q.yAxis, KvGePoint3d(-2 * c, -2 * s, 0)));
    EXPECT_EQ(q.scale, 1.0);
    EXPECT_FALSE(q.flags[1]);
    EXPECT_TRUE(near(impl.wires_[2].points[0], moved(KvGePoint3d(2, 2, 2))));
    ASSERT_EQ(impl.silhouettes_.size(), 1u);
    ASSERT_TRUE(impl.silhouettes_[0].wires.has_value());
    EXPECT_TRUE(near((*impl.silhouettes_[0].wires)[0].points[1], KvGePoint3d(3, 0, -4)));
  }
}

// A read replaces the cache whole: a transform left from before would move the wires read.
TEST_F(ModelerCaches, AReadStartsTheWireCacheFromTheIdentity) {
  const auto solid = KvDb3dSolid::createInstance();
  kvdbSetModelerData(*solid, kvSampleSat(400));
  const KvDbObjectId id = add(solid.get());
  wrWire line;
  line.kind = 2;
  line.points = {KvGePoint3d(1, 0, 0), KvGePoint3d(0, 1, 0)};
  cacheImplOf(*solid).wires_ = {line};
  cacheImplOf(*solid).isolineCount_ = 4;
  const KvArray<uint8_t> bytes = writeDwg(id, KvDb::kDwgAC1015);
  KvDbModelerGeometryImpl& impl = cacheImplOf(*solid);
  impl.wireTransform_ = KvGeMatrix3d::translationMatrix(KvGeVector3d(9, 9, 9));
  impl.wiresVerified_ = true;
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  controller->attachDatabase(database.get(), nullptr);
  controller->setVersion(KvDb::kDwgAC1015, 0);
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.setCurrentObject(id);
  in.attachArrayForRead(bytes);
  id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
  EXPECT_TRUE(impl.wireTransform_.isEqualTo(KvGeMatrix3d(), 0.0));
  EXPECT_FALSE(impl.wiresVerified_);
  ASSERT_EQ(impl.wires_.size(), 1u);
  EXPECT_EQ(impl.wires_[0].points[1], KvGePoint3d(0, 1, 0));
}

// A save to the 2013 format sets the bit when the entity's record stands in the data-storage
// index and clears it when there is none: no data, or data kept in the entity's own record.
TEST_F(ModelerCaches, TheDataStorageBitTellsWhetherTheIndexHoldsTheEntitysRecord) {
  struct Row {
    const char* name;
    bool withData;
    bool embedded;
    KvDb::DwgVersion version;
    bool bitAfter;
  };
  const Row rows[] = {{"data", true, false, KvDb::kDwgAC1027, true},
                      {"data to 2018", true, false, KvDb::kDwgAC1032, true},
                      {"no data", false, false, KvDb::kDwgAC1027, false},
                      {"embedded", true, true, KvDb::kDwgAC1027, false},
                      {"older file", false, false, KvDb::kDwgAC1024, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto solid = KvDb3dSolid::createInstance();
    KvDbModelerGeometryImpl& impl = cacheImplOf(*solid);
    EXPECT_TRUE(impl.hasState(0x20)) << "a new entity";
    if (row.withData) kvdbSetModelerData(*solid, kvSampleSab(21800));
    impl.embeddedAsm_ = row.embedded;
    const KvDbObjectId id = add(solid.get());
    impl.downgradeForSave(solid.get(), 0, row.version);
    EXPECT_EQ(impl.hasState(0x20), row.bitAfter);
    EXPECT_EQ(
        kvdsRecordIndexOf(database.get()).contains(KvDsRecordIndex::kSolidSchema, id.handleValue()),
        row.bitAfter && row.version >= KvDb::DwgVersion(30));
  }
}

}  // namespace

}  // namespace kvdbmodelergeometrycachestest
