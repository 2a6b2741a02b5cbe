#ifndef KV_MD_BREP_COMPARISON_H
#define KV_MD_BREP_COMPARISON_H

// Two modeller bodies compared by a fixed set of checks: counts of faces, edges and vertices;
// faces per surface kind and edges per curve kind; bounding boxes; distances from points sampled
// on each body's faces to the other body. Every difference found becomes one entry of the
// result. The replay operators of modelling operations judge a recomputed body against the
// recorded one this way.

#include <cstdint>
#include <map>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeReplayHooks.h"
#include "KvGeTolerance.h"
#include "KvString.h"

class KvMdBody;
class KvMdEdge;
class KvMdFace;

namespace KvJsonData {
class JNode;
}  // namespace KvJsonData

// Check bits of KvMdBrepComparison::setChecks.
inline constexpr uint32_t kMdCompareCounts = 1;
inline constexpr uint32_t kMdCompareSurfaceKinds = 2;
inline constexpr uint32_t kMdCompareCurveKinds = 4;
inline constexpr uint32_t kMdCompareBoxes = 8;
inline constexpr uint32_t kMdCompareSampling = 16;
// Within the surface-kind check: planes split into several faces count by their plane objects.
inline constexpr uint32_t kMdComparePlaneRule = 32;
inline constexpr uint32_t kMdCompareAll = 63;

// Entry kinds, one per kind of difference; the first count of a message is body A's.
inline constexpr int32_t kMdDiffFaceCount = 1;
inline constexpr int32_t kMdDiffEdgeCount = 2;
inline constexpr int32_t kMdDiffVertexCount = 3;
inline constexpr int32_t kMdDiffSurfaceKind = 5;
inline constexpr int32_t kMdDiffCurveKind = 6;
inline constexpr int32_t kMdDiffBoundingBox = 7;
inline constexpr int32_t kMdDiffSampling = 8;

// "plane", "cylinder", ... by the surface's entity kind; "unexpected surface type" for others.
const KvChar* kvmdSurfaceKindName(int32_t kind);
// "line segment 3d", "circle arc 3d", ... by the curve's entity kind; "unexpected curve type".
const KvChar* kvmdCurveKindName(int32_t kind);

class BrepComparisonResult {
 public:
  struct Entry {
    int32_t kind = 0;
    KvString message;
    // Only the sampling check fills them: points of body A's faces (points[0]) and of body B's
    // (points[1]) that lie farther than the tolerance from the other body.
    KvArray<KvGePoint3d> points[2];
  };

  virtual ~BrepComparisonResult();

  int32_t entryCount() const { return entries.length(); }
  // A copy sharing the message and points; the invalid-index error beyond the list.
  Entry entry(int32_t i) const { return entries.checkedAt(i); }
  bool hasNoFaceCountEntry() const;
  bool hasNoSurfaceKindEntry() const;

  KvArray<Entry> entries;
};

class KvMdBrepComparison {
 public:
  // Both tolerance members take the default tolerance's equal-vector value; every check is on
  // but sampling and the plane rule.
  KvMdBrepComparison();
  KvMdBrepComparison(const KvMdBrepComparison&) = delete;
  KvMdBrepComparison& operator=(const KvMdBrepComparison&) = delete;
  virtual ~KvMdBrepComparison();

  // 0 sets body A, 1 body B; the bodies are borrowed and must outlive run. Any other index:
  // KvError eInvalidInput "Invalid idx of body".
  void setBody(int32_t index, KvMdBody* body);
  void setTolerance(const KvGeTolerance& tolerance) { tolerance_ = tolerance; }
  void setChecks(uint32_t checks) { checks_ = checks; }

  // Clears the entries and runs the selected checks in bit order. Without both bodies the
  // counts check does nothing and any other selected check raises KvError eNullPtr.
  void run();
  // The entries handed over as a shared copy; true when there are none.
  bool takeResult(BrepComparisonResult& result) const;

 private:
  void compareCounts();
  void compareSurfaceKinds();
  void compareCurveKinds();
  void compareBoxes();
  void compareBySampling();
  void addEntry(int32_t kind, const KvString& message);

  KvGeTolerance tolerance_;
  KvMdBody* bodies_[2] = {nullptr, nullptr};
  uint32_t checks_ =
      kMdCompareCounts | kMdCompareSurfaceKinds | kMdCompareCurveKinds | kMdCompareBoxes;
  std::map<int32_t, KvArray<KvMdFace*>> facesByKind_[2];
  std::map<int32_t, KvArray<KvMdEdge*>> edgesByKind_[2];
  BrepComparisonResult result_;
};

// The verdict of every check (bits 63): ok when no difference was found, or when the faces differ
// in number only because surfaces of one kind are split into several faces (the text then begins
// "Multiconnected faces: ..."). The text lists every entry's message, one per line.
void kvmdCompareBodies(KvReplay::Verdict& verdict, KvMdBody* bodyA, KvMdBody* bodyB,
                       const KvGeTolerance& tolerance);
// The same with the sampling check alone.
void kvmdCompareBodiesBySampling(KvReplay::Verdict& verdict, KvMdBody* bodyA, KvMdBody* bodyB,
                                 const KvGeTolerance& tolerance);

// The bodies stored under "body" in two data trees compared as kvmdCompareBodies does. Each is
// read by a reader of its own, finished right after the read so that its geometry links are
// filled in, and deleted afterwards. Reader errors reach the caller (a body read before is
// deleted); a null tree raises KvError eInvalidInput.
void kvmdCompareBodiesInTrees(KvReplay::Verdict& verdict, KvJsonData::JNode* treeA,
                              KvJsonData::JNode* treeB, const KvGeTolerance& tolerance);
// The operator's present output, written into a document of its own, compared with a recorded
// output tree (body A the fresh one, body B the recorded one).
void kvmdCompareOperatorOutput(KvReplay::Verdict& verdict, const KvReplay::Operator& op,
                               KvJsonData::JNode* recorded, const KvGeTolerance& tolerance);

#endif  // KV_MD_BREP_COMPARISON_H
