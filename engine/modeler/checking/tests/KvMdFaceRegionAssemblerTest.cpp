#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeEdgeCurve.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvMdBodyStorage.h"
#include "KvMdFaceRegion.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdFaceRegionHook.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvTimelineTracer.h"

namespace {

constexpr double kAssemblerTurn = 2.0 * std::numbers::pi;

void expectAssemblerError(const std::function<void()>& call, KvResult code, const char* text) {
  try {
    call();
    ADD_FAILURE() << "no error for " << text;
  } catch (const KvError& e) {
    const KvResult got =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    EXPECT_EQ(got, code) << text;
    const std::string full(e.fullText().toAnsi());
    EXPECT_EQ(full.substr(0, full.find('\n')), text);
  }
}

// The cylinder fixture with the side face's third coedge stored one turn higher in v, as a
// loop read from a file may carry it: the loop only closes once that coedge is shifted back.
struct ShiftedCylinder {
  std::unique_ptr<KvMdBody> body = kvmdtest::makeCylinder(2.0, 3.0);
  KvMdFace* side = nullptr;
  KvMdCoedge* moved = nullptr;
  double uTop = 0.0;

  ShiftedCylinder() {
    side = body->storage->faces[2];
    moved = side->loops[0]->coedges[2];
    const KvGeExtents2d original = moved->getUvBox();
    uTop = original.maxPoint.x;
    auto* curve = new KvGeLineSeg2d(KvGePoint2d(uTop, 2.0 * kAssemblerTurn),
                                    KvGePoint2d(uTop, kAssemblerTurn));
    body->storage->curves2d.pushBack(curve);
    moved->curve2d = curve;
    side->regionAssembled = false;
  }
};

// A plane face whose loops are unit squares at the given x offsets; the first is the outer loop.
std::unique_ptr<KvMdBody> makeAssemblerSquares(const std::vector<double>& offsets, bool seamless) {
  KvMdTopologyFactory factory;
  KvArray<KvMdLoop*> loops;
  for (double x0 : offsets) {
    const KvGePoint3d p[4] = {KvGePoint3d(x0, 0, 0), KvGePoint3d(x0 + 1, 0, 0),
                              KvGePoint3d(x0 + 1, 1, 0), KvGePoint3d(x0, 1, 0)};
    KvMdVertex* v[4];
    for (int i = 0; i < 4; ++i)
      v[i] = factory.createVertex(p[i]);
    KvArray<KvMdCoedge*> coedges;
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      KvMdEdge* e = factory.createEdge(new KvGeLineSeg3d(p[i], p[j]), false,
                                       KvGeParamInterval(0.0, 1.0), v[i], v[j]);
      coedges.pushBack(factory.createCoedge(
          e, 0, new KvGeLineSeg2d(KvGePoint2d(p[i].x, p[i].y), KvGePoint2d(p[j].x, p[j].y)), false,
          KvGeParamInterval(0.0, 1.0)));
    }
    loops.pushBack(factory.createLoop(coedges));
  }
  KvMdFace* face = factory.createFace(new KvGePlane(), false, loops, seamless);
  return std::unique_ptr<KvMdBody>(factory.createBodyFromComplex(
      factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face}))));
}

std::vector<int32_t> shiftsV(const KvMdLoop* loop) {
  std::vector<int32_t> out;
  for (const KvMdCoedge* c : loop->coedges)
    out.push_back(c->periodShiftV);
  return out;
}

}  // namespace

TEST(KvMdFaceRegionAssemblerTest, ShiftsALoopAcrossTheSeamOnceUntilInvalidated) {
  ShiftedCylinder cyl;
  KvMdFaceRegionAssembler assembler(cyl.side);
  // Unshifted, the stray coedge stretches the loop over two turns.
  EXPECT_NEAR(cyl.side->loops[0]->getUvBox().maxPoint.y, 2.0 * kAssemblerTurn, 1e-9);

  const KvGeExtents2d box = assembler.computeBox();
  EXPECT_TRUE(cyl.side->regionAssembled);
  EXPECT_EQ(shiftsV(cyl.side->loops[0]), (std::vector<int32_t>{0, 0, -1, 0}));
  EXPECT_NEAR(box.minPoint.y, 0.0, 1e-9);
  EXPECT_NEAR(box.maxPoint.y, kAssemblerTurn, 1e-9);
  EXPECT_NEAR(box.minPoint.x, 0.0, 1e-9);
  EXPECT_NEAR(box.maxPoint.x, cyl.uTop, 1e-9);
  for (const KvMdCoedge* c : cyl.side->loops[0]->coedges)
    EXPECT_EQ(c->periodShiftU, 0);

  // While the flag stands the shifts are trusted, even stale ones.
  cyl.moved->periodShiftV = 5;
  assembler.assembleFaceRegion();
  EXPECT_EQ(cyl.moved->periodShiftV, 5);
  assembler.invalidate(kMdFaceCacheRegion);
  EXPECT_FALSE(cyl.side->regionAssembled);
  assembler.assembleFaceRegion();
  EXPECT_EQ(cyl.moved->periodShiftV, -1);
}

TEST(KvMdFaceRegionAssemblerTest, ALoopOfOneCoedgeKeepsItsShifts) {
  ShiftedCylinder cyl;
  // A one-coedge loop borrowed from the cap, only to sit among the side face's loops.
  KvMdLoop* single = cyl.body->storage->createLoop();
  KvMdCoedge* capCoedge = cyl.body->storage->faces[0]->loops[0]->coedges[0];
  single->coedges.pushBack(capCoedge);
  capCoedge->periodShiftV = 4;
  cyl.side->loops.pushBack(single);
  KvMdFaceRegionAssembler(cyl.side).assembleFaceRegion();
  EXPECT_EQ(capCoedge->periodShiftV, 4);
  EXPECT_EQ(cyl.moved->periodShiftV, -1);
  cyl.side->loops.removeLast();
}

TEST(KvMdFaceRegionAssemblerTest, ClearsShiftsOnASurfacePeriodicInNeitherDirection) {
  auto box = kvmdtest::makeBox(1.0, 2.0, 3.0);
  KvMdFace* face = box->storage->faces[0];
  face->loops[0]->coedges[1]->periodShiftU = 3;
  face->loops[0]->coedges[2]->periodShiftV = -2;
  face->regionAssembled = false;
  KvMdFaceRegionAssembler(face).assembleFaceRegion();
  for (const KvMdCoedge* c : face->loops[0]->coedges) {
    EXPECT_EQ(c->periodShiftU, 0);
    EXPECT_EQ(c->periodShiftV, 0);
  }
}

TEST(KvMdFaceRegionAssemblerTest, BoxTakesTheOuterLoopUnlessSeamless) {
  struct Case {
    bool seamless;
    double maxX;
  };
  for (const Case& c : {Case{false, 1.0}, Case{true, 6.0}}) {
    auto body = makeAssemblerSquares({0.0, 5.0}, c.seamless);
    const KvGeExtents2d box = KvMdFaceRegionAssembler(body->storage->faces[0]).computeBox();
    EXPECT_NEAR(box.minPoint.x, 0.0, 1e-12) << c.seamless;
    EXPECT_NEAR(box.maxPoint.x, c.maxX, 1e-12) << c.seamless;
    EXPECT_NEAR(box.minPoint.y, 0.0, 1e-12);
    EXPECT_NEAR(box.maxPoint.y, 1.0, 1e-12);
  }
  auto bare = makeAssemblerSquares({}, false);
  KvMdFaceRegionAssembler noLoops(bare->storage->faces[0]);
  expectAssemblerError([&] { noLoops.computeBox(); }, eGeneralModelingFailure,
                       "Face with no loops");
  bare->storage->faces[0]->seamless = true;
  const KvGeExtents2d empty = noLoops.computeBox();
  EXPECT_EQ(empty.minPoint, KvGePoint2d(1e20, 1e20));
  EXPECT_EQ(empty.maxPoint, KvGePoint2d(-1e20, -1e20));
}

TEST(KvMdFaceRegionAssemblerTest, BoxSkipsLoopsWithoutABox) {
  auto body = makeAssemblerSquares({2.0}, true);
  KvMdFace* face = body->storage->faces[0];
  face->loops.pushBack(body->storage->createLoop());
  ASSERT_FALSE(face->loops[1]->getUvBox().isValidExtents());
  const KvGeExtents2d box = KvMdFaceRegionAssembler(face).computeBox();
  EXPECT_EQ(box.minPoint, KvGePoint2d(2.0, 0.0));
  EXPECT_EQ(box.maxPoint, KvGePoint2d(3.0, 1.0));
  face->loops.removeLast();
}

TEST(KvMdFaceRegionAssemblerTest, AssemblyRunsInItsTraceScopeOncePerInvalidation) {
  TimelineTracer::Buffer buffer;
  TimelineTracer::Buffer* previous = TimelineTracer::setCurrentThreadBuffer(&buffer);
  {
    ShiftedCylinder cyl;
    KvMdFaceRegionAssembler assembler(cyl.side);
    assembler.assembleFaceRegion();
    assembler.assembleFaceRegion();
    assembler.computeBox();
    assembler.invalidate(kMdFaceCacheRegion);
    assembler.assembleFaceRegion();
  }
  TimelineTracer::setCurrentThreadBuffer(previous);
  int32_t begins = 0;
  int32_t ends = 0;
  for (const auto& record : buffer.records()) {
    if (record.tag == TimelineTracer::Buffer::kBeginTag && record.text == "assembleFaceRegion")
      ++begins;
    if (record.tag == TimelineTracer::Buffer::kEndTag) ++ends;
  }
  EXPECT_EQ(begins, 2);
  EXPECT_EQ(ends, 2);
}

TEST(KvMdFaceRegionAssemblerTest, PassesShiftErrorsThroughWithTheFlagCleared) {
  auto body = makeAssemblerSquares({0.0}, false);
  KvMdFace* face = body->storage->faces[0];
  KvGeSurface* surface = face->surface;
  face->surface = nullptr;
  face->regionAssembled = false;
  expectAssemblerError([&] { KvMdFaceRegionAssembler(face).assembleFaceRegion(); }, eNullPtr,
                       "surface of face is null");
  EXPECT_FALSE(face->regionAssembled);
  face->surface = surface;
  face->loops.pushBack(nullptr);
  expectAssemblerError([&] { KvMdFaceRegionAssembler(face).assembleFaceRegion(); }, eNullPtr,
                       "loop pointer is null");
  EXPECT_FALSE(face->regionAssembled);
  face->loops.removeLast();
}

TEST(KvMdFaceRegionAssemblerTest, InvalidateDropsExactlyTheNamedCaches) {
  struct Case {
    uint32_t flags;
    bool region, extents, uvBox, orientation, edgeExtents, edgeCurve, vertexTolerance;
  };
  const Case cases[] = {
      {0x0, false, false, false, false, false, false, false},
      {0x10, false, true, false, false, false, false, false},
      {0x20, true, false, false, false, false, false, false},
      {0x40, false, false, true, false, false, false, false},
      {0x80, false, false, false, true, false, false, false},
      {0x1, false, false, false, false, true, false, false},
      {0x2, false, false, false, false, true, true, false},
      {0x1000, false, false, false, false, false, false, true},
      {0x10f3 | 0x100, true, true, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    auto box = kvmdtest::makeBox(1.0, 2.0, 3.0);
    KvMdFace* face = box->storage->faces[0];
    KvMdFaceRegionAssembler assembler(face);
    assembler.assembleFaceRegion();
    face->getExtents();
    face->getUvBox();
    face->isUvOrientationReversed();
    for (KvMdEdge* e : box->collectEdges()) {
      e->setEdgeCurve(nullptr);
      e->getExtents();
    }
    for (KvMdVertex* v : box->collectVertices())
      v->tolerance = 0.5;
    ASSERT_TRUE(face->extents.isValidExtents());
    ASSERT_TRUE(face->uvBox.isBounded());
    ASSERT_NE(face->orientationCache, -1);

    assembler.invalidate(c.flags);
    EXPECT_EQ(!face->regionAssembled, c.region) << c.flags;
    EXPECT_EQ(!face->extents.isValidExtents(), c.extents) << c.flags;
    EXPECT_EQ(!face->uvBox.isBounded(), c.uvBox) << c.flags;
    if (c.uvBox) {
      for (const KvGeParamInterval* side : {&face->uvBox.u, &face->uvBox.v}) {
        EXPECT_FALSE(side->boundedBelow || side->boundedAbove) << c.flags;
        EXPECT_EQ(side->lowerBound, 0.0);
        EXPECT_EQ(side->upperBound, 0.0);
      }
    }
    if (c.extents) {
      EXPECT_EQ(face->extents.minPoint, KvGePoint3d(1e20, 1e20, 1e20));
      EXPECT_EQ(face->extents.maxPoint, KvGePoint3d(-1e20, -1e20, -1e20));
    }
    EXPECT_EQ(face->orientationCache == -1, c.orientation) << c.flags;
    const KvArray<KvMdEdge*> faceEdges = face->collectEdges();
    const KvArray<KvMdVertex*> faceVertices = face->collectVertices();
    for (KvMdEdge* e : box->collectEdges()) {
      const bool onFace = faceEdges.contains(e);
      EXPECT_EQ(!e->extents.isValidExtents(), onFace && c.edgeExtents) << c.flags;
      KvGeEdgeCurve* cached = nullptr;
      EXPECT_EQ(!e->getEdgeCurve(cached), onFace && c.edgeCurve) << c.flags;
    }
    for (KvMdVertex* v : box->collectVertices()) {
      const bool onFace = faceVertices.contains(v);
      EXPECT_EQ(!v->hasTolerance(), onFace && c.vertexTolerance) << c.flags;
    }
  }
}

TEST(KvMdFaceRegionAssemblerTest, VertexToleranceIsUnsetUntilComputed) {
  auto box = kvmdtest::makeBox(1.0, 1.0, 1.0);
  KvMdVertexCacheHandle handle(box->storage->vertices[0]);
  double tol = 7.0;
  EXPECT_FALSE(handle.hasTolerance());
  EXPECT_FALSE(handle.getTolerance(tol));
  EXPECT_EQ(tol, 0.0);
  box->storage->vertices[0]->tolerance = 0.25;
  EXPECT_TRUE(handle.getTolerance(tol));
  EXPECT_EQ(tol, 0.25);
  handle.invalidate(0x1 | 0x2 | 0x20);
  EXPECT_TRUE(handle.hasTolerance());
  handle.invalidate(0x1000);
  EXPECT_FALSE(handle.hasTolerance());
  EXPECT_TRUE(handle.isAttachedToBody());
  EXPECT_TRUE(KvMdFaceRegionAssembler(box->storage->faces[0]).isAttachedToBody());
  KvMdTopologyFactory loose;
  EXPECT_FALSE(KvMdVertexCacheHandle(loose.createVertex(KvGePoint3d(0, 0, 0))).isAttachedToBody());
  EXPECT_FALSE(
      KvMdFaceRegionAssembler(loose.createFace(new KvGePlane(), false, KvArray<KvMdLoop*>{}, true))
          .isAttachedToBody());
}

TEST(KvMdFaceRegionAssemblerTest, RegionParameterExtentsAreTheAssemblersBox) {
  kvmdInstallFaceRegionAssembler();
  ShiftedCylinder cyl;
  // Asked before anything assembled the face, the region still answers the shifted loop's box.
  KvGeExtents2d extents;
  KvMdFaceRegion(cyl.side).getParamExtents(extents);
  EXPECT_TRUE(cyl.side->regionAssembled);
  EXPECT_NEAR(extents.minPoint.y, 0.0, 1e-9);
  EXPECT_NEAR(extents.maxPoint.y, kAssemblerTurn, 1e-9);
  const KvGeExtents2d box = KvMdFaceRegionAssembler(cyl.side).computeBox();
  EXPECT_DOUBLE_EQ(extents.minPoint.x, box.minPoint.x);
  EXPECT_DOUBLE_EQ(extents.maxPoint.x, box.maxPoint.x);
  EXPECT_DOUBLE_EQ(extents.minPoint.y, box.minPoint.y);
  EXPECT_DOUBLE_EQ(extents.maxPoint.y, box.maxPoint.y);
}

TEST(KvMdFaceRegionAssemblerTest, FacePointQueriesAssembleTheFaceFirst) {
  kvmdInstallFaceRegionAssembler();
  {
    ShiftedCylinder cyl;
    const KvGePoint2d inside(0.5 * cyl.uTop, 0.5 * kAssemblerTurn);
    EXPECT_EQ(cyl.side->classifyUvPoint(inside, 1e-9), kMdInside);
    EXPECT_TRUE(cyl.side->regionAssembled);
    EXPECT_EQ(cyl.moved->periodShiftV, -1);
    EXPECT_EQ(cyl.side->classifyUvPoint(KvGePoint2d(0.5 * cyl.uTop, 1.5 * kAssemblerTurn), 1e-9),
              kMdOutside);
  }
  {
    ShiftedCylinder cyl;
    KvGePoint2d uv;
    ASSERT_TRUE(cyl.side->generateInnerUvPoint(uv, nullptr));
    EXPECT_TRUE(cyl.side->regionAssembled);
    EXPECT_EQ(cyl.side->classifyUvPoint(uv, 1e-9), kMdInside);
    EXPECT_GT(uv.y, 0.0);
    EXPECT_LT(uv.y, kAssemblerTurn);
  }
}

TEST(KvMdFaceRegionAssemblerTest, RegionsAndBodiesAssembleThroughTheInstalledAssembler) {
  const KvMdFaceAssembleFunction previous = kvmdSetFaceAssembleFunction(nullptr);
  {
    ShiftedCylinder cyl;
    cyl.body->assembleFaceRegions();
    KvMdFaceRegion(cyl.side).adjustDisplacements(kvgeDefaultTolerance);
    EXPECT_FALSE(cyl.side->regionAssembled);
    EXPECT_EQ(cyl.moved->periodShiftV, 0);
  }
  kvmdInstallFaceRegionAssembler();
  {
    ShiftedCylinder cyl;
    KvMdFaceRegion(cyl.side).adjustDisplacements(kvgeDefaultTolerance);
    EXPECT_TRUE(cyl.side->regionAssembled);
    EXPECT_EQ(cyl.moved->periodShiftV, -1);
  }
  {
    ShiftedCylinder cyl;
    for (KvMdFace* f : cyl.body->collectFaces())
      f->regionAssembled = false;
    cyl.body->assembleFaceRegions();
    for (const KvMdFace* f : cyl.body->collectFaces())
      EXPECT_TRUE(f->regionAssembled);
    EXPECT_EQ(cyl.moved->periodShiftV, -1);
  }
  kvmdSetFaceAssembleFunction(previous);
}
