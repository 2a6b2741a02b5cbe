#include "KvGeJsonSerializer.h"

#include <cmath>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeSurface.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

// The public geometry classes are shells over their implementation (no fields of their own),
// so an object of a known kind is read through its kind's class whatever class made it.

namespace {

constexpr double kJsonGeTiny = 1e-10;

class GeJsonWriter {
 public:
  explicit GeJsonWriter(KvJsonTree::NodeCursor& c) : c_(c) {}
  void number(const char* name, double v) { c_.putNumber(name, v); }
  void point(const char* name, double x, double y, double z) {
    c_.addArray(name);
    c_.putNumber(nullptr, x);
    c_.putNumber(nullptr, y);
    c_.putNumber(nullptr, z);
    c_.exitNode();
  }
  void point(const char* name, const KvGePoint3d& p) { point(name, p.x, p.y, p.z); }
  void vector(const char* name, const KvGeVector3d& v) { point(name, v.x, v.y, v.z); }
  void pair(const char* name, double a, double b) {
    c_.addArray(name);
    c_.putNumber(nullptr, a);
    c_.putNumber(nullptr, b);
    c_.exitNode();
  }
  void point2(const char* name, const KvGePoint2d& p) { pair(name, p.x, p.y); }
  void vector2(const char* name, const KvGeVector2d& v) { pair(name, v.x, v.y); }
  // Only the bounds travel; an unbounded side is refused since this form has no key for it.
  void interval(const char* name, const KvGeParamInterval& i) {
    if (!i.isBounded())
      throw KvError(eNotImplementedYet, "json geometry: unbounded interval of %s", name);
    pair(name, i.lowerBound, i.upperBound);
  }

 private:
  KvJsonTree::NodeCursor& c_;
};

class GeJsonReader {
 public:
  explicit GeJsonReader(KvJsonTree::NodeCursor& c) : c_(c) {}
  double number(const char* name) {
    const double v = c_.getNumber(name);
    if (!std::isfinite(v) || std::fabs(v) > 1e100)
      throw KvError(eInvalidInput, "json geometry: %s out of range", name);
    return v;
  }
  void values(const char* name, double* out, int32_t count) {
    if (c_.enterArray(name) != count)
      throw KvError(eInvalidInput, "json geometry: %s needs %d numbers", name, int(count));
    for (int32_t i = 0; i < count; ++i) {
      const KvJsonNode* n = c_.enterNode();
      c_.exitNode();
      if (n->kind() != KvJsonNode::Kind::kNumber || !std::isfinite(n->number()) ||
          std::fabs(n->number()) > 1e100)
        throw KvError(eInvalidInput, "json geometry: %s holds no usable number", name);
      out[i] = n->number();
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
  // An axis must have a direction: a zero vector would leave the geometry undefined.
  KvGeVector3d axis(const char* name) {
    const KvGeVector3d v = vector(name);
    if (!(v.length() > kJsonGeTiny))
      throw KvError(eInvalidInput, "json geometry: %s is no direction", name);
    return v;
  }
  KvGePoint2d point2(const char* name) {
    double v[2];
    values(name, v, 2);
    return KvGePoint2d(v[0], v[1]);
  }
  KvGeVector2d vector2(const char* name) {
    const KvGePoint2d p = point2(name);
    return KvGeVector2d(p.x, p.y);
  }
  KvGeParamInterval interval(const char* name) {
    double v[2];
    values(name, v, 2);
    if (v[0] > v[1]) throw KvError(eInvalidInput, "json geometry: %s is reversed", name);
    return KvGeParamInterval(v[0], v[1]);
  }
  void angles(const char* name, double& start, double& end) {
    double v[2];
    values(name, v, 2);
    start = v[0];
    end = v[1];
  }
  double positive(const char* name) {
    const double v = number(name);
    if (!(v > 0.0)) throw KvError(eInvalidInput, "json geometry: %s is not positive", name);
    return v;
  }

 private:
  KvJsonTree::NodeCursor& c_;
};

// The cursor enters the object on construction and leaves it on success; on an error the
// caller's cursor is abandoned with the error anyway.
struct GeJsonEnter {
  GeJsonEnter(KvJsonTree::NodeCursor& c, const char* name) : c_(c) {
    if (name)
      c.enterObject(name);
    else if (c.enterNode()->kind() != KvJsonNode::Kind::kObject)
      throw KvError(eInvalidInput, "json geometry: expected an object");
  }
  void leave() { c_.exitNode(); }
  KvJsonTree::NodeCursor& c_;
};

// The largest degree and the most control points a recorded spline may have: enough for any
// body a drawing holds, few enough that a hostile file cannot make the reader allocate much.
constexpr int32_t kJsonSplineMaxDegree = 25;
constexpr int32_t kJsonSplineMaxPoints = 1 << 20;

void geJsonWriteNumbers(KvJsonTree::NodeCursor& c, const char* name, const double* values,
                        int32_t count) {
  c.addArray(name);
  for (int32_t i = 0; i < count; ++i)
    c.putNumber(nullptr, values[i]);
  c.exitNode();
}

// A spline's numbers as read: the knots non-decreasing and as many as the control points plus
// the order, the weights (when there are any) one per control point and above zero.
struct GeJsonSpline {
  int32_t degree = 0;
  std::vector<double> knots;
  std::vector<double> points;  // dimension numbers per control point
  std::vector<double> weights;
};

GeJsonSpline geJsonReadSpline(KvJsonTree::NodeCursor& c, int32_t dimension) {
  GeJsonSpline s;
  s.degree = c.getInt("degree");
  if (s.degree < 1 || s.degree > kJsonSplineMaxDegree)
    throw KvError(eInvalidInput, "json geometry: spline degree %d", int(s.degree));
  auto readAll = [&](const char* name, std::vector<double>& out) {
    const int32_t n = c.enterArray(name);
    if (n > kJsonSplineMaxPoints * dimension)
      throw KvError(eInvalidInput, "json geometry: too many values in %s", name);
    for (int32_t i = 0; i < n; ++i) {
      const KvJsonNode* v = c.enterNode();
      c.exitNode();
      if (v->kind() != KvJsonNode::Kind::kNumber || !(std::fabs(v->number()) <= 1e100))
        throw KvError(eInvalidInput, "json geometry: %s holds no usable number", name);
      out.push_back(v->number());
    }
    c.exitNode();
  };
  readAll("knots", s.knots);
  readAll("controlPoints", s.points);
  if (c.hasProperty("weights")) readAll("weights", s.weights);
  if (s.points.size() % size_t(dimension) != 0)
    throw KvError(eInvalidInput, "json geometry: control points of %d numbers", int(dimension));
  const size_t count = s.points.size() / size_t(dimension);
  if (count < size_t(s.degree) + 1 || s.knots.size() != count + size_t(s.degree) + 1)
    throw KvError(eInvalidInput, "json geometry: knots do not fit the control points");
  for (size_t i = 1; i < s.knots.size(); ++i)
    if (!(s.knots[i] >= s.knots[i - 1]))
      throw KvError(eInvalidInput, "json geometry: knots decrease");
  if (!(s.knots.back() > s.knots.front()))
    throw KvError(eInvalidInput, "json geometry: knots span nothing");
  if (!s.weights.empty() && s.weights.size() != count)
    throw KvError(eInvalidInput, "json geometry: weights do not fit the control points");
  for (const double w : s.weights)
    if (!(w > 0.0)) throw KvError(eInvalidInput, "json geometry: weight not above zero");
  return s;
}

// One direction's knots of a spline surface: as many as the control points plus the order,
// non-decreasing over a span.
KvGeKnotSequence geJsonReadKnots(KvJsonTree::NodeCursor& c, const char* name, int32_t count,
                                 int32_t degree) {
  const int32_t n = c.enterArray(name);
  if (n != count + degree + 1)
    throw KvError(eInvalidInput, "json geometry: %s do not fit the control points", name);
  std::vector<double> values;
  for (int32_t i = 0; i < n; ++i) {
    const KvJsonNode* v = c.enterNode();
    c.exitNode();
    if (v->kind() != KvJsonNode::Kind::kNumber || !(std::fabs(v->number()) <= 1e100) ||
        (i > 0 && !(v->number() >= values.back())))
      throw KvError(eInvalidInput, "json geometry: %s hold no usable knots", name);
    values.push_back(v->number());
  }
  c.exitNode();
  if (!(values.back() > values.front()))
    throw KvError(eInvalidInput, "json geometry: %s span nothing", name);
  return KvGeKnotSequence(n, values.data(), 1e-12);
}

}  // namespace

// --- writing ---------------------------------------------------------------------------------

void KvGeJsonSerializer::writePoint3d(const char* name, const KvGePoint3d& point) {
  GeJsonWriter(cursor_).point(name, point);
}

void KvGeJsonSerializer::writeCurve3d(const char* name, const KvGeCurve3d& curve) {
  GeJsonWriter w(cursor_);
  switch (curve.kind()) {
    case kLineSeg3d: {
      KvGeParamInterval range;
      curve.getInterval(range);
      cursor_.addObject(name);
      cursor_.putText("type", "lineSeg3d");
      const KvGePoint3d origin = curve.evalPoint(0.0);
      w.point("origin", origin);
      w.vector("direction", curve.evalPoint(1.0) - origin);
      w.interval("interval", range);
      break;
    }
    case kCircArc3d: {
      const auto& arc = static_cast<const KvGeCircArc3d&>(curve);
      cursor_.addObject(name);
      cursor_.putText("type", "circArc3d");
      w.point("center", arc.center());
      w.vector("normal", arc.normal());
      w.vector("refVec", arc.refVec());
      w.number("radius", arc.radius());
      w.pair("angles", arc.startAng(), arc.endAng());
      break;
    }
    case kEllipArc3d: {
      const auto& arc = static_cast<const KvGeEllipArc3d&>(curve);
      cursor_.addObject(name);
      cursor_.putText("type", "ellipArc3d");
      w.point("center", arc.center());
      w.vector("majorAxis", arc.majorAxis());
      w.vector("minorAxis", arc.minorAxis());
      w.pair("radii", arc.majorRadius(), arc.minorRadius());
      w.pair("angles", arc.startAng(), arc.endAng());
      break;
    }
    case kNurbCurve3d: {
      int32_t degree = 0;
      bool rational = false, periodic = false;
      KvGeKnotSequence knots;
      KvArray<KvGePoint3d> points;
      KvArray<double> weights;
      static_cast<const KvGeNurbCurve3d&>(curve).getDefinition(degree, rational, periodic, knots,
                                                               points, weights);
      if (periodic) throw KvError(eNotImplementedYet, "json geometry: periodic spline");
      cursor_.addObject(name);
      cursor_.putText("type", "nurbCurve3d");
      cursor_.putNumber("degree", degree);
      std::vector<double> values;
      for (int32_t i = 0; i < knots.length(); ++i)
        values.push_back(knots[i]);
      geJsonWriteNumbers(cursor_, "knots", values.data(), int32_t(values.size()));
      values.clear();
      for (const KvGePoint3d& p : points)
        values.insert(values.end(), {p.x, p.y, p.z});
      geJsonWriteNumbers(cursor_, "controlPoints", values.data(), int32_t(values.size()));
      if (rational) geJsonWriteNumbers(cursor_, "weights", weights.data(), weights.length());
      break;
    }
    default:
      throw KvError(eNotImplementedYet, "json geometry: no form for curve3d kind %d",
                    int(curve.kind()));
  }
  cursor_.exitNode();
}

void KvGeJsonSerializer::writeCurve2d(const char* name, const KvGeCurve2d& curve) {
  GeJsonWriter w(cursor_);
  switch (curve.kind()) {
    case kLineSeg2d: {
      KvGeParamInterval range;
      curve.getInterval(range);
      cursor_.addObject(name);
      cursor_.putText("type", "lineSeg2d");
      const KvGePoint2d origin = curve.evalPoint(0.0);
      w.point2("origin", origin);
      w.vector2("direction", curve.evalPoint(1.0) - origin);
      w.interval("interval", range);
      break;
    }
    case kCircArc2d: {
      const auto& arc = static_cast<const KvGeCircArc2d&>(curve);
      cursor_.addObject(name);
      cursor_.putText("type", "circArc2d");
      w.point2("center", arc.center());
      w.number("radius", arc.radius());
      w.pair("angles", arc.startAngle(), arc.endAngle());
      w.vector2("refVec", arc.refVec());
      cursor_.putBool("clockwise", arc.isClockwise());
      break;
    }
    case kNurbCurve2d: {
      int32_t degree = 0;
      bool rational = false, periodic = false;
      KvGeKnotSequence knots;
      KvArray<KvGePoint2d> points;
      KvArray<double> weights;
      static_cast<const KvGeNurbCurve2d&>(curve).getDefinition(degree, rational, periodic, knots,
                                                               points, weights);
      if (periodic) throw KvError(eNotImplementedYet, "json geometry: periodic spline");
      cursor_.addObject(name);
      cursor_.putText("type", "nurbCurve2d");
      cursor_.putNumber("degree", degree);
      std::vector<double> values;
      for (int32_t i = 0; i < knots.length(); ++i)
        values.push_back(knots[i]);
      geJsonWriteNumbers(cursor_, "knots", values.data(), int32_t(values.size()));
      values.clear();
      for (const KvGePoint2d& p : points)
        values.insert(values.end(), {p.x, p.y});
      geJsonWriteNumbers(cursor_, "controlPoints", values.data(), int32_t(values.size()));
      if (rational) geJsonWriteNumbers(cursor_, "weights", weights.data(), weights.length());
      break;
    }
    default:
      throw KvError(eNotImplementedYet, "json geometry: no form for curve2d kind %d",
                    int(curve.kind()));
  }
  cursor_.exitNode();
}

void KvGeJsonSerializer::writeSurface(const char* name, const KvGeSurface& surface) {
  GeJsonWriter w(cursor_);
  double a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  switch (surface.kind()) {
    case kPlane: {
      KvGePoint3d origin;
      KvGeVector3d u, v;
      static_cast<const KvGePlane&>(surface).getOriginAndAxes(origin, u, v);
      cursor_.addObject(name);
      cursor_.putText("type", "plane");
      w.point("origin", origin);
      w.vector("uAxis", u);
      w.vector("vAxis", v);
      break;
    }
    case kCylinder: {
      const auto& s = static_cast<const KvGeCylinder&>(surface);
      KvGeParamInterval height;
      s.getHeight(height);
      s.getAngles(a0, a1);
      cursor_.addObject(name);
      cursor_.putText("type", "cylinder");
      w.number("radius", s.radius());
      w.point("origin", s.origin());
      w.vector("axis", s.axisOfSymmetry());
      w.vector("refAxis", s.refAxis());
      w.interval("height", height);
      w.pair("angles", a0, a1);
      cursor_.putBool("outerNormal", s.hasOuterNormal());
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
      cursor_.addObject(name);
      cursor_.putText("type", "cone");
      w.pair("halfAngleCosSin", c, sn);
      cursor_.putBool("outerNormal", s.hasOuterNormal());
      w.point("baseCenter", s.baseCenter());
      w.number("baseRadius", s.baseRadius());
      w.vector("axis", s.axisOfSymmetry());
      w.vector("refAxis", s.refAxis());
      w.interval("height", height);
      w.pair("angles", a0, a1);
      break;
    }
    case kSphere: {
      const auto& s = static_cast<const KvGeSphere&>(surface);
      s.getAnglesInU(a0, a1);
      s.getAnglesInV(b0, b1);
      cursor_.addObject(name);
      cursor_.putText("type", "sphere");
      w.number("radius", s.radius());
      cursor_.putBool("outerNormal", s.hasOuterNormal());
      w.point("center", s.center());
      w.vector("northAxis", s.northAxis());
      w.vector("refAxis", s.refAxis());
      w.pair("anglesU", a0, a1);
      w.pair("anglesV", b0, b1);
      cursor_.putBool("reversedV", s.hasReversedV());
      break;
    }
    case kTorus: {
      const auto& s = static_cast<const KvGeTorus&>(surface);
      s.getAnglesInU(a0, a1);
      s.getAnglesInV(b0, b1);
      cursor_.addObject(name);
      cursor_.putText("type", "torus");
      w.number("majorRadius", s.majorRadius());
      w.number("minorRadius", std::fabs(s.minorRadius()));
      cursor_.putBool("outerNormal", s.hasOuterNormal());
      w.point("center", s.center());
      w.vector("axis", s.axisOfSymmetry());
      w.vector("refAxis", s.refAxis());
      w.pair("anglesU", a0, a1);
      w.pair("anglesV", b0, b1);
      cursor_.putBool("reversedV", s.hasReversedV());
      break;
    }
    case kNurbSurface: {
      int32_t degreeU = 0, degreeV = 0, propsU = 0, propsV = 0, numU = 0, numV = 0;
      KvArray<KvGePoint3d> points;
      KvArray<double> weights;
      KvGeKnotSequence knotsU, knotsV;
      static_cast<const KvGeNurbSurface&>(surface).getDefinition(
          degreeU, degreeV, propsU, propsV, numU, numV, points, weights, knotsU, knotsV);
      if ((propsU | propsV) & KvGe::kPeriodic)
        throw KvError(eNotImplementedYet, "json geometry: periodic spline surface");
      cursor_.addObject(name);
      cursor_.putText("type", "nurbSurface");
      w.pair("degrees", degreeU, degreeV);
      w.pair("counts", numU, numV);
      w.pair("closed", (propsU & KvGe::kClosed) ? 1 : 0, (propsV & KvGe::kClosed) ? 1 : 0);
      std::vector<double> values;
      for (int32_t i = 0; i < knotsU.length(); ++i)
        values.push_back(knotsU[i]);
      geJsonWriteNumbers(cursor_, "knotsU", values.data(), int32_t(values.size()));
      values.clear();
      for (int32_t i = 0; i < knotsV.length(); ++i)
        values.push_back(knotsV[i]);
      geJsonWriteNumbers(cursor_, "knotsV", values.data(), int32_t(values.size()));
      values.clear();
      for (const KvGePoint3d& p : points)
        values.insert(values.end(), {p.x, p.y, p.z});
      geJsonWriteNumbers(cursor_, "controlPoints", values.data(), int32_t(values.size()));
      if (!weights.isEmpty())
        geJsonWriteNumbers(cursor_, "weights", weights.data(), weights.length());
      break;
    }
    default:
      throw KvError(eNotImplementedYet, "json geometry: no form for surface kind %d",
                    int(surface.kind()));
  }
  cursor_.putBool("normalFlipped", surface.isNormalFlipped());
  cursor_.exitNode();
}

void KvGeJsonSerializer::writeVisualProperties(const char* name,
                                               const KvReplayVisualProperties& properties) {
  cursor_.addObject(name);
  cursor_.putBool("visible", properties.visible);
  if (properties.opacity != -1.0) cursor_.putNumber("opacity", properties.opacity);
  if (properties.width != -1.0) cursor_.putNumber("width", properties.width);
  if (properties.color[0] != -1.0)
    GeJsonWriter(cursor_).point("color", properties.color[0], properties.color[1],
                                properties.color[2]);
  cursor_.exitNode();
}

void KvGeJsonSerializer::writeVisualArrow(const char* name, const KvReplayVisualArrow& arrow) {
  cursor_.addObject(name);
  cursor_.putText("type", "visual_arrow");
  GeJsonWriter w(cursor_);
  w.point("arrowStart", arrow.start);
  w.point("arrowEnd", arrow.end);
  cursor_.exitNode();
}

// --- reading ---------------------------------------------------------------------------------

std::unique_ptr<KvGeCurve3d> KvGeJsonSerializer::readCurve3d(const char* name) {
  GeJsonEnter enter(cursor_, name);
  GeJsonReader r(cursor_);
  const std::string& type = cursor_.getText("type");
  std::unique_ptr<KvGeCurve3d> made;
  if (type == "lineSeg3d") {
    const KvGePoint3d origin = r.point("origin");
    auto line = std::make_unique<KvGeLineSeg3d>(origin, r.axis("direction"));
    line->setInterval(r.interval("interval"));
    made = std::move(line);
  } else if (type == "circArc3d") {
    const KvGePoint3d center = r.point("center");
    const KvGeVector3d normal = r.axis("normal");
    const KvGeVector3d refVec = r.axis("refVec");
    const double radius = r.positive("radius");
    double a0 = 0, a1 = 0;
    r.angles("angles", a0, a1);
    made = std::make_unique<KvGeCircArc3d>(center, normal, refVec, radius, a0, a1);
  } else if (type == "ellipArc3d") {
    const KvGePoint3d center = r.point("center");
    const KvGeVector3d major = r.axis("majorAxis");
    const KvGeVector3d minor = r.axis("minorAxis");
    if (!(major.cross(minor).length() > kJsonGeTiny * major.length() * minor.length()))
      throw KvError(eInvalidInput, "json geometry: ellipse axes are parallel");
    double radii[2];
    r.values("radii", radii, 2);
    if (!(radii[0] > 0.0 && radii[1] > 0.0))
      throw KvError(eInvalidInput, "json geometry: ellipse radius not positive");
    double a0 = 0, a1 = 0;
    r.angles("angles", a0, a1);
    made = std::make_unique<KvGeEllipArc3d>(center, major, minor, radii[0], radii[1], a0, a1);
  } else if (type == "nurbCurve3d") {
    const GeJsonSpline spline = geJsonReadSpline(cursor_, 3);
    KvArray<KvGePoint3d> points;
    for (size_t i = 0; i < spline.points.size(); i += 3)
      points.pushBack(KvGePoint3d(spline.points[i], spline.points[i + 1], spline.points[i + 2]));
    made = std::make_unique<KvGeNurbCurve3d>(
        spline.degree, int32_t(spline.knots.size()), spline.knots.data(), points.length(),
        points.data(), spline.weights.empty() ? nullptr : spline.weights.data());
  } else {
    throw KvError(eInvalidInput, "unknown curve3d type");
  }
  enter.leave();
  return made;
}

std::unique_ptr<KvGeCurve2d> KvGeJsonSerializer::readCurve2d(const char* name) {
  GeJsonEnter enter(cursor_, name);
  GeJsonReader r(cursor_);
  const std::string& type = cursor_.getText("type");
  std::unique_ptr<KvGeCurve2d> made;
  if (type == "lineSeg2d") {
    const KvGePoint2d origin = r.point2("origin");
    const KvGeVector2d direction = r.vector2("direction");
    if (!(direction.length() > kJsonGeTiny))
      throw KvError(eInvalidInput, "json geometry: direction is no direction");
    auto line = std::make_unique<KvGeLineSeg2d>(origin, direction);
    line->setInterval(r.interval("interval"));
    made = std::move(line);
  } else if (type == "circArc2d") {
    const KvGePoint2d center = r.point2("center");
    const double radius = r.positive("radius");
    double a0 = 0, a1 = 0;
    r.angles("angles", a0, a1);
    const KvGeVector2d refVec = r.vector2("refVec");
    if (!(refVec.length() > kJsonGeTiny))
      throw KvError(eInvalidInput, "json geometry: refVec is no direction");
    made = std::make_unique<KvGeCircArc2d>(center, radius, a0, a1, refVec,
                                           cursor_.getBool("clockwise"));
  } else if (type == "nurbCurve2d") {
    const GeJsonSpline spline = geJsonReadSpline(cursor_, 2);
    KvArray<KvGePoint2d> points;
    for (size_t i = 0; i < spline.points.size(); i += 2)
      points.pushBack(KvGePoint2d(spline.points[i], spline.points[i + 1]));
    const KvGeKnotSequence knots(int32_t(spline.knots.size()), spline.knots.data(), 1e-12);
    KvArray<double> weights;
    for (const double weight : spline.weights)
      weights.pushBack(weight);
    if (weights.isEmpty())
      made = std::make_unique<KvGeNurbCurve2d>(spline.degree, knots, points);
    else
      made = std::make_unique<KvGeNurbCurve2d>(spline.degree, knots, points, weights);
  } else {
    throw KvError(eInvalidInput, "unknown curve2d type");
  }
  enter.leave();
  return made;
}

std::unique_ptr<KvGeSurface> KvGeJsonSerializer::readSurface(const char* name) {
  GeJsonEnter enter(cursor_, name);
  GeJsonReader r(cursor_);
  const std::string& type = cursor_.getText("type");
  std::unique_ptr<KvGeSurface> made;
  double a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  // A sphere, cone or torus keeps the side of its normal in the sign of a radius or cosine,
  // which the flip read last turns over again: the stored sign is positive when the outer-normal
  // key differs from the flip. Files without the key hold outward normals.
  auto side = [this] {
    const bool outward = !cursor_.hasProperty("outerNormal") || cursor_.getBool("outerNormal");
    return outward != cursor_.getBool("normalFlipped") ? 1.0 : -1.0;
  };
  if (type == "plane") {
    const KvGePoint3d origin = r.point("origin");
    const KvGeVector3d u = r.axis("uAxis");
    const KvGeVector3d v = r.axis("vAxis");
    if (!(u.cross(v).length() > kJsonGeTiny * u.length() * v.length()))
      throw KvError(eInvalidInput, "json geometry: plane axes are parallel");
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
      throw KvError(eInvalidInput, "json geometry: cone half angle out of range");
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
  } else if (type == "nurbSurface") {
    double degrees[2], counts[2], closed[2];
    r.values("degrees", degrees, 2);
    r.values("counts", counts, 2);
    r.values("closed", closed, 2);
    for (int k = 0; k < 2; ++k)
      if (!(degrees[k] >= 1 && degrees[k] <= kJsonSplineMaxDegree &&
            degrees[k] == std::floor(degrees[k])) ||
          !(counts[k] > degrees[k] && counts[k] <= kJsonSplineMaxPoints &&
            counts[k] == std::floor(counts[k])))
        throw KvError(eInvalidInput, "json geometry: spline surface degrees or counts");
    const auto degreeU = int32_t(degrees[0]), degreeV = int32_t(degrees[1]);
    const auto numU = int32_t(counts[0]), numV = int32_t(counts[1]);
    if (int64_t(numU) * numV > kJsonSplineMaxPoints)
      throw KvError(eInvalidInput, "json geometry: too many control points");
    const KvGeKnotSequence knotsU = geJsonReadKnots(cursor_, "knotsU", numU, degreeU);
    const KvGeKnotSequence knotsV = geJsonReadKnots(cursor_, "knotsV", numV, degreeV);
    const int32_t count = numU * numV;
    std::vector<double> xyz(size_t(count) * 3);
    r.values("controlPoints", xyz.data(), count * 3);
    KvArray<KvGePoint3d> points;
    for (int32_t i = 0; i < count; ++i)
      points.pushBack(
          KvGePoint3d(xyz[size_t(i) * 3], xyz[size_t(i) * 3 + 1], xyz[size_t(i) * 3 + 2]));
    KvArray<double> weights;
    if (cursor_.hasProperty("weights")) {
      std::vector<double> w(static_cast<size_t>(count));
      r.values("weights", w.data(), count);
      for (const double weight : w) {
        if (!(weight > 0.0)) throw KvError(eInvalidInput, "json geometry: weight not above zero");
        weights.pushBack(weight);
      }
    }
    const int32_t rational = weights.isEmpty() ? 0 : KvGe::kRational;
    auto props = [&](int k) { return (closed[k] != 0.0 ? KvGe::kClosed : KvGe::kOpen) | rational; };
    made = std::make_unique<KvGeNurbSurface>(degreeU, degreeV, props(0), props(1), numU, numV,
                                             points, weights, knotsU, knotsV);
  } else {
    throw KvError(eInvalidInput, "unknown surface type");
  }
  if (cursor_.getBool("normalFlipped") != made->isNormalFlipped()) made->flipNormal();
  enter.leave();
  return made;
}

// --- inspection arrows -----------------------------------------------------------------------

bool KvReplayVisualArrow::fromCurveEnd(const KvGeCurve3d& curve, bool forward, double length,
                                       const KvGeParamInterval& interval,
                                       KvReplayVisualArrow& arrow) {
  if (!interval.isBounded()) return false;
  const double curveLength = curve.length(interval.lowerBound, interval.upperBound);
  if (!(std::fabs(curveLength) > kJsonGeTiny)) return false;
  if (!(length > kJsonGeTiny)) length = 0.015 * curveLength;
  const double at = forward ? interval.upperBound : interval.lowerBound;
  KvGeVector3d tangent;
  const KvGePoint3d point = curve.evaluate(at, 1, &tangent);
  if (!(tangent.length() > 0.0)) return false;
  tangent = tangent * (length / tangent.length());
  arrow.end = point;
  arrow.start = forward ? point - tangent : point + tangent;
  return true;
}

KvArray<KvReplayVisualArrow> kvReplaySurfaceNormalArrows(const KvGeSurface& surface, bool forward,
                                                         double length, const KvGeUvBox& box) {
  KvArray<KvReplayVisualArrow> arrows;
  if (!box.isBounded()) return arrows;
  KvGeExtents3d extents;
  surface.calcExtents(extents, box);
  const double diagonal = 0.01 * (extents.maxPoint - extents.minPoint).length();
  const double scale = (!(length > kJsonGeTiny) || diagonal < length) ? diagonal : length;
  const double us[2] = {box.u.lowerBound, box.u.upperBound};
  const double vs[2] = {box.v.lowerBound, box.v.upperBound};
  for (const double v : vs) {
    for (const double u : us) {
      KvArray<KvGeVector3d> derivatives;
      KvGeVector3d normal;
      const KvGePoint3d p = surface.evalPoint(KvGePoint2d(u, v), 1, derivatives, normal);
      if (!(normal.length() > kJsonGeTiny)) continue;
      const KvGeVector3d n = normal * ((forward ? scale : -scale) / normal.length());
      arrows.pushBack({p + n * 0.1, p + n});
    }
  }
  return arrows;
}
