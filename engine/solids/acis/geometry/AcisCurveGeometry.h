// Library curves made from the document's curve data: B-spline data both ways, the straight,
// elliptical and intersection curve definitions, and the one NURBS curve a composite curve's
// components join into.
#ifndef ACIS_CURVE_GEOMETRY_H
#define ACIS_CURVE_GEOMETRY_H

#include <memory>
#include <string>
#include <vector>

#include "AcisBspline.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGeNurbCurve2d;
class KvGeNurbCurve3d;

namespace ACIS {

class BS2_Curve;
class BS3_Curve;
class TableRecord;
class File;
class NamedDefinition;
class SUBTYPE_OBJECT;

// The axes of an ellipse definition as its fields give them: the minor axis is ratio x (normal x
// major), its sign kept, so a negative ratio turns the minor axis over and the angle runs the
// other way round the centre. Major is the field as it stands (its length the major radius),
// minor is normal x major negated for a negative ratio, and normal the field negated likewise:
// the side from which the angle turns counter-clockwise. None is made unit, so that the library
// curves get the vectors they always got. The minor radius is |ratio| x major radius. False where
// the major axis or normal x major has no length, or a value is not finite.
struct EllipseAxes {
  KvGeVector3d major, minor, normal;
  double majorRadius = 0.0, minorRadius = 0.0;
};
bool ellipseAxes(const double normal[3], const double major[3], double ratio, EllipseAxes& out);

// Null for "nullbs" or data that do not make a curve (too few points for the degree). Reversed,
// the curve runs backwards with its parameters negated, as a reversed curve of the document does.
std::unique_ptr<KvGeNurbCurve3d> nurbsOfBspline(const BS3_Curve& bspline, bool reversed = false);
// The geometry library's closure code of the curve: 6 periodic, 2 closed within the tolerance,
// 1 open. Forms come from it through Enum::Bs_Form::setFromClosureCode.
int32_t closureCodeOf(const KvGeCurve3d& curve, double tolerance);
// The curve as B-spline data: "nurbs" when rational, "nubs" otherwise; knots expanded. A curve
// whose interval lies inside its knot range (within the knots' tolerance) gives the part over
// its interval; the form is periodic, closed within 1e-6, or open.
void bsplineOfNurbs(const KvGeNurbCurve3d& curve, BS3_Curve& out);
// The 2D curve the same way, of the form given (0 open, 1 closed, 2 periodic); "nullbs" for an
// unset curve.
BS2_Curve bs2OfNurbs(const KvGeNurbCurve2d& curve, int32_t form);
// A new parameter-space intersection curve of the document: the 3D B-spline in full with its fit
// tolerance, and each 2D curve given (null for none) with its surface record's definition, the
// first in the first place. Code 13 for a surface record of no definition.
SUBTYPE_OBJECT* makeParIntCur(File& document, BS3_Curve curve, double fitTolerance,
                              const TableRecord* firstSurface, const BS2_Curve* firstCurve,
                              const TableRecord* secondSurface, const BS2_Curve* secondCurve);
// A new exact curve subtype of the document holding the curve as its B-spline; null for a curve
// with too few control points for its degree.
// A new explicit parameter curve subtype of the document: the 2D B-spline on the surface
// record's definition (none for null), fit tolerance 0. Code 13 for a record of no surface
// definition.
SUBTYPE_OBJECT* makeExpParCur(File& document, const BS2_Curve& curve, const TableRecord* surface);
// An explicit parameter curve lying on a spline of the given subtype is given the surface
// record's definition instead, the subtype shared with the record; false, unchanged, for any
// other parameter curve. Code 13 for a record of no surface definition.
bool setExpParCurSurface(SUBTYPE_OBJECT& parameterCurve, const SUBTYPE_OBJECT* onSpline,
                         const TableRecord& surface);
// An explicit or law parameter curve's surface, which it takes, and its number after the 2D
// curve, set by a builder; false, nothing changed, for any other subtype.
bool setParCurSurface(SUBTYPE_OBJECT& parameterCurve, NamedDefinition surface);
bool setParCurDouble(SUBTYPE_OBJECT& parameterCurve, double value);
SUBTYPE_OBJECT* makeExactIntCur(File& document, const KvGeNurbCurve3d& curve, double fitTolerance);
// The same not entered in the document: a subtype that another writes in its place.
std::unique_ptr<SUBTYPE_OBJECT> newExactIntCur(File* document, BS3_Curve bspline,
                                               double fitTolerance);
// A law curve of the law text over the range, holding the approximation in full (a helix's, for
// the versions that know helices only as laws); not entered in the document.
std::unique_ptr<SUBTYPE_OBJECT> lawIntCurFromHelix(File* document, const BS3_Curve& approximation,
                                                   double fitTolerance, const Interval& range,
                                                   const std::string& law);
// The definition's curve over its range where the range is bounded at both ends; null for a
// definition without one here.
std::unique_ptr<KvGeCurve3d> geCurveOf(const NamedDefinition& definition);
// The components converted to NURBS with a fit tolerance of 1/100 of each one's length, their
// knots shifted by their offsets and joined end to end; null when there are none or one of
// them has no curve here.
std::unique_ptr<KvGeNurbCurve3d> joinComponents(
    const std::vector<std::unique_ptr<NamedDefinition>>& components,
    const std::vector<double>& offsets);

}  // namespace ACIS

#endif  // ACIS_CURVE_GEOMETRY_H
