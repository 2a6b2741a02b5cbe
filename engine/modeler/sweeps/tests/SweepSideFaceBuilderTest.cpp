// Which side-face builder a sweep gets for a pair of curves and its settings, that the builder
// comes back already run, and that builder errors reach the caller with the builder gone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvMdOptionRecords.h"
#include "SweepFaceBuilders.h"
#include "SweepSideFaceBuilder.h"

namespace kvmdsweepsidefacebuildertest {
namespace {

constexpr double kPi = std::numbers::pi;
const KvGeTolerance kTol{1e-10, 1e-10};

using CurveMaker = std::function<std::unique_ptr<KvGeCurve3d>()>;

std::unique_ptr<KvGeCurve3d> zLine() {
  return std::make_unique<KvGeLineSeg3d>(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 4));
}
std::unique_ptr<KvGeCurve3d> xLine() {
  return std::make_unique<KvGeLineSeg3d>(KvGePoint3d(3, 0, 0), KvGePoint3d(4, 0, 0));
}
// The arc of radius 3 about the z axis over a quarter turn, from (3, 0, 0).
std::unique_ptr<KvGeCurve3d> zArc() {
  return std::make_unique<KvGeCircArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                         KvGeVector3d(1, 0, 0), 3.0, 0.0, kPi / 2);
}
// A circle in the plane z = 0 about (3, 0, 0).
std::unique_ptr<KvGeCurve3d> circle() {
  return std::make_unique<KvGeCircArc3d>(KvGePoint3d(3, 0, 0), KvGeVector3d(0, 0, 1),
                                         KvGeVector3d(1, 0, 0), 0.5, 0.0, 2 * kPi);
}
// The ellipse of radii 3 and 2 in the plane z = 0, from (3, 0, 0) over a quarter.
std::unique_ptr<KvGeCurve3d> ellipse() {
  return std::make_unique<KvGeEllipArc3d>(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0),
                                          KvGeVector3d(0, 1, 0), 3.0, 2.0, 0.0, kPi / 2);
}
// A small ellipse in the plane z = 0 about (3, 0, 0).
std::unique_ptr<KvGeCurve3d> smallEllipse() {
  return std::make_unique<KvGeEllipArc3d>(KvGePoint3d(3, 0, 0), KvGeVector3d(1, 0, 0),
                                          KvGeVector3d(0, 1, 0), 0.5, 0.25, 0.0, kPi);
}
// A planar quadratic through (3, 0, 0), (3, 3, 1) and (0, 3, 2).
std::unique_ptr<KvGeCurve3d> nurbs() {
  KvArray<KvGePoint3d> points{KvGePoint3d(3, 0, 0), KvGePoint3d(3, 3, 1), KvGePoint3d(0, 3, 2)};
  KvGeKnotSequence knots(KvArray<double>{0, 0, 0, 1, 1, 1}, 1e-9);
  return std::make_unique<KvGeNurbCurve3d>(2, knots, points, KvArray<double>(), false);
}
// A small arch about (3, 0, 0) in the plane z = 0.
std::unique_ptr<KvGeCurve3d> smallNurbs() {
  KvArray<KvGePoint3d> points{KvGePoint3d(3, 0, 0), KvGePoint3d(3.5, 0.5, 0), KvGePoint3d(4, 0, 0)};
  KvGeKnotSequence knots(KvArray<double>{0, 0, 0, 1, 1, 1}, 1e-9);
  return std::make_unique<KvGeNurbCurve3d>(2, knots, points, KvArray<double>(), false);
}

enum class Kind { kRuled, kExtrusion, kRevolution, kNurbs, kGeneralized };

const char* kindName(const SweepSideFaceBuilder& b) {
  if (dynamic_cast<const SweepRuledFaceBuilder*>(&b)) return "ruled";
  if (dynamic_cast<const SweepExtrusionFaceBuilder*>(&b)) return "extrusion";
  if (dynamic_cast<const SweepRevolutionFaceBuilder*>(&b)) return "revolution";
  if (dynamic_cast<const SweepNurbsFaceBuilder*>(&b)) return "NURBS";
  if (dynamic_cast<const GeneralizedSweepFaceBuilder*>(&b)) return "generalized";
  return "unknown";
}

struct SelectionCase {
  const char* name;
  CurveMaker path;
  CurveMaker contour;
  bool ruled, revolved, generalized;
  double s0, s1, t0, t1;
  const char* expected;
};

TEST(SweepSideFaceBuilder, CreateFaceBuilderPicksTheBuilderForTheCurvesAndSettings) {
  const SelectionCase cases[] = {
      {"line along a line", zLine, xLine, false, false, false, 1, 1, 0, 0, "extrusion"},
      {"line along a line, ruled asked", zLine, xLine, true, false, false, 1, 1, 0, 0, "extrusion"},
      {"ellipse along a line, ruled", zLine, smallEllipse, true, false, false, 1, 1, 0, 0, "ruled"},
      {"ellipse along a line, not ruled", zLine, smallEllipse, false, false, false, 1, 1, 0, 0,
       "extrusion"},
      {"NURBS along a line, ruled", zLine, smallNurbs, true, false, false, 1, 1, 0, 0, "ruled"},
      {"circle along a line, ruled asked", zLine, circle, true, false, false, 1, 1, 0, 0,
       "extrusion"},
      {"line along an ellipse, ruled", ellipse, xLine, true, false, false, 1, 1, 0, 0, "ruled"},
      {"line along a NURBS curve, ruled", nurbs, xLine, true, false, false, 1, 1, 0, 0, "ruled"},
      {"line along an arc", zArc, xLine, false, false, false, 1, 1, 0, 0, "revolution"},
      {"line along an arc, ruled and revolved", zArc, xLine, true, true, false, 1, 1, 0, 0,
       "revolution"},
      {"line along an arc, generalized", zArc, xLine, false, false, true, 1, 1, 0, 0,
       "generalized"},
      {"line along a line, generalized", zLine, xLine, true, false, true, 1, 1, 0, 0,
       "generalized"},
      {"start scale 1 + 2e-10", zLine, xLine, false, false, false, 1 + 2e-10, 1, 0, 0, "NURBS"},
      {"start scale 1 + 2e-10, generalized", zArc, xLine, true, true, true, 1 + 2e-10, 1, 0, 0,
       "NURBS"},
      {"end scale 1 - 2e-10", zLine, xLine, false, false, false, 1, 1 - 2e-10, 0, 0, "NURBS"},
      {"start twist 2e-10", zArc, xLine, false, false, false, 1, 1, 2e-10, 0, "NURBS"},
      {"end twist -2e-10", zLine, xLine, false, false, false, 1, 1, 0, -2e-10, "NURBS"},
      {"scale and twist within 1e-10 are plain", zLine, xLine, false, false, false, 1 + 5e-11,
       1 - 5e-11, 5e-11, -5e-11, "extrusion"},
      {"circle along an ellipse", ellipse, circle, false, false, false, 1, 1, 0, 0, "NURBS"},
      {"circle along an ellipse, ruled", ellipse, circle, true, false, false, 1, 1, 0, 0, "NURBS"},
      {"line along a NURBS curve, not ruled", nurbs, xLine, false, false, false, 1, 1, 0, 0,
       "NURBS"},
      {"NURBS along a NURBS curve, ruled", nurbs, smallNurbs, true, false, false, 1, 1, 0, 0,
       "NURBS"},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = c.path();
    const auto contour = c.contour();
    std::unique_ptr<SweepSideFaceBuilder> builder;
    ASSERT_NO_THROW(builder = createFaceBuilder(path.get(), contour.get(), c.ruled, c.revolved,
                                                c.generalized, c.s0, c.s1, c.t0, c.t1, &kTol,
                                                KvMdSweepInterpolation()));
    EXPECT_STREQ(kindName(*builder), c.expected);
    // The builder comes back run: every result is there.
    EXPECT_TRUE(builder->m_surface);
    EXPECT_TRUE(builder->m_sectionCurves[0] && builder->m_sectionCurves[1]);
    EXPECT_TRUE(builder->m_railCurves[0] && builder->m_railCurves[1]);
    EXPECT_EQ(builder->m_pathCurve, path.get());
    EXPECT_EQ(builder->m_contourCurve, contour.get());
    if (auto* n = dynamic_cast<const SweepNurbsFaceBuilder*>(builder.get())) {
      EXPECT_EQ(n->m_startScale, c.s0);
      EXPECT_EQ(n->m_endScale, c.s1);
      EXPECT_EQ(n->m_startTwist, c.t0);
      EXPECT_EQ(n->m_endTwist, c.t1);
    }
    if (auto* r = dynamic_cast<const SweepRevolutionFaceBuilder*>(builder.get()))
      EXPECT_EQ(r->m_revolvedSurface, c.revolved);
  }
}

TEST(SweepSideFaceBuilder, IsRuledSideFaceOnlyForALineWithAnEllipseOrNurbsCurve) {
  const struct {
    const char* name;
    CurveMaker path;
    CurveMaker contour;
    bool flag;
    bool expected;
  } cases[] = {
      {"line path, ellipse contour", zLine, smallEllipse, true, true},
      {"line path, NURBS contour", zLine, smallNurbs, true, true},
      {"ellipse path, line contour", ellipse, xLine, true, true},
      {"NURBS path, line contour", nurbs, xLine, true, true},
      {"flag off", zLine, smallEllipse, false, false},
      {"two lines", zLine, xLine, true, false},
      {"line path, circular contour", zLine, circle, true, false},
      {"circular path, line contour", zArc, xLine, true, false},
      {"ellipse path, NURBS contour", ellipse, smallNurbs, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = c.path();
    const auto contour = c.contour();
    EXPECT_EQ(isRuledSideFace(path.get(), contour.get(), c.flag), c.expected);
  }
}

TEST(SweepSideFaceBuilder, RunIsFalseAndMakesNothingWhenTheBuilderDoesNotApply) {
  const auto path = zLine();
  const auto contour = xLine();
  SweepRuledFaceBuilder builder(path.get(), contour.get(), &kTol);
  EXPECT_FALSE(builder.isApplicable());
  EXPECT_FALSE(builder.run());
  EXPECT_FALSE(builder.m_surface);
  EXPECT_FALSE(builder.m_sectionCurves[0] || builder.m_sectionCurves[1]);
  EXPECT_FALSE(builder.m_railCurves[0] || builder.m_railCurves[1]);
}

// A builder whose making operations each make or withhold their result as told, and that notes
// the order in which run calls them.
class ScriptedBuilder : public SweepSideFaceBuilder {
 public:
  ScriptedBuilder(const KvGeCurve3d* path, const KvGeCurve3d* contour, bool applies, bool surface,
                  int sections, int rails)
      : SweepSideFaceBuilder(path, contour, &kTol),
        applies_(applies),
        surface_(surface),
        sections_(sections),
        rails_(rails) {}
  void createSurface() override {
    calls += 'S';
    if (surface_) m_surface = std::make_unique<KvGePlane>();
  }
  void createSectionCurves() override {
    calls += 'C';
    for (int k = 0; k < sections_; ++k)
      m_sectionCurves[k] = m_contourCurve->copyCurve();
  }
  void createRailCurves() override {
    calls += 'R';
    for (int k = 0; k < rails_; ++k)
      m_railCurves[k] = m_pathCurve->copyCurve();
  }
  bool isApplicable() const override { return applies_; }
  std::string calls;

 private:
  bool applies_, surface_;
  int sections_, rails_;
};

TEST(SweepSideFaceBuilder, RunMakesSurfaceSectionsRailsAndStopsAtTheFirstMissing) {
  struct Case {
    const char* name;
    bool applies, surface;
    int sections, rails;
    bool result;
    const char* calls;
  };
  const Case cases[] = {
      {"not applicable", false, true, 2, 2, false, ""},
      {"no surface", true, false, 2, 2, false, "S"},
      {"one section curve", true, true, 1, 2, false, "SC"},
      {"one rail curve", true, true, 2, 1, false, "SCR"},
      {"everything", true, true, 2, 2, true, "SCR"},
  };
  const auto path = zLine();
  const auto contour = xLine();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBuilder builder(path.get(), contour.get(), c.applies, c.surface, c.sections, c.rails);
    EXPECT_EQ(builder.run(), c.result);
    EXPECT_EQ(builder.calls, c.calls);
    // What was made before the stop stays with the builder.
    EXPECT_EQ(builder.m_sectionCurves[0] != nullptr,
              std::string(c.calls).find('C') != std::string::npos);
    EXPECT_EQ(builder.m_railCurves[0] != nullptr,
              std::string(c.calls).find('R') != std::string::npos);
  }
}

TEST(SweepSideFaceBuilder, BuilderErrorsPassThroughCreateFaceBuilder) {
  // A segment swept along its own line has no side face; the leak checker sees that the half
  // made builder is deleted.
  const auto path = zLine();
  const auto contour = std::make_unique<KvGeLineSeg3d>(KvGePoint3d(0, 0, 5), KvGePoint3d(0, 0, 6));
  try {
    createFaceBuilder(path.get(), contour.get(), false, false, false, 1, 1, 0, 0, &kTol,
                      KvMdSweepInterpolation());
    FAIL() << "no error";
  } catch (const KvError& e) {
    const auto& previous = e.context()->previous();
    EXPECT_EQ(previous ? previous->resultCode() : e.resultCode(), eSingularPoint);
  }
  // A missing curve is refused, not dereferenced.
  try {
    createFaceBuilder(nullptr, contour.get(), false, false, false, 1, 1, 0, 0, &kTol,
                      KvMdSweepInterpolation());
    FAIL() << "no error";
  } catch (const KvError& e) {
    const auto& previous = e.context()->previous();
    EXPECT_EQ(previous ? previous->resultCode() : e.resultCode(), eInvalidInput);
    EXPECT_NE(std::string(e.fullText().toAnsi()).find("can't createFaceBuilder"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace kvmdsweepsidefacebuildertest
