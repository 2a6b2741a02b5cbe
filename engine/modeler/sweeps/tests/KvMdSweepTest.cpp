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
#include "KvMdOptionRecords.h"
#include "KvMdReplaySweep.h"
#include "KvMdSweep.h"
#include "KvMdSweepImpl.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"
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
  EXPECT_EQ(sweep.checkAccuracy(0, 3, 20, true, &messages, &failures), 0);
  EXPECT_TRUE(failures.isEmpty());
  EXPECT_TRUE(messages.isEmpty());
}

}  // namespace kvmdsweeptest
