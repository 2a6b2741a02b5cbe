// Coincident faces of the two split inputs of a boolean: first the faces that come from faces on
// a common overlap element of the graph, then every remaining pair compared geometrically.

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeSurface.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdIntersectionElements.h"
#include "KvMdTopology.h"
#include "KvTimelineTracer.h"

namespace {

// Face ids in notes are cut to their index within the kind.
int faceNumber(const KvMdFace* face) { return int(face->id % kMdIdStride); }

void noteFacePair(TimelineScope& scope, const KvMdFace* a, const KvMdFace* b) {
  if (!TimelineTracer::currentThreadBuffer()) return;
  char note[48];
  std::snprintf(note, sizeof note, "F%d F%d", faceNumber(a), faceNumber(b));
  scope.note(note);
}

KvGePoint3d innerPointOf(const KvMdFace* face) {
  KvGePoint3d point;
  if (!face->generateInnerPoint(point))
    throw KvError(eGeneralModelingFailure, "Inner point generation failed");
  return point;
}

// The face region classifies the point's parameters on the surface, found within tol, as inside
// with the region tolerance given.
bool pointInsideFace(const KvMdFace* face, const KvGePoint3d& point, const KvGeTolerance& tol,
                     double regionTolerance) {
  if (!face->surface) return false;
  KvGePoint2d uv;
  if (!face->surface->isOn(point, uv, tol)) return false;
  return face->classifyUvPoint(uv, regionTolerance) == kMdInside;
}

bool boxHolds(const KvGeExtents3d& box, const KvGePoint3d& point, double widen) {
  for (int32_t i = 0; i < 3; ++i)
    if (!(point[i] >= box.minPoint[i] - widen && point[i] <= box.maxPoint[i] + widen)) return false;
  return true;
}

// Records a and b as coincident in both modifiers, with the surfaces they lie on when those
// differ.
void pairFaces(KvMdBooleanBodyModifier& m0, KvMdBooleanBodyModifier& m1, KvMdFace* a, KvMdFace* b) {
  m0.m_overlapPartners.insert(a) = b;
  m1.m_overlapPartners.insert(b) = a;
  if (a->surface != b->surface) {
    m0.m_coincidentSurfaces.entry(a->surface).insert(b->surface);
    m1.m_coincidentSurfaces.entry(b->surface).insert(a->surface);
  }
}

// The overlap elements of every record of the original face.
KvArray<KvMdIntersectionElement*> elementsOnFace(const KvArray<KvMdOverlapFaceRecord>& records,
                                                 const KvMdFace* face) {
  KvArray<KvMdIntersectionElement*> elements;
  for (const KvMdOverlapFaceRecord& record : records)
    if (record.face == face)
      for (KvMdIntersectionElement* element : record.surfaceElements)
        if (!elements.contains(element)) elements.pushBack(element);
  return elements;
}

bool hasPartner(const KvMdBooleanBodyModifier& modifier, const KvMdFace* face) {
  return modifier.m_overlapPartners.lookup(face) != nullptr;
}

}  // namespace

int32_t KvMdBooleanBodyModifier::restoreOverlaps(KvMdIntersectionGraph*, const KvGeTolerance& tol) {
  TimelineScope scope("restoreOverlaps");
  if (!m_partner) throw KvError(eNullPtr, "no partner modifier");
  KvMdBooleanBodyModifier& m0 = *this;
  KvMdBooleanBodyModifier& m1 = *m_partner;
  const double gap = tol.equalPoint;

  for (KvMdBooleanBodyModifier* m : {&m0, &m1})
    if (m->m_overlapPartners.count() == 0 && m->m_surfaceFaces.size() > 1)
      m->m_overlapPartners = KvMdPtrHashMap(m->m_surfaceFaces.size());
  // Faces on an overlap element that no graph curve split get their record here; split ones
  // got theirs when they were split.
  for (KvMdBooleanBodyModifier* m : {&m0, &m1})
    for (const auto& entry : m->m_surfaceFaces)
      if (entry.value) m->m_overlapFaceRecords.pushBack({entry.value, {entry.value}, {entry.key}});

  if (TimelineTracer::currentThreadBuffer()) {
    char note[48];
    std::snprintf(note, sizeof note, "#sfMap=%d,%d", int(m0.m_surfaceFaces.size()),
                  int(m1.m_surfaceFaces.size()));
    scope.note(note);
  }

  // Topological detection: pieces of faces that lie on a common overlap element.
  for (const KvMdOverlapFaceRecord& record : m0.m_overlapFaceRecords) {
    KvArray<KvMdFace*> candidates;
    for (KvMdIntersectionElement* element : record.surfaceElements)
      for (const KvMdOverlapFaceRecord& other : m1.m_overlapFaceRecords)
        if (other.surfaceElements.contains(element)) candidates.appendArray(other.pieces);
    for (KvMdFace* a : record.pieces) {
      const KvGePoint3d p = innerPointOf(a);
      for (KvMdFace* b : candidates) {
        TimelineScope pairScope("restoreOverlaps:FFTopo");
        noteFacePair(pairScope, a, b);
        if (b->containsPoint(p, tol) != kMdInside) continue;
        pairFaces(m0, m1, a, b);
        // The first element, in creation order, that lies on both original faces. Split faces
        // no longer name their elements in m_surfaceFaces, so the records are asked; and a face
        // on several elements has one record per element, so every record of the two faces
        // counts, not only the one that brought them together: asking only that one would
        // leave a later pairing of the same faces without its element.
        const KvMdOverlapFaceRecord* home = nullptr;
        for (const KvMdOverlapFaceRecord& other : m1.m_overlapFaceRecords)
          if (other.pieces.contains(b)) {
            home = &other;
            break;
          }
        KvMdIntersectionElement* common = nullptr;
        if (home) {
          const KvArray<KvMdIntersectionElement*> onA =
              elementsOnFace(m0.m_overlapFaceRecords, record.face);
          const KvArray<KvMdIntersectionElement*> onB =
              elementsOnFace(m1.m_overlapFaceRecords, home->face);
          for (KvMdIntersectionElement* element : onA)
            if (onB.contains(element) &&
                (!common || kvmdStableOrderOf(element) < kvmdStableOrderOf(common)))
              common = element;
        }
        m0.m_faceSurfaceElements[a] = common;
        m1.m_faceSurfaceElements[b] = common;
        break;
      }
    }
  }
  for (KvMdBooleanBodyModifier* m : {&m0, &m1}) {
    m->m_surfaceFaces.clear();
    m->m_overlapFaceRecords.clear();
  }

  scope.instant("restoreOverlaps: geometric detection starts");

  // Geometric detection: every face pair still unpaired, boxes first, inner points once per
  // face, then the edges: coincident faces are bounded by the same intersection curves.
  std::unordered_map<const KvMdFace*, KvGePoint3d> innerPoints;
  auto cachedInnerPoint = [&innerPoints](const KvMdFace* face) -> const KvGePoint3d& {
    auto found = innerPoints.find(face);
    if (found == innerPoints.end()) found = innerPoints.emplace(face, innerPointOf(face)).first;
    return found->second;
  };
  bool curvesMapped = false;
  KvMdPtrHashMap edgeCurves(1);
  const KvArray<KvMdFace*> faces0 = m0.m_body ? m0.m_body->collectFaces() : KvArray<KvMdFace*>();
  const KvArray<KvMdFace*> faces1 = m1.m_body ? m1.m_body->collectFaces() : KvArray<KvMdFace*>();
  // Every face of the first body meets every face of the second here: the second's partners and
  // boxes are kept beside them, each box taken when the face is first reached, as it always was.
  // Only pairFaces below gives a face of the second body a partner.
  std::vector<char> partnered1(size_t(faces1.length()));
  for (int32_t j = 0; j < faces1.length(); ++j) partnered1[size_t(j)] = hasPartner(m1, faces1[j]);
  std::vector<KvGeExtents3d> boxes1(size_t(faces1.length()));
  std::vector<char> boxed1(size_t(faces1.length()), 0);
  for (KvMdFace* a : faces0) {
    if (hasPartner(m0, a)) continue;
    const KvGeExtents3d boxA = a->getExtents();
    for (int32_t j = 0; j < faces1.length(); ++j) {
      if (partnered1[size_t(j)]) continue;
      KvMdFace* b = faces1[j];
      if (!boxed1[size_t(j)]) {
        boxes1[size_t(j)] = b->getExtents();
        boxed1[size_t(j)] = 1;
      }
      const KvGeExtents3d& boxB = boxes1[size_t(j)];
      if (boxA.isSeparatedFrom(boxB, tol)) continue;
      TimelineScope pairScope("restoreOverlaps:FFGeom");
      noteFacePair(pairScope, a, b);
      const KvGePoint3d& pa = cachedInnerPoint(a);
      if (!boxHolds(boxB, pa, gap) || !pointInsideFace(b, pa, tol, 0.0)) continue;
      const KvGePoint3d& pb = cachedInnerPoint(b);
      if (!boxHolds(boxA, pb, gap) || !pointInsideFace(a, pb, tol, 0.0)) continue;

      const KvArray<KvMdEdge*> edgesA = a->collectEdges();
      const KvArray<KvMdEdge*> edgesB = b->collectEdges();
      if (edgesA.length() != edgesB.length()) continue;
      if (!curvesMapped) {
        m0.m_curveEdges.compact();
        for (const KvMdPtrHashMap::Pair& pair : m0.m_curveEdges.pairs())
          if (pair.value && !edgeCurves.lookup(pair.value))
            edgeCurves.insert(pair.value) = const_cast<void*>(pair.key);
        curvesMapped = true;
      }
      bool bounded = true;
      for (const KvMdEdge* edge : edgesA) {
        const void* curve = edgeCurves.lookup(edge);
        const auto* mate = curve ? static_cast<KvMdEdge*>(m1.m_curveEdges.lookup(curve)) : nullptr;
        if (!mate || !edgesB.contains(const_cast<KvMdEdge*>(mate))) {
          bounded = false;
          break;
        }
      }
      if (!bounded) continue;
      pairFaces(m0, m1, a, b);
      partnered1[size_t(j)] = 1;
    }
  }
  return 0;
}
