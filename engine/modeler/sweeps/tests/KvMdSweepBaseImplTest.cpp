#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"
#include "KvMdSweepBaseImpl.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvRxRuntime.h"

namespace kvmdsweepbaseimpltest {

namespace {

constexpr double kBasePi = 3.14159265358979323846;
const KvGeTolerance kBaseTol{1e-10, 1e-10};

KvResult baseCodeOf(const KvError& error) {
  if (error.resultCode() == eExtendedError && error.context()->previous())
    return error.context()->previous()->resultCode();
  return error.resultCode();
}

// Answers "KV_DEVELOPER_MODE" with the value set and counts how often it is asked.
class DeveloperModeServices : public KvFakeSystemServices {
 public:
  KvString developerMode;
  int asked = 0;
  KvResult getEnvVar(const KvString& name, KvString& value) override {
    if (!(name == u"KV_DEVELOPER_MODE")) return eKeyNotFound;
    ++asked;
    if (developerMode.isEmpty()) return eKeyNotFound;
    value = developerMode;
    return eOk;
  }
};

// A derived operation that logs every step the base calls, can fail any one of them (by code,
// KvError or another exception) and builds a body of one empty shell.
class RecordingSweep : public KvMdSweepBaseImpl {
 public:
  explicit RecordingSweep(const KvMdSweepBaseData& data) : KvMdSweepBaseImpl(data) {}

  std::vector<std::string> log;
  std::string failAt;
  KvResult failCode = eOk;
  enum class How { kCode, kKvError, kOther } how = How::kCode;
  bool nullBody = false;
  KvMdBody* made = nullptr;

  using KvMdSweepBaseImpl::m_contourForward;
  using KvMdSweepBaseImpl::m_contourGroups;
  using KvMdSweepBaseImpl::m_contoursClosed;
  using KvMdSweepBaseImpl::m_factory;
  using KvMdSweepBaseImpl::m_groupExtents;
  using KvMdSweepBaseImpl::m_paramExtents;
  using KvMdSweepBaseImpl::m_sweepBaseData;
  // The shared validation alone, without the step log.
  KvResult validate() { return KvMdSweepBaseImpl::validateContours(); }

 protected:
  KvResult step(const char* name) {
    log.push_back(name);
    if (failAt != name) return eOk;
    switch (how) {
      case How::kCode:
        return failCode;
      case How::kKvError:
        throw KvError(failCode, "step failed");
      case How::kOther:
        throw std::runtime_error("not a modeller error");
    }
    return eOk;
  }
  KvResult prepareInput() override { return step("prepareInput"); }
  KvResult checkInput() override { return step("checkInput"); }
  KvResult validateContours() override {
    if (const KvResult code = step("validateContours")) return code;
    return KvMdSweepBaseImpl::validateContours();
  }
  void initSpans() override { step("initSpans"); }
  KvResult createShells() override {
    if (const KvResult code = step("createShells")) return code;
    m_shells.pushBack(m_factory->createEmptyShell());
    return eOk;
  }
  KvResult createVertices() override { return step("createVertices"); }
  KvResult createEdges() override { return step("createEdges"); }
  KvResult createFaces() override { return step("createFaces"); }
  KvResult createLoops() override { return step("createLoops"); }
  KvMdBody* assembleBody() override {
    step("assembleBody");
    if (nullBody) return nullptr;
    made = m_factory->createBody(KvArray<KvMdComplex*>{m_factory->createComplex(m_shells)});
    return made;
  }
};

const std::vector<std::string> kAllSteps = {
    "prepareInput",   "checkInput",  "validateContours", "initSpans",   "createShells",
    "createVertices", "createEdges", "createFaces",      "createLoops", "assembleBody"};

// Owns test curves and hands them out as contour lists.
struct Contours {
  std::vector<std::unique_ptr<KvGeCurve3d>> owned;
  KvArray<KvArray<KvGeCurve3d*>> lists;
  void contour(std::vector<std::unique_ptr<KvGeCurve3d>> curves) {
    KvArray<KvGeCurve3d*> list;
    for (auto& curve : curves) {
      list.pushBack(curve.get());
      owned.push_back(std::move(curve));
    }
    lists.pushBack(list);
  }
  // The polyline through the points, closed back to the first when close is set.
  void polygon(const std::vector<KvGePoint3d>& points, bool close) {
    std::vector<std::unique_ptr<KvGeCurve3d>> curves;
    const size_t n = points.size();
    for (size_t i = 0; i + 1 < n + (close ? 1 : 0); ++i)
      curves.push_back(std::make_unique<KvGeLineSeg3d>(points[i], points[(i + 1) % n]));
    contour(std::move(curves));
  }
  void square(double lo, double hi, double z = 0.0, bool ccw = true) {
    std::vector<KvGePoint3d> p = {{lo, lo, z}, {hi, lo, z}, {hi, hi, z}, {lo, hi, z}};
    if (!ccw) std::swap(p[1], p[3]);
    polygon(p, true);
  }
};

std::unique_ptr<RecordingSweep> makeSweep(const KvGeSurface& surface, const Contours& contours,
                                          bool createSolid,
                                          const KvGeVector3d& direction = {0, 0, 1}) {
  const KvMdSweepBaseImpl::KvMdSweepBaseData data(surface, contours.lists, direction, createSolid,
                                                  kBaseTol);
  return std::make_unique<RecordingSweep>(data);
}

// Runs the sweep and returns the validation message, empty when it passed.
std::string validationMessage(RecordingSweep& sweep) {
  EXPECT_EQ(sweep.prepareContours(), eOk);
  try {
    sweep.validate();
  } catch (const KvError& e) {
    EXPECT_EQ(baseCodeOf(e), eInvalidInput);
    return e.context()->messageText().toAnsi();
  }
  return std::string();
}

}  // namespace

TEST(KvMdSweepBaseImpl, RunsTheStepsInOrderAndHandsOutTheBody) {
  const KvGePlane plane;
  Contours contours;
  contours.square(0, 1);
  const auto sweep = makeSweep(plane, contours, true);
  KvMdBody* body = reinterpret_cast<KvMdBody*>(0x1);
  ASSERT_EQ(sweep->run(body), eOk);
  EXPECT_EQ(sweep->log, kAllSteps);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body, sweep->made);
  // The body took the factory's storage over: deleting the operation leaves it whole.
  EXPECT_EQ(sweep->m_factory->storage(), nullptr);
  const std::unique_ptr<KvMdBody> owned(body);
  EXPECT_EQ(sweep->m_sweepBaseData.m_contours3d.length(), 1);
  // The record holds its own copy of the caller's surface; the copy handed out for replay
  // shares it and the contour lists.
  EXPECT_NE(sweep->m_sweepBaseData.m_surface, static_cast<const KvGeSurface*>(&plane));
  const KvMdSweepBaseImpl::KvMdSweepBaseData copy = sweep->sweepBaseData();
  EXPECT_EQ(copy.m_surface, sweep->m_sweepBaseData.m_surface);
  EXPECT_EQ(copy.m_inputCurves.data(), contours.lists.data());
  EXPECT_EQ(copy.m_contours3d.length(), 1);
  EXPECT_TRUE(copy.m_createSolid);
  EXPECT_TRUE(copy.m_explodeCurves);
  EXPECT_TRUE(sweep->m_contoursClosed);
}

TEST(KvMdSweepBaseImpl, TheFirstFailingStepEndsTheRun) {
  const KvGePlane plane;
  Contours contours;
  contours.square(0, 1);
  for (size_t k = 0; k < kAllSteps.size(); ++k) {
    // initSpans returns nothing and assembleBody a body: they can fail only by throwing.
    for (const RecordingSweep::How how :
         {RecordingSweep::How::kCode, RecordingSweep::How::kKvError, RecordingSweep::How::kOther}) {
      const std::string& name = kAllSteps[k];
      if (how == RecordingSweep::How::kCode && (name == "initSpans" || name == "assembleBody"))
        continue;
      SCOPED_TRACE(name + " " + std::to_string(int(how)));
      const auto sweep = makeSweep(plane, contours, true);
      sweep->failAt = name;
      sweep->failCode = eNotImplementedYet;
      sweep->how = how;
      KvMdBody* body = reinterpret_cast<KvMdBody*>(0x1);
      const KvResult expected =
          how == RecordingSweep::How::kOther ? eGeneralModelingFailure : eNotImplementedYet;
      EXPECT_EQ(sweep->run(body), expected);
      EXPECT_EQ(body, nullptr);
      EXPECT_EQ(sweep->log, std::vector<std::string>(kAllSteps.begin(), kAllSteps.begin() + k + 1));
    }
  }
}

TEST(KvMdSweepBaseImpl, RunsOnceThenAnswersInvalidInput) {
  const KvGePlane plane;
  Contours contours;
  contours.square(0, 1);
  const auto sweep = makeSweep(plane, contours, true);
  KvMdBody* body = nullptr;
  ASSERT_EQ(sweep->run(body), eOk);
  const std::unique_ptr<KvMdBody> owned(body);
  const size_t steps = sweep->log.size();
  KvMdBody* again = body;
  EXPECT_EQ(sweep->run(again), eInvalidInput);
  // Nothing ran the second time, and the caller's body is still the caller's.
  EXPECT_EQ(sweep->log.size(), steps);
  EXPECT_EQ(again, body);

  // A run that failed does not run again either.
  const auto failing = makeSweep(plane, contours, true);
  failing->failAt = "createFaces";
  failing->failCode = eGeneralModelingFailure;
  KvMdBody* none = nullptr;
  EXPECT_EQ(failing->run(none), eGeneralModelingFailure);
  failing->failAt.clear();
  EXPECT_EQ(failing->run(none), eInvalidInput);
  EXPECT_EQ(none, nullptr);
}

TEST(KvMdSweepBaseImpl, NoBodyIsAFailure) {
  const KvGePlane plane;
  Contours contours;
  contours.square(0, 1);
  const auto sweep = makeSweep(plane, contours, true);
  sweep->nullBody = true;
  KvMdBody* body = nullptr;
  EXPECT_EQ(sweep->run(body), eGeneralModelingFailure);
  EXPECT_EQ(body, nullptr);
}

TEST(KvMdSweepBaseImpl, DeveloperModeRethrows) {
  DeveloperModeServices services;
  ASSERT_TRUE(kvrxStartRuntime(&services));
  const KvGePlane plane;
  Contours contours;
  contours.square(0, 1);
  struct Case {
    const char16_t* value;
    bool rethrows;
  };
  const Case cases[] = {{u"TRUE", true}, {u"1", true}, {u"", false}, {u"0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KvString(c.value).toAnsi());
    services.developerMode = c.value;
    for (const RecordingSweep::How how :
         {RecordingSweep::How::kKvError, RecordingSweep::How::kOther}) {
      const auto sweep = makeSweep(plane, contours, true);
      sweep->failAt = "createEdges";
      sweep->failCode = eDegenerateGeometry;
      sweep->how = how;
      KvMdBody* body = reinterpret_cast<KvMdBody*>(0x1);
      const int before = services.asked;
      KvResult code = eOk;
      bool threwKvError = false, threwOther = false;
      try {
        code = sweep->run(body);
      } catch (const KvError& e) {
        threwKvError = true;
        EXPECT_EQ(baseCodeOf(e), eDegenerateGeometry);
      } catch (const std::runtime_error&) {
        threwOther = true;
      }
      EXPECT_EQ(services.asked, before + 1);  // read once per failed run
      EXPECT_EQ(body, nullptr);
      if (!c.rethrows) {
        EXPECT_FALSE(threwKvError || threwOther);
        EXPECT_EQ(code, how == RecordingSweep::How::kKvError ? eDegenerateGeometry
                                                             : eGeneralModelingFailure);
      } else {
        EXPECT_EQ(threwKvError, how == RecordingSweep::How::kKvError);
        EXPECT_EQ(threwOther, how == RecordingSweep::How::kOther);
      }
    }
    // A run that succeeds does not ask.
    const auto good = makeSweep(plane, contours, true);
    const int before = services.asked;
    KvMdBody* body = nullptr;
    EXPECT_EQ(good->run(body), eOk);
    delete body;
    EXPECT_EQ(services.asked, before);
  }
  kvrxStopRuntime();
}

TEST(KvMdSweepBaseImpl, PrepareContoursNeedsEveryContour) {
  const KvGePlane plane;
  Contours none;
  const auto empty = makeSweep(plane, none, false);
  KvMdBody* body = nullptr;
  EXPECT_EQ(empty->run(body), eInvalidInput);
  EXPECT_EQ(empty->log, std::vector<std::string>());  // returned, before any step

  Contours secondEmpty;
  secondEmpty.square(0, 1);
  secondEmpty.contour({});
  const auto sweep = makeSweep(plane, secondEmpty, false);
  EXPECT_EQ(sweep->prepareContours(), eInvalidInput);
  ASSERT_EQ(sweep->m_sweepBaseData.m_contours3d.length(), 2);
  EXPECT_EQ(sweep->m_sweepBaseData.m_contours3d[0].curvesCount(), 4);
  EXPECT_EQ(sweep->m_sweepBaseData.m_contours3d[1].curvesCount(), 0);
  // The chains refer to the caller's curves.
  EXPECT_EQ(sweep->m_sweepBaseData.m_contours3d[0].getCurve(0), secondEmpty.lists[0][0]);
}

TEST(KvMdSweepBaseImpl, PrepareContoursFollowsTheExplodeFlagAndTolerance) {
  // One closed contour: a composite of a segment and a 3D polyline through four points back to
  // the segment's start.
  const KvGePlane plane;
  KvArray<KvGePoint3d> points{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  KvGeCurve3dList parts;
  parts.push_back(std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)));
  parts.push_back(std::make_shared<KvGePolyline3d>(points));
  Contours contours;
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
  curves.push_back(std::make_unique<KvGeCompositeCurve3d>(parts));
  contours.contour(std::move(curves));
  struct Case {
    bool explode;
    int32_t count;
    int32_t created;
  };
  for (const Case& c : {Case{true, 4, 3}, Case{false, 1, 0}}) {
    SCOPED_TRACE(c.explode);
    const KvGeTolerance tol{1e-9, 1e-8};
    const KvMdSweepBaseImpl::KvMdSweepBaseData data(plane, contours.lists, {0, 0, 1}, true, tol);
    RecordingSweep sweep(data);
    sweep.m_sweepBaseData.m_explodeCurves = c.explode;
    ASSERT_EQ(sweep.prepareContours(), eOk);
    const KvMdCurveChain& chain = sweep.m_sweepBaseData.m_contours3d[0];
    EXPECT_EQ(chain.curvesCount(), c.count);
    EXPECT_EQ(chain.m_createdCurves.length(), c.created);
    EXPECT_EQ(chain.m_explode, c.explode);
    EXPECT_FALSE(chain.m_ownsCurves);
    EXPECT_EQ(chain.m_chainTol.equalVector, 1e-9);
    EXPECT_EQ(chain.m_chainTol.equalPoint, 1e-8);
    EXPECT_TRUE(chain.m_closed);
    // Unexploded, the chain holds the caller's composite itself.
    if (!c.explode) EXPECT_EQ(chain.getCurve(0), contours.lists[0][0]);
  }
}

TEST(KvMdSweepBaseImpl, ValidationMessages) {
  const KvGePlane plane;
  struct Case {
    const char* what;
    std::function<void(Contours&)> make;
    bool createSolid;
    const char* message;  // empty: passes
  };
  const Case cases[] = {
      {"one open contour, solid",
       [](Contours& c) {
         c.polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
       },
       true, "Open contours cannot be extruded to solid"},
      {"one open contour, sheet",
       [](Contours& c) {
         c.polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
       },
       false, ""},
      {"closed and open, solid",
       [](Contours& c) {
         c.square(0, 1);
         c.polygon({{5, 0, 0}, {6, 0, 0}}, false);
       },
       true, "Input contours expected to be closed or open simultaneously"},
      {"closed and open, sheet",
       [](Contours& c) {
         c.square(0, 1);
         c.polygon({{5, 0, 0}, {6, 0, 0}}, false);
       },
       false, "Input contours expected to be closed or open simultaneously"},
      {"a gap in the second contour",
       [](Contours& c) {
         c.square(0, 1);
         c.contour({});
         c.owned.push_back(
             std::make_unique<KvGeLineSeg3d>(KvGePoint3d(5, 0, 0), KvGePoint3d(6, 0, 0)));
         c.owned.push_back(
             std::make_unique<KvGeLineSeg3d>(KvGePoint3d(6, 1, 0), KvGePoint3d(5, 0, 0)));
         c.lists.writableAt(1) = KvArray<KvGeCurve3d*>{c.owned[4].get(), c.owned[5].get()};
       },
       false, "Contour is not connected"},
      {"off the plane", [](Contours& c) { c.square(0, 1, 0.5); }, true, "Contour not on surface"},
      // A line has no start point to test.
      {"a contour without a start point",
       [](Contours& c) {
         std::vector<std::unique_ptr<KvGeCurve3d>> curves;
         curves.push_back(
             std::make_unique<KvGeLine3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0)));
         c.contour(std::move(curves));
       },
       false, "Contour not on surface"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Contours contours;
    c.make(contours);
    const auto sweep = makeSweep(plane, contours, c.createSolid);
    EXPECT_EQ(validationMessage(*sweep), c.message);
    // Through run the same failure comes back as its code.
    const auto running = makeSweep(plane, contours, c.createSolid);
    KvMdBody* body = nullptr;
    const KvResult code = running->run(body);
    const std::unique_ptr<KvMdBody> owned(body);
    EXPECT_EQ(code, *c.message ? eInvalidInput : eOk);
  }
}

TEST(KvMdSweepBaseImpl, AClosedContourWithAnUnboundedCurveFailsCleanly) {
  // A segment from the origin and a ray from its end along y: connected, and closed, since the
  // ray's missing end stands at the origin. Its image in the plane has no box: the run answers
  // eInvalidInput and hands out no body.
  const KvGePlane plane;
  Contours contours;
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
  curves.push_back(std::make_unique<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)));
  curves.push_back(std::make_unique<KvGeRay3d>(KvGePoint3d(1, 0, 0), KvGeVector3d(0, 1, 0)));
  contours.contour(std::move(curves));
  const auto sweep = makeSweep(plane, contours, true);
  ASSERT_EQ(sweep->prepareContours(), eOk);
  ASSERT_TRUE(sweep->m_sweepBaseData.m_contours3d[0].m_closed);
  KvMdBody* body = reinterpret_cast<KvMdBody*>(0x1);
  const auto running = makeSweep(plane, contours, true);
  EXPECT_EQ(running->run(body), eInvalidInput);
  EXPECT_EQ(body, nullptr);
  EXPECT_EQ(running->log, std::vector<std::string>(kAllSteps.begin(), kAllSteps.begin() + 3));
}

// A closed contour on a curved surface that runs off to infinity has no image in the surface's
// parameters: the projection fails and the validation reports it as a modelling failure.
TEST(KvMdSweepBaseImpl, ACurveThatCannotBeProjectedIsAModellingFailure) {
  // The cylinder of radius 1 about the line x = 1, y = 0, passing through the origin.
  const KvGeCylinder cylinder(1.0, KvGePoint3d(1, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-5.0, 5.0), 0.0,
                              2 * kBasePi);
  Contours contours;
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
  curves.push_back(std::make_unique<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 1)));
  curves.push_back(std::make_unique<KvGeRay3d>(KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1)));
  contours.contour(std::move(curves));
  const auto sweep = makeSweep(cylinder, contours, true);
  ASSERT_EQ(sweep->prepareContours(), eOk);
  ASSERT_TRUE(sweep->m_sweepBaseData.m_contours3d[0].m_connected);
  ASSERT_TRUE(sweep->m_sweepBaseData.m_contours3d[0].m_closed);
  KvResult code = eOk;
  std::string message;
  try {
    sweep->validate();
  } catch (const KvError& e) {
    code = baseCodeOf(e);
    message = e.context()->messageText().toAnsi();
  }
  EXPECT_EQ(code, eGeneralModelingFailure);
  EXPECT_EQ(message, "Curve projection failed");
  KvMdBody* body = nullptr;
  const auto running = makeSweep(cylinder, contours, true);
  EXPECT_EQ(running->run(body), eGeneralModelingFailure);
  EXPECT_EQ(body, nullptr);
}

TEST(KvMdSweepBaseImpl, OpenContoursFormOneGroupEach) {
  const KvGePlane plane;
  Contours contours;
  contours.polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
  contours.polygon({{5, 0, 0}, {6, 0, 0}}, false);
  const auto sweep = makeSweep(plane, contours, false);
  ASSERT_EQ(validationMessage(*sweep), "");
  EXPECT_FALSE(sweep->m_contoursClosed);
  ASSERT_EQ(sweep->m_contourGroups.length(), 2);
  EXPECT_EQ(sweep->m_contourGroups[0], KvArray<int32_t>{0});
  EXPECT_EQ(sweep->m_contourGroups[1], KvArray<int32_t>{1});
  EXPECT_EQ(sweep->m_contourForward, (KvArray<bool>{true, true}));
  EXPECT_FALSE(sweep->m_paramExtents.isValidExtents());
}

TEST(KvMdSweepBaseImpl, PlaneContoursPassAnywhereInThePlane) {
  // The caller's plane is bounded to [-1, 1] in u and v; the contour lies far outside that box.
  KvGePlane plane;
  plane.setEnvelope(KvGeParamInterval(-1.0, 1.0), KvGeParamInterval(-1.0, 1.0));
  Contours contours;
  contours.square(100, 101);
  const auto sweep = makeSweep(plane, contours, true);
  EXPECT_EQ(validationMessage(*sweep), "");
  EXPECT_NEAR(sweep->m_paramExtents.minPoint.x, 100.0, 1e-9);
  EXPECT_NEAR(sweep->m_paramExtents.maxPoint.y, 101.0, 1e-9);
}

TEST(KvMdSweepBaseImpl, OnOtherSurfacesOnlyTheFirstStartPointIsTested) {
  const KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-5.0, 5.0), 0.0,
                              2 * kBasePi);
  Contours firstOn;
  firstOn.polygon({{1, 0, 0}, {1, 0, 1}}, false);
  firstOn.polygon({{3, 0, 0}, {3, 0, 1}}, false);
  EXPECT_EQ(validationMessage(*makeSweep(cylinder, firstOn, false)), "");
  Contours firstOff;
  firstOff.polygon({{3, 0, 0}, {3, 0, 1}}, false);
  firstOff.polygon({{1, 0, 0}, {1, 0, 1}}, false);
  EXPECT_EQ(validationMessage(*makeSweep(cylinder, firstOff, false)), "Contour not on surface");
}

TEST(KvMdSweepBaseImpl, NestedContoursGroupOuterFirst) {
  const KvGePlane plane;
  struct Case {
    const char* what;
    bool innerFirst;
    bool innerCcw;
  };
  const Case cases[] = {{"outer given first, same sense", false, true},
                        {"inner given first, same sense", true, true},
                        {"inner running the other way", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Contours contours;
    if (c.innerFirst) contours.square(1, 2, 0.0, c.innerCcw);
    contours.square(0, 3);
    if (!c.innerFirst) contours.square(1, 2, 0.0, c.innerCcw);
    const int32_t outer = c.innerFirst ? 1 : 0;
    const int32_t inner = 1 - outer;
    const auto sweep = makeSweep(plane, contours, true);
    ASSERT_EQ(validationMessage(*sweep), "");
    ASSERT_EQ(sweep->m_contourGroups.length(), 1);
    EXPECT_EQ(sweep->m_contourGroups[0], (KvArray<int32_t>{outer, inner}));
    // A hole's loop runs against the outer one: the same sense needs reversing.
    EXPECT_TRUE(sweep->m_contourForward[outer]);
    EXPECT_EQ(sweep->m_contourForward[inner], !c.innerCcw);
    ASSERT_EQ(sweep->m_groupExtents.length(), 2);
    EXPECT_NEAR(sweep->m_groupExtents[0].minPoint.x, 0.0, 1e-9);
    EXPECT_NEAR(sweep->m_groupExtents[0].maxPoint.x, 3.0, 1e-9);
    EXPECT_FALSE(sweep->m_groupExtents[1].isValidExtents());
    EXPECT_NEAR(sweep->m_paramExtents.maxPoint.y, 3.0, 1e-9);
  }
}

TEST(KvMdSweepBaseImpl, NestingCountsAStartWithinAMicronOfTheOuterAsTouching) {
  // The nesting tolerance is at least 1e-6 whatever the sweep's own point tolerance: a contour
  // starting 5e-7 inside another is not its hole.
  const KvGePlane plane;
  Contours contours;
  contours.square(0, 3);
  contours.square(5e-7, 2);
  const auto sweep = makeSweep(plane, contours, true);
  validationMessage(*sweep);
  EXPECT_EQ(sweep->m_contourGroups.length(), 2);
}

TEST(KvMdSweepBaseImpl, DirectionAgainstTheNormalReversesTheContours) {
  const KvGePlane plane;  // normal +z
  struct Case {
    const char* what;
    KvGeVector3d direction;
    bool ccwForward;
  };
  const Case cases[] = {{"along the normal", {0, 0, 1}, true},
                        {"no direction (a sweep)", {0, 0, 0}, true},
                        {"against the normal", {0, 0, -1}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool ccw : {true, false}) {
      Contours contours;
      contours.square(0, 1, 0.0, ccw);
      const auto sweep = makeSweep(plane, contours, true, c.direction);
      ASSERT_EQ(validationMessage(*sweep), "");
      EXPECT_EQ(sweep->m_contourForward[0], ccw == c.ccwForward);
    }
  }
}

TEST(KvMdSweepBaseImpl, AnEmptyFirstChainMeetsTheChecksInTheirOrder) {
  // Filling never leaves a chain empty; a derived operation that empties one still meets the
  // checks in their fixed order: closedness alike, solid from open contours, then emptiness.
  const KvGePlane plane;
  struct Case {
    const char* what;
    bool closedSecond;  // a second contour, closed or open
    bool withSecond;
    bool createSolid;
    const char* message;
  };
  const Case cases[] = {
      {"beside a closed contour", true, true, false,
       "Input contours expected to be closed or open simultaneously"},
      {"alone, solid", false, false, true, "Open contours cannot be extruded to solid"},
      {"alone, sheet", false, false, false, "Empty contours"},
      {"beside an open contour, sheet", false, true, false, "Empty contours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Contours contours;
    contours.square(0, 1);
    if (c.withSecond) {
      if (c.closedSecond)
        contours.square(5, 6);
      else
        contours.polygon({{5, 0, 0}, {6, 0, 0}}, false);
    }
    const auto sweep = makeSweep(plane, contours, c.createSolid);
    ASSERT_EQ(sweep->prepareContours(), eOk);
    sweep->m_sweepBaseData.m_contours3d.writableAt(0) = KvMdCurveChain();
    std::string message;
    try {
      sweep->validate();
    } catch (const KvError& e) {
      EXPECT_EQ(baseCodeOf(e), eInvalidInput);
      message = e.context()->messageText().toAnsi();
    }
    EXPECT_EQ(message, c.message);
  }
  // No chain at all: nothing to compare, the contours are empty.
  Contours one;
  one.square(0, 1);
  const auto sweep = makeSweep(plane, one, true);
  std::string message;
  try {
    sweep->validate();
  } catch (const KvError& e) {
    message = e.context()->messageText().toAnsi();
  }
  EXPECT_EQ(message, "Empty contours");
}

}  // namespace kvmdsweepbaseimpltest
