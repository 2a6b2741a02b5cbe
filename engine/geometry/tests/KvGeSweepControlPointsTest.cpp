#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeHermiteCurveInterpolation.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeSweepControlPoints.h"
#include "KvGeSweepSources.h"
#include "KvGeSweptSurfaceBuilder.h"
#include "KvGeSweptSurfaceSettings.h"

namespace {

using V = KvGeVector3d;
using P = KvGePoint3d;

// Samples of an analytic frame: P(t) = (t, t^2, 0), X turning about the tangent direction x at
// rate 1 (not orthogonal to the true tangent, which does not matter to the providers).
class TurningSamples final : public ISamples {
 public:
  explicit TurningSamples(std::vector<double> params) : params_(std::move(params)) {
    for (double t : params_) {
      const double v[9] = {t, t * t, 0, 0, std::cos(t), std::sin(t), 0, -std::sin(t), std::cos(t)};
      const double d[9] = {1, 2 * t, 0, 0, -std::sin(t), std::cos(t), 0, -std::cos(t), -std::sin(t)};
      values_.insert(values_.end(), v, v + 9);
      derivatives_.insert(derivatives_.end(), d, d + 9);
    }
  }
  int32_t count() const override { return int32_t(params_.size()); }
  double parameter(int32_t i) const override { return params_.at(size_t(i)); }
  const double* values(int32_t i) const override { return &values_.at(size_t(9 * i)); }
  const double* derivatives(int32_t i) const override { return &derivatives_.at(size_t(9 * i)); }

 private:
  std::vector<double> params_, values_, derivatives_;
};

KvGeSweepFrame startFrame() {
  KvGeSweepFrame f;
  f.origin = P(0, 0, 0);
  f.tangent = V(1, 0, 0);
  f.xAxis = V(0, 1, 0);
  f.yAxis = V(0, 0, 1);
  return f;
}

KvGeNurbCurve3d polygon(const std::vector<P>& points) {
  std::vector<double> knots = {0, 0};
  for (size_t i = 1; i + 1 < points.size(); ++i) knots.push_back(double(i));
  knots.push_back(double(points.size() - 1));
  knots.push_back(double(points.size() - 1));
  return KvGeNurbCurve3d(1, int32_t(knots.size()), knots.data(), int32_t(points.size()),
                         points.data(), nullptr);
}

TEST(KvGeSweepControlPoints, AContourInTheStartPlaneHasNoDepthAndItsCoordinatesAreAcross) {
  const KvGeNurbCurve3d square = polygon({P(0, -1, -2), P(0, 1, -2), P(0, 1, 2), P(0, -1, 2)});
  const KvGeSweptSurfaceSettings settings;
  const ContourCoordSystem placed(square, startFrame(), settings, nullptr, nullptr);
  for (int32_t j = 0; j < 4; ++j) {
    EXPECT_NEAR(placed.localZ()[j], 0.0, 1e-15);
    EXPECT_NEAR(placed.localX()[j], square.controlPointAt(j).y, 1e-15);
    EXPECT_NEAR(placed.localY()[j], square.controlPointAt(j).z, 1e-15);
  }
  EXPECT_DOUBLE_EQ(placed.maxAbsX(), 1.0);
  EXPECT_DOUBLE_EQ(placed.maxAbsY(), 2.0);
  // An x direction along the tangent fixes nothing: the frame's X axis is not taken, the world
  // x axis cannot be (it is the tangent), the world y axis is.
  const V along(3, 0, 0);
  const KvGeMatrix3d m = kvgeContourFrameMatrix(square, startFrame(), settings, nullptr, &along);
  const P image = KvGePoint3d().assignProduct(m, P(0, 1, 0));
  EXPECT_LT(image.distanceTo(P(1, 0, 0)), 1e-15);
}

// The origin of the contour frame: the one given, else the sweep frame's origin moved along the
// tangent into the plane of the contour's start point.
TEST(KvGeSweepControlPoints, ContourFrameOriginIsGivenOrTheFrameOriginInTheContourPlane) {
  const KvGeNurbCurve3d square = polygon({P(2, -1, -2), P(2, 1, -2), P(2, 1, 2), P(2, -1, 2)});
  const KvGeSweptSurfaceSettings settings;
  const P given(2, 1, 1);
  struct Case {
    const char* name;
    const P* origin;
    P image;  // local coordinates of the world point (2, 1, 0)
  };
  const Case cases[] = {{"projected", nullptr, P(1, 0, 0)}, {"given", &given, P(0, -1, 0)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const KvGeMatrix3d m = kvgeContourFrameMatrix(square, startFrame(), settings, k.origin, nullptr);
    const P image = KvGePoint3d().assignProduct(m, P(2, 1, 0));
    EXPECT_LT(image.distanceTo(k.image), 1e-15);
  }
}

TEST(KvGeSweepControlPoints, ControlPointDerivativesAreTheRatesOfTheControlPoints) {
  // Off the start plane too: a contour with depth exercises the tangent term.
  const KvGeNurbCurve3d contour = polygon({P(0.5, -1, -2), P(-0.3, 1, -2), P(0.2, 1, 2)});
  const KvGeSweptSurfaceSettings settings;
  ContourCoordSystem placed(contour, startFrame(), settings, nullptr, nullptr);
  const double h = 1e-6;
  for (double t : {0.3, 1.1, 2.0}) {
    const TurningSamples samples({t - h, t, t + h});
    for (int32_t j = 0; j < 3; ++j) {
      const V difference =
          (placed.controlPoint(samples, 2, j) - placed.controlPoint(samples, 0, j)) * (1.0 / (2 * h));
      EXPECT_LT((placed.controlPointDerivative(samples, 1, j) - difference).length(), 1e-8) << j;
    }
    EXPECT_THROW(placed.controlPoint(samples, 3, 0), KvError);
    EXPECT_THROW(placed.controlPoint(samples, 0, 3), KvError);
    EXPECT_THROW(placed.controlPointDerivative(samples, -1, 0), KvError);
  }
  KvGeSweepSectionDefinition definition;
  placed.getSectionDefinition(definition);
  EXPECT_EQ(definition.degree, 1);
  EXPECT_EQ(definition.numControlPoints, 3);
  EXPECT_FALSE(definition.rational);
  EXPECT_EQ(definition.knots.length(), 5);
}

TEST(KvGeSweepControlPoints, TwoContoursChangeLinearlyAndASingleParameterSpanCountsAsOne) {
  const KvGeNurbCurve3d small = polygon({P(0, -1, -1), P(0, 1, -1), P(0, 1, 1)});
  const KvGeNurbCurve3d twice = polygon({P(0, -2, -2), P(0, 2, -2), P(0, 2, 2)});
  const KvGeSweptSurfaceSettings settings;
  const KvGeLineSeg3d path(P(0, 0, 0), P(1, 0, 0));
  struct Case {
    const char* name;
    const KvGeCurve3d* second;
    std::vector<double> params;
    double growth;  // rate of the local coordinates per parameter, as a multiple of them
  };
  const Case cases[] = {{"same", &small, {0.0, 0.5, 2.0}, 0.0},
                        {"doubled", &twice, {0.0, 0.5, 2.0}, 1.0 / 2.0},
                        // Both samples at one parameter: both take the first section, and the
                        // rate divides by 1, not by 0.
                        {"doubled, no span", &twice, {0.25, 0.25}, 0.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    KvArray<const KvGeCurve3d*> contours;
    contours.pushBack(&small);
    contours.pushBack(k.second);
    const KvGeSweptSurfaceBuilder builder(contours, &path, settings);
    SweptLoft loft(builder, KvArray<double>(), startFrame(), settings);
    const TurningSamples samples(k.params);
    for (int32_t j = 0; j < 3; ++j) {
      const P first = small.controlPointAt(j);
      // At sample 0 the section is the first contour, placed in sample 0's frame.
      const double* v = samples.values(0);
      const P expected = P(v[0], v[1], v[2]) + V(v[3], v[4], v[5]) * first.y + V(v[6], v[7], v[8]) * first.z;
      EXPECT_LT(loft.controlPoint(samples, 0, j).distanceTo(expected), 1e-12) << j;
      // The section's own rate: d/dt of the local coordinates is growth times the first's.
      const double* d = samples.derivatives(0);
      const V frameRate = V(d[0], d[1], d[2]) + V(d[3], d[4], d[5]) * first.y + V(d[6], d[7], d[8]) * first.z;
      const V ownRate = (V(v[3], v[4], v[5]) * first.y + V(v[6], v[7], v[8]) * first.z) * k.growth;
      EXPECT_LT((loft.controlPointDerivative(samples, 0, j) - (frameRate + ownRate)).length(), 1e-9)
          << j;
    }
  }
  // Fewer than two contours give no loft.
  KvArray<const KvGeCurve3d*> one;
  one.pushBack(&small);
  const KvGeSweptSurfaceBuilder single(one, &path, settings);
  EXPECT_THROW(SweptLoft(single, KvArray<double>(), startFrame(), settings), KvError);
}

// Three or more contours: a loft through them at the section parameters, whose v runs with the
// samples' parameters; the sections of identical contours stay as they are, those of contours
// growing linearly with the parameter grow with it.
TEST(KvGeSweepControlPoints, ThreeContoursAreLoftedAlongTheSampleParameters) {
  KvGeSweptSurfaceSettings settings;
  const KvGeLineSeg3d path(P(0, 0, 0), P(1, 0, 0));
  const std::vector<P> base = {P(0, -1, -1), P(0, 1, -1), P(0, 1, 1)};
  const auto scaled = [&](double f) {
    std::vector<P> q;
    for (const P& b : base)
      q.push_back(P(b.x, f * b.y, f * b.z));
    return polygon(q);
  };
  struct Case {
    const char* name;
    double growth;  // the scale is 1 + growth t
  };
  for (const Case& k : {Case{"same", 0.0}, Case{"growing", 1.0}}) {
    SCOPED_TRACE(k.name);
    const KvGeNurbCurve3d c0 = scaled(1.0), c1 = scaled(1.0 + k.growth),
                          c2 = scaled(1.0 + 2 * k.growth);
    KvArray<const KvGeCurve3d*> contours;
    contours.pushBack(&c0);
    contours.pushBack(&c1);
    contours.pushBack(&c2);
    KvArray<double> params;
    for (double t : {0.0, 1.0, 2.0})
      params.pushBack(t);
    settings.sectionParams = params;
    const KvGeSweptSurfaceBuilder builder(contours, &path, settings);
    SweptLoft loft(builder, params, startFrame(), settings);
    const TurningSamples samples({0.0, 0.5, 1.0, 2.0});
    for (int32_t i = 0; i < samples.count(); ++i) {
      const double t = samples.parameter(i), f = 1.0 + k.growth * t;
      const double* v = samples.values(i);
      const double* d = samples.derivatives(i);
      for (int32_t j = 0; j < 3; ++j) {
        const P b = base[size_t(j)];
        const V x(v[3], v[4], v[5]), y(v[6], v[7], v[8]);
        const P expected = P(v[0], v[1], v[2]) + x * (f * b.y) + y * (f * b.z);
        EXPECT_LT(loft.controlPoint(samples, i, j).distanceTo(expected), 1e-9) << i << " " << j;
        const V rate = V(d[0], d[1], d[2]) + V(d[3], d[4], d[5]) * (f * b.y) +
                       V(d[6], d[7], d[8]) * (f * b.z) + (x * b.y + y * b.z) * k.growth;
        EXPECT_LT((loft.controlPointDerivative(samples, i, j) - rate).length(), 1e-9)
            << i << " " << j;
      }
    }
    KvGeSweepSectionDefinition definition;
    loft.getSectionDefinition(definition);
    EXPECT_EQ(definition.degree, 1);
    EXPECT_EQ(definition.numControlPoints, 3);
  }
}

TEST(KvGeSweepControlPoints, ContourFrameXAxisFallsBackToTheWorldXAxisAcrossTheTangent) {
  // The frame runs along z with its X axis along the tangent too: the world x axis is across.
  KvGeSweepFrame frame;
  frame.origin = P(0, 0, 0);
  frame.tangent = V(0, 0, 2);
  frame.xAxis = V(0, 0, 1);
  frame.yAxis = V(0, 1, 0);
  const KvGeNurbCurve3d contour = polygon({P(0, 0, 0), P(1, 1, 0)});
  const KvGeSweptSurfaceSettings settings;
  const KvGeMatrix3d m = kvgeContourFrameMatrix(contour, frame, settings, nullptr, nullptr);
  // World x is local x, world y local y (z x x), world z local z.
  EXPECT_LT(KvGePoint3d().assignProduct(m, P(1, 0, 0)).distanceTo(P(1, 0, 0)), 1e-15);
  EXPECT_LT(KvGePoint3d().assignProduct(m, P(0, 1, 0)).distanceTo(P(0, 1, 0)), 1e-15);
  EXPECT_LT(KvGePoint3d().assignProduct(m, P(0, 0, 1)).distanceTo(P(0, 0, 1)), 1e-15);
}

TEST(KvGeSweepControlPoints, HermiteSamplesReadTheAcceptedSamplesAndRefuseOtherIndices) {
  const KvGeCircArc3d arc(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, 1.5);
  KvGeSweptSurfaceSettings settings;
  settings.referenceVector = V(0, 0, 1);
  KvGeInterpSourceCurve_SweepRefVec source(arc, 1.0, 1.0, settings);
  auto driver = std::make_unique<KvGeHermiteCurveInterpolation::Interpolator<9>>();
  driver->setSource(&source);
  ASSERT_EQ(driver->run(), 0);
  const KvGeHermiteCurveInterpolation::Interpolator<9>* raw = driver.get();
  const HermiteSamples samples(std::move(driver));
  ASSERT_GE(samples.count(), 2);
  EXPECT_EQ(samples.count(), raw->samples().length());
  for (int32_t i = 0; i < samples.count(); ++i) {
    EXPECT_EQ(samples.parameter(i), raw->samples()[i].parameter);
    EXPECT_EQ(samples.values(i), raw->samples()[i].values);
    EXPECT_EQ(samples.derivatives(i), raw->samples()[i].derivatives);
  }
  for (int32_t bad : {-1, samples.count()}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(samples.parameter(bad), KvError_InvalidIndex);
    EXPECT_THROW(samples.values(bad), KvError_InvalidIndex);
    EXPECT_THROW(samples.derivatives(bad), KvError_InvalidIndex);
  }
}

}  // namespace
