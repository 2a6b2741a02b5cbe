#include "KvMdSeamlessFaces.h"

#include <cmath>

#include "KvArray.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeSurface.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"
#include "KvMdBodyProcessor.h"
#include "KvMdBodyStorage.h"
#include "KvMdCoedgeProcessor.h"
#include "KvMdFaceRegionAssembler.h"
#include "KvMdTopology.h"

namespace {

constexpr double kUnbounded = 1e100;

double lowerOf(const KvGeParamInterval& range) {
  return range.boundedBelow ? range.lowerBound : -kUnbounded;
}
double upperOf(const KvGeParamInterval& range) {
  return range.boundedAbove ? range.upperBound : kUnbounded;
}

bool onBody(const KvMdTopology* element, const KvMdBody* body) {
  return element && element->isAttachedToBody() && element->body() == body;
}

}  // namespace

bool kvmdRangeInsideEnvelope(const KvGeParamInterval& face, const KvGeParamInterval& envelope,
                             bool nurbs) {
  const double eLower = lowerOf(envelope), eUpper = upperOf(envelope);
  double fLower = lowerOf(face), fUpper = upperOf(face);
  const double slack = 0.01 * (eUpper - eLower);
  // Only closed directions are asked about, whose envelope spans one period. A face's
  // parameter range may lie a whole number of periods away from the envelope (its coedges
  // carry period shifts): half a cylinder over [-pi, 0] against [0, 2 pi] is the half over
  // [pi, 2 pi], not a face around the whole period. The range is moved by whole periods so that
  // its start lies in the envelope's window first. NURBS ranges stay as they are: for them
  // reaching over an end is the very thing asked.
  const double period = eUpper - eLower;
  if (!nurbs && envelope.isBounded() && face.isBounded() && period > 0.0 && std::isfinite(fLower) &&
      std::isfinite(fUpper)) {
    const double turns = std::floor((fLower - (eLower - slack)) / period);
    if (turns != 0.0 && std::isfinite(turns)) {
      fLower -= turns * period;
      fUpper -= turns * period;
    }
  }
  if (!(fLower >= eLower - slack && fUpper <= eUpper + slack)) return false;
  return nurbs || fUpper - fLower < eUpper - eLower - slack;
}

bool kvmdSeamCandidateSurface(const KvGeSurface& surface, bool closedOnly) {
  if (surface.isOfKind(kSphere) || surface.isOfKind(kCylinder) || surface.isOfKind(kTorus) ||
      surface.isOfKind(kCone) || surface.isOfKind(kEllipCone) || surface.isOfKind(kEllipCylinder))
    return true;
  return !closedOnly && surface.isOfKind(kNurbSurface);
}

bool kvmdTorusTouchesAxis(const KvGeSurface& surface) {
  if (!surface.isOfKind(kTorus)) return false;
  const auto& torus = static_cast<const KvGeTorus&>(surface);
  return std::fabs(torus.minorRadius()) + 1e-10 > torus.majorRadius();
}

bool kvmdComputeSeamless(KvMdFace& face, const KvGeTolerance& tol, bool closedOnly) {
  const KvGeSurface* surface = face.surface;
  if (!surface || !kvmdSeamCandidateSurface(*surface, closedOnly)) return false;
  const bool closedU = surface->isClosedInU(tol);
  const bool closedV = surface->isClosedInV(tol);
  if (!closedU && !closedV) return false;
  // The tube of such a torus meets itself on the axis; only the turn about the axis (v) is a
  // period of the surface there.
  if (kvmdTorusTouchesAxis(*surface) && !closedV) return false;
  if (closedOnly) return true;

  KvGeUvBox envelope;
  surface->getEnvelope(envelope);
  const bool nurbs = surface->isOfKind(kNurbSurface);
  KvGeUvBox box;
  if (nurbs) {
    box = face.getUvBox();
  } else {
    // The box of a face that wraps around is found in model space, which only a seamless face
    // asks for; a face taken as bounded by its loops alone would never look wrapped.
    const bool was = face.seamless;
    face.seamless = true;
    KvMdFaceRegionAssembler(&face).invalidate(kMdFaceCacheUvBox);
    box = face.getUvBox();
    face.seamless = was;
    if (!was) KvMdFaceRegionAssembler(&face).invalidate(kMdFaceCacheUvBox);
  }
  if (closedU && !kvmdRangeInsideEnvelope(box.u, envelope.u, nurbs)) return true;
  if (closedV && !kvmdRangeInsideEnvelope(box.v, envelope.v, nurbs)) return true;
  return false;
}

void kvmdUpdateSeamless(KvMdBody& body, bool nurbsFaces) {
  if (!body.storage) return;
  KvArray<KvMdFace*>& faces = body.storage->faces;
  for (int32_t i = 0; i < faces.length(); ++i) {
    KvMdFace* face = faces[i];
    if (!onBody(face, &body) || !face->surface) continue;
    if (face->surface->isOfKind(kNurbSurface) != nurbsFaces) continue;
    const bool seamless = kvmdComputeSeamless(*face, kvgeDefaultTolerance, false);
    if (seamless == face->seamless) continue;
    face->seamless = seamless;
    // The parameter box of a seamless face is found another way.
    KvMdFaceRegionAssembler(face).invalidate(kMdFaceCacheUvBox);
  }
}

bool kvmdBoxesApart(const KvGeExtents3d& a, const KvGeExtents3d& b, double tol) {
  for (int32_t axis = 0; axis < 3; ++axis) {
    if (b.minPoint[axis] - tol > a.maxPoint[axis]) return true;
    if (b.maxPoint[axis] + tol < a.minPoint[axis]) return true;
  }
  return false;
}

KvResult kvmdBreakPeriodicEdges(KvMdBodyProcessor& processor) {
  KvMdBody* body = processor.body;
  if (!body || !body->storage) return eOk;
  KvMdCoedgeProcessor splitter;
  splitter.setBody(body).setTolerance(processor.settings.tolerance);
  // The pieces join the array as they are made; only the edges there before are looked at.
  KvArray<KvMdEdge*>& edges = body->storage->edges;
  const int32_t count = edges.length();
  for (int32_t i = 0; i < count; ++i) {
    KvMdEdge* edge = edges[i];
    if (!onBody(edge, body) || !edge->isClosed() || !edge->curve3d) continue;
    if (!edge->domain.isBounded()) continue;
    const double t = 0.5 * (edge->domain.lowerBound + edge->domain.upperBound);
    KvMdEdgeSplitList splits;
    splitter.addSplitVertexAt(edge, t, edge->curve3d->evalPoint(t), splits);
    KvMdCoedgeProcessor::sortSplitPoints(splits);
    splitter.splitEdge(edge, splits, true);
  }
  return eOk;
}
