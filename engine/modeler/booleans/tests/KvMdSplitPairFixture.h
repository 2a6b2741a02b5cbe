#ifndef KV_MD_SPLIT_PAIR_FIXTURE_H
#define KV_MD_SPLIT_PAIR_FIXTURE_H

// Two bodies as subdivision leaves them, made by hand for the component stages: their faces are
// already cut where the other body's surface meets them, each common edge stands for a graph
// curve and each common vertex for a graph point, and coincident faces can be paired as
// overlaps. The graph elements are stand-ins owned by the fixture; the stages only key their
// maps with them.

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"
#include "KvMdCheckingServices.h"
#include "KvMdIntersectionElements.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvTimelineTracer.h"

namespace kvmdsplitpair {

using kvmdtest::PolygonFace;

inline bool samePoint(const KvGePoint3d& a, const KvGePoint3d& b) { return a.distanceTo(b) < 1e-9; }

// The average of the face's loop corners (inside a convex face).
inline KvGePoint3d faceCentre(const KvMdFace* face) {
  double x = 0, y = 0, z = 0;
  int n = 0;
  for (const KvMdLoop* loop : face->loops)
    for (const KvMdCoedge* coedge : loop->coedges) {
      const KvGePoint3d& p = coedge->edge->start->point;
      x += p.x, y += p.y, z += p.z, ++n;
    }
  return KvGePoint3d(x / n, y / n, z / n);
}

inline KvMdEdge* edgeBetween(const KvMdBody& body, const KvGePoint3d& a, const KvGePoint3d& b) {
  for (KvMdEdge* edge : body.collectEdges()) {
    const KvGePoint3d& s = edge->start->point;
    const KvGePoint3d& e = edge->end->point;
    if ((samePoint(s, a) && samePoint(e, b)) || (samePoint(s, b) && samePoint(e, a))) return edge;
  }
  return nullptr;
}

inline KvMdVertex* vertexAt(const KvMdBody& body, const KvGePoint3d& p) {
  for (KvMdVertex* vertex : body.collectVertices())
    if (samePoint(vertex->point, p)) return vertex;
  return nullptr;
}

struct Segment {
  KvGePoint3d a, b;
};

// The box [0, 2]^3 split where [1, 3]^3 cuts it: its faces on x = 2, y = 2 and z = 2 each in an
// L and the corner square [1, 2]^2 that lies in the other box. Mirrored, the box [1, 3]^3 split
// where [0, 2]^3 cuts it (the point reflection through (1.5, 1.5, 1.5)).
inline std::vector<PolygonFace> cornerSplitBoxFaces(bool mirrored) {
  auto place = [&](int axis, double level, double a, double b) {
    double p[3];
    p[axis] = level;
    p[(axis + 1) % 3] = a;
    p[(axis + 2) % 3] = b;
    const KvGePoint3d q(p[0], p[1], p[2]);
    return mirrored ? KvGePoint3d(3 - q.x, 3 - q.y, 3 - q.z) : q;
  };
  auto normal = [&](int axis, double sign) {
    double n[3] = {0, 0, 0};
    n[axis] = mirrored ? -sign : sign;
    return KvGeVector3d(n[0], n[1], n[2]);
  };
  std::vector<PolygonFace> faces;
  for (int axis = 0; axis < 3; ++axis)
    faces.push_back({normal(axis, -1),
                     {{place(axis, 0, 0, 0), place(axis, 0, 2, 0), place(axis, 0, 2, 2),
                       place(axis, 0, 0, 2)}}});
  for (int axis = 0; axis < 3; ++axis) {
    faces.push_back({normal(axis, 1),
                     {{place(axis, 2, 0, 0), place(axis, 2, 2, 0), place(axis, 2, 2, 1),
                       place(axis, 2, 1, 1), place(axis, 2, 1, 2), place(axis, 2, 0, 2)}}});
    faces.push_back({normal(axis, 1),
                     {{place(axis, 2, 1, 1), place(axis, 2, 2, 1), place(axis, 2, 2, 2),
                       place(axis, 2, 1, 2)}}});
  }
  return faces;
}

// Two split bodies with their modifiers bound to each other and to a boolean of the given
// settings.
class SplitPair {
 public:
  // Without segments, every pair of edges of the two bodies with the same ends is a graph curve;
  // every pair of vertices at one point is a graph point. With overlaps, faces of the two bodies
  // with the same centre are paired as coincident.
  SplitPair(std::vector<std::vector<PolygonFace>> shells0,
            std::vector<std::vector<PolygonFace>> shells1, const KvMdBooleanSettings& settings,
            bool overlaps, const std::vector<Segment>* segments = nullptr)
      : boolean_(settings) {
    kvmdInstallCheckingServices();
    bodies_[0] = kvmdtest::makePolygonBody(shells0);
    bodies_[1] = kvmdtest::makePolygonBody(shells1);
    for (int i = 0; i < 2; ++i)
      modifiers_[i] = std::make_unique<KvMdBooleanBodyModifier>(nullptr);
    for (int i = 0; i < 2; ++i)
      modifiers_[i]->setInput(i, bodies_[i].get(), nullptr, modifiers_[1 - i].get(), &boolean_);
    std::vector<Segment> common;
    if (segments) {
      common = *segments;
    } else {
      for (const KvMdEdge* edge : bodies_[0]->collectEdges())
        if (edgeBetween(*bodies_[1], edge->start->point, edge->end->point))
          common.push_back({edge->start->point, edge->end->point});
    }
    for (const Segment& s : common) {
      auto curve = std::make_unique<KvMdIntersectionCurve>();
      curve->elemType[0] = 'c';
      curve->elemId = int32_t(curves_.size());
      for (int i = 0; i < 2; ++i)
        if (KvMdEdge* edge = edgeBetween(*bodies_[i], s.a, s.b))
          modifiers_[i]->m_curveEdges.insert(curve.get()) = edge;
      curves_.push_back(std::move(curve));
    }
    for (KvMdVertex* vertex : bodies_[0]->collectVertices()) {
      KvMdVertex* other = vertexAt(*bodies_[1], vertex->point);
      if (!other) continue;
      auto point = std::make_unique<KvMdIntersectionPoint>();
      point->elemType[0] = 'p';
      point->elemId = int32_t(points_.size());
      point->position = vertex->point;
      modifiers_[0]->m_pointVertices.insert(point.get()) = vertex;
      modifiers_[1]->m_pointVertices.insert(point.get()) = other;
      points_.push_back(std::move(point));
    }
    if (overlaps)
      for (KvMdFace* face : bodies_[0]->collectFaces())
        for (KvMdFace* other : bodies_[1]->collectFaces())
          if (samePoint(faceCentre(face), faceCentre(other))) {
            modifiers_[0]->m_overlapPartners.insert(face) = other;
            modifiers_[1]->m_overlapPartners.insert(other) = face;
          }
  }
  SplitPair(std::vector<PolygonFace> faces0, std::vector<PolygonFace> faces1,
            const KvMdBooleanSettings& settings, bool overlaps,
            const std::vector<Segment>* segments = nullptr)
      : SplitPair(std::vector<std::vector<PolygonFace>>{std::move(faces0)},
                  std::vector<std::vector<PolygonFace>>{std::move(faces1)}, settings, overlaps,
                  segments) {}

  KvMdBody& body(int i) { return *bodies_[i]; }
  KvMdBooleanBodyModifier& modifier(int i) { return *modifiers_[i]; }
  int32_t curveCount() const { return int32_t(curves_.size()); }

  // The stages of a boolean of two solids up to the transition data, in the driver's order.
  void findComponents() {
    modifiers_[0]->findShellComponents();
    modifiers_[1]->findShellComponents();
  }
  void select(int32_t operation) {
    for (int i = 0; i < 2; ++i)
      modifiers_[i]->filterShellComponents(operation);
    for (int i = 0; i < 2; ++i)
      modifiers_[i]->prepareTransitionCoedges();
  }
  void prepareTransitions() {
    for (int i = 0; i < 2; ++i)
      modifiers_[i]->prepareTransitionData();
  }

  // Whether the edge lies along one of the graph curves of its body.
  bool onCurve(int i, const KvMdEdge* edge) const {
    for (const KvMdPtrHashMap::Pair& pair : modifiers_[i]->m_curveEdges.pairs())
      if (pair.value == edge) return true;
    return false;
  }

 private:
  KvMdBooleanImpl boolean_;
  std::unique_ptr<KvMdBody> bodies_[2];
  std::vector<std::unique_ptr<KvMdIntersectionCurve>> curves_;
  std::vector<std::unique_ptr<KvMdIntersectionPoint>> points_;
  std::unique_ptr<KvMdBooleanBodyModifier> modifiers_[2];
};

// A solid boolean's settings.
inline KvMdBooleanSettings solidSettings() { return KvMdBooleanSettings(); }

inline bool strictlyInsideBox(const KvGePoint3d& p, const KvGePoint3d& lo, const KvGePoint3d& hi) {
  return p.x > lo.x && p.y > lo.y && p.z > lo.z && p.x < hi.x && p.y < hi.y && p.z < hi.z;
}

// Installs a trace buffer on the thread for its lifetime.
struct TraceCapture {
  TimelineTracer::Buffer buffer;
  TimelineTracer::Buffer* previous = TimelineTracer::setCurrentThreadBuffer(&buffer);
  ~TraceCapture() { TimelineTracer::setCurrentThreadBuffer(previous); }

  // How many scopes of that name began and how many of them ended.
  std::pair<int, int> scopes(const std::string& name) const {
    std::set<uint32_t> ids;
    int ends = 0;
    const auto records = buffer.records();
    for (const auto& r : records)
      if (r.tag == TimelineTracer::Buffer::kBeginTag && r.text == name) ids.insert(r.id);
    for (const auto& r : records)
      if (r.tag == TimelineTracer::Buffer::kEndTag && ids.count(r.id)) ++ends;
    return {int(ids.size()), ends};
  }
  // The notes of the scopes of that name, in order.
  std::vector<std::string> notes(const std::string& name) const {
    std::set<uint32_t> ids;
    std::vector<std::string> texts;
    for (const auto& r : buffer.records()) {
      if (r.tag == TimelineTracer::Buffer::kBeginTag && r.text == name) ids.insert(r.id);
      if (r.tag == TimelineTracer::Buffer::kNoteTag && ids.count(r.id)) texts.push_back(r.text);
    }
    return texts;
  }
};

}  // namespace kvmdsplitpair

#endif  // KV_MD_SPLIT_PAIR_FIXTURE_H
