#include "MeshBrepConverter.h"

#include <algorithm>
#include <cmath>

#include "AcisBrepBuilderVZ.h"
#include "KvBrepBuilderHandle.h"
#include "KvError.h"
#include "KvGePlanarity.h"
#include "KvGeTolerance.h"

namespace {

// Coordinates beyond this are refused: products of differences must stay finite.
constexpr double kMeshCoordinateLimit = 1e100;

// Keyed by the unordered vertex pair itself: a key of the indices' product would need each
// entry's list searched, since products collide (2 * 6 and 3 * 4); the edges found are the same.
uint64_t meshEdgeKey(int32_t a, int32_t b) {
  const auto lo = uint32_t(std::min(a, b));
  const auto hi = uint32_t(std::max(a, b));
  return (uint64_t(lo) << 32) | hi;
}

}  // namespace

MeshBrepConverter::MeshBrepConverter(const KvArray<KvGePoint3d>& vertices,
                                     const KvArray<int32_t>& auxiliary,
                                     const KvArray<int32_t>& faceList, const KvGiFaceData* faceData,
                                     const KvArray<bool>& colourFlags,
                                     const KvArray<bool>& materialFlags)
    : vertices_(vertices),
      auxiliary_(auxiliary),
      faceList_(faceList),
      faceData_(faceData ? *faceData : KvGiFaceData()),
      colourFlags_(colourFlags),
      materialFlags_(materialFlags) {}

MeshBrepConverter::~MeshBrepConverter() = default;

// Face lists come from drawings: every count and index is checked before anything is sized
// from it, and the walk is bounded by the list's length.
void MeshBrepConverter::checkInput() const {
  for (const KvGePoint3d& p : vertices_)
    if (!(std::fabs(p.x) <= kMeshCoordinateLimit && std::fabs(p.y) <= kMeshCoordinateLimit &&
          std::fabs(p.z) <= kMeshCoordinateLimit))
      throw KvError(eInvalidInput);
  const int32_t length = faceList_.length();
  for (int32_t at = 0; at < length;) {
    const int32_t n = faceList_[at];
    if (n < 3 || n > length - at - 1) throw KvError(eInvalidInput);
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t index = faceList_[at + k];
      if (index < 0 || index >= vertices_.length()) throw KvError(eInvalidInput);
    }
    at += n + 1;
  }
}

MeshBrepConverter::Coedge* MeshBrepConverter::lookUpEdge(int32_t a, int32_t b, int32_t face) {
  Edge*& slot = edgeIndex_[meshEdgeKey(a, b)];
  if (slot == nullptr) {
    edges_.push_back(std::make_unique<Edge>());
    slot = edges_.back().get();
    slot->line.set(vertices_[a], vertices_[b]);
    slot->a = a;
    slot->b = b;
  }
  coedges_.push_back(std::make_unique<Coedge>());
  Coedge* coedge = coedges_.back().get();
  coedge->edge = slot;
  coedge->reversed = !slot->line.startPoint().isEqualTo(vertices_[a]);
  coedge->face = face;
  slot->ring.push_back(coedge);
  return coedge;
}

void MeshBrepConverter::makeFacePlane(Face& face) const {
  KvArray<KvGePoint3d> points;
  for (const Coedge* coedge : face.coedges)
    points.pushBack(coedge->reversed ? coedge->edge->line.endPoint()
                                     : coedge->edge->line.startPoint());
  const int32_t n = points.length();
  KvGeVector3d reference;
  bool haveReference = false;
  KvGeVector3d d;
  int32_t used = n;
  for (int32_t i = 0; i < n; ++i) {
    const KvGeVector3d side = points[(i + 1) % n] - points[i];
    if (side.length() <= kvgeDefaultTolerance.equalPoint) continue;
    if (!haveReference) {
      reference = side;
      haveReference = true;
      continue;
    }
    const KvGeVector3d cross = reference.cross(side);
    if (cross.length() > 1e-6) {
      d = cross * (-1.0 / cross.length());
      // The fit takes the points up to the end of this side.
      used = std::min(n, i + 2);
      break;
    }
  }
  auto plane = std::make_unique<KvGePlane>();
  const KvGeTolerance fit{1e-6, 1e-6};
  if (kvgeFitPlane(points.data(), used, *plane, fit, false) != KvGe::kOk) return;
  if (plane->unitNormal().dotProduct(d) > kvgeDefaultTolerance.equalVector) {
    // Turned by its axes, not by the normal flag: the solid-model document takes a plane's
    // normal from its axes.
    KvGePoint3d origin;
    KvGeVector3d u, v;
    plane->getOriginAndAxes(origin, u, v);
    plane->set(origin, v, u);
  }
  face.plane = std::move(plane);
}

KvResult MeshBrepConverter::groupShells(bool solid) {
  std::vector<int32_t> queue;
  for (int32_t start = 0; start < int32_t(faces_.size()); ++start) {
    if (faces_[size_t(start)].shell >= 0) continue;
    const int32_t shell = shellCount_++;
    std::vector<int32_t>& members = shells_.emplace_back();
    faces_[size_t(start)].shell = shell;
    queue.assign(1, start);
    // Each face enters the queue once (its shell is set when it does), so the walk ends.
    for (size_t at = 0; at < queue.size(); ++at) {
      const int32_t f = queue[at];
      members.push_back(f);
      for (const Coedge* coedge : faces_[size_t(f)].coedges) {
        if (solid && coedge->edge->ring.size() < 2) return eInvalidContext;
        for (const Coedge* other : coedge->edge->ring) {
          Face& neighbour = faces_[size_t(other->face)];
          if (neighbour.shell >= 0) continue;
          neighbour.shell = shell;
          queue.push_back(other->face);
        }
      }
    }
  }
  return eOk;
}

double MeshBrepConverter::signedVolume() const {
  KvGePoint3d r(0, 0, 0);
  for (const KvGePoint3d& p : vertices_) {
    r.x = std::min(r.x, p.x);
    r.y = std::min(r.y, p.y);
    r.z = std::min(r.z, p.z);
  }
  double volume = 0.0;
  for (int32_t at = 0; at < faceList_.length(); at += faceList_[at] + 1) {
    const int32_t n = faceList_[at];
    const KvGePoint3d& p0 = vertices_[faceList_[at + 1]];
    for (int32_t k = 1; k + 1 < n; ++k)
      volume += kvgeTetrahedronVolume(p0, vertices_[faceList_[at + 1 + k]],
                                      vertices_[faceList_[at + 2 + k]], &r);
  }
  return volume;
}

void MeshBrepConverter::writeShells(KvBrepBuilderHandle& handle) {
  const KvBrepBuilderId complex = handle.addComplex();
  for (const std::vector<int32_t>& members : shells_) {
    const KvBrepBuilderId shell = handle.addShell(complex);
    for (const int32_t f : members) {
      Face& face = faces_[size_t(f)];
      const KvBrepBuilderId faceId = handle.addFace(face.plane.get(), reversed_, shell);
      if (face.colorSet) handle.setFaceColor(faceId, face.color);
      handle.setFaceMaterial(faceId, face.material);
      const KvBrepBuilderId loop = handle.addLoop(faceId);
      const int32_t count = int32_t(face.coedges.size());
      for (int32_t i = 0; i < count; ++i) {
        Coedge& coedge = *face.coedges[size_t(reversed_ ? count - 1 - i : i)];
        Edge& edge = *coedge.edge;
        if (!edge.written) {
          edge.builderId = handle.addEdge(&edge.line);
          edge.written = true;
        }
        // A later face's colour overwrites an earlier one's.
        if (face.colorSet) handle.setEdgeColor(edge.builderId, face.color);
        handle.addCoedge(loop, edge.builderId, reversed_ != coedge.reversed, nullptr);
      }
      handle.endLoop(loop);
      handle.endFace(faceId);
    }
    handle.endShell(shell);
  }
  handle.endComplex(complex);
}

KvResult MeshBrepConverter::describeInto(KvBrepBuilderHandle& handle, bool solid) {
  try {
    if (described_) return eInvalidContext;
    described_ = true;
    checkInput();
    int32_t faceCount = 0;
    for (int32_t at = 0; at < faceList_.length(); at += faceList_[at] + 1)
      ++faceCount;
    faces_.resize(size_t(faceCount));
    int32_t at = 0;
    for (int32_t f = 0; f < faceCount; ++f) {
      const int32_t n = faceList_[at];
      Face& face = faces_[size_t(f)];
      for (int32_t k = 0; k < n; ++k)
        face.coedges.push_back(
            lookUpEdge(faceList_[at + 1 + k], faceList_[at + 1 + (k + 1) % n], f));
      makeFacePlane(face);
      if (f < colourFlags_.length() && colourFlags_[f] && faceData_.trueColors) {
        face.colorSet = true;
        face.color = faceData_.trueColors[f];
      }
      if (f < materialFlags_.length() && materialFlags_[f] && faceData_.materials)
        face.material = reinterpret_cast<uintptr_t>(faceData_.materials[f]);
      at += n + 1;
    }
    const KvResult grouped = groupShells(solid);
    if (grouped != eOk) return grouped;
    if (solid) reversed_ = signedVolume() < 0.0;
    writeShells(handle);
  } catch (...) {
    return eInvalidInput;
  }
  return eOk;
}

KvResult MeshBrepConverter::convert(KvRxObjectPtr& result, bool solid) {
  try {
    KvBrepBuilderHandle handle(std::make_unique<AcisBrepBuilderVZ>(solid ? 1 : 0));
    handle.setValidationEnabled(false);
    const KvResult described = describeInto(handle, solid);
    if (described != eOk) return described;
    KvRxObjectPtr built = handle.build();
    if (built.isNull()) return eInvalidInput;
    result = built;
  } catch (...) {
    return eInvalidInput;
  }
  return eOk;
}
