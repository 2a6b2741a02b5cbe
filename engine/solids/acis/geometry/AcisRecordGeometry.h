// Library geometry of the curve, surface and parameter-curve records, where points of the
// document's geometry must be measured: a curve record's point at a parameter of its own
// parameterisation, a face surface as a library surface in the record's (u, v) parameters, and a
// pcurve record as a 2D NURBS curve.
#ifndef ACIS_RECORD_GEOMETRY_H
#define ACIS_RECORD_GEOMETRY_H

#include <memory>

class KvGeNurbCurve2d;
class KvGeNurbCurve3d;
class KvGeNurbSurface;
class KvGePoint3d;
class KvGeSurface;

namespace ACIS {

class BS2_Curve;
class BS3_Surface;
struct Interval;
class File;
class NamedDefinition;
class SUBTYPE_OBJECT;
class TableRecord;

// The NURBS surface as B-spline surface data ("nurbs" when rational, knots expanded, points
// in the file's order); false for a surface that is unset.
bool bsplineOfNurbsSurface(const KvGeNurbSurface& surface, BS3_Surface& out);
// The B-spline surface data as a NURBS surface; null for data that make none.
std::unique_ptr<KvGeSurface> nurbsOfBsplineSurface(const BS3_Surface& bspline);

// The point of a straight, ellipse or intersection curve record at parameter t (an intersection
// curve through its approximating B-spline, negated parameters when it is reversed). False for
// another record and for data that make no curve.
bool curvePointAt(const TableRecord& curve, double t, KvGePoint3d& point);
// The approximating NURBS surface of a spline record's subtype, held in full; null for another
// record or a subtype without one.
std::unique_ptr<KvGeNurbSurface> splineApproxNurbs(const TableRecord& spline);
// The exact NURBS form of a spline record's subtype into target, where the subtype has one (a
// surface of revolution); false otherwise.
bool splineExactNurbs(const TableRecord& spline, KvGeNurbSurface& target);
// The ellipse record as the ellipse maker's rational quadratic curve on its angles, over
// [lower, upper] of range when that is bounded at both ends, else over [-pi, pi]. False for
// another record and for data that make no ellipse.
bool ellipseMakeNurbs(const TableRecord& curve, const Interval& range, KvGeNurbCurve3d& target);
// The same over the record's own range; null where ellipseMakeNurbs gives false. The record
// keeps no copy: each call makes a new curve, which the caller owns.
std::unique_ptr<KvGeNurbCurve3d> ellipseNurbsCurve(const TableRecord& curve);
// The straight record as the segment of degree 1 from its root along its direction over range,
// on the record's own parameters. A straight keeps no NURBS curve of its own, its range being
// mostly unbounded: false for an unbounded range, as for another record.
bool straightMakeNurbs(const TableRecord& curve, const Interval& range, KvGeNurbCurve3d& target);
// The intersection-curve record as a copy of its approximation (run backwards on negated
// parameters when the record is reversed), with range as its interval where that is bounded at
// both ends. False without an approximation and for another record. Each call makes a new copy:
// the record keeps no library curve of its own.
bool intcurveMakeNurbs(const TableRecord& curve, const Interval& range, KvGeNurbCurve3d& target);
// The analytic surface record as a NURBS surface: a plane the patch of degree 1 through its
// corners over both ranges; a cone over its u range, stopped at its apex (degree 1 along its
// axis, the rational sections across), a cone of no height the patch of its base plane over
// both ranges; a sphere or torus whole, its profile circle revolved (the ranges do not cut them).
// False where the ranges do not allow it (a plane's or cone's unbounded, or all beyond the
// apex), for data that make no surface and for records of another kind.
bool analyticNurbs(const TableRecord& surface, const Interval& u, const Interval& v,
                   KvGeNurbSurface& target);
// The surface of a plane, circular cone or cylinder, sphere, torus or spline record, parameterised
// as the record is. A spline is the subtype's own surface where the subtype makes one (a surface
// of revolution evaluates itself, referring to the subtype), else an external surface over a copy
// of its full approximation (null without one). The others: a plane by its root, u direction and
// v = normal x u, negated for "reverse_v"; a cone or cylinder, circular or elliptical, by the
// distance along its axis in u-scale units and the angle from its major axis, one of no height
// as the plane of its base; a sphere by latitude and longitude, a torus by its two angles, from
// their origin directions. Null for a spline without its approximation and degenerate data.
std::unique_ptr<KvGeSurface> surfaceOfRecord(const TableRecord& surface);
// The library surface of a surface definition standing inline in a subtype, parameterised as
// the record of its word would be (surfaceOfRecord); null for "null_surface" and what makes none.
std::unique_ptr<KvGeSurface> surfaceOfDefinition(File* document, const NamedDefinition& definition);
// The NURBS surface of a spline definition in its own parameters: its approximation held in
// full, else its exact form; null for another definition or a spline without either.
std::unique_ptr<KvGeNurbSurface> splineNurbsOfDefinition(File* document,
                                                         const NamedDefinition& definition);
// The 2D B-spline as a library curve; null for "nullbs" or data that make no curve.
std::unique_ptr<KvGeNurbCurve2d> nurbsOfBs2(const BS2_Curve& bspline);
// The pcurve record's 2D curve: its own parameter curve, or the first or second 2D curve of the
// intersection curve it links; reversed when the definition says so, moved by the offsets. Null
// when the pcurve holds none; code 13 when its link names a record that is no curve.
std::unique_ptr<KvGeNurbCurve2d> pcurveOf(const TableRecord& pcurve);

}  // namespace ACIS

#endif  // ACIS_RECORD_GEOMETRY_H
