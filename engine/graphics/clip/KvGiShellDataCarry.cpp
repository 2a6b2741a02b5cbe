#include "KvGiShellDataCarry.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "KvError.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiPolygonRoutines.h"

namespace {

constexpr double kTol = 1e-10;

// Barycentric weights of the point's projection onto the triangle's plane; false when the third
// vertex lies on the line of the first two (no plane).
bool linearWeights(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                   const KvGePoint3d& x, double w[3]) {
  const KvGeVector3d ab = b - a, ac = c - a;
  const KvGeVector3d n = ab.cross(ac);
  const double nn = n.lengthSqrd();
  const double abLength = ab.length();
  // Distance of c from the line ab is |n| / |ab|.
  if (abLength <= kTol || nn <= kTol * kTol * abLength * abLength) return false;
  w[0] = (c - b).cross(x - b).dotProduct(n) / nn;
  w[1] = (a - c).cross(x - c).dotProduct(n) / nn;
  w[2] = 1.0 - w[0] - w[1];
  return true;
}

void triangleWeights(const KvGePoint3d* vertices, int32_t i0, int32_t i1, int32_t i2,
                     const KvGePoint3d& x, double w[3]) {
  if (!linearWeights(vertices[i0], vertices[i1], vertices[i2], x, w))
    kvgiNearestPairWeights(x, vertices[i0], vertices[i1], vertices[i2], w);
}

}  // namespace

namespace InterpolateVertData {

// Collects the triangles that the drawing of a face cuts it into, so that a new vertex takes the
// value of the triangle it is shaded with. The corners are the face's own, in face order.
class Triangulator : public KvGiGeometrySimplifier {
 public:
  void triangulate(const KvGePoint3d* corners, int32_t count) {
    faceList_.resize(size_t(count) + 1);
    faceList_[0] = count;
    for (int32_t i = 0; i < count; ++i)
      faceList_[size_t(i) + 1] = i;
    triangles.reserve(size_t(std::max(count - 2, 0)));
    normals.reserve(size_t(std::max(count - 2, 0)));
    setVertexList(count, corners, nullptr);
    faceLoopsOut(count + 1, faceList_.data(), nullptr);
  }
  void triangleOutByIndex(const int32_t indices[3], const KvGeVector3d* normal) override {
    triangles.push_back({indices[0], indices[1], indices[2]});
    normals.push_back(normal ? *normal : KvGeVector3d(0, 0, 0));
  }

  std::vector<std::array<int32_t, 3>> triangles;
  std::vector<KvGeVector3d> normals;

 private:
  std::vector<int32_t> faceList_;
};

}  // namespace InterpolateVertData

namespace {

// The triangle of the face that holds the point, as three face positions; false when none does.
bool findTriangle(const KvGePoint3d* vertices, int32_t count, const int32_t* indices,
                  const KvGePoint3d& point, int32_t found[3]) {
  std::vector<KvGePoint3d> corners(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    corners[size_t(i)] = vertices[indices[i]];
  InterpolateVertData::Triangulator triangulator;
  try {
    triangulator.triangulate(corners.data(), count);
  } catch (const KvError&) {
    // A face that cannot be drawn holds no triangle: its new vertices take the fallbacks.
    return false;
  }
  for (size_t k = 0; k < triangulator.triangles.size(); ++k) {
    const std::array<int32_t, 3>& t = triangulator.triangles[k];
    const KvGePoint3d& a = corners[size_t(t[0])];
    const KvGePoint3d& b = corners[size_t(t[1])];
    const KvGePoint3d& c = corners[size_t(t[2])];
    KvGeVector3d n = triangulator.normals[k];
    // A triangle handed over without a normal is laid flat in its own plane.
    if (!(n.length() > kTol)) n = (b - a).cross(c - a);
    const double length = n.length();
    if (!(length > kTol) || !std::isfinite(length)) continue;
    n = n * (1.0 / length);
    const double height = (point - a).dotProduct(n);
    const KvGePoint3d x =
        std::fabs(height) <= kvgeDefaultTolerance.equalPoint ? point : point - n * height;
    KvGeVector3d u = n.anyPerpendicular();
    u = u * (1.0 / u.length());
    const KvGeVector3d v = n.cross(u);
    const auto flat = [&](const KvGePoint3d& q) {
      const KvGeVector3d d = q - a;
      return KvGePoint2d(d.dotProduct(u), d.dotProduct(v));
    };
    const KvGePoint2d tri[3] = {KvGePoint2d(0, 0), flat(b), flat(c)};
    if (kvgiClassifyPointInPolygon2d(flat(x), tri, 3, kvgeDefaultTolerance) != 0) {
      std::copy(t.begin(), t.end(), found);
      return true;
    }
  }
  return false;
}

// Over the triangle of the face that holds the point; `none` when no triangle does.
template <class Value, class Combine>
Value interpolateOnPolygonOf(const Value* values, const KvGePoint3d* vertices, int32_t count,
                             const int32_t* indices, const KvGePoint3d& point, const Value& none,
                             Combine&& combine) {
  int32_t at[3];
  if (!findTriangle(vertices, count, indices, point, at)) return none;
  const int32_t i0 = indices[at[0]], i1 = indices[at[1]], i2 = indices[at[2]];
  double w[3];
  triangleWeights(vertices, i0, i1, i2, point, w);
  return combine(values[i0], values[i1], values[i2], w);
}

const auto combineVector = [](const KvGeVector3d& a, const KvGeVector3d& b, const KvGeVector3d& c,
                              const double w[3]) { return a * w[0] + b * w[1] + c * w[2]; };
const auto combinePoint = [](const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c,
                             const double w[3]) {
  return KvGePoint3d(a.x * w[0] + b.x * w[1] + c.x * w[2], a.y * w[0] + b.y * w[1] + c.y * w[2],
                     a.z * w[0] + b.z * w[1] + c.z * w[2]);
};
const auto combineColor = [](const KvCmEntityColor& a, const KvCmEntityColor& b,
                             const KvCmEntityColor& c, const double w[3]) {
  return kvgiRgbFromComponents(a.red() * w[0] + b.red() * w[1] + c.red() * w[2],
                               a.green() * w[0] + b.green() * w[1] + c.green() * w[2],
                               a.blue() * w[0] + b.blue() * w[1] + c.blue() * w[2]);
};

template <class T>
void appendAt(std::vector<T>& out, const T* in, int32_t index) {
  if (in) out.push_back(in[index]);
}

template <class T>
const T* dataIf(const void* present, const std::vector<T>& v) {
  return present ? v.data() : nullptr;
}

}  // namespace

void kvgiNearestPairWeights(const KvGePoint3d& x, const KvGePoint3d& a, const KvGePoint3d& b,
                            const KvGePoint3d& c, double w[3]) {
  w[0] = w[1] = w[2] = 0.0;
  if (x.isEqualTo(a)) {
    w[0] = 1;
    return;
  }
  if (x.isEqualTo(b)) {
    w[1] = 1;
    return;
  }
  if (x.isEqualTo(c)) {
    w[2] = 1;
    return;
  }
  const double d[3] = {(x - a).lengthSqrd(), (x - b).lengthSqrd(), (x - c).lengthSqrd()};
  int i = 0, j = 1;
  if (d[0] > d[1]) std::swap(i, j);
  if (d[2] < d[j]) j = 2;
  if (d[j] < d[i]) std::swap(i, j);
  w[i] = d[j] / (d[i] + d[j]);
  w[j] = 1.0 - w[i];
}

KvCmEntityColor kvgiRgbFromComponents(double red, double green, double blue) {
  const auto channel = [](double c) -> uint32_t {
    const double f = std::floor(c);
    const double r = c - f >= 0.5 ? f + 1 : f;
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;  // NaN or out of range
    return uint32_t(int64_t(r)) & 0xFF;
  };
  return KvCmEntityColor(0xC2000000u | channel(red) << 16 | channel(green) << 8 | channel(blue));
}

bool kvgiEdgeLiesOnLine(const KvGePoint3d& p, const KvGePoint3d& q, const KvGePoint3d& a,
                        const KvGePoint3d& b) {
  if ((a.isEqualTo(p) && b.isEqualTo(q)) || (a.isEqualTo(q) && b.isEqualTo(p))) return true;
  const KvGeVector3d d = q - p;
  KvGeVector3d m1, m2;
  if (std::fabs(d.y) <= kTol && std::fabs(d.z) <= kTol) {
    m1 = KvGeVector3d(0, 1, 0);
    m2 = KvGeVector3d(0, 0, 1);
  } else if (std::fabs(d.x) <= kTol && std::fabs(d.y) <= kTol) {
    m1 = KvGeVector3d(1, 0, 0);
    m2 = KvGeVector3d(0, 1, 0);
  } else if (std::fabs(d.y) > kTol) {
    m1 = KvGeVector3d(d.y, -d.x, 0);
    m2 = KvGeVector3d(0, d.z, -d.y);
  } else {
    // In a plane y = constant: that plane and the one across it in x and z.
    m1 = KvGeVector3d(0, 1, 0);
    m2 = KvGeVector3d(d.z, 0, -d.x);
  }
  const auto onPlanes = [&](const KvGePoint3d& x) {
    const KvGeVector3d r = x - p;
    return std::fabs(m1.dotProduct(r)) <= kTol && std::fabs(m2.dotProduct(r)) <= kTol;
  };
  return onPlanes(a) && onPlanes(b);
}

KvGeVector3d InterpolateVertData::interpolateOnTriangle(const KvGeVector3d* values,
                                                        const KvGePoint3d* vertices, int32_t i0,
                                                        int32_t i1, int32_t i2,
                                                        const KvGePoint3d& point) {
  double w[3];
  triangleWeights(vertices, i0, i1, i2, point, w);
  return combineVector(values[i0], values[i1], values[i2], w);
}

KvGePoint3d InterpolateVertData::interpolateOnTriangle(const KvGePoint3d* values,
                                                       const KvGePoint3d* vertices, int32_t i0,
                                                       int32_t i1, int32_t i2,
                                                       const KvGePoint3d& point) {
  double w[3];
  triangleWeights(vertices, i0, i1, i2, point, w);
  return combinePoint(values[i0], values[i1], values[i2], w);
}

KvCmEntityColor InterpolateVertData::interpolateOnTriangle(const KvCmEntityColor* values,
                                                           const KvGePoint3d* vertices, int32_t i0,
                                                           int32_t i1, int32_t i2,
                                                           const KvGePoint3d& point) {
  double w[3];
  triangleWeights(vertices, i0, i1, i2, point, w);
  return combineColor(values[i0], values[i1], values[i2], w);
}

KvGeVector3d InterpolateVertData::interpolateOnPolygon(const KvGeVector3d* values,
                                                       const KvGePoint3d* vertices, int32_t count,
                                                       const int32_t* indices,
                                                       const KvGePoint3d& point) {
  return interpolateOnPolygonOf(values, vertices, count, indices, point, KvGeVector3d(0, 0, 0),
                                combineVector);
}

KvGePoint3d InterpolateVertData::interpolateOnPolygon(const KvGePoint3d* values,
                                                      const KvGePoint3d* vertices, int32_t count,
                                                      const int32_t* indices,
                                                      const KvGePoint3d& point) {
  return interpolateOnPolygonOf(values, vertices, count, indices, point, KvGePoint3d(0, 0, 0),
                                combinePoint);
}

KvCmEntityColor InterpolateVertData::interpolateOnPolygon(const KvCmEntityColor* values,
                                                          const KvGePoint3d* vertices,
                                                          int32_t count, const int32_t* indices,
                                                          const KvGePoint3d& point) {
  return interpolateOnPolygonOf(values, vertices, count, indices, point,
                                KvCmEntityColor(0xC2000000u), combineColor);
}

KvGeVector3d InterpolateVertData::interpolate(const KvGeVector3d* values,
                                              const KvGePoint3d* vertices, int32_t count,
                                              const int32_t* indices, const KvGePoint3d& point) {
  return count == 3 ? interpolateOnTriangle(values, vertices, indices[0], indices[1], indices[2],
                                            point)
                    : interpolateOnPolygon(values, vertices, count, indices, point);
}

KvGePoint3d InterpolateVertData::interpolate(const KvGePoint3d* values,
                                             const KvGePoint3d* vertices, int32_t count,
                                             const int32_t* indices, const KvGePoint3d& point) {
  return count == 3 ? interpolateOnTriangle(values, vertices, indices[0], indices[1], indices[2],
                                            point)
                    : interpolateOnPolygon(values, vertices, count, indices, point);
}

KvCmEntityColor InterpolateVertData::interpolate(const KvCmEntityColor* values,
                                                 const KvGePoint3d* vertices, int32_t count,
                                                 const int32_t* indices,
                                                 const KvGePoint3d& point) {
  return count == 3 ? interpolateOnTriangle(values, vertices, indices[0], indices[1], indices[2],
                                            point)
                    : interpolateOnPolygon(values, vertices, count, indices, point);
}

void kvgiAppendEdgeDataEntry(const KvGiEdgeData* input, int32_t index, KvGiShellDataOut& out) {
  if (input) {
    appendAt(out.edgeColors, input->colors(), index);
    appendAt(out.edgeTrueColors, input->trueColors(), index);
    appendAt(out.edgeLayers, input->layers(), index);
    appendAt(out.edgeLinetypes, input->linetypes(), index);
    appendAt(out.edgeMarkers, input->selectionMarkers(), index);
  }
  out.edgeVisibility.push_back(input && input->visibility() ? input->visibility()[index]
                                                        : kvgiEdgeVisible);
}

void kvgiAppendDefaultEdgeData(const KvGiEdgeData* input, KvGiShellDataOut& out) {
  if (input) {
    if (input->colors()) out.edgeColors.push_back(0);
    if (input->trueColors()) out.edgeTrueColors.push_back(KvCmEntityColor(0xC2000000u));
    if (input->layers()) out.edgeLayers.push_back(nullptr);
    if (input->linetypes()) out.edgeLinetypes.push_back(nullptr);
    if (input->selectionMarkers()) out.edgeMarkers.push_back(0);
  }
  out.edgeVisibility.push_back(kvgiEdgeInvisible);
}

void kvgiAppendFaceDataEntry(const KvGiFaceData* input, int32_t index, KvGiShellDataOut& out) {
  if (!input) return;
  appendAt(out.faceColors, input->colors, index);
  appendAt(out.faceTrueColors, input->trueColors, index);
  appendAt(out.faceLayers, input->layers, index);
  appendAt(out.faceMarkers, input->selectionMarkers, index);
  appendAt(out.faceNormals, input->normals, index);
  appendAt(out.faceVisibility, input->visibility, index);
  appendAt(out.faceMaterials, input->materials, index);
  appendAt(out.faceMappers, input->mappers, index);
  appendAt(out.faceTransparencies, input->transparencies, index);
}

void kvgiInterpolateVertexData(int32_t count, const int32_t* indices, KvGiShellDataOut& out,
                               const KvGiVertexData* input, const KvGePoint3d* vertices,
                               const KvGePoint3d& point) {
  using InterpolateVertData::interpolate;
  if (!input) return;
  const bool face = vertices && indices && count > 2;
  if (input->normals)
    out.vertexNormals.push_back(face ? interpolate(input->normals, vertices, count, indices, point)
                                     : KvGeVector3d(0, 0, 0));
  if (input->trueColors)
    out.vertexTrueColors.push_back(face ? interpolate(input->trueColors, vertices, count, indices,
                                                      point)
                                        : KvCmEntityColor(0xC2FFFF00u));
  if (input->mappingCoords)
    out.vertexMappingCoords.push_back(
        face ? interpolate(input->mappingCoords, vertices, count, indices, point)
             : KvGePoint3d(0, 0, 0));
}

void KvGiShellDataOut::appendVertexEntry(const KvGiVertexData* input, int32_t index) {
  if (!input) return;
  appendAt(vertexNormals, input->normals, index);
  appendAt(vertexTrueColors, input->trueColors, index);
  appendAt(vertexMappingCoords, input->mappingCoords, index);
}

const KvGiEdgeData* KvGiShellDataOut::edgeData(const KvGiEdgeData* input,
                                               KvGiEdgeData& view) const {
  const bool hidden = std::find(edgeVisibility.begin(), edgeVisibility.end(), kvgiEdgeInvisible) !=
                      edgeVisibility.end();
  if (!input && !hidden) return nullptr;
  view = KvGiEdgeData();
  if (input) {
    view.setColors(dataIf(input->colors(), edgeColors));
    view.setTrueColors(dataIf(input->trueColors(), edgeTrueColors));
    view.setLayers(dataIf(input->layers(), edgeLayers));
    view.setLinetypes(dataIf(input->linetypes(), edgeLinetypes));
    view.setSelectionMarkers(dataIf(input->selectionMarkers(), edgeMarkers));
  }
  if (hidden || (input && input->visibility())) view.setVisibility(edgeVisibility.data());
  return &view;
}

const KvGiFaceData* KvGiShellDataOut::faceData(const KvGiFaceData* input,
                                               KvGiFaceData& view) const {
  if (!input) return nullptr;
  view = KvGiFaceData();
  view.colors = dataIf(input->colors, faceColors);
  view.trueColors = dataIf(input->trueColors, faceTrueColors);
  view.layers = dataIf(input->layers, faceLayers);
  view.selectionMarkers = dataIf(input->selectionMarkers, faceMarkers);
  view.visibility = dataIf(input->visibility, faceVisibility);
  view.normals = dataIf(input->normals, faceNormals);
  view.materials = dataIf(input->materials, faceMaterials);
  view.mappers = dataIf(input->mappers, faceMappers);
  view.transparencies = dataIf(input->transparencies, faceTransparencies);
  return &view;
}

const KvGiVertexData* KvGiShellDataOut::vertexData(const KvGiVertexData* input,
                                                   KvGiVertexData& view) const {
  if (!input) return nullptr;
  view = KvGiVertexData();
  view.normals = dataIf(input->normals, vertexNormals);
  view.trueColors = dataIf(input->trueColors, vertexTrueColors);
  view.mappingCoords = dataIf(input->mappingCoords, vertexMappingCoords);
  view.orientation = 0;
  return &view;
}
