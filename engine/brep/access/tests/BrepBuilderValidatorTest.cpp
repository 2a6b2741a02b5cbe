// The builder input validator: each check's faults, codes and messages, and validate's order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BrepBuilderValidator.h"
#include "KvBrepBuilderBase.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"
#include "KvGeTolerance.h"

namespace {

using Id = KvBrepBuilderId;

class ValidatorTestBuilder : public KvBrepBuilderBase {
 public:
  ValidatorTestBuilder() : KvBrepBuilderBase(0), checker_(KvGeTolerance{1e-6, 1e-6}, this) {}
  BrepBuilderValidator* validator() const override { return &checker_; }

 private:
  mutable BrepBuilderValidator checker_;
};

KvResult validatorTestRun(BrepBuilderValidator& v) {
  try {
    v.validate();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

std::u16string validatorTestText(const KvString& s) { return std::u16string(s.c_str()); }

std::u16string validatorTestFormat(const KvChar* format, auto... args) {
  KvString s;
  s.setFormatted(format, args...);
  return validatorTestText(s);
}

// A polygon in the plane z = height as one loop of line edges, on a face of that plane.
struct ValidatorTestPolygon {
  KvGePlane plane;
  std::vector<std::unique_ptr<KvGeLineSeg3d>> lines;
  Id face;
  Id loop;
  std::vector<Id> edges;

  ValidatorTestPolygon(KvBrepBuilderBase& b, const std::vector<KvGePoint3d>& corners,
                       double planeHeight = 0.0)
      : plane(KvGePoint3d(0, 0, planeHeight), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)) {
    face = b.addFace(&plane, false, Id::noShell());
    loop = b.addLoop(face);
    for (size_t i = 0; i < corners.size(); ++i) {
      lines.push_back(
          std::make_unique<KvGeLineSeg3d>(corners[i], corners[(i + 1) % corners.size()]));
      edges.push_back(b.addEdge(lines.back().get()));
    }
  }
  void addCoedges(KvBrepBuilderBase& b, int32_t reversedAt = -1) {
    for (size_t i = 0; i < edges.size(); ++i)
      b.addCoedge(loop, edges[i], int32_t(i) == reversedAt, nullptr);
  }
};

const std::vector<KvGePoint3d> kValidatorTriangle = {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0),
                                                      KvGePoint3d(0, 2, 0)};

}  // namespace

TEST(BrepBuilderValidator, EmptyBuilderPassesEveryCheck) {
  ValidatorTestBuilder b;
  BrepBuilderValidator& v = *b.validator();
  EXPECT_EQ(validatorTestRun(v), eOk);
  EXPECT_TRUE(v.checkLoopsNotEmpty());
  EXPECT_TRUE(v.checkParameterIntervals(1e-6));
  EXPECT_TRUE(v.checkLoopsOnFaces(1e-6));
  EXPECT_TRUE(v.checkLoopsClosed(1e-6));
  EXPECT_TRUE(v.checkLoopSelfIntersections(1e-6));
  EXPECT_FALSE(v.findNonManifoldEdge());
  EXPECT_TRUE(v.errors().isEmpty());
  ASSERT_NE(b.validationErrors(), nullptr);
  EXPECT_EQ(b.validationErrors(), &v.errors());
}

TEST(BrepBuilderValidator, WithoutABuilderEveryCheckFails) {
  BrepBuilderValidator v(KvGeTolerance{1e-6, 1e-6}, nullptr);
  EXPECT_EQ(validatorTestRun(v), eOk);
  EXPECT_FALSE(v.checkLoopsNotEmpty());
  EXPECT_FALSE(v.checkLoopsClosed(1e-6));
  EXPECT_FALSE(v.findNonManifoldEdge());
}

TEST(BrepBuilderValidator, EmptyLoopIsNamedWithItsFace) {
  ValidatorTestBuilder b;
  ValidatorTestPolygon first(b, kValidatorTriangle);
  first.addCoedges(b);
  KvGePlane plane;
  const Id face = b.addFace(&plane, false, Id::noShell());
  b.addLoop(face);
  BrepBuilderValidator& v = *b.validator();
  EXPECT_EQ(validatorTestRun(v), eNoTrimmigLoop);
  ASSERT_EQ(v.errors().length(), 1);
  const BrepBuilderError& e = v.errors()[0];
  EXPECT_EQ(e.code, eNoTrimmigLoop);
  EXPECT_EQ(e.face, 1);
  EXPECT_EQ(e.loop, 1);
  EXPECT_EQ(e.edge, -1);
  EXPECT_EQ(e.complex, -1);
  EXPECT_EQ(validatorTestText(e.message),
            u"\n\nA loop 1 on face 1 was defined but it does not have a single coedge");
}

TEST(BrepBuilderValidator, ParameterIntervalMustHoldTheEdgeIntervalWithinTol) {
  const struct {
    double lower3;
    double upper3;
    double tol;
    bool passes;
  } cases[] = {
      {0.0, 1.0, 1e-6, true},        {0.0, 1.0000001, 1e-6, true}, {0.0, 1.0000001, 1e-9, false},
      {0.0, 1.1, 1e-6, false},       {0.0, 0.5, 1e-9, true},       {-0.0000001, 1.0, 1e-6, true},
      {-0.0000001, 1.0, 1e-9, false}, {0.2, 1.0, 1e-9, true},
  };
  for (const auto& c : cases) {
    ValidatorTestBuilder b;
    KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
    KvGeLineSeg3d edgeCurve(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
    edgeCurve.setInterval(KvGeParamInterval(c.lower3, c.upper3));
    KvGeLineSeg2d parameterCurve(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
    const Id face = b.addFace(&plane, false, Id::noShell());
    const Id loop = b.addLoop(face);
    const Id edge = b.addEdge(&edgeCurve);
    b.addCoedge(loop, edge, false, &parameterCurve);
    BrepBuilderValidator& v = *b.validator();
    EXPECT_EQ(v.checkParameterIntervals(c.tol), c.passes) << c.lower3 << " " << c.upper3 << " " << c.tol;
    if (c.passes) {
      EXPECT_TRUE(v.errors().isEmpty());
      continue;
    }
    ASSERT_EQ(v.errors().length(), 1);
    EXPECT_EQ(v.errors()[0].code, eInvalidIntervals);
    EXPECT_EQ(v.errors()[0].edge, 0);
    EXPECT_EQ(validatorTestText(v.errors()[0].message),
              validatorTestFormat(u"\n\nFace %i, loop %i,\nA 2d curve interval (%.6f;%.6f) doesn't "
                                  u"include 3d curve interval (%.6f;%.6f)",
                                  0, 0, 0.0, 1.0, c.lower3, c.upper3));
  }
}

TEST(BrepBuilderValidator, ClosedTrianglePassesAndAReversedCoedgeBreaksIt) {
  {
    ValidatorTestBuilder b;
    ValidatorTestPolygon t(b, kValidatorTriangle);
    t.addCoedges(b);
    EXPECT_EQ(validatorTestRun(*b.validator()), eOk);
  }
  ValidatorTestBuilder b;
  ValidatorTestPolygon t(b, kValidatorTriangle);
  t.addCoedges(b, 1);
  BrepBuilderValidator& v = *b.validator();
  EXPECT_FALSE(v.checkLoopsClosed(1e-6));
  // Reversing the middle edge breaks both of its joins.
  ASSERT_EQ(v.errors().length(), 2);
  EXPECT_EQ(v.errors()[0].code, eBrokenTrimmingLoop);
  EXPECT_EQ(v.errors()[0].edge, 1);
  EXPECT_EQ(v.errors()[1].edge, 2);
  const double gap = 2.0 * std::sqrt(2.0);
  EXPECT_EQ(validatorTestText(v.errors()[0].message),
            validatorTestFormat(u"\nLoop %i of face %i is not continuous. End vertex of %i edge "
                                u"doesn't coincide with start vertex of edge %i\nPrev end (%.8f, "
                                u"%.8f, %.8f), Start (%.8f, %.8f, %.8f), distance %.8f, tol %.8f",
                                0, 0, 0, 1, 2.0, 0.0, 0.0, 0.0, 2.0, 0.0, gap, 1e-6));
  EXPECT_EQ(validatorTestRun(v), eBrokenTrimmingLoop);
}

TEST(BrepBuilderValidator, OpenLoopIsNotClosed) {
  ValidatorTestBuilder b;
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  KvGeLineSeg3d c(KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0));
  const Id face = b.addFace(&plane, false, Id::noShell());
  const Id loop = b.addLoop(face);
  b.addCoedge(loop, b.addEdge(&a), false, nullptr);
  b.addCoedge(loop, b.addEdge(&c), false, nullptr);
  BrepBuilderValidator& v = *b.validator();
  EXPECT_EQ(validatorTestRun(v), eLoopNotClosed);
  ASSERT_EQ(v.errors().length(), 1);
  EXPECT_EQ(v.errors()[0].face, 0);
  EXPECT_EQ(v.errors()[0].loop, 0);
  EXPECT_EQ(v.errors()[0].edge, -1);
  EXPECT_EQ(validatorTestText(v.errors()[0].message),
            validatorTestFormat(u"\nLoop %i of face %i is not closed.\nStart point (%.6f, %.6f, "
                                u"%.6f), End point (%.6f, %.6f, %.6f), distance %.6f, tol %.6f",
                                0, 0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, std::sqrt(2.0), 1e-6));
}

TEST(BrepBuilderValidator, UnboundedEdgeSkipsItsLoopButNotTheOthers) {
  ValidatorTestBuilder b;
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  KvGeLine3d endless(KvGePoint3d(5, 5, 0), KvGeVector3d(0, 1, 0));
  const Id face = b.addFace(&plane, false, Id::noShell());
  const Id loop = b.addLoop(face);
  b.addCoedge(loop, b.addEdge(&a), false, nullptr);
  b.addCoedge(loop, b.addEdge(&endless), false, nullptr);
  BrepBuilderValidator& v = *b.validator();
  EXPECT_TRUE(v.checkLoopsClosed(1e-6));
  EXPECT_TRUE(v.checkLoopSelfIntersections(1e-6));
  EXPECT_TRUE(v.errors().isEmpty());
  // A broken loop after the unbounded one is still found, and fails the check.
  ValidatorTestPolygon broken(b, kValidatorTriangle);
  broken.addCoedges(b, 0);
  EXPECT_FALSE(v.checkLoopsClosed(1e-6));
  ASSERT_FALSE(v.errors().isEmpty());
  EXPECT_EQ(v.errors()[0].loop, 1);
}

TEST(BrepBuilderValidator, LoopOffItsFaceIsReportedWithTheWorstPoint) {
  ValidatorTestBuilder b;
  ValidatorTestPolygon t(b, kValidatorTriangle, 0.5);
  t.addCoedges(b);
  BrepBuilderValidator& v = *b.validator();
  EXPECT_EQ(validatorTestRun(v), eLoopIsNotOnFace);
  ASSERT_EQ(v.errors().length(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(v.errors()[i].code, eLoopIsNotOnFace);
    EXPECT_EQ(v.errors()[i].edge, i);
  }
  // The first sample of the first edge is as far off as any: (0,0,0) against (0,0,0.5).
  EXPECT_EQ(validatorTestText(v.errors()[0].message),
            validatorTestFormat(u"\n\nLoop %i is not on face %i\nPoint on surface (%.6f, %.6f, "
                                u"%.6f), Point on curve (%.6f, %.6f, %.6f), distance %.6f, tol %.6f",
                                0, 0, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.5, 1e-6));
}

TEST(BrepBuilderValidator, ParameterCurvesAreMeasuredThroughTheSurface) {
  const struct {
    double offset;
    bool passes;
  } cases[] = {{0.0, true}, {1e-7, true}, {1e-3, false}};
  for (const auto& c : cases) {
    ValidatorTestBuilder b;
    KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
    KvGeLineSeg3d edgeCurve(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
    KvGeLineSeg2d parameterCurve(KvGePoint2d(0, c.offset), KvGePoint2d(1, c.offset));
    const Id face = b.addFace(&plane, false, Id::noShell());
    const Id loop = b.addLoop(face);
    b.addCoedge(loop, b.addEdge(&edgeCurve), false, &parameterCurve);
    BrepBuilderValidator& v = *b.validator();
    EXPECT_EQ(v.checkLoopsOnFaces(1e-6), c.passes) << c.offset;
  }
}

TEST(BrepBuilderValidator, CrossingCoedgesSelfIntersectButJoinsDoNot) {
  ValidatorTestBuilder b;
  // A bow tie: the first and third sides cross at (1, 1).
  ValidatorTestPolygon bow(b, {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 2, 0), KvGePoint3d(2, 0, 0),
                               KvGePoint3d(0, 2, 0)});
  bow.addCoedges(b);
  ValidatorTestPolygon square(b, {KvGePoint3d(5, 0, 0), KvGePoint3d(6, 0, 0), KvGePoint3d(6, 1, 0),
                                  KvGePoint3d(5, 1, 0)});
  square.addCoedges(b);
  BrepBuilderValidator& v = *b.validator();
  EXPECT_EQ(validatorTestRun(v), eLoopSelfIntersecting);
  ASSERT_EQ(v.errors().length(), 1);
  EXPECT_EQ(v.errors()[0].face, 0);
  EXPECT_EQ(validatorTestText(v.errors()[0].message),
            u"\nLoop 0 of face 0 self-intersects (coedge 0 and coedge 2");
}

TEST(BrepBuilderValidator, ACoedgeWhoseOwnCurveCrossesItselfSelfIntersects) {
  ValidatorTestBuilder b;
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  // One closed curve drawn as a bow tie: it crosses itself at (1, 1) and nothing else is in the
  // loop to cross it.
  const KvGePoint3d corners[] = {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 2, 0), KvGePoint3d(2, 0, 0),
                                 KvGePoint3d(0, 2, 0), KvGePoint3d(0, 0, 0)};
  KvGePolyline3d bow(5, corners);
  const Id face = b.addFace(&plane, false, Id::noShell());
  b.addLoop(face);
  const Id loop = b.addLoop(face);
  b.addCoedge(loop, b.addEdge(&bow), false, nullptr);
  BrepBuilderValidator& v = *b.validator();
  EXPECT_FALSE(v.checkLoopSelfIntersections(1e-6));
  ASSERT_EQ(v.errors().length(), 1);
  EXPECT_EQ(v.errors()[0].code, eLoopSelfIntersecting);
  EXPECT_EQ(v.errors()[0].face, 0);
  EXPECT_EQ(v.errors()[0].loop, 1);
  // The loop is named by its place in the face's list, the coedge by its place in the loop.
  EXPECT_EQ(validatorTestText(v.errors()[0].message), u"\nLoop 1 of face 0 self-intersects (coedge 0");
}

TEST(BrepBuilderValidator, ParameterCurveDeviationIsMeasuredAtTwentyPoints) {
  ValidatorTestBuilder b;
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  // The edge is the half circle over the parameter curve's image; the image's midpoint, the
  // circle's centre, is a full radius away, but twenty points in nineteen steps never land on it:
  // the nearest ones, a nineteenth of the radius aside, are 18/19 away.
  KvGeCircArc3d arc(KvGePoint3d(1, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(-1, 0, 0), 1.0, 0.0,
                    std::acos(-1.0));
  KvGeLineSeg2d parameterCurve(KvGePoint2d(0, 0), KvGePoint2d(2, 0));
  const Id face = b.addFace(&plane, false, Id::noShell());
  const Id loop = b.addLoop(face);
  b.addCoedge(loop, b.addEdge(&arc), false, &parameterCurve);
  BrepBuilderValidator& v = *b.validator();
  EXPECT_FALSE(v.checkLoopsOnFaces(1e-6));
  ASSERT_EQ(v.errors().length(), 1);
  const std::u16string message = validatorTestText(v.errors()[0].message);
  EXPECT_NE(message.find(validatorTestFormat(u"distance %.6f,", 18.0 / 19.0)), std::u16string::npos)
      << std::string(message.begin(), message.end());
}

TEST(BrepBuilderValidator, EdgeOfThreeCoedgesIsNonManifoldAfterTheLoopChecksPass) {
  ValidatorTestBuilder b;
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  const Id edge = b.addEdge(&circle);
  // A fourth use is never reached: the check ends at the first edge beyond two uses.
  for (int32_t i = 0; i < 4; ++i) {
    const Id face = b.addFace(&plane, i == 1, Id::noShell());
    b.addCoedge(b.addLoop(face), edge, i == 1, nullptr);
  }
  BrepBuilderValidator& v = *b.validator();
  EXPECT_EQ(validatorTestRun(v), eNotImplementedYet);
  ASSERT_EQ(v.errors().length(), 1);
  EXPECT_EQ(v.errors()[0].face, 2);
  EXPECT_EQ(v.errors()[0].loop, 2);
  EXPECT_EQ(v.errors()[0].edge, 0);
  EXPECT_EQ(validatorTestText(v.errors()[0].message), u"\nNonmanifold edge has been found 0");
}

TEST(BrepBuilderValidator, DisabledValidatorKeepsItsListAndRaisesNothing) {
  ValidatorTestBuilder b;
  KvGePlane plane;
  b.addLoop(b.addFace(&plane, false, Id::noShell()));
  BrepBuilderValidator& v = *b.validator();
  EXPECT_EQ(validatorTestRun(v), eNoTrimmigLoop);
  v.setEnabled(false);
  EXPECT_EQ(validatorTestRun(v), eOk);
  EXPECT_EQ(v.errors().length(), 1);
  EXPECT_TRUE(v.checkLoopsNotEmpty());
  EXPECT_FALSE(v.findNonManifoldEdge());
  EXPECT_EQ(v.errors().length(), 1);
  // Enabled again, validate starts a fresh list.
  v.setEnabled(true);
  EXPECT_EQ(validatorTestRun(v), eNoTrimmigLoop);
  EXPECT_EQ(v.errors().length(), 1);
}

TEST(BrepBuilderValidator, FaceWithTwoOuterLoopsIsNamedWithItsCount) {
  const struct {
    bool secondReversed;
    int32_t outer;
  } cases[] = {{false, 2}, {true, 1}};
  for (const auto& c : cases) {
    ValidatorTestBuilder b;
    KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
    // One shell holds a face of no interest first, so that the face's index is not its place.
    const Id shell = b.addShell(b.addComplex());
    ValidatorTestPolygon lone(b, kValidatorTriangle);
    lone.addCoedges(b);
    const Id face = b.addFace(&plane, false, shell);
    std::vector<std::unique_ptr<KvGeLineSeg3d>> lines;
    const double x0[2] = {0.0, 5.0};
    for (int32_t n = 0; n < 2; ++n) {
      const Id loop = b.addLoop(face);
      const KvGePoint3d p[4] = {KvGePoint3d(x0[n], 0, 0), KvGePoint3d(x0[n] + 1, 0, 0),
                                KvGePoint3d(x0[n] + 1, 1, 0), KvGePoint3d(x0[n], 1, 0)};
      const bool reversed = n == 1 && c.secondReversed;
      std::vector<Id> edges;
      for (int32_t i = 0; i < 4; ++i) {
        lines.push_back(std::make_unique<KvGeLineSeg3d>(p[i], p[(i + 1) % 4]));
        edges.push_back(b.addEdge(lines.back().get()));
      }
      for (int32_t i = 0; i < 4; ++i)
        b.addCoedge(loop, edges[size_t(reversed ? 3 - i : i)], reversed, nullptr);
    }
    BrepBuilderValidator& v = *b.validator();
    KvArray<uint32_t> outer;
    EXPECT_EQ(v.countOuterLoops(1, 1e-6, outer), c.outer);
    ASSERT_EQ(outer.length(), c.outer);
    EXPECT_EQ(outer[0], 1u);
    EXPECT_EQ(v.checkOuterLoops(1e-6), c.outer < 2);
    if (c.outer < 2) {
      EXPECT_TRUE(v.errors().isEmpty());
      continue;
    }
    ASSERT_EQ(v.errors().length(), 1);
    EXPECT_EQ(v.errors()[0].code, eInvalidInput);
    EXPECT_EQ(v.errors()[0].face, 1);
    EXPECT_EQ(validatorTestText(v.errors()[0].message), u"\n\nFace 1 has 2 outer loops");
  }
}

TEST(BrepBuilderValidator, ValidateMeasuresWithTheEqualPointTolerance) {
  const struct {
    KvGeTolerance tol;
    KvResult code;
  } cases[] = {{KvGeTolerance{1e-6, 1e-9}, eInvalidIntervals}, {KvGeTolerance{1e-9, 1e-6}, eOk}};
  for (const auto& c : cases) {
    KvBrepBuilderBase b(0);
    BrepBuilderValidator v(c.tol, &b);
    KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
    KvGeLineSeg3d edgeCurve(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
    edgeCurve.setInterval(KvGeParamInterval(0.0, 1.0000001));
    KvGeLineSeg2d parameterCurve(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
    const Id loop = b.addLoop(b.addFace(&plane, false, Id::noShell()));
    b.addCoedge(loop, b.addEdge(&edgeCurve), false, &parameterCurve);
    // A slit back along the same edge closes the loop.
    b.addCoedge(loop, Id(Id::kEdge, 0), true, nullptr);
    EXPECT_EQ(validatorTestRun(v), c.code) << c.tol.equalPoint;
  }
}

TEST(BrepBuilderValidator, ValidateStopsAtTheFirstFailingCheck) {
  ValidatorTestBuilder b;
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const Id face = b.addFace(&plane, false, Id::noShell());
  b.addCoedge(b.addLoop(face), b.addEdge(&a), false, nullptr);  // open
  b.addLoop(face);                                               // empty
  BrepBuilderValidator& v = *b.validator();
  EXPECT_EQ(validatorTestRun(v), eNoTrimmigLoop);
  ASSERT_EQ(v.errors().length(), 1);
  EXPECT_EQ(v.errors()[0].loop, 1);
}

TEST(BrepBuilderValidator, OuterLoopsAreCheckedOnlyOnFacesOfShells) {
  ValidatorTestBuilder b;
  b.addShell(b.addComplex());
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const Id face = b.addFace(&plane, false, Id::noShell());
  std::vector<std::unique_ptr<KvGeLineSeg3d>> lines;
  for (double x0 : {0.0, 5.0}) {
    const Id loop = b.addLoop(face);
    const KvGePoint3d p[4] = {KvGePoint3d(x0, 0, 0), KvGePoint3d(x0 + 1, 0, 0),
                              KvGePoint3d(x0 + 1, 1, 0), KvGePoint3d(x0, 1, 0)};
    for (int32_t i = 0; i < 4; ++i) {
      lines.push_back(std::make_unique<KvGeLineSeg3d>(p[i], p[(i + 1) % 4]));
      b.addCoedge(loop, b.addEdge(lines.back().get()), false, nullptr);
    }
  }
  BrepBuilderValidator& v = *b.validator();
  KvArray<uint32_t> outer;
  EXPECT_EQ(v.countOuterLoops(0, 1e-6, outer), 2);
  EXPECT_TRUE(v.checkOuterLoops(1e-6));
  EXPECT_TRUE(v.errors().isEmpty());
}

TEST(BrepBuilderValidator, EveryCheckFailsWithoutABuilderAndPassesWhenDisabled) {
  ValidatorTestBuilder b;
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const Id shell = b.addShell(b.addComplex());
  const Id face = b.addFace(&plane, false, shell);
  b.addLoop(face);  // empty
  // A bow tie lifted off the face: not on it and crossing itself.
  std::vector<std::unique_ptr<KvGeLineSeg3d>> lines;
  const KvGePoint3d bow[4] = {KvGePoint3d(0, 0, 0.5), KvGePoint3d(2, 2, 0.5), KvGePoint3d(2, 0, 0.5),
                              KvGePoint3d(0, 2, 0.5)};
  const Id bowLoop = b.addLoop(face);
  for (int32_t i = 0; i < 4; ++i) {
    lines.push_back(std::make_unique<KvGeLineSeg3d>(bow[i], bow[(i + 1) % 4]));
    b.addCoedge(bowLoop, b.addEdge(lines.back().get()), false, nullptr);
  }
  // An open loop whose parameter curve falls short, its edge used three times.
  KvGeLineSeg3d a(KvGePoint3d(5, 0, 0), KvGePoint3d(6, 0, 0));
  KvGeLineSeg2d shortCurve(KvGePoint2d(5, 0), KvGePoint2d(6, 0));
  shortCurve.setInterval(KvGeParamInterval(0.0, 0.5));
  const Id openLoop = b.addLoop(face);
  const Id edge = b.addEdge(&a);
  b.addCoedge(openLoop, edge, false, &shortCurve);
  b.addCoedge(openLoop, edge, false, nullptr);
  b.addCoedge(openLoop, edge, false, nullptr);
  // Two outer squares on a face of the shell.
  const Id twoOuter = b.addFace(&plane, false, shell);
  for (double x0 : {10.0, 15.0}) {
    const Id loop = b.addLoop(twoOuter);
    const KvGePoint3d p[4] = {KvGePoint3d(x0, 0, 0), KvGePoint3d(x0 + 1, 0, 0),
                              KvGePoint3d(x0 + 1, 1, 0), KvGePoint3d(x0, 1, 0)};
    for (int32_t i = 0; i < 4; ++i) {
      lines.push_back(std::make_unique<KvGeLineSeg3d>(p[i], p[(i + 1) % 4]));
      b.addCoedge(loop, b.addEdge(lines.back().get()), false, nullptr);
    }
  }
  BrepBuilderValidator orphan(KvGeTolerance{1e-6, 1e-6}, nullptr);
  BrepBuilderValidator& v = *b.validator();
  const struct {
    const char* what;
    std::function<bool(BrepBuilderValidator&)> check;
  } checks[] = {
      {"loops not empty", [](BrepBuilderValidator& c) { return c.checkLoopsNotEmpty(); }},
      {"intervals", [](BrepBuilderValidator& c) { return c.checkParameterIntervals(1e-6); }},
      {"on faces", [](BrepBuilderValidator& c) { return c.checkLoopsOnFaces(1e-6); }},
      {"closed", [](BrepBuilderValidator& c) { return c.checkLoopsClosed(1e-6); }},
      {"self-intersections",
       [](BrepBuilderValidator& c) { return c.checkLoopSelfIntersections(1e-6); }},
      {"outer loops", [](BrepBuilderValidator& c) { return c.checkOuterLoops(1e-6); }},
      {"non-manifold", [](BrepBuilderValidator& c) { return !c.findNonManifoldEdge(); }},
  };
  for (const auto& c : checks) {
    EXPECT_FALSE(c.check(v)) << c.what << ": the fixture holds its fault";
    if (std::string(c.what) != "non-manifold")
      EXPECT_FALSE(c.check(orphan)) << c.what << " without a builder";
  }
  EXPECT_FALSE(orphan.findNonManifoldEdge());
  KvArray<uint32_t> outer;
  EXPECT_EQ(orphan.countOuterLoops(0, 1e-6, outer), 0);
  const int32_t recorded = v.errors().length();
  v.setEnabled(false);
  for (const auto& c : checks)
    EXPECT_TRUE(c.check(v)) << c.what << " when disabled";
  EXPECT_EQ(v.errors().length(), recorded);
}
