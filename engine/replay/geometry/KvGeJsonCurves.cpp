// The records of the curve kinds that nest no other geometry, and the typed objects of curves
// and surfaces. Arcs are written from their implementation so that the angle offset travels:
// the public classes only answer angles.
#include <cmath>
#include <limits>

#include "KvError.h"
#include "KvGeArc2dImpl.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCurve2d.h"
#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEllipArc2d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipImpl.h"
#include "KvGeEntityKind.h"
#include "KvGeJsonSerializer.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeOffsetCurve2d.h"
#include "KvGeOffsetCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePolyline2d.h"
#include "KvGePolyline2dImpl.h"
#include "KvGePolyline3d.h"
#include "KvGePolyline3dImpl.h"
#include "KvGeRay2d.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace {

constexpr double kGeJsonCurveTiny = 1e-10;
// The largest degree and the most control points a recorded spline may have: enough for any
// body a drawing holds, few enough that a hostile record cannot make the kernel allocate much.
constexpr int32_t kGeJsonMaxDegree = 25;
constexpr int32_t kGeJsonMaxPoints = 1 << 20;

using KvJsonData::throwReaderError;

// A vector that is to span geometry must have a direction and finite numbers; the geometry it
// would make otherwise is undefined.
void geJsonNeedDirection(KvJsonData::NodeCursor& c, const char* name, double length) {
  if (!(length > kGeJsonCurveTiny) || !std::isfinite(length))
    throwReaderError(&c, "property \"%s\" holds no direction", name);
}

// An arc's axis as stored when it is unit to the last bits, as every axis written from an arc
// is: dividing such a vector by its length again may move its last bit, and a curve written, read
// and written again must give the same record. Any other length is made unit.
template <class Vector>
Vector geJsonUnitAxis(const Vector& axis) {
  const double length = axis.length();
  if (std::fabs(length - 1.0) <= 4.0 * std::numeric_limits<double>::epsilon()) return axis;
  return axis * (1.0 / length);
}

void geJsonNeedFinite(KvJsonData::NodeCursor& c, const char* name, double value) {
  if (!std::isfinite(value)) throwReaderError(&c, "property \"%s\" is not finite", name);
}

EllipImpl& geJsonArcOf(KvGeCurve3d& arc) { return *const_cast<EllipImpl*>(EllipImpl::arcOf(arc)); }
KvGeArc2dImpl& geJsonArcOf(KvGeCurve2d& arc) {
  return *const_cast<KvGeArc2dImpl*>(KvGeArc2dImpl::arcOf(arc));
}

// The angle offset and interval of an arc, written only when the offset is not 0.
void geJsonWriteArcParams(KvJsonData::NodeCursor& c, double offset, double start, double end) {
  if (offset == 0.0) return;
  c.addNumber("paramToAngle", offset);
  c.addNumber("startParam", start);
  c.addNumber("endParam", end);
}

struct GeJsonArcParams {
  double start = 0.0;
  double end = 0.0;
  double offset = 0.0;
};

// The angles, then the parameters with their defaults from the angles.
GeJsonArcParams geJsonReadArcParams(KvJsonData::NodeCursor& c) {
  const double startAngle = c.getNumber("startAngle");
  const double endAngle = c.getNumber("endAngle");
  GeJsonArcParams p;
  p.start = c.getNumberOr("startParam", startAngle);
  p.offset = c.getNumberOr("paramToAngle", startAngle - p.start);
  p.end = c.getNumberOr("endParam", endAngle - p.offset);
  geJsonNeedFinite(c, "startParam", p.start);
  geJsonNeedFinite(c, "endParam", p.end);
  geJsonNeedFinite(c, "paramToAngle", p.offset);
  return p;
}

double geJsonReadRadius(KvJsonData::NodeCursor& c, const char* name) {
  const double radius = c.getNumber(name);
  if (!(std::fabs(radius) > 0.0) || !std::isfinite(radius))
    throwReaderError(&c, "property \"%s\" is no radius", name);
  return radius;
}

// The knots a spline reads must fit its control points, rise and be finite, or the kernel's
// definition would read outside them.
void geJsonCheckSpline(KvJsonData::NodeCursor& c, int32_t degree, const KvGeKnotSequence& knots,
                       int32_t points, int32_t weights) {
  if (degree < 1 || degree > kGeJsonMaxDegree)
    throwReaderError(&c, "spline degree %d out of range", int(degree));
  if (points < degree + 1 || points > kGeJsonMaxPoints || knots.length() != points + degree + 1)
    throwReaderError(&c, "%d knots do not fit %d control points of degree %d", int(knots.length()),
                     int(points), int(degree));
  for (int32_t i = 0; i < knots.length(); ++i)
    if (!std::isfinite(knots[i]) || (i > 0 && !(knots[i] >= knots[i - 1])))
      throwReaderError(&c, "knot %d does not rise", int(i));
  if (!(knots[knots.length() - 1] > knots[0])) throwReaderError(&c, "knots span nothing");
  if (weights >= 0 && weights != points)
    throwReaderError(&c, "%d weights for %d control points", int(weights), int(points));
}

template <class Point>
bool geJsonNurbWritesInterval(int32_t degree, const KvGeKnotSequence& knots,
                              const KvArray<Point>& points, const KvGeParamInterval& interval) {
  if (knots.isEmpty()) return false;
  if (!interval.isBounded()) return true;
  return interval.lowerBound != knots.knotAt(degree) ||
         interval.upperBound != knots.knotAt(points.length());
}

template <class Point>
double geJsonDistance(const Point& a, const Point& b) {
  return (b - a).length();
}

// Whether the knots are the chord lengths of the vertices from 0, compared exactly; a knot past
// the vertices raises eInvalidIndex.
template <class Impl, class Point>
bool geJsonChordKnots(const Impl& polyline, int32_t vertices,
                      Point (Impl::*vertexAt)(int32_t) const) {
  const int32_t knots = polyline.numKnots();
  if (knots == 0) return true;
  if (polyline.knotAt(0) != 0.0) return false;
  for (int32_t i = 1; i < knots; ++i) {
    if (i >= vertices) throw KvError(eInvalidIndex);
    const double expected = polyline.knotAt(i - 1) +
                            geJsonDistance((polyline.*vertexAt)(i - 1), (polyline.*vertexAt)(i));
    if (polyline.knotAt(i) != expected) return false;
  }
  return true;
}

}  // namespace

// --- curve records: writing -------------------------------------------------------------------

void KvGeJsonSerializer::writeLine3d(const KvGeLine3d& line) {
  const KvGePoint3d origin = line.evalPoint(0.0);
  writePoint3d("origin", origin);
  writeVector3d("direction", line.evalPoint(1.0) - origin);
}

void KvGeJsonSerializer::writeRay3d(const KvGeRay3d& ray) {
  const KvGePoint3d origin = ray.evalPoint(0.0);
  writePoint3d("origin", origin);
  writeVector3d("direction", ray.evalPoint(1.0) - origin);
  KvGeParamInterval interval;
  ray.getInterval(interval);
  if (interval.boundedAbove) cursor_.addBool("reversed", true);
}

void KvGeJsonSerializer::writeLineSeg3d(const KvGeLineSeg3d& segment) {
  writePoint3d("start", segment.evalPoint(0.0));
  writePoint3d("end", segment.evalPoint(1.0));
  KvGeParamInterval interval;
  segment.getInterval(interval);
  writeInterval("interval", interval);
}

void KvGeJsonSerializer::writeCircArc3d(const KvGeCircArc3d& arc) {
  const EllipImpl& a = *EllipImpl::arcOf(arc);
  writePoint3d("center", a.center());
  writeVector3d("normal", a.normal());
  writeVector3d("refVec", a.majorAxis());
  writeVector3d("minorAxis", a.minorAxis());
  cursor_.addNumber("radius", a.minorRadius());
  cursor_.addNumber("startAngle", a.startAngle());
  cursor_.addNumber("endAngle", a.endAngle());
  geJsonWriteArcParams(cursor_, a.paramToAngle(), a.startParam(), a.endParam());
}

void KvGeJsonSerializer::writeEllipArc3d(const KvGeEllipArc3d& arc) {
  const EllipImpl& a = *EllipImpl::arcOf(arc);
  writePoint3d("center", a.center());
  writeVector3d("majorAxis", a.majorAxis());
  writeVector3d("minorAxis", a.minorAxis());
  cursor_.addNumber("majorRadius", a.majorRadius());
  cursor_.addNumber("minorRadius", a.minorRadius());
  cursor_.addNumber("startAngle", a.startAngle());
  cursor_.addNumber("endAngle", a.endAngle());
  geJsonWriteArcParams(cursor_, a.paramToAngle(), a.startParam(), a.endParam());
}

void KvGeJsonSerializer::writeNurbCurve3d(const KvGeNurbCurve3d& curve) {
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  curve.getDefinition(degree, rational, periodic, knots, points, weights);
  cursor_.addNumber("degree", degree);
  if (periodic) cursor_.addBool("periodic", true);
  if (rational) cursor_.addBool("rational", true);
  writeKnots("knots", knots);
  if (rational)
    writeWeightedPoints3d("points", points, weights);
  else
    writePoints3d("points", points);
  KvGeParamInterval interval;
  curve.getInterval(interval);
  if (geJsonNurbWritesInterval(degree, knots, points, interval))
    writeInterval("interval", interval);
}

void KvGeJsonSerializer::writePolyline3d(const KvGePolyline3d& polyline) {
  const auto& p = *polyline.implOfKind<KvGePolyline3dImpl>(kPolyline3d);
  const int32_t count = p.vertexCount();
  if (!geJsonChordKnots(p, count, &KvGePolyline3dImpl::vertexAtIndex)) {
    KvGeKnotSequence knots(1e-9);
    for (int32_t i = 0; i < p.numKnots(); ++i)
      knots.append(p.knotAt(i));
    writeKnots("knots", knots);
  }
  KvArray<KvGePoint3d> points;
  for (int32_t i = 0; i < count; ++i)
    points.pushBack(p.vertexAtIndex(i));
  writePoints3d("points", points);
}

void KvGeJsonSerializer::writeLine2d(const KvGeLine2d& line) {
  const KvGePoint2d origin = line.evalPoint(0.0);
  writePoint2d("origin", origin);
  writeVector2d("direction", line.evalPoint(1.0) - origin);
}

void KvGeJsonSerializer::writeRay2d(const KvGeRay2d& ray) {
  const KvGePoint2d origin = ray.evalPoint(0.0);
  writePoint2d("origin", origin);
  writeVector2d("direction", ray.evalPoint(1.0) - origin);
  KvGeParamInterval interval;
  ray.getInterval(interval);
  if (interval.boundedAbove) cursor_.addBool("reversed", true);
}

void KvGeJsonSerializer::writeLineSeg2d(const KvGeLineSeg2d& segment) {
  writePoint2d("start", segment.evalPoint(0.0));
  writePoint2d("end", segment.evalPoint(1.0));
  KvGeParamInterval interval;
  segment.getInterval(interval);
  writeInterval("interval", interval);
}

void KvGeJsonSerializer::writeCircArc2d(const KvGeCircArc2d& arc) {
  const KvGeArc2dImpl& a = *KvGeArc2dImpl::arcOf(arc);
  writePoint2d("center", a.center());
  writeVector2d("refVec", a.majorAxis());
  writeVector2d("minorAxis", a.minorAxis());
  cursor_.addNumber("radius", a.minorRadius());
  cursor_.addNumber("startAngle", a.startAngle());
  cursor_.addNumber("endAngle", a.endAngle());
  cursor_.addBool("clockwise", a.isClockwise());
  geJsonWriteArcParams(cursor_, a.paramToAngle(), a.startParam(), a.endParam());
}

void KvGeJsonSerializer::writeEllipArc2d(const KvGeEllipArc2d& arc) {
  const KvGeArc2dImpl& a = *KvGeArc2dImpl::arcOf(arc);
  writePoint2d("center", a.center());
  writeVector2d("majorAxis", a.majorAxis());
  writeVector2d("minorAxis", a.minorAxis());
  cursor_.addNumber("majorRadius", a.majorRadius());
  cursor_.addNumber("minorRadius", a.minorRadius());
  cursor_.addNumber("startAngle", a.startAngle());
  cursor_.addNumber("endAngle", a.endAngle());
  geJsonWriteArcParams(cursor_, a.paramToAngle(), a.startParam(), a.endParam());
}

void KvGeJsonSerializer::writeNurbCurve2d(const KvGeNurbCurve2d& curve) {
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint2d> points;
  KvArray<double> weights;
  curve.getDefinition(degree, rational, periodic, knots, points, weights);
  cursor_.addNumber("degree", degree);
  if (periodic) cursor_.addBool("periodic", true);
  if (rational) cursor_.addBool("rational", true);
  writeKnots("knots", knots);
  if (rational)
    writeWeightedPoints2d("points", points, weights);
  else
    writePoints2d("points", points);
  KvGeParamInterval interval;
  curve.getInterval(interval);
  if (geJsonNurbWritesInterval(degree, knots, points, interval))
    writeInterval("interval", interval);
}

void KvGeJsonSerializer::writePolyline2d(const KvGePolyline2d& polyline) {
  const int32_t count = polyline.numFitPoints();
  const auto& p = *polyline.implOfKind<KvGePolyline2dImpl>(kPolyline2d);
  if (!geJsonChordKnots(p, count, &KvGePolyline2dImpl::fitPointAt)) {
    KvGeKnotSequence knots(1e-9);
    for (int32_t i = 0; i < p.numKnots(); ++i)
      knots.append(p.knotAt(i));
    writeKnots("knots", knots);
  }
  KvArray<KvGePoint2d> points;
  for (int32_t i = 0; i < count; ++i)
    points.pushBack(polyline.fitPointAt(i));
  writePoints2d("points", points);
}

// --- curve records: reading -------------------------------------------------------------------

void KvGeJsonDeserializer::readRay3d(KvGeRay3d& ray) {
  KvGePoint3d origin;
  KvGeVector3d direction;
  readPoint3d("origin", origin);
  readVector3d("direction", direction);
  geJsonNeedDirection(cursor_, "direction", direction.length());
  if (cursor_.getBoolOr("reversed", false)) {
    ray.set(origin, -direction);
    ray.reverseParam();
  } else {
    ray.set(origin, direction);
  }
}

void KvGeJsonDeserializer::readLineSeg3d(KvGeLineSeg3d& segment) {
  KvGePoint3d start, end;
  readPoint3d("start", start);
  readPoint3d("end", end);
  // Equal ends are a segment collapsed to a point, as a pole edge is; only a span that
  // overflows is refused.
  geJsonNeedFinite(cursor_, "end", (end - start).length());
  KvGeParamInterval interval(0.0, 1.0);
  if (cursor_.find(cursor_.entry(), "interval")) readInterval("interval", interval);
  segment.set(start, end);
  segment.setInterval(interval);
}

void KvGeJsonDeserializer::readCircArc3d(KvGeCircArc3d& arc) {
  KvGePoint3d center;
  KvGeVector3d refVec, minor;
  readPoint3d("center", center);
  readVector3d("refVec", refVec);
  geJsonNeedDirection(cursor_, "refVec", refVec.length());
  if (cursor_.find(cursor_.entry(), "minorAxis")) {
    readVector3d("minorAxis", minor);
  } else {
    KvGeVector3d normal;
    readVector3d("normal", normal);
    minor = normal.cross(refVec);
  }
  geJsonNeedDirection(cursor_, "minorAxis", minor.length());
  const double radius = geJsonReadRadius(cursor_, "radius");
  const GeJsonArcParams p = geJsonReadArcParams(cursor_);
  geJsonArcOf(arc).setRaw(center, geJsonUnitAxis(refVec), geJsonUnitAxis(minor),
                          radius, radius, p.start, p.end, p.offset);
  if (cursor_.getBoolOr("reversed", false)) arc.reverseParam();
}

void KvGeJsonDeserializer::readEllipArc3d(KvGeEllipArc3d& arc) {
  KvGePoint3d center;
  KvGeVector3d major, minor;
  readPoint3d("center", center);
  readVector3d("majorAxis", major);
  readVector3d("minorAxis", minor);
  geJsonNeedDirection(cursor_, "majorAxis", major.length());
  geJsonNeedDirection(cursor_, "minorAxis", minor.length());
  const double majorRadius = geJsonReadRadius(cursor_, "majorRadius");
  const double minorRadius = geJsonReadRadius(cursor_, "minorRadius");
  const GeJsonArcParams p = geJsonReadArcParams(cursor_);
  geJsonArcOf(arc).setRaw(center, geJsonUnitAxis(major), geJsonUnitAxis(minor),
                          majorRadius, minorRadius, p.start, p.end, p.offset);
}

void KvGeJsonDeserializer::readNurbCurve3d(KvGeNurbCurve3d& curve) {
  const int32_t degree = cursor_.getInt("degree");
  const bool periodic = cursor_.getBoolOr("periodic", false);
  const bool rational = cursor_.getBoolOr("rational", false);
  KvGeKnotSequence knots(1e-9);
  readKnots("knots", knots);
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  if (rational)
    readWeightedPoints3d("points", points, weights);
  else
    readPoints3d("points", points);
  // A curve not defined yet (one whose fit data is about to be set) is written with degree 0
  // and nothing else, and reads back as that empty curve.
  if (degree == 0 && knots.length() == 0 && points.length() == 0) {
    curve = KvGeNurbCurve3d();
    return;
  }
  geJsonCheckSpline(cursor_, degree, knots, points.length(), rational ? weights.length() : -1);
  curve = rational ? KvGeNurbCurve3d(degree, knots, points, weights, periodic)
                   : KvGeNurbCurve3d(degree, knots, points, periodic);
  if (cursor_.find(cursor_.entry(), "interval")) {
    KvGeParamInterval interval;
    readInterval("interval", interval);
    curve.setInterval(interval);
  }
}

std::unique_ptr<KvGePolyline3d> KvGeJsonDeserializer::readPolyline3d() {
  KvArray<double> knots;
  const bool hasKnots = cursor_.find(cursor_.entry(), "knots") != nullptr;
  KvGeKnotSequence sequence(1e-9);
  if (hasKnots) readKnots("knots", sequence);
  KvArray<KvGePoint3d> points;
  readPoints3d("points", points);
  auto polyline = std::make_unique<KvGePolyline3d>(points);
  if (hasKnots) {
    auto& impl =
        *const_cast<KvGePolyline3dImpl*>(polyline->implOfKind<KvGePolyline3dImpl>(kPolyline3d));
    for (int32_t i = 0; i < sequence.length(); ++i)
      impl.setKnotAt(i, sequence[i]);
  }
  return polyline;
}

void KvGeJsonDeserializer::readLine2d(KvGeLine2d& line) {
  KvGePoint2d origin;
  KvGeVector2d direction;
  readPoint2d("origin", origin);
  readVector2d("direction", direction);
  geJsonNeedDirection(cursor_, "direction", direction.length());
  line.set(origin, direction);
}

void KvGeJsonDeserializer::readRay2d(KvGeRay2d& ray) {
  KvGePoint2d origin;
  KvGeVector2d direction;
  readPoint2d("origin", origin);
  readVector2d("direction", direction);
  geJsonNeedDirection(cursor_, "direction", direction.length());
  if (cursor_.getBoolOr("reversed", false)) {
    ray.set(origin, -direction);
    ray.reverseParam();
  } else {
    ray.set(origin, direction);
  }
}

void KvGeJsonDeserializer::readLineSeg2d(KvGeLineSeg2d& segment) {
  KvGePoint2d start, end;
  readPoint2d("start", start);
  readPoint2d("end", end);
  geJsonNeedFinite(cursor_, "end", (end - start).length());
  KvGeParamInterval interval;
  readInterval("interval", interval);
  segment.set(start, end);
  segment.setInterval(interval);
}

void KvGeJsonDeserializer::readCircArc2d(KvGeCircArc2d& arc) {
  KvGePoint2d center;
  KvGeVector2d refVec, minor;
  readPoint2d("center", center);
  readVector2d("refVec", refVec);
  geJsonNeedDirection(cursor_, "refVec", refVec.length());
  if (cursor_.find(cursor_.entry(), "minorAxis")) {
    readVector2d("minorAxis", minor);
  } else {
    minor = KvGeVector2d(-refVec.y, refVec.x);
    if (cursor_.getBool("clockwise")) minor = -minor;
  }
  geJsonNeedDirection(cursor_, "minorAxis", minor.length());
  const double radius = geJsonReadRadius(cursor_, "radius");
  const GeJsonArcParams p = geJsonReadArcParams(cursor_);
  geJsonArcOf(arc).setRaw(center, geJsonUnitAxis(refVec), geJsonUnitAxis(minor),
                          radius, radius, p.start, p.end, p.offset);
}

void KvGeJsonDeserializer::readEllipArc2d(KvGeEllipArc2d& arc) {
  KvGePoint2d center;
  KvGeVector2d major, minor;
  readPoint2d("center", center);
  readVector2d("majorAxis", major);
  readVector2d("minorAxis", minor);
  geJsonNeedDirection(cursor_, "majorAxis", major.length());
  geJsonNeedDirection(cursor_, "minorAxis", minor.length());
  const double majorRadius = geJsonReadRadius(cursor_, "majorRadius");
  const double minorRadius = geJsonReadRadius(cursor_, "minorRadius");
  const GeJsonArcParams p = geJsonReadArcParams(cursor_);
  geJsonArcOf(arc).setRaw(center, geJsonUnitAxis(major), geJsonUnitAxis(minor),
                          majorRadius, minorRadius, p.start, p.end, p.offset);
}

void KvGeJsonDeserializer::readNurbCurve2d(KvGeNurbCurve2d& curve) {
  const int32_t degree = cursor_.getInt("degree");
  const bool periodic = cursor_.getBoolOr("periodic", false);
  const bool rational = cursor_.getBoolOr("rational", false);
  KvGeKnotSequence knots(1e-9);
  readKnots("knots", knots);
  KvArray<KvGePoint2d> points;
  KvArray<double> weights;
  if (rational)
    readWeightedPoints2d("points", points, weights);
  else
    readPoints2d("points", points);
  if (degree == 0 && knots.length() == 0 && points.length() == 0) {
    curve = KvGeNurbCurve2d();
    return;
  }
  geJsonCheckSpline(cursor_, degree, knots, points.length(), rational ? weights.length() : -1);
  curve = rational ? KvGeNurbCurve2d(degree, knots, points, weights, periodic)
                   : KvGeNurbCurve2d(degree, knots, points, periodic);
  if (cursor_.find(cursor_.entry(), "interval")) {
    KvGeParamInterval interval;
    readInterval("interval", interval);
    curve.setInterval(interval);
  }
}

std::unique_ptr<KvGePolyline2d> KvGeJsonDeserializer::readPolyline2d() {
  const bool hasKnots = cursor_.find(cursor_.entry(), "knots") != nullptr;
  KvGeKnotSequence sequence(1e-9);
  if (hasKnots) readKnots("knots", sequence);
  KvArray<KvGePoint2d> points;
  readPoints2d("points", points);
  auto polyline = std::make_unique<KvGePolyline2d>(points);
  for (int32_t i = 0; hasKnots && i < sequence.length(); ++i)
    polyline->setKnotAt(i, sequence[i]);
  return polyline;
}

// --- typed objects ----------------------------------------------------------------------------

void KvGeJsonSerializer::writeCurve3d(const char* name, const KvGeCurve3d& curve,
                                      bool registerObject, bool compact) {
  cursor_.addObject(name, compact);
  const int32_t kind = curve.kind();
  cursor_.addEnum("type", kind, kvGeCurve3dTypeNames);
  if (registerObject) kvGeJsonWriterOf(cursor_).mapWrittenObject({kvGeLinkCurve3d, &curve});
  // The public classes are shells over their implementation, so a curve of a known kind is
  // read through its kind's class whatever class made it.
  switch (kind) {
    case kLine3d:
      writeLine3d(static_cast<const KvGeLine3d&>(curve));
      break;
    case kRay3d:
      writeRay3d(static_cast<const KvGeRay3d&>(curve));
      break;
    case kLineSeg3d:
      writeLineSeg3d(static_cast<const KvGeLineSeg3d&>(curve));
      break;
    case kCircArc3d:
      writeCircArc3d(static_cast<const KvGeCircArc3d&>(curve));
      break;
    case kEllipArc3d:
      writeEllipArc3d(static_cast<const KvGeEllipArc3d&>(curve));
      break;
    case kNurbCurve3d:
      writeNurbCurve3d(static_cast<const KvGeNurbCurve3d&>(curve));
      break;
    case kPolyline3d:
      writePolyline3d(static_cast<const KvGePolyline3d&>(curve));
      break;
    case kCompositeCrv3d:
      writeCompositeCurve3d(static_cast<const KvGeCompositeCurve3d&>(curve));
      break;
    case kOffsetCurve3d:
      writeOffsetCurve3d(static_cast<const KvGeOffsetCurve3d&>(curve));
      break;
    case kSurfaceCurve2dTo3d:
      writeSurfaceCurve2dTo3d(static_cast<const KvGeSurfaceCurve2dTo3d&>(curve));
      break;
    case KvGeEdgeCurve::kKind:
      writeEdgeCurve(static_cast<const KvGeEdgeCurve&>(curve), false);
      break;
    default:
      break;
  }
  cursor_.exitNode();
}

void KvGeJsonSerializer::writeCurve2d(const char* name, const KvGeCurve2d& curve,
                                      bool registerObject, bool compact) {
  cursor_.addObject(name, compact);
  const int32_t kind = curve.kind();
  cursor_.addEnum("type", kind, kvGeCurve2dTypeNames);
  if (registerObject) kvGeJsonWriterOf(cursor_).mapWrittenObject({kvGeLinkCurve2d, &curve});
  switch (kind) {
    case kLine2d:
      writeLine2d(static_cast<const KvGeLine2d&>(curve));
      break;
    case kRay2d:
      writeRay2d(static_cast<const KvGeRay2d&>(curve));
      break;
    case kLineSeg2d:
      writeLineSeg2d(static_cast<const KvGeLineSeg2d&>(curve));
      break;
    case kCircArc2d:
      writeCircArc2d(static_cast<const KvGeCircArc2d&>(curve));
      break;
    case kEllipArc2d:
      writeEllipArc2d(static_cast<const KvGeEllipArc2d&>(curve));
      break;
    case kNurbCurve2d:
      writeNurbCurve2d(static_cast<const KvGeNurbCurve2d&>(curve));
      break;
    case kPolyline2d:
      writePolyline2d(static_cast<const KvGePolyline2d&>(curve));
      break;
    case kCompositeCrv2d:
      writeCompositeCurve2d(static_cast<const KvGeCompositeCurve2d&>(curve));
      break;
    case kOffsetCurve2d:
      writeOffsetCurve2d(static_cast<const KvGeOffsetCurve2d&>(curve));
      break;
    default:
      break;
  }
  cursor_.exitNode();
}

std::unique_ptr<KvGeCurve3d> KvGeJsonDeserializer::readCurve3d(const char* name,
                                                              bool registerObject) {
  cursor_.enterObject(name);
  kvGeJsonCheckNesting(cursor_);
  const uint32_t kind = cursor_.getEnum("type", kvGeCurve3dTypeNames);
  std::unique_ptr<KvGeCurve3d> made;
  switch (kind) {
    case kLine3d: {
      KvGePoint3d origin;
      KvGeVector3d direction;
      readPoint3d("origin", origin);
      readVector3d("direction", direction);
      geJsonNeedDirection(cursor_, "direction", direction.length());
      made = std::make_unique<KvGeLine3d>(origin, direction);
      break;
    }
    case kRay3d: {
      auto ray = std::make_unique<KvGeRay3d>();
      readRay3d(*ray);
      made = std::move(ray);
      break;
    }
    case kLineSeg3d: {
      auto segment = std::make_unique<KvGeLineSeg3d>();
      readLineSeg3d(*segment);
      made = std::move(segment);
      break;
    }
    case kCircArc3d: {
      auto arc = std::make_unique<KvGeCircArc3d>();
      readCircArc3d(*arc);
      made = std::move(arc);
      break;
    }
    case kEllipArc3d: {
      auto arc = std::make_unique<KvGeEllipArc3d>();
      readEllipArc3d(*arc);
      made = std::move(arc);
      break;
    }
    case kNurbCurve3d: {
      auto curve = std::make_unique<KvGeNurbCurve3d>();
      readNurbCurve3d(*curve);
      made = std::move(curve);
      break;
    }
    case kPolyline3d:
      made = readPolyline3d();
      break;
    case kCompositeCrv3d: {
      auto composite = std::make_unique<KvGeCompositeCurve3d>();
      readCompositeCurve3d(*composite);
      made = std::move(composite);
      break;
    }
    case kOffsetCurve3d:
      made = readOffsetCurve3d();
      break;
    case kSurfaceCurve2dTo3d:
      made = readSurfaceCurve2dTo3d();
      break;
    case KvGeEdgeCurve::kKind:
      made = readEdgeCurve(false);
      break;
    default:
      throwReaderError(&cursor_, "unknown curve3d type");
  }
  if (registerObject) kvGeJsonReaderOf(cursor_).mapReadObject({kvGeLinkCurve3d, made.get()});
  cursor_.exitNode();
  return made;
}

std::unique_ptr<KvGeCurve2d> KvGeJsonDeserializer::readCurve2d(const char* name,
                                                              bool registerObject) {
  cursor_.enterObject(name);
  kvGeJsonCheckNesting(cursor_);
  const uint32_t kind = cursor_.getEnum("type", kvGeCurve2dTypeNames);
  std::unique_ptr<KvGeCurve2d> made;
  switch (kind) {
    case kLine2d: {
      auto line = std::make_unique<KvGeLine2d>();
      readLine2d(*line);
      made = std::move(line);
      break;
    }
    case kRay2d: {
      auto ray = std::make_unique<KvGeRay2d>();
      readRay2d(*ray);
      made = std::move(ray);
      break;
    }
    case kLineSeg2d: {
      auto segment = std::make_unique<KvGeLineSeg2d>();
      readLineSeg2d(*segment);
      made = std::move(segment);
      break;
    }
    case kCircArc2d: {
      auto arc = std::make_unique<KvGeCircArc2d>();
      readCircArc2d(*arc);
      made = std::move(arc);
      break;
    }
    case kEllipArc2d: {
      auto arc = std::make_unique<KvGeEllipArc2d>();
      readEllipArc2d(*arc);
      made = std::move(arc);
      break;
    }
    case kNurbCurve2d: {
      auto curve = std::make_unique<KvGeNurbCurve2d>();
      readNurbCurve2d(*curve);
      made = std::move(curve);
      break;
    }
    case kPolyline2d:
      made = readPolyline2d();
      break;
    case kCompositeCrv2d: {
      auto composite = std::make_unique<KvGeCompositeCurve2d>();
      readCompositeCurve2d(*composite);
      made = std::move(composite);
      break;
    }
    case kOffsetCurve2d:
      made = readOffsetCurve2d();
      break;
    default:
      throwReaderError(&cursor_, "unknown curve2d type");
  }
  if (registerObject) kvGeJsonReaderOf(cursor_).mapReadObject({kvGeLinkCurve2d, made.get()});
  cursor_.exitNode();
  return made;
}
