#include "KvGiCollideProcImpl.h"

#include <algorithm>
#include <functional>

#include "KvGiConveyorContext.h"

namespace {

void widen(KvGeExtents3d& box, double d) {
  box.minPoint = KvGePoint3d(box.minPoint.x - d, box.minPoint.y - d, box.minPoint.z - d);
  box.maxPoint = KvGePoint3d(box.maxPoint.x + d, box.maxPoint.y + d, box.maxPoint.z + d);
}

}  // namespace

class KvGiCollidePath::Node : public KvGiPathNode {
 public:
  Node(const Node* parent, const Level& level) : parent_(parent), level_(level) {}
  const KvGiPathNode* parent() const override { return parent_; }
  KvGiObjectId persistentDrawableId() const override { return level_.id; }
  const KvGiDrawable* transientDrawable() const override { return level_.transient; }
  intptr_t selectionMarker() const override { return level_.marker; }

 private:
  const Node* parent_;
  Level level_;
};

KvGiCollidePath::KvGiCollidePath() = default;
KvGiCollidePath::~KvGiCollidePath() = default;
KvGiCollidePath::KvGiCollidePath(const KvGiCollidePath& other) : levels_(other.levels_) {}

KvGiCollidePath& KvGiCollidePath::operator=(const KvGiCollidePath& other) {
  if (this != &other) {
    levels_ = other.levels_;
    nodes_.clear();
  }
  return *this;
}

KvGiCollidePath::KvGiCollidePath(const KvGiPathNode* leaf, bool dropMarkers) {
  for (const KvGiPathNode* n = leaf; n; n = n->parent())
    levels_.push_back(
        {n->persistentDrawableId(), n->transientDrawable(), dropMarkers ? 0 : n->selectionMarker()});
  std::reverse(levels_.begin(), levels_.end());
}

bool KvGiCollidePath::operator<(const KvGiCollidePath& other) const {
  if (levels_.size() != other.levels_.size()) return levels_.size() < other.levels_.size();
  const std::less<const void*> before;
  for (size_t i = 0; i < levels_.size(); ++i) {
    const Level& a = levels_[i];
    const Level& b = other.levels_[i];
    if (a.id != b.id) return before(a.id, b.id);
    if (a.marker != b.marker) return a.marker < b.marker;
    if (!a.id && a.transient != b.transient) return before(a.transient, b.transient);
  }
  return false;
}

bool KvGiCollidePath::equalsChain(const KvGiPathNode* leaf, bool dropMarkers) const {
  size_t i = levels_.size();
  for (const KvGiPathNode* n = leaf; n; n = n->parent()) {
    if (i == 0) return false;
    const Level& l = levels_[--i];
    if (l.id != n->persistentDrawableId()) return false;
    if (!l.id && l.transient != n->transientDrawable()) return false;
    if (!dropMarkers && l.marker != n->selectionMarker()) return false;
  }
  return i == 0;
}

bool KvGiCollidePath::parent(KvGiCollidePath& out) const {
  if (levels_.empty()) return false;
  out.levels_ = levels_;
  out.nodes_.clear();
  if (out.levels_.back().marker != 0) {
    out.levels_.back().marker = 0;
    return true;
  }
  if (out.levels_.size() == 1) return false;
  out.levels_.pop_back();
  return true;
}

const KvGiPathNode* KvGiCollidePath::leafNode() const {
  if (nodes_.empty())
    for (const Level& l : levels_)
      nodes_.push_back(std::make_unique<Node>(nodes_.empty() ? nullptr : nodes_.back().get(), l));
  return nodes_.empty() ? nullptr : nodes_.back().get();
}

KvGiCollideProcImpl::KvGiCollideProcImpl() = default;
KvGiCollideProcImpl::~KvGiCollideProcImpl() = default;

void KvGiCollideProcImpl::setReactor(KvGiCollisionReactor* reactor,
                                     const KvGiCollisionSettings* settings) {
  reactor_ = reactor;
  settings_ = settings;
}

void KvGiCollideProcImpl::setDrawContext(KvGiConveyorContext* context) {
  KvGiConveyorNodeImpl<KvGiCollideProc>::setDrawContext(context);
  attachDrawContext(context);
  // Surfaces collide as surfaces whatever the view shows: in a wireframe mode the simplifier
  // would hand shells and meshes on as their edges only, and nothing would ever collide.
  setRenderMode(kSurfaceRenderMode);
}

void KvGiCollideProcImpl::setPhase(int32_t phase) {
  if (phase == phase_) return;
  phase_ = phase;
  if (phase == 0) inputExtents_ = KvGeExtents3d();
  if (phase == 1 && clearance_ > 0 && inputExtents_.isValidExtents())
    widen(inputExtents_, clearance_);
  current_ = nullptr;
}

void KvGiCollideProcImpl::setInputPaths(const KvGiPathNode* const* paths, int32_t count) {
  for (int32_t i = 0; paths && i < count; ++i)
    if (paths[i]) inputPaths_.insert(KvGiCollidePath(paths[i], dropMarkers()));
}

void KvGiCollideProcImpl::setCheckPaths(const KvGiPathNode* const* paths, int32_t count) {
  checkList_ = true;
  for (int32_t i = 0; paths && i < count; ++i)
    if (paths[i]) checkPaths_.insert(KvGiCollidePath(paths[i], dropMarkers()));
}

void KvGiCollideProcImpl::setClearance(double distance) {
  clearance_ = distance;
}

bool KvGiCollideProcImpl::inSet(const std::set<KvGiCollidePath>& set,
                                const KvGiCollidePath& path) {
  if (set.empty()) return false;
  KvGiCollidePath at = path;
  for (;;) {
    if (set.count(at)) return true;
    KvGiCollidePath up;
    if (!at.parent(up)) return false;
    at = up;
  }
}

bool KvGiCollideProcImpl::isDrawableRelevant() const {
  const KvGiConveyorContext* context = drawContext();
  const KvGiPathNode* leaf = context ? context->currentPath() : nullptr;
  if (!leaf || !leaf->persistentDrawableId()) return false;
  if (allAgainstAll_) return true;
  const KvGiCollidePath path(leaf, dropMarkers());
  if (phase_ == 0) return inSet(inputPaths_, path);
  if (inSet(inputPaths_, path)) return false;
  return checkList_ ? inSet(checkPaths_, path) : true;
}

bool KvGiCollideProcImpl::beginGeometry() {
  const KvGiConveyorContext* context = drawContext();
  const KvGiPathNode* leaf = context ? context->currentPath() : nullptr;
  if (current_ && current_->path.equalsChain(leaf, dropMarkers())) return true;
  if (!isDrawableRelevant()) {
    current_ = nullptr;
    return false;
  }
  const KvGiCollidePath path(leaf, dropMarkers());
  Group& group = phase_ == 0 ? input_ : check_;
  const auto it = group.index.find(path);
  if (it != group.index.end()) {
    current_ = group.entries[it->second].get();
    return true;
  }
  group.entries.push_back(std::make_unique<Entry>());
  current_ = group.entries.back().get();
  current_->path = path;
  group.index.emplace(path, group.entries.size() - 1);
  return true;
}

void KvGiCollideProcImpl::triangleOutByIndex(const int32_t indices[3], const KvGeVector3d*) {
  for (int k = 0; k < 3; ++k)
    if (!vertices_ || indices[k] < 0 || indices[k] >= vertexCount_) return;
  // Asked again here: a primitive that reached the simplifier without the gate must not add
  // its triangles to the entry of the drawable drawn before it.
  if (!beginGeometry()) return;
  KvGiTriangleForIntersectTest t;
  t.index = static_cast<int32_t>(current_->triangles.size());
  t.setPoints(vertices_[indices[0]], vertices_[indices[1]], vertices_[indices[2]]);
  if (phase_ == 0) {
    for (const KvGePoint3d& p : t.points) inputExtents_.include(p);
    // A clearance takes the place of the 1e-10 margin: it is far wider than that already.
    widen(t.box, clearance_ > 0 ? clearance_ : 1e-10);
    current_->extents.includeExtents(t.box);
  } else {
    KvGeExtents3d reach = t.box;
    if (clearance_ > 0) widen(reach, clearance_);
    if (reach.isSeparatedFrom(inputExtents_)) return;
    widen(t.box, 1e-10);
    current_->extents.includeExtents(reach);
  }
  current_->triangles.push_back(t);
}

void KvGiCollideProcImpl::polylineOut(int32_t count, const KvGePoint3d* points) {
  if (!extentsOnly_ || phase_ != 0 || !points) return;
  if (!beginGeometry()) return;
  for (int32_t i = 0; i < count; ++i) inputExtents_.include(points[i]);
}

void KvGiCollideProcImpl::plineProc(const KvGiPolyline& polyline, const KvGeMatrix3d* transform,
                                    uint32_t fromIndex, uint32_t segments) {
  if (beginGeometry()) KvGiGeometrySimplifier::plineProc(polyline, transform, fromIndex, segments);
}


void KvGiCollideProcImpl::polygonProc(int32_t count, const KvGePoint3d* points,
                                      const KvGeVector3d* normal, const KvGeVector3d* extrusion) {
  if (beginGeometry()) KvGiGeometrySimplifier::polygonProc(count, points, normal, extrusion);
}

void KvGiCollideProcImpl::meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                                   const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                   const KvGiVertexData* vertexData) {
  if (beginGeometry())
    KvGiGeometrySimplifier::meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
}

void KvGiCollideProcImpl::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                    int32_t faceListSize, const int32_t* faceList,
                                    const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                    const KvGiVertexData* vertexData) {
  if (beginGeometry())
    KvGiGeometrySimplifier::shellProc(vertexCount, vertices, faceListSize, faceList, edgeData,
                                      faceData, vertexData);
}

void KvGiCollideProcImpl::circleProc(const KvGePoint3d& center, double radius,
                                     const KvGeVector3d& normal, const KvGeVector3d* extrusion) {
  if (beginGeometry()) KvGiGeometrySimplifier::circleProc(center, radius, normal, extrusion);
}

void KvGiCollideProcImpl::circle3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                        const KvGePoint3d& p3, const KvGeVector3d* extrusion) {
  if (beginGeometry()) KvGiGeometrySimplifier::circle3ptProc(p1, p2, p3, extrusion);
}

void KvGiCollideProcImpl::circArc3ptProc(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                         const KvGePoint3d& p3, int32_t arcType,
                                         const KvGeVector3d* extrusion) {
  if (beginGeometry()) KvGiGeometrySimplifier::circArc3ptProc(p1, p2, p3, arcType, extrusion);
}

void KvGiCollideProcImpl::circArcProc(const KvGePoint3d& center, double radius,
                                      const KvGeVector3d& normal, const KvGeVector3d& startVector,
                                      double sweepAngle, int32_t arcType,
                                      const KvGeVector3d* extrusion) {
  if (beginGeometry())
    KvGiGeometrySimplifier::circArcProc(center, radius, normal, startVector, sweepAngle, arcType,
                                        extrusion);
}

void KvGiCollideProcImpl::ellipArcProc(const KvGeEllipArc3d& arc, const KvGePoint3d* endPoints,
                                       int32_t arcType, const KvGeVector3d* extrusion) {
  if (beginGeometry()) KvGiGeometrySimplifier::ellipArcProc(arc, endPoints, arcType, extrusion);
}

void KvGiCollideProcImpl::nurbsProc(const KvGeNurbCurve3d& curve) {
  if (beginGeometry()) KvGiGeometrySimplifier::nurbsProc(curve);
}

void KvGiCollideProcImpl::textProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                   const KvGeVector3d& v, const KvChar* characters,
                                   int32_t length, bool raw, const KvGiTextStyle* style,
                                   const KvGeVector3d* extrusion) {
  if (beginGeometry())
    KvGiGeometrySimplifier::textProc(position, u, v, characters, length, raw, style, extrusion);
}

void KvGiCollideProcImpl::textProc2(const KvGePoint3d& position, const KvGeVector3d& u,
                                    const KvGeVector3d& v, const KvChar* characters,
                                    int32_t length, bool raw, const KvGiTextStyle* style,
                                    const KvGeVector3d* extrusion, const KvGePoint3d* extents) {
  if (beginGeometry())
    KvGiGeometrySimplifier::textProc2(position, u, v, characters, length, raw, style, extrusion,
                                      extents);
}

void KvGiCollideProcImpl::shapeProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                    const KvGeVector3d& v, int32_t shapeNumber,
                                    const KvGiTextStyle* style, const KvGeVector3d* extrusion) {
  if (beginGeometry())
    KvGiGeometrySimplifier::shapeProc(position, u, v, shapeNumber, style, extrusion);
}

void KvGiCollideProcImpl::polypointProc(int32_t count, const KvGePoint3d* points,
                                        const KvCmEntityColor* colors,
                                        const KvCmTransparency* transparencies,
                                        const KvGeVector3d* normals,
                                        const KvGeVector3d* extrusions, const intptr_t* markers,
                                        int32_t pointSize) {
  if (beginGeometry())
    KvGiGeometrySimplifier::polypointProc(count, points, colors, transparencies, normals,
                                          extrusions, markers, pointSize);
}

void KvGiCollideProcImpl::rowOfDotsProc(int32_t count, const KvGePoint3d& start,
                                        const KvGeVector3d& step) {
  if (beginGeometry()) KvGiGeometrySimplifier::rowOfDotsProc(count, start, step);
}

void KvGiCollideProcImpl::pointCloudProc(const KvGiPointCloud& cloud,
                                         const KvGiPointCloudFilter* filter) {
  if (beginGeometry()) KvGiGeometrySimplifier::pointCloudProc(cloud, filter);
}

void KvGiCollideProcImpl::xlineProc(const KvGePoint3d&, const KvGePoint3d&) { beginGeometry(); }
void KvGiCollideProcImpl::rayProc(const KvGePoint3d&, const KvGePoint3d&) { beginGeometry(); }
void KvGiCollideProcImpl::xlineProc2(const KvGePoint3d&, const KvGeVector3d&) { beginGeometry(); }
void KvGiCollideProcImpl::rayProc2(const KvGePoint3d&, const KvGeVector3d&) { beginGeometry(); }

void KvGiCollideProcImpl::configure(KvGiCollisionDetector& detector) const {
  detector.options = 0;
  if (settings_) {
    const uint32_t f = settings_->flags;
    if (f & KvGiCollisionSettings::kTouchingIsNotCollision)
      detector.options |= KvGiCollisionDetector::kDeeperThanTolerance;
    if (f & KvGiCollisionSettings::kDistances)
      detector.options |= KvGiCollisionDetector::kRecordValue;
    if (f & KvGiCollisionSettings::kEveryPair)
      detector.options |= KvGiCollisionDetector::kEveryPair;
    if (f & KvGiCollisionSettings::kDetectorTolerance)
      detector.tolerance = KvGeTolerance{settings_->a, settings_->b};
    if (settings_->clearance > settings_->b) detector.setClearance(settings_->clearance);
  }
}

bool KvGiCollideProcImpl::report(KvGiCollisionDetector& detector, int64_t id, const Entry& first,
                                 const Entry& second) const {
  double value = 0;
  if (!reactor_ || !detector.result(id, value)) return false;
  const bool distances =
      settings_ && (settings_->flags & KvGiCollisionSettings::kDistances) != 0;
  const int32_t answer = distances
                             ? reactor_->collided(first.path.leafNode(), second.path.leafNode(), value)
                             : reactor_->collided(first.path.leafNode(), second.path.leafNode());
  return answer != 0;
}

std::vector<KvGiCollideProcImpl::Entry*> KvGiCollideProcImpl::candidatesOf(
    KvGiCollisionDetector& detector, const std::vector<Entry*>& filed, const Entry& probe) {
  detector.clearCandidates();
  std::vector<Entry*> candidates;
  for (Entry* e : filed)
    if (!e->extents.isSeparatedFrom(probe.extents)) {
      detector.addCandidate(e->id);
      candidates.push_back(e);
    }
  return candidates;
}

bool KvGiCollideProcImpl::reportCandidates(KvGiCollisionDetector& detector,
                                           const std::vector<Entry*>& candidates,
                                           const Entry& probe, bool probeFirst) const {
  for (const Entry* e : candidates)
    if (probeFirst ? report(detector, e->id, probe, *e) : report(detector, e->id, *e, probe))
      return true;
  return false;
}

void KvGiCollideProcImpl::finishDetection(KvGiCollisionDetector& detector) {
  detector.clear();
  input_.clear();
  check_.clear();
  current_ = nullptr;
}

void KvGiCollideProcImpl::detect() {
  if (input_.entries.empty()) return;
  if (check_.entries.empty()) {
    if (allAgainstAll_ ||
        (settings_ && (settings_->flags & KvGiCollisionSettings::kWithinInputs)))
      detectWithinInputs();
    return;
  }
  KvGiCollisionDetector detector;
  configure(detector);
  detector.initialize(inputExtents_,
                      static_cast<int32_t>(input_.entries.size() + check_.entries.size()));
  std::vector<Entry*> inputs;
  for (auto& e : input_.entries) {
    if (e->triangles.empty()) continue;
    e->id = detector.addObject(&e->triangles);
    detector.fileObject(e->id);
    inputs.push_back(e.get());
  }
  for (auto& c : check_.entries) {
    if (c->triangles.empty()) continue;
    c->id = detector.addObject(&c->triangles);
    const std::vector<Entry*> candidates = candidatesOf(detector, inputs, *c);
    if (candidates.empty()) continue;
    detector.testObject(c->id);
    if (reportCandidates(detector, candidates, *c, false)) break;
  }
  finishDetection(detector);
}

void KvGiCollideProcImpl::detectWithinInputs() {
  KvGiCollisionDetector detector;
  configure(detector);
  detector.initialize(inputExtents_, static_cast<int32_t>(input_.entries.size()));
  std::vector<Entry*> earlier;
  for (auto& e : input_.entries) {
    if (e->triangles.empty()) continue;
    e->id = detector.addObject(&e->triangles);
    if (earlier.empty()) {
      detector.fileObject(e->id);
      earlier.push_back(e.get());
      continue;
    }
    const std::vector<Entry*> candidates = candidatesOf(detector, earlier, *e);
    if (candidates.empty())
      detector.fileObject(e->id);
    else
      detector.testObject(e->id);
    earlier.push_back(e.get());
    if (reportCandidates(detector, candidates, *e, true)) break;
  }
  finishDetection(detector);
}

namespace {

KvRxObjectPtr constructCollideProc() { return KvRxObjectImpl<KvGiCollideProcImpl>::createObject(); }

}  // namespace

void kvgiInstallCollideProc() {
  if (KvRxClass* c = KvGiCollideProc::staticClass()) c->assignConstructor(&constructCollideProc);
}
