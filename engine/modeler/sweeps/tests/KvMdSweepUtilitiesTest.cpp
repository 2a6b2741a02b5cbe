#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGeLine3dImpl.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvMdSweepUtilities.h"

namespace kvmdsweeputilitiestest {

namespace {

constexpr double kPi = std::numbers::pi;
const KvGeTolerance kTol{1e-10, 1e-10};

void expectPoint(const KvGePoint3d& actual, const KvGePoint3d& expected, double tol = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

void expectVector(const KvGeVector3d& actual, const KvGeVector3d& expected, double tol = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// Owns the curves of a test path and lends them out as the raw array the routines take.
struct UtilPath {
  std::vector<std::unique_ptr<KvGeCurve3d>> owned;
  KvArray<KvGeCurve3d*> curves;
  void add(std::unique_ptr<KvGeCurve3d> curve) {
    curves.pushBack(curve.get());
    owned.push_back(std::move(curve));
  }
  void line(const KvGePoint3d& a, const KvGePoint3d& b) {
    add(std::make_unique<KvGeLineSeg3d>(a, b));
  }
};

// The polyline (0,0,0) -> (1,0,0) -> (1,1,0) -> (1,1,1).
UtilPath threeLines() {
  UtilPath path;
  path.line({0, 0, 0}, {1, 0, 0});
  path.line({1, 0, 0}, {1, 1, 0});
  path.line({1, 1, 0}, {1, 1, 1});
  return path;
}

struct Ends {
  KvGePoint3d start;
  KvGePoint3d end;
};

void expectEnds(const std::vector<std::unique_ptr<KvGeCurve3d>>& curves,
                const std::vector<Ends>& expected) {
  ASSERT_EQ(curves.size(), expected.size());
  for (size_t i = 0; i < curves.size(); ++i) {
    SCOPED_TRACE(i);
    expectPoint(kvmdCurveEndPoint(*curves[i], false), expected[i].start);
    expectPoint(kvmdCurveEndPoint(*curves[i], true), expected[i].end);
  }
}

// A segment whose kernel answers break one promise: its reversal leaves it as it was, its split
// gives no pieces or only the first, or pieces that do not meet at the split point.
enum class Fault { kReverseKeeps, kNoPieces, kOnePiece, kWrongPieces };

class FaultySegmentImpl : public KvGeLineSeg3dImpl {
 public:
  // Plain heap storage: the segment's pool is sized for the segment alone.
  static void* operator new(size_t size) { return ::operator new(size); }
  static void operator delete(void* object) noexcept { ::operator delete(object); }

  FaultySegmentImpl(const KvGePoint3d& a, const KvGePoint3d& b, Fault fault)
      : KvGeLineSeg3dImpl(a, b - a), fault_(fault) {}
  KvGeEntity3dImpl* copy() const override { return new FaultySegmentImpl(*this); }
  void reverseParam() override {
    if (fault_ != Fault::kReverseKeeps) KvGeLineSeg3dImpl::reverseParam();
  }
  void getSplitCurves(double param, KvGeCurve3d*& piece1, KvGeCurve3d*& piece2) const override {
    KvGeLineSeg3dImpl::getSplitCurves(param, piece1, piece2);
    switch (fault_) {
      case Fault::kReverseKeeps:
        break;
      case Fault::kNoPieces:
        delete piece1;
        delete piece2;
        piece1 = piece2 = nullptr;
        break;
      case Fault::kOnePiece:
        delete piece2;
        piece2 = nullptr;
        break;
      case Fault::kWrongPieces:
        // The two halves swapped: each still holds the point, neither runs as it must.
        std::swap(piece1, piece2);
        break;
    }
  }

 private:
  Fault fault_;
};

class FaultySegment : public KvGeCurve3d {
 public:
  FaultySegment(const KvGePoint3d& a, const KvGePoint3d& b, Fault fault)
      : KvGeCurve3d(new FaultySegmentImpl(a, b, fault)) {}
};

std::string splitFailure(const KvArray<KvGeCurve3d*>& path, const KvGePoint3d& origin) {
  try {
    kvmdSplitPathAtOrigin(path, origin, kTol);
  } catch (const KvError& e) {
    return e.context()->messageText().toAnsi();
  }
  return std::string();
}

}  // namespace

TEST(KvMdSweepUtilities, EndPointsAndTangentsOfBoundedAndUnboundedCurves) {
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 2.0,
                          0.0, kPi / 2);
  expectPoint(kvmdCurveEndPoint(arc, false), {2, 0, 0});
  expectPoint(kvmdCurveEndPoint(arc, true), {0, 2, 0});
  expectVector(kvmdCurveEndTangent(arc, false), {0, 1, 0});
  expectVector(kvmdCurveEndTangent(arc, true), {-1, 0, 0});

  // A ray has no end point: the origin stands for it.
  const KvGeRay3d ray(KvGePoint3d(3, 4, 5), KvGeVector3d(1, 0, 0));
  expectPoint(kvmdCurveEndPoint(ray, false), {3, 4, 5});
  expectPoint(kvmdCurveEndPoint(ray, true), {0, 0, 0});
  expectVector(kvmdCurveEndTangent(ray, false), {1, 0, 0});

  // A segment of zero length has a zero derivative, which cannot be made unit.
  const KvGeLineSeg3d point(KvGePoint3d(1, 1, 1), KvGePoint3d(1, 1, 1));
  EXPECT_THROW(kvmdCurveEndTangent(point, true), KvError);
}

TEST(KvMdSweepUtilities, BisectorPlaneHalvesTheJointAngle) {
  const double h = std::sqrt(0.5);
  struct Case {
    const char* what;
    KvGeVector3d t0, t1;
    KvGePoint3d point;
    KvGePoint3d origin;  // the plane's origin
    KvGeVector3d normal;
  };
  const Case cases[] = {
      {"right angle", {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}, {h, h, 0}},
      {"straight joint: the normal plane", {0, 0, 1}, {0, 0, 1}, {2, 3, 4}, {2, 3, 4}, {0, 0, 1}},
      {"cusp: the end tangent", {1, 0, 0}, {-1, 0, 0}, {5, 0, 0}, {5, 0, 0}, {1, 0, 0}},
      // One zero tangent leaves the sum the other one.
      {"zero first tangent", {0, 0, 0}, {0, 1, 0}, {5, 5, 5}, {5, 5, 5}, {0, 1, 0}},
      // Without any tangent there is no joint to halve: the XY plane through the origin.
      {"both tangents zero", {0, 0, 0}, {0, 0, 0}, {5, 5, 5}, {0, 0, 0}, {0, 0, 1}},
      {"tangents shorter than the tolerance",
       {1e-11, 0, 0},
       {0, 1e-11, 0},
       {5, 5, 5},
       {0, 0, 0},
       {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<KvGePlane> plane = kvmdBisectorPlane(c.t0, c.t1, c.point, kTol);
    ASSERT_TRUE(plane);
    expectVector(plane->unitNormal(), c.normal);
    EXPECT_NEAR(plane->signedDistanceTo(c.origin), 0.0, 1e-12);
    expectPoint(plane->originPoint(), c.origin);
  }
}

TEST(KvMdSweepUtilities, SameParamRangeComparesBothEnds) {
  KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  KvGeLineSeg3d b(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 5, 0));
  EXPECT_TRUE(kvmdSameParamRange(a, b, kTol));  // both [0, 1]
  b.setInterval(KvGeParamInterval(0.0, 1.0 + 5e-11));
  EXPECT_TRUE(kvmdSameParamRange(a, b, kTol));
  b.setInterval(KvGeParamInterval(0.0, 1.0 + 1e-9));
  EXPECT_FALSE(kvmdSameParamRange(a, b, kTol));
  b.setInterval(KvGeParamInterval(-1e-9, 1.0));
  EXPECT_FALSE(kvmdSameParamRange(a, b, kTol));
  EXPECT_TRUE(kvmdSameParamRange(a, b, KvGeTolerance{1e-10, 1e-8}));
  // A difference of exactly the tolerance still counts as the same range.
  b.setInterval(KvGeParamInterval(0.25, 1.0));
  EXPECT_TRUE(kvmdSameParamRange(a, b, KvGeTolerance{1e-10, 0.25}));

  // Unbounded at the same end: both read as 1e100 and agree; against a bounded end they do not.
  const KvGeRay3d r1(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  const KvGeRay3d r2(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0));
  EXPECT_TRUE(kvmdSameParamRange(r1, r2, kTol));
  EXPECT_FALSE(kvmdSameParamRange(r1, a, kTol));
  const KvGeLine3d l1(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  const KvGeLine3d l2(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 1, 0));
  EXPECT_TRUE(kvmdSameParamRange(l1, l2, kTol));
}

TEST(KvMdSweepUtilities, AverageNormalIsTakenAtTheMiddleOfEachInterval) {
  // An arc of the unit circle over the angles [2, 4] on the unit cylinder about z: the middle of
  // its interval is parameter 3, where the outward normal is (cos 3, sin 3, 0). Half the width,
  // parameter 1, would be a point off the arc.
  KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                        KvGeParamInterval(-1.0, 1.0), 0.0, 2 * kPi);
  KvGeCircArc3d wide(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 1.0, 2.0,
                     4.0);
  KvArray<KvArray<KvGeCurve3d*>> atThree;
  atThree.pushBack(KvArray<KvGeCurve3d*>{&wide});
  expectVector(kvmdAverageSurfaceNormal(atThree, cylinder, kTol),
               {std::cos(3.0), std::sin(3.0), 0});

  // A quarter from 90 to 180 degrees: the middle is at 135 degrees.
  const double h = std::sqrt(0.5);
  KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 1.0,
                    kPi / 2, kPi);
  KvArray<KvArray<KvGeCurve3d*>> lists;
  lists.pushBack(KvArray<KvGeCurve3d*>{&arc});
  const KvGeVector3d outward = kvmdAverageSurfaceNormal(lists, cylinder, kTol);
  expectVector(outward, {-h, h, 0});

  cylinder.flipNormal();
  expectVector(kvmdAverageSurfaceNormal(lists, cylinder, kTol), {h, -h, 0});
  cylinder.flipNormal();

  // Two curves: the quarter from 0 to 90 degrees (middle at 45) joins in; the unit sum of the
  // normals at 45 and 135 degrees is (0, 1, 0).
  KvGeCircArc3d first(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 1.0, 0.0,
                      kPi / 2);
  lists.pushBack(KvArray<KvGeCurve3d*>{&first});
  expectVector(kvmdAverageSurfaceNormal(lists, cylinder, kTol), {0, 1, 0});

  // On a plane every normal is the plane's, whatever the interval.
  KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  segment.setInterval(KvGeParamInterval(2.0, 4.0));
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, -1));
  KvArray<KvArray<KvGeCurve3d*>> flat;
  flat.pushBack(KvArray<KvGeCurve3d*>{&segment});
  expectVector(kvmdAverageSurfaceNormal(flat, plane, kTol), {0, 0, -1});
}

TEST(KvMdSweepUtilities, TransformCurvesMovesEveryCurveInPlace) {
  UtilPath path = threeLines();
  kvmdTransformCurves(KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, 10)), path.curves);
  expectPoint(kvmdCurveEndPoint(*path.curves[0], false), {0, 0, 10});
  expectPoint(kvmdCurveEndPoint(*path.curves[1], true), {1, 1, 10});
  expectPoint(kvmdCurveEndPoint(*path.curves[2], true), {1, 1, 11});
}

TEST(KvMdSweepUtilities, SplitPathAtOriginCutsWhereTheOriginLies) {
  struct Case {
    const char* what;
    KvGePoint3d origin;
    std::vector<Ends> backward;
    std::vector<Ends> forward;
  };
  const Case cases[] = {
      {"at the start of the path",
       {0, 0, 0},
       {},
       {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {1, 1, 1}}}},
      {"at the end of the path",
       {1, 1, 1},
       {{{1, 1, 1}, {1, 1, 0}}, {{1, 1, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, 0}}},
       {}},
      {"at the first joint",
       {1, 0, 0},
       {{{1, 0, 0}, {0, 0, 0}}},
       {{{1, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {1, 1, 1}}}},
      {"inside the second curve",
       {1, 0.25, 0},
       {{{1, 0.25, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, 0}}},
       {{{1, 0.25, 0}, {1, 1, 0}}, {{1, 1, 0}, {1, 1, 1}}}},
      {"off the path", {5, 5, 5}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UtilPath path = threeLines();
    const KvMdSplitPath split = kvmdSplitPathAtOrigin(path.curves, c.origin, kTol);
    expectEnds(split.backward, c.backward);
    expectEnds(split.forward, c.forward);
    // The parts are copies: the caller's curves stay as they were.
    expectPoint(kvmdCurveEndPoint(*path.curves[1], false), {1, 0, 0});
    for (const auto& curve : split.forward)
      for (KvGeCurve3d* original : path.curves)
        EXPECT_NE(curve.get(), original);
  }
}

TEST(KvMdSweepUtilities, SplitPathAtOriginNearAnEndWithinTolerance) {
  // A start point 5e-11 away counts as the start; 2e-10 away the origin lies inside the curve.
  UtilPath path = threeLines();
  const KvMdSplitPath near = kvmdSplitPathAtOrigin(path.curves, {5e-11, 0, 0}, kTol);
  EXPECT_TRUE(near.backward.empty());
  EXPECT_EQ(near.forward.size(), 3u);
  const KvMdSplitPath inside = kvmdSplitPathAtOrigin(path.curves, {0.5, 0, 0}, kTol);
  expectEnds(inside.backward, {{{0.5, 0, 0}, {0, 0, 0}}});
  expectEnds(inside.forward,
             {{{0.5, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {1, 1, 1}}});
}

TEST(KvMdSweepUtilities, SplitPathAtOriginRefusesFaultyReversalsAndSplits) {
  struct Case {
    const char* what;
    Fault fault;
    KvGePoint3d origin;   // on the faulty second curve of (0,0,0) -> (1,0,0) -> (1,1,0)
    const char* message;  // empty: the fault is never met
  };
  const Case cases[] = {
      // The second curve lies behind the origin and is reversed.
      {"reversal kept, origin at the path end",
       Fault::kReverseKeeps,
       {1, 1, 0},
       "Not correct reverseParam for Curve"},
      // Ahead of the origin curves are copied, never reversed.
      {"reversal kept, origin at the first joint", Fault::kReverseKeeps, {1, 0, 0}, ""},
      {"no pieces", Fault::kNoPieces, {1, 0.5, 0}, "split curves return NULL"},
      {"only the first piece", Fault::kOnePiece, {1, 0.5, 0}, "split curves return NULL"},
      {"pieces swapped", Fault::kWrongPieces, {1, 0.25, 0}, "not correct split curves"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UtilPath path;
    path.line({0, 0, 0}, {1, 0, 0});
    path.add(std::make_unique<FaultySegment>(KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0), c.fault));
    EXPECT_EQ(splitFailure(path.curves, c.origin), c.message);
  }
}

TEST(KvMdSweepUtilities, PathTransportCarriesTheFrameToThePathEnd) {
  // Two collinear segments: no joint rotation, only the two transports, which for straight
  // curves translate by their lengths.
  UtilPath straight;
  straight.line({0, 0, 0}, {1, 0, 0});
  straight.line({1, 0, 0}, {3, 0, 0});
  const KvGeMatrix3d m = kvmdPathTransport(straight.curves, kTol);
  expectPoint(m * KvGePoint3d(0, 1, 0), {3, 1, 0}, 1e-7);

  // A right-angle turn: the frame at (0,0,0) along x arrives at (1,1,0) along y, turned a
  // quarter about z.
  UtilPath corner;
  corner.line({0, 0, 0}, {1, 0, 0});
  corner.line({1, 0, 0}, {1, 1, 0});
  const KvGeMatrix3d turn = kvmdPathTransport(corner.curves, kTol);
  expectPoint(turn * KvGePoint3d(0, 0, 0), {1, 1, 0}, 1e-7);
  expectVector(KvGeMatrix3d::transformVector(turn, {1, 0, 0}), {0, 1, 0}, 1e-7);
  expectVector(KvGeMatrix3d::transformVector(turn, {0, 0, 1}), {0, 0, 1}, 1e-7);

  // An empty path and a null curve move nothing.
  EXPECT_TRUE(kvmdPathTransport(KvArray<KvGeCurve3d*>(), kTol).isEqualTo(KvGeMatrix3d::kIdentity));
  KvArray<KvGeCurve3d*> none{nullptr};
  EXPECT_TRUE(kvmdPathTransport(none, kTol).isEqualTo(KvGeMatrix3d::kIdentity));
}

}  // namespace kvmdsweeputilitiestest
