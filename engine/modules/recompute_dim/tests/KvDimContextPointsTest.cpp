// A representation of a dimension at another annotation scale places the dimension by its own
// kind points (arc point, chord points, leader end and origin, jog points): the block built for
// it follows those points, the points it settles go back into the representation, and the
// dimension's own points and block stay as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KvDbAnnotationScale.h"
#include "KvDbArcDimension.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbEntityImpl.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbScaleList.h"
#include "KvDimBlockTestHelpers.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvdimcontextpointstest {

namespace {

using namespace kvdimblocktesthelpers;

KvGePoint3d at(double x, double y) { return KvGePoint3d(x, y, 0.0); }

std::vector<KvSmartPtr<KvDbEntity>> entitiesOfBlock(KvDbObjectId blockId) {
  std::vector<KvSmartPtr<KvDbEntity>> out;
  const KvDbBlockTableRecordPtr block =
      KvDbBlockTableRecordPtr::fromObject(blockId.openOrThrow().get());
  for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
       id = block->nextEntityId(id))
    if (!id.objectErased()) out.push_back(KvDbEntity::cast(id.openOrThrow().get()));
  return out;
}

KvDbContextDataSubManager* scalesOf(const KvDbDimension* d) {
  return KvDbEntityImpl::of(d)->contextDataManager()->subManager(kvdbAnnotationScalesCollection);
}

// What one kind is given and what its blocks must show.
struct KindCase {
  const char* name;
  std::function<KvSmartPtr<KvDbDimension>()> make;
  // The representation's kind points, in the order the representation keeps them.
  std::vector<KvGePoint3d> representationPoints;
  // Checks the trailing definition points of a block built from the given kind points.
  std::function<void(const std::vector<KvGePoint3d>& defpoints,
                     const std::vector<KvGePoint3d>& kindPoints)>
      check;
  // The kind points of the dimension itself, read back after the rebuild.
  std::function<std::vector<KvGePoint3d>(const KvDbDimension*)> ownPoints;
};

// The point lies at radius from centre.
void atRadius(const KvGePoint3d& p, const KvGePoint3d& centre, double radius) {
  EXPECT_NEAR(p.distanceTo(centre), radius, 1e-9) << str(p);
}

std::vector<KindCase> kindCases() {
  return {
      {"3-point angular",
       [] {
         const auto d = KvDb3PointAngularDimension::createInstance();
         d->putCenterPoint(at(0, 0));
         d->putXLine1Point(at(10, 0));
         d->putXLine2Point(at(0, 10));
         d->putArcPoint(at(5, 5));
         return KvSmartPtr<KvDbDimension>(d.get());
       },
       {at(9, 9)},
       [](const std::vector<KvGePoint3d>& p, const std::vector<KvGePoint3d>& k) {
         ASSERT_EQ(p.size(), 4u);
         atRadius(p[3], at(0, 0), k[0].distanceTo(at(0, 0)));
       },
       [](const KvDbDimension* d) {
         return std::vector<KvGePoint3d>{
             KvSmartPtr<KvDb3PointAngularDimension>::queryFrom(d)->fetchArcPoint()};
       }},
      {"2-line angular",
       [] {
         const auto d = KvDb2LineAngularDimension::createInstance();
         d->putXLine1Start(at(0, 0));
         d->putXLine1End(at(1, 0));
         d->putXLine2Start(at(0, 1));
         d->putXLine2End(at(0, 0));
         d->putArcPoint(at(3, 3));
         return KvSmartPtr<KvDbDimension>(d.get());
       },
       {at(6, 6)},
       [](const std::vector<KvGePoint3d>& p, const std::vector<KvGePoint3d>& k) {
         ASSERT_EQ(p.size(), 5u);
         atRadius(p[0], at(0, 0), k[0].distanceTo(at(0, 0)));
       },
       [](const KvDbDimension* d) {
         return std::vector<KvGePoint3d>{
             KvSmartPtr<KvDb2LineAngularDimension>::queryFrom(d)->fetchArcPoint()};
       }},
      {"arc length",
       [] {
         const auto d = KvDbArcDimension::createInstance();
         d->putCenter(at(0, 0));
         d->putXLine1Point(at(10, 0));
         d->putXLine2Point(at(-10, 0));
         d->putArcPoint(at(0, 12));
         return KvSmartPtr<KvDbDimension>(d.get());
       },
       {at(0, 16)},
       [](const std::vector<KvGePoint3d>& p, const std::vector<KvGePoint3d>& k) {
         ASSERT_EQ(p.size(), 4u);
         atRadius(p[3], at(0, 0), k[0].distanceTo(at(0, 0)));
       },
       [](const KvDbDimension* d) {
         return std::vector<KvGePoint3d>{
             KvSmartPtr<KvDbArcDimension>::queryFrom(d)->fetchArcPoint()};
       }},
      {"radial",
       [] {
         const auto d = KvDbRadialDimension::createInstance();
         d->putCenter(at(0, 0));
         d->putChordPoint(at(10, 0));
         return KvSmartPtr<KvDbDimension>(d.get());
       },
       {at(0, 10)},
       [](const std::vector<KvGePoint3d>& p, const std::vector<KvGePoint3d>& k) {
         ASSERT_EQ(p.size(), 2u);
         EXPECT_TRUE(near(p[0], k[0], 1e-9)) << str(p[0]);
         EXPECT_TRUE(near(p[1], at(0, 0), 1e-9)) << str(p[1]);
       },
       [](const KvDbDimension* d) {
         return std::vector<KvGePoint3d>{
             KvSmartPtr<KvDbRadialDimension>::queryFrom(d)->fetchChordPoint()};
       }},
      {"diametric",
       [] {
         const auto d = KvDbDiametricDimension::createInstance();
         d->putChordPoint(at(10, 0));
         d->putFarChordPoint(at(-10, 0));
         return KvSmartPtr<KvDbDimension>(d.get());
       },
       {at(0, 10), at(0, -10)},
       [](const std::vector<KvGePoint3d>& p, const std::vector<KvGePoint3d>& k) {
         ASSERT_EQ(p.size(), 2u);
         EXPECT_TRUE(near(p[0], k[0], 1e-9)) << str(p[0]);
         EXPECT_TRUE(near(p[1], k[1], 1e-9)) << str(p[1]);
       },
       [](const KvDbDimension* d) {
         const auto dia = KvSmartPtr<KvDbDiametricDimension>::queryFrom(d);
         return std::vector<KvGePoint3d>{dia->fetchChordPoint(), dia->fetchFarChordPoint()};
       }},
      {"large radial",
       [] {
         const auto d = KvDbRadialDimensionLarge::createInstance();
         d->putCenter(at(0, 0));
         d->putChordPoint(at(10, 0));
         d->putOverrideCenter(at(2, -3));
         d->putJogPoint(at(5, -1.5));
         return KvSmartPtr<KvDbDimension>(d.get());
       },
       {at(0, 10), at(-3, 2), at(-1.5, 5)},
       [](const std::vector<KvGePoint3d>& p, const std::vector<KvGePoint3d>& k) {
         ASSERT_EQ(p.size(), 3u);
         for (size_t i = 0; i < 3; ++i)
           EXPECT_TRUE(near(p[i], k[i], 1e-9)) << i << str(p[i]);
       },
       [](const KvDbDimension* d) {
         const auto large = KvSmartPtr<KvDbRadialDimensionLarge>::queryFrom(d);
         return std::vector<KvGePoint3d>{large->fetchChordPoint(), large->fetchOverrideCenter(),
                                         large->fetchJogPoint()};
       }},
      {"ordinate",
       [] {
         const auto d = KvDbOrdinateDimension::createInstance();
         d->putOrigin(at(0, 0));
         d->putDefiningPoint(at(4, 3));
         d->putLeaderEndPoint(at(4, 8));
         d->useXAxis();
         return KvSmartPtr<KvDbDimension>(d.get());
       },
       // The origin, then the leader end.
       {at(1, 0), at(4, 11)},
       [](const std::vector<KvGePoint3d>& p, const std::vector<KvGePoint3d>& k) {
         ASSERT_EQ(p.size(), 3u);
         EXPECT_TRUE(near(p[0], at(4, 3), 1e-9)) << str(p[0]);
         EXPECT_TRUE(near(p[1], k[1], 1e-9)) << str(p[1]);
         EXPECT_TRUE(near(p[2], k[0], 1e-9)) << str(p[2]);
       },
       [](const KvDbDimension* d) {
         const auto o = KvSmartPtr<KvDbOrdinateDimension>::queryFrom(d);
         return std::vector<KvGePoint3d>{o->fetchOrigin(), o->fetchLeaderEndPoint()};
       }},
  };
}

}  // namespace

class DimContextPoints : public KvRecomputeDimTest {
 protected:
  KvDbObjectContext* scale(const KvChar* name) {
    return kvdbAnnotationScales(database.get())->fetchContext(KvString(name)).get();
  }
  // The case's dimension with representations at 1:1 (the default) and at half scale; own
  // receives the dimension's kind points.
  KvDbObjectId addAnnotative(const KindCase& c, std::vector<KvGePoint3d>& own) {
    kvdbPrepareScaleListAfterRead(database.get(), nullptr);
    const KvSmartPtr<KvDbDimension> made = c.make();
    KvDbEntityImpl::of(made.get())->createContextDataManager();
    const KvDbObjectId id = addToModelSpace(made.get());
    const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(made.get());
    EXPECT_NE(pe.get(), nullptr);
    if (!pe) return id;
    EXPECT_EQ(pe->attachContext(made.get(), scale(u"1:1")), eOk);
    EXPECT_EQ(pe->attachContext(made.get(), scale(kHalf)), eOk);
    own = c.ownPoints(made.get());
    return id;
  }
  // Puts the case's representation points into the representation at index.
  static void placeRepresentation(KvDbObjectId id, size_t index, const KindCase& c) {
    const auto d = KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get());
    const auto data =
        KvDbDimensionObjectContextData::cast(scalesOf(d.get())->entries().at(index).data.get());
    ASSERT_EQ(size_t(data->pointCount()), c.representationPoints.size());
    for (size_t i = 0; i < c.representationPoints.size(); ++i)
      data->putPoint(int32_t(i), c.representationPoints[i]);
  }
  static constexpr const KvChar* kHalf = u"6\" = 1'-0\"";
};

TEST_F(DimContextPoints, RepresentationBlocksFollowTheirOwnKindPoints) {
  kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  ASSERT_NE(scale(u"1:1"), nullptr);
  ASSERT_NE(scale(kHalf), nullptr);
  for (const KindCase& c : kindCases()) {
    SCOPED_TRACE(c.name);
    std::vector<KvGePoint3d> own;
    const KvDbObjectId id = addAnnotative(c, own);
    // The half-scale representation places the dimension elsewhere.
    placeRepresentation(id, 1, c);
    rebuild(id);

    const auto d = KvDbDimension::cast(id.openOrThrow().get());
    const auto& entries = scalesOf(d.get())->entries();
    ASSERT_EQ(entries.size(), 2u);
    const auto ownData = KvDbDimensionObjectContextData::cast(entries[0].data.get());
    const auto halfData = KvDbDimensionObjectContextData::cast(entries[1].data.get());
    ASSERT_FALSE(halfData->fetchBlockId().isNull());
    {
      SCOPED_TRACE("the representation's block");
      c.check(trailingPoints(entitiesOfBlock(halfData->fetchBlockId())), c.representationPoints);
    }
    {
      SCOPED_TRACE("the dimension's own block");
      c.check(trailingPoints(blockEntities(id)), own);
    }
    // What the representation's build settles stays in the representation; the dimension keeps
    // its own points, which its own representation mirrors.
    std::vector<KvGePoint3d> settled;
    for (int32_t i = 0; i < halfData->pointCount(); ++i)
      settled.push_back(halfData->fetchPoint(i));
    c.check(trailingPoints(entitiesOfBlock(halfData->fetchBlockId())), settled);
    const std::vector<KvGePoint3d> after = c.ownPoints(d.get());
    ASSERT_EQ(after.size(), own.size());
    for (size_t i = 0; i < own.size(); ++i) {
      EXPECT_NEAR(after[i].distanceTo(at(0, 0)), own[i].distanceTo(at(0, 0)), 1e-9) << i;
      EXPECT_NEAR(ownData->fetchPoint(int32_t(i)).distanceTo(at(0, 0)), own[i].distanceTo(at(0, 0)),
                  1e-9)
          << i;
    }
  }
}

TEST_F(DimContextPoints, TheDefaultRepresentationsPointsBecomeTheDimensionsOwn) {
  for (const KindCase& c : kindCases()) {
    SCOPED_TRACE(c.name);
    std::vector<KvGePoint3d> own;
    const KvDbObjectId id = addAnnotative(c, own);
    placeRepresentation(id, 0, c);
    rebuild(id);
    const auto d = KvDbDimension::cast(id.openOrThrow().get());
    ASSERT_TRUE(KvDbDimensionObjectContextData::cast(scalesOf(d.get())->entries()[0].data.get())
                    ->isDefaultRepresentation());
    // The dimension's block is built from the default representation, and the dimension takes
    // the points it settled, so that block and dimension agree.
    c.check(trailingPoints(blockEntities(id)), c.representationPoints);
    const std::vector<KvGePoint3d> after = c.ownPoints(d.get());
    ASSERT_EQ(after.size(), c.representationPoints.size());
    c.check(trailingPoints(blockEntities(id)), after);
    for (size_t i = 0; i < after.size(); ++i)
      EXPECT_NEAR(after[i].distanceTo(at(0, 0)), c.representationPoints[i].distanceTo(at(0, 0)),
                  1e-9)
          << i;
  }
}

}  // namespace kvdimcontextpointstest
