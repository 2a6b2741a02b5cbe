#include "KvGiDgPieceSplitter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "KvArray.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiFaceData.h"

namespace {
KvGeVector3d splitUnit(const KvGeVector3d& v) {
  const double len = v.length();
  return len > 1e-10 ? v * (1.0 / len) : KvGeVector3d();
}
}  // namespace

bool KvGiDgPieceSplitter::inCornerZone(int32_t piece, bool atStart, const KvGeVector3d& g,
                                       const KvGePoint3d& x, double e, double tol) const {
  const KvGeCurve3dList& list = curve->curveList();
  if (piece < 0 || size_t(piece) >= list.size() || !list[size_t(piece)]) return false;
  const KvGeCurve3d& c = *list[size_t(piece)];
  KvGeParamInterval range;
  c.getInterval(range);
  KvGeVector3d d[1];
  const KvGePoint3d p = c.evaluate(atStart ? range.lowerBound : range.upperBound, 1, d);
  KvGeVector3d t = -d[0];
  if (t.length() < tol) return false;
  const double h = std::numbers::pi - t.angleBetween(g);
  const double l = std::numbers::pi / 2.0 - h;
  if (l <= tol) return false;
  const double z = e * std::sin(h) / std::sin(l);
  const KvGeVector3d n = t.cross(g).cross(t);
  if (n.length() < tol) return false;
  if (!atStart) t = -t;
  const KvGeVector3d dx = x - p;
  const double along = t.dotProduct(dx);
  return along >= -tol && along <= tol + z && std::fabs(n.dotProduct(dx)) <= e + 1e-10;
}

template <class Visit>
void KvGiDgPieceSplitter::classify(int32_t count, const KvGePoint3d* points, Visit visit) {
  KvArray<KvGePoint3d> samples;
  KvArray<double> params;
  const double tolerance = applier ? applier->lengthTolerance() : 1e-6;
  curve->getSamplePoints(startParam, endParam, tolerance > 0.0 ? tolerance : 1e-6, samples,
                         &params);
  const double e = applier ? 1.01 * std::max(-applier->leftExtent(), applier->rightExtent()) : 0.0;
  const KvGeCurve3dList& list = curve->curveList();
  const int32_t pieces = int32_t(list.size());
  bool havePrevious = false;
  KvGePoint3d previousJoint;
  KvGeVector3d previousBisector;
  std::vector<bool> kept(size_t(std::max(count, 0)));
  for (int32_t i = std::max(firstPiece, 0); i <= lastPiece && i < pieces; ++i) {
    bool haveJoint = false;
    KvGePoint3d joint;
    KvGeVector3d bisector;
    if (i != lastPiece) {
      for (int32_t k = 1; k < samples.length() && k < params.length(); ++k) {
        int32_t at = 0;
        curve->globalToLocalParam(params[k], at);
        if (at <= i) continue;
        joint = samples[k - 1];
        const KvGeVector3d out = splitUnit(samples[k] - samples[k - 1]);
        KvGeVector3d in;
        for (int32_t j = k - 1; j >= 1; --j) {
          in = splitUnit(samples[j] - samples[j - 1]);
          if (in.length() > 0.0) break;
        }
        bisector = splitUnit(in + out);
        haveJoint = true;
        break;
      }
    }
    const KvGeCurve3d* piece = list[size_t(i)].get();
    for (int32_t v = 0; v < count; ++v) {
      kept[size_t(v)] = false;
      const KvGePoint3d& x = points[v];
      if (i != firstPiece && havePrevious &&
          (x - previousJoint).dotProduct(previousBisector) < -1e-8)
        continue;
      if (piece && piece->distanceTo(x) * 0.9900990099009901 <= e + 1e-8) {
        kept[size_t(v)] = true;
        continue;
      }
      if (std::fabs(e) <= 1e-8) continue;
      if ((i != firstPiece && havePrevious && inCornerZone(i, true, previousBisector, x, e)) ||
          (i != lastPiece && haveJoint && inCornerZone(i, false, bisector, x, e)))
        kept[size_t(v)] = true;
    }
    visit(i, kept);
    havePrevious = haveJoint;
    previousJoint = joint;
    previousBisector = bisector;
  }
}

void KvGiDgPieceSplitter::polylineOut(int32_t count, const KvGePoint3d* points,
                                      const KvGeVector3d* normal, const KvGeVector3d* extrusion) {
  if (!destination) return;
  if (!enabled || !curve) {
    destination->polylineProc(count, points, normal, extrusion, -1);
    return;
  }
  std::vector<KvGePoint3d> part;
  classify(count, points, [&](int32_t piece, const std::vector<bool>& kept) {
    if (applier) applier->markPiece(piece);
    part.clear();
    for (int32_t v = 0; v < count; ++v)
      if (kept[size_t(v)]) part.push_back(points[v]);
    if (part.size() >= 2)
      destination->polylineProc(int32_t(part.size()), part.data(), normal, extrusion, -1);
  });
}

void KvGiDgPieceSplitter::polygonOut(int32_t count, const KvGePoint3d* points,
                                     const KvGeVector3d* normal, const KvGeVector3d* extrusion) {
  if (!destination) return;
  // An outline collapsed to one or two points encloses nothing, yet it still shows where the
  // dash lies: it goes out as the line it is, never as a polygon no reader can fill.
  if (count < 3) {
    if (count > 0) polylineOut(count, points, normal, extrusion);
    return;
  }
  if (!enabled || !curve) {
    destination->polygonProc(count, points, normal, extrusion);
    return;
  }
  std::vector<KvGePoint3d> part;
  classify(count, points, [&](int32_t piece, const std::vector<bool>& kept) {
    if (applier) applier->markPiece(piece);
    part.clear();
    for (int32_t v = 0; v < count; ++v)
      if (kept[size_t(v)]) part.push_back(points[v]);
    if (part.size() >= 3)
      destination->polygonProc(int32_t(part.size()), part.data(), normal, extrusion);
  });
}

void KvGiDgPieceSplitter::shellOut(int32_t vertexCount, const KvGePoint3d* vertices,
                                   int32_t faceListSize, const int32_t* faceList,
                                   const KvGiEdgeData* edgeData) {
  if (!destination) return;
  if (!enabled || !curve) {
    destination->shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, nullptr,
                           nullptr);
    return;
  }
  std::vector<int32_t> pieceOf(size_t(std::max(vertexCount, 0)), 0);
  classify(vertexCount, vertices, [&](int32_t piece, const std::vector<bool>& kept) {
    if (applier) applier->markPiece(piece);
    for (int32_t v = 0; v < vertexCount; ++v)
      if (kept[size_t(v)]) pieceOf[size_t(v)] = std::max(pieceOf[size_t(v)], piece);
  });
  // One marker per face of the list, so that no reader of the face data runs past it; a strip
  // of two vertices per dash point has vertexCount / 2 - 1 faces (one more for an odd count).
  int32_t faces = 0;
  for (int32_t at = 0; at < faceListSize;) {
    const int32_t n = std::abs(faceList[at]);
    at += n + 1;
    ++faces;
  }
  const int32_t stripFaces = std::max(0, vertexCount / 2 - 1 + (vertexCount % 2));
  std::vector<intptr_t> markers(size_t(std::max(faces, stripFaces)), 1);
  for (int32_t k = 0; k < stripFaces && k < vertexCount; ++k)
    markers[size_t(k)] = 1 + pieceOf[size_t(k)];
  KvGiFaceData faceData;
  faceData.selectionMarkers = markers.data();
  destination->shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, &faceData,
                         nullptr);
}
