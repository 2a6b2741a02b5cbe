#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "KvBagFiler.h"
#include "KvDb3dSolid.h"
#include "KvDbAnnotationTestSupport.h"
#include "KvDbArc.h"
#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBody.h"
#include "KvDbCircle.h"
#include "KvDbDimStyleRef.h"
#include "KvDbDimensionKinds.h"
#include "KvDbEllipse.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbEntityImpl.h"
#include "KvDbFace.h"
#include "KvDbFcf.h"
#include "KvDbHatch.h"
#include "KvDbLeader.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerTestData.h"
#include "KvDbPoint.h"
#include "KvDbPolyline.h"
#include "KvDbPolylineRoundTripKinds.h"
#include "KvDbRegion.h"
#include "KvDbSolid.h"
#include "KvDbSpline.h"
#include "KvDbSubDMesh.h"
#include "KvDbText.h"
#include "KvDbTextImpl.h"
#include "KvDbXline.h"
#include "KvGePlane.h"

namespace kvdbentityroundtriptest {

namespace {

// An entity kind: how to make one with values away from every default, and how to require a
// second one to hold the same.
struct EntityKind {
  const char* name;
  std::function<KvSmartPtr<KvDbEntity>()> make;
  std::function<void(const KvDbEntity&, const KvDbEntity&)> expectSame;
};

const KvGeVector3d kTilted(0.0, 0.6, 0.8);

// The common dimension values that every DWG and DXF version carries.
void fillDimension(KvDbDimension& d, const KvGeVector3d& normal) {
  d.putNormal(normal);
  d.putTextPosition(KvGePoint3d(3, 4, -2));
  d.putDimensionText(KvString(u"<> mm"));
  d.putTextRotation(0.25);
  d.putHorizontalRotation(0.5);
  d.putBlockInsertionPoint(KvGePoint3d(1.5, -2, 0));
  d.useSetTextPosition();
}

void expectSameDimension(const KvDbDimension& x, const KvDbDimension& y) {
  expectVector(x.fetchNormal(), y.fetchNormal());
  expectPoint(x.fetchTextPosition(), y.fetchTextPosition());
  EXPECT_EQ(x.fetchDimensionText(), y.fetchDimensionText());
  EXPECT_NEAR(x.fetchTextRotation(), y.fetchTextRotation(), 1e-12);
  EXPECT_NEAR(x.fetchHorizontalRotation(), y.fetchHorizontalRotation(), 1e-12);
  EXPECT_NEAR(x.fetchBlockInsertionPoint().x, y.fetchBlockInsertionPoint().x, 1e-9);
  EXPECT_NEAR(x.fetchBlockInsertionPoint().y, y.fetchBlockInsertionPoint().y, 1e-9);
  EXPECT_EQ(x.isUsingDefaultTextPosition(), y.isUsingDefaultTextPosition());
  EXPECT_EQ(x.isDimBlockExclusive(), y.isDimBlockExclusive());
}

template <class T>
const T& as(const KvDbEntity& e) {
  return static_cast<const T&>(e);
}

const KvGeVector3d kDown(0.0, 0.0, -1.0);

// Values away from every default; right-bottom alignment keeps the stored position (it depends
// on glyph metrics), so it comes back as set.
void fillText(KvDbText& e) {
  e.putNormal(kTilted);
  e.putPosition(KvGePoint3d(1.5, -2, 3));
  e.putAlignmentPoint(KvGePoint3d(4, 5, 6));
  e.putHorizontalMode(KvDbTextMode::kRight);
  e.putVerticalMode(KvDbTextMode::kBottom);
  e.putHeight(2.5);
  e.putRotation(0.75);
  e.putWidthFactor(0.8);
  e.putOblique(0.2);
  e.putThickness(0.5);
  e.putMirroredInX(true);
  e.putTextString(KvString(u"Text 1 %%d"));
}

void expectSameText(const KvDbText& x, const KvDbText& y) {
  expectPoint(x.fetchPosition(), y.fetchPosition());
  expectPoint(x.fetchAlignmentPoint(), y.fetchAlignmentPoint());
  EXPECT_EQ(x.fetchHorizontalMode(), y.fetchHorizontalMode());
  EXPECT_EQ(x.fetchVerticalMode(), y.fetchVerticalMode());
  EXPECT_NEAR(x.fetchHeight(), y.fetchHeight(), 1e-12);
  EXPECT_NEAR(x.fetchRotation(), y.fetchRotation(), 1e-12);
  EXPECT_NEAR(x.fetchWidthFactor(), y.fetchWidthFactor(), 1e-12);
  EXPECT_NEAR(x.fetchOblique(), y.fetchOblique(), 1e-12);
  EXPECT_NEAR(x.fetchThickness(), y.fetchThickness(), 1e-12);
  expectVector(x.fetchNormal(), y.fetchNormal());
  EXPECT_EQ(x.fetchGenerationFlags(), y.fetchGenerationFlags());
  EXPECT_EQ(x.fetchTextString(), y.fetchTextString());
}

// A multiline attribute's text data: top-right alignment, tilted, with a width factor.
void fillMultilineAttribute(KvDbText& e) {
  e.putNormal(kTilted);
  e.putPosition(KvGePoint3d(1.5, -2, 3));
  e.putAlignmentPoint(KvGePoint3d(4, 5, 6));
  e.putHorizontalMode(KvDbTextMode::kRight);
  e.putVerticalMode(KvDbTextMode::kTop);
  e.putHeight(2.5);
  e.putRotation(0.75);
  e.putWidthFactor(0.8);
}

void expectSameMultilineText(const KvDbMText& x, const KvDbMText& y) {
  EXPECT_EQ(x.fetchContents(), y.fetchContents());
  expectPoint(x.fetchLocation(), y.fetchLocation());
  expectVector(x.fetchNormal(), y.fetchNormal());
  expectVector(x.fetchDirection(), y.fetchDirection());
  EXPECT_NEAR(x.fetchTextHeight(), y.fetchTextHeight(), 1e-12);
  EXPECT_EQ(x.fetchAttachment(), y.fetchAttachment());
  EXPECT_EQ(x.fetchTextStyle(), y.fetchTextStyle());
}

void expectSameModelerData(const KvDbEntity& a, const KvDbEntity& b) {
  EXPECT_EQ(kvdbModelerFormatOf(a), kvdbModelerFormatOf(b));
  EXPECT_EQ(kvdbModelerDataOf(a), kvdbModelerDataOf(b));
}

bool isModelerKind(const std::string& name) {
  return name == "REGION" || name == "3DSOLID" || name == "BODY";
}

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
      {"XLINE",
       [] {
         auto e = KvDbXline::createInstance();
         e->putBasePoint(KvGePoint3d(1.25, -2.5, 3));
         e->putDirection(KvGeVector3d(1, 2, -2));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbXline&>(a);
         const auto& y = static_cast<const KvDbXline&>(b);
         expectPoint(x.fetchBasePoint(), y.fetchBasePoint());
         expectVector(x.fetchDirection(), y.fetchDirection());
       }},
      {"RAY",
       [] {
         auto e = KvDbRay::createInstance();
         e->putBasePoint(KvGePoint3d(-4, 0.5, 0));
         e->putDirection(kTilted);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbRay&>(a);
         const auto& y = static_cast<const KvDbRay&>(b);
         expectPoint(x.fetchBasePoint(), y.fetchBasePoint());
         expectVector(x.fetchDirection(), y.fetchDirection());
       }},
      {"MESH",
       [] {
         // A square pyramid: a quadrilateral base and four triangles. The record's own fields
         // only: the per-vertex data travels in xrecords, which the save conversion writes.
         using P = KvDbSubDMeshOverrideProperty;
         auto e = KvDbSubDMesh::createInstance();
         EXPECT_EQ(e->putControlMesh({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 3}},
                                     {4, 0, 3, 2, 1, 3, 0, 1, 4, 3, 1, 2, 4, 3, 2, 3, 4, 3, 3,
                                      0, 4}),
                   eOk);
         EXPECT_EQ(e->putCrease(0, 2.0), eOk);
         EXPECT_EQ(e->putCrease(3, -1.0), eOk);
         EXPECT_EQ(e->putSubdivisionLevel(2), eOk);
         e->putBlendCrease(true);
         KvCmColor index;
         index.setIndexColor(3);
         EXPECT_EQ(e->putSubentityProperty(1, 1, P::color(index)), eOk);
         EXPECT_EQ(e->putSubentityProperty(3, 4, P::transparency(0x0200007F)), eOk);
         EXPECT_EQ(e->putSubentityProperty(2, 7, P::withoutValue(P::kNoValue)), eOk);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbSubDMesh&>(a);
         const auto& y = static_cast<const KvDbSubDMesh&>(b);
         const KvArray<KvGePoint3d> xv = x.fetchVertices(), yv = y.fetchVertices();
         ASSERT_EQ(xv.length(), yv.length());
         for (int32_t i = 0; i < xv.length(); ++i)
           expectPoint(xv[i], yv[i]);
         EXPECT_TRUE(x.fetchFaceList() == y.fetchFaceList());
         EXPECT_TRUE(x.fetchEdges() == y.fetchEdges());
         EXPECT_TRUE(x.fetchCreases() == y.fetchCreases());
         EXPECT_EQ(x.fetchSubdivisionLevel(), y.fetchSubdivisionLevel());
         EXPECT_EQ(x.fetchBlendCrease(), y.fetchBlendCrease());
         EXPECT_TRUE(x.fetchOverrides() == y.fetchOverrides());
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
      {"ROTATED DIMENSION",
       [] {
         auto e = KvDbRotatedDimension::createInstance();
         fillDimension(*e, kTilted);
         e->putXLine1Point(KvGePoint3d(0, 0, 1));
         e->putXLine2Point(KvGePoint3d(10, 0, 1));
         e->putDimLinePoint(KvGePoint3d(10, 5, 1));
         e->putRotation(0.3);
         e->putOblique(0.2);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = as<KvDbRotatedDimension>(a);
         const auto& y = as<KvDbRotatedDimension>(b);
         expectSameDimension(x, y);
         expectPoint(x.fetchXLine1Point(), y.fetchXLine1Point());
         expectPoint(x.fetchXLine2Point(), y.fetchXLine2Point());
         expectPoint(x.fetchDimLinePoint(), y.fetchDimLinePoint());
         EXPECT_NEAR(x.fetchRotation(), y.fetchRotation(), 1e-12);
         EXPECT_NEAR(x.fetchOblique(), y.fetchOblique(), 1e-12);
       }},
      {"ALIGNED DIMENSION",
       [] {
         auto e = KvDbAlignedDimension::createInstance();
         fillDimension(*e, kTilted);
         e->putXLine1Point(KvGePoint3d(1, 1, 0));
         e->putXLine2Point(KvGePoint3d(4, 5, 0));
         e->putDimLinePoint(KvGePoint3d(0, 6, 0));
         e->putOblique(0.4);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = as<KvDbAlignedDimension>(a);
         const auto& y = as<KvDbAlignedDimension>(b);
         expectSameDimension(x, y);
         expectPoint(x.fetchXLine1Point(), y.fetchXLine1Point());
         expectPoint(x.fetchXLine2Point(), y.fetchXLine2Point());
         expectPoint(x.fetchDimLinePoint(), y.fetchDimLinePoint());
         EXPECT_NEAR(x.fetchOblique(), y.fetchOblique(), 1e-12);
       }},
      {"3-POINT ANGULAR DIMENSION",
       [] {
         auto e = KvDb3PointAngularDimension::createInstance();
         fillDimension(*e, kTilted);
         e->putXLine1Point(KvGePoint3d(5, 0, 0));
         e->putXLine2Point(KvGePoint3d(0, 5, 0));
         e->putCenterPoint(KvGePoint3d(0, 0, 0));
         e->putArcPoint(KvGePoint3d(3, 3, 0));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = as<KvDb3PointAngularDimension>(a);
         const auto& y = as<KvDb3PointAngularDimension>(b);
         expectSameDimension(x, y);
         expectPoint(x.fetchXLine1Point(), y.fetchXLine1Point());
         expectPoint(x.fetchXLine2Point(), y.fetchXLine2Point());
         expectPoint(x.fetchCenterPoint(), y.fetchCenterPoint());
         expectPoint(x.fetchArcPoint(), y.fetchArcPoint());
       }},
      {"2-LINE ANGULAR DIMENSION",
       [] {
         auto e = KvDb2LineAngularDimension::createInstance();
         // The DWG record keeps the arc point's height in the text's elevation: with the
         // normal (0, 0, -1) a world z of -2 is the plane's 2.
         fillDimension(*e, kDown);
         e->putXLine1Start(KvGePoint3d(1, 0, 0));
         e->putXLine1End(KvGePoint3d(6, 0, 0));
         e->putXLine2Start(KvGePoint3d(0, 1, 0));
         e->putXLine2End(KvGePoint3d(0, 7, 0));
         e->putArcPoint(KvGePoint3d(1, 2, -2));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = as<KvDb2LineAngularDimension>(a);
         const auto& y = as<KvDb2LineAngularDimension>(b);
         expectSameDimension(x, y);
         expectPoint(x.fetchXLine1Start(), y.fetchXLine1Start());
         expectPoint(x.fetchXLine1End(), y.fetchXLine1End());
         expectPoint(x.fetchXLine2Start(), y.fetchXLine2Start());
         expectPoint(x.fetchXLine2End(), y.fetchXLine2End());
         expectPoint(x.fetchArcPoint(), y.fetchArcPoint());
       }},
      {"RADIAL DIMENSION",
       [] {
         auto e = KvDbRadialDimension::createInstance();
         fillDimension(*e, kTilted);
         e->putCenter(KvGePoint3d(2, 2, 2));
         e->putChordPoint(KvGePoint3d(5, 6, 2));
         e->putLeaderLength(-2.5);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = as<KvDbRadialDimension>(a);
         const auto& y = as<KvDbRadialDimension>(b);
         expectSameDimension(x, y);
         expectPoint(x.fetchCenter(), y.fetchCenter());
         expectPoint(x.fetchChordPoint(), y.fetchChordPoint());
         EXPECT_DOUBLE_EQ(x.fetchLeaderLength(), y.fetchLeaderLength());
       }},
      {"DIAMETRIC DIMENSION",
       [] {
         auto e = KvDbDiametricDimension::createInstance();
         fillDimension(*e, kTilted);
         e->putChordPoint(KvGePoint3d(-3, 0, 0));
         e->putFarChordPoint(KvGePoint3d(3, 0, 0));
         e->putLeaderLength(1.75);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = as<KvDbDiametricDimension>(a);
         const auto& y = as<KvDbDiametricDimension>(b);
         expectSameDimension(x, y);
         expectPoint(x.fetchChordPoint(), y.fetchChordPoint());
         expectPoint(x.fetchFarChordPoint(), y.fetchFarChordPoint());
         EXPECT_DOUBLE_EQ(x.fetchLeaderLength(), y.fetchLeaderLength());
       }},
      {"ORDINATE DIMENSION",
       [] {
         auto e = KvDbOrdinateDimension::createInstance();
         fillDimension(*e, kTilted);
         e->putOrigin(KvGePoint3d(1, 1, 1));
         e->putDefiningPoint(KvGePoint3d(4, 7, 1));
         e->putLeaderEndPoint(KvGePoint3d(9, 7, 1));
         e->useXAxis();
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = as<KvDbOrdinateDimension>(a);
         const auto& y = as<KvDbOrdinateDimension>(b);
         expectSameDimension(x, y);
         expectPoint(x.fetchOrigin(), y.fetchOrigin());
         expectPoint(x.fetchDefiningPoint(), y.fetchDefiningPoint());
         expectPoint(x.fetchLeaderEndPoint(), y.fetchLeaderEndPoint());
         EXPECT_EQ(x.isUsingXAxis(), y.isUsingXAxis());
       }},
      {"TEXT",
       [] {
         auto e = KvDbText::createInstance();
         fillText(*e);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         expectSameText(static_cast<const KvDbText&>(a), static_cast<const KvDbText&>(b));
       }},
      {"ATTRIB",
       [] {
         auto e = KvDbAttribute::createInstance();
         fillText(*e);
         e->putTag(KvString(u"PART_NO"));
         e->putFlags(0x05);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbAttribute&>(a);
         const auto& y = static_cast<const KvDbAttribute&>(b);
         expectSameText(x, y);
         EXPECT_EQ(x.fetchTag(), y.fetchTag());
         EXPECT_EQ(x.fetchFlags(), y.fetchFlags());
       }},
      {"ATTDEF",
       [] {
         auto e = KvDbAttributeDefinition::createInstance();
         fillText(*e);
         e->putTag(KvString(u"ROOM"));
         e->putPrompt(KvString(u"Room number?"));
         e->putConstant(true);
         e->putVerifiable(true);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbAttributeDefinition&>(a);
         const auto& y = static_cast<const KvDbAttributeDefinition&>(b);
         expectSameText(x, y);
         EXPECT_EQ(x.fetchTag(), y.fetchTag());
         EXPECT_EQ(x.fetchPrompt(), y.fetchPrompt());
         EXPECT_EQ(x.fetchFlags(), y.fetchFlags());
       }},
      {"MTEXT",
       [] {
         auto e = KvDbMText::createInstance();
         e->putLocation(KvGePoint3d(1.5, -2.25, 3));
         e->putNormal(kTilted);
         e->putDirection(KvGeVector3d(0.0, 0.8, -0.6));
         e->putTextHeight(0.35);
         e->putWidth(12.5);
         e->putAttachment(5);
         e->putFlowDirection(3);
         std::u16string text = u"{\\fArial|b1;Caf\u00e9}\\P";
         for (int i = 0; i < 40; ++i)
           text += u"line \\C1;red\\P";
         e->putContents(KvString(text.c_str()));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbMText&>(a);
         const auto& y = static_cast<const KvDbMText&>(b);
         expectPoint(x.fetchLocation(), y.fetchLocation());
         expectVector(x.fetchNormal(), y.fetchNormal());
         expectVector(x.fetchDirection(), y.fetchDirection());
         EXPECT_DOUBLE_EQ(x.fetchTextHeight(), y.fetchTextHeight());
         EXPECT_DOUBLE_EQ(x.fetchWidth(), y.fetchWidth());
         EXPECT_EQ(x.fetchAttachment(), y.fetchAttachment());
         EXPECT_EQ(x.fetchFlowDirection(), y.fetchFlowDirection());
         EXPECT_EQ(x.fetchContents(), y.fetchContents());
       }},
      {"SPLINE",
       [] {
         auto e = KvDbSpline::createInstance();
         KvArray<KvGePoint3d> points;
         for (const KvGePoint3d& p :
              {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 2, 0.5), KvGePoint3d(3, 2.5, -1),
               KvGePoint3d(4, 0, 2), KvGePoint3d(6, 1, 0)})
           points.append(p);
         KvArray<double> knots;
         for (double k : {0.0, 0.0, 0.0, 0.0, 0.5, 2.0, 2.0, 2.0, 2.0})
           knots.append(k);
         KvArray<double> weights;
         for (double w : {1.0, 0.5, 2.0, 1.0, 0.75})
           weights.append(w);
         e->setNurbsData(3, true, false, false, points, knots, weights, 1e-9, 1e-8);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbSpline&>(a);
         const auto& y = static_cast<const KvDbSpline&>(b);
         int32_t degree[2];
         bool rational[2], closed[2], periodic[2];
         KvArray<KvGePoint3d> points[2];
         KvArray<double> knots[2], weights[2];
         double pointTol[2], knotTol[2];
         for (int i = 0; i < 2; ++i)
           (i == 0 ? x : y)
               .nurbsData(degree[i], rational[i], closed[i], periodic[i], points[i], knots[i],
                          weights[i], pointTol[i], knotTol[i]);
         EXPECT_EQ(x.splineType(), y.splineType());
         EXPECT_EQ(degree[0], degree[1]);
         EXPECT_EQ(rational[0], rational[1]);
         EXPECT_EQ(periodic[0], periodic[1]);
         EXPECT_DOUBLE_EQ(pointTol[0], pointTol[1]);
         EXPECT_DOUBLE_EQ(knotTol[0], knotTol[1]);
         ASSERT_EQ(points[0].length(), points[1].length());
         for (int i = 0; i < points[0].length(); ++i)
           expectPoint(points[0][i], points[1][i]);
         EXPECT_TRUE(knots[0] == knots[1]);
         EXPECT_TRUE(weights[0] == weights[1]);
         EXPECT_EQ(y.numFitPoints(), 0);
       }},
      {"SPLINE (fit points)",
       [] {
         auto e = KvDbSpline::createInstance();
         KvArray<KvGePoint3d> points;
         for (const KvGePoint3d& p : {KvGePoint3d(1, 1, 0), KvGePoint3d(2, 3, 0.6),
                                      KvGePoint3d(4, 3.5, 1.2), KvGePoint3d(5, 1, 0.3)})
           points.append(p);
         e->setFitData(points, 3, 1e-10, KvGeVector3d(0, 0.6, 0.8), KvGeVector3d(1, 0, 0));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbSpline&>(a);
         const auto& y = static_cast<const KvDbSpline&>(b);
         EXPECT_EQ(y.splineType(), KvDbSpline::kFitPoints);
         EXPECT_EQ(x.knotParameterization(), y.knotParameterization());
         KvArray<KvGePoint3d> fit[2];
         int32_t degree[2];
         double tol[2];
         bool tangents[2];
         KvGeVector3d start[2], end[2];
         for (int i = 0; i < 2; ++i)
           ASSERT_EQ(
               (i == 0 ? x : y).fitData(fit[i], degree[i], tol[i], tangents[i], start[i], end[i]),
               eOk);
         EXPECT_EQ(degree[0], degree[1]);
         EXPECT_DOUBLE_EQ(tol[0], tol[1]);
         EXPECT_TRUE(tangents[1]);
         ASSERT_EQ(fit[0].length(), fit[1].length());
         for (int i = 0; i < fit[0].length(); ++i)
           expectPoint(fit[0][i], fit[1][i]);
         expectVector(start[0], start[1]);
         expectVector(end[0], end[1]);
         // The curve interpolated from the fit data is the same.
         expectPoint(y.controlPointAt(2), x.controlPointAt(2));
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
      {"HATCH",
       [] {
         auto e = KvDbHatch::createInstance();
         e->putAssociative(false);
         e->putNormal(kTilted);
         e->putElevation(-1.5);
         e->setPattern(KvDbHatch::kUserPattern, KvString(u"_USER"));
         e->putPatternDouble(true);
         e->putPatternScale(0.75);
         e->putPatternAngle(0.5);
         e->putHatchStyle(KvDbHatch::kStyleOuter);
         e->appendPolylineLoop(KvDbHatchLoop::kExternal | KvDbHatchLoop::kPolyline,
                               {KvGePoint2d(0, 0), KvGePoint2d(8, 0), KvGePoint2d(8, 6)},
                               {0.0, 0.5, -0.25});
         KvDbHatchEdge spline;
         spline.kind = KvDbHatchEdge::kSpline;
         spline.degree = 2;
         spline.rational = true;
         spline.knots = {0, 0, 0, 1, 1, 1};
         spline.controlPoints = {KvGePoint2d(3, 1), KvGePoint2d(2, 2), KvGePoint2d(1, 1)};
         spline.weights = {1, 0.5, 1};
         e->appendEdgeLoop(0, {KvDbHatchEdge::line({1, 1}, {3, 1}), spline,
                               KvDbHatchEdge::arc({1, 1.5}, 0.5, 0.5, 2.5, true),
                               KvDbHatchEdge::ellipse({1, 1.5}, {0.5, 0}, 0.4, 0.25, 3.0, false)});
         e->appendSeedPoint(KvGePoint2d(4, 2));
         e->appendSeedPoint(KvGePoint2d(-1, 0.5));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = static_cast<const KvDbHatch&>(a);
         const auto& y = static_cast<const KvDbHatch&>(b);
         expectVector(x.fetchNormal(), y.fetchNormal());
         EXPECT_NEAR(x.fetchElevation(), y.fetchElevation(), 1e-12);
         EXPECT_EQ(x.fetchPatternName(), y.fetchPatternName());
         EXPECT_EQ(x.fetchPatternType(), y.fetchPatternType());
         EXPECT_EQ(x.isPatternDouble(), y.isPatternDouble());
         EXPECT_EQ(x.isAssociative(), y.isAssociative());
         EXPECT_EQ(x.fetchHatchStyle(), y.fetchHatchStyle());
         EXPECT_NEAR(x.fetchPatternScale(), y.fetchPatternScale(), 1e-12);
         EXPECT_NEAR(x.fetchPatternAngle(), y.fetchPatternAngle(), 1e-12);
         ASSERT_EQ(x.numPatternDefinitions(), y.numPatternDefinitions());
         for (int32_t i = 0; i < x.numPatternDefinitions(); ++i) {
           EXPECT_NEAR(x.patternDefinitionAt(i).angle, y.patternDefinitionAt(i).angle, 1e-12);
           EXPECT_NEAR(x.patternDefinitionAt(i).offset.x, y.patternDefinitionAt(i).offset.x, 1e-12);
           EXPECT_NEAR(x.patternDefinitionAt(i).offset.y, y.patternDefinitionAt(i).offset.y, 1e-12);
         }
         ASSERT_EQ(y.numLoops(), 2);
         const KvDbHatchLoop& p = y.loopAt(0);
         EXPECT_EQ(p.typeFlags, x.loopAt(0).typeFlags);
         ASSERT_EQ(p.vertices.length(), 3);
         EXPECT_EQ(p.vertices[2], KvGePoint2d(8, 6));
         EXPECT_EQ(p.bulges[2], -0.25);
         const KvDbHatchLoop& l = y.loopAt(1);
         ASSERT_EQ(l.edges.size(), 4u);
         for (size_t i = 0; i < 4; ++i) {
           const KvDbHatchEdge& u = x.loopAt(1).edges[i];
           const KvDbHatchEdge& v = l.edges[i];
           EXPECT_EQ(u.kind, v.kind);
           EXPECT_EQ(u.start, v.start);
           EXPECT_EQ(u.end, v.end);
           EXPECT_EQ(u.center, v.center);
           EXPECT_NEAR(u.radius, v.radius, 1e-12);
           EXPECT_NEAR(u.ratio, v.ratio, 1e-12);
           EXPECT_NEAR(u.startAngle, v.startAngle, 1e-9);
           EXPECT_NEAR(u.endAngle, v.endAngle, 1e-9);
           EXPECT_EQ(u.counterClockwise, v.counterClockwise);
           EXPECT_EQ(u.degree, v.degree);
           EXPECT_EQ(u.rational, v.rational);
           EXPECT_EQ(u.knots.length(), v.knots.length());
           ASSERT_EQ(u.controlPoints.length(), v.controlPoints.length());
           for (int32_t k = 0; k < u.controlPoints.length(); ++k) {
             EXPECT_EQ(u.controlPoints[k], v.controlPoints[k]);
             EXPECT_EQ(u.weights[k], v.weights[k]);
           }
         }
         ASSERT_EQ(y.numSeedPoints(), 2);
         EXPECT_EQ(y.seedPointAt(1), KvGePoint2d(-1, 0.5));
       }},
      {"HATCH solid",
       [] {
         auto e = KvDbHatch::createInstance();
         e->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
         e->appendEdgeLoop(KvDbHatchLoop::kExternal,
                           {KvDbHatchEdge::arc({0, 0}, 2, 0, 2 * std::numbers::pi, true)});
         e->appendSeedPoint(KvGePoint2d(0.5, 0.5));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& y = static_cast<const KvDbHatch&>(b);
         EXPECT_TRUE(y.isSolidFill());
         EXPECT_TRUE(y.isAssociative());
         EXPECT_EQ(y.fetchPatternName(), KvString(u"SOLID"));
         ASSERT_EQ(y.numLoops(), 1);
         ASSERT_EQ(y.loopAt(0).edges.size(), 1u);
         EXPECT_NEAR(y.loopAt(0).edges[0].endAngle, 2 * std::numbers::pi, 1e-12);
         EXPECT_EQ(y.numSeedPoints(), 1);
         (void)a;
       }},
      {"LEADER",
       [] {
         auto e = KvDbLeader::createInstance();
         e->putPlane(KvGePlane(KvGePoint3d(1, 2, 3), kTilted));
         for (const KvGePoint3d& p :
              {KvGePoint3d(1, 2, 3), KvGePoint3d(4, 5, -1), KvGePoint3d(7, 5, -1)})
           e->appendVertex(p);
         e->makeSplined();
         e->disableArrowhead();
         e->attachAnnotationWithFrame(KvDbObjectId(), KvGeVector3d(0, 0.8, -0.6), 0, 0, false);
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = as<KvDbLeader>(a);
         const auto& y = as<KvDbLeader>(b);
         ASSERT_EQ(x.vertexCount(), y.vertexCount());
         for (int32_t i = 0; i < x.vertexCount(); ++i)
           expectPoint(x.fetchVertexAt(i), y.fetchVertexAt(i));
         expectVector(x.fetchNormal(), y.fetchNormal());
         expectVector(x.fetchAnnotationXDirection(), y.fetchAnnotationXDirection());
         EXPECT_EQ(x.isSplined(), y.isSplined());
         EXPECT_EQ(x.isArrowheadEnabled(), y.isArrowheadEnabled());
         EXPECT_EQ(x.hookLineOnXDirection(), y.hookLineOnXDirection());
         EXPECT_EQ(x.hasHookLine(), y.hasHookLine());
         EXPECT_EQ(x.annotationTypeCode(), y.annotationTypeCode());
         EXPECT_TRUE(y.annotationId().isNull());
         EXPECT_EQ(kvdbDimStyleNameOf(x.dimensionStyleId()),
                   kvdbDimStyleNameOf(y.dimensionStyleId()));
       }},
      {"TOLERANCE",
       [] {
         auto e = KvDbFcf::createInstance();
         e->setText(KvString(u"{\\Fgdt;j}%%v0.05%%vA\\P{\\Fgdt;r}%%v0.1"));
         e->setLocation(KvGePoint3d(2.5, -1, 4));
         e->setOrientation(kTilted, KvGeVector3d(1, 0, 0));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = as<KvDbFcf>(a);
         const auto& y = as<KvDbFcf>(b);
         EXPECT_EQ(x.text(), y.text());
         expectPoint(x.location(), y.location());
         expectVector(x.normal(), y.normal());
         expectVector(x.direction(), y.direction());
         EXPECT_EQ(kvdbDimStyleNameOf(x.dimensionStyle()), kvdbDimStyleNameOf(y.dimensionStyle()));
       }},
      {"ATTRIB multiline",
       [] {
         auto e = KvDbAttribute::createInstance();
         fillMultilineAttribute(*e);
         e->putTag(KvString(u"NOTE"));
         e->putFlags(0x08);
         e->convertIntoMTextAttribute(true);
         e->putTextString(KvString(u"First line\\PSecond 50%%% line"));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = as<KvDbAttribute>(a);
         const auto& y = as<KvDbAttribute>(b);
         expectSameText(x, y);
         EXPECT_EQ(x.fetchTag(), y.fetchTag());
         EXPECT_EQ(x.fetchFlags(), y.fetchFlags());
         EXPECT_TRUE(x.isMTextAttribute());
         if (y.isMTextAttribute()) expectSameMultilineText(*x.fetchMText(), *y.fetchMText());
       }},
      {"ATTDEF multiline",
       [] {
         auto e = KvDbAttributeDefinition::createInstance();
         fillMultilineAttribute(*e);
         e->putTag(KvString(u"ADDRESS"));
         e->putPrompt(KvString(u"Address?"));
         e->convertIntoMTextAttributeDefinition(true);
         e->putTextString(KvString(u"Street 1\\PTown"));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       [](const KvDbEntity& a, const KvDbEntity& b) {
         const auto& x = as<KvDbAttributeDefinition>(a);
         const auto& y = as<KvDbAttributeDefinition>(b);
         expectSameText(x, y);
         EXPECT_EQ(x.fetchTag(), y.fetchTag());
         EXPECT_EQ(x.fetchPrompt(), y.fetchPrompt());
         EXPECT_TRUE(x.isMTextAttributeDefinition());
         if (y.isMTextAttributeDefinition())
           expectSameMultilineText(*x.fetchMText(), *y.fetchMText());
       }},
      // The solid-model data come back byte for byte; files of the 2013 format and later keep
      // them outside the record (KvDbModelerGeometryTest).
      {"REGION",
       [] {
         auto e = KvDbRegion::createInstance();
         kvdbSetModelerData(*e, kvSampleSat(700, 1));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       expectSameModelerData},
      {"3DSOLID",
       [] {
         auto e = KvDb3dSolid::createInstance();
         kvdbSetModelerData(*e, kvSampleSat(400, 2));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       expectSameModelerData},
      {"BODY",
       [] {
         auto e = KvDbBody::createInstance();
         kvdbSetModelerData(*e, kvSampleSat(21500, 3));
         return KvSmartPtr<KvDbEntity>(e.get());
       },
       expectSameModelerData},
  };
  static const std::vector<EntityKind> all = [] {
    std::vector<EntityKind> v = k;
    for (const KvPolylineRoundTripKind& p : kvPolylineRoundTripKinds())
      v.push_back({p.name, p.make, p.expectSame});
    return v;
  }();
  return all;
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
      // Files before Release 14 have no hatch; a block reference stands in for it there
      // (tested with the hatch).
      if (std::string(kind.name).starts_with("HATCH") && f.version < KvDb::kDwgAC1014) continue;
      // The data of solid-model entities in 2013-and-later files stand in the data-storage
      // section, keyed by the handle (KvDbModelerGeometryTest); Release 12 cannot hold them.
      if (isModelerKind(kind.name) &&
          (f.version >= KvDb::kDwgAC1027 || f.version <= KvDb::kDwgAC1009))
        continue;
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
        const std::string name = kind.name;
        const bool olderThanR14 = f.version < KvDb::kDwgAC1014;
        if ((name == "LWPOLYLINE" && olderThanR14) ||
            ((name == "ELLIPSE" || name == "MTEXT" || name.starts_with("SPLINE") ||
              name == "LEADER" || name == "TOLERANCE" || name == "XLINE" || name == "RAY" ||
              name == "MESH") &&
             f.version <= KvDb::kDwgAC1009)) {
          // Release 12 has no ellipse, MText, spline, leader, frame, unbounded line or mesh, and
          // DXF before Release 14 no lightweight polyline: the record is left out whole.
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
      // A single record carries a multiline attribute's text from 2018 on; before, the record
      // alone (without the save conversion, tested with the attributes) is its single line.
      if (std::string(kind.name).ends_with("multiline")) {
        const auto* text = static_cast<KvDbAttributeImpl*>(KvDbText::cast(copy.get())->textImpl());
        EXPECT_EQ(text->isMTextAttribute(), f.version >= KvDb::kDwgAC1032);
      }
      EXPECT_EQ(copy->dynamicClass(), original->dynamicClass());
      EXPECT_EQ(copy->fetchColorIndex(), 5);
      kind.expectSame(*original, *copy);
    }
  }
}

// Object -> result-buffer chain -> new object of the class: the in-memory DXF form keeps every
// field. Kinds whose record owns further entities (vertices, attributes) carry only the owner's
// record in a chain, so they are compared by their own fields elsewhere.
TEST_F(EntityRoundTrip, EveryEntityComesBackEqualThroughABagFiler) {
  for (const EntityKind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    const KvSmartPtr<KvDbEntity> made = kind.make();
    made->putColorIndex(5);
    const KvDbObjectId id = add(made.get());
    ASSERT_EQ(KvDbEntity::cast(id.openOrThrow(KvDb::openForWriting).get())
                  ->setLayerByName(KvString(u"Walls")),
              eOk);
    const KvSmartPtr<KvDbEntity> original = KvDbEntity::cast(id.openOrThrow().get());
    if (KvDbEntityImpl::of(original.get())->subEntityContainer()) continue;
    const KvResBufPtr chain = kvdbObjectToResBufChain(original.get(), KvString());
    const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
    bag->init(database.get(), KvDb::kDwgAC1032, chain.get());
    const KvSmartPtr<KvDbEntity> copy =
        KvDbEntity::cast(original->dynamicClass()->newInstance().get());
    ASSERT_NE(copy.get(), nullptr);
    ASSERT_EQ(copy->readDxf(*bag), eOk);
    EXPECT_EQ(bag->nextGroupCode(), -9999) << "groups left unread";
    EXPECT_EQ(copy->fetchColorIndex(), 5);
    EXPECT_EQ(copy->fetchLayerName(), KvString(u"Walls"));
    kind.expectSame(*original, *copy);
  }
}

}  // namespace

}  // namespace kvdbentityroundtriptest
