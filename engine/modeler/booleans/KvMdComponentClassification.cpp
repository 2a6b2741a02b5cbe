#include <cstdio>

#include "KvError.h"
#include "KvGeSurface.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"
#include "KvMdFaceComponents.h"
#include "KvMdFaceQueries.h"
#include "KvMdInnerPointGenerator.h"
#include "KvMdTopology.h"
#include "KvTimelineTracer.h"

namespace {

constexpr KvGeTolerance kInnerPointTolerance{1e-10, 1e-10};

// Ids in trace notes are cut to the index within their kind.
int32_t noteId(const KvMdTopology* element) { return element->id % 100000; }

// One component's votes. The loop over its faces or boundary edges may stop once the votes that
// succeeded lean one way and outnumber those that failed.
struct Votes {
  int32_t inside = 0;
  int32_t outside = 0;
  int32_t failed = 0;
  bool settled() const { return inside != outside && failed < inside + outside; }
};

// Whether the face and its coincident face point the same way at a point inside the face.
bool pointsTheSameWay(KvMdFace* face, KvMdFace* coincident, const KvGeTolerance& tol) {
  KvGePoint2d uv;
  if (!kvmdFaceInnerPoint(face, uv, nullptr, nullptr, kInnerPointTolerance))
    throw KvError(eGeneralModelingFailure, "Inner params generation failed");
  const KvGePoint3d point = face->surface->evalPoint(uv);
  const KvGePoint2d otherUv = coincident->surface->paramOf(point, tol);
  KvGePoint3d at;
  KvGeVector3d normal, otherNormal;
  kvmdFaceNormalAt(face, uv, 1, at, normal);
  kvmdFaceNormalAt(coincident, otherUv, 1, at, otherNormal);
  return normal.dotProduct(otherNormal) > 0.0;
}

// Each boundary edge votes through the face of the component at it, classified against the
// other body's faces around the other body's edge on the same intersection curve.
void voteAtBoundaryEdges(KvMdBooleanBodyModifier& modifier, const KvMdFaceComponent& component,
                         const KvGeTolerance& tol, Votes& votes) {
  for (KvMdEdge* edge : component.boundaryEdges) {
    // An edge without a curve is entered without one, as a key the selection then finds.
    void*& curve = modifier.m_edgeCurves.insert(edge);
    auto* own = curve ? modifier.m_curveEdges.lookupAs<KvMdEdge>(curve) : nullptr;
    auto* other = curve ? modifier.m_partner->m_curveEdges.lookupAs<KvMdEdge>(curve) : nullptr;
    if (!own || !other) {
      ++votes.failed;
      continue;
    }
    const KvArray<KvMdFace*> around = own->collectFaces();
    KvMdFace* face = nullptr;
    for (KvMdFace* candidate : component.faces)
      if (around.contains(candidate)) {
        face = candidate;
        break;
      }
    if (!face) {
      ++votes.failed;
      continue;
    }
    bool inside = false;
    if (!kvmdClassifyFaceAtEdge(face, other, tol, inside))
      ++votes.failed;
    else if (inside)
      ++votes.inside;
    else
      ++votes.outside;
    if (votes.settled()) return;
  }
}

// Each face votes with a point inside it that is not on the other body's boundary, classified
// against the other body; a point on the boundary counts as inside.
void voteWithInnerPoints(KvMdBody* other, const KvMdFaceComponent& component,
                         const KvGeTolerance& tol, Votes& votes) {
  for (KvMdFace* face : component.faces) {
    try {
      KvGePoint2d uv;
      KvMdRejectPointContext context{other, face, tol};
      bool found =
          kvmdFaceInnerPoint(face, uv, kvmdRejectPointOnOtherBody, &context, kInnerPointTolerance);
      if (!found) {
        context.tolerance = kInnerPointTolerance;
        found = kvmdFaceInnerPoint(face, uv, kvmdRejectPointOnOtherBody, &context,
                                   kInnerPointTolerance);
      }
      if (!found) throw KvError(eGeneralModelingFailure, "Inner params generation failed");
      const KvGePoint3d point = face->surface->evalPoint(uv);
      if (other->classifyPoint(point, kInnerPointTolerance) == kMdOutside)
        ++votes.outside;
      else
        ++votes.inside;
    } catch (...) {
      ++votes.failed;
    }
    if (votes.settled()) return;
  }
}

}  // namespace

bool kvmdRejectPointOnOtherBody(const KvGePoint2d& uv, void* context) {
  const auto* c = static_cast<const KvMdRejectPointContext*>(context);
  return !c->otherBody->isPointOnBoundary(c->face->surface->evalPoint(uv), c->tolerance);
}

bool KvMdBooleanBodyModifier::isIncompleteInput() const {
  const KvMdBooleanSettings& settings = m_boolean->settings();
  if (!settings.allowIncomplete) return false;
  if (settings.mode != 0 && !(settings.mode == 4 && m_bodyIndex == 1)) return false;
  return !m_body->collectFaces().isEmpty() && m_body->collectFreeEdges().isEmpty() &&
         m_body->collectFreeVertices().isEmpty() && !m_body->getLaminaEdges().isEmpty();
}

void KvMdBooleanBodyModifier::classifyComponents(bool thisSolid, bool partnerSolid) {
  const KvMdBooleanSettings& settings = m_boolean->settings();
  const int32_t mode = settings.mode;
  const KvGeTolerance tol = settings.tolerance;
  const bool incomplete = isIncompleteInput();
  const bool tracing = TimelineTracer::currentThreadBuffer() != nullptr;
  char note[64];
  for (int32_t c = 0; c < m_shellComponents.length(); ++c) {
    KvMdFaceComponent& component = m_shellComponents.writableAt(c);
    KvMdFace* first = component.faces.checkedAt(0);
    // Outside mode 0 a solid meets a sheet: the selection keeps nothing of the solid and needs
    // no geometry to tell the sheet's overlap faces.
    if (mode != 0 && thisSolid && !partnerSolid) {
      component.state = false;
      continue;
    }
    if (component.partner && mode != 0 && partnerSolid && !thisSolid) {
      component.state = true;
      continue;
    }
    if (component.partner) {
      TimelineScope scope("classComp:overlap");
      if (tracing) {
        std::snprintf(note, sizeof note, "C%d:F%d vs F%d", int(c), int(noteId(first)),
                      int(noteId(component.partner)));
        scope.note(note);
      }
      component.state = pointsTheSameWay(first, component.partner, tol);
      continue;
    }
    Votes votes;
    const bool local = incomplete && !component.boundaryEdges.isEmpty();
    {
      TimelineScope scope(local ? "classComp:disjLocal" : "classComp:disjGlobal");
      if (tracing) {
        std::snprintf(note, sizeof note, "C%d:F%d", int(c), int(noteId(first)));
        scope.note(note);
      }
      if (local)
        voteAtBoundaryEdges(*this, component, tol, votes);
      else
        voteWithInnerPoints(m_partner->m_body, component, tol, votes);
    }
    // Without one vote that succeeded nothing is known about the component; calling it outside
    // would keep or drop its faces on no evidence.
    if (votes.inside == 0 && votes.outside == 0)
      throw KvError(eGeneralModelingFailure, "No vote classifies the shell component");
    component.state = votes.inside > votes.outside;
  }
}
