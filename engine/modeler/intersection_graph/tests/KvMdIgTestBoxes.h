#ifndef KV_MD_IG_TEST_BOXES_H
#define KV_MD_IG_TEST_BOXES_H

// Box bodies whose topologies the intersection graph's tests generate elements with, looked up
// by the corners they touch.

#include <cmath>
#include <memory>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace kvmdigtest {

struct Box {
  std::unique_ptr<KvMdBody> body;
  KvArray<KvMdFace*> faces;
  KvArray<KvMdEdge*> edges;
  KvArray<KvMdVertex*> vertices;

  explicit Box(double a = 1.0, double b = 1.0, double c = 1.0)
      : body(kvmdtest::makeBox(a, b, c)),
        faces(body->collectFaces()),
        edges(body->collectEdges()),
        vertices(body->collectVertices()) {}

  KvMdVertex* vertexAt(const KvGePoint3d& p) const {
    for (KvMdVertex* v : vertices)
      if (v->point.distanceTo(p) < 1e-9) return v;
    return nullptr;
  }
  KvMdEdge* edgeBetween(const KvGePoint3d& p, const KvGePoint3d& q) const {
    const KvMdVertex* a = vertexAt(p);
    const KvMdVertex* b = vertexAt(q);
    for (KvMdEdge* e : edges)
      if ((e->start == a && e->end == b) || (e->start == b && e->end == a)) return e;
    return nullptr;
  }
  // The face whose corners all lie on the plane coordinate axis = value.
  KvMdFace* faceOn(int axis, double value) const {
    for (KvMdFace* f : faces) {
      bool all = true;
      for (const KvMdVertex* v : f->collectVertices())
        all = all && std::abs((axis == 0   ? v->point.x
                               : axis == 1 ? v->point.y
                                           : v->point.z) -
                              value) < 1e-9;
      if (all) return f;
    }
    return nullptr;
  }
};

}  // namespace kvmdigtest

#endif  // KV_MD_IG_TEST_BOXES_H
