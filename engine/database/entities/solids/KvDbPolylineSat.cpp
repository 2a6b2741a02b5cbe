// A 3D polyline as the SAT text of a wire body, as polyline profiles of surfaces are filed: a
// straight edge per segment of a simple polyline, or one B-spline curve through the control
// vertices of a spline-fit one.
#include <algorithm>
#include <string>
#include <vector>

#include "KvDb3dPolyline.h"
#include "KvDb3dPolylineVertex.h"
#include "KvDbObjectIterator.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvDbSurfaceProfile.h"
#include "KvFormatDouble.h"
#include "KvGeTolerance.h"
#include "KvModelerGeometry.h"
#include "PolylineFromSATBuilder.h"

namespace {

constexpr const char* kSimpleHeader =
    "33 Kestrel Vector Guild ACIS Builder 12 ACIS 4.00 NT 24 Thu Sep 27 10:12:43 2007 \n"
    "1 9.9999999999999995e-007 1e-010 \n";
constexpr const char* kSplineHeader =
    "400 11 1 0 \n"
    "33 Kestrel Vector Guild ACIS Builder 12 ACIS 4.00 NT 24 Thu Sep 27 15:01:47 2007 \n"
    "1 9.9999999999999995e-007 1e-010 \n"
    "-0 body $-1 $1 $-1 $-1 #\n"
    "-1 lump $-1 $-1 $2 $0 #\n"
    "-2 shell $-1 $-1 $-1 $-1 $3 $1 #\n"
    "-3 wire $-1 $-1 $4 $2 $-1 out #\n"
    "-4 coedge $-1 $4 $4 $-1 $5 forward $3 $-1 #\n"
    "-5 edge $-1 $6 $7 $4 $8 forward #\n"
    "-6 vertex $-1 $5 $9 #\n"
    "-7 vertex $-1 $5 $10 #\n";

// Fixed notation with 17 decimals; coordinates reach 1e100, hence the room.
std::string number(double value) {
  char buffer[512];
  const size_t length = kvrxFormatDoubleNarrow(buffer, sizeof buffer, value, 'f', 17, 0);
  return std::string(buffer, std::min(length, sizeof buffer - 1));
}

std::string integer(int64_t value) { return std::to_string(value); }

std::string xyz(const KvGePoint3d& p) { return number(p.x) + " " + number(p.y) + " " + number(p.z); }

std::string xyz(const KvGeVector3d& v) { return number(v.x) + " " + number(v.y) + " " + number(v.z); }

std::vector<KvGePoint3d> positionsOf(const KvDb3dPolyline& polyline, KvDb::Vertex3dType kind) {
  std::vector<KvGePoint3d> points;
  for (KvDbObjectIteratorPtr it = polyline.vertexIterator(); !it->done(); it->step()) {
    const KvSmartPtr<KvDb3dPolylineVertex> vertex =
        KvSmartPtr<KvDb3dPolylineVertex>::queryFrom(it->entity().get());
    if (vertex && vertex->fetchVertexType() == kind) points.push_back(vertex->fetchPosition());
  }
  return points;
}

KvResult simpleWire(const KvDb3dPolyline& polyline, std::string& text) {
  std::vector<KvGePoint3d> points = positionsOf(polyline, KvDb::k3dSimpleVertex);
  bool closed = false;
  polyline.curveIsClosed(closed);
  if (closed && points.size() > 1 && !points.back().isEqualTo(points.front()))
    points.push_back(points.front());
  if (points.empty()) return eInvalidInput;
  const int64_t n = int64_t(points.size());
  text = "400 " + integer(5 * n + 1) + " 1 0 \n";
  text += kSimpleHeader;
  text +=
      "-0 body $-1 $1 $-1 $-1 #\n-1 lump $-1 $-1 $2 $0 #\n-2 shell $-1 $-1 $-1 $-1 $3 $1 #\n"
      "-3 wire $-1 $-1 $7 $2 $-1 out #\n";
  for (int64_t i = 0; i + 1 < n; ++i) {
    const int64_t v = 4 + 5 * i;
    const int64_t next = i == n - 2 ? v + 3 : v + 8;
    const int64_t previous = i == 0 ? v + 3 : v - 2;
    const KvGePoint3d& p = points[size_t(i)];
    text += "-" + integer(v) + " point $-1 " + xyz(p) + " #\n";
    text += "-" + integer(v + 1) + " vertex $-1 $" + integer(v + 2) + " $" + integer(v) + " #\n";
    text += "-" + integer(v + 2) + " edge $-1 $" + integer(v + 1) + " $" + integer(v + 6) + " $" +
            integer(v + 3) + " $" + integer(v + 4) + " forward #\n";
    text += "-" + integer(v + 3) + " coedge $-1 $" + integer(next) + " $" + integer(previous) +
            " $-1 $" + integer(v + 2) + " forward $3 $-1 #\n";
    text += "-" + integer(v + 4) + " straight-curve $-1 " + xyz(p) + " " +
            xyz(points[size_t(i + 1)] - p) + " I I #\n";
  }
  const int64_t v = 4 + 5 * (n - 1);
  text += "-" + integer(v) + " point $-1 " + xyz(points.back()) + " #\n";
  text += "-" + integer(v + 1) + " vertex $-1 $" + integer(v - 3) + " $" + integer(v) + " #\n";
  text += "End-of-ACIS-data #\n";
  return eOk;
}

KvResult splineWire(const KvDb3dPolyline& polyline, int32_t degree, std::string& text) {
  const std::vector<KvGePoint3d> points = positionsOf(polyline, KvDb::k3dControlVertex);
  // Fewer control points than degree + 1 leave less than two distinct knots: no curve.
  if (points.size() < size_t(degree) + 1) return eInvalidInput;
  const int64_t n = int64_t(points.size());
  const int64_t k = n - degree + 1;
  text = kSplineHeader;
  text += "-8 intcurve-curve $-1 forward { exactcur nubs " + integer(degree) + " open " +
          integer(k) + " \n";
  text += "0 " + integer(degree);
  for (int64_t value = 1; value <= k - 2; ++value) text += " " + integer(value) + " 1";
  text += " " + integer(k - 1) + " " + integer(degree) + "\n";
  for (const KvGePoint3d& p : points) text += xyz(p) + "\n";
  text += "0 \nnull_surface \nnull_surface \nnullbs \nnullbs \nI I \n0 \n";
  if (degree == 3) text += "0\n";
  text += integer(k - 2) + " ";
  for (int64_t value = 1; value <= k - 2; ++value) text += integer(value) + " ";
  text += "\n";
  if (degree == 2) text += "0\n";
  text += "\nF 1 F 0 } I I #\n-9 point $-1 " + xyz(points.front()) + " #\n-10 point $-1 " +
          xyz(points.back()) + " #\nEnd-of-ACIS-data #\n";
  return eOk;
}

}  // namespace

KvResult kvdbSatTextFromPolyline3d(const KvDb3dPolyline& polyline, std::string& text) {
  text.clear();
  switch (polyline.fetchPolyType()) {
    case KvDb::k3dSimplePoly:
      return simpleWire(polyline, text);
    case KvDb::k3dQuadSplinePoly:
      return splineWire(polyline, 2, text);
    default:
      return splineWire(polyline, 3, text);
  }
}

KvResult kvdbSatFromPolyline3d(const KvDb3dPolyline& polyline, KvModelerGeometry& modeler) {
  std::string text;
  const KvResult made = kvdbSatTextFromPolyline3d(polyline, text);
  if (made != eOk) return made;
  return modeler.readAcis(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr, 1);
}

KvDbEntityPtr kvdbPolylineFromSat(KvModelerGeometry* modeler, int32_t code) {
  if (!modeler) return KvDbEntityPtr();
  PolylineFromSATBuilder builder;
  builder.beginDrawing();
  struct EndDrawing {
    PolylineFromSATBuilder& builder;
    ~EndDrawing() { builder.endDrawing(); }
  } endDrawing{builder};
  modeler->drawWithRenderer(&builder.worldDraw(), 2, nullptr);
  builder.chain();
  if (!builder.isConnected()) return KvDbEntityPtr();
  if (builder.segments().nurbsCount != 0) {
    const KvSmartPtr<KvDbSpline> spline = KvDbSpline::createInstance();
    if (builder.buildSpline(*spline) != eOk) return KvDbEntityPtr();
    return KvDbEntityPtr(spline.get());
  }
  if (code == KvDbProfileCode::k3dPolyline) {
    const KvSmartPtr<KvDb3dPolyline> polyline = KvDb3dPolyline::createInstance();
    builder.build3dPolyline(*polyline);
    return KvDbEntityPtr(polyline.get());
  }
  const KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::createInstance();
  builder.buildLightweightPolyline(*polyline);
  return KvDbEntityPtr(polyline.get());
}
