// Curve records made from library curves, for the modeller's construction code: what it builds
// as library geometry becomes a record of the document.
#ifndef ACIS_CURVE_H
#define ACIS_CURVE_H

#include <cstdint>
#include <memory>

class KvGeCurve3d;
class KvGeNurbCurve2d;
class KvGeNurbCurve3d;
class KvGePoint3d;

#include "AcisStreams.h"

namespace ACIS {

class File;
class SUBTYPE_OBJECT;
class TableRecord;

class Curve {
 public:
  // A new curve record of the document (which owns it) for the curve, by the curve's kind:
  // circular and elliptical arcs become a full "ellipse-curve" (the angle is its parameter), a
  // line segment a "straight-curve" through the segment's parameter-0 point with its parameter
  // speed as direction, a NURBS curve an exact "intcurve-curve"; any other curve is fitted by a
  // NURBS curve within the smaller of the tolerance and 1/1000 of its extent, on its own
  // parameters, and becomes an exact intersection curve. Code 2 for a curve without sample
  // points or one the fit refuses; code 1 when no record can be made from it.
  static TableRecord* createFromGe(File& document, const KvGeCurve3d& curve, double tolerance);
  // The NURBS fit createFromGe makes of a curve of another kind: within the smaller of the
  // tolerance and 1/1000 of the extent of its samples, on the curve's own parameters; the fit's
  // tolerance into fitTolerance. Null with status 5 (eInvalidInput) for a curve without sample
  // points, 20 for one the fit refuses.
  static std::unique_ptr<KvGeNurbCurve3d> fittedNurbs(const KvGeCurve3d& curve, double tolerance,
                                                      double& fitTolerance, int32_t& status);
  // The exact "intcurve-curve" record createFromGe makes of a NURBS curve, with the fit
  // tolerance the curve was made within (0 for a curve that is no fit). Code 1 when none can be
  // made.
  static TableRecord* createExact(File& document, const KvGeNurbCurve3d& nurbs,
                                  double fitTolerance);
  // How far the parameter of the record createFromGe makes runs ahead of the curve's own: 0 but
  // for an elliptical arc that is no circle and whose angle is not its parameter (a reversed
  // arc), where no ellipse record has the arc's parameters. An edge on the record takes its
  // range, and its parameter curves their parameters, moved on by this much.
  static double parameterShift(const KvGeCurve3d& curve);
  // 0 for a straight, 1 for an ellipse, 2 for one whose radii agree within 1e-10 (a circle), 3
  // for an intersection curve; -1 for a curve record of another kind. Code 13 for a record that
  // is no curve.
  static int32_t curveKind(const TableRecord& curve);
  // The curve's own parameterisation. A straight runs over its range (infinite where unbounded)
  // and is not periodic; an ellipse over [0, 2 pi], periodic by 2 pi; an intersection curve over
  // the knots of its approximating B-spline (negated along a reversed curve), its period the knot
  // span. Code 6 for an intersection curve without approximation, code 13 for a record of no
  // curve kind.
  static double startParam(const TableRecord& curve);
  static double endParam(const TableRecord& curve);
  static bool isPeriodic(const TableRecord& curve);
  static double period(const TableRecord& curve);
  // The parameter of the curve point nearest to the point: on an ellipse an angle in [0, 2 pi).
  // Code 5 where the curve's data make no parameter (a zero direction, degenerate axes), code 6
  // and 13 as above.
  static double paramOf(const TableRecord& curve, const KvGePoint3d& point);
  // How far the library curve may stand off the exact one: an intersection curve's fit
  // tolerance of the approximation it holds in full, 0 for every other curve (they are exact).
  // Code 13 for a record that is no curve.
  static double fitTolerance(const TableRecord& curve);
};

class PCurve {
 public:
  // Makes the pcurve record one with its own definition: the 2D curve (its closure given by
  // form: 0 open, 1 closed, 2 periodic) as an explicit parameter curve on the surface record's
  // definition (none for null), reversed or not, no offsets, and the extra integer 0. Code 13
  // for a record that is no pcurve or a surface record of no definition.
  static void setFromNurbs(TableRecord& pcurve, bool reversed, const TableRecord* surface,
                           const KvGeNurbCurve2d& curve, int32_t form);
  // Copies the pcurve's own definition into another pcurve record: the reversal, the subtype
  // (shared, not copied) with the tokens it was read as, and both offsets. Code 13 for records
  // that are no pcurves.
  static void copyDefinition(const TableRecord& from, TableRecord& to);
};

class Spline {
 public:
  // A new "spline-surface" record of the document on the spline-surface subtype (one of the
  // document's), reversed or not.
  static TableRecord* create(File& document, SUBTYPE_OBJECT* subtype, bool reversed);
  // Gives the spline record its subtype; code 6 when it holds one already, code 13 for a record
  // that is no spline surface.
  static void setSubtype(TableRecord& spline, SUBTYPE_OBJECT* subtype);
};

class Surface {
 public:
  // The u and v ranges of a surface record, in or out; code 13 for a record that is no surface
  // (or holds no ranges).
  static void setRanges(TableRecord& surface, const Interval& u, const Interval& v);
  static void getRanges(const TableRecord& surface, Interval& u, Interval& v);
  // The library's entity kind for the surface: kPlane, kSphere, kTorus, kNurbSurface for a
  // spline; a cone record by its angle and section, kPlane when its cosine is within 1e-8 of 0,
  // else kCone or kEllipCone, kCylinder or kEllipCylinder when its sine is within 1e-8 of 0, the
  // section circular when its radii agree within 1e-8. kExternalBoundedSurface for a surface
  // record of another kind; code 13 for a record that is no surface.
  static int32_t geKind(const TableRecord& surface);
  // The surface point nearest to the point in out; false, out unchanged, where there is none: a
  // sphere's centre, a point on a torus's axis or spine circle, a spline, or data that make no
  // surface.
  static bool projectPoint(const TableRecord& surface, const KvGePoint3d& point, KvGePoint3d& out);
};

}  // namespace ACIS

#endif  // ACIS_CURVE_H
