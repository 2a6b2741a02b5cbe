// The surface records of the builder replays: each kind's own keys after "type" (and
// "reversed" when the normal is reversed).
#include <cmath>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeJsonSerializer.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeTorus.h"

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

// One direction's knots of a spline surface: as many as the control points plus the order,
// non-decreasing over a span.
KvGeKnotSequence geJsonReadSurfaceKnots(KvJsonData::NodeCursor& c, const char* name, int32_t count,
                                        int32_t degree) {
  const int32_t n = c.enterArray(name);
  if (n != count + degree + 1)
    KvJsonData::throwReaderError(&c, "%s do not fit the control points", name);
  std::vector<double> values;
  for (int32_t i = 0; i < n; ++i) {
    const double v = c.getNumber(nullptr);
    if (!(std::fabs(v) <= 1e100) || (i > 0 && !(v >= values.back())))
      KvJsonData::throwReaderError(&c, "%s hold no usable knots", name);
    values.push_back(v);
  }
  c.exitNode();
  if (!(values.back() > values.front())) KvJsonData::throwReaderError(&c, "%s span nothing", name);
  return KvGeKnotSequence(n, values.data(), 1e-12);
}

}  // namespace

void KvGeJsonSerializer::writeSurfaceRecord(const KvGeSurface& surface) {
  double a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  switch (surface.kind()) {
    case kPlane: {
      KvGePoint3d origin;
      KvGeVector3d u, v;
      static_cast<const KvGePlane&>(surface).getOriginAndAxes(origin, u, v);
      writePoint3d("origin", origin);
      writeVector3d("uAxis", u);
      writeVector3d("vAxis", v);
      break;
    }
    case kCylinder: {
      const auto& s = static_cast<const KvGeCylinder&>(surface);
      KvGeParamInterval height;
      s.getHeight(height);
      s.getAngles(a0, a1);
      cursor_.addNumber("radius", s.radius());
      writePoint3d("origin", s.origin());
      writeVector3d("axis", s.axisOfSymmetry());
      writeVector3d("refAxis", s.refAxis());
      writeInterval("height", height);
      writeRange("angles", {double(a0), double(a1)});
      cursor_.addBool("outerNormal", s.hasOuterNormal());
      break;
    }
    case kCone: {
      const auto& s = static_cast<const KvGeCone&>(surface);
      KvGeParamInterval height;
      s.heightRange(height);
      s.getAngles(a0, a1);
      double c = 0, sn = 0;
      s.halfAngleCosSin(c, sn);
      // (c, s) and (-c, -s) are one point set; the sign is the side of the normal, written as
      // the outer-normal key.
      if (c < 0.0) {
        c = -c;
        sn = -sn;
      }
      writeRange("halfAngleCosSin", {double(c), double(sn)});
      cursor_.addBool("outerNormal", s.hasOuterNormal());
      writePoint3d("baseCenter", s.baseCenter());
      cursor_.addNumber("baseRadius", s.baseRadius());
      writeVector3d("axis", s.axisOfSymmetry());
      writeVector3d("refAxis", s.refAxis());
      writeInterval("height", height);
      writeRange("angles", {double(a0), double(a1)});
      break;
    }
    case kSphere: {
      const auto& s = static_cast<const KvGeSphere&>(surface);
      s.getAnglesInU(a0, a1);
      s.getAnglesInV(b0, b1);
      cursor_.addNumber("radius", s.radius());
      cursor_.addBool("outerNormal", s.hasOuterNormal());
      writePoint3d("center", s.center());
      writeVector3d("northAxis", s.northAxis());
      writeVector3d("refAxis", s.refAxis());
      writeRange("anglesU", {double(a0), double(a1)});
      writeRange("anglesV", {double(b0), double(b1)});
      cursor_.addBool("reversedV", s.hasReversedV());
      break;
    }
    case kTorus: {
      const auto& s = static_cast<const KvGeTorus&>(surface);
      s.getAnglesInU(a0, a1);
      s.getAnglesInV(b0, b1);
      cursor_.addNumber("majorRadius", s.majorRadius());
      cursor_.addNumber("minorRadius", std::fabs(s.minorRadius()));
      cursor_.addBool("outerNormal", s.hasOuterNormal());
      writePoint3d("center", s.center());
      writeVector3d("axis", s.axisOfSymmetry());
      writeVector3d("refAxis", s.refAxis());
      writeRange("anglesU", {double(a0), double(a1)});
      writeRange("anglesV", {double(b0), double(b1)});
      cursor_.addBool("reversedV", s.hasReversedV());
      break;
    }
    case kNurbSurface: {
      int32_t degreeU = 0, degreeV = 0, propsU = 0, propsV = 0, numU = 0, numV = 0;
      KvArray<KvGePoint3d> points;
      KvArray<double> weights;
      KvGeKnotSequence knotsU, knotsV;
      static_cast<const KvGeNurbSurface&>(surface).getDefinition(
          degreeU, degreeV, propsU, propsV, numU, numV, points, weights, knotsU, knotsV);
      // A periodic net has no record of its own yet: "type" alone, which a reader refuses.
      if ((propsU | propsV) & KvGe::kPeriodic) return;
      writeRange("degrees", {double(degreeU), double(degreeV)});
      writeRange("counts", {double(numU), double(numV)});
      writeRange("closed", {double((propsU & KvGe::kClosed) ? 1 : 0),
                            double((propsV & KvGe::kClosed) ? 1 : 0)});
      std::vector<double> values;
      for (int32_t i = 0; i < knotsU.length(); ++i)
        values.push_back(knotsU[i]);
      writeNumbers("knotsU", values.data(), int32_t(values.size()));
      values.clear();
      for (int32_t i = 0; i < knotsV.length(); ++i)
        values.push_back(knotsV[i]);
      writeNumbers("knotsV", values.data(), int32_t(values.size()));
      values.clear();
      for (const KvGePoint3d& p : points)
        values.insert(values.end(), {p.x, p.y, p.z});
      writeNumbers("controlPoints", values.data(), int32_t(values.size()));
      if (!weights.isEmpty()) writeNumbers("weights", weights.data(), weights.length());
      break;
    }
    default:
      break;
  }
}

std::unique_ptr<KvGeSurface> KvGeJsonDeserializer::readSurfaceRecord(uint32_t kind) {
  GeJsonSurfaceReader r(cursor_);
  const char* named = kvEnumName(int32_t(kind), kvGeSurfaceTypeNames);
  const std::string type = named ? named : "";
  std::unique_ptr<KvGeSurface> made;
  double a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  // A sphere, cone or torus keeps the side of its normal in the sign of a radius or cosine,
  // which the flip read last turns over again: the stored sign is positive when the outer-normal
  // key differs from the flip. Files without the key hold outward normals.
  auto side = [this] {
    const bool outward = cursor_.getBoolOr("outerNormal", true);
    return outward != cursor_.getBoolOr("reversed", false) ? 1.0 : -1.0;
  };
  if (type == "plane") {
    const KvGePoint3d origin = r.point("origin");
    const KvGeVector3d u = r.axis("uAxis");
    const KvGeVector3d v = r.axis("vAxis");
    if (!(u.cross(v).length() > kGeJsonSurfTiny * u.length() * v.length()))
      KvJsonData::throwReaderError(&cursor_, "json geometry: plane axes are parallel");
    made = std::make_unique<KvGePlane>(origin, u, v);
  } else if (type == "cylinder") {
    const double radius = r.positive("radius");
    const KvGePoint3d origin = r.point("origin");
    const KvGeVector3d axis = r.axis("axis");
    const KvGeVector3d ref = r.axis("refAxis");
    const KvGeParamInterval height = r.interval("height");
    r.angles("angles", a0, a1);
    auto s = std::make_unique<KvGeCylinder>(radius, origin, axis, ref, height, a0, a1);
    s->setOuterNormal(cursor_.getBool("outerNormal"));
    made = std::move(s);
  } else if (type == "cone") {
    double cs[2];
    r.values("halfAngleCosSin", cs, 2);
    if (!(cs[0] > 0.0 && cs[1] > 0.0))
      KvJsonData::throwReaderError(&cursor_, "json geometry: cone half angle out of range");
    const KvGePoint3d base = r.point("baseCenter");
    const double radius = r.positive("baseRadius");
    const KvGeVector3d axis = r.axis("axis");
    const KvGeVector3d ref = r.axis("refAxis");
    const KvGeParamInterval height = r.interval("height");
    r.angles("angles", a0, a1);
    const double sign = side();
    made = std::make_unique<KvGeCone>(sign * cs[0], sign * cs[1], base, radius, axis, ref, height,
                                      a0, a1);
  } else if (type == "sphere") {
    const double radius = r.positive("radius");
    const KvGePoint3d center = r.point("center");
    const KvGeVector3d north = r.axis("northAxis");
    const KvGeVector3d ref = r.axis("refAxis");
    r.angles("anglesU", a0, a1);
    r.angles("anglesV", b0, b1);
    auto s = std::make_unique<KvGeSphere>(side() * radius, center, north, ref, a0, a1, b0, b1);
    s->setReverseV(cursor_.getBool("reversedV"));
    made = std::move(s);
  } else if (type == "torus") {
    const double major = r.positive("majorRadius");
    const double minor = r.positive("minorRadius");
    const KvGePoint3d center = r.point("center");
    const KvGeVector3d axis = r.axis("axis");
    const KvGeVector3d ref = r.axis("refAxis");
    r.angles("anglesU", a0, a1);
    r.angles("anglesV", b0, b1);
    auto s = std::make_unique<KvGeTorus>(major, side() * minor, center, axis, ref, a0, a1, b0, b1);
    s->setReverseV(cursor_.getBool("reversedV"));
    made = std::move(s);
  } else if (type == "nurbsurface") {
    double degrees[2], counts[2], closed[2];
    r.values("degrees", degrees, 2);
    r.values("counts", counts, 2);
    r.values("closed", closed, 2);
    for (int k = 0; k < 2; ++k)
      if (!(degrees[k] >= 1 && degrees[k] <= kGeJsonSurfMaxDegree &&
            degrees[k] == std::floor(degrees[k])) ||
          !(counts[k] > degrees[k] && counts[k] <= kGeJsonSurfMaxPoints &&
            counts[k] == std::floor(counts[k])))
        KvJsonData::throwReaderError(&cursor_, "json geometry: spline surface degrees or counts");
    const auto degreeU = int32_t(degrees[0]), degreeV = int32_t(degrees[1]);
    const auto numU = int32_t(counts[0]), numV = int32_t(counts[1]);
    if (int64_t(numU) * numV > kGeJsonSurfMaxPoints)
      KvJsonData::throwReaderError(&cursor_, "json geometry: too many control points");
    const KvGeKnotSequence knotsU = geJsonReadSurfaceKnots(cursor_, "knotsU", numU, degreeU);
    const KvGeKnotSequence knotsV = geJsonReadSurfaceKnots(cursor_, "knotsV", numV, degreeV);
    const int32_t count = numU * numV;
    std::vector<double> xyz(size_t(count) * 3);
    r.values("controlPoints", xyz.data(), count * 3);
    KvArray<KvGePoint3d> points;
    for (int32_t i = 0; i < count; ++i)
      points.pushBack(
          KvGePoint3d(xyz[size_t(i) * 3], xyz[size_t(i) * 3 + 1], xyz[size_t(i) * 3 + 2]));
    KvArray<double> weights;
    if (cursor_.find(cursor_.entry(), "weights")) {
      std::vector<double> w(static_cast<size_t>(count));
      r.values("weights", w.data(), count);
      for (const double weight : w) {
        if (!(weight > 0.0))
          KvJsonData::throwReaderError(&cursor_, "json geometry: weight not above zero");
        weights.pushBack(weight);
      }
    }
    const int32_t rational = weights.isEmpty() ? 0 : KvGe::kRational;
    auto props = [&](int k) { return (closed[k] != 0.0 ? KvGe::kClosed : KvGe::kOpen) | rational; };
    made = std::make_unique<KvGeNurbSurface>(degreeU, degreeV, props(0), props(1), numU, numV,
                                             points, weights, knotsU, knotsV);
  } else {
    KvJsonData::throwReaderError(&cursor_, "no reader for surface type %u", unsigned(kind));
  }
  if (cursor_.getBoolOr("reversed", false) != made->isNormalFlipped()) made->flipNormal();
  return made;
}

void KvGeJsonSerializer::writeSurface(const char* name, const KvGeSurface& surface, bool compact) {
  cursor_.addObject(name, compact);
  cursor_.addEnum("type", surface.kind(), kvGeSurfaceTypeNames);
  if (surface.isNormalFlipped()) cursor_.addBool("reversed", true);
  writeSurfaceRecord(surface);
  cursor_.exitNode();
}

std::unique_ptr<KvGeSurface> KvGeJsonDeserializer::readSurface(const char* name) {
  cursor_.enterObject(name);
  std::unique_ptr<KvGeSurface> made =
      readSurfaceRecord(cursor_.getEnum("type", kvGeSurfaceTypeNames));
  cursor_.exitNode();
  return made;
}
