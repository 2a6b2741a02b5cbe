// The small NURBS engine between the document's geometry and the library's NURBS classes: curves
// and surfaces held in homogeneous form (every control point multiplied by its weight), built
// from lines, ellipses, library NURBS curves, extrusions, sums and revolutions, evaluated,
// reversed, reparametrized and refined here, and finally handed over as a KvGeNurbCurve3d or
// KvGeNurbSurface. Every maker is a short-lived local object of one conversion.
#ifndef ACIS_NURBS_MAKERS_H
#define ACIS_NURBS_MAKERS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "AcisStreams.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeEllipArc3d;
class KvGeMatrix3d;
class KvGeNurbCurve3d;
class KvGeNurbSurface;

namespace ACIS {

// A weighted control point: (x·w, y·w, z·w, w).
class AUXpPoint {
 public:
  AUXpPoint() = default;
  AUXpPoint(double xw, double yw, double zw, double weight) : x(xw), y(yw), z(zw), w(weight) {}
  AUXpPoint(const KvGePoint3d& p, double weight)
      : x(p.x * weight), y(p.y * weight), z(p.z * weight), w(weight) {}

  AUXpPoint operator+=(const AUXpPoint& o) {
    x += o.x, y += o.y, z += o.z, w += o.w;
    return *this;
  }
  AUXpPoint operator+(const AUXpPoint& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
  AUXpPoint operator*(double s) const { return {x * s, y * s, z * s, w * s}; }
  // The Cartesian point; the weight is not checked for 0.
  KvGePoint3d point() const { return KvGePoint3d(x / w, y / w, z / w); }

  double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
};

// The full 4x4 matrix times the homogeneous point: an affine transform moves the Cartesian point
// and keeps the weight.
AUXpPoint operator*(const KvGeMatrix3d& m, const AUXpPoint& p);

// A knot vector with its B-spline basis: lastIndex + order + 1 knots for lastIndex + 1 control
// points, the spans order - 1 .. lastIndex.
class ABc_KnotVector {
 public:
  ABc_KnotVector() = default;
  // A lastIndex or order that is not positive gives an empty vector (both 0); knots copied when
  // given, else zeroes.
  ABc_KnotVector(int32_t lastIndex, int32_t order, const double* knots);
  // The source with u inserted after knot k (lastIndex one more, same order).
  ABc_KnotVector(const ABc_KnotVector& source, double u, int32_t k);

  int32_t lastIndex() const { return lastIndex_; }
  int32_t order() const { return order_; }
  int32_t numKnots() const { return int32_t(knots_.size()); }
  const double* knots() const { return knots_.empty() ? nullptr : knots_.data(); }
  double startParam() const { return knots_.empty() ? 0.0 : knots_[size_t(order_ - 1)]; }
  double endParam() const { return knots_.empty() ? 0.0 : knots_[size_t(lastIndex_ + 1)]; }
  // -9999 outside 0 .. lastIndex + order.
  double knotAt(int32_t i) const;

  // The span of u within 1e-6 of the range's length: the last one at the end parameter, else the
  // first i with knots[i] - tol <= u < knots[i + 1] - tol; -1 when there is none.
  int32_t findSpan(double u) const;
  // 1 plus the following knots within 1e-8 of the range's length of knots[k]; 0 without knots
  // or beyond them.
  int32_t multiplicity(int32_t k) const;
  // The order non-zero basis functions at u into basis (order entries); returns the span (a
  // negative one with nothing computed, -1 for a missing array).
  int32_t basisFunctions(double u, double* basis) const;
  // Rows 0 .. n of the basis functions' derivatives (n + 1 rows of order values); returns the span
  // or the negative search result.
  int32_t basisFunctionDerivatives(double u, int32_t n,
                                   std::vector<std::vector<double>>& derivatives) const;
  // Maps the knots linearly onto [a, b]; nothing for an empty or zero-length vector.
  void reparametrize(double a, double b);

 private:
  int32_t lastIndex_ = 0;
  int32_t order_ = 0;
  std::vector<double> knots_;
};

// A NURBS curve in homogeneous form. No maker reports errors: missing knots make the queries
// answer 0 and the evaluations false.
class ABc_NURBSCurve {
 public:
  ABc_NURBSCurve() = default;
  virtual ~ABc_NURBSCurve() = default;
  // Its points, weights (1 for a curve without) and knots; empty for a definition whose knot
  // count is not points + degree + 1.
  explicit ABc_NURBSCurve(const KvGeNurbCurve3d& curve);
  ABc_NURBSCurve(const ABc_NURBSCurve& other);
  ABc_NURBSCurve& operator=(const ABc_NURBSCurve& other);
  // The degree-1 segment from start to end over the range when it is bounded at both ends,
  // else over [0, 1].
  ABc_NURBSCurve(const KvGePoint3d& start, const KvGePoint3d& end, const Interval* range);
  // The curve with u inserted once into span k (found again when k <= order); one more control
  // point, the same shape. A source without knots gives an empty curve.
  ABc_NURBSCurve(const ABc_NURBSCurve& source, double u, int32_t k);

  ABc_KnotVector* knots() { return knots_.get(); }
  const ABc_KnotVector* knots() const { return knots_.get(); }
  int32_t numKnots() const { return knots_ ? knots_->numKnots() : 0; }
  int32_t order() const { return knots_ ? knots_->order() : 0; }
  double startParam() const { return knots_ ? knots_->startParam() : 0.0; }
  double endParam() const { return knots_ ? knots_->endParam() : 0.0; }
  int32_t properties(int32_t& out) const { return out = properties_; }
  void setProperties(int32_t value) { properties_ = value; }
  int32_t numControlPoints() const { return numControlPoints_; }
  const AUXpPoint* controlPoints() const { return controlPoints_.data(); }
  // False for an index outside 0 .. n - 1.
  bool getControlPointAt(int32_t i, KvGePoint3d& point) const;
  // The first and last Cartesian control points equal within the default tolerance.
  bool isClosed() const;
  bool evalPoint(double u, KvGePoint3d& point) const;
  // derivatives receives count + 1 vectors: the point (as a vector) and derivatives 1 .. count.
  // False for a count outside 1 .. 4 or a curve that cannot be evaluated.
  bool evalDerivs(double u, int32_t count, KvGeVector3d* derivatives) const;
  // The zero vector where the first derivative is shorter than 1e-6.
  KvGeVector3d unitTangentAt(double u) const;
  // Control points in reverse order and knots reflected within their own range.
  void reverse();
  void getGeNurbCurve(KvGeNurbCurve3d& target) const;

  // The homogeneous point at u (a closed curve takes u once round its period); false without
  // points or knots or outside every span.
  bool evalHomogeneous(double u, AUXpPoint& point) const;
  // A(k) and w(k), k = 0 .. count, of the homogeneous curve; entries above the degree are 0.
  bool evalHomogeneousDerivs(double u, int32_t count, KvGeVector3d* a, double* w) const;

 protected:
  void copyControlPoints(const AUXpPoint* points, int32_t count);
  // Knots of lastIndex + order + 1 zeroes (copied when given), count control points and the
  // basis work array.
  void allocateArrays(int32_t count, int32_t order, const double* knots);
  void clear();

  std::vector<AUXpPoint> controlPoints_;
  int32_t numControlPoints_ = 0;
  std::unique_ptr<ABc_KnotVector> knots_;
  int32_t properties_ = 0;
  mutable std::vector<double> basis_;
};

// What the ellipse maker converts. Every caller in the program passes mode 1, range 0..1 and a
// minimum of 1.
struct ABc_EllipseSpec {
  const KvGeEllipArc3d* ellipse = nullptr;
  double startAngle = 0.0;
  double endAngle = 0.0;
  // 0: knots over [0, 1]; 1: over the angles; 2: over [rangeLow, rangeHigh] when high > low.
  int32_t rangeMode = 1;
  double rangeLow = 0.0;
  double rangeHigh = 1.0;
  // 1 .. 4 (values outside are taken to the nearer end).
  int32_t minSegments = 1;
};

// An elliptical arc as a rational quadratic of one to four segments, 2·segments + 1 control
// points, the middle points of weight cos(step / 2).
class ABc_NURBSEllipse : public ABc_NURBSCurve {
 public:
  // Without an ellipse, or with angles that are not finite, the curve is empty.
  explicit ABc_NURBSEllipse(const ABc_EllipseSpec& input);

  double startAngle() const { return startAngle_; }
  double step() const { return step_; }
  int32_t segments() const { return segments_; }

 private:
  void setArcSegments(double& end, int32_t minimum);
  void setFullSegments(int32_t minimum);
  bool computeControlPoints(const KvGeEllipArc3d& ellipse);
  void buildKnots();

  double startAngle_ = 0.0;
  double step_ = 0.0;
  int32_t segments_ = 0;
};

// A tensor-product NURBS surface in homogeneous form; point (i, j) at i + j·nu (u fastest).
class ABc_NURBSSurface {
 public:
  ABc_NURBSSurface() = default;
  virtual ~ABc_NURBSSurface() = default;
  ABc_NURBSSurface(const ABc_NURBSSurface& other);
  ABc_NURBSSurface& operator=(const ABc_NURBSSurface& other);
  // nu·nv points (u fastest); orders from the knot counts. Counts that do not fit give an empty
  // surface.
  ABc_NURBSSurface(const AUXpPoint* points, int32_t nu, int32_t nv, const double* knotsU,
                   int32_t numKnotsU, const double* knotsV, int32_t numKnotsV);

  // Degree 1 over [low, high] in u: row 0 the curve moved by a, row 1 by b; v along the curve.
  static ABc_NURBSSurface extrusionAlongU(const KvGeVector3d& a, const KvGeVector3d& b, double low,
                                          double high, const ABc_NURBSCurve& curve);
  // u along the curve; degree 1 over [low, high] in v, column 0 moved by a, column 1 by b.
  static ABc_NURBSSurface extrusionAlongV(const ABc_NURBSCurve& curve, const KvGeVector3d& a,
                                          const KvGeVector3d& b, double low, double high);
  // S(u, v) = C(u) + D(v) - q: points Pi + Qj - q of weight wi·wj.
  static ABc_NURBSSurface sum(const ABc_NURBSCurve& c, const ABc_NURBSCurve& d,
                              const KvGePoint3d& q);
  // The profile (u, between its start and end parameters) turned about the axis from the start
  // to the end angle (v, increasing angles).
  static ABc_NURBSSurface revolution(const KvGePoint3d& axisPoint, const KvGeVector3d& axis,
                                     const ABc_NURBSCurve& profile, double profileStart,
                                     double profileEnd, double startAngle, double endAngle);

  int32_t numControlPointsU() const { return nu_; }
  int32_t numControlPointsV() const { return nv_; }
  const ABc_KnotVector* knotsU() const { return knotsU_.get(); }
  const ABc_KnotVector* knotsV() const { return knotsV_.get(); }
  int32_t propertiesU() const { return propertiesU_; }
  int32_t propertiesV() const { return propertiesV_; }
  // Outside the net: the origin and weight 1, false.
  bool getControlPointAt(int32_t i, int32_t j, KvGePoint3d& point, double& weight) const;
  // The library surface: its net gathered with v fastest, degrees the orders less 1.
  void getGeNurbSurface(KvGeNurbSurface& target) const;

 private:
  void allocateArrays(int32_t nu, int32_t nv, int32_t orderU, int32_t orderV, const double* knotsU,
                      const double* knotsV);
  void copyControlPoints(const AUXpPoint* points, int32_t count);
  void clear();
  void buildRevolution(const KvGePoint3d& axisPoint, const KvGeVector3d& axis,
                       const ABc_NURBSCurve& profile, double profileStart, double profileEnd,
                       double startAngle, double endAngle);
  void revolveControlPoints(const ABc_NURBSCurve& profile, const KvGeMatrix3d& start,
                            const KvGePoint3d& axisPoint, const KvGeVector3d& axis, double sweep);

  std::vector<AUXpPoint> controlPoints_;
  int32_t nu_ = 0, nv_ = 0;
  std::unique_ptr<ABc_KnotVector> knotsU_, knotsV_;
  mutable std::vector<double> basisU_, basisV_;
  int32_t propertiesU_ = 0, propertiesV_ = 0;
};

// The number of quadratic segments of an arc: 1 up to a quarter turn, 2 up to a half, 3 up to
// three quarters, else 4.
int32_t abcArcSegmentCount(double sweep);
// A vector perpendicular to v: one component zeroed, the other two swapped, one negated.
KvGeVector3d abcPerpendicularVector(const KvGeVector3d& v);
// z normalized, x made perpendicular to it and unit (its perpendicular where x is or becomes
// zero), y = z x x; a zero z gives the world axes.
void abcOrthonormalFrame(KvGeVector3d& x, KvGeVector3d& y, KvGeVector3d& z);
// v split into its part along the unit direction d and the rest.
void abcSplitAlongAxis(const KvGeVector3d& v, const KvGeVector3d& d, KvGeVector3d& along,
                       KvGeVector3d& radial);
// Scaling by k across the axis (through p along d), nothing along it.
KvGeMatrix3d abcRadialScaleMatrix(double k, const KvGeVector3d& d, const KvGePoint3d& p);

// start and end take the range's bounded ends. True when the pair changed into the negated
// reverse of what it was (start = -old end, end = -old start): the range runs the curve
// backwards, so the caller reverses it and maps its knots onto the new pair.
bool clampRange(const Interval& range, double& start, double& end);

}  // namespace ACIS

#endif  // ACIS_NURBS_MAKERS_H
