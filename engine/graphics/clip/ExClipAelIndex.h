// An ordered index over the scanline clipper's active edge list, kept in step with the list's
// links: a balanced tree (a treap with parent links) holding the edges in list order, each
// subtree counting its marked edges. An edge carries a mark in each of `Channels` independent
// channels (bit c of its mark set for channel c), and every subtree counts each channel apart.
// It answers in logarithmic time what a walk along the list would answer in linear time: how
// many edges marked in a channel stand before an edge, the nearest of them, and the last edge
// before which a monotone test of list position still fails.
#ifndef EX_CLIP_AEL_INDEX_H
#define EX_CLIP_AEL_INDEX_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ExClip {

template <typename Item, int Channels = 1>
class AelIndex {
  static_assert(Channels >= 1 && Channels <= 32, "one bit of a mark per channel");

 public:
  // Every item carries the slot the index keeps for it (-1 when not indexed) in `Item::aelSlot`.
  void clear() {
    nodes_.clear();
    free_.clear();
    root_ = -1;
  }

  void reserve(size_t n) { nodes_.reserve(n); }
  bool contains(const Item* e) const { return e->aelSlot >= 0; }
  size_t size() const { return nodes_.size() - free_.size(); }

  // Inserts e just after `after` (at the front when null); `marks` holds e's counted state, a
  // bit per channel.
  void insertAfter(Item* after, Item* e, uint32_t marks) {
    const int32_t n = newNode(e, marks);
    if (root_ < 0) {
      root_ = n;
    } else if (!after) {
      int32_t p = root_;
      while (nodes_[p].left >= 0)
        p = nodes_[p].left;
      link(p, n, true);
    } else {
      int32_t p = after->aelSlot;
      if (nodes_[p].right < 0) {
        link(p, n, false);
      } else {
        p = nodes_[p].right;
        while (nodes_[p].left >= 0)
          p = nodes_[p].left;
        link(p, n, true);
      }
    }
    if (marks != 0)
      for (int32_t p = nodes_[n].parent; p >= 0; p = nodes_[p].parent)
        addMarks(p, marks, 1);
    while (nodes_[n].parent >= 0 && nodes_[nodes_[n].parent].priority < nodes_[n].priority)
      rotateUp(n);
  }

  void erase(Item* e) {
    const int32_t n = e->aelSlot;
    if (n < 0) return;
    // Rotated down until it has at most one child, then spliced out.
    for (;;) {
      const int32_t l = nodes_[n].left, r = nodes_[n].right;
      if (l < 0 || r < 0) break;
      rotateUp(nodes_[l].priority > nodes_[r].priority ? l : r);
    }
    const int32_t child = nodes_[n].left >= 0 ? nodes_[n].left : nodes_[n].right;
    const int32_t p = nodes_[n].parent;
    if (child >= 0) nodes_[child].parent = p;
    if (p < 0)
      root_ = child;
    else if (nodes_[p].left == n)
      nodes_[p].left = child;
    else
      nodes_[p].right = child;
    if (nodes_[n].self != 0)
      for (int32_t q = p; q >= 0; q = nodes_[q].parent)
        addMarks(q, nodes_[n].self, -1);
    nodes_[n].item = nullptr;
    e->aelSlot = -1;
    free_.push_back(n);
  }

  // `to` takes the place of `from`, which leaves the index.
  void replace(Item* from, Item* to, uint32_t marks) {
    const int32_t n = from->aelSlot;
    if (n < 0) return;
    from->aelSlot = -1;
    to->aelSlot = n;
    nodes_[n].item = to;
    setMarks(n, marks);
  }

  // The two exchange places; their marks go with them.
  void exchange(Item* a, Item* b) {
    const int32_t na = a->aelSlot, nb = b->aelSlot;
    if (na < 0 || nb < 0) return;
    const uint32_t ma = nodes_[na].self, mb = nodes_[nb].self;
    nodes_[na].item = b;
    nodes_[nb].item = a;
    a->aelSlot = nb;
    b->aelSlot = na;
    if (ma == mb) return;
    nodes_[na].self = mb;
    nodes_[nb].self = ma;
    int32_t delta[Channels];
    for (int c = 0; c < Channels; ++c)
      delta[c] = static_cast<int32_t>((mb >> c) & 1) - static_cast<int32_t>((ma >> c) & 1);
    // Above the lowest node holding both in its subtree the two changes cancel: only the two
    // paths up to it are counted again. Neighbours in the list (the usual exchange) lie one in
    // the other's subtree, often close.
    int32_t x = na, y = nb;
    size_t dx = depth(x), dy = depth(y);
    for (; dx > dy; --dx, x = nodes_[x].parent)
      addDelta(x, delta, 1);
    for (; dy > dx; --dy, y = nodes_[y].parent)
      addDelta(y, delta, -1);
    for (; x != y; x = nodes_[x].parent, y = nodes_[y].parent) {
      addDelta(x, delta, 1);
      addDelta(y, delta, -1);
    }
  }

  void setMarked(Item* e, bool marked, int channel = 0) {
    const int32_t n = e->aelSlot;
    if (n < 0) return;
    const uint32_t bit = uint32_t(1) << channel;
    setMarks(n, marked ? nodes_[n].self | bit : nodes_[n].self & ~bit);
  }

  bool isMarked(const Item* e, int channel = 0) const {
    return e->aelSlot >= 0 && ((nodes_[e->aelSlot].self >> channel) & 1) != 0;
  }

  // For every channel at once, the items marked in it before e in list order.
  void countBefore(const Item* e, int64_t (&counts)[Channels]) const {
    for (int c = 0; c < Channels; ++c)
      counts[c] = 0;
    int32_t n = e->aelSlot;
    if (n < 0) return;
    addCounts(nodes_[n].left, counts);
    for (int32_t p = nodes_[n].parent; p >= 0; n = p, p = nodes_[p].parent)
      if (nodes_[p].right == n) {
        addCounts(nodes_[p].left, counts);
        for (int c = 0; c < Channels; ++c)
          counts[c] += (nodes_[p].self >> c) & 1;
      }
  }

  // Items marked in the channel before e in list order.
  size_t markedBefore(const Item* e, int channel = 0) const {
    int32_t n = e->aelSlot;
    if (n < 0) return 0;
    size_t count = markedIn(nodes_[n].left, channel);
    for (int32_t p = nodes_[n].parent; p >= 0; n = p, p = nodes_[p].parent)
      if (nodes_[p].right == n)
        count += markedIn(nodes_[p].left, channel) + ((nodes_[p].self >> channel) & 1);
    return count;
  }

  // The nearest item marked in the channel before e, or null.
  Item* lastMarkedBefore(const Item* e, int channel = 0) const {
    int32_t n = e->aelSlot;
    if (n < 0) return nullptr;
    if (markedIn(nodes_[n].left, channel) > 0) return lastMarkedIn(nodes_[n].left, channel);
    for (int32_t p = nodes_[n].parent; p >= 0; n = p, p = nodes_[p].parent) {
      if (nodes_[p].right != n) continue;
      if ((nodes_[p].self >> channel) & 1) return nodes_[p].item;
      if (markedIn(nodes_[p].left, channel) > 0) return lastMarkedIn(nodes_[p].left, channel);
    }
    return nullptr;
  }

  // The last item (in list order) for which below(item) holds, or null; `below` must hold for
  // a leading run of the list and fail for the rest.
  template <typename Below>
  Item* lastWhere(Below below) const {
    Item* found = nullptr;
    for (int32_t n = root_; n >= 0;) {
      if (below(nodes_[n].item)) {
        found = nodes_[n].item;
        n = nodes_[n].right;
      } else {
        n = nodes_[n].left;
      }
    }
    return found;
  }

  // Gives every item the marks marksOf(item) answers and counts every subtree again, in one
  // pass over the tree: for starting to count channels while items are indexed.
  template <typename MarksOf>
  void remark(MarksOf marksOf) {
    // Children before parents: a reversed preorder.
    std::vector<int32_t> order, stack;
    if (root_ >= 0) stack.push_back(root_);
    while (!stack.empty()) {
      const int32_t n = stack.back();
      stack.pop_back();
      order.push_back(n);
      if (nodes_[n].left >= 0) stack.push_back(nodes_[n].left);
      if (nodes_[n].right >= 0) stack.push_back(nodes_[n].right);
    }
    for (size_t i = order.size(); i-- > 0;) {
      const int32_t n = order[i];
      nodes_[n].self = marksOf(nodes_[n].item);
      recount(n);
    }
  }

  // Items in list order (for checks).
  template <typename Visit>
  void forEach(Visit visit) const {
    std::vector<int32_t> stack;
    for (int32_t n = root_; n >= 0 || !stack.empty();) {
      if (n >= 0) {
        stack.push_back(n);
        n = nodes_[n].left;
        continue;
      }
      n = stack.back();
      stack.pop_back();
      visit(nodes_[n].item);
      n = nodes_[n].right;
    }
  }

 private:
  struct Node {
    Item* item = nullptr;
    int32_t left = -1, right = -1, parent = -1;
    uint32_t priority = 0;
    uint32_t self = 0;            // this item's marks, a bit per channel
    int32_t marked[Channels] = {};  // items marked in each channel in this subtree
  };

  int32_t newNode(Item* e, uint32_t marks) {
    int32_t n;
    if (!free_.empty()) {
      n = free_.back();
      free_.pop_back();
    } else {
      n = static_cast<int32_t>(nodes_.size());
      nodes_.emplace_back();
    }
    // The shape of the tree never shows in what it answers, so a fixed sequence serves.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    Node& node = nodes_[n];
    node = Node{};
    node.item = e;
    node.priority = seed_;
    node.self = marks;
    for (int c = 0; c < Channels; ++c)
      node.marked[c] = (marks >> c) & 1;
    e->aelSlot = n;
    return n;
  }
  int32_t markedIn(int32_t n, int channel) const {
    return n < 0 ? 0 : nodes_[n].marked[channel];
  }
  Item* lastMarkedIn(int32_t n, int channel) const {
    while (n >= 0) {
      if (markedIn(nodes_[n].right, channel) > 0)
        n = nodes_[n].right;
      else if ((nodes_[n].self >> channel) & 1)
        return nodes_[n].item;
      else
        n = nodes_[n].left;
    }
    return nullptr;
  }
  void addMarks(int32_t n, uint32_t marks, int delta) {
    for (int c = 0; c < Channels; ++c)
      nodes_[n].marked[c] += delta * static_cast<int32_t>((marks >> c) & 1);
  }
  void addDelta(int32_t n, const int32_t (&delta)[Channels], int32_t sign) {
    for (int c = 0; c < Channels; ++c)
      nodes_[n].marked[c] += sign * delta[c];
  }
  size_t depth(int32_t n) const {
    size_t d = 0;
    for (; nodes_[n].parent >= 0; n = nodes_[n].parent)
      ++d;
    return d;
  }
  void addCounts(int32_t n, int64_t (&counts)[Channels]) const {
    if (n < 0) return;
    for (int c = 0; c < Channels; ++c)
      counts[c] += nodes_[n].marked[c];
  }
  void link(int32_t parent, int32_t child, bool asLeft) {
    (asLeft ? nodes_[parent].left : nodes_[parent].right) = child;
    nodes_[child].parent = parent;
  }
  // Gives node n the marks and carries the change up to the root.
  void setMarks(int32_t n, uint32_t marks) {
    const uint32_t old = nodes_[n].self;
    if (old == marks) return;
    nodes_[n].self = marks;
    int32_t delta[Channels];
    for (int c = 0; c < Channels; ++c)
      delta[c] = static_cast<int32_t>((marks >> c) & 1) - static_cast<int32_t>((old >> c) & 1);
    for (; n >= 0; n = nodes_[n].parent)
      for (int c = 0; c < Channels; ++c)
        nodes_[n].marked[c] += delta[c];
  }
  void recount(int32_t n) {
    Node& node = nodes_[n];
    for (int c = 0; c < Channels; ++c)
      node.marked[c] = markedIn(node.left, c) + markedIn(node.right, c) + ((node.self >> c) & 1);
  }
  // Lifts n above its parent, keeping list order.
  void rotateUp(int32_t n) {
    const int32_t p = nodes_[n].parent;
    const int32_t g = nodes_[p].parent;
    if (nodes_[p].left == n) {
      const int32_t b = nodes_[n].right;
      nodes_[p].left = b;
      if (b >= 0) nodes_[b].parent = p;
      nodes_[n].right = p;
    } else {
      const int32_t b = nodes_[n].left;
      nodes_[p].right = b;
      if (b >= 0) nodes_[b].parent = p;
      nodes_[n].left = p;
    }
    nodes_[p].parent = n;
    nodes_[n].parent = g;
    if (g < 0)
      root_ = n;
    else if (nodes_[g].left == p)
      nodes_[g].left = n;
    else
      nodes_[g].right = n;
    recount(p);
    recount(n);
  }

  std::vector<Node> nodes_;
  std::vector<int32_t> free_;
  int32_t root_ = -1;
  uint32_t seed_ = 0x9e3779b9u;
};

}  // namespace ExClip

#endif  // EX_CLIP_AEL_INDEX_H
