// The conversion to NURBS against real drawings: every arc, circle, ellipse, spline and polyline
// of the development corpus (in every block, the layouts among them) converts, and the samples
// of the result lie on the entity's curve within 1e-9 of its size: the exact forms on the
// circle's or ellipse's own equation, the forms that keep the parameters (and every form with
// sameParametrization, asked for half that) at the same parameter of the entity's curve. The
// first curves of each kind in each drawing get 10,000 samples, the rest (a drawing may hold
// tens of thousands of polylines) 100, which keeps the test within a minute or two.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "KvDb2dPolyline.h"
#include "KvDb3dPolyline.h"
#include "KvDbArc.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbEllipse.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvDbSymbolTable.h"
#include "KvGeCircArc3d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvqCorpusSupport.h"

namespace kvgenurbconversioncorpustest {

namespace {

constexpr int kDenseSamples = 10000;
constexpr int kSparseSamples = 100;
constexpr int kDenseCurvesPerKind = 40;

struct Tally {
  int curves = 0, failed = 0;
  std::string firstFailure;
  void fail(const std::string& what) {
    ++failed;
    if (firstFailure.empty()) firstFailure = what;
  }
};

// The light polyline's segments as a composite: straight pieces, and arcs through their ends
// and the middle point the bulge puts at a sagitta of bulge * chord / 2.
std::unique_ptr<KvGeCurve3d> lightPolylineCurve(const KvDbPolyline& polyline) {
  const uint32_t n = polyline.vertexCount();
  bool closed = false;
  polyline.curveIsClosed(closed);
  const KvGeMatrix3d ecs = polyline.fetchEcs();
  const auto place = [&](const KvGePoint2d& p) {
    KvGePoint3d world(p.x, p.y, polyline.fetchElevation());
    return world.applyMatrix(ecs);
  };
  KvGeCurve3dList pieces;
  for (uint32_t i = 0; i + 1 < n || (closed && i < n && n > 1); ++i) {
    const KvGePoint2d a = polyline.fetchPoint2dAt(i), b = polyline.fetchPoint2dAt((i + 1) % n);
    if (a.distanceTo(b) <= 1e-10) continue;
    const double bulge = polyline.fetchBulgeAt(i);
    if (std::fabs(bulge) <= 1e-10) {
      pieces.push_back(std::make_shared<KvGeLineSeg3d>(place(a), place(b)));
      continue;
    }
    const KvGeVector2d chord = b - a;
    const KvGePoint2d middle = a + chord * 0.5 + KvGeVector2d(chord.y, -chord.x) * (bulge / 2);
    pieces.push_back(std::make_shared<KvGeCircArc3d>(place(a), place(middle), place(b)));
  }
  if (pieces.empty()) return nullptr;
  return std::make_unique<KvGeCompositeCurve3d>(pieces);
}

// The largest distance over the samples of the conversion's domain.
template <class Distance>
double worstOver(const KvGeNurbCurve3d& nurbs, int samples, Distance distance) {
  const double a = nurbs.startParam(), b = nurbs.endParam();
  double worst = 0.0;
  for (int i = 0; i < samples; ++i)
    worst = std::max(worst, distance(a + (b - a) * i / (samples - 1)));
  return worst;
}

double sizeOf(const KvGeCurve3d& curve) {
  KvGeParamInterval range;
  curve.getInterval(range);
  double size = 1.0;
  for (double t : {range.lowerBound, 0.5 * (range.lowerBound + range.upperBound), range.upperBound})
    size = std::max(size, curve.evalPoint(t).asVector().length());
  return size;
}

// Both conversions of one entity's curve.
void check(const KvGeCurve3d& curve, const char* kind, const std::string& handle,
           const std::function<double(const KvGePoint3d&)>* implicit, int samples, Tally& tally) {
  ++tally.curves;
  const double size = sizeOf(curve);
  const double bound = 1e-9 * size;
  const KvGeTolerance tol{bound, bound};
  for (const bool same : {true, false}) {
    // Interpolation holds its tolerance at its check points: asked for half the bound, so that
    // between them it stays within it.
    const KvGeTolerance asked = same ? KvGeTolerance{bound / 2, bound / 2} : tol;
    std::unique_ptr<KvGeNurbCurve3d> nurbs(kvgeCurveToNurbs(&curve, asked, same));
    const std::string what = std::string(kind) + " " + handle + (same ? " (same parameters)" : "");
    if (!nurbs) {
      tally.fail(what + ": no NURBS form");
      continue;
    }
    double worst = 0.0;
    if (implicit && !same) {
      worst = worstOver(*nurbs, samples,
                        [&](double t) { return std::fabs((*implicit)(nurbs->evalPoint(t))); });
    } else if (same || curve.kind() == kNurbCurve3d || curve.kind() == kLineSeg3d) {
      worst = worstOver(*nurbs, samples, [&](double t) {
        return nurbs->evalPoint(t).distanceTo(curve.evalPoint(t));
      });
    } else {
      // Composites of arcs joined in their exact forms run over the arcs' angles: their ends
      // and, sparsely, their points' distance to the curve.
      KvGeParamInterval range;
      curve.getInterval(range);
      worst = std::max(nurbs->startPoint().distanceTo(curve.evalPoint(range.lowerBound)),
                       nurbs->endPoint().distanceTo(curve.evalPoint(range.upperBound)));
      const int sparse = samples == kDenseSamples ? 50 : 5;
      for (int i = 0; i <= sparse; ++i) {
        const KvGePoint3d p = nurbs->evalPoint(
            nurbs->startParam() + (nurbs->endParam() - nurbs->startParam()) * i / sparse);
        worst = std::max(worst, p.distanceTo(curve.closestPointTo(p, tol)));
      }
    }
    if (!(worst <= bound))
      tally.fail(what + ": " + std::to_string(worst) + " off, size " + std::to_string(size));
  }
}

// The distance of a point from the circle of the centre, normal and radius, to first order: the
// larger of its miss of the radius and its height over the circle's plane.
std::function<double(const KvGePoint3d&)> circleDistance(const KvGePoint3d& c,
                                                         const KvGeVector3d& normal, double r) {
  const KvGeVector3d n = normal.unitCopy();
  return [=](const KvGePoint3d& p) {
    return std::max(std::fabs(p.distanceTo(c) - r), std::fabs((p - c).dotProduct(n)));
  };
}

}  // namespace

TEST(KvGeNurbConversionCorpus, EveryCurveOfTheDrawingsConvertsOntoItself) {
  const std::filesystem::path corpus = projectRoot() / ".." / "shared" / "corpus-dev";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no development corpus at " << corpus;
  KvqServices engine;
  engine.initializeKit();
  Tally all;
  int drawings = 0;
  for (const char* folder : {"dwg", "dxf"}) {
    for (const std::string& name :
         corpusDrawings((corpus / folder).string(), [](const std::string&) { return true; })) {
      const std::string path = (corpus / folder / name).string();
      KvSmartPtr<KvDbDatabase> database;
      try {
        database = engine.readDrawing(path);
      } catch (const KvError&) {
        std::cout << "[ corpus   ] " << name << ": does not read\n";
        continue;
      }
      ++drawings;
      Tally here;
      std::map<std::string, int> perKind;
      forEachBlockEntityId(database.get(), [&](const KvDbObjectId& id) {
        const KvSmartPtr<KvDbObject> object = id.open();
        if (!object) return;
        const std::string handle = id.handleText().toAnsi();
        std::unique_ptr<KvGeCurve3d> curve;
        std::function<double(const KvGePoint3d&)> implicit;
        const char* kind = nullptr;
        if (const auto arc = KvSmartPtr<KvDbArc>::queryFrom(object.get())) {
          kind = "ARC";
          arc->toGeCurve(curve);
          implicit = circleDistance(arc->fetchCenter(), arc->fetchNormal(), arc->fetchRadius());
        } else if (const auto circle = KvSmartPtr<KvDbCircle>::queryFrom(object.get())) {
          kind = "CIRCLE";
          circle->toGeCurve(curve);
          implicit = circleDistance(circle->fetchCenter(), circle->fetchNormal(),
                                    circle->fetchRadius());
        } else if (const auto ellipse = KvSmartPtr<KvDbEllipse>::queryFrom(object.get())) {
          kind = "ELLIPSE";
          ellipse->toGeCurve(curve);
          const KvGePoint3d c = ellipse->fetchCenter();
          const KvGeVector3d major = ellipse->fetchMajorAxis(), minor = ellipse->fetchMinorAxis();
          const double a = major.length(), b = minor.length();
          const KvGeVector3d x = major * (1 / a), y = minor * (1 / b), n = x.cross(y);
          // The distance from the ellipse to first order: the equation's error over its gradient.
          implicit = [=](const KvGePoint3d& p) {
            const KvGeVector3d d = p - c;
            const double u = d.dotProduct(x) / a, v = d.dotProduct(y) / b;
            const double gradient = 2 * std::hypot(u / a, v / b);
            return std::max(std::fabs(u * u + v * v - 1) / std::max(gradient, 1e-300),
                            std::fabs(d.dotProduct(n)));
          };
        } else if (const auto spline = KvSmartPtr<KvDbSpline>::queryFrom(object.get())) {
          kind = "SPLINE";
          std::unique_ptr<KvGeNurbCurve3d> nurbs;
          if (spline->toGeCurve(nurbs) == eOk) curve = std::move(nurbs);
        } else if (const auto light = KvSmartPtr<KvDbPolyline>::queryFrom(object.get())) {
          kind = "LWPOLYLINE";
          curve = lightPolylineCurve(*light);
        } else if (const auto flat = KvSmartPtr<KvDb2dPolyline>::queryFrom(object.get())) {
          kind = "POLYLINE";
          flat->toGeCurve(curve);
        } else if (const auto space = KvSmartPtr<KvDb3dPolyline>::queryFrom(object.get())) {
          kind = "POLYLINE";
          space->toGeCurve(curve);
        }
        if (!kind || !curve) return;
        const int samples = ++perKind[kind] <= kDenseCurvesPerKind ? kDenseSamples : kSparseSamples;
        check(*curve, kind, handle, implicit ? &implicit : nullptr, samples, here);
      });
      std::cout << "[ corpus   ] " << name << ": " << here.curves << " curves, " << here.failed
                << " off" << (here.failed ? ", first " + here.firstFailure : std::string()) << "\n";
      all.curves += here.curves;
      all.failed += here.failed;
      if (all.firstFailure.empty()) all.firstFailure = here.firstFailure;
    }
  }
  std::cout << "[ corpus   ] " << drawings << " drawings, " << all.curves << " curves\n";
  EXPECT_EQ(all.failed, 0) << all.firstFailure;
}

}  // namespace kvgenurbconversioncorpustest
