#pragma once

#include <cstdint>

#include "KvArray.h"
#include "KvGeCurve2d.h"
#include "KvGeKnotSequence.h"
#include "KvGePoint2d.h"

class KvGeNurbCurve2dImpl;

// A planar NURBS curve given by its definition (degree, knots, control points, optional weights,
// periodic flag). Knot counts and structural errors follow KvGeNurbCurve3d. Edits of the
// definition are recorded for replay ("curve2d3dmodification") when the recorder asks for it.
class KvGeNurbCurve2d : public KvGeCurve2d {
 public:
  KvGeNurbCurve2d();
  KvGeNurbCurve2d(const KvGeNurbCurve2d& other);
  KvGeNurbCurve2d(int32_t degree, const KvGeKnotSequence& knots,
                  const KvArray<KvGePoint2d>& controlPoints, bool periodic = false);
  KvGeNurbCurve2d(int32_t degree, const KvGeKnotSequence& knots,
                  const KvArray<KvGePoint2d>& controlPoints, const KvArray<double>& weights,
                  bool periodic = false);
  // Converted from another 2D curve: NURBS curves are copied, straight ones become degree 1
  // over their interval; other kinds report eNotImplementedYet (the curve stays empty).
  explicit KvGeNurbCurve2d(const KvGeCurve2d& other);
  // In place from another NURBS curve; any other kind takes the generic entity copy.
  KvGeNurbCurve2d& operator=(const KvGeNurbCurve2d& other);
  KvGeNurbCurve2d& operator=(const KvGeCurve2d& other);

  int32_t degree() const;
  int32_t numKnots() const;
  int32_t numControlPoints() const;
  double startParam() const;
  double endParam() const;
  KvGePoint2d& pointAtStart(KvGePoint2d& point) const;
  KvGePoint2d& pointAtEnd(KvGePoint2d& point) const;
  // KvError eInvalidIndex outside the knots.
  double knotAt(int32_t i) const;
  KvGeNurbCurve2d& setKnotAt(int32_t i, double value);
  // KvError eInvalidIndex outside the control points.
  KvGePoint2d& controlPointAt(int32_t i, KvGePoint2d& point) const;
  KvGeNurbCurve2d& setControlPointAt(int32_t i, const KvGePoint2d& point);
  // 0 for a non-rational curve.
  int32_t weightCount() const;
  double weightAt(int32_t i) const;
  KvGeNurbCurve2d& assignWeightAt(int32_t i, double weight);
  bool evalMode() const;
  bool isRational() const { return weightCount() > 0; }

  // --- recorded edits -------------------------------------------------------------------------
  KvGeNurbCurve2d& set(int32_t degree, const KvArray<KvGePoint2d>& controlPoints,
                       const KvGeKnotSequence& knots, const KvArray<double>& weights,
                       bool periodic = false);
  KvGeNurbCurve2d& makeRational(double weight = 1.0);
  KvGeNurbCurve2d& addKnot(double value);
  KvGeNurbCurve2d& insertKnot(double value);
  KvGeNurbCurve2d& setEvalMode(bool mode = false);
  KvGeNurbCurve2d& hardTrimByParams(double newStart, double newEnd);
  // Not available yet in this engine: report eNotImplementedYet.
  KvGeNurbCurve2d& elevateDegree(int32_t increment);
  bool addControlPointAt(double newKnot, const KvGePoint2d& point, double weight = 1.0);
  bool deleteControlPointAt(int32_t index);
  KvGeNurbCurve2d& joinWith(const KvGeNurbCurve2d* other);

 private:
  KvGeNurbCurve2dImpl& nurb() const;
};
