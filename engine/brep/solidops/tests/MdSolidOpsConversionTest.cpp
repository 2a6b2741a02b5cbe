// Modeller bodies converted to solid-model data and back: the counts, volume and area survive
// both ways, a matrix or the document's own placement moves the result by exactly that matrix,
// materials travel only with a material database, and an empty or missing input is answered
// without a body.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrepBuilderShapes.h"
#include "KvCmEntityColor.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbMaterial.h"
#include "KvDbObjectsModule.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvMdAttrib.h"
#include "KvMdAttribs.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyValidationError.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"
#include "MdSolidOps.h"
#include "MdSolidOpsDrawingFixture.h"

namespace mdsolidopsconversiontest {
namespace {


struct DocumentCounts {
  size_t faces = 0, edges = 0, vertices = 0;
  std::vector<uint64_t> materials;  // one entry per face that has a material
};

// The counts of the document the geometry holds, read back from its own bytes.
DocumentCounts countsOfDocument(const KvModelerGeometry& geometry) {
  DocumentCounts counts;
  const std::vector<uint8_t> bytes = geometry.heldBytes();
  ACIS::File file;
  EXPECT_TRUE(file.readFromBytes(bytes.data(), bytes.size(), nullptr, 1, nullptr, false));
  counts.faces = file.faceIds().size();
  counts.edges = file.edgeIds().size();
  counts.vertices = file.vertexIds().size();
  for (int32_t index : file.faceIds()) {
    uint64_t handle = 0;
    if (ACIS::ENTITY* face = file.recordAt(index))
      if (ACIS::File::faceMaterial(*face, handle)) counts.materials.push_back(handle);
  }
  return counts;
}

std::vector<KvGePoint3d> vertexPoints(const KvMdBody& body) {
  std::vector<KvGePoint3d> points;
  for (const KvMdVertex* vertex : body.collectVertices())
    points.push_back(vertex->point);
  return points;
}

// The matrix applied to a point by the homogeneous product written out, not by the matrix's own
// point transformation.
KvGePoint3d applyByHand(const KvGeMatrix3d& m, const KvGePoint3d& p) {
  const double in[4] = {p.x, p.y, p.z, 1.0};
  double out[3] = {0, 0, 0};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      out[r] += m.entry[r][c] * in[c];
  return KvGePoint3d(out[0], out[1], out[2]);
}

double determinant3(const KvGeMatrix3d& m) {
  const auto& e = m.entry;
  return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
         e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
         e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

class MdSolidOpsConversion : public mdsolidopsdrawingfixture::DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    if (HasFatalFailure()) return;
    creator_ = kvdbGetModelerGeometryCreator();
    ASSERT_FALSE(creator_.isNull());
  }
  void releaseHeldObjects() override { creator_ = nullptr; }
  KvModelerGeometryPtr toAcis(KvMdBody& body, bool solid = true, KvRxObject* database = nullptr) {
    MdSolidOps::MdToAcisParams params;
    params.body = &body;
    params.solid = solid;
    params.materialDatabase = database;
    KvModelerGeometryPtr result;
    EXPECT_EQ(MdSolidOps::convertMdBodyToAcis(params, result), eOk);
    return result;
  }
  std::unique_ptr<KvMdBody> toModeller(const KvModelerGeometry& geometry,
                                       const KvGeMatrix3d* matrix = nullptr,
                                       KvRxObject* database = nullptr) {
    KvBrBrep brep;
    EXPECT_TRUE(geometry.attachBrep(brep));
    MdSolidOps::AcisToMdParams params;
    params.brep = &brep;
    params.matrix = matrix;
    params.materialDatabase = database;
    KvMdBody* body = nullptr;
    EXPECT_EQ(MdSolidOps::convertAcisToMdBody(params, body), eOk);
    return std::unique_ptr<KvMdBody>(body);
  }

  KvSmartPtr<KvModelerGeometryCreator> creator_;

};

TEST_F(MdSolidOpsConversion, NoBodyFailsAndABodyOfNothingReleasesTheResult) {
  const KvModelerGeometryPtr earlier = creator_->createGeometry();
  ASSERT_FALSE(earlier.isNull());
  KvModelerGeometryPtr result = earlier;
  const int32_t heldTwice = earlier->referenceCount();

  MdSolidOps::MdToAcisParams params;
  EXPECT_EQ(MdSolidOps::convertMdBodyToAcis(params, result), eGeneralModelingFailure);
  EXPECT_EQ(result.get(), earlier.get()) << "a refused call leaves the result";

  KvMdBody empty;
  params.body = &empty;
  EXPECT_EQ(MdSolidOps::convertMdBodyToAcis(params, result), eOk);
  EXPECT_TRUE(result.isNull());
  EXPECT_EQ(earlier->referenceCount(), heldTwice - 1);

  // The other way: no handle at all, and a handle over no document.
  KvMdBody* body = nullptr;
  MdSolidOps::AcisToMdParams back;
  EXPECT_EQ(MdSolidOps::convertAcisToMdBody(back, body), eGeneralModelingFailure);
  KvBrBrep unattached;
  back.brep = &unattached;
  EXPECT_NE(MdSolidOps::convertAcisToMdBody(back, body), eOk);
  EXPECT_EQ(body, nullptr);
}

// A material "database" that is no database makes the filler refuse to start; its answer comes
// back as it is, not as a modelling failure.
TEST_F(MdSolidOpsConversion, TheFillersRefusalComesBackUnchanged) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
  const KvModelerGeometryPtr geometry = toAcis(*box);
  ASSERT_FALSE(geometry.isNull());
  KvBrBrep brep;
  ASSERT_TRUE(geometry->attachBrep(brep));
  MdSolidOps::AcisToMdParams params;
  params.brep = &brep;
  params.materialDatabase = geometry.get();
  KvMdBody* body = nullptr;
  EXPECT_EQ(MdSolidOps::convertAcisToMdBody(params, body), eNotInitializedYet);
  EXPECT_EQ(body, nullptr);
}

// Both ways keep the elements, and the volume and area computed from the faces alone.
TEST_F(MdSolidOpsConversion, BodiesComeBackWithTheirCountsVolumeAndArea) {
  struct Case {
    const char* what;
    std::unique_ptr<KvMdBody> body;
    size_t faces, edges, vertices;
    double volume, area;
  };
  Case cases[] = {
      {"box 2 x 3 x 4", kvmdtest::makeBox(2, 3, 4), 6, 12, 8, 2.0 * 3 * 4,
       2.0 * (2 * 3 + 3 * 4 + 2 * 4)},
      {"cylinder r 1.5 h 2", kvmdtest::makeCylinder(1.5, 2), 3, 3, 2, M_PI * 1.5 * 1.5 * 2,
       2 * M_PI * 1.5 * 2 + 2 * M_PI * 1.5 * 1.5},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.body, nullptr);
    ASSERT_EQ(size_t(c.body->collectVertices().length()), c.vertices);
    const KvModelerGeometryPtr geometry = toAcis(*c.body);
    ASSERT_FALSE(geometry.isNull());
    const DocumentCounts counts = countsOfDocument(*geometry);
    EXPECT_EQ(counts.faces, c.faces);
    EXPECT_EQ(counts.edges, c.edges);
    EXPECT_EQ(counts.vertices, c.vertices);
    EXPECT_TRUE(counts.materials.empty());
    const std::unique_ptr<KvMdBody> back = toModeller(*geometry);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(size_t(back->collectFaces().length()), c.faces);
    EXPECT_EQ(size_t(back->collectEdges().length()), c.edges);
    EXPECT_EQ(size_t(back->collectVertices().length()), c.vertices);
    EXPECT_NEAR(kvmdtest::bodyVolume(*back), c.volume, 1e-6 * c.volume);
    EXPECT_NEAR(kvmdtest::bodyArea(*back), c.area, 1e-6 * c.area);
    EXPECT_EQ(back->bodyType(), 1);
  }
}

// The same document converted with and without a matrix: every vertex of the one is the matrix
// applied to the vertex of the other, and the volume changes by the determinant alone (a
// mirrored body still points outwards).
TEST_F(MdSolidOpsConversion, AMatrixMovesTheResultByExactlyThatMatrix) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(2, 3, 4);
  const KvModelerGeometryPtr geometry = toAcis(*box);
  ASSERT_FALSE(geometry.isNull());
  const std::unique_ptr<KvMdBody> plain = toModeller(*geometry);
  ASSERT_NE(plain, nullptr);
  const std::vector<KvGePoint3d> before = vertexPoints(*plain);
  const double volume = kvmdtest::bodyVolume(*plain);

  KvGeMatrix3d mirror;
  mirror.entry[0][0] = -1;
  const struct {
    const char* what;
    KvGeMatrix3d matrix;
  } kMoves[] = {
      {"translation", KvGeMatrix3d::translationMatrix(KvGeVector3d(7, -3, 11))},
      {"rotation about a point off the origin",
       KvGeMatrix3d::rotationMatrix(0.7, KvGeVector3d(1, 2, 2), KvGePoint3d(5, 0, -1))},
      {"uniform scaling", KvGeMatrix3d::uniformScaleMatrix(2.5, KvGePoint3d(1, 1, 1))},
      {"mirror in the yz plane", mirror},
  };
  for (const auto& move : kMoves) {
    SCOPED_TRACE(move.what);
    const std::unique_ptr<KvMdBody> moved = toModeller(*geometry, &move.matrix);
    ASSERT_NE(moved, nullptr);
    // A mirrored body reverses its loops, so its vertices may come in another order.
    const std::vector<KvGePoint3d> after = vertexPoints(*moved);
    ASSERT_EQ(after.size(), before.size());
    std::vector<bool> used(after.size(), false);
    for (size_t i = 0; i < before.size(); ++i) {
      const KvGePoint3d expected = applyByHand(move.matrix, before[i]);
      size_t found = after.size();
      for (size_t k = 0; k < after.size() && found == after.size(); ++k)
        if (!used[k] && after[k].distanceTo(expected) < 1e-9) found = k;
      ASSERT_LT(found, after.size()) << "no vertex at the image of vertex " << i;
      used[found] = true;
    }
    EXPECT_NEAR(kvmdtest::bodyVolume(*moved), volume * std::fabs(determinant3(move.matrix)),
                1e-6 * volume);
  }
}

// A document placed by a matrix of its own gives the body in that place, and an extra matrix is
// applied after the placement (the two do not commute here, so the order shows).
TEST_F(MdSolidOpsConversion, TheDocumentsOwnPlacementPlacesTheBody) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  const KvModelerGeometryPtr geometry = toAcis(*box);
  ASSERT_FALSE(geometry.isNull());
  const std::vector<KvGePoint3d> local = vertexPoints(*toModeller(*geometry));

  const KvGeMatrix3d placement =
      KvGeMatrix3d::rotationMatrix(M_PI / 2, KvGeVector3d(0, 0, 1), KvGePoint3d(0, 0, 0));
  const KvGeMatrix3d extra = KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0));
  const KvModelerGeometryPtr placed = toAcis(*box);
  ASSERT_FALSE(placed.isNull());
  ASSERT_TRUE(placed->transform(placement));
  KvBrBrep brep;
  ASSERT_TRUE(placed->attachBrep(brep));
  KvGeMatrix3d own;
  ASSERT_TRUE(brep.getTransformation(own)) << "the document keeps its placement apart";

  const std::unique_ptr<KvMdBody> there = toModeller(*placed);
  const std::unique_ptr<KvMdBody> further = toModeller(*placed, &extra);
  ASSERT_NE(there, nullptr);
  ASSERT_NE(further, nullptr);
  const std::vector<KvGePoint3d> a = vertexPoints(*there), b = vertexPoints(*further);
  ASSERT_EQ(a.size(), local.size());
  ASSERT_EQ(b.size(), local.size());
  for (size_t i = 0; i < local.size(); ++i) {
    const KvGePoint3d p = applyByHand(placement, local[i]);
    EXPECT_LT(a[i].distanceTo(p), 1e-9) << "vertex " << i;
    EXPECT_LT(b[i].distanceTo(applyByHand(extra, p)), 1e-9) << "vertex " << i;
  }
}

// A face's material reaches the other side only when the conversion is given the database the
// material lives in, where the handle the face names resolves to the material; the other side
// stores the material's handle again, so the material survives a second trip. Its colour goes
// either way.
TEST_F(MdSolidOpsConversion, MaterialsTravelOnlyWithAMaterialDatabase) {
  const KvDbObjectId brass = addMaterial(KvString(u"Brass"));
  const uint64_t handle = brass.handleValue().value();
  ASSERT_NE(handle, 0u);
  // The id is the stub's address: a value no handle lookup takes for this material.
  ASSERT_NE(uint64_t(reinterpret_cast<uintptr_t>(brass.stub())), handle);
  const uint32_t colourWord = 0xC2FF8000u;

  // A modeller body whose third face names the material by its handle.
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(2, 2, 2);
  const KvArray<KvMdFace*> faces = box->collectFaces();
  ASSERT_EQ(faces.length(), 6);
  KvSmartPtr<KvMdAcisMaterialAttrib> material = KvMdAcisMaterialAttrib::createInstance();
  material->setMaterialId(handle);
  ASSERT_TRUE(kvmdAddAttrib(faces[2]->attribs, material.get()));
  KvSmartPtr<KvMdAcisColorAttrib> colour = KvMdAcisColorAttrib::createInstance();
  colour->setColor(KvCmEntityColor(colourWord));
  ASSERT_TRUE(kvmdAddAttrib(faces[2]->attribs, colour.get()));

  // A document whose first face names the material by its handle, written by the plain builder,
  // which stores what it is given.
  kvbrepshapes::AcisBuilderBox shape(2, 2, 2);
  AcisBrepBuilderVZ* made = nullptr;
  ASSERT_EQ(creator_->createBrepBuilder(made, 1), eOk);
  std::unique_ptr<AcisBrepBuilderVZ> writer(made);
  shape.describe(*writer);
  writer->setFaceMaterial(KvBrepBuilderId(KvBrepBuilderId::kFace, 0), uintptr_t(handle));
  ASSERT_EQ(
      writer->setFaceColor(KvBrepBuilderId(KvBrepBuilderId::kFace, 0), KvCmEntityColor(colourWord)),
      eOk);
  const KvModelerGeometryPtr document(dynamic_cast<KvModelerGeometry*>(writer->build().get()));
  ASSERT_FALSE(document.isNull());
  ASSERT_EQ(countsOfDocument(*document).materials, std::vector<uint64_t>{handle});

  const auto materialsOf = [](const KvMdBody& body) {
    std::vector<uint64_t> ids;
    for (const KvMdFace* face : body.collectFaces())
      if (const auto* attrib = static_cast<const KvMdAcisMaterialAttrib*>(
              kvmdFindAttrib(face->attribs, KvMdAcisMaterialAttrib::staticClass()))) {
        uint64_t value = 0;
        if (attrib->getMaterialId(value)) ids.push_back(value);
      }
    return ids;
  };
  const auto coloursOf = [](const KvMdBody& body) {
    std::vector<uint32_t> words;
    for (const KvMdFace* face : body.collectFaces())
      if (const auto* attrib = static_cast<const KvMdAcisColorAttrib*>(
              kvmdFindAttrib(face->attribs, KvMdAcisColorAttrib::staticClass())))
        words.push_back(attrib->color.color());
    return words;
  };

  for (const bool withDatabase : {true, false}) {
    SCOPED_TRACE(withDatabase ? "with the database" : "colours only");
    KvRxObject* database = withDatabase ? drawing() : nullptr;
    // The material's handle, never its id (a pointer value no later lookup resolves).
    const std::vector<uint64_t> expected =
        withDatabase ? std::vector<uint64_t>{handle} : std::vector<uint64_t>{};
    const KvModelerGeometryPtr geometry = toAcis(*box, true, database);
    ASSERT_FALSE(geometry.isNull());
    const DocumentCounts counts = countsOfDocument(*geometry);
    EXPECT_EQ(counts.faces, 6u);
    EXPECT_EQ(counts.materials, expected) << "modeller body to document";
    const std::unique_ptr<KvMdBody> body = toModeller(*document, nullptr, database);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(materialsOf(*body), expected) << "document to modeller body";
    EXPECT_EQ(coloursOf(*body), std::vector<uint32_t>{colourWord});

    // The second trip: body to document to body to document.
    const std::unique_ptr<KvMdBody> back = toModeller(*geometry, nullptr, database);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(materialsOf(*back), expected) << "second trip, document to modeller body";
    EXPECT_EQ(coloursOf(*back), std::vector<uint32_t>{colourWord});
    const KvModelerGeometryPtr again = toAcis(*back, true, database);
    ASSERT_FALSE(again.isNull());
    EXPECT_EQ(countsOfDocument(*again).materials, expected) << "second trip, body to document";
    const std::unique_ptr<KvMdBody> third = toModeller(*document, nullptr, database);
    ASSERT_NE(third, nullptr);
    const KvModelerGeometryPtr fromDocument = toAcis(*third, true, database);
    ASSERT_FALSE(fromDocument.isNull());
    EXPECT_EQ(countsOfDocument(*fromDocument).materials, expected)
        << "document to modeller body to document";
  }
  // What the document names resolves to the material in its database.
  EXPECT_EQ(drawing()->getObjectIdByHandle(KvDbHandle(handle)), brass);
}

// A body the filler cannot copy is a modelling failure, the result left as it was: a shell whose
// only face is a plane without loops bounds nothing.
TEST_F(MdSolidOpsConversion, ABodyTheFillerRefusesIsAModellingFailure) {
  KvMdTopologyFactory factory;
  KvMdFace* face =
      factory.createFace(new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)), false);
  KvArray<KvMdFace*> faces;
  faces.pushBack(face);
  const std::unique_ptr<KvMdBody> body(
      factory.createBodyFromComplex(factory.createComplexFromShell(factory.createShell(faces))));
  ASSERT_NE(body, nullptr);
  const KvModelerGeometryPtr earlier = creator_->createGeometry();
  KvModelerGeometryPtr result = earlier;
  MdSolidOps::MdToAcisParams params;
  params.body = body.get();
  params.solid = false;
  EXPECT_EQ(MdSolidOps::convertMdBodyToAcis(params, result), eGeneralModelingFailure);
  EXPECT_EQ(result.get(), earlier.get());
}

// A tube about z from 0 to h between the radii r < R: two planar rings and two cylinders, the
// shape of the development drawings' bearing rings. The bore's face is reversed, its normal
// pointing to the axis; each ring holds its outer circle and, running against it, its inner one,
// in that order unless holeFirst lists the inner circle first, as the drawings' documents do.
struct SopTube {
  double r, R, h;
  std::vector<std::unique_ptr<KvGeEntity3d>> keep;
  bool holeFirst = false;

  template <class T, class... Args>
  T* make(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    keep.push_back(std::move(owned));
    return raw;
  }
  void describe(KvIBrepBuilder& b) {
    using Id = KvBrepBuilderId;
    const KvGeVector3d z(0, 0, 1);
    auto* outer = make<KvGeCylinder>(R, KvGePoint3d(0, 0, 0), z, KvGeVector3d(1, 0, 0),
                                     KvGeParamInterval(0.0, h), -M_PI, M_PI);
    auto* bore = make<KvGeCylinder>(r, KvGePoint3d(0, 0, 0), z, KvGeVector3d(1, 0, 0),
                                    KvGeParamInterval(0.0, h), -M_PI, M_PI);
    const Id outerBottom = b.addEdge(make<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), z, R));
    const Id outerTop = b.addEdge(make<KvGeCircArc3d>(KvGePoint3d(0, 0, h), z, R));
    const Id innerBottom = b.addEdge(make<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), z, r));
    const Id innerTop = b.addEdge(make<KvGeCircArc3d>(KvGePoint3d(0, 0, h), z, r));
    const Id shell = b.addShell(b.addComplex());
    const Id side = b.addFace(outer, false, shell);
    b.addCoedge(b.addLoop(side), outerBottom, false, nullptr);
    b.addCoedge(b.addLoop(side), outerTop, true, nullptr);
    const Id inside = b.addFace(bore, true, shell);
    b.addCoedge(b.addLoop(inside), innerBottom, true, nullptr);
    b.addCoedge(b.addLoop(inside), innerTop, false, nullptr);
    const auto ring = [&](const Id face, const Id outerCircle, bool outerReversed,
                          const Id innerCircle) {
      if (holeFirst) b.addCoedge(b.addLoop(face), innerCircle, !outerReversed, nullptr);
      b.addCoedge(b.addLoop(face), outerCircle, outerReversed, nullptr);
      if (!holeFirst) b.addCoedge(b.addLoop(face), innerCircle, !outerReversed, nullptr);
    };
    ring(b.addFace(make<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, -1)), false, shell),
         outerBottom, true, innerBottom);
    ring(b.addFace(make<KvGePlane>(KvGePoint3d(0, 0, h), z), false, shell), outerTop, false,
         innerTop);
  }
};

// The tube as solid-model data, through the builder a drawing's solid is made with.
KvModelerGeometryPtr documentOfTube(KvModelerGeometryCreator& creator, SopTube& tube) {
  AcisBrepBuilderVZ* made = nullptr;
  EXPECT_EQ(creator.createBrepBuilder(made, 1), eOk);
  std::unique_ptr<AcisBrepBuilderVZ> writer(made);
  if (!writer) return KvModelerGeometryPtr();
  tube.describe(*writer);
  return KvModelerGeometryPtr(dynamic_cast<KvModelerGeometry*>(writer->build().get()));
}

TEST_F(MdSolidOpsConversion, ATubeGoesToAModellerBodyAndBack) {
  SopTube tube{1.0, 2.0, 3.0, {}};
  const KvModelerGeometryPtr document = documentOfTube(*creator_, tube);
  ASSERT_FALSE(document.isNull());
  const DocumentCounts source = countsOfDocument(*document);
  ASSERT_EQ(source.faces, 4u);
  const std::unique_ptr<KvMdBody> body = toModeller(*document);
  ASSERT_NE(body, nullptr);
  const double volume = M_PI * (2.0 * 2.0 - 1.0 * 1.0) * 3.0;
  const double area = 2 * M_PI * (2.0 + 1.0) * 3.0 + 2 * M_PI * (2.0 * 2.0 - 1.0 * 1.0);
  EXPECT_NEAR(kvmdtest::bodyVolume(*body), volume, 1e-6 * volume);
  EXPECT_NEAR(kvmdtest::bodyArea(*body), area, 1e-6 * area);
  // The parameter curves restored plainly and by projection leave the shape as it is.
  KvMdBodyProcessorSettings repair;
  repair.addOption(KvMdBodyProcessorSettings::restoreCoedgeWithoutCurves)
      .addOption(KvMdBodyProcessorSettings::restoreCoedgeWithoutCurvesByProjection);
  EXPECT_EQ(KvMdBodyProcessor(body.get(), repair).run(), eOk);
  EXPECT_NEAR(kvmdtest::bodyVolume(*body), volume, 1e-6 * volume);
  const KvModelerGeometryPtr back = toAcis(*body);
  ASSERT_FALSE(back.isNull());
  const DocumentCounts again = countsOfDocument(*back);
  EXPECT_EQ(again.faces, source.faces);
  EXPECT_EQ(again.edges, source.edges);
  EXPECT_EQ(again.vertices, source.vertices);
  const std::unique_ptr<KvMdBody> twice = toModeller(*back);
  ASSERT_NE(twice, nullptr);
  EXPECT_NEAR(kvmdtest::bodyVolume(*twice), volume, 1e-6 * volume);
  EXPECT_NEAR(kvmdtest::bodyArea(*twice), area, 1e-6 * area);
}

// The drawings' tubes validated as they come out of their documents. Their band faces (a loop
// of one full circle at each end of a cylinder) lie open in parameter space and come out marked
// seamless, so the face checks pass them; the documents list a ring's hole before its outer
// circle, which the validator reports as wrongly oriented loops (35) while the hole stands
// first, and putting the outer loop first (the loop step 0) mends. Neither lets a face give an
// inner point, so no ray can settle the shell's orientation: the validator reports what it finds
// in the faces instead of raising. A long tube keeps every ray from its box centre leaving
// through the rings.
TEST_F(MdSolidOpsConversion, ATubeFromADrawingGivesItsFindingsInsteadOfRaising) {
  struct Case {
    const char* name;
    double h;
    bool holeFirst, outerLoopFirst;
    std::vector<int32_t> codes;
  };
  const std::vector<int32_t> misoriented{35, 35, 35, 35};
  const Case cases[] = {
      {"short tube", 3.0, false, false, {}},
      {"hole first", 3.0, true, false, misoriented},
      {"hole first, outer loop put first", 3.0, true, true, {}},
      {"long tube", 60.0, false, false, {}},
      {"long tube, hole first", 60.0, true, false, misoriented},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SopTube tube{1.0, 2.0, c.h, {}};
    tube.holeFirst = c.holeFirst;
    const KvModelerGeometryPtr document = documentOfTube(*creator_, tube);
    ASSERT_FALSE(document.isNull());
    const std::unique_ptr<KvMdBody> body = toModeller(*document);
    ASSERT_NE(body, nullptr);
    if (c.outerLoopFirst) {
      KvMdBodyProcessorSettings loops;
      loops.addOption(KvMdBodyProcessorSettings::fixLoops);
      ASSERT_EQ(KvMdBodyProcessor(body.get(), loops).run(), eOk);
    }
    int32_t bands = 0;
    for (KvMdFace* face : body->collectFaces())
      if (face->period(1) > 0.0) {
        ++bands;
        EXPECT_TRUE(face->seamless);
      }
    EXPECT_EQ(bands, 2);
    KvMdValidatorOptions options;
    options.setSolidBody();
    KvArray<KvMdTopologyValidationError> errors;
    bool valid = false;
    try {
      valid = body->validate(options, &errors);
    } catch (const KvError& e) {
      ADD_FAILURE() << "the validator raises " << e.fullText().toAnsi();
      continue;
    }
    std::vector<int32_t> codes;
    for (const KvMdTopologyValidationError& e : errors)
      codes.push_back(e.code);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(valid, c.codes.empty());
  }
}

}  // namespace
}  // namespace mdsolidopsconversiontest
