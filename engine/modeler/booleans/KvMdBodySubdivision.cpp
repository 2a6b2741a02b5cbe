// Subdivision of one input of a boolean along the intersection graph: graph points become
// vertices, graph curves edges, and the edges and faces they cross are split into pieces.

#include <limits>

#include "KvGeCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdIntersectionElements.h"
#include "KvMdTopology.h"

void KvMdBooleanBodyModifier::assignCurvesToPieces(KvArray<KvMdIntersectionElement*>& curves,
                                                   KvMdEdge* edge, const KvArray<KvMdEdge*>& pieces,
                                                   const KvGeTolerance& tol) {
  if (curves.isEmpty() || !edge || !edge->curve3d || pieces.isEmpty()) return;
  KvArray<KvMdIntersectionElement*> onEdge;
  for (KvMdIntersectionElement* element : curves)
    if (element && element->kind() == 'c' &&
        (element->generatorOf(0) == edge || element->generatorOf(1) == edge))
      onEdge.pushBack(element);
  for (KvMdIntersectionElement* element : onEdge) {
    const auto* curve = static_cast<const KvMdIntersectionCurve*>(element);
    if (!curve->curve3d) continue;
    const KvGePoint3d middle = curve->curve3d->evalPoint(0.5 * (curve->range[0] + curve->range[1]));
    KvMdEdge* nearest = nullptr;
    double best = std::numeric_limits<double>::max();
    for (KvMdEdge* piece : pieces) {
      const double t = edge->curve3d->paramOf(middle, piece->domain, tol);
      const double distance = edge->curve3d->evalPoint(t).distanceTo(middle);
      // Strictly smaller: the first piece wins a tie.
      if (distance < best) {
        best = distance;
        nearest = piece;
      }
    }
    if (!nearest) nearest = pieces[0];
    m_curveEdges.insert(static_cast<const KvMdIntersectionElement*>(element)) = nearest;
    curves.remove(element);
  }
}
