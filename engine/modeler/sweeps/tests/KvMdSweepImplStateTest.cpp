#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvMdOptionRecords.h"
#include "KvMdSweepImpl.h"

namespace kvmdsweepimplstatetest {

namespace {

const KvGeTolerance kStateTol{1e-10, 1e-10};

// The sweep's state with the steps that later stages supply left empty.
class StateSweep : public KvMdSweepImpl {
 public:
  using KvMdSweepImpl::KvMdSweepImpl;
  using KvMdSweepImpl::m_maxJointTol;
  using KvMdSweepImpl::m_originContour;
  using KvMdSweepImpl::m_originPath;
  using KvMdSweepImpl::m_path;
  using KvMdSweepImpl::m_pathPlane;
  using KvMdSweepImpl::m_sweepBaseData;
  using KvMdSweepImpl::m_sweepSettings;

 protected:
  KvResult checkInput() override { return eOk; }
  KvResult createShells() override { return eOk; }
  KvResult createFaces() override { return eOk; }
  KvMdBody* assembleBody() override { return nullptr; }
};

struct StateCurves {
  std::vector<std::unique_ptr<KvGeCurve3d>> owned;
  KvArray<KvGeCurve3d*> list(const std::vector<KvGePoint3d>& points) {
    KvArray<KvGeCurve3d*> curves;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      owned.push_back(std::make_unique<KvGeLineSeg3d>(points[i], points[i + 1]));
      curves.pushBack(owned.back().get());
    }
    return curves;
  }
};

KvResult stateCodeRaised(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

}  // namespace

TEST(KvMdSweepImplState, DerivesOriginRadiiAndToleranceFromTheInput) {
  const KvGePlane profilePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  StateCurves curves;
  // A square contour in x = 0 with corners (0, +-1, +-1).
  KvArray<KvArray<KvGeCurve3d*>> contours;
  contours.pushBack(curves.list({{0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}, {0, -1, -1}}));
  const double contourRadius = kvmdContourRadius(contours, KvGePoint3d(0, -1, -1));

  struct Case {
    const char* what;
    std::vector<KvGePoint3d> path;
    bool hasPlane;
    double pathPoint;
  };
  const Case cases[] = {
      // Leaving the z = 0 plane at the third segment: no path plane.
      {"a twisted path", {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {5, 5, 5}}, false, 1e-10},
      {"a flat path", {{0, 0, -2}, {5, 0, -2}, {5, 5, -2}, {0, 5, -2}}, true, 1e-10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvMdSweepSettings settings(kStateTol);
    const KvMdSweepBaseImpl::KvMdSweepBaseData data(profilePlane, contours, KvGeVector3d(), true,
                                                    kStateTol);
    const StateSweep sweep(data, curves.list(c.path), settings);
    EXPECT_EQ(sweep.m_sweepSettings, &settings);
    // Without a setting the contour origin is the first contour's start.
    EXPECT_EQ(sweep.m_originContour.distanceTo({0, -1, -1}), 0.0);
    EXPECT_EQ(sweep.m_originPath.distanceTo({0, 0, 0}), 0.0);
    EXPECT_EQ(bool(sweep.m_pathPlane), c.hasPlane);
    EXPECT_NEAR(sweep.m_path.m_contourRadius, contourRadius, 1e-12);
    if (!c.hasPlane) {
      EXPECT_EQ(sweep.m_path.m_jointRadius, sweep.m_path.m_contourRadius);
    } else {
      // The contour's nearest end points, at z = -1, lie 1 from the path plane z = -2.
      EXPECT_NEAR(sweep.m_path.m_jointRadius, contourRadius - 1.0, 1e-12);
    }
    EXPECT_EQ(sweep.m_maxJointTol, -1.0);
    EXPECT_EQ(sweep.m_sweepBaseData.m_tolerance.equalPoint, c.pathPoint);
  }
}

TEST(KvMdSweepImplState, ARaisedPathToleranceBecomesTheOperationsTolerance) {
  // Contour radius about its origin small enough that a right-angled joint moves it 5e-8.
  const double side = 5e-8 / std::sqrt(2.0);
  const KvGePlane profilePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  StateCurves curves;
  KvArray<KvArray<KvGeCurve3d*>> contours;
  contours.pushBack(curves.list({{0, side, 0}, {0, 0, 0}}));
  KvMdSweepSettings settings(kStateTol);
  settings.setOriginContour(KvGePoint3d(0, 0, 0));
  settings.setMaxJointTol(0.25);
  const KvMdSweepBaseImpl::KvMdSweepBaseData data(profilePlane, contours, KvGeVector3d(), false,
                                                  kStateTol);
  // A twisted path has no plane: the joint radius is the contour radius, side (the contour's
  // half box diagonal side / 2 from its centre at distance side / 2).
  const StateSweep sweep(data, curves.list({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}), settings);
  ASSERT_FALSE(sweep.m_pathPlane);
  EXPECT_NEAR(sweep.m_path.m_jointRadius, side, 1e-20);
  EXPECT_NEAR(sweep.m_path.m_joints[0].gap, 5e-8, 1e-20);
  EXPECT_EQ(sweep.m_path.m_pathTol.equalPoint, 1e-7);
  EXPECT_EQ(sweep.m_sweepBaseData.m_tolerance.equalPoint, 1e-7);
  EXPECT_EQ(sweep.m_sweepBaseData.m_tolerance.equalVector, 1e-10);
  EXPECT_EQ(sweep.m_maxJointTol, 0.25);
  // The setting, not the contour's start (0, side, 0).
  EXPECT_EQ(sweep.m_originContour.distanceTo({0, 0, 0}), 0.0);
}

TEST(KvMdSweepImplState, EmptyInputThrowsBeforeAnyRun) {
  const KvGePlane plane;
  StateCurves curves;
  const KvMdSweepSettings settings(kStateTol);
  KvArray<KvArray<KvGeCurve3d*>> contours;
  contours.pushBack(curves.list({{0, 0, 0}, {1, 0, 0}}));
  const KvArray<KvGeCurve3d*> path = curves.list({{0, 0, 0}, {0, 0, 1}});
  EXPECT_EQ(stateCodeRaised([&] {
              const KvMdSweepBaseImpl::KvMdSweepBaseData data(plane, contours, KvGeVector3d(),
                                                              false, kStateTol);
              StateSweep sweep(data, KvArray<KvGeCurve3d*>(), settings);
            }),
            eInvalidIndex);
  const KvArray<KvArray<KvGeCurve3d*>> firstEmpty{KvArray<KvGeCurve3d*>()};
  for (const KvArray<KvArray<KvGeCurve3d*>>* lists :
       {&firstEmpty, static_cast<const KvArray<KvArray<KvGeCurve3d*>>*>(nullptr)}) {
    const KvArray<KvArray<KvGeCurve3d*>> none;
    EXPECT_EQ(stateCodeRaised([&] {
                const KvMdSweepBaseImpl::KvMdSweepBaseData data(plane, lists ? *lists : none,
                                                                KvGeVector3d(), false, kStateTol);
                StateSweep sweep(data, path, settings);
              }),
              eInvalidIndex);
  }
}

TEST(KvMdSweepImplState, AMissingCurveIsRefusedBeforeAnyRun) {
  // A hole in the caller's contours or path is bad input: it must come back as an error, not
  // be read through.
  const KvGePlane plane;
  StateCurves curves;
  const KvArray<KvGeCurve3d*> square =
      curves.list({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}});
  const KvArray<KvGeCurve3d*> path = curves.list({{0, 0, 0}, {0, 0, 1}, {0, 1, 1}});
  struct Case {
    const char* what;
    KvArray<KvArray<KvGeCurve3d*>> contours;
    KvArray<KvGeCurve3d*> path;
  };
  const Case cases[] = {
      {"first curve of the first contour", {KvArray<KvGeCurve3d*>{nullptr, square[1]}}, path},
      {"a later curve of a later contour",
       {square, KvArray<KvGeCurve3d*>{square[0], nullptr}},
       path},
      {"first path curve", {square}, KvArray<KvGeCurve3d*>{nullptr, path[1]}},
      {"last path curve", {square}, KvArray<KvGeCurve3d*>{path[0], nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool givenOrigin : {false, true}) {
      KvMdSweepSettings settings(kStateTol);
      if (givenOrigin) settings.setOriginContour(KvGePoint3d(0, 0, 0));
      EXPECT_EQ(stateCodeRaised([&] {
                  const KvMdSweepBaseImpl::KvMdSweepBaseData data(plane, c.contours, KvGeVector3d(),
                                                                  false, kStateTol);
                  StateSweep sweep(data, c.path, settings);
                }),
                eInvalidInput)
          << givenOrigin;
    }
  }
}

}  // namespace kvmdsweepimplstatetest
