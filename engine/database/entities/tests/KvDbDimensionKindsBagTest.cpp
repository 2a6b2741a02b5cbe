// A bag's copy of an annotative classic dimension: the points the kinds keep per annotation
// scale go out as the scale in effect shows them, and come back into that scale's representation
// where the kind reads them through its setter.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvBagFiler.h"
#include "KvDbAnnotationScale.h"
#include "KvDbAnnotativeTextTestSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDimensionKindsImpl.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbEntityImpl.h"
#include "KvDbObjectContextPE.h"
#include "KvResBuf.h"

namespace kvdbdimensionkindsbagtest {

namespace {

KvGePoint3d pointAt(double x, double y, double z = 0.0) { return KvGePoint3d(x, y, z); }

void expectPointIs(const KvGePoint3d& a, const KvGePoint3d& b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-12) << what;
  EXPECT_NEAR(a.y, b.y, 1e-12) << what;
  EXPECT_NEAR(a.z, b.z, 1e-12) << what;
}

class KindsBag : public KvDbAnnotativeTextTest {
 protected:
  KvDbObjectId addToModel(KvDbEntity* entity) {
    return KvDbBlockTableRecord::query(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(entity);
  }
  // Representations at 1:1 (made first, the default) and at 1:2.
  void makeAnnotative(KvDbEntity* entity) {
    KvDbEntityImpl::of(entity)->createContextDataManager();
    const KvDbObjectContextPEPtr extension = kvdbObjectContextPE(entity);
    ASSERT_EQ(extension->attachContext(entity, scale(u"1:1")), eOk);
    ASSERT_EQ(extension->attachContext(entity, scale(u"1:2")), eOk);
  }
  KvDbDimensionObjectContextDataImpl* representation(KvDbEntity* entity, const KvChar* name) {
    const KvDbObjectContextDataPtr data =
        kvdbObjectContextPE(entity)->contextDataFor(entity, scale(name));
    const auto dimension = KvSmartPtr<KvDbDimensionObjectContextData>::queryFrom(data.get());
    return dimension ? dimension->dimensionDataImpl() : nullptr;
  }
};

struct KindRow {
  const char* what;
  const char* marker;
  int32_t code;
  int32_t index;  // of the point in the kind's representation
  std::function<KvSmartPtr<KvDbDimension>()> make;
  std::function<KvGePoint3d&(KvDbDimensionImpl&)> own;
  // Whether a bag's point goes into the representation (through the setter) or the own field.
  bool readIntoRepresentation;
};

}  // namespace

TEST_F(KindsBag, PerScalePointsTravelAsTheScaleInEffectShowsThem) {
  const KindRow rows[] = {
      {"2-line angular", "AcDb2LineAngularDimension", 16, 0,
       [] { return KvSmartPtr<KvDbDimension>(KvDb2LineAngularDimension::createInstance()); },
       [](KvDbDimensionImpl& i) -> KvGePoint3d& {
         return static_cast<KvDb2LineAngularDimensionImpl&>(i).arcPoint_;
       },
       true},
      {"radial", "AcDbRadialDimension", 15, 0,
       [] { return KvSmartPtr<KvDbDimension>(KvDbRadialDimension::createInstance()); },
       [](KvDbDimensionImpl& i) -> KvGePoint3d& {
         return static_cast<KvDbRadialDimensionImpl&>(i).chordPoint_;
       },
       false},
      {"diametric", "AcDbDiametricDimension", 15, 0,
       [] { return KvSmartPtr<KvDbDimension>(KvDbDiametricDimension::createInstance()); },
       [](KvDbDimensionImpl& i) -> KvGePoint3d& {
         return static_cast<KvDbDiametricDimensionImpl&>(i).chordPoint_;
       },
       true},
      {"ordinate", "AcDbOrdinateDimension", 14, 1,
       [] { return KvSmartPtr<KvDbDimension>(KvDbOrdinateDimension::createInstance()); },
       [](KvDbDimensionImpl& i) -> KvGePoint3d& {
         return static_cast<KvDbOrdinateDimensionImpl&>(i).leaderEndPoint_;
       },
       true},
  };
  for (const KindRow& row : rows) {
    SCOPED_TRACE(row.what);
    // A dimension whose own point is (1, 2) and whose 1:2 representation holds (x, 20).
    const auto annotative = [&](double x) {
      database->assignCANNOSCALE(scale(u"1:1"));
      const KvSmartPtr<KvDbDimension> d = row.make();
      d->putDimensionStyle(database->fetchDIMSTYLE());
      addToModel(d.get());
      row.own(*KvDbDimensionImpl::of(d.get())) = pointAt(1, 2);
      makeAnnotative(d.get());
      KvDbDimensionObjectContextDataImpl* half = representation(d.get(), u"1:2");
      EXPECT_TRUE(half);
      if (half) half->points[row.index] = pointAt(x, 20);
      database->assignCANNOSCALE(scale(u"1:2"));
      return d;
    };
    const KvSmartPtr<KvDbDimension> source = annotative(30);
    const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
    source->writeDxfFields(*bag);
    std::vector<KvGePoint3d> written;
    bool inKind = false;
    for (KvResBufPtr b = bag->head(); b; b = b->nextInChain()) {
      if (b->groupCode() == 100) inKind = b->stringValue() == KvString(row.marker);
      if (inKind && b->groupCode() == row.code) written.push_back(b->point3dValue());
    }
    ASSERT_EQ(written.size(), 1u) << "one group " << row.code << " in the kind's part";
    expectPointIs(written[0], pointAt(30, 20), "the bag's point is that of the scale in effect");

    const KvSmartPtr<KvDbDimension> target = annotative(70);
    bag->init(database.get(), KvDb::kDwgAC1032, bag->head().get());
    ASSERT_EQ(target->readDxfFields(*bag), eOk);
    const KvDbDimensionObjectContextDataImpl* half = representation(target.get(), u"1:2");
    ASSERT_TRUE(half);
    const KvGePoint3d own = row.own(*KvDbDimensionImpl::of(target.get()));
    if (row.readIntoRepresentation) {
      expectPointIs(half->points[row.index], pointAt(30, 20), "representation of the scale");
      expectPointIs(own, pointAt(1, 2), "the own point stays");
    } else {
      expectPointIs(own, pointAt(30, 20), "the own point takes the bag's");
      expectPointIs(half->points[row.index], pointAt(70, 20), "the representation stays");
    }
  }
}

}  // namespace kvdbdimensionkindsbagtest
