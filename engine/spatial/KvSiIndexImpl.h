#ifndef KV_SI_INDEX_IMPL_H
#define KV_SI_INDEX_IMPL_H

#include <memory>
#include <vector>

#include "KvMutex.h"
#include "KvSiSpatialIndex.h"

// A node of the tree: a leaf, or a node with both children. Its entries are the entities that
// straddle its midpoint, or, in a leaf, every entity placed there.
struct KvSiTreeNode {
  std::unique_ptr<KvSiTreeNode> low;
  std::unique_ptr<KvSiTreeNode> high;
  std::vector<KvSiEntity*> entries;

  bool isLeaf() const { return !low; }
};

namespace KvSi {

class IndexImpl : public KvSiSpatialIndex {
 public:
  IndexImpl(uint32_t flags, int32_t pendingCapacity, uint32_t depthLimit, uint32_t leafCapacity,
            double tolerance);

  void addEntity(KvSiEntity* entity) override;
  bool removeEntity(KvSiEntity* entity) override;
  void visitEntities(const KvSiShape& shape, KvSiVisitor& visitor) override;
  void resetIndex() override;
  void setDepthLimit(uint8_t limit) override { depthLimit_ = limit; }
  void setLeafCapacity(uint8_t capacity) override { leafCapacity_ = capacity; }
  bool fetchExtents(KvGeExtents3d& extents) override;
  uint32_t depthLimit() const override { return depthLimit_; }
  uint32_t leafCapacity() const override { return leafCapacity_; }
  const KvGeTolerance& toleranceRecord() override;
  void assignTolerance(const KvGeTolerance& tol) override;

  // For inspection by tests: the tree as it stands, without building it.
  bool isPending() const { return isPending_; }
  const KvSiTreeNode& root() const { return *root_; }
  const KvGeExtents3d& rootBox() const { return box_; }
  int rootAxis() const { return rootAxis_; }
  const std::vector<KvSiEntity*>& outsideList() const { return outside_; }

 private:
  int nextAxis(int axis) const;
  int previousAxis(int axis) const;
  double midpoint(const KvGeExtents3d& box, int axis) const;
  // 1 high, -1 low, 0 straddling the node's midpoint.
  int classify(const KvGeExtents3d& entityBox, const KvGeExtents3d& nodeBox, int axis) const;
  bool isRootPoint() const;

  void makeCubic();
  void recomputeTolerance();
  void growToward(const KvGeExtents3d& entityBox);
  void buildIfPending();
  void insert(KvSiEntity* entity, const KvGeExtents3d& entityBox, KvSiTreeNode* node,
              KvGeExtents3d nodeBox, int axis, uint32_t depth);
  void split(KvSiTreeNode* node, const KvGeExtents3d& nodeBox, int axis, uint32_t depth);
  bool removeAlong(KvSiTreeNode* node, KvSiEntity* entity, const KvGeExtents3d& entityBox,
                   KvGeExtents3d nodeBox, int axis);
  bool removeBySearch(KvSiTreeNode* node, KvSiEntity* entity);
  bool shrinkRootAt(int child);
  void visit(const KvSiTreeNode& node, const KvSiShape& shape, KvSiVisitor& visitor,
             KvGeExtents3d nodeBox, int axis) const;

  std::recursive_mutex* writeLock();
  std::recursive_mutex* readLock();

  uint32_t depthLimit_;
  uint32_t leafCapacity_;
  bool planar_;
  KvGeTolerance tol_;
  Extent3d box_;
  std::unique_ptr<KvSiTreeNode> root_;
  std::vector<KvSiEntity*> outside_;
  int8_t rootAxis_ = 0;
  std::vector<KvSiEntity*> pending_;
  bool isPending_ = true;
  uint32_t flags_;
  KvMutexAux lock_;
};

}  // namespace KvSi

#endif  // KV_SI_INDEX_IMPL_H
