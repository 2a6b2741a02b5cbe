#ifndef KV_GE_ELLIP_IMPL_H
#define KV_GE_ELLIP_IMPL_H

#include "KvGeAngle.h"
#include "KvGeCurve3dImpl.h"

class KvGeLinearEnt3d;
class KvGePlanarEnt;

// What the 3D circular and elliptical arcs share: the arc of the ellipse
//   P(t) = center + R cos(t + paramToAngle) majorAxis + r sin(t + paramToAngle) minorAxis
// over [startParam, endParam], R the major radius (kept by the derived class: the circle has one
// radius), r the minor radius. The axes are unit vectors after set, setAxes and a transform with
// a non-zero radius; a non-uniform transform leaves them conjugate rather than perpendicular. The
// normal is majorAxis x minorAxis. endParam >= startParam after set, setInterval and a split; a
// full ellipse spans 2 pi; parameters have the period 2 pi.
class EllipImpl : public KvGeCurve3dImpl {
 public:
  using KvGeCurve3dImpl::closestPointTo;
  using KvGeCurve3dImpl::evaluate;
  using KvGeCurve3dImpl::getClosestPointTo;
  using KvGeCurve3dImpl::getInterval;
  using KvGeCurve3dImpl::isDegenerate;
  using KvGeCurve3dImpl::isOn;
  using KvGeCurve3dImpl::length;
  using KvGeCurve3dImpl::paramOf;
  using KvGeCurve3dImpl::setInterval;

  // Same kind, centres, both axes (component by component) and both radii within the tolerance;
  // the three parameters within tol.equalPoint. Arcs that run through the same points with
  // different offsets are not equal.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  KvGeEntity3dImpl& moveBy(const KvGeVector3d& v) override;
  // [startParam, endParam]; the interval's own tolerance is left as it was.
  void getInterval(KvGeParamInterval& interval) const override;
  // The point of parameter startParam + endParam - t afterwards is the former point of t; the
  // normal turns over.
  void reverseParam() override;
  // False, nothing changed, unless bounded on both sides; the end is raised by whole turns to be
  // at least the start.
  bool setInterval(const KvGeParamInterval& interval) override;
  // The full turn 0 to 2 pi.
  bool setInterval() override;
  KvGeExtents3d calcExtents(const KvGeParamInterval* range,
                            const KvGeMatrix3d* matrix) const override;
  // A parallelepiped in the arc's plane grown by 1e-8 on every side: along the chord and across
  // it for a piece of less than a turn, along the axes for a whole turn. A range (the own interval
  // when null) not bounded on both sides raises KvError eInfinite.
  KvGeBoundBlock3d& orientedBoundBlock(KvGeBoundBlock3d& result,
                                       const KvGeParamInterval* range) const override;
  // The parameter brought as near to the arc as whole turns allow, then the base's test.
  bool isOn(double param, const KvGeTolerance& tol) const override;
  bool isOn(const KvGeCurve3d& owner, const KvGePoint3d& point, double& param,
            const KvGeTolerance& tol) const override;
  // angularParamOf brought within half a turn of the range's middle, then clamped into it.
  double paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point, const KvGeParamInterval* range,
                 const KvGeTolerance& tol) const override;
  double paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                 const KvGeTolerance& tol) const override;
  bool isClosedLoop(const KvGeTolerance& tol) const override;
  // Always: the plane through the centre spanned by the two axes.
  bool liesInPlane(KvGePlane& plane, const KvGeTolerance& tol) const override;
  // Period 2 pi; periodic when closed.
  bool isPeriodic(double& period) const override;
  // The area between the arc from start to end and its chord in closed form, (d - sin d) R r / 2
  // with d = end - start, signed (equal parameters: the whole arc); false (value untouched) for
  // more than a turn.
  bool area(const KvGeCurve3d& owner, double start, double end, double& value,
            const KvGeTolerance& tol) const override;
  // kPosition3d when both radii or the range vanish, kLineSeg3d when one radius does.
  bool isDegenerate(int32_t& type, const KvGeTolerance& tol) const override;
  // Two arcs of the same class over [start, param] and [param, end]; both null at an end or
  // outside the arc.
  void getSplitCurves(double param, KvGeCurve3d*& piece1, KvGeCurve3d*& piece2) const override;
  // In closed form against a linear entity parallel to the arc's plane and, for two coplanar
  // circular arcs, against the other arc; a pair off either interval gives way to the nearest
  // pair with an end point. Other curves go to the generic search.
  void getClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                         KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                         const KvGeTolerance& tol) const override;
  bool startPointIfBounded(KvGePoint3d& point) const override;
  bool endPointIfBounded(KvGePoint3d& point) const override;
  // Derivatives repeat with period 4.
  void evaluate(double param, int32_t count, KvGeVector3d* results) const override;
  // sampleCount steps, advanced by the rotation recurrence (one sine and cosine for the start
  // and one for the step).
  void appendSamplePoints(double from, double to, double approxEps, KvArray<KvGePoint3d>& points,
                          KvArray<double>* params) const override;

  // In a plane parallel to XY: the 2D arc of the same kind (a normal along -Z gives a clockwise
  // arc), keeping start, end and offset. Seen edge-on from above: the 2D segment it projects
  // to. Otherwise the 2D elliptical arc of its projection onto XY, with the same parameters.
  KvGeCurve2dImpl* convertTo2d(const KvGeCurve3d& owner, int32_t flag,
                               const KvGeTolerance& tol) const override;
  // The image along the direction, a new curve owned by the caller: a circular arc for a circle
  // projected onto a plane parallel to its own, else an elliptical arc over the same parameters
  // (its axes made principal), else, seen edge-on, the segment between the points that reach
  // furthest. A direction within the plane gives null.
  KvGeEntity3d* projectOnPlane(const KvGeCurve3d& owner, const KvGePlane& plane,
                               const KvGeVector3d& direction,
                               const KvGeTolerance& tol) const override;

  // The parameter of the point by its angle about the centre, brought into the arc by whole
  // turns (the nearer representative when it falls in the gap); 0 on the axis line.
  virtual double angularParamOf(const KvGePoint3d& point, const KvGeTolerance& tol) const;
  // Whether the point lies on the bounded arc; param receives its angular parameter.
  virtual bool isOnArc(const KvGePoint3d& point, double& param, const KvGeTolerance& tol) const;
  virtual bool isOnArc(const KvGePoint3d& point, const KvGeTolerance& tol) const;
  // Both axes stored and made unit (tolerance 1e-12).
  virtual void setAxes(const KvGeVector3d& majorAxis, const KvGeVector3d& minorAxis);
  virtual double majorRadius() const = 0;
  virtual void setMajorRadius(double radius) = 0;

  const KvGePoint3d& center() const { return center_; }
  const KvGeVector3d& majorAxis() const { return majorAxis_; }
  const KvGeVector3d& minorAxis() const { return minorAxis_; }
  double minorRadius() const { return minorRadius_; }
  double startParam() const { return startParam_; }
  double endParam() const { return endParam_; }
  double paramToAngle() const { return paramToAngle_; }
  KvGeVector3d normal() const { return majorAxis_.cross(minorAxis_); }

  // --- the arcs' own computations over the stored fields ---------------------------------------
  // The radius written as its absolute value (a circle's one radius, an ellipse's minor one); a
  // negative value turns the axes it governs around, so the same points stay on the curve.
  void setMinorRadiusSigned(double radius);
  void setMajorRadiusSigned(double radius);
  // The circle's single radius: a negative value turns both axes around.
  void setCircleRadiusSigned(double radius);
  // Stores the angles relative to the offset, the end raised by whole turns to the start or above.
  void setAngles(double startAngle, double endAngle);
  double startAngle() const { return paramToAngle_ + startParam_; }
  double endAngle() const { return paramToAngle_ + endParam_; }
  KvGeVector3d& normalVector(KvGeVector3d& normal) const { return normal = this->normal(); }
  // Perpendicular axes within tol.equalVector and radii within tol.equalPoint.
  bool isCircular(const KvGeTolerance& tol) const;
  // Whether the point lies inside the full ellipse, widened by tol.equalPoint.
  bool isWithinEllipse(const KvGePoint3d& point, const KvGeTolerance& tol) const;
  // The unit tangent at the parameter (the raw derivative when it is too short to normalise).
  KvGeVector3d unitTangentAt(double param) const;
  // Turns conjugate axes into the principal ones without moving any point of the curve or the
  // start point; status kDegenerateGeometry, nothing changed, for axes that span no plane.
  void orthogonalizeAxes(const KvGeTolerance& tol, KvGe::ErrorCondition& status);

  // Copies every field (the major radius through setMajorRadius).
  EllipImpl& assign(const EllipImpl& other);
  // The point of the arc nearest to the plane (ranges of a bounded plane ignored), in closed form:
  // a crossing of the plane when the arc reaches it (the first along the arc), else the turning
  // point of the distance or an end. pointOnPlane receives the result's projection. An arc
  // parallel to the plane answers its start, every point being as near.
  KvGePoint3d closestPointToPlane(const KvGePlanarEnt& plane, KvGePoint3d& pointOnPlane,
                                  const KvGeTolerance& tol) const;
  // The pairs of points, one on the arc and one on the linear entity within their bounds, that
  // the projection along projDir brings together, in the order of the line's parameter; points
  // not found are the origin. False, count 0, when there are none or the arc is seen edge-on.
  bool projIntersectWith(const KvGeLinearEnt3d& line, const KvGeVector3d& projDir, int32_t& count,
                         KvGePoint3d& onArc1, KvGePoint3d& onArc2, KvGePoint3d& onLine1,
                         KvGePoint3d& onLine2, const KvGeTolerance& tol) const;
  // The arc a public curve holds; null when it holds no circular or elliptical 3D arc.
  static const EllipImpl* arcOf(const KvGeCurve3d& curve);
  // Without keepSigns a negative radius is stored positive with its axis negated. Axes made unit
  // (1e-12), offset 0, the end raised by whole turns to be at least the start.
  void set(const KvGePoint3d& center, const KvGeVector3d& majorAxis, const KvGeVector3d& minorAxis,
           double majorRadius, double minorRadius, double startAngle, double endAngle,
           bool keepSigns);
  // Everything as given; radii as their absolute values.
  void setRaw(const KvGePoint3d& center, const KvGeVector3d& majorAxis,
              const KvGeVector3d& minorAxis, double majorRadius, double minorRadius,
              double startParam, double endParam, double paramToAngle);
  // The centre as a point, each axis scaled by its radius as a vector; the new lengths become the
  // radii (negative again only with keepSigns). Parameters stay.
  void transformWith(const KvGeMatrix3d& m, bool keepSigns);
  // paramToAngle into [-pi, pi].
  void normalizeAngleOffset();
  double wrapParamToArc(double param) const;
  bool isOnAxisLine(const KvGePoint3d& point, const KvGeTolerance& tol) const;
  // The exact box of the arc over the range (the own interval for null or the default interval),
  // taken in the matrix's frame when one is given.
  KvGeExtents3d computeExtents(const KvGeParamInterval* range, const KvGeMatrix3d* matrix) const;
  // Steps of the sampler over [from, to]: from the angle step of the deviation relative to the
  // larger radius, at most 1500; 32 when no step follows.
  int32_t sampleCount(double approxEps, double from, double to) const;

 protected:
  EllipImpl() = default;
  EllipImpl(const EllipImpl&) = default;
  EllipImpl& operator=(const EllipImpl&) = default;

  // The closed forms of getClosestPointTo; false hands the pair to the generic search.
  bool closestPointsToLinearEnt(const KvGeCurve3d& owner, const KvGeCurve3d& line,
                                KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                                const KvGeTolerance& tol) const;
  // Both arcs share this implementation, so a circular arc needs no conversion to an elliptic
  // one first: the two answer alike and only the kind test that picks them differs.
  bool closestPointsToEllipArc(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                               const EllipImpl& arc, KvGePointOnCurve3d& onThis,
                               KvGePointOnCurve3d& onOther, const KvGeTolerance& tol) const;
  bool closestPointsToCircArc(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                              const EllipImpl& arc, KvGePointOnCurve3d& onThis,
                              KvGePointOnCurve3d& onOther, const KvGeTolerance& tol) const {
    return closestPointsToEllipArc(owner, other, arc, onThis, onOther, tol);
  }

  // A new public arc of the derived class over a copy of this one.
  virtual KvGeCurve3d* newPublicCopy() const = 0;

  KvGePoint3d center_;
  KvGeVector3d majorAxis_ = KvGeVector3d::kXAxis;
  KvGeVector3d minorAxis_ = KvGeVector3d::kYAxis;
  double minorRadius_ = 1.0;
  double startParam_ = 0.0;
  double endParam_ = kvgeTwoPi;
  double paramToAngle_ = 0.0;
};

// The stored axes of an arc.
KvGeVector3d& kvgeArcMajorAxis(const EllipImpl& arc, KvGeVector3d& axis);
KvGeVector3d& kvgeArcMinorAxis(const EllipImpl& arc, KvGeVector3d& axis);
// The arc's plane: origin the centre, axes the major and the minor axis.
class KvGePlane;
void kvgeArcPlane(const EllipImpl& arc, KvGePlane& plane);

// The box of the elliptical arc center + cos a * major + sin a * minor (the axes carry their
// radii) from angle a0 to a1 >= a0: its end points and the points where a coordinate turns.
// toFrame, when given, maps the arc first (an affine matrix).
KvGeExtents3d kvgeEllipArcExtents(const KvGePoint3d& center, const KvGeVector3d& major,
                                  const KvGeVector3d& minor, double a0, double a1,
                                  const KvGeMatrix3d* toFrame);

// Appends the n + 1 points center + cos a * major + sin a * minor (the axes carry their radii) at
// a = from + paramToAngle + i * step, advanced by the rotation recurrence, with their parameters
// from + i * step when params is given.
void kvgeAppendArcSamples(const KvGePoint3d& center, const KvGeVector3d& major,
                          const KvGeVector3d& minor, double from, double paramToAngle, double step,
                          int64_t n, KvArray<KvGePoint3d>& points, KvArray<double>* params);


// The parameters s at which the line (x0, y0) + s (x1, y1) crosses the unit circle: 2 crossings,
// 1 for a tangent (within the quadratic solver's margin), 0 for a miss or a line of no direction.
int32_t kvgeUnitCircleCrossings(double x0, double y0, double x1, double y1, double roots[2]);

#endif  // KV_GE_ELLIP_IMPL_H
