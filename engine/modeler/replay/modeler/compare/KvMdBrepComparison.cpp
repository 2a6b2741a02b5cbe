#include "KvMdBrepComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <memory>
#include <unordered_set>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"
#include "KvJsonData.h"
#include "KvMdDeserializer.h"
#include "KvMdTopology.h"

namespace {

// A face without surface or an edge without curve is put under a kind no geometry has, so that
// it still counts (and shows as the unexpected type).
constexpr int32_t kNoGeometryKind = -1;

constexpr int32_t kSamplesPerSide = 5;

// Kinds of the kernel's surfaces that its kind enumeration does not list.
constexpr int32_t kRevolvedSurfaceKind = 83;
constexpr int32_t kRuledSurfaceKind = 84;

template <class Element>
void collectByKind(const KvArray<Element*>& elements, std::map<int32_t, KvArray<Element*>>& byKind,
                   int32_t (*kindOf)(Element*)) {
  byKind.clear();
  for (Element* element : elements)
    byKind[kindOf(element)].pushBack(element);
}

int32_t surfaceKindOf(KvMdFace* face) {
  return face && face->surface ? face->surface->kind() : kNoGeometryKind;
}

int32_t curveKindOf(KvMdEdge* edge) {
  return edge && edge->curve3d ? edge->curve3d->kind() : kNoGeometryKind;
}

int32_t distinctSurfaces(const KvArray<KvMdFace*>& faces) {
  std::unordered_set<const KvGeSurface*> seen;
  for (const KvMdFace* face : faces)
    seen.insert(face->surface);
  return int32_t(seen.size());
}

// The step between samples across an interval: a quarter of it when bounded at both ends.
double sampleStep(const KvGeParamInterval& interval) {
  return interval.isBounded() ? (interval.upperBound - interval.lowerBound) / 4.0 : -0.25;
}

double distance(const KvGePoint3d& a, const KvGePoint3d& b) {
  return kvgeLength(a.x - b.x, a.y - b.y, a.z - b.z);
}

KvString formatted(const KvChar* format, ...) {
  KvString text;
  va_list args;
  va_start(args, format);
  text.setFormattedV(format, args);
  va_end(args);
  return text;
}

void compareInto(KvReplay::Verdict& verdict, KvMdBody* bodyA, KvMdBody* bodyB,
                 const KvGeTolerance& tolerance, uint32_t checks) {
  verdict = KvReplay::Verdict();
  KvMdBrepComparison comparison;
  comparison.setBody(0, bodyA);
  comparison.setBody(1, bodyB);
  comparison.setTolerance(tolerance);
  comparison.setChecks(checks);
  comparison.run();
  BrepComparisonResult result;
  const bool equal = comparison.takeResult(result);
  KvString text;
  if (!result.hasNoFaceCountEntry() && result.hasNoSurfaceKindEntry()) {
    // No surface kind differs, planes counted by their plane objects: the same surfaces were
    // only cut into faces differently.
    text = u"Multiconnected faces: different face count but same surfaces by type count.\n";
    verdict.ok = result.entryCount() == 1;
  } else {
    verdict.ok = equal;
  }
  for (const BrepComparisonResult::Entry& entry : result.entries) {
    text += entry.message;
    text += u"\n";
  }
  verdict.message = text;
}

}  // namespace

const KvChar* kvmdSurfaceKindName(int32_t kind) {
  switch (kind) {
    case kPlane:
      return u"plane";
    case kSphere:
      return u"sphere";
    case kCylinder:
      return u"cylinder";
    case kTorus:
      return u"torus";
    case kCone:
      return u"cone";
    case kNurbSurface:
      return u"NURB surface";
    case kEllipCone:
      return u"elliptic cone";
    case kEllipCylinder:
      return u"elliptic cylinder";
    case kRevolvedSurfaceKind:
      return u"revolved surface";
    case kRuledSurfaceKind:
      return u"ruled surface";
    default:
      return u"unexpected surface type";
  }
}

const KvChar* kvmdCurveKindName(int32_t kind) {
  switch (kind) {
    case kCircArc3d:
      return u"circle arc 3d";
    case kEllipArc3d:
      return u"elliptic arc 3d";
    case kLine3d:
      return u"line 3d";
    case kLineSeg3d:
      return u"line segment 3d";
    case kNurbCurve3d:
      return u"NURB curve 3d";
    default:
      return u"unexpected curve type";
  }
}

BrepComparisonResult::~BrepComparisonResult() = default;

bool BrepComparisonResult::hasNoFaceCountEntry() const {
  for (const Entry& e : entries)
    if (e.kind == kMdDiffFaceCount) return false;
  return true;
}

bool BrepComparisonResult::hasNoSurfaceKindEntry() const {
  for (const Entry& e : entries)
    if (e.kind == kMdDiffSurfaceKind) return false;
  return true;
}

KvMdBrepComparison::KvMdBrepComparison()
    : tolerance_{kvgeDefaultTolerance.equalVector, kvgeDefaultTolerance.equalVector} {}

KvMdBrepComparison::~KvMdBrepComparison() = default;

void KvMdBrepComparison::setBody(int32_t index, KvMdBody* body) {
  if (index != 0 && index != 1) throw KvError(eInvalidInput, "Invalid idx of body");
  bodies_[index] = body;
}

void KvMdBrepComparison::run() {
  result_.entries.clear();
  const uint32_t needBoth =
      kMdCompareSurfaceKinds | kMdCompareCurveKinds | kMdCompareBoxes | kMdCompareSampling;
  // Only the counts pass over a missing body; the other checks read both and are refused.
  if ((checks_ & needBoth) && (!bodies_[0] || !bodies_[1]))
    throw KvError(eNullPtr, "body to compare is not set");
  if (checks_ & kMdCompareCounts) compareCounts();
  if (checks_ & kMdCompareSurfaceKinds) compareSurfaceKinds();
  if (checks_ & kMdCompareCurveKinds) compareCurveKinds();
  if (checks_ & kMdCompareBoxes) compareBoxes();
  if (checks_ & kMdCompareSampling) compareBySampling();
}

bool KvMdBrepComparison::takeResult(BrepComparisonResult& result) const {
  result.entries = result_.entries;
  return result_.entries.isEmpty();
}

void KvMdBrepComparison::addEntry(int32_t kind, const KvString& message) {
  BrepComparisonResult::Entry entry;
  entry.kind = kind;
  entry.message = message;
  result_.entries.pushBack(entry);
}

void KvMdBrepComparison::compareCounts() {
  if (!bodies_[0] || !bodies_[1]) return;
  const int32_t facesA = bodies_[0]->collectFaces().length();
  const int32_t facesB = bodies_[1]->collectFaces().length();
  if (facesA != facesB) {
    addEntry(kMdDiffFaceCount, formatted(u"Different count of faces: %d and %d", facesA, facesB));
    return;
  }
  const int32_t edgesA = bodies_[0]->collectEdges().length();
  const int32_t edgesB = bodies_[1]->collectEdges().length();
  if (edgesA != edgesB) {
    addEntry(kMdDiffEdgeCount, formatted(u"Different count of edges: %d and %d", edgesA, edgesB));
    return;
  }
  const int32_t verticesA = bodies_[0]->collectVertices().length();
  const int32_t verticesB = bodies_[1]->collectVertices().length();
  if (verticesA != verticesB)
    addEntry(kMdDiffVertexCount,
             formatted(u"Different count of vertices: %d and %d", verticesA, verticesB));
}

namespace {

// Walks A's kinds, then B's kinds that A lacks, adding an entry per kind whose counts differ;
// accept may excuse a kind that B also has.
template <class Element, class Accept, class Add>
void compareKindMaps(const std::map<int32_t, KvArray<Element*>>& mapA,
                     const std::map<int32_t, KvArray<Element*>>& mapB, Accept&& accept, Add&& add) {
  bool allMatched = true;
  for (const auto& [kind, listA] : mapA) {
    const auto found = mapB.find(kind);
    const int32_t countA = listA.length();
    const int32_t countB = found == mapB.end() ? 0 : found->second.length();
    if (countA == countB) continue;
    allMatched = false;
    if (countB > 0 && accept(kind, listA, found->second)) continue;
    add(kind, countA, countB);
  }
  if (allMatched && mapA.size() == mapB.size()) return;
  for (const auto& [kind, listB] : mapB)
    if (mapA.find(kind) == mapA.end()) add(kind, 0, listB.length());
}

}  // namespace

void KvMdBrepComparison::compareSurfaceKinds() {
  for (int32_t i = 0; i < 2; ++i)
    collectByKind<KvMdFace>(bodies_[i]->collectFaces(), facesByKind_[i], surfaceKindOf);
  const bool planeRule = (checks_ & kMdComparePlaneRule) != 0;
  compareKindMaps(
      facesByKind_[0], facesByKind_[1],
      [&](int32_t kind, const KvArray<KvMdFace*>& a, const KvArray<KvMdFace*>& b) {
        return planeRule && kind == kPlane && distinctSurfaces(a) == distinctSurfaces(b);
      },
      [&](int32_t kind, int32_t countA, int32_t countB) {
        addEntry(kMdDiffSurfaceKind,
                 formatted(u"Different count of surfaces of type %ls: %d and %d",
                           kvmdSurfaceKindName(kind), countA, countB));
      });
}

void KvMdBrepComparison::compareCurveKinds() {
  for (int32_t i = 0; i < 2; ++i)
    collectByKind<KvMdEdge>(bodies_[i]->collectEdges(), edgesByKind_[i], curveKindOf);
  compareKindMaps(
      edgesByKind_[0], edgesByKind_[1],
      [](int32_t, const KvArray<KvMdEdge*>&, const KvArray<KvMdEdge*>&) { return false; },
      [&](int32_t kind, int32_t countA, int32_t countB) {
        addEntry(kMdDiffCurveKind, formatted(u"Different count of curves of type %ls: %d and %d",
                                             kvmdCurveKindName(kind), countA, countB));
      });
}

void KvMdBrepComparison::compareBoxes() {
  KvGeExtents3d boxA, boxB;
  try {
    boxA = bodies_[0]->getExtents();
    boxB = bodies_[1]->getExtents();
  } catch (const KvError&) {
    return;
  }
  for (int32_t axis = 0; axis < 3; ++axis) {
    // A share of A's extent, but never below the point tolerance: along a flat axis the share is
    // zero and rounding noise alone would tell two equal sheets apart.
    const double tol = std::max(0.05 * std::fabs(boxA.maxPoint[axis] - boxA.minPoint[axis]),
                                tolerance_.equalPoint);
    if (!(std::fabs(boxA.minPoint[axis] - boxB.minPoint[axis]) <= tol) ||
        !(std::fabs(boxA.maxPoint[axis] - boxB.maxPoint[axis]) <= tol)) {
      addEntry(kMdDiffBoundingBox, u"Different bounding boxes");
      return;
    }
  }
}

void KvMdBrepComparison::compareBySampling() {
  KvArray<KvGePoint3d> far[2];
  double maxima[2] = {0.0, 0.0};
  for (int32_t i = 0; i < 2; ++i) {
    far[i].reserve(kSamplesPerSide * kSamplesPerSide);
    const KvMdBody& other = *bodies_[1 - i];
    for (KvMdFace* face : bodies_[i]->collectFaces()) {
      if (!face || !face->surface) continue;
      const KvGeUvBox box = face->getUvBox();
      const double du = sampleStep(box.u);
      const double dv = sampleStep(box.v);
      for (int32_t j = 0; j < kSamplesPerSide; ++j)
        for (int32_t k = 0; k < kSamplesPerSide; ++k) {
          const KvGePoint2d uv(box.u.lowerBound + j * du, box.v.lowerBound + k * dv);
          if (face->classifyUvPoint(uv, tolerance_.equalPoint) == kMdOutside) continue;
          const KvGePoint3d point = face->surface->evalPoint(uv);
          const double d = distance(point, other.closestPointTo(point, tolerance_));
          if (d > tolerance_.equalVector) far[i].pushBack(point);
          maxima[i] = std::max(maxima[i], d);
        }
    }
  }
  const double largest = std::max(maxima[0], maxima[1]);
  if (!(largest > tolerance_.equalVector)) return;
  BrepComparisonResult::Entry entry;
  entry.kind = kMdDiffSampling;
  entry.message = formatted(u"Difference between bodies : %f", largest);
  entry.points[0] = far[0];
  entry.points[1] = far[1];
  result_.entries.pushBack(entry);
}

void kvmdCompareBodies(KvReplay::Verdict& verdict, KvMdBody* bodyA, KvMdBody* bodyB,
                       const KvGeTolerance& tolerance) {
  compareInto(verdict, bodyA, bodyB, tolerance, kMdCompareAll);
}

void kvmdCompareBodiesBySampling(KvReplay::Verdict& verdict, KvMdBody* bodyA, KvMdBody* bodyB,
                                 const KvGeTolerance& tolerance) {
  compareInto(verdict, bodyA, bodyB, tolerance, kMdCompareSampling);
}

namespace {

std::unique_ptr<KvMdBody> readBodyOfTree(KvJsonData::JNode* tree) {
  if (!tree) throw KvError(eInvalidInput, "no tree to read a body from");
  KvJsonData::Reader reader(tree);
  std::unique_ptr<KvMdBody> body = KvMdDeserializer::readBody(reader, "body");
  // The body's curves and surfaces are links, filled in only now.
  reader.finishReading();
  return body;
}

}  // namespace

void kvmdCompareBodiesInTrees(KvReplay::Verdict& verdict, KvJsonData::JNode* treeA,
                              KvJsonData::JNode* treeB, const KvGeTolerance& tolerance) {
  verdict = KvReplay::Verdict();
  const std::unique_ptr<KvMdBody> bodyA = readBodyOfTree(treeA);
  const std::unique_ptr<KvMdBody> bodyB = readBodyOfTree(treeB);
  kvmdCompareBodies(verdict, bodyA.get(), bodyB.get(), tolerance);
}

void kvmdCompareOperatorOutput(KvReplay::Verdict& verdict, const KvReplay::Operator& op,
                               KvJsonData::JNode* recorded, const KvGeTolerance& tolerance) {
  KvJsonData::JFile document(true);
  KvJsonData::JNode* written = op.writeOutput(document, false);
  kvmdCompareBodiesInTrees(verdict, written, recorded, tolerance);
}
