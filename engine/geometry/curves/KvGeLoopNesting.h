#ifndef KV_GE_LOOP_NESTING_H
#define KV_GE_LOOP_NESTING_H

// Nesting closed 2D polygons that do not cross into outer loops and holes, written as a face
// list: a record is a vertex count and that many indices into a shared point array; a negative
// count marks a hole of the loop written just before it.

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGePoint2d.h"
#include "KvGeTolerance.h"

// 2 when the point lies on an edge of the loop within tol.equalPoint; otherwise 1 inside or 0
// outside, by the parity of crossings. The loop is closed implicitly.
int32_t kvgeClassifyPointInLoop(const KvGePoint2d& point, const KvArray<int32_t>& loop,
                                const KvArray<KvGePoint2d>& points, const KvGeTolerance& tol);

// One loop of the nesting forest with the loops that lie directly inside it.
struct ShellNode {
  KvArray<int32_t> indices;
  std::vector<std::unique_ptr<ShellNode>> children;

  static std::unique_ptr<ShellNode> create() { return std::make_unique<ShellNode>(); }
};
using KvGeNestingList = std::vector<std::unique_ptr<ShellNode>>;

// How much of the forest a face list holds.
enum KvGeNestingMode : int32_t {
  kNestEveryLevel = 0,     // outer loops with their holes, then the islands in those holes, ...
  kNestOuterAndHoles = 1,  // the top-level loops with their holes, nothing inside the holes
  kNestOuterOnly = 2,      // the top-level loops only
};

// 2 when A lies inside B, 1 when B lies inside A, 0 when neither contains the other (also when
// every vertex lies on the other's boundary). Decided by the first vertex off the other loop.
int32_t kvgeCompareLoops(const ShellNode& a, const ShellNode& b, const KvArray<KvGePoint2d>& points,
                         const KvGeTolerance& tol);
// Inserts the node under the loop that contains it, taking the loops it contains as children.
void kvgeInsertLoop(KvGeNestingList& list, std::unique_ptr<ShellNode> node,
                    const KvArray<KvGePoint2d>& points, const KvGeTolerance& tol);
void kvgeWriteNestedFaceList(const KvGeNestingList& list, KvArray<int32_t>& faceList, int32_t mode);
// Clears both outputs, appends every polygon's points to the shared array and writes the nested
// face list in the mode. Answers 0.
int32_t kvgeNestLoops(const std::vector<KvArray<KvGePoint2d>>& polygons, int32_t mode,
                      KvArray<KvGePoint2d>& points, KvArray<int32_t>& faceList,
                      const KvGeTolerance& tol);

#endif  // KV_GE_LOOP_NESTING_H
