#include <gtest/gtest.h>

#include <memory>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvGeTolerance.h"
#include "KvMdBodyRepairHook.h"
#include "KvMdBodyStorage.h"
#include "KvMdBodyValidationHook.h"
#include "KvMdCheckingServices.h"
#include "KvMdFaceRegionHook.h"
#include "KvMdPointContainmentHook.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace kvmdcheckingservicestest {
namespace {

// Puts back whatever repair function the test found.
class RepairFunctionKeeper {
 public:
  RepairFunctionKeeper() : kept_(kvmdBodyRepairFunction()) {}
  ~RepairFunctionKeeper() { kvmdSetBodyRepairFunction(kept_); }

 private:
  KvMdBodyRepairFunction kept_;
};

// A square sheet 2 x 3 in the plane z = 1 whose coedges carry no parameter curves, made up to
// its complex: the caller creates the body.
struct BareSquare {
  KvMdTopologyFactory factory;
  KvGePlane* plane = nullptr;
  KvMdComplex* complex = nullptr;
  KvGePoint3d corners[4] = {{0, 0, 1}, {2, 0, 1}, {2, 3, 1}, {0, 3, 1}};

  BareSquare() {
    KvMdVertex* v[4];
    for (int i = 0; i < 4; ++i)
      v[i] = factory.createVertex(corners[i]);
    KvArray<KvMdCoedge*> loop;
    for (int i = 0; i < 4; ++i) {
      KvMdEdge* edge = factory.createEdge(new KvGeLineSeg3d(corners[i], corners[(i + 1) % 4]),
                                          false, KvGeParamInterval(0.0, 1.0), v[i], v[(i + 1) % 4]);
      loop.pushBack(factory.createCoedge(edge, 0, nullptr, false, KvGeParamInterval(0.0, 1.0)));
    }
    plane = new KvGePlane(KvGePoint3d(0, 0, 1), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
    KvMdFace* face =
        factory.createFace(plane, false, KvArray<KvMdLoop*>{factory.createLoop(loop)}, false);
    complex = factory.createComplexFromShell(factory.createShell(KvArray<KvMdFace*>{face}));
  }
};

KvResult failingRepair(KvMdBody*, const KvGeTolerance&) { return eInvalidInput; }

TEST(KvMdCheckingServices, WithoutTheCheckingLibraryARepairIsRefusedBeforeAnythingChanges) {
  const RepairFunctionKeeper keeper;
  kvmdSetBodyRepairFunction(nullptr);
  BareSquare square;
  try {
    square.factory.createBodyFromComplex(square.complex, true);
    FAIL() << "a repair without its function was taken";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotImplementedYet);
  }
  EXPECT_EQ(square.complex->ownerBody, nullptr);
  // The factory still owns the storage: a body without repair can be made from it.
  const std::unique_ptr<KvMdBody> body(square.factory.createBodyFromComplex(square.complex));
  EXPECT_EQ(square.complex->ownerBody, body.get());
}

TEST(KvMdCheckingServices, TheFactorysRepairGivesEveryCoedgeACurveOnItsFaceThatMeetsTheEdge) {
  const RepairFunctionKeeper keeper;
  kvmdInstallCheckingServices();
  BareSquare square;
  const std::unique_ptr<KvMdBody> body(square.factory.createBodyFromComplex(square.complex, true));
  int coedges = 0;
  for (KvMdCoedge* coedge : body->storage->coedges) {
    ASSERT_NE(coedge->curve2d, nullptr);
    ++coedges;
    // The curve's ends, carried onto the plane, are the edge's ends in the coedge's direction.
    const KvGePoint3d start =
        square.plane->evalPoint(coedge->curve2d->evalPoint(coedge->domain.lowerBound));
    const KvGePoint3d end =
        square.plane->evalPoint(coedge->curve2d->evalPoint(coedge->domain.upperBound));
    const KvGePoint3d& a = coedge->edge->start->point;
    const KvGePoint3d& b = coedge->edge->end->point;
    const bool forward = start.distanceTo(a) < 1e-9 && end.distanceTo(b) < 1e-9;
    const bool backward = start.distanceTo(b) < 1e-9 && end.distanceTo(a) < 1e-9;
    EXPECT_TRUE(forward != backward);
    EXPECT_EQ(backward, coedge->reversed != coedge->edge->reversed);
  }
  EXPECT_EQ(coedges, 4);
}

TEST(KvMdCheckingServices, ARepairThatFailsHandsOutNoBody) {
  const RepairFunctionKeeper keeper;
  kvmdSetBodyRepairFunction(&failingRepair);
  BareSquare square;
  try {
    square.factory.createBodyFromComplex(square.complex, true);
    FAIL() << "a body the repair refused was handed out";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
  // The storage went with the body that was deleted (the sanitizer sees any leak).
  EXPECT_EQ(square.factory.storage(), nullptr);
}

TEST(KvMdCheckingServices, InstalledBodiesClassifyPointsAndReachTheirValidator) {
  const RepairFunctionKeeper keeper;
  kvmdInstallCheckingServices();
  EXPECT_NE(kvmdFaceAssembleFunction(), nullptr);
  EXPECT_NE(kvmdPointContainmentFunction(), nullptr);
  EXPECT_NE(kvmdBodyValidateFunction(), nullptr);
  const std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(2.0, 3.0, 4.0);
  EXPECT_EQ(box->classifyPoint(KvGePoint3d(1.0, 1.5, 2.0), kvgeDefaultTolerance), 0);
  EXPECT_EQ(box->classifyPoint(KvGePoint3d(1.0, 1.5, 9.0), kvgeDefaultTolerance), 1);
  EXPECT_EQ(box->classifyPoint(KvGePoint3d(2.0, 1.5, 2.0), kvgeDefaultTolerance), 2);
}

}  // namespace
}  // namespace kvmdcheckingservicestest
