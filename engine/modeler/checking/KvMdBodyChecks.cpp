// The topology validator's upper levels: the body (its type, its complexes and whether every
// element and geometry object it reaches is its storage's own), each complex (its shells, their
// nesting and orientation) and each shell (its faces, duplicates, connectivity and the coedge
// counts of its edges).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeEntityKind.h"
#include "KvGePoint3d.h"
#include "KvGeRayCasting.h"
#include "KvGeSurface.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"
#include "KvMdBodyStorage.h"
#include "KvMdInnerPointGenerator.h"
#include "KvMdShellOrientation.h"
#include "KvMdTopology.h"
#include "KvMdTopologyTraverser.h"
#include "KvMdTopologyValidator.h"

namespace {

// The code an error stands for: a message error carries it as its previous one.
KvResult codeOf(const KvError& error) {
  if (error.resultCode() == eExtendedError && error.context()->previous())
    return error.context()->previous()->resultCode();
  return error.resultCode();
}

// The shell's orientation, false when it is undecided. A face whose loops lie open in parameter
// space (a band round a cylinder or a torus) or whose hole stands before its outer loop, as
// bodies read from drawings bring them, has no inner point; when the box centre's rays do not
// settle the question either, the orientation cannot be computed. That is no finding about the
// shell, and raising it would end the validation before the face checks name what is wrong with
// those faces.
bool decidedShellOrientation(const KvArray<KvMdFace*>& faces, uint8_t& outward,
                             const KvGeTolerance& tol) {
  try {
    return kvmdFacesOrientation(faces, outward, tol);
  } catch (const KvError& e) {
    if (codeOf(e) != eGeneralModelingFailure) throw;
    return false;
  }
}

// The storage's geometry pools as hash sets, built once per check: a body of many faces would
// otherwise search its whole surface pool once per face. A null entry in a pool is kept, so a
// null surface or curve is the storage's only when the pool lists null.
template <class T>
std::unordered_set<const T*> poolSet(const KvArray<T*>& pool) {
  std::unordered_set<const T*> set;
  set.reserve(size_t(pool.length()));
  for (const T* item : pool)
    set.insert(item);
  return set;
}

class CheckReferenceTraverserCallback : public KvMdTopologyTraverseCallback {
 public:
  explicit CheckReferenceTraverserCallback(const KvMdBodyStorage* storage_) : storage(storage_) {
    if (!storage) return;
    surfaces_ = poolSet(storage->surfaces);
    curves3d_ = poolSet(storage->curves3d);
    curves2d_ = poolSet(storage->curves2d);
  }
  ~CheckReferenceTraverserCallback() override = default;

  int32_t visit(KvMdTopology* element) override {
    if (element->type() == kMdBody) return kMdVisitGoOn;
    // By kind and index, not by id: ids of one kind run into the next kind's range past
    // 100000 elements, and a lookup by id would call the storage's own coedges foreign.
    if (!storage || !storage->contains(element)) outsideStorage.pushBack(element);
    bool geometryOutside = false;
    switch (element->type()) {
      case kMdFace:
        geometryOutside = !holds(surfaces_, static_cast<const KvMdFace*>(element)->surface);
        break;
      case kMdEdge: {
        const auto* edge = static_cast<const KvMdEdge*>(element);
        geometryOutside = !holds(curves3d_, edge->curve3d);
        if (const KvGeEdgeCurve* owned = edge->ownedEdgeCurve(); owned && !geometryOutside) {
          const KvGeEdgeCurveData* data = owned->data();
          if (data)
            geometryOutside = !holdsIfSet(curves3d_, data->curve3d) ||
                              !holdsIfSet(surfaces_, data->links[0].surface) ||
                              !holdsIfSet(surfaces_, data->links[1].surface) ||
                              !holdsIfSet(curves2d_, data->links[0].uvCurve) ||
                              !holdsIfSet(curves2d_, data->links[1].uvCurve);
        }
        break;
      }
      case kMdCoedge: {
        const KvGeCurve2d* curve = static_cast<const KvMdCoedge*>(element)->curve2d;
        geometryOutside = curve && !holds(curves2d_, curve);
        break;
      }
      default:
        break;
    }
    if (geometryOutside) geometryOutsideStorage.pushBack(element);
    return kMdVisitGoOn;
  }

  const KvMdBodyStorage* storage;
  KvArray<KvMdTopology*> outsideStorage;
  KvArray<KvMdTopology*> geometryOutsideStorage;

 private:
  template <class T>
  static bool holds(const std::unordered_set<const T*>& set, const T* item) {
    return set.count(item) != 0;
  }
  template <class T>
  static bool holdsIfSet(const std::unordered_set<const T*>& set, const T* item) {
    return !item || set.count(item) != 0;
  }

  std::unordered_set<const KvGeSurface*> surfaces_;
  std::unordered_set<const KvGeCurve3d*> curves3d_;
  std::unordered_set<const KvGeCurve2d*> curves2d_;
};

// Faces closed on themselves whose surface has no vertex to stand for it.
bool isSeamlessSphereOrTorusShell(const KvMdShell& shell) {
  if (shell.faces.isEmpty()) return false;
  for (const KvMdFace* face : shell.faces) {
    if (!face || !face->seamless || !face->surface) return false;
    const int32_t kind = face->surface->kind();
    if (kind != kSphere && kind != kTorus) return false;
  }
  return true;
}

}  // namespace

void KvMdTopologyValidator::checkBody() {
  const int32_t actual = body->bodyType();
  const int32_t expected = options.bodyType;
  // A solid is a sheet that happens to close; no other mismatch is accepted.
  if (actual != expected && !(actual == kMdSolidBody && expected == kMdSheetBody))
    report(kMdTopoIncorrectBodyType, {body});
  if (options.checkWithinStorage) checkTopologyWithinStorage();
  if (body->complexes.isEmpty()) report(kMdTopoSolidWithoutComplexes, {body});
  const KvArray<KvMdComplex*> complexes = body->complexes;
  for (KvMdComplex* complex : complexes) {
    if (!complex) {
      report(kMdTopoBodyNullComplex, {body});
      continue;
    }
    KvMdBody* owner = complex->body();
    if (owner == body) continue;
    report(owner ? kMdTopoComplexWrongBody : kMdTopoComplexNullBody, {body, complex});
  }
}

void KvMdTopologyValidator::checkTopologyWithinStorage() {
  CheckReferenceTraverserCallback callback(body->storage);
  KvMdTopologyTraverser traverser;
  traverser.setUnique(true);
  traverser.setCallback(&callback);
  traverser.traverseDown(body);
  for (KvMdTopology* element : callback.outsideStorage)
    report(kMdTopoElementOutOfStorage, {element});
  for (KvMdTopology* element : callback.geometryOutsideStorage)
    report(kMdTopoGeometryOutOfStorage, {element});
}

void KvMdTopologyValidator::checkComplex(KvMdComplex* complex) {
  if (!complex) return;
  const KvArray<KvMdShell*> shells = complex->shells;
  if (shells.isEmpty()) report(kMdTopoComplexWithoutShells, {complex});
  for (KvMdShell* shell : shells) {
    if (!shell || shell->complex == complex) continue;
    report(shell->complex ? kMdTopoShellWrongComplex : kMdTopoShellNullComplex, {complex, shell});
  }
  if (!options.checkCoEdgeCurves || options.bodyType != kMdSolidBody || options.allowOpenShells)
    return;
  KvArray<uint8_t> outerFlags;
  computeShellNesting(complex, outerFlags);
  for (int32_t i = 0; i < shells.length(); ++i) {
    KvMdShell* shell = shells[i];
    if (!shell || shell->faces.isEmpty()) continue;
    uint8_t outward = 0;
    // An orientation that no ray could decide says nothing about the shell: no finding.
    if (!decidedShellOrientation(shell->faces, outward, options.tolerance)) continue;
    const bool expectedOutward = outerFlags[i] != 0;
    const bool matches = (outward != 0) == expectedOutward;
    if (matches == options.checkInverseBody) report(kMdTopoIncorrectShellOrientation, {shell});
  }
}

void KvMdTopologyValidator::computeShellNesting(KvMdComplex* complex,
                                                KvArray<uint8_t>& outerFlags) {
  const KvArray<KvMdShell*> shells = complex->shells;
  const int32_t count = shells.length();
  outerFlags.clear();
  outerFlags.resize(count, uint8_t(1));
  if (count == 1) return;
  std::vector<KvGePoint3d> points(size_t(count), KvGePoint3d(0, 0, 0));
  std::vector<int32_t> nesting(size_t(count), 0);
  // Every shell's vertices first: a shell whose edges lack vertices stops the nesting before
  // any point is classified.
  std::vector<KvArray<KvMdVertex*>> vertices(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    if (shells[i]) vertices[size_t(i)] = shells[i]->collectVertices();
  for (int32_t i = 0; i < count; ++i) {
    KvMdShell* shell = shells[i];
    if (!shell) continue;
    if (isSeamlessSphereOrTorusShell(*shell)) {
      KvMdFace* face = shell->faces[0];
      const KvGeUvBox& box = face->getUvBox();
      const KvGePoint2d middle(0.5 * (box.u.lowerBound + box.u.upperBound),
                               0.5 * (box.v.lowerBound + box.v.upperBound));
      points[size_t(i)] = kvmdFacePointAt(face, middle);
    } else if (vertices[size_t(i)].isEmpty()) {
      report(kMdTopoShellWithoutVertices, {shell});
    } else {
      points[size_t(i)] = vertices[size_t(i)][0]->point;
    }
  }
  // Only the points within a shell's grown box can be inside it or on it (the classification
  // answers outside for the rest without a ray), so each shell looks at the points whose x lies
  // in its box's range: a complex of many shells side by side costs far less than every pair.
  std::vector<int32_t> byX;
  byX.reserve(size_t(count));
  // A point with no x (NaN from a damaged drawing) is in no box and would break the order.
  for (int32_t j = 0; j < count; ++j)
    if (shells[j] && !std::isnan(points[size_t(j)].x)) byX.push_back(j);
  std::stable_sort(byX.begin(), byX.end(),
                   [&](int32_t a, int32_t b) { return points[size_t(a)].x < points[size_t(b)].x; });
  std::vector<int32_t> candidates;
  for (int32_t i = 0; i < count; ++i) {
    if (!shells[i]) continue;
    KvMdInnerPointGenerator generator;
    generator.setFaces(shells[i]);
    generator.tolerance = options.tolerance;
    if (!generator.box.isValidExtents()) continue;
    const double low = generator.box.minPoint.x - options.tolerance.equalPoint;
    const double high = generator.box.maxPoint.x + options.tolerance.equalPoint;
    auto first = std::lower_bound(byX.begin(), byX.end(), low,
                                  [&](int32_t j, double x) { return points[size_t(j)].x < x; });
    candidates.clear();
    for (auto it = first; it != byX.end() && points[size_t(*it)].x <= high; ++it)
      if (*it != i && kvgeBoxContainsPoint(generator.box, points[size_t(*it)], options.tolerance))
        candidates.push_back(*it);
    // In shell order, as a walk over every shell would meet them.
    std::sort(candidates.begin(), candidates.end());
    for (const int32_t j : candidates)
      if (generator.classifyPoint(points[size_t(j)]) != kMdOutside) ++nesting[size_t(j)];
  }
  int32_t outer = 0;
  for (int32_t i = 0; i < count; ++i) {
    const bool isVoid = (nesting[size_t(i)] % 2) != 0;
    outerFlags.writableAt(i) = isVoid ? 0 : 1;
    if (!isVoid) ++outer;
  }
  if (outer == 0 || (options.checkSingleOuterShell && outer > 1))
    report(kMdTopoIncorrectShellNesting, {complex});
}

void KvMdTopologyValidator::checkShells() {
  const KvArray<KvMdComplex*> complexes = body->complexes;
  for (const KvMdComplex* complex : complexes) {
    if (!complex) continue;
    const KvArray<KvMdShell*> shells = complex->shells;
    for (KvMdShell* shell : shells)
      if (shell) checkShell(shell);
  }
}

void KvMdTopologyValidator::checkShell(KvMdShell* shell) {
  if (options.bodyType == kMdWireFrameBody || options.bodyType == kMdPointFrameBody) {
    if (!shell->faces.isEmpty()) report(kMdTopoShellHasFaces, {shell});
    return;
  }
  // In a mixed body a shell of free edges or free vertices is a wire or points beside the faces;
  // its edges are checked with every shell's.
  const bool mixed = options.bodyType == kMdCompositeBody;
  if (mixed && shell->faces.isEmpty() &&
      !(shell->freeEdges.isEmpty() && shell->freeVertices.isEmpty()))
    return;
  const KvArray<KvMdFace*> faces = shell->faces;
  if (faces.isEmpty()) report(kMdTopoShellWithoutFaces, {shell});
  for (KvMdFace* face : faces) {
    if (!face) {
      report(kMdTopoShellNullFace, {shell});
      continue;
    }
    if (face->shell == shell) continue;
    report(face->shell ? kMdTopoFaceWrongShell : kMdTopoFaceNullShell, {face, shell});
  }
  checkDuplicateFaces(shell);
  if (options.checkShellConnectivity && !faces.isEmpty()) checkShellConnected(shell);
  if (options.bodyType != kMdSheetBody && !mixed) checkEdgeCoedgeCounts(shell);
}

void KvMdTopologyValidator::checkDuplicateFaces(KvMdShell* shell) {
  // One record per pair of equal positions, in the order of the pairs (first position, then
  // second). A face listed k times makes k(k-1)/2 pairs; hostile data listing one face many
  // times must not turn into a quadratic record list, so the records stop at the list's length.
  const KvArray<KvMdFace*> faces = shell->faces;
  std::unordered_map<const KvMdFace*, int32_t> later;
  later.reserve(size_t(faces.length()));
  for (const KvMdFace* face : faces)
    ++later[face];
  int32_t records = 0;
  for (KvMdFace* face : faces) {
    int32_t& remaining = later[face];
    --remaining;
    for (int32_t k = 0; k < remaining; ++k) {
      if (records == faces.length()) return;
      ++records;
      report(kMdTopoShellDuplicateFaces, {face, shell});
    }
  }
}

void KvMdTopologyValidator::checkShellConnected(KvMdShell* shell) {
  const KvArray<KvMdFace*> faces = shell->faces;
  if (kvmdAreFacesConnected(faces)) return;
  // The faces' own adjacency, breadth first from the first face.
  std::unordered_set<const KvMdFace*> reached;
  std::vector<KvMdFace*> queue;
  KvMdFace* first = faces.isEmpty() ? nullptr : faces[0];
  reached.insert(first);
  queue.push_back(first);
  for (size_t next = 0; next < queue.size(); ++next) {
    const KvMdFace* face = queue[next];
    if (!face) continue;
    for (KvMdFace* neighbour : face->adjacentFaces())
      if (reached.insert(neighbour).second) queue.push_back(neighbour);
  }
  if (reached.size() != size_t(faces.length())) report(kMdTopoShellNotConnected, {shell});
}

void KvMdTopologyValidator::checkEdgeCoedgeCounts(KvMdShell* shell) {
  for (KvMdEdge* edge : shell->collectEdges()) {
    const int32_t coedges = edge->collectCoedges().length();
    if (options.allowDegenLoops && coedges == 1 && edge->curve3d) {
      int32_t kind = 0;
      if (edge->curve3d->isDegenerate(kind, kvgeDefaultTolerance) && kind == kPosition3d) continue;
    }
    if (!options.allowOpenShells && coedges != 2 * edge->copairs.length())
      report(kMdTopoEdgeOneCoedge, {edge});
  }
}
