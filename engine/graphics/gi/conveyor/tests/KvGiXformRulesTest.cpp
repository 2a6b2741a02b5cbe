// Rules of the transform node the primitive tables leave open: nearly orthogonal axes under
// shrinking and growing scales, the edge attributes of a mirrored shell, and extents boxes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiConveyorClasses.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiEdgeData.h"
#include "KvArray.h"
#include "KvGeCurve2d.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiTranslationXformImpl.h"
#include "KvGiXformImpl.h"
#include "KvRxObject.h"

namespace kvgixformrulestest {
namespace {

class XformRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    node_ = KvSmartPtr<KvGiXform>::fromObject(KvGiXform::staticClass()->newInstance().get());
    ASSERT_TRUE(node_.get());
  }
  KvGiXformImpl& impl() { return *static_cast<KvGiXformImpl*>(node_.get()); }
  kvgi_pipeline_test::Runtime runtime_;
  KvSmartPtr<KvGiXform> node_;
};

// Axes orthogonal to within 1e-12 except x and z, 1e-9 apart from it: a shrinking scale makes
// that a non-uniform transform, a growing one a similarity.
TEST_F(XformRulesTest, NearlyOrthogonalAxesAreASimilarityOnlyWhenGrowing) {
  const struct {
    double scale;
    KvGiXformImpl::Kind kind;
  } cases[] = {{0.5, KvGiXformImpl::kNonUniform}, {2.0, KvGiXformImpl::kSimilarity}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    KvGeMatrix3d m;
    m.entry[0][0] = c.scale;
    m.entry[1][1] = c.scale;
    m.entry[0][2] = 1e-9 * c.scale;
    m.entry[2][2] = c.scale;
    node_->setTransform(m);
    EXPECT_EQ(impl().kind(), c.kind);
  }
}

// Records the face list and the edge visibility a shell arrives with.
class ShellSink : public KvGiEmptyGeometry {
 public:
  void shellProc(int32_t, const KvGePoint3d*, int32_t size, const int32_t* faces,
                 const KvGiEdgeData* edges, const KvGiFaceData*, const KvGiVertexData*) override {
    faceList.assign(faces, faces + size);
    visibility.clear();
    markers.clear();
    if (edges && edges->visibility())
      visibility.assign(edges->visibility(), edges->visibility() + 7);
    if (edges && edges->selectionMarkers())
      markers.assign(edges->selectionMarkers(), edges->selectionMarkers() + 7);
  }
  void extentsProc(const KvGePoint3d* corners, bool transformable) override {
    box[0] = corners[0];
    box[1] = corners[1];
    flag = transformable;
  }
  std::vector<int32_t> faceList;
  std::vector<uint8_t> visibility;
  std::vector<intptr_t> markers;
  KvGePoint3d box[2];
  bool flag = false;
};

// A mirror turns each loop round its first vertex, and the edge attributes follow their edges:
// edge i of a loop of n takes the old edge n - 1 - i.
TEST_F(XformRulesTest, AMirroredShellsEdgeAttributesFollowTheirEdges) {
  ShellSink sink;
  node_->outputSide().attachDestination(sink);
  KvGeMatrix3d mirror;
  mirror.entry[0][0] = -1.0;
  node_->setTransform(mirror);
  ASSERT_TRUE(impl().isMirrored());
  const KvGePoint3d v[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const int32_t faces[] = {4, 0, 1, 2, 3, 3, 0, 2, 3};
  const uint8_t visibility[7] = {1, 2, 0, 1, 0, 1, 2};
  const intptr_t markers[7] = {10, 11, 12, 13, 20, 21, 22};
  KvGiEdgeData edges;
  edges.setVisibility(visibility);
  edges.setSelectionMarkers(markers);
  KvGiConveyorGeometry& g = impl();
  g.shellProc(4, v, 9, faces, &edges, nullptr, nullptr);
  EXPECT_EQ(sink.faceList, (std::vector<int32_t>{4, 0, 3, 2, 1, 3, 0, 3, 2}));
  EXPECT_EQ(sink.visibility, (std::vector<uint8_t>{1, 0, 2, 1, 2, 1, 0}));
  EXPECT_EQ(sink.markers, (std::vector<intptr_t>{13, 12, 11, 10, 22, 21, 20}));
}

// A box said to be transformable arrives as the box of its transformed corners; another passes
// as it is.
TEST_F(XformRulesTest, ExtentsBoxesAreTransformedOnlyWhenTheyMayBe) {
  ShellSink sink;
  node_->outputSide().attachDestination(sink);
  KvGeMatrix3d m = KvGeMatrix3d::rotationMatrix(1.5707963267948966, KvGeVector3d(0, 0, 1));
  m.entry[0][3] = 10.0;
  node_->setTransform(m);
  const KvGePoint3d corners[2] = {{0, 0, 0}, {2, 1, 1}};
  KvGiConveyorGeometry& g = impl();
  g.extentsProc(corners, true);
  EXPECT_TRUE(sink.flag);
  EXPECT_TRUE(sink.box[0].isEqualTo(KvGePoint3d(9, 0, 0), KvGeTolerance{1e-12, 1e-12}));
  EXPECT_TRUE(sink.box[1].isEqualTo(KvGePoint3d(10, 2, 1), KvGeTolerance{1e-12, 1e-12}));
  g.extentsProc(corners, false);
  EXPECT_FALSE(sink.flag);
  EXPECT_TRUE(sink.box[1].isEqualTo(corners[1]));
}

// A translation node bound to a transform node is active even for a zero move; a circle through
// an active one keeps radius, normal and extrusion and only moves its centre; an extents box not
// said to be transformable passes as it is.
TEST_F(XformRulesTest, TranslationNodesMoveOnlyPositions) {
  KvSmartPtr<KvGiTranslationXform> t = KvSmartPtr<KvGiTranslationXform>::fromObject(
      KvGiTranslationXform::staticClass()->newInstance().get());
  auto& ti = *static_cast<KvGiTranslationXformImpl*>(t.get());
  t->attachToXform(node_.get());
  EXPECT_TRUE(ti.isActive()) << "bound with the identity's zero move";
  t->attachToXform(nullptr);
  EXPECT_FALSE(ti.isActive());

  kvgi_pipeline_test::Sink sink;
  t->setTranslation(KvGeVector3d(1, 2, 3));
  t->outputSide().attachDestination(sink);
  KvGiConveyorGeometry& g = ti;
  const KvGeVector3d normal(0, 1, 0), extrusion(0, 4, 0);
  g.circleProc(KvGePoint3d(1, 1, 1), 2.5, normal, &extrusion);
  ASSERT_EQ(sink.out.size(), 1u);
  EXPECT_TRUE(sink.out[0].points[0].isEqualTo(KvGePoint3d(2, 3, 4)));
  EXPECT_EQ(sink.out[0].radius, 2.5);
  EXPECT_EQ((sink.out[0].normal - normal).length(), 0.0);
  ASSERT_TRUE(sink.out[0].hasExtrusion);
  EXPECT_EQ((sink.out[0].extrusion - extrusion).length(), 0.0);

  ShellSink boxes;
  t->outputSide().attachDestination(boxes);
  const KvGePoint3d corners[2] = {{0, 0, 0}, {1, 1, 1}};
  g.extentsProc(corners, false);
  EXPECT_FALSE(boxes.flag);
  EXPECT_TRUE(boxes.box[0].isEqualTo(corners[0]));
  g.extentsProc(corners, true);
  EXPECT_TRUE(boxes.box[0].isEqualTo(KvGePoint3d(1, 2, 3)));
}

// Boundary curves pass both nodes unchanged, with the node's matrix put before the transform
// they came with (the node's alone when they came with none).
TEST_F(XformRulesTest, BoundaryCurvesTakeTheNodesMatrixBeforeTheirOwn) {
  struct EdgeSink : KvGiEmptyGeometry {
    void edgeProc(const KvArray<KvGeCurve2d*>&, const KvGeMatrix3d* transform) override {
      hadTransform = transform != nullptr;
      if (transform) got = *transform;
    }
    bool hadTransform = false;
    KvGeMatrix3d got;
  } sink;
  KvGeMatrix3d doubled;
  doubled.entry[0][0] = doubled.entry[1][1] = doubled.entry[2][2] = 2.0;
  const KvGeMatrix3d own = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 0, 0));
  KvArray<KvGeCurve2d*> curves;
  node_->outputSide().attachDestination(sink);
  node_->setTransform(doubled);
  KvGiConveyorGeometry& g = impl();
  g.edgeProc(curves, &own);
  ASSERT_TRUE(sink.hadTransform);
  EXPECT_TRUE(sink.got.isEqualTo(doubled * own, 1e-12));
  g.edgeProc(curves, nullptr);
  EXPECT_TRUE(sink.got.isEqualTo(doubled, 1e-12));

  KvSmartPtr<KvGiTranslationXform> t = KvSmartPtr<KvGiTranslationXform>::fromObject(
      KvGiTranslationXform::staticClass()->newInstance().get());
  t->setTranslation(KvGeVector3d(0, 5, 0));
  t->outputSide().attachDestination(sink);
  KvGiConveyorGeometry& tg = *static_cast<KvGiTranslationXformImpl*>(t.get());
  tg.edgeProc(curves, &doubled);
  EXPECT_TRUE(sink.got.isEqualTo(
      KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 5, 0)) * doubled, 1e-12));
}

}  // namespace
}  // namespace kvgixformrulestest
