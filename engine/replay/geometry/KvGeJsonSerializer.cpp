#include "KvGeJsonSerializer.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGeRevolvedSurfaceImpl.h"
#include "KvGeRuledImpl.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"

// The value encodings every record is made of. Arrays of a point's numbers are one-line; a
// reader that meets an array of another size names the value kind and the count it found.

namespace {

constexpr double kGeJsonTiny = 1e-10;
constexpr double kGeJsonDefaultKnotTolerance = 1e-9;

// Enters the array property and checks its size; the caller reads the numbers and leaves.
void geJsonEnterSized(KvJsonData::NodeCursor& c, const char* name, int32_t size, const char* what) {
  const int32_t count = c.enterArray(name);
  if (count != size)
    KvJsonData::throwReaderError(&c, "%s: expected %d elements, found %d", what, int(size),
                                 int(count));
}

// The type of the property a read of the name would take (for a null name the next one), -1
// when there is none; the position does not move.
int32_t geJsonTypeOf(const KvJsonData::NodeCursor& c, const char* name) {
  const KvJsonData::JProperty* property = c.find(c.entry(), name);
  return property ? property->value().type() : -1;
}

}  // namespace

const KvJsonEnumName kvReplayBooleanOperationNames[] = {
    {kReplayBooleanIntersection, "intersection"},
    {kReplayBooleanUnion, "union"},
    {kReplayBooleanSubtraction, "subtraction"},
    {0, nullptr},
};

const KvJsonEnumName kvGeCurve2dTypeNames[] = {
    {kLine2d, "line2d"},
    {kRay2d, "ray2d"},
    {kLineSeg2d, "lineseg2d"},
    {kCircArc2d, "circarc2d"},
    {kEllipArc2d, "elliparc2d"},
    {kNurbCurve2d, "nurbcurve2d"},
    {kPolyline2d, "polyline2d"},
    {kOffsetCurve2d, "offsetcurve2d"},
    {kCompositeCrv2d, "compositecurve2d"},
    {0, nullptr},
};

const KvJsonEnumName kvGeCurve3dTypeNames[] = {
    {kLine3d, "line3d"},
    {kRay3d, "ray3d"},
    {kLineSeg3d, "lineseg3d"},
    {kCircArc3d, "circarc3d"},
    {kEllipArc3d, "elliparc3d"},
    {kNurbCurve3d, "nurbcurve3d"},
    {kPolyline3d, "polyline3d"},
    {kOffsetCurve3d, "offsetcurve3d"},
    {kCompositeCrv3d, "compositecurve3d"},
    {kSurfaceCurve2dTo3d, "surfacecurve2dto3d"},
    {KvGeEdgeCurve::kKind, "edgecurve"},
    {0, nullptr},
};

const KvJsonEnumName kvGeSurfaceTypeNames[] = {
    {kPlane, "plane"},
    {kBoundedPlane, "boundedplane"},
    {kCylinder, "cylinder"},
    {kCone, "cone"},
    {kEllipCylinder, "ellipcylinder"},
    {kEllipCone, "ellipcone"},
    {kSphere, "sphere"},
    {kTorus, "torus"},
    {kNurbSurface, "nurbsurface"},
    {kOffsetSurface, "offsetsurface"},
    {KvGeRevolvedSurfaceImpl::kKind, "revolvedsurface"},
    {KvGeRuledImpl::kKind, "ruledsurface"},
    {kSpunSurface, "spunsurface"},
    {0, nullptr},
};

const KvJsonEnumName kvGeEdgeCurveModeNames[] = {
    {0, "curve3d"},
    {1, "refine"},
    {0, nullptr},
};

const KvJsonEnumName kvGeEdgeCurveTypeNames[] = {
    {KvGeEdgeCurveType::kUnknown, "unknown"},
    {KvGeEdgeCurveType::kExact, "exact"},
    {KvGeEdgeCurveType::kIntersection, "intersection"},
    {KvGeEdgeCurveType::kOnSurface, "onsurface"},
    {KvGeEdgeCurveType::kTolerant, "tolerant"},
    {0, nullptr},
};

const KvJsonFlagName kvGeEdgeCurveFlagNames[] = {
    {KvGeEdgeCurveFlags::kOnSecondSurface, "onsecondsurface", 0},
    {KvGeEdgeCurveFlags::kIntersectReverse, "intersectreverse", 0},
    {KvGeEdgeCurveFlags::kClosed, "closed", 0},
    {KvGeEdgeCurveFlags::kNonManifold, "nonmanifold", 0},
    {KvGeEdgeCurveFlags::kSingularityAtStart, "singularityatstart", 0},
    {KvGeEdgeCurveFlags::kSingularityAtEnd, "singularityatend", 0},
    {0, nullptr, 0},
};

KvJsonData::Writer& kvGeJsonWriterOf(KvJsonData::NodeCursor& cursor) {
  auto* writer = dynamic_cast<KvJsonData::Writer*>(&cursor);
  if (!writer) throw KvError(eInvalidInput, "geometry links need a JSON writer");
  return *writer;
}

KvJsonData::Reader& kvGeJsonReaderOf(KvJsonData::NodeCursor& cursor) {
  auto* reader = dynamic_cast<KvJsonData::Reader*>(&cursor);
  if (!reader) throw KvError(eInvalidInput, "geometry links need a JSON reader");
  return *reader;
}

void kvGeJsonCheckNesting(const KvJsonData::NodeCursor& cursor) {
  constexpr size_t kMostLevels = 200;
  if (cursor.depth() > kMostLevels)
    KvJsonData::throwReaderError(&cursor, "geometry nested deeper than %d levels",
                                 int(kMostLevels));
}

// --- writing values ---------------------------------------------------------------------------

void KvGeJsonSerializer::writeNumbers(const char* name, const double* values, int32_t count) {
  cursor_.addArray(name, true);
  for (int32_t i = 0; i < count; ++i)
    cursor_.addNumber(nullptr, values[i]);
  cursor_.exitNode();
}

void KvGeJsonSerializer::writePoint3d(const char* name, const KvGePoint3d& point) {
  const double v[3] = {point.x, point.y, point.z};
  writeNumbers(name, v, 3);
}

void KvGeJsonSerializer::writeVector3d(const char* name, const KvGeVector3d& vector) {
  const double v[3] = {vector.x, vector.y, vector.z};
  writeNumbers(name, v, 3);
}

void KvGeJsonSerializer::writePoint2d(const char* name, const KvGePoint2d& point) {
  const double v[2] = {point.x, point.y};
  writeNumbers(name, v, 2);
}

void KvGeJsonSerializer::writeVector2d(const char* name, const KvGeVector2d& vector) {
  const double v[2] = {vector.x, vector.y};
  writeNumbers(name, v, 2);
}

void KvGeJsonSerializer::writeRange(const char* name, const std::pair<double, double>& range) {
  const double v[2] = {range.first, range.second};
  writeNumbers(name, v, 2);
}

void KvGeJsonSerializer::writeTolerance(const char* name, const KvGeTolerance& tolerance) {
  const double v[2] = {tolerance.equalPoint, tolerance.equalVector};
  writeNumbers(name, v, 2);
}

void KvGeJsonSerializer::writeDoubleArray(const char* name, const KvArray<double>& values,
                                          bool compact) {
  cursor_.addArray(name, compact);
  for (const double value : values)
    cursor_.addNumber(nullptr, value);
  cursor_.exitNode();
}

void KvGeJsonSerializer::writeKnots(const char* name, const KvGeKnotSequence& knots) {
  cursor_.addObject(name, false);
  writeDoubleArray("array", knots.asArray(), false);
  if (knots.tolerance() != kGeJsonDefaultKnotTolerance)
    cursor_.addNumber("tolerance", knots.tolerance());
  cursor_.exitNode();
}

void KvGeJsonSerializer::writePoints3d(const char* name, const KvArray<KvGePoint3d>& points) {
  cursor_.addArray(name, false);
  for (const KvGePoint3d& point : points)
    writePoint3d(nullptr, point);
  cursor_.exitNode();
}

void KvGeJsonSerializer::writePoints2d(const char* name, const KvArray<KvGePoint2d>& points) {
  cursor_.addArray(name, false);
  for (const KvGePoint2d& point : points)
    writePoint2d(nullptr, point);
  cursor_.exitNode();
}

void KvGeJsonSerializer::writeWeightedPoints3d(const char* name, const KvArray<KvGePoint3d>& points,
                                               const KvArray<double>& weights) {
  cursor_.addArray(name, false);
  for (int32_t i = 0; i < points.length(); ++i) {
    const KvGePoint3d& p = points[i];
    const double v[4] = {p.x, p.y, p.z, weights.checkedAt(i)};
    writeNumbers(nullptr, v, 4);
  }
  cursor_.exitNode();
}

void KvGeJsonSerializer::writeWeightedPoints2d(const char* name, const KvArray<KvGePoint2d>& points,
                                               const KvArray<double>& weights) {
  cursor_.addArray(name, false);
  for (int32_t i = 0; i < points.length(); ++i) {
    const KvGePoint2d& p = points[i];
    const double v[3] = {p.x, p.y, weights.checkedAt(i)};
    writeNumbers(nullptr, v, 3);
  }
  cursor_.exitNode();
}

void KvGeJsonSerializer::writeInterval(const char* name, const KvGeParamInterval& interval) {
  cursor_.addObject(name, true);
  if (!interval.boundedBelow)
    cursor_.addBool("boundedBelow", false);
  else
    cursor_.addNumber("lowerBound", interval.lowerBound);
  if (!interval.boundedAbove)
    cursor_.addBool("boundedAbove", false);
  else
    cursor_.addNumber("upperBound", interval.upperBound);
  cursor_.exitNode();
}

void KvGeJsonSerializer::writeUvBox(const char* name, const KvGeUvBox& box, bool compact) {
  cursor_.addObject(name, compact);
  writeInterval("u", box.u);
  writeInterval("v", box.v);
  cursor_.exitNode();
}

void KvGeJsonSerializer::writeBoundBlock3d(const char* name, const KvGeBoundBlock3d& block,
                                           bool compact) {
  cursor_.addObject(name, compact);
  if (block.isBox()) {
    KvGePoint3d low, high;
    block.minMaxCorners(low, high);
    writePoint3d("min", low);
    writePoint3d("max", high);
  } else {
    cursor_.addBool("box", false);
    KvGePoint3d base;
    KvGeVector3d side1, side2, side3;
    block.getBaseAndSides(base, side1, side2, side3);
    writePoint3d("base", base);
    writeVector3d("side1", side1);
    writeVector3d("side2", side2);
    writeVector3d("side3", side3);
  }
  cursor_.exitNode();
}

void KvGeJsonSerializer::writeMatrix3d(const char* name, const KvGeMatrix3d& matrix, bool compact) {
  cursor_.addObject(name, compact);
  const KvGeVector3d origin = matrix.translationPart();
  writePoint3d("origin", KvGePoint3d(origin.x, origin.y, origin.z));
  writeVector3d("axisX", matrix.axisX());
  writeVector3d("axisY", matrix.axisY());
  writeVector3d("axisZ", matrix.axisZ());
  cursor_.exitNode();
}

void KvGeJsonSerializer::writeDisplayProps(const char* name, const KvReplayDisplayProps& props,
                                           bool compact) {
  cursor_.addObject(name, compact);
  cursor_.addBool("visible", props.visible);
  if (props.opacity >= 0.0) cursor_.addNumber("opacity", props.opacity);
  if (props.width >= 0.0) cursor_.addNumber("width", props.width);
  if (props.color[0] >= 0.0 && props.color[1] >= 0.0 && props.color[2] >= 0.0)
    writeNumbers("color", props.color, 3);
  cursor_.exitNode();
}

void KvGeJsonSerializer::writeVisualArrow(const char* name, const KvReplayVisualArrow& arrow,
                                          bool compact) {
  cursor_.addObject(name, compact);
  cursor_.addString("type", KvString(u"visual_arrow"));
  writePoint3d("arrowStart", arrow.start);
  writePoint3d("arrowEnd", arrow.end);
  cursor_.exitNode();
}

void KvGeJsonSerializer::writeBooleanOperation(const char* name, int32_t operation) {
  cursor_.addEnum(name, operation, kvReplayBooleanOperationNames);
}

// --- reading values ---------------------------------------------------------------------------

void KvGeJsonDeserializer::readNumbers(const char* name, double* out, int32_t count,
                                       const char* what) {
  geJsonEnterSized(cursor_, name, count, what);
  for (int32_t i = 0; i < count; ++i)
    out[i] = cursor_.getNumber(nullptr);
  cursor_.exitNode();
}

void KvGeJsonDeserializer::readPoint3d(const char* name, KvGePoint3d& point) {
  double v[3];
  readNumbers(name, v, 3, "Vector3d");
  point = KvGePoint3d(v[0], v[1], v[2]);
}

void KvGeJsonDeserializer::readVector3d(const char* name, KvGeVector3d& vector) {
  double v[3];
  readNumbers(name, v, 3, "Vector3d");
  vector = KvGeVector3d(v[0], v[1], v[2]);
}

void KvGeJsonDeserializer::readVector2d(const char* name, KvGeVector2d& vector) {
  double v[2];
  readNumbers(name, v, 2, "Vector2d");
  vector = KvGeVector2d(v[0], v[1]);
}

void KvGeJsonDeserializer::readPoint2d(const char* name, KvGePoint2d& point) {
  double v[2];
  readNumbers(name, v, 2, "Vector2d");
  point = KvGePoint2d(v[0], v[1]);
}

void KvGeJsonDeserializer::readRange(const char* name, std::pair<double, double>& range) {
  double v[2];
  readNumbers(name, v, 2, "Range");
  range = {v[0], v[1]};
}

void KvGeJsonDeserializer::readTolerance(const char* name, KvGeTolerance& tolerance) {
  if (geJsonTypeOf(cursor_, name) == KvJsonData::kArray) {
    const int32_t count = cursor_.enterArray(name);
    if (count != 2)
      KvJsonData::throwReaderError(&cursor_, "Tolerance: expected 2 elements, found %d",
                                   int(count));
    tolerance.equalPoint = cursor_.getNumber(nullptr);
    tolerance.equalVector = cursor_.getNumber(nullptr);
    cursor_.exitNode();
    return;
  }
  tolerance.equalPoint = cursor_.getNumber(name);
  tolerance.equalVector = kvgeDefaultTolerance.equalVector;
}

KvGeTolerance KvGeJsonDeserializer::readTolerance(const char* name) {
  KvGeTolerance tolerance;
  readTolerance(name, tolerance);
  return tolerance;
}

void KvGeJsonDeserializer::readDoubleArray(const char* name, KvArray<double>& values) {
  const int32_t count = cursor_.enterArray(name);
  values.resize(count);
  for (int32_t i = 0; i < count; ++i)
    values.writableAt(i) = cursor_.getNumber(nullptr);
  cursor_.exitNode();
}

void KvGeJsonDeserializer::readKnots(const char* name, KvGeKnotSequence& knots) {
  if (geJsonTypeOf(cursor_, name) == KvJsonData::kObject) {
    cursor_.enterObject(name);
    const int32_t count = cursor_.enterArray("array");
    for (int32_t i = 0; i < count; ++i)
      knots.append(cursor_.getNumber(nullptr));
    cursor_.exitNode();
    if (geJsonTypeOf(cursor_, "tolerance") != -1)
      knots.setTolerance(cursor_.getNumber("tolerance"));
    cursor_.exitNode();
    return;
  }
  const int32_t count = cursor_.enterArray(name);
  for (int32_t i = 0; i < count; ++i)
    knots.append(cursor_.getNumber(nullptr));
  cursor_.exitNode();
}

void KvGeJsonDeserializer::readPoints3d(const char* name, KvArray<KvGePoint3d>& points) {
  const int32_t count = cursor_.enterArray(name);
  points.resize(count);
  for (int32_t i = 0; i < count; ++i)
    readPoint3d(nullptr, points.writableAt(i));
  cursor_.exitNode();
}

void KvGeJsonDeserializer::readPoints2d(const char* name, KvArray<KvGePoint2d>& points) {
  const int32_t count = cursor_.enterArray(name);
  points.resize(count);
  for (int32_t i = 0; i < count; ++i)
    readPoint2d(nullptr, points.writableAt(i));
  cursor_.exitNode();
}

void KvGeJsonDeserializer::readWeightedPoints3d(const char* name, KvArray<KvGePoint3d>& points,
                                                KvArray<double>& weights) {
  const int32_t count = cursor_.enterArray(name);
  points.resize(count);
  weights.resize(count);
  for (int32_t i = 0; i < count; ++i) {
    double v[4];
    readNumbers(nullptr, v, 4, "Point4d");
    points.writableAt(i) = KvGePoint3d(v[0], v[1], v[2]);
    weights.writableAt(i) = v[3];
  }
  cursor_.exitNode();
}

void KvGeJsonDeserializer::readWeightedPoints2d(const char* name, KvArray<KvGePoint2d>& points,
                                                KvArray<double>& weights) {
  const int32_t count = cursor_.enterArray(name);
  points.resize(count);
  weights.resize(count);
  for (int32_t i = 0; i < count; ++i) {
    double v[3];
    readNumbers(nullptr, v, 3, "Point3d");
    points.writableAt(i) = KvGePoint2d(v[0], v[1]);
    weights.writableAt(i) = v[2];
  }
  cursor_.exitNode();
}

void KvGeJsonDeserializer::readInterval(const char* name, KvGeParamInterval& interval) {
  cursor_.enterObject(name);
  interval.lowerBound = interval.upperBound = 0.0;
  interval.boundedBelow = interval.boundedAbove = false;
  if (cursor_.getBoolOr("boundedBelow", true)) {
    interval.lowerBound = cursor_.getNumber("lowerBound");
    interval.boundedBelow = true;
  }
  if (cursor_.getBoolOr("boundedAbove", true)) {
    interval.upperBound = cursor_.getNumber("upperBound");
    interval.boundedAbove = true;
  }
  cursor_.exitNode();
}

void KvGeJsonDeserializer::readUvBox(const char* name, KvGeUvBox& box) {
  cursor_.enterObject(name);
  readInterval("u", box.u);
  readInterval("v", box.v);
  cursor_.exitNode();
}

void KvGeJsonDeserializer::readBoundBlock3d(const char* name, KvGeBoundBlock3d& block) {
  cursor_.enterObject(name);
  if (cursor_.getBoolOr("box", true)) {
    KvGePoint3d low, high;
    readPoint3d("min", low);
    readPoint3d("max", high);
    block.set(low, high);
  } else {
    KvGePoint3d base;
    KvGeVector3d side1, side2, side3;
    readPoint3d("base", base);
    readVector3d("side1", side1);
    readVector3d("side2", side2);
    readVector3d("side3", side3);
    block.setParallelepiped(base, side1, side2, side3);
  }
  cursor_.exitNode();
}

void KvGeJsonDeserializer::readMatrix3d(const char* name, KvGeMatrix3d& matrix) {
  cursor_.enterObject(name);
  KvGePoint3d origin;
  KvGeVector3d x, y, z;
  readPoint3d("origin", origin);
  readVector3d("axisX", x);
  readVector3d("axisY", y);
  readVector3d("axisZ", z);
  cursor_.exitNode();
  matrix.makeFromOriginAndAxes(origin, x, y, z);
}

int32_t KvGeJsonDeserializer::readBooleanOperation(const char* name, int32_t otherwise) {
  const int32_t type = geJsonTypeOf(cursor_, name);
  if (type == KvJsonData::kString)
    return int32_t(cursor_.getEnum(name, kvReplayBooleanOperationNames));
  if (type == KvJsonData::kNumber) return cursor_.getInt(name);
  return otherwise;
}

bool KvGeJsonDeserializer::isTypedObject(const char* name, const KvJsonEnumName* table) const {
  const KvJsonData::JProperty* property = cursor_.find(cursor_.entry(), name);
  if (!property || property->value().type() != KvJsonData::kObject) return false;
  const KvJsonData::JProperty* type =
      KvJsonData::findProperty(property->value().node(), "type", nullptr);
  if (!type || type->value().type() != KvJsonData::kString) return false;
  return kvEnumValue(KvString(type->value().string()).toAnsi(), table) != kvJsonUnknownEnum;
}

bool KvGeJsonDeserializer::isCurve2dObject(const char* name) const {
  return isTypedObject(name, kvGeCurve2dTypeNames);
}
bool KvGeJsonDeserializer::isCurve3dObject(const char* name) const {
  return isTypedObject(name, kvGeCurve3dTypeNames);
}
bool KvGeJsonDeserializer::isSurfaceObject(const char* name) const {
  return isTypedObject(name, kvGeSurfaceTypeNames);
}

// --- display helpers --------------------------------------------------------------------------

bool KvReplayVisualArrow::fromCurveEnd(const KvGeCurve3d& curve, bool forward, double length,
                                       const KvGeParamInterval& interval,
                                       KvReplayVisualArrow& arrow) {
  if (!interval.isBounded()) return false;
  const double curveLength = curve.length(interval.lowerBound, interval.upperBound);
  if (!(std::fabs(curveLength) > kGeJsonTiny)) return false;
  if (!(length > kGeJsonTiny)) length = 0.015 * curveLength;
  const double at = forward ? interval.upperBound : interval.lowerBound;
  KvGeVector3d tangent;
  const KvGePoint3d point = curve.evaluate(at, 1, &tangent);
  if (!(tangent.length() > 0.0)) return false;
  tangent = tangent * (length / tangent.length());
  arrow.end = point;
  arrow.start = forward ? point - tangent : point + tangent;
  return true;
}

KvArray<KvReplayVisualArrow> kvGeSurfaceNormalArrows(const KvGeSurface& surface, bool outward,
                                                     double length, const KvGeUvBox& box) {
  KvArray<KvReplayVisualArrow> arrows;
  KvGeUvBox envelope;
  surface.getEnvelope(envelope);
  KvGeUvBox clipped;
  if (!envelope.u.overlapWith(box.u, clipped.u) || !envelope.v.overlapWith(box.v, clipped.v))
    return arrows;
  // An open side has no corner to stand an arrow on.
  if (!clipped.isBounded()) return arrows;
  KvGeExtents3d extents;
  surface.calcExtents(extents, clipped);
  const double diagonal = (extents.maxPoint - extents.minPoint).length();
  const double corners[4][2] = {{clipped.u.lowerBound, clipped.v.lowerBound},
                                {clipped.u.upperBound, clipped.v.lowerBound},
                                {clipped.u.lowerBound, clipped.v.upperBound},
                                {clipped.u.upperBound, clipped.v.upperBound}};
  for (const auto& corner : corners) {
    KvArray<KvGeVector3d> derivatives;
    KvGeVector3d normal;
    const KvGePoint3d p =
        surface.evalPoint(KvGePoint2d(corner[0], corner[1]), 1, derivatives, normal);
    if (!(normal.length() > kGeJsonTiny)) continue;
    length = length > kGeJsonTiny ? std::min(length, 0.01 * diagonal) : 0.01 * diagonal;
    KvGeVector3d n = normal * (length / normal.length());
    if (!outward) n = -n;
    arrows.pushBack({p + n * 0.1, p + n});
  }
  return arrows;
}

bool kvGeAllVectors2dEqual(const KvArray<KvArray<KvGeVector2d>>& arrays,
                           const KvGeVector2d& vector) {
  for (const KvArray<KvGeVector2d>& array : arrays)
    for (const KvGeVector2d& element : array)
      if (!((element - vector).length() <= kvgeDefaultTolerance.equalVector)) return false;
  return true;
}

bool kvGeAllValuesEqual(const KvArray<KvArray<double>>& arrays, double value) {
  for (const KvArray<double>& array : arrays)
    for (const double element : array)
      if (element != value) return false;
  return true;
}
