#include "KvGiHLRemoverImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <tuple>

#include "KvGiConveyorContext.h"
#include "KvGiPathNode.h"
#include "KvGiSubEntityTraits.h"

namespace {

// Node limits and tolerance of the triangle index; flags 0: three-dimensional, no locking (the
// index is only read while segments are cut).
constexpr uint32_t kIndexDepthLimit = 30;
constexpr uint32_t kIndexLeafCapacity = 30;
constexpr double kIndexTolerance = 1e-10;
// A triangle narrower than this in x or y is edge-on to the view and hides nothing.
constexpr double kEdgeOnExtent = 1e-10;

// Fill type "never".
constexpr int32_t kFillNever = 2;

intptr_t encodePlotStyle(int32_t nameType, KvGiObjectId id) {
  if (nameType == 2) return 0;
  if (nameType == 3) return reinterpret_cast<intptr_t>(id);
  return ~intptr_t(nameType);
}

void decodePlotStyle(intptr_t value, int32_t& nameType, KvGiObjectId& id) {
  id = nullptr;
  if (value == 0) {
    nameType = 2;
  } else if (value == -1 || value == -2 || value == -3) {
    nameType = int32_t(~value);
  } else {
    nameType = 3;
    id = reinterpret_cast<KvGiObjectId>(value);
  }
}

// The order of the traits records: visible colour, lineweight, selection marker, plot style,
// hidden colour.
auto traitsKey(const KvGiHLRemoverImpl::LineTraitsRecord& r) {
  return std::make_tuple(r.visibleColor.color(), r.lineWeight, r.selectionMarker,
                         uint64_t(r.plotStyle), r.hiddenColor.color());
}

// The query region of one segment: every triangle whose box is not wholly beside the segment's
// box in x or y, nor wholly behind it in z.
class OverLineSeg : public KvSiShape {
 public:
  OverLineSeg(const KvGeExtents3d& box, bool zInverted) : box_(box), zInverted_(zInverted) {}
  bool enclosesBox(const KvGeExtents3d&, bool, const KvGeTolerance&) const override {
    return false;
  }
  bool touchesBox(const KvGeExtents3d& b, bool, const KvGeTolerance&) const override {
    const double t = kIndexTolerance;
    const KvGePoint3d& lo = box_.minPoint;
    const KvGePoint3d& hi = box_.maxPoint;
    if (b.minPoint.x - t > hi.x || b.maxPoint.x + t < lo.x) return false;
    if (b.minPoint.y - t > hi.y || b.maxPoint.y + t < lo.y) return false;
    if (zInverted_) return !(b.minPoint.z - t > hi.z);
    return !(b.maxPoint.z + t < lo.z);
  }

 private:
  KvGeExtents3d box_;
  bool zInverted_;
};

// Fills the job's candidate array. Candidates are examined in the order the index reports them:
// the order only decides how soon a wholly hidden segment ends its scan, never the pieces, and
// sorting tens of thousands of stacked candidates per segment would cost more than it saves.
template <class TrianglePtr>
class TriangleCollector : public KvSiVisitor {
 public:
  explicit TriangleCollector(std::vector<TrianglePtr>& out) : out_(out) {}
  void acceptEntity(KvSiEntity* entity, bool) override {
    out_.push_back(static_cast<TrianglePtr>(entity));
  }

 private:
  std::vector<TrianglePtr>& out_;
};

KvGePoint3d at(const KvGePoint3d& p, const KvGeVector3d& d, double u) {
  return KvGePoint3d(p.x + u * d.x, p.y + u * d.y, p.z + u * d.z);
}

// The index of the interval that a value v falls at: the first interval starting at or after
// v - t, or the one before it when that one reaches v - t.
size_t placeFor(const std::vector<std::pair<double, double>>& list, double v, double t) {
  size_t i = size_t(std::lower_bound(list.begin(), list.end(), v - t,
                                     [](const std::pair<double, double>& e, double value) {
                                       return e.first < value;
                                     }) -
                    list.begin());
  if (i > 0 && list[i - 1].second >= v - t) --i;
  return i;
}

}  // namespace

// One job over the entries. The cursor is shared by every run of the same job; each run takes
// one entry at a time under the lock and cuts it with its own work arrays.
class KvGiHLRemoverImpl::Proc {
 public:
  Proc(size_t begin, size_t end) : cursor_(begin), end_(end) {}
  void run(KvGiHLRemoverImpl& remover) {
    SegmentWork work;
    work.candidates.reserve(100);
    work.visible.reserve(100);
    work.hidden.reserve(100);
    for (;;) {
      size_t index = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (cursor_ == end_) return;
        index = cursor_++;
      }
      Entry& entry = remover.entries_[index];
      if (entry.points.isEmpty()) continue;
      remover.processEntry(entry, work);
    }
  }

 private:
  std::mutex mutex_;
  size_t cursor_, end_;
};

bool KvGiHLRemoverImpl::Triangle::boundingBox(KvGeExtents3d& box) const {
  box.minPoint = box.maxPoint = *v[0];
  box.include(*v[1]);
  box.include(*v[2]);
  return true;
}

KvGiHLRemoverImpl::DataIterator::DataIterator(KvGiHLRemoverImpl& remover)
    : remover_(&remover),
      entryEnd_(remover.entries_.size()),
      groupEnd_(remover.groups_.size()) {}

const KvGiHLRemoverImpl::Entry* KvGiHLRemoverImpl::DataIterator::next() {
  // clearResults may have emptied the lists since the iterator was made.
  if (entry_ >= entryEnd_ || entry_ >= remover_->entries_.size()) return nullptr;
  const Entry* e = &remover_->entries_[entry_++];
  if (group_ < groupEnd_ && group_ < remover_->groups_.size() &&
      remover_->groups_[group_].first == e) {
    remover_->groupKey_ = remover_->groups_[group_].key;
    ++group_;
  }
  return e;
}

void KvGiHLRemoverImpl::DataIterator::rewind() {
  entry_ = 0;
  group_ = 0;
}

KvGiHLRemoverImpl::KvGiHLRemoverImpl() {
  flags_ |= kSilhouettesDownZ;
  resetIndex();
}

KvGiHLRemoverImpl::~KvGiHLRemoverImpl() {
  // The index refers to the triangles; it goes first.
  spatialIndex_ = nullptr;
}

void KvGiHLRemoverImpl::resetIndex() {
  spatialIndex_ = kvsiCreateIndex(0, 0, kIndexDepthLimit, kIndexLeafCapacity, kIndexTolerance);
  indexedExtents_ = KvGeExtents3d();
}

KvGiConveyorGeometry& KvGiHLRemoverImpl::target() {
  if (enabled_) return static_cast<KvGiGeometrySimplifier&>(*this);
  return *destination_;
}

void KvGiHLRemoverImpl::setDrawContext(KvGiConveyorContext* context) {
  KvGiConveyorNodeImpl<KvGiHLRemover>::setDrawContext(context);
  attachDrawContext(context);
  // The remover works in hidden-line mode: faces are filled (so they can hide) and their edges
  // drawn, whatever mode the context would give a plain wireframe output.
  if (context) setRenderMode(2);
}

void KvGiHLRemoverImpl::enable(bool on) {
  // The work on segments runs as one job on the calling thread: this system has no thread pool.
  if (on && !enabled_ && threadCount_ == 0) threadCount_ = 1;
  enabled_ = on;
  updateSources();
}

// --- collecting ------------------------------------------------------------------------------

void KvGiHLRemoverImpl::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                  int32_t faceListSize, const int32_t* faceList,
                                  const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                  const KvGiVertexData* vertexData) {
  if (!vertices || vertexCount <= 0) return;
  vertexArrays_.emplace_back(vertices, vertices + vertexCount);
  copiedFrom_ = vertices;
  copiedCount_ = vertexCount;
  KvGiGeometrySimplifier::shellProc(vertexCount, vertices, faceListSize, faceList, edgeData,
                                    faceData, vertexData);
}

void KvGiHLRemoverImpl::meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                                 const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                                 const KvGiVertexData* vertexData) {
  if (!vertices || !kvgiMeshSizeIsValid(rows, columns)) return;
  const int32_t count = rows * columns;
  vertexArrays_.emplace_back(vertices, vertices + count);
  copiedFrom_ = vertices;
  copiedCount_ = count;
  KvGiGeometrySimplifier::meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
}

const KvGePoint3d* KvGiHLRemoverImpl::currentVertices(int32_t count, const int32_t* indices) {
  if (!vertices_ || vertexCount_ <= 0) return nullptr;
  // Indices come from drawing data: a primitive naming a vertex that is not there is dropped.
  for (int32_t i = 0; i < count; ++i)
    if (indices[i] < 0 || indices[i] >= vertexCount_) return nullptr;
  bool fresh = vertices_ != copiedFrom_ || vertexCount_ != copiedCount_ || vertexArrays_.empty();
  // A list at the address of the last copy may hold other points by now (the simplifier's other
  // roads reuse their buffers): the points used must be the ones the copy holds.
  for (int32_t i = 0; i < count && !fresh; ++i)
    fresh = std::memcmp(&vertexArrays_.back()[size_t(indices[i])], &vertices_[indices[i]],
                        sizeof(KvGePoint3d)) != 0;
  if (fresh) {
    vertexArrays_.emplace_back(vertices_, vertices_ + vertexCount_);
    copiedFrom_ = vertices_;
    copiedCount_ = vertexCount_;
  }
  return vertexArrays_.back().data();
}

void KvGiHLRemoverImpl::triangleOutByIndex(const int32_t indices[3], const KvGeVector3d*) {
  const KvGePoint3d* stored = currentVertices(3, indices);
  if (!stored) return;
  Triangle& t = triangles_.emplace_back();
  for (int i = 0; i < 3; ++i) t.v[i] = stored + indices[i];
  KvGeExtents3d box;
  t.boundingBox(box);
  if (!(box.maxPoint.x - box.minPoint.x > kEdgeOnExtent) ||
      !(box.maxPoint.y - box.minPoint.y > kEdgeOnExtent))
    return;
  spatialIndex_->addEntity(&t);
  if (indexedExtents_.isValidExtents())
    indexedExtents_.includeExtents(box);
  else
    indexedExtents_ = box;
}

void KvGiHLRemoverImpl::polylineOutByIndex(int32_t count, const int32_t* indices) {
  if (count <= 0 || !indices) return;
  const KvGePoint3d* stored = currentVertices(count, indices);
  if (!stored) return;
  std::vector<KvGePoint3d> points(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) points[size_t(i)] = stored[indices[i]];
  polylineOut(count, points.data());
}

void KvGiHLRemoverImpl::polylineOut(int32_t count, const KvGePoint3d* points) {
  if (count <= 0 || !points) return;
  Entry& e = entries_.emplace_back();
  if (!groupKey_.isEmpty() && (groups_.empty() || !(groups_.back().key == groupKey_))) {
    Group& g = groups_.emplace_back();
    g.first = &e;
    g.key = groupKey_;
  }
  e.points.reserve(count);
  for (int32_t i = 0; i < count; ++i) e.points.pushBack(points[i]);
  e.traits = traitsRecord();
}

const KvGiHLRemoverImpl::LineTraitsRecord* KvGiHLRemoverImpl::traitsRecord() {
  LineTraitsRecord r;
  const KvGiSubEntityTraitsData defaults;
  const KvGiSubEntityTraitsData& t = context_ ? context_->effectiveTraits() : defaults;
  r.visibleColor = r.hiddenColor = t.trueColor;
  r.lineWeight = t.lineWeight;
  r.plotStyle = encodePlotStyle(t.plotStyleNameType, t.plotStyleId);
  const KvGiPathNode* path = context_ ? context_->currentPath() : nullptr;
  r.selectionMarker = path ? path->selectionMarker() : baseMarker_;
  if (callback_) callback_->adjustHiddenColor(r.hiddenColor);
  const auto key = traitsKey(r);
  auto it = std::lower_bound(
      traitsRecords_.begin(), traitsRecords_.end(), key,
      [](const LineTraitsRecord* a, const decltype(key)& k) { return traitsKey(*a) < k; });
  if (it != traitsRecords_.end() && traitsKey(**it) == key) return *it;
  LineTraitsRecord* stored = &traitsStore_.emplace_back(r);
  traitsRecords_.insert(it, stored);
  return stored;
}

// --- processing ------------------------------------------------------------------------------

void KvGiHLRemoverImpl::process() {
  if (indexedExtents_.isValidExtents()) {
    const KvGePoint3d& a = indexedExtents_.minPoint;
    const KvGePoint3d& b = indexedExtents_.maxPoint;
    const double xy = std::max({std::fabs(a.x), std::fabs(b.x), std::fabs(a.y), std::fabs(b.y)});
    xyTolerance_ = kBaseTolerance * xy;
    zTolerance_ = kBaseTolerance * std::max(std::fabs(a.z), std::fabs(b.z));
  } else {
    xyTolerance_ = zTolerance_ = kBaseTolerance;
  }
  const size_t jobs = std::min<size_t>(threadCount_, entries_.size());
  if (jobs > 0) {
    Proc proc(0, entries_.size());
    proc.run(*this);
    if (&destination() != &kvgiEmptyGeometry()) {
      if (traits_) traits_->assignFillType(kFillNever);
      if (drawHidden_) {
        if (callback_) callback_->beginHidden();
        outputPass(true);
        if (callback_) callback_->endHidden();
      }
      outputPass(false);
      clearResults();
    }
  }
  // The next primitives start a new frame. The triangles go too: nothing reads them any more.
  resetIndex();
  triangles_.clear();
  vertexArrays_.clear();
  copiedFrom_ = nullptr;
  copiedCount_ = 0;
}

void KvGiHLRemoverImpl::processEntry(Entry& entry, SegmentWork& work) {
  const int32_t n = entry.points.length();
  work.visible.clear();
  work.visible.reserve(size_t(std::max(n - 1, 0)) * 2);
  work.hidden.clear();
  if (drawHidden_) work.hidden.reserve(size_t(std::max(n - 1, 0)) * 2);
  const KvGePoint3d* pts = entry.points.data();
  for (int32_t i = 0; i + 1 < n; ++i) cutSegment(pts[i], pts[i + 1], work);
  const auto store = [](KvArray<KvGePoint3d>& to, const std::vector<KvGePoint3d>& from) {
    to.resize(int32_t(from.size()));
    if (!from.empty()) std::copy(from.begin(), from.end(), to.writableData());
  };
  store(entry.visible, work.visible);
  if (drawHidden_)
    store(entry.points, work.hidden);
  else
    entry.points.clear();
}

void KvGiHLRemoverImpl::cutSegment(const KvGePoint3d& p, const KvGePoint3d& q, SegmentWork& work) {
  const KvGeVector3d d = q - p;
  KvGeExtents3d box(p, p);
  box.include(q);
  work.candidates.clear();
  const OverLineSeg shape(box, zInverted_);
  TriangleCollector<const Triangle*> collector(work.candidates);
  spatialIndex_->visitEntities(shape, collector);
  if (work.candidates.empty()) {
    work.visible.push_back(p);
    work.visible.push_back(q);
    return;
  }
  const double t = kBaseTolerance;
  if (std::fabs(d.x) <= xyTolerance_ && std::fabs(d.y) <= xyTolerance_) {
    // Seen end-on: a point at the depth of the nearer end, probed by a short run along +x.
    const double nearZ = zInverted_ ? std::min(p.z, q.z) : std::max(p.z, q.z);
    const KvGePoint3d probe(p.x, p.y, nearZ);
    // Three times the xy tolerance, but never shorter than three times the base one: with every
    // face at the origin's x and y the xy tolerance is 0, and a probe of no length crosses nothing.
    const KvGeVector3d dir(3.0 * std::max(xyTolerance_, kBaseTolerance), 0.0, 0.0);
    for (const Triangle* tri : work.candidates) {
      const TestResult r = testSegment(probe, dir, *tri, false);
      if (r.answer == Answer::kCovers) return;
      if (r.answer == Answer::kInterval && r.start - t < 0.0 && r.end + t > 0.0) return;
    }
    work.visible.push_back(p);
    work.visible.push_back(p);
    return;
  }
  IntervalList& hidden = work.hiddenIntervals;
  IntervalList& edges = work.edgeIntervals;
  hidden.clear();
  hidden.reserve(work.candidates.size() + 2);
  bool partlyVisible = true;
  bool trackHidden = false;
  if (drawHidden_) {
    edges.clear();
    edges.reserve(work.candidates.size() + 2);
    trackHidden = true;
  }
  bool somethingHidden = false;
  for (const Triangle* tri : work.candidates) {
    const TestResult r = testSegment(p, d, *tri, trackHidden);
    if (r.answer == Answer::kNone) continue;
    somethingHidden = true;
    if (trackHidden) {
      if (r.answer == Answer::kCovers) {
        // Under an edge of the face that hides it: neither visible nor hidden.
        if (r.alongEdge) return;
        hidden.assign(1, {0.0, 1.0});
      } else if (r.alongEdge) {
        mergeInterval(edges, r.start, r.end);
        if (edges.front().first - t < 0.0 && edges.front().second + t > 1.0) return;
      }
    }
    if (partlyVisible) {
      if (r.answer == Answer::kCovers) {
        partlyVisible = false;
      } else {
        mergeInterval(hidden, r.start, r.end);
        if (hidden.front().first - t < 0.0 && hidden.front().second + t > 1.0)
          partlyVisible = false;
      }
    }
    if (!partlyVisible && !trackHidden) break;
  }
  if (partlyVisible) appendUncovered(hidden, p, d, work.visible);
  if (!somethingHidden || !drawHidden_) return;
  IntervalList& shown = work.shownIntervals;
  complementInterval(hidden, shown);
  for (const auto& e : edges) mergeInterval(shown, e.first, e.second);
  appendUncovered(shown, p, d, work.hidden);
}

KvGiHLRemoverImpl::TestResult KvGiHLRemoverImpl::testSegment(const KvGePoint3d& p,
                                                             const KvGeVector3d& d,
                                                             const Triangle& tri,
                                                             bool edgeTest) const {
  const double t = kBaseTolerance;
  const double tz = zTolerance_;
  struct Crossing {
    double T, U, depth;
  };
  Crossing crossed[3];
  int count = 0;
  for (int k = 0; k < 3; ++k) {
    if (k == 2 && count == 0) break;
    const KvGePoint3d& a = *tri.v[k];
    const KvGePoint3d& b = *tri.v[(k + 1) % 3];
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double wx = a.x - p.x, wy = a.y - p.y;
    const double den = ex * d.y - ey * d.x;
    if (den == 0.0) continue;
    const double U = (wy * d.x - wx * d.y) / den;
    if (!(U > -t && U < 1.0 + t)) continue;
    const double T = (wy * ex - ey * wx) / den;
    crossed[count++] = {T, U, a.z + U * (b.z - a.z)};
  }
  TestResult none;
  if (count < 2) return none;
  Crossing lo = crossed[0], hi = crossed[1];
  if (crossed[1].T < crossed[0].T) std::swap(lo, hi);
  if (count == 3) {
    if (crossed[2].T < lo.T)
      lo = crossed[2];
    else if (crossed[2].T > hi.T)
      hi = crossed[2];
  }
  double tMin = lo.T, tMax = hi.T;
  if (std::fabs(tMin - tMax) <= t || tMax < t || tMin > 1.0 - t) return none;
  const double segMin = p.z + tMin * d.z, segMax = p.z + tMax * d.z;
  const double d1 = segMin - lo.depth, d2 = segMax - hi.depth;
  if ((d1 > tz && d2 < -tz) || (d1 < -tz && d2 > tz)) {
    const double s = (lo.depth - segMin) / ((segMax - segMin) - (hi.depth - lo.depth));
    const double cut = tMin + s * (tMax - tMin);
    const bool behindAtMin = zInverted_ ? segMin > lo.depth : segMin < lo.depth;
    if (behindAtMin)
      tMax = cut;
    else
      tMin = cut;
  } else {
    const double segMean = 0.5 * (segMin + segMax);
    const double triMean = 0.5 * (lo.depth + hi.depth);
    if (zInverted_ ? segMean < triMean + tz : triMean - tz < segMean) return none;
  }
  if (tMin > 1.0 || tMax < 0.0) return none;
  TestResult r;
  if (edgeTest) {
    const auto near = [t](double v, double to) { return std::fabs(v - to) <= t; };
    r.alongEdge = (near(lo.U, 0.0) && near(hi.U, 1.0)) || (near(lo.U, 1.0) && near(hi.U, 0.0));
  }
  if (tMin <= 0.0 && tMax >= 1.0) {
    r.answer = Answer::kCovers;
    r.start = 0.0;
    r.end = 1.0;
  } else {
    r.answer = Answer::kInterval;
    r.start = tMin;
    r.end = tMax;
  }
  return r;
}

// --- interval lists --------------------------------------------------------------------------

void KvGiHLRemoverImpl::mergeInterval(IntervalList& list, double a, double b) {
  const double t = kBaseTolerance;
  const size_t i = placeFor(list, a, t);
  if (i < list.size() && !(b + t < list[i].first)) {
    auto& e = list[i];
    if (e.second + t < a) {
      list.insert(list.begin() + ptrdiff_t(i) + 1, {a, b});
      return;
    }
    if (a < e.first) e.first = a;
    if (e.second < b) {
      size_t j = i + 1;
      while (j < list.size() && list[j].first < b + t) {
        e.second = list[j].second;
        ++j;
      }
      list.erase(list.begin() + ptrdiff_t(i) + 1, list.begin() + ptrdiff_t(j));
      auto& kept = list[i];
      if (kept.second < b) kept.second = b;
    }
    return;
  }
  list.insert(list.begin() + ptrdiff_t(i), {a, b});
}

void KvGiHLRemoverImpl::complementInterval(const IntervalList& list, IntervalList& out) {
  const double t = kBaseTolerance;
  out.clear();
  const size_t start = list.empty() ? 0 : placeFor(list, 0.0, t);
  if (list.empty() || start >= list.size() || !(1.0 > list[start].first)) {
    out.emplace_back(0.0, 1.0);
    return;
  }
  double h = 0.0;
  size_t i = start;
  if (list[i].first < h + t) {
    h = list[i].second;
    ++i;
  }
  for (; i < list.size() && 1.0 > h + t; ++i) {
    out.emplace_back(h, list[i].first);
    h = list[i].second;
  }
  if (1.0 > h + t) out.emplace_back(h, 1.0);
}

void KvGiHLRemoverImpl::appendUncovered(const IntervalList& list, const KvGePoint3d& p,
                                        const KvGeVector3d& d, std::vector<KvGePoint3d>& out) {
  const double t = kBaseTolerance;
  if (list.empty()) {
    out.push_back(p);
    out.push_back(at(p, d, 1.0));
    return;
  }
  if (list.front().first > t) {
    out.push_back(p);
    out.push_back(at(p, d, list.front().first));
  }
  for (size_t i = 0; i + 1 < list.size(); ++i) {
    out.push_back(at(p, d, list[i].second));
    out.push_back(at(p, d, list[i + 1].first));
  }
  if (list.back().second < 1.0 - t) {
    out.push_back(at(p, d, list.back().second));
    out.push_back(at(p, d, 1.0));
  }
}

// --- output and results ----------------------------------------------------------------------

void KvGiHLRemoverImpl::outputPass(bool hidden) {
  KvGiConveyorGeometry& out = destination();
  const LineTraitsRecord* last = nullptr;
  for (const Entry& e : entries_) {
    const KvArray<KvGePoint3d>& pts = hidden ? e.points : e.visible;
    if (pts.isEmpty()) continue;
    if (e.traits != last && e.traits && traits_) {
      traits_->assignLineWeight(e.traits->lineWeight);
      traits_->assignTrueColor(hidden ? e.traits->hiddenColor : e.traits->visibleColor);
      int32_t nameType = 2;
      KvGiObjectId id = nullptr;
      decodePlotStyle(e.traits->plotStyle, nameType, id);
      traits_->assignPlotStyle(nameType, id);
      flushTraits();
    }
    last = e.traits;
    const KvGePoint3d* p = pts.data();
    for (int32_t i = 0; i + 1 < pts.length(); i += 2) out.polylineProc(2, p + i, nullptr, nullptr, -1);
  }
}

KvSmartPtr<KvGiHLRemoverImpl::DataIterator> KvGiHLRemoverImpl::results(uint32_t* count) {
  if (count) *count = uint32_t(entries_.size());
  return KvRxObjectImpl<DataIterator>::createObject(*this);
}

void KvGiHLRemoverImpl::clearResults() {
  entries_.clear();
  groups_.clear();
  // Triangles still in the index stay until process drops the index with them.
  if (!indexedExtents_.isValidExtents()) triangles_.clear();
}

namespace {

KvRxObjectPtr constructRemover() { return KvRxObjectImpl<KvGiHLRemoverImpl>::createObject(); }

}  // namespace

void kvgiInstallHiddenLineRemover() {
  if (KvRxClass* c = KvGiHLRemover::staticClass()) c->assignConstructor(&constructRemover);
}
