#ifndef KV_GE_BOX_TREE_H
#define KV_GE_BOX_TREE_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeExtents3d.h"

// {index into the first array, index into the second array}.
struct KvGeBoxPair {
  int32_t first = -1;
  int32_t second = -1;
};

// Every pair of boxes, one from each array, that overlap within tolerance, in the order of a
// walk down both trees together. The same array passed twice gives (i, i) for every box and both
// (i, j) and (j, i) for every overlapping pair. False with an empty result when either array is
// empty or nothing overlaps.
bool kvgeFindOverlappingBoxPairs(const KvArray<KvGeExtents3d>& first,
                                 const KvArray<KvGeExtents3d>& second,
                                 KvArray<KvGeBoxPair>& result, double tolerance);

// A binary bounding-volume tree over one box array, which it shares (not copies) for its life.
// Node 0 is the root; the two children of a node stand at consecutive indices; a leaf holds up
// to three box indices, -1 in the unused slots.
class KvGeBoxTree {
 public:
  struct Leaf {
    int32_t slots[3] = {-1, -1, -1};
  };
  struct Node {
    KvGeExtents3d box;
    int32_t parent = -1;
    int32_t leaf = -1;
    int32_t left = -1;
    int32_t right = -1;
  };

  explicit KvGeBoxTree(const KvArray<KvGeExtents3d>& boxes);

  // Builds the node over the index list's positions [first, end).
  void build(int32_t first, int32_t end, int32_t node);
  // Appends {box of this tree, box of other} for every pair below the two nodes whose boxes are
  // not separated by more than tolerance.
  void collectOverlaps(int32_t node, const KvGeBoxTree& other, int32_t otherNode,
                       KvArray<KvGeBoxPair>& result, double tolerance) const;

  KvArray<Leaf> leaves;
  KvArray<Node> nodes;
  KvArray<KvGeExtents3d> boxes;

 private:
  KvArray<int32_t> indices_;
};

#endif  // KV_GE_BOX_TREE_H
