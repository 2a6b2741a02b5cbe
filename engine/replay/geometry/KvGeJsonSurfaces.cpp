// The records of the analytic and NURBS surfaces: each kind's own keys after "type" and, for a
// reversed normal, "reversed". The outer-normal keys hold the side the normal finally points to
// (the outer-normal flag combined with the reversal); a reader takes the reversal back out
// before the surface reader reverses the normal, so a reversed surface reads back as written.
#include <cmath>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeJsonSerializer.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGeOffsetSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeRevolvedSurfaceImpl.h"
#include "KvGeRuled.h"
#include "KvGeRuledImpl.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace {

constexpr double kGeJsonSurfTiny = 1e-10;
constexpr int32_t kGeJsonSurfMaxDegree = 25;
constexpr int32_t kGeJsonSurfMaxPoints = 1 << 20;

// Reads of the numbers a surface is made of; values no surface can take (not finite, zero
// axes, radii not above zero) are refused with the cursor's path.
class GeJsonSurfaceReader {
 public:
  explicit GeJsonSurfaceReader(KvJsonData::NodeCursor& c) : c_(c) {}
  double number(const char* name) {
    const double v = c_.getNumber(name);
    if (!std::isfinite(v) || std::fabs(v) > 1e100)
      KvJsonData::throwReaderError(&c_, "property \"%s\" out of range", name);
    return v;
  }
  void values(const char* name, double* out, int32_t count) {
    const int32_t n = c_.enterArray(name);
    if (n != count)
      KvJsonData::throwReaderError(&c_, "%s: expected %d elements, found %d", name, int(count),
                                   int(n));
    for (int32_t i = 0; i < count; ++i) {
      out[i] = c_.getNumber(nullptr);
      if (!std::isfinite(out[i]) || std::fabs(out[i]) > 1e100)
        KvJsonData::throwReaderError(&c_, "%s holds no usable number", name);
    }
    c_.exitNode();
  }
  KvGePoint3d point(const char* name) {
    double v[3];
    values(name, v, 3);
    return KvGePoint3d(v[0], v[1], v[2]);
  }
  KvGeVector3d vector(const char* name) {
    const KvGePoint3d p = point(name);
    return KvGeVector3d(p.x, p.y, p.z);
  }
  KvGeVector3d axis(const char* name) {
    const KvGeVector3d v = vector(name);
    if (!(v.length() > kGeJsonSurfTiny))
      KvJsonData::throwReaderError(&c_, "property \"%s\" holds no direction", name);
    return v;
  }
  KvGeParamInterval interval(const char* name) {
    KvGeParamInterval i;
    KvGeJsonDeserializer(c_).readInterval(name, i);
    if (!std::isfinite(i.lowerBound) || !std::isfinite(i.upperBound) ||
        (i.isBounded() && i.lowerBound > i.upperBound))
      KvJsonData::throwReaderError(&c_, "interval \"%s\" is reversed", name);
    return i;
  }
  void angles(const char* name, double& start, double& end) {
    double v[2];
    values(name, v, 2);
    start = v[0];
    end = v[1];
  }
  double positive(const char* name) {
    const double v = number(name);
    if (!(v > 0.0)) KvJsonData::throwReaderError(&c_, "property \"%s\" is not positive", name);
    return v;
  }

 private:
  KvJsonData::NodeCursor& c_;
};

// The degree, control point count and knots of one direction must fit, rise and be finite, or
// the kernel's definition would read outside them.
void geJsonCheckSurfaceDirection(KvJsonData::NodeCursor& c, const char* which, int32_t degree,
                                 int32_t count, const KvGeKnotSequence& knots) {
  if (degree < 1 || degree > kGeJsonSurfMaxDegree)
    KvJsonData::throwReaderError(&c, "degree %s %d out of range", which, int(degree));
  if (count < degree + 1 || count > kGeJsonSurfMaxPoints || knots.length() != count + degree + 1)
    KvJsonData::throwReaderError(&c, "%d knots in %s do not fit %d control points of degree %d",
                                 int(knots.length()), which, int(count), int(degree));
  for (int32_t i = 0; i < knots.length(); ++i)
    if (!std::isfinite(knots[i]) || (i > 0 && !(knots[i] >= knots[i - 1])))
      KvJsonData::throwReaderError(&c, "knot %d in %s does not rise", int(i), which);
  if (!(knots[knots.length() - 1] > knots[0]))
    KvJsonData::throwReaderError(&c, "knots in %s span nothing", which);
}

// The height and angles every swept analytic surface shares.
void geJsonWriteHeightAndAngles(KvGeJsonSerializer& s, KvJsonData::NodeCursor& c,
                                const KvGeParamInterval& height, double start, double end) {
  s.writeInterval("height", height);
  c.addNumber("startAngle", start);
  c.addNumber("endAngle", end);
}

// The angle of the cosine and sine a cone keeps, in their quadrant: a cone whose normal points
// inward keeps both negative, which the plain arc tangent of their ratio would lose.
double geJsonHalfAngle(double cosAngle, double sinAngle) { return std::atan2(sinAngle, cosAngle); }

}  // namespace

// --- writing ----------------------------------------------------------------------------------

void KvGeJsonSerializer::writePlane(const KvGePlanarEnt& plane) {
  KvGePoint3d origin;
  KvGeVector3d u, v;
  plane.getOriginAndAxes(origin, u, v);
  writePoint3d("origin", origin);
  writeVector3d("u", u);
  writeVector3d("v", v);
  KvGeUvBox envelope;
  plane.getEnvelope(envelope);
  writeUvBox("dom", envelope, false);
}

void KvGeJsonSerializer::writeCylinder(const KvGeCylinder& cylinder) {
  KvGeParamInterval height;
  cylinder.getHeight(height);
  double start = 0, end = 0;
  cylinder.getAngles(start, end);
  cursor_.addNumber("radius", cylinder.radius());
  writePoint3d("origin", cylinder.origin());
  writeVector3d("axisOfSymmetry", cylinder.axisOfSymmetry());
  writeVector3d("refAxis", cylinder.refAxis());
  geJsonWriteHeightAndAngles(*this, cursor_, height, start, end);
  if (cylinder.uScale() != cylinder.radius()) cursor_.addNumber("uScale", cylinder.uScale());
  if (!cylinder.hasOuterNormal()) cursor_.addBool("outerNormal", false);
}

void KvGeJsonSerializer::writeCone(const KvGeCone& cone) {
  KvGeParamInterval height;
  cone.heightRange(height);
  double start = 0, end = 0, c = 0, s = 0;
  cone.getAngles(start, end);
  // The stored pair is this one or its negation (the cosine's sign is the orientation); the
  // sine's own sign says whether the cone narrows along its axis and must survive the file.
  cone.halfAngleCosSinAlongAxis(c, s);
  const bool keptOuter = cone.hasOuterNormal() != cone.isNormalFlipped();
  cursor_.addNumber("baseRadius", cone.baseRadius());
  writePoint3d("baseCenter", cone.baseCenter());
  writeVector3d("axisOfSymmetry", cone.axisOfSymmetry());
  writeVector3d("refAxis", cone.refAxis());
  geJsonWriteHeightAndAngles(*this, cursor_, height, start, end);
  cursor_.addNumber("halfAngle", keptOuter ? geJsonHalfAngle(c, s) : geJsonHalfAngle(-c, -s));
  if (cone.uScale() != cone.baseRadius()) cursor_.addNumber("uScale", cone.uScale());
}

void KvGeJsonSerializer::writeEllipCylinder(const KvGeEllipCylinder& cylinder) {
  KvGeParamInterval height;
  cylinder.getHeight(height);
  double start = 0, end = 0;
  cylinder.getAngles(start, end);
  cursor_.addNumber("minorRadius", cylinder.minorRadius());
  cursor_.addNumber("majorRadius", cylinder.majorRadius());
  writePoint3d("origin", cylinder.origin());
  writeVector3d("axisOfSymmetry", cylinder.axisOfSymmetry());
  writeVector3d("majorAxis", cylinder.majorAxis());
  geJsonWriteHeightAndAngles(*this, cursor_, height, start, end);
  if (cylinder.uScale() != cylinder.majorRadius()) cursor_.addNumber("uScale", cylinder.uScale());
  if (!cylinder.hasOuterNormal()) cursor_.addBool("outerNormal", false);
}

void KvGeJsonSerializer::writeEllipCone(const KvGeEllipCone& cone) {
  KvGeParamInterval height;
  cone.getHeight(height);
  double start = 0, end = 0, c = 0, s = 0;
  cone.getAngles(start, end);
  cone.getHalfAngle(c, s);
  const bool keptOuter = cone.hasOuterNormal() != cone.isNormalFlipped();
  cursor_.addNumber("minorRadius", cone.minorRadius());
  cursor_.addNumber("majorRadius", cone.majorRadius());
  writePoint3d("center", cone.center());
  writeVector3d("axisOfSymmetry", cone.axisOfSymmetry());
  writeVector3d("majorAxis", cone.majorAxis());
  geJsonWriteHeightAndAngles(*this, cursor_, height, start, end);
  cursor_.addNumber("halfAngle", keptOuter ? geJsonHalfAngle(c, s) : geJsonHalfAngle(-c, -s));
  if (cone.uScale() != cone.majorRadius()) cursor_.addNumber("uScale", cone.uScale());
}

void KvGeJsonSerializer::writeSphere(const KvGeSphere& sphere) {
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  sphere.getAnglesInU(u0, u1);
  sphere.getAnglesInV(v0, v1);
  cursor_.addNumber("radius", std::fabs(sphere.radius()));
  writePoint3d("center", sphere.center());
  writeVector3d("northAxis", sphere.northAxis());
  writeVector3d("refAxis", sphere.refAxis());
  cursor_.addNumber("startAngleU", u0);
  cursor_.addNumber("endAngleU", u1);
  cursor_.addNumber("startAngleV", v0);
  cursor_.addNumber("endAngleV", v1);
  if (!sphere.hasOuterNormal()) cursor_.addBool("outerNormal", false);
  if (sphere.hasReversedV()) cursor_.addBool("reverseV", true);
}

void KvGeJsonSerializer::writeTorus(const KvGeTorus& torus) {
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  torus.getAnglesInU(u0, u1);
  torus.getAnglesInV(v0, v1);
  cursor_.addNumber("majorRadius", torus.majorRadius());
  cursor_.addNumber("minorRadius", std::fabs(torus.minorRadius()));
  writePoint3d("center", torus.center());
  writeVector3d("axisOfSymmetry", torus.axisOfSymmetry());
  writeVector3d("refAxis", torus.refAxis());
  cursor_.addNumber("startAngleU", u0);
  cursor_.addNumber("endAngleU", u1);
  cursor_.addNumber("startAngleV", v0);
  cursor_.addNumber("endAngleV", v1);
  const bool positive = (torus.minorRadius() > 0.0) != torus.isNormalFlipped();
  if (positive == torus.isNormalFlipped()) cursor_.addBool("outerNormal", positive);
  if (torus.hasReversedV()) cursor_.addBool("reverseV", true);
}

void KvGeJsonSerializer::writeNurbSurface(const KvGeNurbSurface& surface) {
  int32_t degreeU = 0, degreeV = 0, propsU = 0, propsV = 0, numU = 0, numV = 0;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvGeKnotSequence knotsU, knotsV;
  surface.getDefinition(degreeU, degreeV, propsU, propsV, numU, numV, points, weights, knotsU,
                        knotsV);
  cursor_.addNumber("degreeU", degreeU);
  cursor_.addNumber("degreeV", degreeV);
  cursor_.addNumber("pointsCountU", numU);
  cursor_.addNumber("pointsCountV", numV);
  const struct {
    const char* name;
    int32_t props;
    int32_t bits;
  } flags[] = {
      {"periodicU", propsU, KvGe::kPeriodic},
      {"periodicV", propsV, KvGe::kPeriodic},
      {"rationalU", propsU, KvGe::kRational},
      {"rationalV", propsV, KvGe::kRational},
      {"closedU", propsU, KvGe::kClosed},
      {"closedV", propsV, KvGe::kClosed},
      {"poleMinU", propsU, KvGe::kPoleAtMin | KvGe::kPoleAtBoth},
      {"poleMinV", propsV, KvGe::kPoleAtMin | KvGe::kPoleAtBoth},
      {"poleMaxU", propsU, KvGe::kPoleAtMax | KvGe::kPoleAtBoth},
      {"poleMaxV", propsV, KvGe::kPoleAtMax | KvGe::kPoleAtBoth},
  };
  for (const auto& flag : flags)
    if (flag.props & flag.bits) cursor_.addBool(flag.name, true);
  writeKnots("knotsU", knotsU);
  writeKnots("knotsV", knotsV);
  if ((propsU | propsV) & KvGe::kRational)
    writeWeightedPoints3d("points", points, weights);
  else
    writePoints3d("points", points);
  KvGeUvBox envelope;
  surface.getEnvelope(envelope);
  if (!envelope.isBounded() || envelope.u.lowerBound != knotsU.knotAt(degreeU) ||
      envelope.u.upperBound != knotsU.knotAt(numU) ||
      envelope.v.lowerBound != knotsV.knotAt(degreeV) ||
      envelope.v.upperBound != knotsV.knotAt(numV))
    writeUvBox("envelope", envelope, false);
}

void KvGeJsonSerializer::writeSurfaceRecord(const KvGeSurface& surface) {
  // The public classes are shells over their implementation: a surface of a known kind is read
  // through its kind's class whatever class made it.
  switch (surface.kind()) {
    case kPlane:
    case kBoundedPlane:
      writePlane(static_cast<const KvGePlanarEnt&>(surface));
      break;
    case kCylinder:
      writeCylinder(static_cast<const KvGeCylinder&>(surface));
      break;
    case kCone:
      writeCone(static_cast<const KvGeCone&>(surface));
      break;
    case kEllipCylinder:
      writeEllipCylinder(static_cast<const KvGeEllipCylinder&>(surface));
      break;
    case kEllipCone:
      writeEllipCone(static_cast<const KvGeEllipCone&>(surface));
      break;
    case kSphere:
      writeSphere(static_cast<const KvGeSphere&>(surface));
      break;
    case kTorus:
      writeTorus(static_cast<const KvGeTorus&>(surface));
      break;
    case kNurbSurface:
      writeNurbSurface(static_cast<const KvGeNurbSurface&>(surface));
      break;
    case kOffsetSurface:
      writeOffsetSurface(static_cast<const KvGeOffsetSurface&>(surface));
      break;
    case KvGeRevolvedSurfaceImpl::kKind:
      writeRevolvedSurface(static_cast<const KvGeRevolvedSurface&>(surface));
      break;
    case KvGeRuledImpl::kKind:
      writeRuledSurface(static_cast<const KvGeRuled&>(surface));
      break;
    case kSpunSurface:
      writeSpunSurface(static_cast<const KvGeSpunSurf&>(surface));
      break;
    default:
      break;
  }
}

void KvGeJsonSerializer::writeSurface(const char* name, const KvGeSurface& surface,
                                      bool registerObject, bool compact) {
  cursor_.addObject(name, compact);
  cursor_.addEnum("type", surface.kind(), kvGeSurfaceTypeNames);
  if (registerObject) kvGeJsonWriterOf(cursor_).mapWrittenObject({kvGeLinkSurface, &surface});
  if (surface.isNormalFlipped()) cursor_.addBool("reversed", true);
  writeSurfaceRecord(surface);
  cursor_.exitNode();
}

// --- reading ----------------------------------------------------------------------------------

template <class Plane>
static void geJsonReadPlane(KvJsonData::NodeCursor& c, Plane& plane) {
  GeJsonSurfaceReader r(c);
  const KvGePoint3d origin = r.point("origin");
  const KvGeVector3d u = r.axis("u");
  const KvGeVector3d v = r.axis("v");
  if (!(u.cross(v).length() > kGeJsonSurfTiny * u.length() * v.length()))
    KvJsonData::throwReaderError(&c, "plane axes are parallel");
  KvGeUvBox envelope;
  KvGeJsonDeserializer(c).readUvBox("dom", envelope);
  plane.set(origin, u, v);
  plane.setEnvelope(envelope.u, envelope.v);
}

void KvGeJsonDeserializer::readPlane(KvGePlane& plane) { geJsonReadPlane(cursor_, plane); }

void KvGeJsonDeserializer::readBoundedPlane(KvGeBoundedPlane& plane) {
  geJsonReadPlane(cursor_, plane);
}

void KvGeJsonDeserializer::readCylinder(KvGeCylinder& cylinder, bool reversed) {
  GeJsonSurfaceReader r(cursor_);
  const double radius = r.positive("radius");
  const KvGePoint3d origin = r.point("origin");
  const KvGeVector3d axis = r.axis("axisOfSymmetry");
  const KvGeVector3d ref = r.axis("refAxis");
  const KvGeParamInterval height = r.interval("height");
  const double start = r.number("startAngle");
  const double end = r.number("endAngle");
  const double uScale = cursor_.getNumberOr("uScale", radius);
  const bool outer = cursor_.getBoolOr("outerNormal", true) != reversed;
  cylinder.set(radius, origin, axis, ref, height, start, end);
  cylinder.setOuterNormal(outer);
  cylinder.setUScale(uScale);
  cylinder.setHeightRange(height);
}

void KvGeJsonDeserializer::readCone(KvGeCone& cone) {
  GeJsonSurfaceReader r(cursor_);
  const double radius = r.positive("baseRadius");
  const KvGePoint3d base = r.point("baseCenter");
  const KvGeVector3d axis = r.axis("axisOfSymmetry");
  const KvGeVector3d ref = r.axis("refAxis");
  const KvGeParamInterval height = r.interval("height");
  const double start = r.number("startAngle");
  const double end = r.number("endAngle");
  const double half = r.number("halfAngle");
  const double c = std::cos(half), s = std::sin(half);
  if (!(std::fabs(c) > kGeJsonSurfTiny && std::fabs(s) > kGeJsonSurfTiny))
    KvJsonData::throwReaderError(&cursor_, "cone half angle %0.15g out of range", half);
  const double uScale = cursor_.getNumberOr("uScale", radius);
  cone.redefine(c, s, base, radius, axis, ref, height, start, end);
  cone.setUScale(uScale);
  cone.setHeightRange(height);
}

void KvGeJsonDeserializer::readEllipCylinder(KvGeEllipCylinder& cylinder, bool reversed) {
  GeJsonSurfaceReader r(cursor_);
  const double minor = r.positive("minorRadius");
  const double major = r.positive("majorRadius");
  const KvGePoint3d origin = r.point("origin");
  const KvGeVector3d axis = r.axis("axisOfSymmetry");
  const KvGeVector3d majorAxis = r.axis("majorAxis");
  const KvGeParamInterval height = r.interval("height");
  const double start = r.number("startAngle");
  const double end = r.number("endAngle");
  const double uScale = cursor_.getNumberOr("uScale", major);
  const bool outer = cursor_.getBoolOr("outerNormal", true) != reversed;
  cylinder.redefine(minor, major, origin, axis, majorAxis, height, start, end);
  cylinder.setOuterNormal(outer);
  cylinder.setUScale(uScale);
  cylinder.setHeightRange(height);
}

void KvGeJsonDeserializer::readEllipCone(KvGeEllipCone& cone) {
  GeJsonSurfaceReader r(cursor_);
  const double minor = r.positive("minorRadius");
  const double major = r.positive("majorRadius");
  const KvGePoint3d center = r.point("center");
  const KvGeVector3d axis = r.axis("axisOfSymmetry");
  const KvGeVector3d majorAxis = r.axis("majorAxis");
  const KvGeParamInterval height = r.interval("height");
  const double start = r.number("startAngle");
  const double end = r.number("endAngle");
  const double half = r.number("halfAngle");
  const double c = std::cos(half), s = std::sin(half);
  if (!(std::fabs(c) > kGeJsonSurfTiny && std::fabs(s) > kGeJsonSurfTiny))
    KvJsonData::throwReaderError(&cursor_, "cone half angle %0.15g out of range", half);
  const double uScale = cursor_.getNumberOr("uScale", major);
  cone.redefine(c, s, center, minor, major, axis, majorAxis, height, start, end);
  cone.setUScale(uScale);
  cone.setHeightRange(height);
}

void KvGeJsonDeserializer::readSphere(KvGeSphere& sphere, bool reversed) {
  GeJsonSurfaceReader r(cursor_);
  const double radius = r.positive("radius");
  const KvGePoint3d center = r.point("center");
  const KvGeVector3d north = r.axis("northAxis");
  const KvGeVector3d ref = r.axis("refAxis");
  const double u0 = r.number("startAngleU"), u1 = r.number("endAngleU");
  const double v0 = r.number("startAngleV"), v1 = r.number("endAngleV");
  const bool outer = cursor_.getBoolOr("outerNormal", true) != reversed;
  const bool reverseV = cursor_.getBoolOr("reverseV", false);
  sphere.redefine(outer ? radius : -radius, center, north, ref, u0, u1, v0, v1);
  sphere.setReverseV(reverseV);
}

void KvGeJsonDeserializer::readTorus(KvGeTorus& torus, bool reversed) {
  GeJsonSurfaceReader r(cursor_);
  const double major = r.number("majorRadius");
  const double minor = r.positive("minorRadius");
  const KvGePoint3d center = r.point("center");
  const KvGeVector3d axis = r.axis("axisOfSymmetry");
  const KvGeVector3d ref = r.axis("refAxis");
  const double u0 = r.number("startAngleU"), u1 = r.number("endAngleU");
  const double v0 = r.number("startAngleV"), v1 = r.number("endAngleV");
  // The key says whether the minor radius is positive, as the writer sets it; weighing it
  // against the reversal as well would negate the radius of every reversed torus read back.
  const bool positive = cursor_.getBoolOr("outerNormal", !reversed);
  const bool reverseV = cursor_.getBoolOr("reverseV", false);
  torus.set(major, positive ? minor : -minor, center, axis, ref, u0, u1, v0, v1);
  torus.setReverseV(reverseV);
  torus.setAnglesInV(v0, v1);
}

void KvGeJsonDeserializer::readNurbSurface(KvGeNurbSurface& surface) {
  const int32_t degreeU = cursor_.getInt("degreeU");
  const int32_t degreeV = cursor_.getInt("degreeV");
  const int32_t numU = cursor_.getInt("pointsCountU");
  const int32_t numV = cursor_.getInt("pointsCountV");
  auto props = [this](const char* periodic, const char* rational, const char* closed,
                      const char* poleMin, const char* poleMax) {
    int32_t bits = cursor_.getBoolOr(periodic, false) ? KvGe::kPeriodic : 0;
    bits |= cursor_.getBoolOr(closed, false) ? KvGe::kClosed : KvGe::kOpen;
    if (cursor_.getBoolOr(rational, false)) bits |= KvGe::kRational;
    const bool atMin = cursor_.getBoolOr(poleMin, false);
    const bool atMax = cursor_.getBoolOr(poleMax, false);
    bits |= atMin && atMax ? KvGe::kPoleAtBoth
            : atMin        ? KvGe::kPoleAtMin
            : atMax        ? KvGe::kPoleAtMax
                           : KvGe::kNoPoles;
    return bits;
  };
  const int32_t propsU = props("periodicU", "rationalU", "closedU", "poleMinU", "poleMaxU");
  const int32_t propsV = props("periodicV", "rationalV", "closedV", "poleMinV", "poleMaxV");
  KvGeKnotSequence knotsU(1e-9), knotsV(1e-9);
  readKnots("knotsU", knotsU);
  readKnots("knotsV", knotsV);
  geJsonCheckSurfaceDirection(cursor_, "u", degreeU, numU, knotsU);
  geJsonCheckSurfaceDirection(cursor_, "v", degreeV, numV, knotsV);
  if (int64_t(numU) * numV > kGeJsonSurfMaxPoints)
    KvJsonData::throwReaderError(&cursor_, "%d x %d control points are too many", int(numU),
                                 int(numV));
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  const bool rational = ((propsU | propsV) & KvGe::kRational) != 0;
  if (rational)
    readWeightedPoints3d("points", points, weights);
  else
    readPoints3d("points", points);
  if (points.length() != numU * numV)
    KvJsonData::throwReaderError(&cursor_, "%d control points for %d x %d", int(points.length()),
                                 int(numU), int(numV));
  for (const double w : weights)
    if (!(w > 0.0) || !std::isfinite(w))
      KvJsonData::throwReaderError(&cursor_, "weight %0.15g not above zero", w);
  surface = KvGeNurbSurface(degreeU, degreeV, propsU, propsV, numU, numV, points, weights, knotsU,
                            knotsV);
  if (cursor_.find(cursor_.entry(), "envelope")) {
    KvGeUvBox envelope;
    readUvBox("envelope", envelope);
    surface.setEnvelope(envelope.u, envelope.v);
  }
}

std::unique_ptr<KvGeSurface> KvGeJsonDeserializer::readSurface(const char* name,
                                                              bool registerObject) {
  cursor_.enterObject(name);
  kvGeJsonCheckNesting(cursor_);
  const uint32_t kind = cursor_.getEnum("type", kvGeSurfaceTypeNames);
  const bool reversed = cursor_.getBoolOr("reversed", false);
  std::unique_ptr<KvGeSurface> made;
  switch (kind) {
    case kPlane: {
      auto plane = std::make_unique<KvGePlane>();
      readPlane(*plane);
      made = std::move(plane);
      break;
    }
    case kBoundedPlane: {
      auto plane = std::make_unique<KvGeBoundedPlane>();
      readBoundedPlane(*plane);
      made = std::move(plane);
      break;
    }
    case kCylinder: {
      auto cylinder = std::make_unique<KvGeCylinder>();
      readCylinder(*cylinder, reversed);
      made = std::move(cylinder);
      break;
    }
    case kCone: {
      auto cone = std::make_unique<KvGeCone>();
      readCone(*cone);
      made = std::move(cone);
      break;
    }
    case kEllipCylinder: {
      auto cylinder = std::make_unique<KvGeEllipCylinder>();
      readEllipCylinder(*cylinder, reversed);
      made = std::move(cylinder);
      break;
    }
    case kEllipCone: {
      auto cone = std::make_unique<KvGeEllipCone>();
      readEllipCone(*cone);
      made = std::move(cone);
      break;
    }
    case kSphere: {
      auto sphere = std::make_unique<KvGeSphere>();
      readSphere(*sphere, reversed);
      made = std::move(sphere);
      break;
    }
    case kTorus: {
      auto torus = std::make_unique<KvGeTorus>();
      readTorus(*torus, reversed);
      made = std::move(torus);
      break;
    }
    case kNurbSurface: {
      auto surface = std::make_unique<KvGeNurbSurface>();
      readNurbSurface(*surface);
      made = std::move(surface);
      break;
    }
    case kOffsetSurface: {
      auto offset = std::make_unique<KvGeOffsetSurface>();
      readOffsetSurface(*offset);
      made = std::move(offset);
      break;
    }
    case KvGeRevolvedSurfaceImpl::kKind: {
      auto revolved = std::make_unique<KvGeRevolvedSurface>();
      readRevolvedSurface(*revolved);
      made = std::move(revolved);
      break;
    }
    case KvGeRuledImpl::kKind: {
      auto ruled = std::make_unique<KvGeRuled>();
      readRuledSurface(*ruled);
      made = std::move(ruled);
      break;
    }
    case kSpunSurface: {
      auto spun = std::make_unique<KvGeSpunSurf>();
      readSpunSurface(*spun);
      made = std::move(spun);
      break;
    }
    default:
      KvJsonData::throwReaderError(&cursor_, "unknown surface type");
  }
  // The one place the recorded reversal is applied: the records above leave their surface in
  // the state the writer saw before its normal was reversed.
  if (reversed != made->isNormalFlipped()) made->flipNormal();
  if (registerObject) kvGeJsonReaderOf(cursor_).mapReadObject({kvGeLinkSurface, made.get()});
  cursor_.exitNode();
  return made;
}
