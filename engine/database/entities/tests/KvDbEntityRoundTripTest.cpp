#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "KvDbArc.h"
#include "KvDbCircle.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbFace.h"
#include "KvDbLine.h"
#include "KvDbPoint.h"
#include "KvDbPolyline.h"
#include "KvDbSolid.h"

namespace {

// An entity kind: how to make one with values away from every default, and how to require a
// second one to hold the same.
struct EntityKind {
  const char* name;
  std::function<KvSmartPtr<KvDbEntity>()> make;
  std::function<void(const KvDbEntity&, const KvDbEntity&)> expectSame;
};

void expectPoint(const KvGePoint3d& a, const KvGePoint3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.z, b.z, 1e-9);
}

void expectVector(const KvGeVector3d& a, const KvGeVector3d& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

const KvGeVector3d kTilted(0.0, 0.6, 0.8);

const std::vector<EntityKind>& kinds() {
  static const std::vector<EntityKind> k = {
      {"LINE",
       [] {
         auto e = KvDbLine::createInstance();
         e->putStartPoint(KvGePoint3d(1.25, -2.5, 3));
         e->putEndPoint(KvGePoint3d(4, 5.5, -6));
         e->putThickness(0.75);
         e->putNormal(kTilted);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbLine&>(a);
         const auto& y = static_cast<const KvDbLine&>(b);
         expectPoint(x.fetchStartPoint(), y.fetchStartPoint());
         expectPoint(x.fetchEndPoint(), y.fetchEndPoint());
         EXPECT_DOUBLE_EQ(x.fetchThickness(), y.fetchThickness());
         expectVector(x.fetchNormal(), y.fetchNormal());
       }},
      {"CIRCLE",
       [] {
         auto e = KvDbCircle::createInstance();
         e->putCenter(KvGePoint3d(1, 2, 3));
         e->putRadius(2.5);
         e->putThickness(-1);
         e->putNormal(kTilted);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbCircle&>(a);
         const auto& y = static_cast<const KvDbCircle&>(b);
         expectPoint(x.fetchCenter(), y.fetchCenter());
         EXPECT_DOUBLE_EQ(x.fetchRadius(), y.fetchRadius());
         EXPECT_DOUBLE_EQ(x.fetchThickness(), y.fetchThickness());
         expectVector(x.fetchNormal(), y.fetchNormal());
       }},
      {"ARC",
       [] {
         auto e = KvDbArc::createInstance();
         e->putCenter(KvGePoint3d(-1, 2, 0.5));
         e->putRadius(4);
         e->putNormal(KvGeVector3d(0, 0, -1));
         e->putStartAngle(0.5);
         e->putEndAngle(4.0);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbArc&>(a);
         const auto& y = static_cast<const KvDbArc&>(b);
         expectPoint(x.fetchCenter(), y.fetchCenter());
         EXPECT_DOUBLE_EQ(x.fetchRadius(), y.fetchRadius());
         expectVector(x.fetchNormal(), y.fetchNormal());
         EXPECT_NEAR(x.fetchStartAngle(), y.fetchStartAngle(), 1e-12);
         EXPECT_NEAR(x.fetchEndAngle(), y.fetchEndAngle(), 1e-12);
       }},
      {"POINT",
       [] {
         auto e = KvDbPoint::createInstance();
         e->putPosition(KvGePoint3d(7, -8, 9));
         e->putThickness(2);
         e->putNormal(kTilted);
         e->putXAxisAngle(1.0);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbPoint&>(a);
         const auto& y = static_cast<const KvDbPoint&>(b);
         expectPoint(x.fetchPosition(), y.fetchPosition());
         EXPECT_DOUBLE_EQ(x.fetchThickness(), y.fetchThickness());
         expectVector(x.fetchNormal(), y.fetchNormal());
         EXPECT_NEAR(x.fetchXAxisAngle(), y.fetchXAxisAngle(), 1e-12);
       }},
      {"SOLID",
       [] {
         auto e = KvDbSolid::createInstance();
         e->putNormal(KvGeVector3d(0, 0, -1));
         const KvGePoint3d corners[] = {{0, 0, 2}, {3, 0, 2}, {0, 2, 2}, {3, 2.5, 2}};
         for (int i = 0; i < 4; ++i)
           e->putPointAt(i, corners[i]);
         e->putThickness(0.5);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbTraceBase&>(a);
         const auto& y = static_cast<const KvDbTraceBase&>(b);
         for (int i = 0; i < 4; ++i)
           expectPoint(x.pointAt(i), y.pointAt(i));
         EXPECT_DOUBLE_EQ(x.fetchThickness(), y.fetchThickness());
         expectVector(x.fetchNormal(), y.fetchNormal());
       }},
      {"TRACE",
       [] {
         auto e = KvDbTrace::createInstance();
         const KvGePoint3d corners[] = {{1, 1, 0}, {5, 1, 0}, {1, 2, 0}, {5, 2, 0}};
         for (int i = 0; i < 4; ++i)
           e->putPointAt(i, corners[i]);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbTraceBase&>(a);
         const auto& y = static_cast<const KvDbTraceBase&>(b);
         for (int i = 0; i < 4; ++i)
           expectPoint(x.pointAt(i), y.pointAt(i));
       }},
      {"3DFACE",
       [] {
         auto e = KvDbFace::createInstance();
         const KvGePoint3d corners[] = {{0, 0, 1}, {2, 0, 1.5}, {2, 2, 2}, {0, 2, 2.5}};
         for (int i = 0; i < 4; ++i)
           e->setVertexAt(i, corners[i]);
         e->makeEdgeInvisibleAt(1);
         e->makeEdgeInvisibleAt(3);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbFace&>(a);
         const auto& y = static_cast<const KvDbFace&>(b);
         for (int i = 0; i < 4; ++i) {
           expectPoint(x.vertexAt(i), y.vertexAt(i));
           EXPECT_EQ(x.isEdgeVisibleAt(i), y.isEdgeVisibleAt(i));
         }
       }},
      {"ELLIPSE",
       [] {
         auto e = KvDbEllipse::createInstance();
         e->putEllipse(KvGePoint3d(1, 2, 3), kTilted, KvGeVector3d(0, -2.4, 1.8), 0.25, 0.5, 5.0);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbEllipse&>(a);
         const auto& y = static_cast<const KvDbEllipse&>(b);
         expectPoint(x.fetchCenter(), y.fetchCenter());
         expectVector(x.fetchMajorAxis(), y.fetchMajorAxis());
         expectVector(x.fetchMinorAxis(), y.fetchMinorAxis());
         EXPECT_NEAR(x.fetchRadiusRatio(), y.fetchRadiusRatio(), 1e-12);
         EXPECT_NEAR(x.fetchStartAngle(), y.fetchStartAngle(), 1e-12);
         EXPECT_NEAR(x.fetchEndAngle(), y.fetchEndAngle(), 1e-12);
       }},
      {"LWPOLYLINE",
       [] {
         auto e = KvDbPolyline::createInstance();
         e->insertVertex(0, KvGePoint2d(1.5, -2), 0.25, 0.5, 1.5);
         e->insertVertex(1, KvGePoint2d(4, 3.25));
         e->insertVertex(2, KvGePoint2d(-3, 6), -1.0, 2, 0);
         e->putClosed(true);
         e->putPlinegen(true);
         e->putElevation(-2.5);
         e->putThickness(0.75);
         e->putNormal(kTilted);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbPolyline&>(a);
         const auto& y = static_cast<const KvDbPolyline&>(b);
         ASSERT_EQ(x.vertexCount(), y.vertexCount());
         for (uint32_t i = 0; i < x.vertexCount(); ++i) {
           expectPoint(x.fetchPoint3dAt(i), y.fetchPoint3dAt(i));
           EXPECT_DOUBLE_EQ(x.fetchBulgeAt(i), y.fetchBulgeAt(i));
           double xs = 0, xe = 0, ys = 0, ye = 0;
           x.fetchWidthsAt(i, xs, xe);
           y.fetchWidthsAt(i, ys, ye);
           EXPECT_DOUBLE_EQ(xs, ys);
           EXPECT_DOUBLE_EQ(xe, ye);
         }
         bool xClosed = false, yClosed = false;
         x.curveIsClosed(xClosed);
         y.curveIsClosed(yClosed);
         EXPECT_EQ(xClosed, yClosed);
         EXPECT_EQ(x.fetchPlinegen(), y.fetchPlinegen());
         EXPECT_DOUBLE_EQ(x.fetchElevation(), y.fetchElevation());
         EXPECT_DOUBLE_EQ(x.fetchThickness(), y.fetchThickness());
         expectVector(x.fetchNormal(), y.fetchNormal());
       }},
  };
  return k;
}

struct Format {
  KvTestFormat format;
  KvDb::DwgVersion version;
};

const Format kFormats[] = {
    {KvTestFormat::kDwg, KvDb::kDwgAC1012},       {KvTestFormat::kDwg, KvDb::kDwgAC1014},
    {KvTestFormat::kDwg, KvDb::kDwgAC1015},       {KvTestFormat::kDwg, KvDb::kDwgAC1018},
    {KvTestFormat::kDwg, KvDb::kDwgAC1021},       {KvTestFormat::kDwg, KvDb::kDwgAC1024},
    {KvTestFormat::kDwg, KvDb::kDwgAC1027},       {KvTestFormat::kDwg, KvDb::kDwgAC1032},
    {KvTestFormat::kAsciiDxf, KvDb::kDwgAC1009},  {KvTestFormat::kAsciiDxf, KvDb::kDwgAC1012},
    {KvTestFormat::kAsciiDxf, KvDb::kDwgAC1014},  {KvTestFormat::kAsciiDxf, KvDb::kDwgAC1015},
    {KvTestFormat::kAsciiDxf, KvDb::kDwgAC1018},  {KvTestFormat::kAsciiDxf, KvDb::kDwgAC1021},
    {KvTestFormat::kAsciiDxf, KvDb::kDwgAC1024},  {KvTestFormat::kAsciiDxf, KvDb::kDwgAC1027},
    {KvTestFormat::kAsciiDxf, KvDb::kDwgAC1032},  {KvTestFormat::kBinaryDxf, KvDb::kDwgAC1009},
    {KvTestFormat::kBinaryDxf, KvDb::kDwgAC1015}, {KvTestFormat::kBinaryDxf, KvDb::kDwgAC1032},
};

using EntityRoundTrip = KvDbEntitiesTest;

TEST_F(EntityRoundTrip, EveryEntityComesBackEqualFromEveryFormatAndVersion) {
  for (const EntityKind& kind : kinds()) {
    for (const Format& f : kFormats) {
      SCOPED_TRACE(std::string(kind.name) + " format " + std::to_string(int(f.format)) +
                   " version " + std::to_string(int(f.version)));
      KvDbObjectId id;
      {
        const KvSmartPtr<KvDbEntity> made = kind.make();
        made->putColorIndex(5);
        id = add(made.get());
      }
      ASSERT_EQ(KvDbEntity::cast(id.openOrThrow(KvDb::openForWriting).get())
                    ->setLayerByName(KvString(u"Walls")),
                eOk);
      const KvSmartPtr<KvDbEntity> original = KvDbEntity::cast(id.openOrThrow().get());
      KvSmartPtr<KvDbEntity> copy;
      KvSmartPtr<KvDbDatabase> target;
      std::unique_ptr<KvDbTestDrawing> targetDrawing;
      if (f.format == KvTestFormat::kDwg) {
        const KvArray<uint8_t> bytes = writeDwg(id, f.version);
        const KvDbObjectId back = readDwg(original->dynamicClass(), bytes, f.version);
        copy = KvDbEntity::cast(back.openOrThrow().get());
        // Writing the copy again gives the same bytes. The ellipse keeps unit axes and radii,
        // from which the filed axis vector and ratio come back equal only to rounding.
        if (std::string(kind.name) != "ELLIPSE") {
          const KvArray<uint8_t> again = writeDwg(back, f.version);
          EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), again.begin(), again.end()));
        }
      } else {
        const bool binary = f.format == KvTestFormat::kBinaryDxf;
        const std::string text = writeDxf(id, f.version, binary);
        if (std::string(kind.name) == "LWPOLYLINE" && f.version < KvDb::kDwgAC1014) {
          // DXF before Release 14 has no lightweight polyline: the record is left out whole.
          if (!binary) {
            EXPECT_EQ(dxfGroups(text).size(), 0u);
          }
          continue;
        }
        if (std::string(kind.name) == "ELLIPSE" && f.version <= KvDb::kDwgAC1009) {
          // Release 12 has no ellipse: the record is left out whole.
          if (!binary) {
            EXPECT_EQ(dxfGroups(text).size(), 0u);
          }
          continue;
        }
        target = newDatabase();
        targetDrawing = std::make_unique<KvDbTestDrawing>(target.get());
        const KvSmartPtr<KvDbObject> loaded = loadDxf(target.get(), text, f.version, binary);
        copy = KvDbEntity::cast(loaded.get());
        ASSERT_NE(copy.get(), nullptr);
        EXPECT_EQ(copy->fetchLayerName(), KvString(u"Walls"));
      }
      ASSERT_NE(copy.get(), nullptr);
      EXPECT_EQ(copy->dynamicClass(), original->dynamicClass());
      EXPECT_EQ(copy->fetchColorIndex(), 5);
      kind.expectSame(*original, *copy);
    }
  }
}

}  // namespace
