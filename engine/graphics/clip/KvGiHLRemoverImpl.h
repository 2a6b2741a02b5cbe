// The hidden-line remover: a conveyor node that collects everything drawn through it while it is
// enabled (filled faces as triangles in a spatial index, lines as polylines with the traits they
// were drawn with) and, on process, cuts every line segment against the triangles in front of
// it. The visible pieces, and on request the hidden ones, leave as two-point polylines, or stay
// for the caller to read when no destination is attached. It projects along z: a larger z is
// nearer to the viewer unless the node is in inverted mode. Faces are never output.
#ifndef KV_GI_HLREMOVER_IMPL_H
#define KV_GI_HLREMOVER_IMPL_H

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "KvArray.h"
#include "KvCmEntityColor.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModuleClasses.h"
#include "KvSiSpatialIndex.h"

// Supplied by the caller of the remover; not owned by it.
class KvGiHlrTraitsCallback {
 public:
  virtual ~KvGiHlrTraitsCallback() = default;
  // Called once for every new traits record with the colour its hidden pieces will be drawn in.
  virtual void adjustHiddenColor(KvCmEntityColor& color) = 0;
  // Bracket the output of the hidden pieces.
  virtual void beginHidden() = 0;
  virtual void endHidden() = 0;
};

class KvGiHLRemoverImpl : public KvGiConveyorNodeImpl<KvGiHLRemover>,
                          public KvGiGeometrySimplifier {
 public:
  // The traits a line was drawn with, shared by all lines with equal traits. The plot style is
  // encoded: 0 the dictionary default, the id for a style given by id, else the complement of
  // the name type (-1 by layer, -2 by block).
  struct LineTraitsRecord {
    intptr_t plotStyle = 0;
    intptr_t selectionMarker = -1;
    KvCmEntityColor visibleColor;
    KvCmEntityColor hiddenColor;
    int32_t lineWeight = 0;
  };
  // One collected polyline. Until process, points holds the polyline; afterwards visible holds
  // the visible pieces and points the hidden pieces (or nothing), both as consecutive pairs.
  struct Entry {
    const LineTraitsRecord* traits = nullptr;
    KvArray<KvGePoint3d> visible;
    KvArray<KvGePoint3d> points;
  };
  // The reading face of the results; holds a reference to its remover.
  class DataIterator : public KvGiHlrResults {
   public:
    explicit DataIterator(KvGiHLRemoverImpl& remover);
    // The next entry, or null after the last. Moving onto the first entry of a key group sets the
    // remover's key to that group's key.
    const Entry* next();
    void rewind();
    void groupKey(KvArray<uint32_t>& key) const { key = remover_->groupKey(); }

   private:
    KvSmartPtr<KvGiHLRemoverImpl> remover_;
    size_t entry_ = 0, entryEnd_ = 0, group_ = 0, groupEnd_ = 0;
  };

  KvGiHLRemoverImpl();
  ~KvGiHLRemoverImpl() override;

  void setDrawContext(KvGiConveyorContext* context) override;
  void setDeviation(const KvGiDeviation* deviation) { setDeviationSource(deviation); }
  void setDeviation(const KvArray<double>& values) { setDeviationValues(values); }

  // Cuts every collected line against the collected faces; with a destination attached the
  // results are output and cleared. The faces are dropped either way.
  void process();
  // While enabled, everything drawn is collected and nothing passes; while disabled the node is
  // transparent.
  void enable(bool on);
  bool isEnabled() const { return enabled_; }
  void setZInverted(bool on) { zInverted_ = on; }
  bool isZInverted() const { return zInverted_; }
  // A new iterator at the first entry; count (may be null) receives the number of entries.
  KvSmartPtr<DataIterator> results(uint32_t* count);
  // Empties the entries and the key groups; the traits records stay.
  void clearResults();
  void setDrawHidden(bool on) { drawHidden_ = on; }
  bool isDrawHidden() const { return drawHidden_; }
  const KvArray<uint32_t>& groupKey() const { return groupKey_; }
  void setGroupKey(const KvArray<uint32_t>& key) { groupKey_ = key; }
  void setHiddenTraitsCallback(KvGiHlrTraitsCallback* callback) { callback_ = callback; }
  // Stores the destination without re-routing the sources.
  void storeDestination(KvGiConveyorGeometry& destination) { destination_ = &destination; }

  size_t traitsRecordCount() const { return traitsRecords_.size(); }

  void meshProc(int32_t rows, int32_t columns, const KvGePoint3d* vertices,
                const KvGiEdgeData* edgeData, const KvGiFaceData* faceData,
                const KvGiVertexData* vertexData) override;
  void shellProc(int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize,
                 const int32_t* faceList, const KvGiEdgeData* edgeData,
                 const KvGiFaceData* faceData, const KvGiVertexData* vertexData) override;
  void polylineOutByIndex(int32_t count, const int32_t* indices) override;
  void polylineOut(int32_t count, const KvGePoint3d* points) override;
  void triangleOutByIndex(const int32_t indices[3], const KvGeVector3d* normal) override;

 protected:
  KvGiConveyorGeometry& target() override;

 private:
  struct Triangle : public KvSiEntity {
    const KvGePoint3d* v[3] = {nullptr, nullptr, nullptr};
    bool boundingBox(KvGeExtents3d& box) const override;
  };
  // A sorted list of disjoint parameter intervals along one segment.
  using IntervalList = std::vector<std::pair<double, double>>;
  struct SegmentWork {
    std::vector<const Triangle*> candidates;
    std::vector<KvGePoint3d> visible, hidden;
    IntervalList hiddenIntervals, edgeIntervals, shownIntervals;
  };
  struct Group {
    const Entry* first = nullptr;
    KvArray<uint32_t> key;
  };
  enum class Answer { kNone, kCovers, kInterval };
  struct TestResult {
    Answer answer = Answer::kNone;
    double start = 0.0, end = 0.0;
    bool alongEdge = false;
  };
  class Proc;
  friend class Proc;

  static void mergeInterval(IntervalList& list, double a, double b);
  static void complementInterval(const IntervalList& list, IntervalList& out);
  static void appendUncovered(const IntervalList& list, const KvGePoint3d& p,
                              const KvGeVector3d& d, std::vector<KvGePoint3d>& out);

  TestResult testSegment(const KvGePoint3d& p, const KvGeVector3d& d, const Triangle& tri,
                         bool edgeTest) const;
  void processEntry(Entry& entry, SegmentWork& work);
  void cutSegment(const KvGePoint3d& p, const KvGePoint3d& q, SegmentWork& work);
  void outputPass(bool hidden);
  const LineTraitsRecord* traitsRecord();
  // The stored copy of the simplifier's current vertex list; null when an index is not in it.
  const KvGePoint3d* currentVertices(int32_t count, const int32_t* indices);
  void resetIndex();

  KvSiSpatialIndexPtr spatialIndex_;
  std::deque<Entry> entries_;
  std::deque<Triangle> triangles_;
  uint32_t threadCount_ = 0;
  std::deque<std::vector<KvGePoint3d>> vertexArrays_;
  // The vertex list the last stored copy was made from, so triangles of the simplifier's other
  // roads (which set their own vertex lists) get a copy of theirs.
  const KvGePoint3d* copiedFrom_ = nullptr;
  int32_t copiedCount_ = 0;
  std::deque<LineTraitsRecord> traitsStore_;
  std::vector<LineTraitsRecord*> traitsRecords_;
  static constexpr double kBaseTolerance = 1e-9;
  double xyTolerance_ = kBaseTolerance;
  double zTolerance_ = kBaseTolerance;
  // The tight extents of the indexed triangles: the tolerances scale with them.
  KvGeExtents3d indexedExtents_;
  std::deque<Group> groups_;
  KvArray<uint32_t> groupKey_;
  bool enabled_ = false;
  bool zInverted_ = false;
  bool drawHidden_ = false;
  KvGiHlrTraitsCallback* callback_ = nullptr;
};

// Installs the pseudo-constructor of KvGiHLRemover on its class object (registered by the
// graphics interface module).
void kvgiInstallHiddenLineRemover();

#endif  // KV_GI_HLREMOVER_IMPL_H
