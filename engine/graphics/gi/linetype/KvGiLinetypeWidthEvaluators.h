// Width evaluators of wide dashes: for a parameter of the curve being cut and the curve point
// there, the offset from the centre line to one edge of the wide line (half the width, across the
// curve in the polyline's plane). A dash's points widened by them, point + offset along one edge
// and point - offset back along the other, make the dash's filled outline.
#ifndef KV_GI_LINETYPE_WIDTH_EVALUATORS_H
#define KV_GI_LINETYPE_WIDTH_EVALUATORS_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvGeCircArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeCompositeCurve3d;
class KvGeCurve3d;
class KvGePolyline3d;

class LinetypeWidthEvaluator {
 public:
  virtual KvGeVector3d evaluate(double param, const KvGePoint3d& point) const = 0;
  virtual ~LinetypeWidthEvaluator() = default;
};

// A straight segment whose width runs linearly from its start to its end; the parameter is the
// segment's own, 0 at its start and 1 at its end.
class LineSegWidthEvaluator : public LinetypeWidthEvaluator {
 public:
  LineSegWidthEvaluator(double startWidth, double endWidth, const KvGeLineSeg3d& segment,
                        const KvGeVector3d& normal, const KvGeMatrix3d* transform);
  KvGeVector3d evaluate(double param, const KvGePoint3d& point) const override;

 private:
  double startWidth_;
  double endWidth_;
  KvGeVector3d side_;
};

// A circular arc whose width runs linearly over its parameters; no width exceeds the arc's
// diameter, so the inner edge never crosses the centre. The offset points away from the centre.
class CircArcWidthEvaluator : public LinetypeWidthEvaluator {
 public:
  // paramLength: the upper end of the parameters of the curve that is cut, whose parameters start
  // at 0 (the arc's approximation by its chords).
  CircArcWidthEvaluator(double startWidth, double endWidth, const KvGeCircArc3d& arc,
                        const KvGeMatrix3d* transform, double paramLength);
  KvGeVector3d evaluate(double param, const KvGePoint3d& point) const override;
  double startWidth() const { return startWidth_; }
  double endWidth() const { return endWidth_; }

 private:
  double startWidth_;
  double endWidth_;
  const KvGeCircArc3d* arc_;
  const KvGeMatrix3d* transform_;
  KvGeMatrix3d inverse_;
  double paramLength_;
};

// Any curve: the offset lies across its tangent in the plane of the normal.
class CurveWidthEvaluator : public LinetypeWidthEvaluator {
 public:
  // The curve and the normal must outlive the evaluator.
  CurveWidthEvaluator(double width, const KvGeCurve3d& curve, const KvGeVector3d& normal,
                      const KvGeMatrix3d* transform);
  KvGeVector3d evaluate(double param, const KvGePoint3d& point) const override;
  // The width to use now, and the curve whose tangent is used.
  virtual double width() const { return width_; }
  virtual const KvGeCurve3d& curve() const { return *curve_; }

 protected:
  // The first derivative of curve() at the parameter.
  virtual KvGeVector3d tangentAt(double param) const;
  KvGeVector3d offsetAlong(KvGeVector3d tangent) const;

  double width_;
  const KvGeCurve3d* curve_;

 private:
  const KvGeMatrix3d* transform_;
  const KvGeVector3d* normal_;
  mutable KvArray<KvGeVector3d> derivatives_;
  KvGeMatrix3d inverse_;
  KvGeVector3d untransformedNormal_;
  bool inverted_ = false;
};

// A sampled 3-D polyline with one width per sample: a parameter on a segment takes the width of
// the sample that ends it (a parameter at an inner sample is on the segment it starts).
class CurveVarWidthEvaluator : public CurveWidthEvaluator {
 public:
  // The widths and the polyline must outlive the evaluator.
  CurveVarWidthEvaluator(const KvArray<double>& widths, const KvGePolyline3d& curve,
                         const KvGeVector3d& normal, const KvGeMatrix3d* transform);
  KvGeVector3d evaluate(double param, const KvGePoint3d& point) const override;
  double width() const override { return currentWidth_; }

 protected:
  // The direction of the segment found by evaluate: a search of the knots, not a walk along the
  // polyline, so that long runs widen in n log n.
  KvGeVector3d tangentAt(double param) const override;

 private:
  int64_t segmentAt(double param) const;
  const KvArray<double>* widths_;
  // The polyline's knots: its parameters are cumulative chord lengths.
  std::vector<double> knots_;
  std::vector<KvGePoint3d> vertices_;
  mutable double currentWidth_ = 0.0;
};

// A composite curve cut piece by piece: the owner sets the index of the sub-curve before it
// emits a piece of it, and the piece's parameters are that sub-curve's own.
class CompositeCurveWidthEvaluatorBase : public CurveWidthEvaluator {
 public:
  CompositeCurveWidthEvaluatorBase(double width, const KvGeCompositeCurve3d& curve,
                                   const KvGeVector3d& normal, const KvGeMatrix3d* transform);
  const KvGeCurve3d& curve() const override;
  // KvError eInvalidIndex outside the composite's sub-curves.
  void setCurrentIndex(int32_t index);
  int32_t currentIndex() const { return index_; }

 protected:
  int32_t index_ = 0;

 private:
  const KvGeCompositeCurve3d* composite_;
};

// One width per sub-curve of the composite.
class CompositeCurveVarWidthEvaluator : public CompositeCurveWidthEvaluatorBase {
 public:
  CompositeCurveVarWidthEvaluator(const KvArray<double>& widths, const KvGeCompositeCurve3d& curve,
                                  const KvGeVector3d& normal, const KvGeMatrix3d* transform);
  // KvError eInvalidIndex when the current sub-curve has no width.
  double width() const override;

 private:
  const KvArray<double>* widths_;
};

// The n points of a dash, with their parameters, become the 2n points of its outline: each point
// moved by its offset in order, then each moved the other way in reverse order.
void kvgiWidenPoints(const LinetypeWidthEvaluator& evaluator, const double* params,
                     std::vector<KvGePoint3d>& points);

#endif  // KV_GI_LINETYPE_WIDTH_EVALUATORS_H
