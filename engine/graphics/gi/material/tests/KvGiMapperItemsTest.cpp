#include "KvGiMapperItemsImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvGiModuleClasses.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiTextureProjection.h"
#include "KvTestSupport.h"

namespace kvgimapperitemstest {
namespace {

constexpr double kPi = 3.14159265358979323846;

KvGePoint3d atU(double u, double z = 0.0) {
  return {std::cos(2.0 * kPi * u), std::sin(2.0 * kPi * u), z};
}

KvGiMapper mapperOf(int32_t projection, int32_t autoTransform,
                    const KvGeMatrix3d& transform = KvGeMatrix3d::kIdentity) {
  KvGiMapper m;
  m.projection = projection;
  m.autoTransform = autoTransform;
  m.transform = transform;
  return m;
}

void expectPoint(const KvGePoint2d& got, double u, double v) {
  EXPECT_NEAR(got.x, u, 1e-9);
  EXPECT_NEAR(got.y, v, 1e-9);
}

void expectMatrix(const KvGeMatrix3d& got, const KvGeMatrix3d& want) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(got.entry[r][c], want.entry[r][c], 1e-12) << r << c;
}

class MapperItemsTest : public ::testing::Test {
 protected:
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(MapperItemsTest, ANewEntryMapsPlanarThroughIdentityMatrices) {
  const KvSmartPtr<KvGiMapperItemEntry> entry = KvGiMapperItemEntry::createInstance();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->mapper(), KvGiMapper());
  const KvGePoint3d points[] = {{1, 2, 3}, {-4, 5, 6}, {7, -8, 9}};
  KvGePoint2d tex[3];
  EXPECT_TRUE(entry->mapCoordinates(3, points, tex, 0, nullptr, KvGiMapperItemEntry::kPolygon,
                                    nullptr, nullptr, nullptr));
  for (int i = 0; i < 3; ++i)
    expectPoint(tex[i], points[i].x, points[i].y);
  // Nothing to map, or no place to write, maps nothing.
  EXPECT_FALSE(entry->mapCoordinates(0, points, tex, 0, nullptr, 1, nullptr, nullptr, nullptr));
  EXPECT_FALSE(entry->mapCoordinates(3, points, nullptr, 0, nullptr, 1, nullptr, nullptr, nullptr));
}

TEST_F(MapperItemsTest, TheAutomaticTransformPlacesTheMapperSpace) {
  const auto entry = KvGiMapperItemEntry::createInstance();
  const KvGePoint3d p[] = {{11, 0, 0}, {3, 3, 4}, {6, 4, 1}};
  KvGePoint2d tex[3];
  auto planar = [&](int i) {
    entry->mapCoordinates(1, &p[i], &tex[i], 0, nullptr, 2, nullptr, nullptr, nullptr);
    return tex[i];
  };

  // Follows the material: into the mapper by the inverse, back by the transform.
  const KvGeMatrix3d scale = KvGeMatrix3d::uniformScaleMatrix(2.0);
  entry->setMaterialMapper(mapperOf(1, 1, scale));
  entry->recompute();
  expectMatrix(entry->inputTransform(), scale.inverted());
  expectMatrix(entry->coordinateTransform(), scale);
  EXPECT_FALSE(entry->hasEntityMapper());
  expectPoint(planar(2), 6, 4);

  // Follows the model: the object matrix's inverse.
  entry->setMaterialMapper(mapperOf(1, 4));
  entry->setObjectMatrix(KvGeMatrix3d::translationMatrix({10, 0, 0}));
  entry->recompute();
  EXPECT_TRUE(entry->isModelAutoTransform());
  expectPoint(planar(0), 1, 0);

  // Follows the object with the entity's own mapper: inverse(entity transform x axis scales).
  entry->setMappers(mapperOf(1, 2, KvGeMatrix3d::translationMatrix({1, 0, 0})), mapperOf(1, 1));
  entry->setObjectMatrix(KvGeMatrix3d::scaleMatrix({2, 3, 4}));
  entry->recompute();
  EXPECT_TRUE(entry->hasEntityMapper());
  EXPECT_TRUE(entry->isObjectAutoTransform());
  expectPoint(planar(1), 1, 1);

  // Unresolved on both sides: the coordinates go through the object matrix.
  entry->setMappers(mapperOf(1, 0), mapperOf(1, 0));
  entry->setObjectMatrix(KvGeMatrix3d::translationMatrix({0, 5, 0}));
  entry->recompute();
  expectMatrix(entry->coordinateTransform(), KvGeMatrix3d::translationMatrix({0, 5, 0}));
  expectPoint(planar(2), 6, 9);
}

TEST_F(MapperItemsTest, TheEntityMapperLeavesUnsetCodesToTheMaterial) {
  const auto entry = KvGiMapperItemEntry::createInstance();
  KvGiMapper entity = mapperOf(0, 0);
  entity.uTiling = 0;
  entity.vTiling = 2;
  KvGiMapper material = mapperOf(3, 4);
  material.uTiling = 3;
  material.vTiling = 3;
  entry->setMappers(entity, material);
  EXPECT_EQ(entry->mapper().projection, 3);
  EXPECT_EQ(entry->mapper().autoTransform, 4);
  EXPECT_EQ(entry->mapper().uTiling, 3);
  EXPECT_EQ(entry->mapper().vTiling, 2);

  // Both unset: code 0 maps as a box, so a face seen from -z reads 1 - x.
  entry->setMappers(mapperOf(0, 1), mapperOf(0, 1));
  entry->recompute();
  EXPECT_EQ(entry->mapper().projection, 0);
  const KvGePoint3d p{0.25, 0.5, 0};
  const KvGeVector3d down{0, 0, -1};
  KvGePoint2d tex;
  entry->mapCoordinates(1, &p, &tex, 0, nullptr, 2, &down, nullptr, nullptr);
  expectPoint(tex, 0.75, 0.5);
}

TEST_F(MapperItemsTest, ExtentsAndInputOriginsSetTheirMatrices) {
  const auto entry = KvGiMapperItemEntry::createInstance();
  entry->setObjectExtents(KvGeExtents3d({0, 0, 5}, {2, 4, 5}));
  const KvGePoint3d corner = entry->objectMatrix() * KvGePoint3d{1, 1, 1};
  EXPECT_NEAR(corner.x, 2, 1e-12);
  EXPECT_NEAR(corner.y, 4, 1e-12);
  EXPECT_NEAR(corner.z, 6, 1e-12);

  const KvGePoint3d points[] = {{3, 4, 5}, {1, 6, 2}};
  entry->setObjectExtentsFromPoints(2, points);
  expectMatrix(entry->objectMatrix(),
               KvGeMatrix3d::translationMatrix({1, 4, 2}) * KvGeMatrix3d::scaleMatrix({2, 2, 3}));
  entry->setInputOriginFromPoints(2, points);
  expectMatrix(entry->inputTransform(), KvGeMatrix3d::translationMatrix({-1, -4, -2}));
  entry->setInputOriginFromPoints(0, points);
  expectMatrix(entry->inputTransform(), KvGeMatrix3d::kIdentity);
  entry->setInputOrigin({7, 8, 9});
  expectMatrix(entry->inputTransform(), KvGeMatrix3d::translationMatrix({-7, -8, -9}));
  // The input transform reaches the mapping without a recompute.
  const KvGePoint3d p{8, 10, 0};
  KvGePoint2d tex;
  entry->mapCoordinates(1, &p, &tex, 0, nullptr, 2, nullptr, nullptr, nullptr);
  expectPoint(tex, 1, 2);
}

TEST_F(MapperItemsTest, NormalsGoThroughTheInverseTransposeOfAStretchingTransform) {
  const auto entry = KvGiMapperItemEntry::createInstance();
  entry->setMaterialMapper(mapperOf(2, 1));
  entry->recompute();
  const KvGePoint3d p{0.1, 0.1, 0.3};
  const KvGeVector3d n{1, 1, 0};
  KvGePoint2d tex;
  // Stretched along y, a face whose normal was diagonal now faces x more than y.
  entry->setInputTransform(KvGeMatrix3d::scaleMatrix({1, 2, 1}));
  entry->mapCoordinates(1, &p, &tex, 0, nullptr, 2, &n, nullptr, nullptr);
  expectPoint(tex, 0.2, 0.3);
  // Squeezed along y it faces y.
  entry->setInputTransform(KvGeMatrix3d::scaleMatrix({1, 0.5, 1}));
  entry->mapCoordinates(1, &p, &tex, 0, nullptr, 2, &n, nullptr, nullptr);
  expectPoint(tex, 0.9, 0.3);
  // The model transform is undone before the input transform applies.
  entry->setInputTransform(KvGeMatrix3d::kIdentity);
  entry->setModelTransform(KvGeMatrix3d::translationMatrix({0, 0, -1}));
  const KvGeVector3d up{0, 0, 1};
  entry->mapCoordinates(1, &p, &tex, 0, nullptr, 2, &up, nullptr, nullptr);
  expectPoint(tex, 0.1, 0.1);
  const KvGeVector3d side{1, 0, 0};
  entry->mapCoordinates(1, &p, &tex, 0, nullptr, 2, &side, nullptr, nullptr);
  expectPoint(tex, 0.1, 1.3);
}

TEST_F(MapperItemsTest, TheProjectionDecidesWhichNormalsReachTheVertices) {
  const auto entry = KvGiMapperItemEntry::createInstance();
  const KvGePoint3d points[] = {{0.1, 0.2, 0.3}, {0.4, 0.5, 0.6}, {0.7, 0.8, 0.9}};
  const KvGeVector3d vertexNormals[] = {{0, 0, 1}, {1, 0, 0}, {1, 0, 0}};
  const int32_t polygon[] = {0, 1, 2};
  KvGePoint2d tex[3];
  // The box takes face normals only: every vertex sees the first vertex's normal (+z).
  entry->setMaterialMapper(mapperOf(2, 1));
  entry->mapCoordinates(3, points, tex, 3, polygon, KvGiMapperItemEntry::kPolygon, nullptr, nullptr,
                        vertexNormals);
  for (int i = 0; i < 3; ++i)
    expectPoint(tex[i], points[i].x, points[i].y);
  // The normal-aligned planar kind takes each vertex's own: +x reads (y, z).
  entry->setMaterialMapper(mapperOf(50, 1));
  entry->mapCoordinates(3, points, tex, 3, polygon, KvGiMapperItemEntry::kPolygon, nullptr, nullptr,
                        vertexNormals);
  expectPoint(tex[0], 0.1, 0.2);
  expectPoint(tex[1], 0.5, 0.6);
  expectPoint(tex[2], 0.8, 0.9);
  // A list of no known kind maps nothing.
  for (auto& t : tex)
    t = {-7, -7};
  EXPECT_FALSE(entry->mapCoordinates(3, points, tex, 3, polygon, 3, nullptr, nullptr, nullptr));
  expectPoint(tex[0], -7, -7);
}

TEST_F(MapperItemsTest, WhatTheEntryNeedsFollowsItsMappers) {
  const struct {
    bool entityMapper;
    int32_t autoTransform;
    bool objectAuto, modelAuto, objectGeometry, inputOrigin;
  } cases[] = {{false, 1, false, false, true, true},
               {true, 1, false, false, false, false},
               {false, 2, true, false, true, false},
               {true, 4, false, true, false, false}};
  const auto entry = KvGiMapperItemEntry::createInstance();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.autoTransform * 10 + c.entityMapper);
    if (c.entityMapper)
      entry->setMappers(mapperOf(1, c.autoTransform), mapperOf(1, 1));
    else
      entry->setMaterialMapper(mapperOf(1, c.autoTransform));
    EXPECT_EQ(entry->hasEntityMapper(), c.entityMapper);
    EXPECT_EQ(entry->isObjectAutoTransform(), c.objectAuto);
    EXPECT_EQ(entry->isModelAutoTransform(), c.modelAuto);
    EXPECT_EQ(entry->needsObjectGeometry(), c.objectGeometry);
    EXPECT_EQ(entry->needsInputOrigin(), c.inputOrigin);
  }
}

TEST_F(MapperItemsTest, EachShellFaceTakesItsOwnSeamAndNormal) {
  const auto entry = KvGiMapperItemEntry::createInstance();
  entry->setMaterialMapper(mapperOf(3, 1));
  entry->recompute();
  // Face 0 on the side across the seam, face 1 a cap (its normal along the axis).
  const KvGePoint3d points[] = {atU(0.95),     atU(0.05),     atU(0.05, 1),  atU(0.95, 1),
                                {0.5, 0.5, 1}, {1.5, 0.5, 1}, {1.5, 1.5, 1}, {0.5, 1.5, 1}};
  const int32_t faces[] = {4, 0, 1, 2, 3, 4, 4, 5, 6, 7};
  const KvGeVector3d faceNormals[] = {{1, 0, 0}, {0, 0, 1}};
  KvGePoint2d tex[8];
  EXPECT_TRUE(entry->mapCoordinates(8, points, tex, 10, faces, KvGiMapperItemEntry::kShellFaceList,
                                    nullptr, faceNormals, nullptr));
  const double u[] = {0.95, 1.05, 1.05, 0.95};
  for (int i = 0; i < 4; ++i)
    expectPoint(tex[i], u[i], points[i].z);
  for (int i = 4; i < 8; ++i)
    expectPoint(tex[i], points[i].x, points[i].y);

  // Without face normals each face computes its own: the side's outward normal faces the seam
  // as before.
  for (auto& t : tex)
    t = {-7, -7};
  EXPECT_TRUE(entry->mapCoordinates(4, points, tex, 5, faces, 0, nullptr, nullptr, nullptr));
  for (int i = 0; i < 4; ++i)
    expectPoint(tex[i], u[i], points[i].z);
  expectPoint(tex[4], -7, -7);

  // Lists that name what is not there map nothing and write nothing.
  const struct {
    const char* what;
    int32_t kind;
    std::vector<int32_t> list;
  } broken[] = {{"loop past the list", 0, {4, 0, 1, 2, 3, 9, 4, 5}},
                {"vertex past the points", 0, {4, 0, 1, 2, 8}},
                {"negative vertex in a hole", 0, {3, 0, 1, 2, -3, 3, -1, 4}},
                {"triangle vertex past the points", 1, {0, 1, 2, 3, 4, 8}},
                {"polygon vertex below zero", 2, {0, -1, 2}}};
  for (const auto& c : broken) {
    SCOPED_TRACE(c.what);
    for (auto& t : tex)
      t = {-7, -7};
    EXPECT_FALSE(entry->mapCoordinates(8, points, tex, int32_t(c.list.size()), c.list.data(),
                                       c.kind, nullptr, faceNormals, nullptr));
    for (const auto& t : tex)
      expectPoint(t, -7, -7);
  }
}

// Face by face, every form takes the next face normal: a cap (normal along the axis) maps flat,
// a side maps around the axis. In a face list a hole is a face of its own.
TEST_F(MapperItemsTest, EachFaceByItselfTakesTheNextFaceNormal) {
  const auto entry = KvGiMapperItemEntry::createInstance();
  entry->setMaterialMapper(mapperOf(3, 1));
  entry->recompute();
  // Triangle 0 lies on the side (u 0.2 to 0.3), triangle 1 is flat at z = 1.
  const KvGePoint3d points[] = {atU(0.2), atU(0.3), atU(0.25, 1),
                                {0.5, 0.5, 1}, {1.5, 0.5, 1}, {0.5, 1.5, 1}};
  const KvGeVector3d sideThenCap[] = {{1, 0, 0}, {0, 0, 1}};
  const KvGeVector3d capThenSide[] = {{0, 0, 1}, {1, 0, 0}};
  const struct {
    const char* what;
    int32_t kind;
    std::vector<int32_t> list;
    const KvGeVector3d* normals;
    bool firstFlat, secondFlat;
  } kCases[] = {
      {"triangles without a list", KvGiMapperItemEntry::kTriangles, {}, sideThenCap, false, true},
      {"triangles without a list, swapped", KvGiMapperItemEntry::kTriangles, {}, capThenSide,
       true, false},
      {"index triples", KvGiMapperItemEntry::kTriangles, {0, 1, 2, 3, 4, 5}, sideThenCap, false,
       true},
      {"face and hole", KvGiMapperItemEntry::kShellFaceList, {3, 0, 1, 2, -3, 3, 4, 5},
       capThenSide, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    KvGePoint2d tex[6];
    EXPECT_TRUE(entry->mapCoordinates(6, points, tex, int32_t(c.list.size()),
                                      c.list.empty() ? nullptr : c.list.data(), c.kind, nullptr,
                                      c.normals, nullptr));
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      const bool flat = i < 3 ? c.firstFlat : c.secondFlat;
      if (flat) {
        expectPoint(tex[i], points[i].x, points[i].y);
      } else {
        bool onAxis = false;
        const KvGePoint2d around =
            KvGiTextureProjection::cylinderCoordinates(points[i], 1e-10, onAxis);
        expectPoint(tex[i], around.x, around.y);
      }
    }
  }
}

TEST_F(MapperItemsTest, TrianglesWithoutAListAreMappedOneByOneOnASphere) {
  const auto entry = KvGiMapperItemEntry::createInstance();
  entry->setMaterialMapper(mapperOf(4, 1));
  entry->recompute();
  // The first triangle crosses the seam and touches the pole; the second lies away from it,
  // so mapped as one primitive its coordinates would have been shifted too.
  const KvGePoint3d points[] = {atU(0.9), atU(0.1), {0, 0, 1}, atU(0.2), atU(0.3), atU(0.4)};
  KvGePoint2d tex[6];
  EXPECT_TRUE(entry->mapCoordinates(6, points, tex, 0, nullptr, KvGiMapperItemEntry::kTriangles,
                                    nullptr, nullptr, nullptr));
  const double u[] = {0.9, 1.1, 1.0, 0.2, 0.3, 0.4};
  const double v[] = {0.5, 0.5, 1.0, 0.5, 0.5, 0.5};
  for (int i = 0; i < 6; ++i)
    expectPoint(tex[i], u[i], v[i]);

  // The same through index triples.
  const int32_t triples[] = {0, 1, 2, 3, 4, 5};
  KvGePoint2d indexed[6];
  EXPECT_TRUE(entry->mapCoordinates(6, points, indexed, 6, triples, 1, nullptr, nullptr, nullptr));
  for (int i = 0; i < 6; ++i)
    expectPoint(indexed[i], u[i], v[i]);
}

TEST_F(MapperItemsTest, TrianglesAndSuppliedCoordinates) {
  const auto entry = KvGiMapperItemEntry::createInstance();
  entry->setMaterialMapper(mapperOf(2, 1));
  entry->recompute();
  const KvGePoint3d ccw[] = {{0.1, 0.2, 0}, {0.9, 0.2, 0}, {0.5, 0.8, 0}};
  const KvGePoint3d cw[] = {ccw[0], ccw[2], ccw[1]};
  KvGePoint2d tex[3];
  entry->mapTriangleAutoNormal(ccw, tex);
  for (int i = 0; i < 3; ++i)
    expectPoint(tex[i], ccw[i].x, ccw[i].y);
  entry->mapTriangleAutoNormal(cw, tex);
  for (int i = 0; i < 3; ++i)
    expectPoint(tex[i], 1 - cw[i].x, cw[i].y);
  entry->mapTriangle(ccw, KvGeVector3d{-1, 0, 0}, tex);
  for (int i = 0; i < 3; ++i)
    expectPoint(tex[i], 1 - ccw[i].y, ccw[i].z);

  // Supplied coordinates flip v and move by the mapper's translation.
  const KvGePoint2d supplied[] = {{0.2, 0.3}, {0, 0}};
  KvGePoint2d out[2];
  entry->mapSuppliedCoordinates(supplied, out, 2);
  expectPoint(out[0], 0.2, 0.7);
  expectPoint(out[1], 0, 1);
  entry->setMaterialMapper(mapperOf(2, 1, KvGeMatrix3d::translationMatrix({0.5, 0.25, 0})));
  entry->mapSuppliedCoordinates(supplied, out, 2);
  expectPoint(out[0], 0.7, 0.95);
}

TEST_F(MapperItemsTest, AnEntryCopiesWholeAndRefusesOtherObjects) {
  const auto entry = KvGiMapperItemEntry::createInstance();
  entry->setMappers(mapperOf(3, 2, KvGeMatrix3d::translationMatrix({1, 2, 3})), mapperOf(1, 1));
  entry->setObjectMatrix(KvGeMatrix3d::uniformScaleMatrix(3));
  entry->recompute();
  const auto copy = KvGiMapperItemEntry::cast(entry->duplicate().get());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), entry.get());
  EXPECT_EQ(copy->mapper(), entry->mapper());
  EXPECT_TRUE(copy->hasEntityMapper());
  expectMatrix(copy->inputTransform(), entry->inputTransform());
  expectMatrix(copy->objectMatrix(), entry->objectMatrix());
  const auto item = KvGiMapperItem::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { entry->assignFrom(item.get()); }), eNotApplicable);
  EXPECT_EQ(errorRaisedBy([&] { item->assignFrom(entry.get()); }), eNotApplicable);
}

KvGiMaterialTraitsData materialWith(uint32_t flags, int32_t autoTransformOfChannel3 = 1) {
  KvGiMaterialTraitsData m;
  m.channelFlags = flags;
  for (int32_t k = 0; k < KvGiMaterialTraitsData::kChannelCount; ++k)
    m.channelMap(k).mapper = mapperOf(1, 1);
  m.channelMap(2).mapper = mapperOf(1, autoTransformOfChannel3);
  return m;
}

TEST_F(MapperItemsTest, AMaterialWithoutMapsLeavesTheItemEmpty) {
  const auto item = KvGiMapperItem::createInstance();
  const KvGiMapper own = mapperOf(1, 1);
  item->setup(&own, materialWith(0x1), KvGeMatrix3d::kIdentity, 5);
  ASSERT_TRUE(item->entry());
  item->setup(&own, materialWith(0), KvGeMatrix3d::kIdentity, 5);
  EXPECT_FALSE(item->entry());
  EXPECT_TRUE(item->hasEntityMapper());
  EXPECT_FALSE(item->isObjectAutoTransform());
  EXPECT_FALSE(item->needsInputOrigin());
  const KvGeMatrix3d moved = KvGeMatrix3d::translationMatrix({1, 0, 0});
  item->setObjectMatrix(moved, true);
  item->setModelMatrix(moved, true);
  EXPECT_FALSE(item->isObjectMatrix(moved));
  EXPECT_FALSE(item->entry());
}

TEST_F(MapperItemsTest, TheItemRemembersWhatItWasBuiltFrom) {
  const auto item = KvGiMapperItem::createInstance();
  const KvGeMatrix3d matrix = KvGeMatrix3d::translationMatrix({0, 0, 4});
  item->setupMaterialOnly(materialWith(0x1), matrix, 7);
  const KvGiMapper own = mapperOf(1, 1);
  EXPECT_TRUE(item->isSameMapper(nullptr, 7));
  EXPECT_FALSE(item->isSameMapper(&own, 7));
  EXPECT_FALSE(item->isSameMapper(nullptr, 8));
  EXPECT_TRUE(item->isSameSetup(nullptr, 7, matrix));
  EXPECT_FALSE(item->isSameSetup(nullptr, 7, KvGeMatrix3d::kIdentity));
  EXPECT_TRUE(item->isSameKeyAndMatrix(7, matrix));
  EXPECT_FALSE(item->hasEntityMapper());

  item->setup(&own, materialWith(0x1), matrix, 9);
  EXPECT_FALSE(item->isSameKey(7));
  EXPECT_TRUE(item->isSameKey(9));
  EXPECT_TRUE(item->isSameMapper(&own, 9));
  EXPECT_FALSE(item->isSameMapper(nullptr, 9));
  KvGiMapper other = own;
  other.transform = KvGeMatrix3d::uniformScaleMatrix(2);
  EXPECT_FALSE(item->isSameMapper(&other, 9));
  other = own;
  other.vTiling = 2;
  EXPECT_FALSE(item->isSameMapper(&other, 9));
  EXPECT_TRUE(item->hasEntityMapper());
  // The entry was built from the channel's mapper and the object matrix given.
  expectMatrix(item->entry()->objectMatrix(), matrix);

  // A deep copy: the entry is the copy's own.
  const auto copy = KvGiMapperItem::cast(item->duplicate().get());
  ASSERT_TRUE(copy && copy->entry());
  EXPECT_NE(copy->entry().get(), item->entry().get());
  EXPECT_TRUE(copy->isSameSetup(&own, 9, matrix));
  item->entry()->setObjectMatrix(KvGeMatrix3d::kIdentity);
  expectMatrix(copy->entry()->objectMatrix(), matrix);
}

TEST_F(MapperItemsTest, TheRenderItemKeepsAnEntryPerPresentChannel) {
  const auto item = KvGiMapperRenderItem::createInstance();
  ASSERT_TRUE(item);
  // Channels 1 and 3; channel 3 follows the object.
  const KvGiMaterialTraitsData material = materialWith(0x1 | 0x4, 2);
  item->setupMaterialOnlyWithoutMatrix(material, 3);
  for (int32_t c = 1; c <= 8; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(bool(item->channelEntry(c)), c == 1 || c == 3);
  }
  EXPECT_EQ(item->channelEntry(1).get(), item->entry().get());
  EXPECT_EQ(errorRaisedBy([&] { item->channelEntry(9); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { item->channelEntry(0); }), eInvalidIndex);
  EXPECT_TRUE(item->isObjectAutoTransform());
  EXPECT_FALSE(item->isModelAutoTransform());
  EXPECT_TRUE(item->needsInputOrigin());  // channel 1, material only, no automatic transform
  EXPECT_FALSE(item->hasEntityMapper());

  // Object extents reach only the channel that follows the object.
  item->setObjectExtents(KvGeExtents3d({0, 0, 0}, {2, 2, 2}), true);
  expectMatrix(item->channelEntry(3)->objectMatrix(), KvGeMatrix3d::uniformScaleMatrix(2));
  expectMatrix(item->channelEntry(1)->objectMatrix(), KvGeMatrix3d::kIdentity);
  expectMatrix(item->channelEntry(3)->inputTransform(), KvGeMatrix3d::uniformScaleMatrix(0.5));
  // The input origin only where it is needed.
  item->setInputOrigin({1, 1, 1});
  expectMatrix(item->channelEntry(1)->inputTransform(),
               KvGeMatrix3d::translationMatrix({-1, -1, -1}));
  expectMatrix(item->channelEntry(3)->inputTransform(), KvGeMatrix3d::uniformScaleMatrix(0.5));

  // A single channel set up by itself; a channel dropped from the material loses its entry.
  item->applyChannelMapper(5, materialWith(0x10));
  EXPECT_TRUE(item->channelEntry(5));
  const auto copy = KvGiMapperRenderItem::cast(item->duplicate().get());
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->channelEntry(5));
  EXPECT_NE(copy->channelEntry(3).get(), item->channelEntry(3).get());
  expectMatrix(copy->channelEntry(3)->objectMatrix(), KvGeMatrix3d::uniformScaleMatrix(2));
  item->setupMaterialOnlyWithoutMatrix(materialWith(0x1), 3);
  for (int32_t c = 2; c <= 8; ++c)
    EXPECT_FALSE(item->channelEntry(c)) << c;
  EXPECT_TRUE(copy->channelEntry(3));
  EXPECT_EQ(errorRaisedBy([&] { copy->assignFrom(KvGiMapperItem::createInstance().get()); }),
            eNotApplicable);
}

// The per-primitive setters reach the channels whose mappers ask for them: the model matrix
// those that follow the model, the model transform every present one, an input transform given
// only where needed the ones that need an input origin.
TEST_F(MapperItemsTest, TheRenderItemsSettersReachTheChannelsThatAskForThem) {
  const KvGeMatrix3d m = KvGeMatrix3d::translationMatrix({3, 0, 0});
  const KvGeMatrix3d n = KvGeMatrix3d::translationMatrix({0, 5, 0});
  // Channel 1 follows the model, 2 has no automatic transform, 4 follows the object.
  KvGiMaterialTraitsData material = materialWith(0x1 | 0x2 | 0x8);
  material.channelMap(0).mapper = mapperOf(1, 4);
  material.channelMap(3).mapper = mapperOf(1, 2);
  const auto item = KvGiMapperRenderItem::createInstance();
  item->setupMaterialOnlyWithoutMatrix(material, 1);
  ASSERT_TRUE(item->channelEntry(1) && item->channelEntry(2) && item->channelEntry(4));

  item->setModelMatrix(m, true);
  expectMatrix(item->channelEntry(1)->objectMatrix(), m);
  EXPECT_TRUE(item->isObjectMatrix(m)) << "the inner item records the model matrix";
  expectMatrix(item->channelEntry(2)->objectMatrix(), KvGeMatrix3d::kIdentity);
  expectMatrix(item->channelEntry(4)->objectMatrix(), KvGeMatrix3d::kIdentity);
  expectMatrix(item->channelEntry(1)->inputTransform(), m.inverted());

  item->setObjectMatrix(n, false);
  expectMatrix(item->channelEntry(4)->objectMatrix(), n);
  expectMatrix(item->channelEntry(1)->objectMatrix(), m);
  // No recompute asked: the input transform stays as the last recompute left it.
  expectMatrix(item->channelEntry(4)->inputTransform(), KvGeMatrix3d::kIdentity);

  item->setModelTransform(n, false);
  for (int32_t c : {1, 2, 4}) expectMatrix(item->channelEntry(c)->modelTransform(), n);

  item->setInputTransform(m, true);
  expectMatrix(item->channelEntry(2)->inputTransform(), m);
  expectMatrix(item->channelEntry(1)->inputTransform(), m.inverted());
  expectMatrix(item->channelEntry(4)->inputTransform(), KvGeMatrix3d::kIdentity);
  item->setInputTransform(n, false);
  for (int32_t c : {1, 2, 4}) expectMatrix(item->channelEntry(c)->inputTransform(), n);

  // Only an entity mapper on every present channel counts as the item's.
  const KvGiMapper own = mapperOf(1, 1);
  item->setupWithoutMatrix(&own, material, 1);
  EXPECT_TRUE(item->hasEntityMapper());
  item->applyChannelMapper(2, material);
  EXPECT_FALSE(item->hasEntityMapper());
}

}  // namespace
}  // namespace kvgimapperitemstest
