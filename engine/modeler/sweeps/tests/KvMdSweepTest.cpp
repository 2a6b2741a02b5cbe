#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvMdBodyMeasures.h"
#include "KvMdCheckingServices.h"
#include "KvMdOptionRecords.h"
#include "KvMdReplaySweep.h"
#include "KvMdSweep.h"
#include "KvMdSweepImpl.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyValidationError.h"
#include "KvReplayManager.h"
#include "KvReplayTestListener.h"
#include "KvRxRuntime.h"

namespace kvmdsweeptest {

namespace {

constexpr double kPi = std::numbers::pi;
const KvGeTolerance kSweepTol{1e-6, 1e-6};

// A sweep whose side faces are set by the test, as the body's assembly would leave them: one
// section per entry of faces, each [contour][curve].
class AccuracySweep : public KvMdSweepImpl {
 public:
  AccuracySweep(const KvMdSweepBaseData& data, const KvArray<KvGeCurve3d*>& path,
                const KvMdSweepSettings& settings)
      : KvMdSweepImpl(data, path, settings) {
    if (prepareContours() != eOk) throw KvError(eInvalidInput);
    m_contourCount = m_sweepBaseData.m_contours3d.length();
  }
  // surfaces[section][contour][curve], taken over by the faces made for them.
  void setSideSurfaces(const std::vector<std::vector<std::vector<KvGeSurface*>>>& surfaces) {
    m_sectionTopology.resize(static_cast<int32_t>(surfaces.size()));
    for (size_t r = 0; r < surfaces.size(); ++r) {
      KvMdSweepSectionTopology& section = m_sectionTopology.writableAt(int32_t(r));
      for (const std::vector<KvGeSurface*>& contour : surfaces[r]) {
        KvArray<KvMdFace*> faces;
        for (KvGeSurface* surface : contour)
          faces.pushBack(surface ? m_factory->createFace(surface, false) : nullptr);
        section.sideFaces.pushBack(faces);
      }
    }
  }

 protected:
  KvResult checkInput() override { return eOk; }
  KvResult createShells() override { return eOk; }
  KvResult createFaces() override { return eOk; }
  KvMdBody* assembleBody() override { return nullptr; }
};

struct Curves {
  std::vector<std::unique_ptr<KvGeCurve3d>> owned;
  KvGeCurve3d* add(KvGeCurve3d* curve) {
    owned.emplace_back(curve);
    return curve;
  }
};

// The unit circle in z = 0 about the origin, and the cylinder it sweeps along z over [0, 3].
KvGeCurve3d* unitCircle(Curves& curves) {
  return curves.add(new KvGeCircArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0));
}
KvGeSurface* unitCylinder() {
  return new KvGeCylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          KvGeParamInterval(0.0, 3.0), 0.0, 2.0 * kPi);
}

// A contour of two curves in z = 0: half an ellipse (radii 2 and 1) from (2, 0) to (-2, 0) and
// the line closing it. Its side surfaces: a cylinder of radius 2 for the half ellipse, whose
// circular isolines cannot carry it, and a plane for the line, which is straight and passes.
struct HalfEllipse {
  Curves curves;
  KvArray<KvArray<KvGeCurve3d*>> contours;
  KvArray<KvGeCurve3d*> path;
  HalfEllipse() {
    KvArray<KvGeCurve3d*> contour;
    contour.pushBack(curves.add(new KvGeEllipArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0),
                                                   KvGeVector3d(0, 1, 0), 2.0, 1.0, 0.0, kPi)));
    contour.pushBack(curves.add(new KvGeLineSeg3d(KvGePoint3d(-2, 0, 0), KvGePoint3d(2, 0, 0))));
    contours.pushBack(contour);
    path.pushBack(curves.add(new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 3))));
  }
  static std::vector<KvGeSurface*> sideSurfaces() {
    return {new KvGeCylinder(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                             KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 3.0), 0.0, kPi),
            new KvGePlane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0))};
  }
};

struct Report {
  int32_t code = -1;
  std::vector<std::string> messages;
  std::vector<std::unique_ptr<KvGeCurve3d>> failures;
};

Report check(const KvMdSweepImpl& sweep, int32_t n, bool reportClosed, bool withLists = true) {
  Report report;
  KvArray<KvString> messages;
  KvArray<KvGeCurve3d*> failures;
  report.code = sweep.checkAccuracy(0, n, 20, reportClosed, withLists ? &messages : nullptr,
                                    withLists ? &failures : nullptr);
  for (const KvString& text : messages)
    report.messages.push_back(text.toAnsi());
  for (KvGeCurve3d* curve : failures)
    report.failures.emplace_back(curve);
  return report;
}

}  // namespace

TEST(KvMdSweepAccuracy, NamesClosedSideSurfacesByContourCurveAndSection) {
  Curves curves;
  KvArray<KvArray<KvGeCurve3d*>> contours;
  contours.pushBack(KvArray<KvGeCurve3d*>());
  contours.writableAt(0).pushBack(unitCircle(curves));
  KvArray<KvGeCurve3d*> path;
  path.pushBack(curves.add(new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 3))));
  path.pushBack(curves.add(new KvGeLineSeg3d(KvGePoint3d(0, 0, 3), KvGePoint3d(0, 0, 6))));
  const KvMdSweepSettings settings(kSweepTol);
  const KvMdSweepImpl::KvMdSweepBaseData data(KvGePlane(), contours, KvGeVector3d(0, 0, 0), true,
                                              kSweepTol);
  AccuracySweep sweep(data, path, settings);
  sweep.setSideSurfaces({{{unitCylinder()}}, {{unitCylinder()}}});

  struct Case {
    const char* name;
    bool reportClosed;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"reported",
       true,
       {"Side surface 0 0 of seg 0 is closed\n", "Side surface 0 0 of seg 1 is closed\n"}},
      {"not asked for", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cylinder's circles carry the circle: every row passes, so no summary follows.
    const Report report = check(sweep, 4, c.reportClosed);
    EXPECT_EQ(report.code, 0);
    EXPECT_EQ(report.messages, c.messages);
    EXPECT_TRUE(report.failures.empty());
  }
}

TEST(KvMdSweepAccuracy, ARowFailsWhenAnyOfItsCurvesFailsNotOnlyTheLast) {
  // The half ellipse is the first curve of each row and the straight line, which always matches,
  // the last: a row taken by its last record would pass.
  HalfEllipse input;
  const KvMdSweepSettings settings(kSweepTol);
  const KvMdSweepImpl::KvMdSweepBaseData data(KvGePlane(), input.contours, KvGeVector3d(0, 0, 0),
                                              true, kSweepTol);
  AccuracySweep sweep(data, input.path, settings);
  sweep.setSideSurfaces({{HalfEllipse::sideSurfaces()}});

  const Report report = check(sweep, 3, false);
  EXPECT_EQ(report.code, 3);
  ASSERT_EQ(report.messages.size(), 1u);
  const std::string& text = report.messages[0];
  EXPECT_EQ(text.rfind("Isolines check: 0/3\nWorst divergence: ", 0), 0u) << text;
  // Worst and average in the "%E" form: a mantissa with six decimals and a signed exponent.
  double worst = 0.0, average = 0.0;
  char tail = 0;
  ASSERT_EQ(
      std::sscanf(text.c_str(), "Isolines check: 0/3\nWorst divergence: %lE\nAve divergence: %lE%c",
                  &worst, &average, &tail),
      3)
      << text;
  EXPECT_EQ(tail, '\n');
  const std::regex form(
      "Isolines check: 0/3\nWorst divergence: [0-9]\\.[0-9]{6}E[+-][0-9]{2}\n"
      "Ave divergence: [0-9]\\.[0-9]{6}E[+-][0-9]{2}\n");
  EXPECT_TRUE(std::regex_match(text, form)) << text;
  EXPECT_GT(worst, kSweepTol.equalPoint);
  // Three rows of two records, the straight ones with no divergence: the average is at most half
  // the worst.
  EXPECT_GT(average, 0.0);
  EXPECT_LE(average, worst / 2.0 + 1e-15);
  // One isoline per row, from the ellipse's record; the line gives none.
  EXPECT_EQ(report.failures.size(), 3u);
  for (const auto& curve : report.failures)
    EXPECT_NE(curve, nullptr);
}

TEST(KvMdSweepAccuracy, WithoutListsOnlyTheCodeComesBack) {
  HalfEllipse input;
  const KvMdSweepSettings settings(kSweepTol);
  const KvMdSweepImpl::KvMdSweepBaseData data(KvGePlane(), input.contours, KvGeVector3d(0, 0, 0),
                                              true, kSweepTol);
  AccuracySweep sweep(data, input.path, settings);
  sweep.setSideSurfaces({{HalfEllipse::sideSurfaces()}});
  // The failed isolines stay with the records and go with them.
  EXPECT_EQ(check(sweep, 3, true, false).code, 3);
}

TEST(KvMdSweepAccuracy, NoSectionsNoRowsNothingToReport) {
  HalfEllipse input;
  const KvMdSweepSettings settings(kSweepTol);
  const KvMdSweepImpl::KvMdSweepBaseData data(KvGePlane(), input.contours, KvGeVector3d(0, 0, 0),
                                              true, kSweepTol);
  AccuracySweep sweep(data, input.path, settings);
  const Report report = check(sweep, 3, true);
  EXPECT_EQ(report.code, 0);
  EXPECT_TRUE(report.messages.empty());
  EXPECT_TRUE(report.failures.empty());
}

TEST(KvMdSweepAccuracy, BrokenStateRaises) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::vector<KvGeSurface*>>> (*surfaces)();
    KvResult code;
  };
  const Case cases[] = {
      {"a section without the contour",
       [] { return std::vector<std::vector<std::vector<KvGeSurface*>>>{{}}; }, eInvalidIndex},
      {"a contour short of a curve",
       [] { return std::vector<std::vector<std::vector<KvGeSurface*>>>{{{unitCylinder()}}}; },
       eInvalidIndex},
      {"a missing side face",
       [] {
         return std::vector<std::vector<std::vector<KvGeSurface*>>>{{{unitCylinder(), nullptr}}};
       },
       eNullObjectPointer},
      {"too few samples",
       [] {
         return std::vector<std::vector<std::vector<KvGeSurface*>>>{{HalfEllipse::sideSurfaces()}};
       },
       eInvalidInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HalfEllipse input;
    const KvMdSweepSettings settings(kSweepTol);
    const KvMdSweepImpl::KvMdSweepBaseData data(KvGePlane(), input.contours, KvGeVector3d(0, 0, 0),
                                                true, kSweepTol);
    AccuracySweep sweep(data, input.path, settings);
    sweep.setSideSurfaces(c.surfaces());
    KvResult raised = eOk;
    try {
      check(sweep, c.code == eInvalidInput ? 1 : 3, false);
    } catch (const KvError& e) {
      // An error with a text of its own carries its code one level down.
      const auto& previous = e.context()->previous();
      raised = previous ? previous->resultCode() : e.resultCode();
    }
    EXPECT_EQ(raised, c.code);
  }
}

namespace {

// An open contour (one line in z = 0) along a line: validation refuses it as a solid, so the run
// ends with eInvalidInput whatever the later steps do.
struct OpenLine {
  Curves curves;
  KvArray<KvArray<KvGeCurve3d*>> contours;
  KvArray<KvGeCurve3d*> path;
  OpenLine() {
    contours.pushBack(KvArray<KvGeCurve3d*>());
    contours.writableAt(0).pushBack(
        curves.add(new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0))));
    path.pushBack(curves.add(new KvGeLineSeg3d(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 2))));
  }
};

class SweepRecording : public ::testing::Test, public KvReplayTestListener {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    saved_ = ReplayManager::instance().settings();
    ReplayManager::instance().setListener(this);
    ReplayManager::Settings settings;
    settings.enabled = true;
    settings.depthMax = 1;
    ReplayManager::instance().configure(settings);
  }
  void TearDown() override {
    ReplayManager::instance().setListener(nullptr);
    ReplayManager::instance().configure(saved_);
    kvrxStopRuntime();
  }
  void inputRecord(const KvReplay::Operator& op, const std::string&) override {
    inputs.push_back(op.name().toAnsi());
    if (const auto* s = dynamic_cast<const KvMdReplaySweep*>(&op)) {
      inputCode = s->code();
      inputContours = s->contours().length();
      inputPath = s->path().length();
      inputSolid = s->settings.createSolid;
      inputTolerance = s->settings.tolerance.equalPoint;
      inputSamples = {s->nSlice, s->nPoint};
      inputValidSurfClosed = s->validSurfClosed;
    }
  }
  void outputRecord(const KvReplay::Operator& op, const std::string&) override {
    outputs.push_back(op.name().toAnsi());
    if (const auto* s = dynamic_cast<const KvMdReplaySweep*>(&op)) {
      outputCode = s->code();
      outputBody = s->body();
      outputOwnsBody = s->ownsBody();
    }
  }

  std::vector<std::string> inputs, outputs;
  int32_t inputCode = -1, outputCode = -1, inputContours = -1, inputPath = -1;
  std::pair<int32_t, int32_t> inputSamples{-1, -1};
  bool inputSolid = false, inputValidSurfClosed = true, outputOwnsBody = true;
  double inputTolerance = 0.0;
  const KvMdBody* outputBody = reinterpret_cast<const KvMdBody*>(1);

 private:
  KvFakeSystemServices services_;
  ReplayManager::Settings saved_;
};

}  // namespace

TEST_F(SweepRecording, TheRecordBeginsWithTheInputsAndEndsWithTheRun) {
  OpenLine input;
  KvMdSweepSettings settings(kSweepTol);
  KvMdSweep sweep(KvGePlane(), input.contours, input.path, settings);
  // Begun by the construction, not ended yet.
  EXPECT_EQ(inputs, std::vector<std::string>{"Sweep"});
  EXPECT_TRUE(outputs.empty());
  EXPECT_EQ(inputCode, 255);
  EXPECT_EQ(inputContours, 1);
  EXPECT_EQ(inputPath, 1);
  EXPECT_TRUE(inputSolid);
  EXPECT_EQ(inputTolerance, kSweepTol.equalPoint);
  EXPECT_EQ(inputSamples, std::make_pair(0, 0));
  EXPECT_FALSE(inputValidSurfClosed);

  KvMdBody* made = reinterpret_cast<KvMdBody*>(1);
  EXPECT_EQ(sweep.run(made), eInvalidInput);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(outputs, std::vector<std::string>{"Sweep"});
  EXPECT_EQ(outputCode, int32_t(eInvalidInput));
  EXPECT_EQ(outputBody, nullptr);
  EXPECT_FALSE(outputOwnsBody);

  // The record is over: a second run answers without recording again.
  EXPECT_EQ(sweep.run(made), eInvalidInput);
  EXPECT_EQ(inputs.size(), 1u);
  EXPECT_EQ(outputs.size(), 1u);
}

TEST_F(SweepRecording, AnInputTheSweepRefusesRecordsNothing) {
  struct Case {
    const char* name;
    bool emptyPath;
    KvResult code;
  };
  const Case cases[] = {
      {"no path", true, eInvalidIndex},
      {"a null path curve", false, eInvalidInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inputs.clear();
    OpenLine input;
    KvArray<KvGeCurve3d*> path;
    if (!c.emptyPath) path.pushBack(nullptr);
    KvResult raised = eOk;
    try {
      KvMdSweep sweep(KvGePlane(), input.contours, path, KvMdSweepSettings(kSweepTol));
    } catch (const KvError& e) {
      raised = e.resultCode();
    }
    EXPECT_EQ(raised, c.code);
    EXPECT_TRUE(inputs.empty());
  }
}

TEST_F(SweepRecording, ASweepNeverRunStillLeavesTheRecorderFree) {
  OpenLine input;
  { KvMdSweep unrun(KvGePlane(), input.contours, input.path, KvMdSweepSettings(kSweepTol)); }
  // Had the abandoned record stayed on the stack, the depth limit of one would refuse this one.
  KvMdSweep next(KvGePlane(), input.contours, input.path, KvMdSweepSettings(kSweepTol));
  KvMdBody* made = nullptr;
  next.run(made);
  EXPECT_EQ(inputs.size(), 2u);
  EXPECT_EQ(outputs, std::vector<std::string>{"Sweep"});
}

TEST(KvMdSweep, KeepsItsOwnSettingsAndSurface) {
  OpenLine input;
  auto settings = std::make_unique<KvMdSweepSettings>(kSweepTol);
  // An origin on the path makes the input check read the settings when the sweep runs.
  settings->setOriginPath(KvGePoint3d(0, 0, 1));
  auto plane = std::make_unique<KvGePlane>();
  KvMdSweep sweep(*plane, input.contours, input.path, *settings);
  settings.reset();
  plane.reset();
  KvMdBody* made = nullptr;
  // Open contours cannot be extruded to solid.
  EXPECT_EQ(sweep.run(made), eInvalidInput);
  EXPECT_EQ(made, nullptr);
}

TEST(KvMdSweep, TheAccuracyCheckEmptiesTheFailureListFirst) {
  OpenLine input;
  KvMdSweep sweep(KvGePlane(), input.contours, input.path, KvMdSweepSettings(kSweepTol));
  KvMdBody* made = nullptr;
  sweep.run(made);
  // The curve listed before is the caller's: it is dropped from the list, not deleted.
  KvGeLineSeg3d earlier(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1));
  KvArray<KvGeCurve3d*> failures;
  failures.pushBack(&earlier);
  KvArray<KvString> messages;
  // A run that built no side faces has no rows to judge.
  EXPECT_EQ(sweep.query(0, 3, 20, true, &messages, &failures), 0);
  EXPECT_TRUE(failures.isEmpty());
  EXPECT_TRUE(messages.isEmpty());
}

namespace {

const KvGeTolerance kRunTol{1e-10, 1e-10};

// Contours in z = 0 about the origin and a path from the origin, owned together.
struct RunInput {
  Curves curves;
  KvArray<KvArray<KvGeCurve3d*>> contours;
  KvArray<KvGeCurve3d*> path;
  void contour(std::vector<KvGeCurve3d*> list) {
    contours.pushBack(KvArray<KvGeCurve3d*>());
    for (KvGeCurve3d* curve : list)
      contours.writableAt(contours.length() - 1).pushBack(curves.add(curve));
  }
  void polylinePath(const std::vector<KvGePoint3d>& points, bool close) {
    const size_t n = points.size();
    for (size_t i = 0; i + 1 < n + (close ? 1 : 0); ++i)
      path.pushBack(curves.add(new KvGeLineSeg3d(points[i], points[(i + 1) % n])));
  }
};

RunInput circleAlong(double r, const std::vector<KvGePoint3d>& path) {
  RunInput input;
  input.contour({new KvGeCircArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), r)});
  input.polylinePath(path, false);
  return input;
}

RunInput squareAlongClosedSquare() {
  RunInput input;
  const KvGePoint3d p[4] = {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}};
  input.contour({new KvGeLineSeg3d(p[0], p[1]), new KvGeLineSeg3d(p[1], p[2]),
                 new KvGeLineSeg3d(p[2], p[3]), new KvGeLineSeg3d(p[3], p[0])});
  input.polylinePath({{0, 0, 0}, {0, 0, 4}, {4, 0, 4}, {4, 0, 0}}, true);
  return input;
}

// An ellipse (radii 1 and 0.5) along 3 units of z: its side surface is a NURBS approximation.
RunInput ellipseAlongALine() {
  RunInput input;
  input.contour({new KvGeEllipArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0),
                                    KvGeVector3d(0, 1, 0), 1.0, 0.5, 0.0, 2 * kPi)});
  input.polylinePath({{0, 0, 0}, {0, 0, 3}}, false);
  return input;
}

KvMdSweepSettings runSettings(const KvGeTolerance& tol) {
  KvMdSweepSettings settings(tol);
  settings.setOriginContour(KvGePoint3d(0, 0, 0));
  return settings;
}

bool nearRelative(double got, double want, double relative) {
  return std::fabs(got - want) <= relative * std::max(1.0, std::fabs(want));
}

std::vector<std::string> texts(const KvArray<KvString>& list) {
  std::vector<std::string> out;
  for (const KvString& text : list)
    out.push_back(text.toAnsi());
  return out;
}

class SweepRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    kvmdInstallCheckingServices();
  }
  void TearDown() override { kvrxStopRuntime(); }

 private:
  KvFakeSystemServices services_;
};

}  // namespace

TEST_F(SweepRun, KnownSweepsThroughTheFacadeValidateAndCarryTheirContours) {
  const double r = 0.5;
  const double L = 3.0;
  struct Case {
    const char* name;
    std::function<RunInput()> make;
    double volume, area;
    // What the check names with closed surfaces reported: one per cylinder, by contour, curve
    // and path curve.
    std::vector<std::string> closed;
  };
  const std::vector<Case> cases = {
      {"circle along a line",
       [&] {
         return circleAlong(r, {{0, 0, 0}, {0, 0, L}});
       },
       kPi * r * r * L,
       2 * kPi * r * (r + L),
       {"Side surface 0 0 of seg 0 is closed\n"}},
      {"circle along two lines at a right angle",
       [&] {
         return circleAlong(r, {{0, 0, 0}, {0, 0, L}, {L, 0, L}});
       },
       2 * kPi * r * r * L,
       2 * kPi * r * (r + 2 * L),
       {"Side surface 0 0 of seg 0 is closed\n", "Side surface 0 0 of seg 1 is closed\n"}},
      {"unit square along a closed square path", squareAlongClosedSquare, 16.0, 64.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunInput input = c.make();
    KvMdSweep sweep(KvGePlane(), input.contours, input.path, runSettings(kRunTol));
    KvMdBody* made = nullptr;
    ASSERT_EQ(sweep.run(made), eOk);
    const std::unique_ptr<KvMdBody> body(made);
    ASSERT_NE(body, nullptr);
    KvArray<KvMdTopologyValidationError> errors;
    EXPECT_TRUE(
        body->validate(KvMdValidatorOptions().setSolidBody().setTolerance(kRunTol), &errors));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_PRED3(nearRelative, kvmdtest::bodyVolume(*body), c.volume, 1e-9);
    EXPECT_PRED3(nearRelative, kvmdtest::bodyArea(*body), c.area, 1e-9);

    for (const bool reportClosed : {false, true}) {
      SCOPED_TRACE(reportClosed ? "closed surfaces reported" : "closed surfaces not reported");
      KvArray<KvString> messages;
      KvArray<KvGeCurve3d*> failures;
      // Every isoline row carries the contour: nothing to summarise, nothing failed.
      EXPECT_EQ(sweep.query(0, 4, 20, reportClosed, &messages, &failures), 0);
      EXPECT_EQ(texts(messages), reportClosed ? c.closed : std::vector<std::string>{});
      EXPECT_TRUE(failures.isEmpty());
    }
  }
}

TEST_F(SweepRun, TheAccuracyReportOfARealSweepFollowsItsTargetAccuracy) {
  struct Case {
    const char* name;
    KvGeTolerance tol;
    int32_t code;
    int32_t failures;
  };
  // The NURBS side surface carries the ellipse to 1e-6, not to 1e-10.
  const Case cases[] = {
      {"target 1e-6 reached", {1e-6, 1e-6}, 0, 0},
      {"target 1e-10 missed", {1e-10, 1e-10}, 3, 5},
  };
  const std::regex summary(
      "Isolines check: 0/5\nWorst divergence: [0-9]\\.[0-9]{6}E[+-][0-9]{2}\n"
      "Ave divergence: [0-9]\\.[0-9]{6}E[+-][0-9]{2}\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunInput input = ellipseAlongALine();
    KvMdSweep sweep(KvGePlane(), input.contours, input.path, runSettings(c.tol));
    KvMdBody* made = nullptr;
    ASSERT_EQ(sweep.run(made), eOk);
    const std::unique_ptr<KvMdBody> body(made);
    KvArray<KvString> messages;
    KvArray<KvGeCurve3d*> failures;
    EXPECT_EQ(sweep.query(0, 5, 20, true, &messages, &failures), c.code);
    std::vector<std::unique_ptr<KvGeCurve3d>> owned;
    for (KvGeCurve3d* curve : failures)
      owned.emplace_back(curve);
    EXPECT_EQ(failures.length(), c.failures);
    for (const auto& curve : owned)
      EXPECT_NE(curve, nullptr);
    const std::vector<std::string> got = texts(messages);
    // The ellipse's side surface closes round the contour.
    ASSERT_EQ(got.size(), c.code == 0 ? 1u : 2u);
    EXPECT_EQ(got[0], "Side surface 0 0 of seg 0 is closed\n");
    if (c.code != 0) EXPECT_TRUE(std::regex_match(got[1], summary)) << got[1];
  }
}

}  // namespace kvmdsweeptest
