// Which drawables collide, given each as a set of triangles: the triangles of one group are filed
// into an extents-space tree, and each drawable of the other group is tested, triangle by
// triangle, against the candidates' triangles it meets in the tree's leaves. Contacts count as
// touching or penetrating, or, in clearance mode, as coming closer than a distance.
#ifndef KV_GI_COLLISION_DETECTOR_H
#define KV_GI_COLLISION_DETECTOR_H

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvGeTolerance.h"
#include "KvGiExtentsSpaceTree.h"

class KvGiIntersectionsCalculator
    : public KvGiExtentsSpaceTreeCallback<KvGiTriangleForIntersectTest> {
 public:
  // A drawable's triangles; each record's index must be its position in the set. Sets belong
  // to the caller and must outlive the run.
  using TriangleSet = std::vector<KvGiTriangleForIntersectTest>;

  ~KvGiIntersectionsCalculator() override = default;
  // Prepares a run over a box holding n drawables.
  virtual void initialize(const KvGeExtents3d& box, int32_t drawableCount);
  int32_t addObject(TriangleSet* set);
  int32_t addCandidate(int64_t drawable);
  void clearCandidates() { candidates_.clear(); }
  // Files every triangle of the drawable into the tree.
  void fileObject(int64_t drawable);
  // Tests the drawable's triangles against the candidates, filing them as it goes.
  virtual void testObject(int64_t drawable);
  virtual void clear();

  KvGeTolerance tolerance{1e-10, 1e-10};

  // The calculator's own leaf visit finds the lines along which the tested drawable's triangles
  // cross the candidates': per candidate (its place in the candidate list) the points, each
  // identified by its place in the array and merged through the element tree under the
  // candidate's group, and the edges between them, crossing or only touching. The caller
  // supplies both arrays, one entry per candidate, and initializes the element tree with a
  // group for each; without them nothing is recorded. A subclass replaces the visit.
  using PointArray = std::vector<std::unique_ptr<KvGiExtents3dSpacePoint>>;
  using EdgeArray = std::vector<std::unique_ptr<KvGiEdgeForIntersectTest>>;
  std::vector<PointArray>* pointArrays = nullptr;
  std::vector<EdgeArray>* edgeArrays = nullptr;
  KvGiExtentsSpaceTree<KvGiExtentsSpaceObject>& elementTree() { return elementTree_; }
  std::list<KvGiExtents3dSpaceChainPolyline*> chains;

 protected:
  bool visitLeaf(KvGiTriangleForIntersectTest* triangle, int32_t group,
                 KvGiExtentsSpaceNode<KvGiTriangleForIntersectTest>* leaf) override;
  // Whether the two triangles' boxes lie apart by more than the equal-point value on an axis.
  static bool boxesApart(const KvGiTriangleForIntersectTest& a,
                         const KvGiTriangleForIntersectTest& b);

  const TriangleSet* setOf(int64_t drawable) const;
  std::vector<uint8_t> tested_;
  std::vector<int64_t> offsets_;
  std::vector<int64_t> candidates_;
  bool testing_ = false;
  std::vector<TriangleSet*> sets_;
  KvGiExtentsSpaceTree<KvGiTriangleForIntersectTest> tree_;
  KvGiExtentsSpaceTree<KvGiExtentsSpaceObject> elementTree_;

 private:
  KvGiExtents3dSpacePoint* mergePoint(size_t candidate, const KvGePoint3d& p, bool& existed);
  void recordEdge(size_t candidate, KvGiExtents3dSpacePoint& a, KvGiExtents3dSpacePoint& b,
                  bool touching);
};

class KvGiCollisionDetector : public KvGiIntersectionsCalculator {
 public:
  // Options.
  static constexpr uint8_t kDeeperThanTolerance = 1;  // touching does not count
  static constexpr uint8_t kClearance = 2;
  static constexpr uint8_t kRecordValue = 4;
  static constexpr uint8_t kEveryPair = 8;  // go on after a drawable's first contact

  struct Result {
    bool hit = false;
    double value = 0;
  };

  void testObject(int64_t drawable) override;
  // The hit flag of a drawable; value the deepest penetration (negative) or smallest distance.
  bool result(int64_t drawable, double& value) const;
  // Every drawable hit, in increasing order (the list is emptied first).
  void collectHits(std::vector<int64_t>& hits) const;
  void setClearance(double distance);
  double clearance() const { return clearance_; }

  uint8_t options = 0;

 protected:
  bool visitLeaf(KvGiTriangleForIntersectTest* triangle, int32_t group,
                 KvGiExtentsSpaceNode<KvGiTriangleForIntersectTest>* leaf) override;

 private:
  bool testPair(const KvGiTriangleForIntersectTest& t, const KvGiTriangleForIntersectTest& u,
                int64_t candidate, size_t flag);

  std::vector<Result> results_;
  double clearance_ = 0;
};

#endif  // KV_GI_COLLISION_DETECTOR_H
