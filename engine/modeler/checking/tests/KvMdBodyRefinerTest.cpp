#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeExtents3d.h"
#include "KvGeExternalSurface.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvGeTolerance.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyProcessorSettings.h"
#include "KvMdBodyRefiner.h"
#include "KvMdBodyStorage.h"
#include "KvMdCheckingServices.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdOptionRecords.h"
#include "KvMdRefinementSteps.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"

namespace {

// The first line of the error's text.
std::string refinerErrorText(const KvError& e) {
  const std::string full(e.fullText().toAnsi());
  return full.substr(0, full.find('\n'));
}

template <class F>
void expectRefinerError(F&& call, KvResult code, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no error, expected " << text;
  } catch (const KvError& e) {
    const KvResult got =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    EXPECT_EQ(got, code) << text;
    EXPECT_EQ(refinerErrorText(e), text);
  }
}

bool refinerBodyIsValidSolid(KvMdBody& body) {
  KvMdValidatorOptions options;
  options.setBodyType(kMdSolidBody);
  return body.validate(options);
}

// Moves the box's corner at the origin off the three edge ends that meet there, as a body read
// from a file with rounded coordinates would have it.
KvMdVertex* displaceOriginCorner(KvMdBody& body, const KvGeVector3d& offset) {
  const KvArray<KvMdVertex*> vertices = body.collectVertices();
  for (KvMdVertex* v : vertices)
    if (v->point.distanceTo(KvGePoint3d(0, 0, 0)) < 1e-12) {
      v->point = v->point + offset;
      return v;
    }
  return nullptr;
}

TEST(KvMdBodyRefinerTest, DefaultsAndTheMessagesOfMisuse) {
  KvMdBodyRefiner refiner;
  EXPECT_EQ(refiner.tolerance(), 0.001);
  EXPECT_EQ(refiner.fineTolerance(), -1.0);
  EXPECT_EQ(refiner.coarseTolerance(), -1.0);
  EXPECT_EQ(refiner.maxDeviation(), 1.7976931348623157e308);
  EXPECT_FALSE(refiner.hasMaxDeviation());
  EXPECT_FALSE(refiner.skipRefined());
  EXPECT_FALSE(refiner.boundaryEdgesFixed());
  refiner.setMaxDeviation(0.5);
  EXPECT_TRUE(refiner.hasMaxDeviation());
  refiner.clearMaxDeviation();
  EXPECT_EQ(refiner.maxDeviation(), std::numeric_limits<double>::max());

  expectRefinerError([&] { refiner.run(); }, eInvalidInput, "no body set in refiner");
  expectRefinerError([&] { refiner.addVertex(nullptr, true); }, eNullPtr, "null vertex");
  expectRefinerError([&] { refiner.addEdge(nullptr, true); }, eNullPtr, "null edge");

  // Edges listed on a body without storage: nothing can hold the new curves.
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  KvMdBodyStorage* storage = box->storage;
  box->storage = nullptr;
  refiner.setBody(box.get());
  box->storage = storage;
  refiner.addEdge(box->collectEdges()[0], false);
  expectRefinerError([&] { refiner.run(); }, eInvalidInput, "KvMdBodyRefiner: needs body storage");
}

TEST(KvMdBodyRefinerTest, ListingKeepsOneRecordPerElementAndSkipsRefinedOnes) {
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  const KvArray<KvMdVertex*> vertices = box->collectVertices();
  const KvArray<KvMdEdge*> edges = box->collectEdges();
  ASSERT_EQ(vertices.length(), 8);
  ASSERT_EQ(edges.length(), 12);

  KvMdBodyRefiner refiner;
  refiner.setBody(box.get());
  // A corner of a box has three edges, each with one other end.
  refiner.addVertex(vertices[0], true);
  refiner.addVertex(vertices[0], true);
  EXPECT_EQ(refiner.vertices().length(), 1);
  EXPECT_EQ(refiner.edges().length(), 3);
  for (KvMdEdge* e : refiner.edges())
    EXPECT_TRUE(e->start == vertices[0] || e->end == vertices[0]);
  refiner.addEdge(refiner.edges()[0], true);
  EXPECT_EQ(refiner.vertices().length(), 2);
  refiner.addTopology(box.get());
  EXPECT_EQ(refiner.vertices().length(), 8);
  EXPECT_EQ(refiner.edges().length(), 12);

  double deviation = 0.0;
  expectRefinerError([&] { refiner.vertexResult(vertices[1], deviation); }, eInvalidIndex,
                     "vertex not refined");

  // Recorded accuracy is what skipRefined looks at: a known vertex tolerance, a set edge curve.
  vertices[2]->tolerance = 0.0;
  edges[3]->setEdgeCurve(nullptr);
  KvMdBodyRefiner skipping;
  skipping.setSkipRefined(true);
  skipping.addTopology(box.get());
  EXPECT_EQ(skipping.vertices().length(), 7);
  EXPECT_FALSE(skipping.vertices().contains(vertices[2]));
  EXPECT_EQ(skipping.edges().length(), 11);
  EXPECT_FALSE(skipping.edges().contains(edges[3]));
  // Expansion still reaches the neighbours of a skipped vertex.
  KvMdBodyRefiner expanding;
  expanding.setSkipRefined(true);
  expanding.addVertex(vertices[2], true);
  EXPECT_EQ(expanding.vertices().length(), 0);
  EXPECT_EQ(expanding.edges().length(), 3);
}

TEST(KvMdBodyRefinerTest, AnExactBoxKeepsItsCurvesAndItsFacesAreNotTouched) {
  kvmdInstallCheckingServices();
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(2, 3, 4);
  const KvArray<KvMdEdge*> edges = box->collectEdges();
  std::vector<const KvGeCurve3d*> curves;
  std::vector<const KvGeCurve2d*> uvCurves;
  for (KvMdEdge* e : edges)
    curves.push_back(e->curve3d);
  for (KvMdCoedge* c : box->collectCoedges())
    uvCurves.push_back(c->curve2d);
  KvArray<KvMdFace*> faces = box->collectFaces();
  for (KvMdFace* f : faces)
    ASSERT_TRUE(f->getUvBox().isBounded());

  KvMdBodyRefiner refiner;
  refiner.setBody(box.get());
  refiner.addTopology(box.get());
  refiner.run();

  for (int32_t i = 0; i < edges.length(); ++i) {
    EXPECT_EQ(edges[i]->curve3d, curves[size_t(i)]) << i;
    EXPECT_EQ(edges[i]->domain.lowerBound, 0.0);
    EXPECT_EQ(edges[i]->domain.upperBound, 1.0);
    double deviation = -2.0;
    EXPECT_TRUE(refiner.edgeResult(edges[i], deviation)) << i;
    // Lines on planes: the edge curve is exact.
    KvGeEdgeCurve* curve = reinterpret_cast<KvGeEdgeCurve*>(1);
    ASSERT_TRUE(edges[i]->getEdgeCurve(curve)) << i;
    EXPECT_EQ(curve, nullptr) << i;
  }
  const KvArray<KvMdCoedge*> coedges = box->collectCoedges();
  for (int32_t i = 0; i < coedges.length(); ++i)
    EXPECT_EQ(coedges[i]->curve2d, uvCurves[size_t(i)]);
  // Unchanged edges leave the cached face boxes alone.
  for (KvMdFace* f : faces)
    EXPECT_TRUE(f->uvBox.isBounded());
  for (KvMdVertex* v : box->collectVertices()) {
    double tol = -2.0;
    EXPECT_TRUE(refiner.vertexResult(v, tol));
    EXPECT_TRUE(v->hasTolerance());
    EXPECT_LE(v->tolerance, 1e-9);
  }
  EXPECT_EQ(refiner.failedExtensions(), 0);
  EXPECT_TRUE(refinerBodyIsValidSolid(*box));
}

TEST(KvMdBodyRefinerTest, ADamagedBoxValidatesAfterRefiningWithItsVolumeAndAreaKept) {
  kvmdInstallCheckingServices();
  constexpr double a = 2.0, b = 3.0, c = 4.0;
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(a, b, c);
  const KvGeVector3d offset(2e-5, -1e-5, 3e-5);
  KvMdVertex* moved = displaceOriginCorner(*box, offset);
  ASSERT_NE(moved, nullptr);
  EXPECT_FALSE(refinerBodyIsValidSolid(*box));

  KvMdBodyRefiner refiner;
  refiner.setBody(box.get());
  refiner.setTolerance(1e-3);
  refiner.addTopology(box.get());
  refiner.run();

  // The corner either went back onto its three edge ends or its tolerance covers the gap.
  double reached = -2.0;
  EXPECT_TRUE(refiner.vertexResult(moved, reached));
  ASSERT_TRUE(moved->hasTolerance());
  const double gap = moved->point.distanceTo(KvGePoint3d(0, 0, 0));
  EXPECT_LE(gap, moved->tolerance + 1e-12);
  EXPECT_LE(moved->tolerance, 1e-3);
  for (KvMdEdge* e : box->collectEdges()) {
    double deviation = 0.0;
    EXPECT_TRUE(refiner.edgeResult(e, deviation));
  }
  EXPECT_TRUE(refinerBodyIsValidSolid(*box));
  EXPECT_NEAR(kvmdtest::bodyVolume(*box), a * b * c, 1e-9);
  EXPECT_NEAR(kvmdtest::bodyArea(*box), 2.0 * (a * b + b * c + c * a), 1e-9);
}

KvMdBodyProcessorSettings refinerSettings(std::initializer_list<int32_t> codes, double d) {
  KvMdBodyProcessorSettings settings;
  for (int32_t code : codes)
    settings.options.pushBack(code);
  settings.setTolerance(KvGeTolerance{d, d});
  return settings;
}

int32_t refinerVerticesWithTolerance(const KvMdBody& body) {
  int32_t n = 0;
  for (const KvMdVertex* v : body.collectVertices())
    n += v->hasTolerance() ? 1 : 0;
  return n;
}

TEST(KvMdBodyRefinerTest, TheProcessorStepsChooseTheirElements) {
  kvmdInstallCheckingServices();
  using S = KvMdBodyProcessorSettings;
  {
    // Face boxes far from the body: nothing is chosen.
    const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
    KvMdBodyProcessor processor(box.get(), refinerSettings({S::refineBody}, 1e-6));
    processor.setOtherFaceBoxes(
        KvArray<KvGeExtents3d>{KvGeExtents3d(KvGePoint3d(10, 10, 10), KvGePoint3d(11, 11, 11))});
    EXPECT_EQ(processor.run(), eOk);
    EXPECT_EQ(refinerVerticesWithTolerance(*box), 0);
  }
  {
    // A box touching the face x = 1 only: its four corners are refined, the others not.
    const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
    KvMdBodyProcessor processor(box.get(), refinerSettings({S::refineBody}, 1e-6));
    processor.setOtherFaceBoxes(KvArray<KvGeExtents3d>{
        KvGeExtents3d(KvGePoint3d(1.0 + 1e-7, 0.2, 0.2), KvGePoint3d(2, 0.8, 0.8))});
    EXPECT_EQ(processor.run(), eOk);
    for (const KvMdVertex* v : box->collectVertices())
      EXPECT_EQ(v->hasTolerance(), v->point.x == 1.0) << v->point.x;
  }
  {
    // Without boxes every face's vertices are refined.
    const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
    KvMdBodyProcessor processor(box.get(), refinerSettings({S::refineBody}, 1e-6));
    EXPECT_EQ(processor.run(), eOk);
    EXPECT_EQ(refinerVerticesWithTolerance(*box), 8);
  }
  {
    // The whole body, refined elements left as they are.
    const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 1);
    KvMdVertex* first = box->collectVertices()[0];
    first->tolerance = 0.25;
    KvMdBodyProcessor processor(box.get(), refinerSettings({S::healInaccurateVerticesEdges}, 1e-6));
    EXPECT_EQ(processor.run(), eOk);
    EXPECT_EQ(refinerVerticesWithTolerance(*box), 8);
    EXPECT_EQ(first->tolerance, 0.25);
    EXPECT_TRUE(refinerBodyIsValidSolid(*box));
  }
  {
    // Two boxes sharing one edge, each its own complex: the step gives each box its own edge
    // and both validate as a solid with their volume and area.
    const std::unique_ptr<KvMdBody> boxes = kvmdtest::makeBoxesSharingEdge(true);
    const int32_t edgesBefore = boxes->collectEdges().length();
    const double volume = kvmdtest::bodyVolume(*boxes);
    KvMdBodyProcessor processor(boxes.get(), refinerSettings({S::splitNonManifoldEdges}, 1e-6));
    EXPECT_EQ(processor.run(), eOk);
    EXPECT_EQ(boxes->collectEdges().length(), edgesBefore + 1);
    EXPECT_NEAR(kvmdtest::bodyVolume(*boxes), volume, 1e-9);
    EXPECT_TRUE(refinerBodyIsValidSolid(*boxes));
  }
}

}  // namespace

namespace {

// The cylinder's side surface cut down to the lower part of its height, so that its face's
// parameter curves reach past the surface's range; one of its coedges loses its curve, which
// the refiner builds anew and so touches the face.
TEST(KvMdBodyRefinerTest, AFaceBeyondItsBoundedSurfaceMovesToAGrownOne) {
  kvmdInstallCheckingServices();
  constexpr double r = 2.0, h = 5.0;
  const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(r, h);
  KvMdFace* side = nullptr;
  for (KvMdFace* f : cylinder->collectFaces())
    if (f->loops[0]->coedges.length() == 4) side = f;
  ASSERT_NE(side, nullptr);
  KvGeSurface* original = side->surface;
  KvGeParamInterval uRange, vRange;
  original->getEnvelope(uRange, vRange);
  const double uTop = uRange.upperBound;
  ASSERT_TRUE(original->setEnvelope(KvGeParamInterval(0.0, 0.5 * uTop), vRange));
  KvMdCoedge* damaged = side->loops[0]->coedges[0];
  damaged->curve2d = nullptr;
  const int32_t surfacesBefore = cylinder->storage->surfaces.length();

  KvMdBodyRefiner refiner;
  refiner.setBody(cylinder.get());
  refiner.setTolerance(1e-6);
  refiner.addTopology(cylinder.get());
  refiner.run();

  EXPECT_EQ(refiner.failedExtensions(), 0);
  ASSERT_NE(damaged->curve2d, nullptr);
  ASSERT_NE(side->surface, original);
  EXPECT_EQ(cylinder->storage->surfaces.length(), surfacesBefore + 1);
  EXPECT_TRUE(cylinder->storage->surfaces.contains(side->surface));
  KvGeParamInterval grownU, grownV;
  side->surface->getEnvelope(grownU, grownV);
  EXPECT_LE(grownU.lowerBound, 1e-9);
  EXPECT_GE(grownU.upperBound, uTop - 1e-9);
  // The grown surface is the old one continued: a point of the top rim lies on it.
  const KvGePoint3d rim = side->surface->evalPoint(KvGePoint2d(uTop, 0.5));
  EXPECT_NEAR(rim.z, h, 1e-9);
  EXPECT_NEAR(std::hypot(rim.x, rim.y), r, 1e-9);
  for (KvMdEdge* e : side->collectEdges()) {
    const KvGeEdgeCurve* curve = e->ownedEdgeCurve();
    if (!curve) continue;
    for (const KvGeEdgeFaceLink& link : curve->data()->links)
      EXPECT_NE(link.surface, original);
  }
}

// The same cut-down cylinder side, its surface either the cylinder itself or the cylinder seen
// through an external surface, a kind whose range cannot be changed. Both processor steps that
// refine the body rebuild the lost coedge curve, which reaches past the range; only when the
// surface cannot grow does the step fail, and the face then keeps its surface.
// An open box healed with and without forbidRefineBoundaryEdges in the same option list: the
// rim's lamina edges keep their own 3D curves, as tolerant edges, only when the option is
// listed; otherwise each is read from its one face's parameter curve. The edges between two
// faces are exact either way.
TEST(KvMdBodyRefinerTest, HealingKeepsLaminaEdgesOnTheirOwnCurvesOnlyWhenTheOptionIsListed) {
  kvmdInstallCheckingServices();
  using S = KvMdBodyProcessorSettings;
  for (const bool forbid : {false, true}) {
    SCOPED_TRACE(forbid);
    const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
    KvMdFace* top = box->collectFaces()[1];
    ASSERT_EQ(kvmdRemoveFaces(box.get(), KvArray<KvMdFace*>{top}, false, false), box.get());
    // Healing skips what is refined already: the edges start with no edge curve recorded. The
    // rim bows 1e-5 away from the box's middle, off its one face but well within the rebuild
    // tolerance, so that the two readings of a lamina edge differ.
    const KvGePoint3d middle(0.5, 1.0, 1.5);
    for (KvMdEdge* e : box->collectEdges()) {
      e->invalidate(2);
      if (!e->isLamina()) continue;
      const KvGePoint3d a = e->start->point, b = e->end->point;
      const KvGePoint3d half = a + (b - a) * 0.5;
      KvGeVector3d out = half - middle;
      out.z = 0.0;
      auto* arc = new KvGeCircArc3d(a, half + out * (1e-5 / out.length()), b);
      box->storage->curves3d.pushBack(arc);
      e->curve3d = arc;
      arc->getInterval(e->domain);
      e->reversed = false;
    }
    KvMdBodyProcessor processor(
        box.get(), forbid ? refinerSettings({S::healInaccurateVerticesEdges,
                                             S::forbidRefineBoundaryEdges},
                                            1e-6)
                          : refinerSettings({S::healInaccurateVerticesEdges}, 1e-6));
    ASSERT_EQ(processor.run(), eOk);
    int32_t lamina = 0;
    for (const KvMdEdge* e : box->collectEdges()) {
      KvGeEdgeCurve* curve = reinterpret_cast<KvGeEdgeCurve*>(1);
      ASSERT_TRUE(e->getEdgeCurve(curve)) << kvmdTopologyLabel(e);
      if (!e->isLamina()) {
        EXPECT_EQ(curve, nullptr) << kvmdTopologyLabel(e);
        continue;
      }
      ++lamina;
      ASSERT_NE(curve, nullptr) << kvmdTopologyLabel(e);
      // Kept fixed, the bowed curve stays and the edge takes its distance as its tolerance;
      // otherwise the face's parameter curve is the edge, within the healing's deviation.
      EXPECT_EQ(curve->data()->type,
                forbid ? KvGeEdgeCurveType::kTolerant : KvGeEdgeCurveType::kOnSurface)
          << kvmdTopologyLabel(e);
      if (forbid) {
        EXPECT_NEAR(curve->data()->tolerance, 1.5e-5, 1e-6) << kvmdTopologyLabel(e);
      } else {
        EXPECT_LE(curve->data()->tolerance, 1e-6 + 1e-12) << kvmdTopologyLabel(e);
      }
    }
    EXPECT_EQ(lamina, 4);
  }
}

TEST(KvMdBodyRefinerTest, ASurfaceThatCannotGrowFailsTheRefiningSteps) {
  kvmdInstallCheckingServices();
  using S = KvMdBodyProcessorSettings;
  struct Row {
    int32_t step;
    bool external;
    KvResult expected;
  };
  const Row rows[] = {{S::refineBody, false, eOk},
                      {S::refineBody, true, eGeneralModelingFailure},
                      {S::healInaccurateVerticesEdges, false, eOk},
                      {S::healInaccurateVerticesEdges, true, eGeneralModelingFailure}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "step " << row.step << " external " << row.external);
    const std::unique_ptr<KvMdBody> cylinder = kvmdtest::makeCylinder(2.0, 5.0);
    KvMdFace* side = nullptr;
    for (KvMdFace* f : cylinder->collectFaces())
      if (f->loops[0]->coedges.length() == 4) side = f;
    ASSERT_NE(side, nullptr);
    KvGeParamInterval uRange, vRange;
    side->surface->getEnvelope(uRange, vRange);
    const KvGeParamInterval lowerHalf(0.0, 0.5 * uRange.upperBound);
    ASSERT_TRUE(side->surface->setEnvelope(lowerHalf, vRange));
    if (row.external) {
      auto* wrapped = new KvGeExternalSurface(side->surface, kExternalGeSurface, true);
      cylinder->storage->surfaces.pushBack(wrapped);
      side->surface = wrapped;
      KvMdFaceRegionAssembler(side).invalidate(0xF0);
    }
    KvGeSurface* before = side->surface;
    KvMdCoedge* damaged = side->loops[0]->coedges[0];
    damaged->curve2d = nullptr;
    KvMdBodyProcessor processor(cylinder.get(), refinerSettings({row.step}, 1e-6));
    EXPECT_EQ(processor.run(), row.expected);
    EXPECT_NE(damaged->curve2d, nullptr);
    EXPECT_EQ(side->surface == before, row.external);
  }
}

}  // namespace

namespace {

// Two unit boxes in one shell, the second at (1, 1, 0): they meet along the edge x = y = 1,
// which carries four coedges in two pairs. Vertices and edges are made once per point.
struct TwoBoxesOnOneEdge {
  std::unique_ptr<KvMdBody> body;
  KvMdEdge* shared = nullptr;

  TwoBoxesOnOneEdge() {
    KvMdTopologyFactory factory;
    std::map<std::tuple<double, double, double>, KvMdVertex*> vertices;
    std::map<std::pair<KvMdVertex*, KvMdVertex*>, KvMdEdge*> edges;
    auto vertexAt = [&](const KvGePoint3d& p) {
      KvMdVertex*& v = vertices[{p.x, p.y, p.z}];
      if (!v) v = factory.createVertex(p);
      return v;
    };
    static constexpr int kQuads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                         {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    KvArray<KvMdFace*> faces;
    for (const KvGeVector3d& at : {KvGeVector3d(0, 0, 0), KvGeVector3d(1, 1, 0)}) {
      KvMdVertex* corners[8];
      for (int i = 0; i < 8; ++i)
        corners[i] = vertexAt(KvGePoint3d((i & 1) ? 1 : 0, (i & 2) ? 1 : 0, (i & 4) ? 1 : 0) + at);
      for (const auto& q : kQuads) {
        const KvGePoint3d& p0 = corners[q[0]]->point;
        const KvGeVector3d du = corners[q[1]]->point - p0;
        const KvGeVector3d dv = corners[q[3]]->point - p0;
        auto* plane = new KvGePlane(p0, du, dv);
        const KvGePoint2d uv[4] = {KvGePoint2d(0, 0), KvGePoint2d(1, 0), KvGePoint2d(1, 1),
                                   KvGePoint2d(0, 1)};
        KvArray<KvMdCoedge*> loop;
        for (int k = 0; k < 4; ++k) {
          KvMdVertex* from = corners[q[k]];
          KvMdVertex* to = corners[q[(k + 1) % 4]];
          const auto key = std::minmax(from, to);
          KvMdEdge*& edge = edges[{key.first, key.second}];
          if (!edge)
            edge = factory.createEdge(new KvGeLineSeg3d(from->point, to->point), false,
                                      KvGeParamInterval(0.0, 1.0), from, to);
          loop.pushBack(factory.createCoedge(edge, edge->start == from ? 0 : 1,
                                             new KvGeLineSeg2d(uv[k], uv[(k + 1) % 4]), false,
                                             KvGeParamInterval(0.0, 1.0)));
        }
        faces.pushBack(
            factory.createFace(plane, false, KvArray<KvMdLoop*>{factory.createLoop(loop)}, false));
      }
    }
    for (const auto& entry : edges)
      if (entry.second->copairs.length() == 2) shared = entry.second;
    body.reset(
        factory.createBodyFromComplex(factory.createComplexFromShell(factory.createShell(faces))));
  }
};

TEST(KvMdBodyRefinerTest, ANonManifoldEdgeKeepsItsCurveAndRepeatedRunsAgree) {
  kvmdInstallCheckingServices();
  TwoBoxesOnOneEdge boxes;
  ASSERT_NE(boxes.shared, nullptr);
  EXPECT_EQ(boxes.body->collectEdges().length(), 23);
  KvMdEdge* shared = boxes.shared;
  const KvGeCurve3d* curve = shared->curve3d;

  std::vector<const KvGeCurve2d*> firstCurves;
  std::vector<double> firstTolerances;
  for (int run = 0; run < 2; ++run) {
    KvMdBodyRefiner refiner;
    refiner.setBody(boxes.body.get());
    refiner.addTopology(boxes.body.get());
    refiner.run();
    EXPECT_EQ(shared->curve3d, curve);
    EXPECT_EQ(shared->domain.lowerBound, 0.0);
    EXPECT_EQ(shared->domain.upperBound, 1.0);
    EXPECT_EQ(shared->copairs.length(), 2);
    double deviation = -2.0;
    EXPECT_TRUE(refiner.edgeResult(shared, deviation));
    // Only the coedges of a non-manifold edge are written; the manifold ones record exactness.
    KvGeEdgeCurve* recorded = nullptr;
    for (KvMdEdge* e : boxes.body->collectEdges())
      EXPECT_EQ(e->getEdgeCurve(recorded), e != shared);
    std::vector<const KvGeCurve2d*> curves;
    for (KvMdCoedge* c : shared->collectCoedges()) {
      EXPECT_EQ(c->edge, shared);
      curves.push_back(c->curve2d);
    }
    std::vector<double> tolerances;
    for (KvMdVertex* v : boxes.body->collectVertices())
      tolerances.push_back(v->tolerance);
    if (run == 0) {
      firstCurves = curves;
      firstTolerances = tolerances;
    } else {
      EXPECT_EQ(curves, firstCurves);
      EXPECT_EQ(tolerances, firstTolerances);
    }
  }
  // The shared edge's ends are corners of both boxes.
  for (KvMdVertex* v : {shared->start, shared->end}) {
    EXPECT_EQ(v->point.x, 1.0);
    EXPECT_EQ(v->point.y, 1.0);
  }
}

}  // namespace
