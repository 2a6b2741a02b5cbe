#include "KvMdIntersectionGraphValidator.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "KvMdIntersectionElements.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdTopology.h"
#include "KvMdVicinitySectors.h"

namespace {

// The directions two sectors of the two sides predict.
struct Prediction {
  KvMdFace* face0 = nullptr;
  KvMdFace* face1 = nullptr;
  KvArray<KvGeVector3d> directions;
  KvArray<bool> onBoundary;
};

bool isEdgeGenerated(const KvMdIntersectionCurve& curve) {
  return curve.typeLetterOf(0) == 'E' || curve.typeLetterOf(1) == 'E';
}

bool excusedByTangency(const KvMdIntersectionCurve& curve,
                       const std::vector<std::pair<KvMdFace*, KvMdFace*>>& tangentPairs) {
  const KvArray<KvMdFace*> faces0 = kvmdGeneratorFaces(curve, 0);
  const KvArray<KvMdFace*> faces1 = kvmdGeneratorFaces(curve, 1);
  for (KvMdFace* f0 : faces0)
    for (KvMdFace* f1 : faces1)
      if (std::find(tangentPairs.begin(), tangentPairs.end(), std::make_pair(f0, f1)) !=
          tangentPairs.end())
        return true;
  return false;
}

}  // namespace

void KvMdIntersectionGraphValidator::checkPointVicinity() {
  const KvMdIntersectionGraph& graph = *graph_;
  const KvGeTolerance vicinityTol{0.005, options_.tol3d.equalPoint};
  for (int32_t i = 0; i < graph.pointElementCount(); ++i) {
    KvMdIntersectionPoint* p = graph.pointElement(i);
    KvArray<KvMdVicinitySector> sectors0, sectors1;
    if (!collectVicinitySectors(*p, sectors0, sectors1, options_.tol3d)) continue;

    std::vector<KvGeVector3d> directions;
    std::vector<KvMdIntersectionCurve*> curves;
    for (int32_t k = 0; k < p->incident.length(); ++k) {
      KvMdIntersectionElement* element = p->incident[k];
      if (!element || element->kind() != 'c') continue;
      if (std::find(p->incident.begin(), p->incident.begin() + k, element) !=
          p->incident.begin() + k)
        continue;
      auto* curve = static_cast<KvMdIntersectionCurve*>(element);
      for (const KvGeVector3d& d : curveDirectionsAtPoint(*curve, *p)) {
        directions.push_back(d);
        curves.push_back(curve);
      }
    }

    std::vector<std::pair<KvMdFace*, KvMdFace*>> tangentPairs;
    std::vector<Prediction> predictions;
    for (const KvMdVicinitySector& a : sectors0)
      for (const KvMdVicinitySector& b : sectors1) {
        Prediction t;
        t.face0 = a.face;
        t.face1 = b.face;
        bool tangent = false;
        const bool crossed =
            kvmdIntersectSectors(a, b, vicinityTol, t.directions, t.onBoundary, tangent);
        if (tangent)
          tangentPairs.emplace_back(a.face, b.face);
        else if (crossed)
          predictions.push_back(t);
      }

    std::vector<std::pair<int32_t, int32_t>> matches(directions.size(), {-1, -1});
    for (size_t t = 0; t < predictions.size(); ++t) {
      const Prediction& prediction = predictions[t];
      for (int32_t w = 0; w < prediction.directions.length(); ++w) {
        const KvGeVector3d& predicted = prediction.directions[w];
        bool matched = false;
        for (size_t k = 0; k < directions.size(); ++k) {
          if (!kvmdElementOnFacePair(*curves[k], prediction.face0, prediction.face1)) continue;
          const double x = predicted.angleBetween(directions[k]);
          if (x < 0.005 || (x < 0.1 && isEdgeGenerated(*curves[k]))) {
            matches[k] = {int32_t(t), w};
            matched = true;
            break;
          }
        }
        if (!prediction.onBoundary[w] && !matched)
          report({p}, "p%d vicinity: missed intersection curve in direction [%0.3lf %0.3lf %0.3lf]",
                 i, predicted.x, predicted.y, predicted.z);
      }
    }

    for (size_t k = 0; k < directions.size(); ++k) {
      if (matches[k].first >= 0) continue;
      if (excusedByTangency(*curves[k], tangentPairs)) continue;
      report({p, curves[k]},
             "p%d vicinity: intersection curve %d has unexpected direction [%0.3lf %0.3lf %0.3lf]",
             i, curves[k]->elemId, directions[k].x, directions[k].y, directions[k].z);
    }
  }
}
