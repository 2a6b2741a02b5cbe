#ifndef KV_GE_ANALYTIC_RECOGNIZER_H
#define KV_GE_ANALYTIC_RECOGNIZER_H

// Free-form geometry that is, within a tolerance, a line, an arc, a plane or a quadric, replaced
// by that analytic form so that an intersector can take its closed-form path.

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGeParamInterval;
class KvGeSurface;
struct KvGeUvBox;

// A plain settings record. No answer is an error: "none" is the ordinary no. Evaluation errors
// of the input propagate. Every candidate is checked against samples of the input before it is
// returned, so a result always holds the sampled points within the tolerance.
class KvGeAnalyticRecognizer {
 public:
  // Every distance test reads equalPoint.
  KvGeTolerance tolerance{1e-9, 1e-9};
  // Samples per parameter direction where the input is not a NURBS.
  int32_t sampleCount = 30;
  // Set by a recognition whose result has the input's parameterisation (only the circular arc
  // made from a circle-shaped elliptical arc); cleared at the start of each.
  bool keepsParameterisation = false;

  void setTolerance(double value) { tolerance = KvGeTolerance{value, value}; }
  void setSampleCount(int32_t count) { sampleCount = count; }

  // A new plane, sphere, torus, cylinder or cone, or null. uvBox (null: the envelope) restricts
  // the part considered.
  std::unique_ptr<KvGeSurface> recognizeSurface(const KvGeSurface* surface,
                                                const KvGeUvBox* uvBox);
  // A new line segment carrying the interval, or a circular arc, or null. interval (null: the
  // curve's) restricts the part considered. An arc made of another kind than an elliptical arc
  // runs from the curve's start (angle 0) to its end, a whole turn when the two meet.
  std::unique_ptr<KvGeCurve3d> recognizeCurve(const KvGeCurve3d* curve,
                                              const KvGeParamInterval* interval);
};

// The least-squares plane of the points: their centroid and the unit normal of the smallest
// spread. False for no points, or points that span no plane (collinear) or more than one.
bool kvgeFitPlaneToPoints(const KvArray<KvGePoint3d>& points, KvGePoint3d& origin,
                          KvGeVector3d& normal);

#endif  // KV_GE_ANALYTIC_RECOGNIZER_H
