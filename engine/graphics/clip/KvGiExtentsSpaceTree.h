// A spatial index over boxes: a partition whose nodes halve their box along z, x and y in turn,
// pre-built to a fixed depth and split further where a leaf fills up. Elements are filed into
// every leaf they touch, in one list per group (an integer the caller chooses, such as the
// drawable an element belongs to). A callback sees each leaf an element reaches before it is
// filed there; a merging insertion files an element only when no equal one is present.
// Elements belong to the caller; the tree keeps pointers.
#ifndef KV_GI_EXTENTS_SPACE_TREE_H
#define KV_GI_EXTENTS_SPACE_TREE_H

#include <algorithm>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

// A triangle of the collision detector; its plane is computed on first use.
struct KvGiTriangleForIntersectTest {
  int32_t index = 0;
  int32_t tag = 0;
  KvGeExtents3d box;
  KvGePoint3d points[3];

  void setPoints(const KvGePoint3d& a, const KvGePoint3d& b, const KvGePoint3d& c);
  const KvGeVector3d& planeNormal() const;
  double planeOffset() const;

 private:
  void computePlane() const;
  mutable KvGeVector3d normal_{0, 0, 0};
  mutable double offset_ = 0;
  mutable bool planeReady_ = false;
};

// The base of the polymorphic elements (points, edges, chains).
class KvGiExtentsSpaceObject {
 public:
  virtual ~KvGiExtentsSpaceObject() = default;
  virtual bool overlapsExtents2d(const KvGeExtents2d&) const { return false; }
  virtual bool overlapsExtents3d(const KvGeExtents3d&) const { return false; }
  virtual bool isEqualTo(const KvGiExtentsSpaceObject*, const KvGeTolerance&) const {
    return false;
  }
};

// An element's identifier: two ints, ordered by the second, then the first.
struct KvGiSpaceId {
  int32_t first = 0;
  int32_t second = 0;
  bool operator==(const KvGiSpaceId&) const = default;
};
struct KvGiSpaceIdLess {
  bool operator()(const KvGiSpaceId& a, const KvGiSpaceId& b) const {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  }
};
using KvGiSpaceIdSet = std::set<KvGiSpaceId, KvGiSpaceIdLess>;

class KvGiExtents3dSpacePoint : public KvGiExtentsSpaceObject {
 public:
  explicit KvGiExtents3dSpacePoint(const KvGePoint3d& p, int32_t id = 0, int32_t idSecond = 0)
      : point(p), id(id), idSecond(idSecond) {}
  bool overlapsExtents3d(const KvGeExtents3d& box) const override;
  bool isEqualTo(const KvGiExtentsSpaceObject* other, const KvGeTolerance& tol) const override;
  KvGiSpaceId identifier() const { return {id, idSecond}; }

  KvGePoint3d point;
  int32_t id;
  int32_t idSecond;
  // The edges met here: the first set holds the crossing edges of the collision calculator's
  // intersection lines, the second the edges that only touch.
  KvGiSpaceIdSet edgeSets[2];
  bool used = false;
};

// An edge between two points; made with an identifier whose second int is not negative, it
// enters the first edge set of both points.
class KvGiExtents3dSpaceEdge : public KvGiExtentsSpaceObject {
 public:
  KvGiExtents3dSpaceEdge(KvGiExtents3dSpacePoint& a, KvGiExtents3dSpacePoint& b, KvGiSpaceId id);

  KvGiSpaceId id;
  KvGiSpaceId points[2];
  uint8_t flag = 0;
  bool crossing = true;
};

class KvGiEdgeForIntersectTest : public KvGiExtents3dSpaceEdge {
 public:
  using KvGiExtents3dSpaceEdge::KvGiExtents3dSpaceEdge;
  bool touching = false;
};

// A chain of points in order (the points belong to the chain's maker).
class KvGiExtents3dSpaceChainPolyline : public KvGiExtentsSpaceObject {
 public:
  virtual void appendPoint(KvGiExtents3dSpacePoint* p) { points.push_back(p); }
  std::list<KvGiExtents3dSpacePoint*> points;
};

template <class Element>
struct KvGiExtentsSpaceNode {
  std::unique_ptr<KvGiExtentsSpaceNode> children[2];
  KvGiExtentsSpaceNode* parent = nullptr;
  KvGeExtents3d box;
  std::map<int32_t, std::vector<Element*>> groups;
  int32_t groupCount = 0;
  uint32_t level = 0;

  bool isLeaf() const { return !children[0]; }
  // The group's list; null for none or a group at or beyond the group count.
  const std::vector<Element*>* groupList(int32_t group) const {
    if (group < 0 || group >= groupCount) return nullptr;
    const auto it = groups.find(group);
    return it == groups.end() ? nullptr : &it->second;
  }
};

template <class Element>
class KvGiExtentsSpaceTreeCallback {
 public:
  virtual ~KvGiExtentsSpaceTreeCallback() = default;
  // False stops the insertion of that element.
  virtual bool visitLeaf(Element* element, int32_t group, KvGiExtentsSpaceNode<Element>* leaf) = 0;
};

template <class Element>
class KvGiExtentsSpaceTree {
 public:
  using Node = KvGiExtentsSpaceNode<Element>;

  // Pre-subdivided to depth levels (above 5 counts as 5): 8^depth leaves.
  void initialize(const KvGeExtents3d& box, int32_t groupCount, int32_t depth);
  // Files the element into every leaf it touches; with merging, returns an equal element
  // already filed (and files nothing), else null. A group outside [0, group count) files
  // nothing.
  Element* insertElement(Element* element, int32_t group, bool merge, const KvGeTolerance& tol);
  void clear();

  KvGiExtentsSpaceTreeCallback<Element>* callback = nullptr;
  bool splitFlag = false;
  int32_t leafCapacity = 20;
  int32_t fixedFlag = 0;

  const Node* root() const { return root_; }
  const std::vector<Node*>& leaves() const { return leaves_; }
  size_t nodeCount() const { return nodeCount_; }

 private:
  enum Axis { kZ, kX, kY };
  Node* makeChild(Node* node, int which, Axis axis, bool keepLevel);
  void subdivide(Node* node, Axis axis, int32_t depth);
  // False when the callback stopped the insertion.
  bool descend(Node* node, Element* element, int32_t group, bool merge, const KvGeTolerance& tol);
  bool fileAt(Node* leaf, Element* element, int32_t group, bool merge, const KvGeTolerance& tol);
  void split(Node* leaf);

  std::unique_ptr<Node> rootHolder_;
  Node* root_ = nullptr;
  size_t nodeCount_ = 0;
  std::vector<Node*> leaves_;
  std::vector<Element*> found_;
  std::vector<Node*> pending_;
};

// Whether the element touches the box (triangles by their box within the equal-point value).
bool kvgiElementTouches(const KvGiTriangleForIntersectTest& t, const KvGeExtents3d& box);
bool kvgiElementTouches(const KvGiExtentsSpaceObject& o, const KvGeExtents3d& box);
inline bool kvgiElementsEqual(const KvGiTriangleForIntersectTest&,
                              const KvGiTriangleForIntersectTest&, const KvGeTolerance&) {
  return false;
}
inline bool kvgiElementsEqual(const KvGiExtentsSpaceObject& a, const KvGiExtentsSpaceObject& b,
                              const KvGeTolerance& tol) {
  return a.isEqualTo(&b, tol);
}

// The first point whose used flag is clear: the list first, then the array.
KvGiExtents3dSpacePoint* kvgiFindFirstUnused(const std::vector<KvGiExtents3dSpacePoint*>& array,
                                             const std::vector<KvGiExtents3dSpacePoint*>& list);

// --- template members ----------------------------------------------------------------------------

template <class Element>
void KvGiExtentsSpaceTree<Element>::clear() {
  rootHolder_.reset();
  root_ = nullptr;
  nodeCount_ = 0;
  leaves_.clear();
  found_.clear();
  pending_.clear();
}

template <class Element>
void KvGiExtentsSpaceTree<Element>::initialize(const KvGeExtents3d& box, int32_t groupCount,
                                               int32_t depth) {
  depth = std::min(depth, 5);
  if (root_) clear();
  rootHolder_ = std::make_unique<Node>();
  root_ = rootHolder_.get();
  root_->box = box;
  root_->groupCount = std::max(groupCount, 0);
  nodeCount_ = 1;
  subdivide(root_, kZ, depth);
}

template <class Element>
typename KvGiExtentsSpaceTree<Element>::Node* KvGiExtentsSpaceTree<Element>::makeChild(
    Node* node, int which, Axis axis, bool keepLevel) {
  auto child = std::make_unique<Node>();
  child->parent = node;
  child->box = node->box;
  child->groupCount = node->groupCount;
  child->level = node->level + (keepLevel ? 0 : 1);
  const auto halve = [&](double& lo, double& hi) {
    const double middle = (lo + hi) / 2;
    (which == 0 ? hi : lo) = middle;
  };
  KvGePoint3d& lo = child->box.minPoint;
  KvGePoint3d& hi = child->box.maxPoint;
  if (axis == kZ) halve(lo.z, hi.z);
  if (axis == kX) halve(lo.x, hi.x);
  if (axis == kY) halve(lo.y, hi.y);
  node->children[which] = std::move(child);
  ++nodeCount_;
  return node->children[which].get();
}

template <class Element>
void KvGiExtentsSpaceTree<Element>::subdivide(Node* node, Axis axis, int32_t depth) {
  while (node && depth > 0) {
    // A level ends with the y halving.
    const bool keepLevel = axis != kY;
    Node* low = makeChild(node, 0, axis, keepLevel);
    Node* high = makeChild(node, 1, axis, keepLevel);
    const Axis next = axis == kZ ? kX : axis == kX ? kY : kZ;
    const int32_t nextDepth = axis == kY ? depth - 1 : depth;
    subdivide(low, next, nextDepth);
    node = high;
    axis = next;
    depth = nextDepth;
  }
  if (node) leaves_.push_back(node);
}

template <class Element>
Element* KvGiExtentsSpaceTree<Element>::insertElement(Element* element, int32_t group, bool merge,
                                                      const KvGeTolerance& tol) {
  found_.clear();
  pending_.clear();
  // A group the tree does not know would be filed where no lookup finds it and lost when its
  // leaf splits: refuse it.
  if (!root_ || !element || group < 0 || group >= root_->groupCount) return nullptr;
  if (!descend(root_, element, group, merge, tol)) return nullptr;
  if (!found_.empty()) {
    pending_.clear();
    return found_.front();
  }
  if (merge) {
    const std::vector<Node*> pending = pending_;
    pending_.clear();
    for (Node* leaf : pending)
      if (!descend(leaf, element, group, false, tol)) break;
  }
  return nullptr;
}

template <class Element>
bool KvGiExtentsSpaceTree<Element>::descend(Node* node, Element* element, int32_t group, bool merge,
                                            const KvGeTolerance& tol) {
  if (!kvgiElementTouches(*element, node->box)) return true;
  if (!node->isLeaf()) {
    if (!descend(node->children[0].get(), element, group, merge, tol)) return false;
    if (!found_.empty()) return true;
    return descend(node->children[1].get(), element, group, merge, tol);
  }
  return fileAt(node, element, group, merge, tol);
}

template <class Element>
bool KvGiExtentsSpaceTree<Element>::fileAt(Node* leaf, Element* element, int32_t group, bool merge,
                                           const KvGeTolerance& tol) {
  if (callback && !callback->visitLeaf(element, group, leaf)) return false;
  auto [it, made] = leaf->groups.try_emplace(group);
  std::vector<Element*>& list = it->second;
  if (made) list.reserve(leafCapacity == 0 && fixedFlag == 0 ? 10 : size_t(leafCapacity) + 1);
  if (!merge) {
    list.push_back(element);
  } else {
    for (Element* other : list)
      if (kvgiElementsEqual(*element, *other, tol)) {
        found_.push_back(other);
        return true;
      }
    pending_.push_back(leaf);
    return true;
  }
  if (splitFlag && fixedFlag == 0 && int64_t(list.size()) > leafCapacity && leaf->level <= 5)
    split(leaf);
  return true;
}

template <class Element>
void KvGiExtentsSpaceTree<Element>::split(Node* leaf) {
  leaves_.push_back(leaf);
  Node* low = makeChild(leaf, 0, kZ, true);
  Node* high = makeChild(leaf, 1, kZ, true);
  subdivide(low, kX, 1);
  subdivide(high, kX, 1);
  std::map<int32_t, std::vector<Element*>> moved;
  moved.swap(leaf->groups);
  for (auto& [group, list] : moved) {
    if (group < 0 || group >= leaf->groupCount) continue;
    for (Element* e : list) {
      // The callback already saw these elements: they only move.
      KvGiExtentsSpaceTreeCallback<Element>* saved = callback;
      callback = nullptr;
      descend(low, e, group, false, kvgeDefaultTolerance);
      descend(high, e, group, false, kvgeDefaultTolerance);
      callback = saved;
    }
  }
}

#endif  // KV_GI_EXTENTS_SPACE_TREE_H
