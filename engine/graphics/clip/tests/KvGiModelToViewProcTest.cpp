// The model-to-view processor's transforms, deviations and clip status, held against matrices,
// chord heights and points worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiClipBoundary.h"
#include "KvGiClippedGeometryConnectorImpl.h"
#include "KvGiConveyorContext.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiOrthoClipperExImpl.h"
#include "KvGiXformImpl.h"
#include "KvGiPipelineTestSupport.h"

namespace kvgimodeltoviewproctest {

namespace {

using kvgi_pipeline_test::Primitive;
using kvgi_pipeline_test::Sink;

// A base deviation that answers one value and records where it was asked.
class RecordingDeviation : public KvGiDeviation {
 public:
  explicit RecordingDeviation(double value) : value_(value) {}
  double deviation(int32_t kind, const KvGePoint3d& point) const override {
    kinds.push_back(kind);
    points.push_back(point);
    return value_;
  }
  mutable std::vector<int32_t> kinds;
  mutable std::vector<KvGePoint3d> points;

 private:
  double value_;
};

// A processor bound to a context, drawing into a sink through an entry at its model input.
struct ProcessorRig {
  ProcessorRig() : proc(KvRxObjectImpl<KvGiModelToViewProcImpl>::createObject()) {
    proc->setDrawContext(&context);
    proc->output().attachDestination(sink);
    proc->modelInput().attachSource(entry);
  }
  ~ProcessorRig() {
    proc->modelInput().detachSource(entry);
    proc->setDrawContext(nullptr);
  }
  KvGiConveyorGeometry& in() { return entry.destination(); }
  kvgi_pipeline_test::Context context;
  Sink sink;
  KvGiConveyorEntryPoint entry;
  KvSmartPtr<KvGiModelToViewProcImpl> proc;
};

KvGiClipBoundary processorBox(double x0, double y0, double x1, double y1) {
  KvGiClipBoundary b;
  b.points.pushBack(KvGePoint2d(x0, y0));
  b.points.pushBack(KvGePoint2d(x1, y1));
  return b;
}

bool processorNear(const KvGeMatrix3d& a, const KvGeMatrix3d& b, double tol = 1e-9) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::fabs(a.entry[i][j] - b.entry[i][j]) > tol) return false;
  return true;
}

bool processorNear(const KvGePoint3d& a, const KvGePoint3d& b, double tol = 1e-9) {
  return (a - b).length() <= tol;
}

struct ProcessorDeviationCase {
  const char* what;
  KvGeMatrix3d worldToEye;
  KvGeMatrix3d model;
  double deviation;
};

// While a boundary clips, the clipper tessellates what it must cut by the eye deviation, which
// asks the view's deviation at the world point: every chord keeps within it.
TEST(ModelToViewProc, TheClipperTessellatesByTheEyeDeviationOfTheView) {
  // Translations are made by a class of the graphics interface module.
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  const KvGeMatrix3d shift = KvGeMatrix3d::translationMatrix(KvGeVector3d(5, -3, 0));
  const KvGeMatrix3d twice = KvGeMatrix3d::uniformScaleMatrix(2.0);
  const ProcessorDeviationCase cases[] = {
      {"plain view, coarse", KvGeMatrix3d::kIdentity, KvGeMatrix3d::kIdentity, 0.2},
      {"plain view, fine", KvGeMatrix3d::kIdentity, KvGeMatrix3d::kIdentity, 0.002},
      {"shifted eye, coarse", shift, KvGeMatrix3d::kIdentity, 0.2},
      {"shifted eye, model level scaling by 2, fine", shift, twice, 0.002},
  };
  size_t coarsePoints = 0;
  for (const ProcessorDeviationCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessorRig rig;
    RecordingDeviation view(c.deviation);
    rig.proc->assignDeviation(&view);
    rig.proc->setAnalyticClipping(false);
    rig.proc->setWorldToEyeTransform(c.worldToEye);
    rig.proc->pushModelTransform(c.model);
    // The box's corner at the circle's centre: a quarter of it stays.
    KvGiClipBoundary box = processorBox(0, 0, 4, 4);
    rig.proc->pushClipBoundary(&box, nullptr);
    const KvGePoint3d centre(0, 0, 0);
    const double radius = 1.0;
    rig.in().circleProc(centre, radius, KvGeVector3d::kZAxis, nullptr);

    // Asked for circles at the circle's centre in the world.
    const KvGePoint3d worldCentre = c.model * centre;
    bool askedAtCentre = false;
    for (size_t i = 0; i < view.points.size(); ++i)
      askedAtCentre =
          askedAtCentre || (view.kinds[i] == 0 && processorNear(view.points[i], worldCentre));
    EXPECT_TRUE(askedAtCentre) << view.points.size() << " questions";

    // In eye space the circle has the world's radius around the eye centre.
    const KvGePoint3d eyeCentre = c.worldToEye * worldCentre;
    const double eyeRadius = radius * c.model.largestAxisScale();
    size_t points = 0;
    for (const Primitive& p : rig.sink.out) {
      ASSERT_EQ(p.kind, "polyline");
      for (size_t i = 0; i < p.points.size(); ++i) {
        const KvGeVector3d off = p.points[i] - eyeCentre;
        EXPECT_LE(off.length(), eyeRadius + 1e-9);
        // What is left lies in the box's quarter.
        EXPECT_GE(off.x, -1e-9);
        EXPECT_GE(off.y, -1e-9);
        if (i == 0) continue;
        const KvGePoint3d mid = p.points[i - 1] + (p.points[i] - p.points[i - 1]).times(0.5);
        EXPECT_GE((mid - eyeCentre).length(), eyeRadius - c.deviation - 1e-9);
      }
      points += p.points.size();
    }
    EXPECT_GE(points, 3u);
    if (c.deviation > 0.1) coarsePoints = points;
    if (c.deviation < 0.01) EXPECT_GT(points, 2 * coarsePoints);
    rig.proc->popClipBoundary();
    rig.proc->popModelTransform();
  }
}

// A fresh processor's world deviation answers 0.0; one given replaces it until fixed values come.
TEST(ModelToViewProc, TheWorldDeviationIsTheOneGivenOrAnswersZero) {
  ProcessorRig rig;
  RecordingDeviation view(0.7);
  const KvGePoint3d p(1, 2, 3);
  enum Step { kFresh, kGiven, kValues, kGivenAgain, kNone };
  struct Row {
    Step step;
    bool isView;
    double answer;
  };
  const Row rows[] = {{kFresh, false, 0.0},
                      {kGiven, true, 0.7},
                      {kValues, false, 0.0},
                      {kGivenAgain, true, 0.7},
                      {kNone, false, 0.0}};
  KvArray<double> values;
  for (int i = 0; i < 5; ++i)
    values.append(0.25);
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.step));
    if (r.step == kGiven || r.step == kGivenAgain) rig.proc->assignDeviation(&view);
    if (r.step == kValues) rig.proc->assignDeviationValues(values);
    if (r.step == kNone) rig.proc->assignDeviation(nullptr);
    const KvGiDeviation* world = rig.proc->worldDeviation();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world == &view, r.isView);
    for (int32_t kind = 0; kind < 5; ++kind)
      EXPECT_EQ(world->deviation(kind, p), r.answer);
  }
}

// Model-to-eye is the world-to-eye transform after the model level; eye-to-model its inverse.
TEST(ModelToViewProc, ModelToEyeAndBackFollowTheViewAndTheModelLevels) {
  // Translations are made by a class of the graphics interface module.
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  ProcessorRig rig;
  KvGiModelToViewProcImpl& proc = *rig.proc;
  EXPECT_TRUE(proc.hasNoModelTransform());
  EXPECT_TRUE(processorNear(proc.modelToEye(), KvGeMatrix3d::kIdentity));
  EXPECT_TRUE(processorNear(proc.eyeToModel(), KvGeMatrix3d::kIdentity));

  const KvGeMatrix3d view = KvGeMatrix3d::rotationMatrix(0.4, KvGeVector3d::kZAxis) *
                            KvGeMatrix3d::translationMatrix(KvGeVector3d(-2, 1, 7));
  proc.setWorldToEyeTransform(view);
  // Without a model level eye-to-model is eye-to-world.
  EXPECT_TRUE(processorNear(proc.eyeToModel(), proc.eyeToWorldTransform()));
  EXPECT_TRUE(processorNear(proc.eyeToWorldTransform() * view, KvGeMatrix3d::kIdentity));

  const KvGeMatrix3d a = KvGeMatrix3d::translationMatrix(KvGeVector3d(3, 0, 0));
  const KvGeMatrix3d b = KvGeMatrix3d::uniformScaleMatrix(0.5) *
                         KvGeMatrix3d::rotationMatrix(1.1, KvGeVector3d(1, 1, 0).unitCopy());
  proc.pushModelTransform(KvGeMatrix3d::kIdentity);
  // An entered level that is the identity is still a level.
  EXPECT_FALSE(proc.hasNoModelTransform());
  EXPECT_TRUE(proc.isModelTransformIdentity());
  proc.popModelTransform();
  proc.pushModelTransform(a);
  proc.pushModelTransform(b);
  EXPECT_TRUE(processorNear(proc.modelToEye(), view * a * b));
  const KvGePoint3d q(0.3, -4, 2);
  EXPECT_TRUE(processorNear(proc.eyeToModel() * (view * a * b * q), q));
  proc.popModelTransform();
  EXPECT_TRUE(processorNear(proc.eyeToModel() * (view * a * q), q));
  proc.popModelTransform();
  EXPECT_TRUE(proc.hasNoModelTransform());
  EXPECT_TRUE(processorNear(proc.modelToEye(), view));
  EXPECT_TRUE(processorNear(proc.eyeToModel(), proc.eyeToWorldTransform()));
}

// Leaving more model levels than were entered raises an invalid index and changes nothing; the
// vectorizer, which draws what files hold, passes such a leave by.
TEST(ModelToViewProc, LeavingAModelLevelThatWasNotEnteredRaisesAnInvalidIndex) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  const KvGeMatrix3d view = KvGeMatrix3d::translationMatrix(KvGeVector3d(0, 0, -9));
  const KvGeMatrix3d level = KvGeMatrix3d::uniformScaleMatrix(3.0);
  struct Row {
    int entered;
    int left;
    bool raises;
  };
  const Row rows[] = {{0, 1, true}, {1, 1, false}, {2, 2, false}, {2, 3, true}, {1, 2, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.entered) + " entered, " + std::to_string(r.left) + " left");
    ProcessorRig rig;
    rig.proc->setWorldToEyeTransform(view);
    for (int i = 0; i < r.entered; ++i)
      rig.proc->pushModelTransform(level);
    bool raised = false;
    for (int i = 0; i < r.left; ++i) {
      try {
        rig.proc->popModelTransform();
      } catch (const KvError& e) {
        EXPECT_EQ(e.resultCode(), eInvalidIndex);
        raised = true;
      }
    }
    EXPECT_EQ(raised, r.raises);
    EXPECT_TRUE(rig.proc->hasNoModelTransform());
    EXPECT_TRUE(processorNear(rig.proc->modelToEye(), view));
    // What is drawn afterwards sees the view alone.
    const KvGePoint3d line[] = {{1, 0, 0}, {0, 1, 0}};
    rig.in().polylineProc(2, line, nullptr, nullptr, 0);
    ASSERT_EQ(rig.sink.out.size(), 1u);
    EXPECT_TRUE(processorNear(rig.sink.out[0].points[0], KvGePoint3d(1, 0, -9)));
  }
}

struct ProcessorFrameCase {
  const char* what;
  KvGePoint3d origin;
  KvGeVector3d x, y, z;
};

// The eye frame given by its origin and axes: the origin goes to the eye origin, each axis to
// its unit vector, and primitives drawn follow.
TEST(ModelToViewProc, AnEyeFrameMapsItsOriginAndAxes) {
  // Translations are made by a class of the graphics interface module.
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  const double s = std::sqrt(0.5);
  const ProcessorFrameCase cases[] = {
      {"world frame", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"shifted", {4, -2, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"turned about z and shifted", {1, 2, 3}, {s, s, 0}, {-s, s, 0}, {0, 0, 1}},
      {"looking along x", {0, 5, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
  };
  for (const ProcessorFrameCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessorRig rig;
    rig.proc->assignWorldToEyeFrame(c.origin, c.x, c.y, c.z);
    const KvGeMatrix3d& w = rig.proc->worldToEyeTransform();
    EXPECT_TRUE(processorNear(w * c.origin, KvGePoint3d(0, 0, 0)));
    EXPECT_TRUE(processorNear(w * (c.origin + c.x), KvGePoint3d(1, 0, 0)));
    EXPECT_TRUE(processorNear(w * (c.origin + c.y), KvGePoint3d(0, 1, 0)));
    EXPECT_TRUE(processorNear(w * (c.origin + c.z), KvGePoint3d(0, 0, 1)));
    EXPECT_TRUE(processorNear(rig.proc->eyeToWorldTransform() * KvGePoint3d(2, 3, 4),
                              c.origin + c.x.times(2) + c.y.times(3) + c.z.times(4)));
    const KvGePoint3d line[] = {c.origin + c.x, c.origin + c.y.times(2)};
    rig.in().polylineProc(2, line, nullptr, nullptr, 0);
    ASSERT_EQ(rig.sink.out.size(), 1u);
    EXPECT_TRUE(processorNear(rig.sink.out[0].points[0], KvGePoint3d(1, 0, 0)));
    EXPECT_TRUE(processorNear(rig.sink.out[0].points[1], KvGePoint3d(0, 2, 0)));
  }
}

struct ProcessorStatusCase {
  const char* what;
  bool boundary;
  bool farLine;
  bool resetFirst;
  bool ignoreBoundaries;
  int32_t status;
};

// The clip status: what the drawing since the last reset lost to the boundaries, unless they
// are to be ignored.
TEST(ModelToViewProc, ClipStatusTellsWhatTheBoundariesTookUnlessIgnored) {
  const ProcessorStatusCase cases[] = {
      {"no boundary", false, true, false, false, 0},
      {"part of a line cut", true, false, false, false, 1},
      {"a line wholly outside", true, true, false, false, 2},
      {"wholly outside, boundaries ignored", true, true, false, true, 0},
      {"part cut, boundaries ignored", true, false, false, true, 0},
      {"wholly outside, then reset", true, true, true, false, 0},
  };
  for (const ProcessorStatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessorRig rig;
    KvGiClipBoundary box = processorBox(0, 0, 2, 2);
    if (c.boundary) rig.proc->pushClipBoundary(&box, nullptr);
    const KvGePoint3d crossing[] = {{-5, 1, 0}, {5, 1, 0}};
    const KvGePoint3d far[] = {{50, 50, 0}, {60, 50, 0}};
    rig.in().polylineProc(2, c.farLine ? far : crossing, nullptr, nullptr, 0);
    if (c.resetFirst) rig.proc->resetClipStatus();
    EXPECT_EQ(rig.proc->clipStatus(c.ignoreBoundaries, false), c.status);
    // Reading without reset leaves the status; reading with one clears it.
    EXPECT_EQ(rig.proc->clipStatus(c.ignoreBoundaries, true), c.status);
    EXPECT_EQ(rig.proc->clipStatus(c.ignoreBoundaries, false), 0);
    if (c.boundary) rig.proc->popClipBoundary();
  }
  // Outside clipping there is nothing to reset.
  ProcessorRig idle;
  idle.proc->resetClipStatus();
  EXPECT_EQ(idle.proc->clipStatus(false, false), 0);
}

struct ProcessorSpaceCase {
  const char* what;
  int32_t space;
  // Where the line (-15, 1) to (5, 1) in model space comes out, in output x.
  double x0, x1;
};

// The boundary, like the model level of (10, 0, 0) it is entered under, goes into the clipping
// space; in a space the processor does not know it goes to the clipper as it is, and the
// transforms stay as they were.
TEST(ModelToViewProc, BoundariesGoIntoTheClippingSpaceOrAsTheyAre) {
  // Translations are made by a class of the graphics interface module.
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  const ProcessorSpaceCase cases[] = {
      {"eye space", KvGiModelToViewProcImpl::kEyeSpace, 10, 12},
      {"world space", KvGiModelToViewProcImpl::kWorldSpace, 10, 12},
      {"output space", KvGiModelToViewProcImpl::kOutputSpace, 10, 12},
      {"unknown space", 7, 0, 2},
  };
  for (const ProcessorSpaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessorRig rig;
    rig.proc->assignClippingSpace(c.space);
    rig.proc->pushModelTransform(KvGeMatrix3d::translationMatrix(KvGeVector3d(10, 0, 0)));
    KvGiClipBoundary box = processorBox(0, 0, 2, 2);
    rig.proc->pushClipBoundary(&box, nullptr);
    const KvGePoint3d line[] = {{-15, 1, 0}, {5, 1, 0}};
    rig.in().polylineProc(2, line, nullptr, nullptr, 0);
    ASSERT_EQ(rig.sink.out.size(), 1u);
    ASSERT_EQ(rig.sink.out[0].points.size(), 2u);
    EXPECT_NEAR(std::min(rig.sink.out[0].points[0].x, rig.sink.out[0].points[1].x), c.x0, 1e-9);
    EXPECT_NEAR(std::max(rig.sink.out[0].points[0].x, rig.sink.out[0].points[1].x), c.x1, 1e-9);
    rig.proc->popClipBoundary();
    rig.proc->popModelTransform();
  }
}

}  // namespace

// The draw context reaches every node of the processor: its two transform nodes, the one
// behind the clipper, the clipper and both connectors.
TEST(ModelToViewProc, TheDrawContextReachesEveryInnerNode) {
  KvSmartPtr<KvGiModelToViewProcImpl> proc =
      KvRxObjectImpl<KvGiModelToViewProcImpl>::createObject();
  kvgi_pipeline_test::Context context;
  KvGiClipBoundary box;
  box.points.pushBack(KvGePoint2d(0, 0));
  box.points.pushBack(KvGePoint2d(2, 2));
  proc->pushClipBoundary(&box, nullptr);
  proc->setDrawContext(&context);
  EXPECT_EQ(proc->modelTransformNode().drawContextOf(), &context);
  EXPECT_EQ(proc->eyeTransformNode().drawContextOf(), &context);
  EXPECT_EQ(proc->outputTransformNode().drawContextOf(), &context);
  ASSERT_NE(proc->clipper(), nullptr);
  EXPECT_EQ(proc->clipper()->drawContextOf(), &context);
  EXPECT_EQ(proc->sectionConnector()->drawContextOf(), &context);
  EXPECT_EQ(proc->cutConnector()->drawContextOf(), &context);
  proc->popClipBoundary();
}

}  // namespace kvgimodeltoviewproctest
