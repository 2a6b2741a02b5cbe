#include "KvHandleTree.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "KvDbObjectId.h"
#include "KvError.h"
#include "KvSizeClassPool.h"

using KvStubBTree::childOf;
using KvStubBTree::InnerNode;
using KvStubBTree::kMaxKeys;
using KvStubBTree::Node;

namespace {

// An empty node, a leaf or a node with children.
Node* newNode(bool leaf) {
  Node* n;
  if (leaf) {
    n = new Node;
    std::memset(n, 0, sizeof(Node));
  } else {
    InnerNode* inner = new InnerNode;
    std::memset(inner, 0, sizeof(InnerNode));
    n = inner;
  }
  n->leaf = leaf;
  return n;
}

void deleteNode(Node* n) {
  if (n->leaf)
    delete n;
  else
    delete static_cast<InnerNode*>(n);
}

Node** childrenOf(Node* n) { return static_cast<InnerNode*>(n)->children; }

// The number of keys below the handle, scanning from the highest key down.
int32_t positionIn(const Node* n, uint64_t h) {
  int32_t p = n->count;
  while (p > 0 && n->handles[p - 1] >= h)
    --p;
  return p;
}

enum class Insert { kDone, kDuplicate, kSplit };

struct Carry {
  KvDbStub* stub;
  uint64_t handle;
  Node* right;  // the right neighbour of the carried key, null at a leaf
};

// A file's handles mostly come in increasing order, each put after the last key of its node:
// nothing moves then, and the moves are not even called.
void putAt(Node* n, int32_t p, const Carry& c) {
  const int32_t moved = n->count - p;
  if (moved > 0) {
    std::memmove(&n->keys[p + 1], &n->keys[p], sizeof(KvDbStub*) * moved);
    std::memmove(&n->handles[p + 1], &n->handles[p], sizeof(uint64_t) * moved);
  }
  n->keys[p] = c.stub;
  n->handles[p] = c.handle;
  if (!n->leaf) {
    Node** children = childrenOf(n);
    if (moved > 0) std::memmove(&children[p + 2], &children[p + 1], sizeof(Node*) * moved);
    children[p + 1] = c.right;
  }
  ++n->count;
}

// Splits a full node around the carried key at position p: `kept` keys stay, the next of the 23
// goes up and the rest go to a new right node.
Carry split(Node* n, int32_t p, const Carry& c, int32_t kept) {
  KvDbStub* keys[kMaxKeys + 1];
  uint64_t handles[kMaxKeys + 1];
  Node* children[kMaxKeys + 2];
  const bool leaf = n->leaf;
  std::memcpy(keys, n->keys, sizeof(KvDbStub*) * p);
  std::memcpy(handles, n->handles, sizeof(uint64_t) * p);
  keys[p] = c.stub;
  handles[p] = c.handle;
  std::memcpy(&keys[p + 1], &n->keys[p], sizeof(KvDbStub*) * (kMaxKeys - p));
  std::memcpy(&handles[p + 1], &n->handles[p], sizeof(uint64_t) * (kMaxKeys - p));
  if (!leaf) {
    std::memcpy(children, childrenOf(n), sizeof(Node*) * (p + 1));
    children[p + 1] = c.right;
    std::memcpy(&children[p + 2], &childrenOf(n)[p + 1], sizeof(Node*) * (kMaxKeys - p));
  }

  // Both halves keep the kind of the node split.
  Node* right = newNode(leaf);
  std::memset(n->handles, 0, sizeof(n->handles));
  std::memset(n->keys, 0, sizeof(n->keys));
  std::memcpy(n->keys, keys, sizeof(KvDbStub*) * kept);
  std::memcpy(n->handles, handles, sizeof(uint64_t) * kept);
  n->count = kept;
  const int32_t moved = kMaxKeys - kept;
  std::memcpy(right->keys, &keys[kept + 1], sizeof(KvDbStub*) * moved);
  std::memcpy(right->handles, &handles[kept + 1], sizeof(uint64_t) * moved);
  right->count = moved;
  if (!leaf) {
    Node** left = childrenOf(n);
    std::memset(left, 0, sizeof(Node*) * (kMaxKeys + 1));
    std::memcpy(left, children, sizeof(Node*) * (kept + 1));
    std::memcpy(childrenOf(right), &children[kept + 1], sizeof(Node*) * (moved + 1));
  }
  return Carry{keys[kept], handles[kept], right};
}

// How many keys a full node keeps when a key arrives at position p. A file hands out its handles
// in increasing order, mostly one after another; halving every split would leave each node behind
// the newest key half empty for good, as nothing is inserted there again. So the split keeps in
// the left node everything up to the new key (at least 11, at most 21) when the key extends a run:
// it comes after every handle in the tree (`rightEdge` and past the node's last key), or directly
// after eleven consecutive handles of the leaf, or its leaf split so. Any other insertion halves
// the node. A run split can leave a small right node, but each one needs eleven consecutive
// handles in the node beside it, so even a hostile order of insertion gets at most a few times
// the nodes that halving takes.
constexpr int32_t kRunLength = 11;

bool extendsRun(const Node* leaf, int32_t p, uint64_t h) {
  return p >= kRunLength && leaf->handles[p - 1] == h - 1 &&
         leaf->handles[p - kRunLength] == h - kRunLength;
}

int32_t keptOnSplit(int32_t p, bool run) {
  return run ? std::clamp(p + 1, kMaxKeys / 2, kMaxKeys - 1) : kMaxKeys / 2;
}

// `rightEdge`: the node is the last at its depth. `run` comes back set when the split that
// reported kSplit was a run split.
Insert insertInto(Node* n, Carry& c, bool rightEdge, bool& run) {
  int32_t p = positionIn(n, c.handle);
  if (p < n->count && n->handles[p] == c.handle) return Insert::kDuplicate;
  if (Node* child = childOf(n, p)) {
    const Insert r = insertInto(child, c, rightEdge && p == n->count, run);
    if (r != Insert::kSplit) return r;
    p = positionIn(n, c.handle);
  } else {
    run = extendsRun(n, p, c.handle);
  }
  if (n->count < kMaxKeys) {
    putAt(n, p, c);
    return Insert::kDone;
  }
  run = run || (rightEdge && p == kMaxKeys);
  c = split(n, p, c, keptOnSplit(p, run));
  return Insert::kSplit;
}

// A root split in two: the carried key goes up into a new root above both halves.
void growRoot(Node*& root, const Carry& c) {
  Node* top = newNode(false);
  top->count = 1;
  top->keys[0] = c.stub;
  top->handles[0] = c.handle;
  childrenOf(top)[0] = root;
  childrenOf(top)[1] = c.right;
  root = top;
}

// Thrown for a handle that is already in the tree.
class DuplicateHandleContext : public KvErrorContext {
 public:
  KvString messageText() const override { return KvString(u"Handle already exists"); }
  KvResult resultCode() const override { return eDuplicateHandle; }
};

}  // namespace

KvHandleTree::KvHandleTree(KvSmartPtr<KvDbStubFactory> factory) : factory_(std::move(factory)) {}

KvHandleTree::~KvHandleTree() {
  // A drawing's teardown gives back a block or more for each of its objects in one burst on one
  // thread. A small tree is not worth the cache's set-up and its return of every class.
  constexpr int32_t kCachedTeardown = 1024;
  const KvPoolThreadCacheScope cache(count_ >= kCachedTeardown ? kvrxClassPool() : nullptr);
  for (KvDbStub* stub : retired_)
    factory_->freeStub(stub);
  if (!root_) return;
  std::deque<Node*> queue{root_};
  while (!queue.empty()) {
    Node* n = queue.front();
    queue.pop_front();
    if (Node* child = childOf(n, 0)) queue.push_back(child);
    for (int32_t i = 0; i < n->count; ++i) {
      if (Node* child = childOf(n, i + 1)) queue.push_back(child);
      factory_->freeStub(n->keys[i]);
    }
    deleteNode(n);
  }
}

KvDbStub* KvHandleTree::findStub(KvDbHandle handle) const {
  const uint64_t h = handle.value();
  for (const Node* n = root_; n;) {
    const int32_t p = positionIn(n, h);
    if (p < n->count && n->handles[p] == h) return n->keys[p];
    n = childOf(n, p);
  }
  return nullptr;
}

KvDbStub* KvHandleTree::findOrCreateStub(KvDbDatabase* database, KvDbHandle handle) {
  const uint64_t h = handle.value();
  if (lastStub_ && lastHandle_ == h) return lastStub_;
  // The search ends in the leaf where a handle it does not find belongs: while that leaf has
  // room, the new stub goes in there at once, as the insertion would put it, without a second
  // descent. Only a full leaf takes the insertion, which splits it.
  Node* leaf = nullptr;
  int32_t at = 0;
  for (Node* n = root_; n;) {
    const int32_t p = positionIn(n, h);
    if (p < n->count && n->handles[p] == h) {
      // Only a handle found is kept: a reader names each object's own handle once, just before
      // it names the owner again, and keeping the new stub would push the owner out every time.
      lastHandle_ = h;
      lastStub_ = n->keys[p];
      return lastStub_;
    }
    leaf = n;
    at = p;
    n = childOf(n, p);
  }
  if (!leaf || leaf->count >= kMaxKeys) return createStub(database, handle);
  KvDbStub* made = factory_->createStub(database, handle);
  putAt(leaf, at, Carry{made, h, nullptr});
  noteInserted(handle);
  return made;
}

KvDbStub* KvHandleTree::renewStub(KvDbDatabase* database, KvDbHandle handle) {
  const uint64_t h = handle.value();
  if (lastHandle_ == h) lastStub_ = nullptr;
  for (Node* n = root_; n;) {
    const int32_t p = positionIn(n, h);
    if (p < n->count && n->handles[p] == h) {
      retired_.reserve(retired_.size() + 1);
      KvDbStub* fresh = factory_->createStub(database, handle);
      retired_.push_back(n->keys[p]);
      n->keys[p] = fresh;
      return fresh;
    }
    n = childOf(n, p);
  }
  return nullptr;
}

KvDbStub* KvHandleTree::createStub(KvDbDatabase* database, KvDbHandle handle) {
  KvDbStub* stub = factory_->createStub(database, handle);
  Carry c{stub, handle.value(), nullptr};
  if (!root_) {
    root_ = newNode(true);
    putAt(root_, 0, c);
  } else {
    Insert r;
    try {
      bool run = false;
      r = insertInto(root_, c, true, run);
    } catch (...) {
      factory_->freeStub(stub);
      throw;
    }
    if (r == Insert::kDuplicate) {
      factory_->freeStub(stub);
      throw KvError(
          KvSmartPtr<KvErrorContext>(new KvRxObjectImpl<DuplicateHandleContext>(), kvAdopt));
    }
    if (r == Insert::kSplit) growRoot(root_, c);
  }
  noteInserted(handle);
  return stub;
}

void KvHandleTree::noteInserted(KvDbHandle handle) {
  ++count_;
  if (handle.leavesRoomAbove() && handle >= nextFree_) nextFree_ = handle + 1;
}

void KvHandleTree::stubsForHandles(KvDbDatabase* database, const uint64_t* handles, size_t count,
                                   KvDbStub** stubs) {
  // The right edge, root first. Only a split changes it, once in some twenty handles.
  std::vector<Node*> edge;
  const auto traceEdge = [&] {
    edge.clear();
    for (Node* n = root_; n; n = childOf(n, n->count))
      edge.push_back(n);
  };
  traceEdge();
  for (size_t i = 0; i < count; ++i) {
    const uint64_t h = handles[i];
    if (h == 0) {
      stubs[i] = nullptr;
      continue;
    }
    // No node is empty but the root of an empty tree, which has no edge.
    const Node* last = edge.empty() ? nullptr : edge.back();
    if (!last || h <= last->handles[last->count - 1]) {
      KvDbStub* held = findStub(KvDbHandle(h));
      stubs[i] = held ? held : createStub(database, KvDbHandle(h));
      if (!held) traceEdge();
      continue;
    }
    KvDbStub* stub = factory_->createStub(database, KvDbHandle(h));
    Carry c{stub, h, nullptr};
    try {
      // Above every handle: full nodes split as createStub splits them for such a handle.
      bool splitAny = false;
      for (size_t level = edge.size(); level > 0;) {
        Node* n = edge[--level];
        if (n->count < kMaxKeys) {
          putAt(n, n->count, c);
          break;
        }
        c = split(n, kMaxKeys, c, keptOnSplit(kMaxKeys, true));
        splitAny = true;
        if (level == 0) growRoot(root_, c);
      }
      if (splitAny) traceEdge();
    } catch (...) {
      factory_->freeStub(stub);
      throw;
    }
    stubs[i] = stub;
    noteInserted(KvDbHandle(h));
  }
}

KvHandleTreeIterator::KvHandleTreeIterator(const KvHandleTree& tree) : node_(tree.root()) {
  descendLeftmost();
}

KvHandleTreeIterator::KvHandleTreeIterator(const KvHandleTree& tree, KvDbHandle from)
    : node_(tree.root()) {
  if (!node_) return;
  const uint64_t h = from.value();
  for (;;) {
    index_ = positionIn(node_, h);
    if (index_ < node_->count && node_->handles[index_] == h) return;
    const Node* child = childOf(node_, index_);
    if (!child) break;
    stack_.push_back({node_, index_});
    node_ = child;
  }
  // Every key of this leaf is below the handle: the next one up is where an ancestor waits.
  while (index_ >= node_->count && !stack_.empty()) {
    node_ = stack_.back().node;
    index_ = stack_.back().index;
    stack_.pop_back();
  }
}

KvDbHandle KvHandleTree::freeHandleFrom(KvDbHandle from) const {
  uint64_t h = std::max<uint64_t>(from.value(), 1);
  for (KvHandleTreeIterator it(*this, h); !it.done() && it.currentHandle() == h; it.next()) {
    if (h == ~uint64_t(0)) return KvDbHandle();
    ++h;
  }
  return KvDbHandle(h);
}

void KvHandleTreeIterator::descendLeftmost() {
  while (node_ && childOf(node_, index_)) {
    stack_.push_back({node_, index_});
    node_ = childOf(node_, index_);
    index_ = 0;
  }
}

bool KvHandleTreeIterator::done() const { return !node_ || index_ >= node_->count; }

KvDbStub* KvHandleTreeIterator::current() const { return done() ? nullptr : node_->keys[index_]; }

void KvHandleTreeIterator::next() {
  if (done()) return;
  ++index_;
  if (childOf(node_, index_)) {
    descendLeftmost();
    return;
  }
  while (index_ >= node_->count && !stack_.empty()) {
    node_ = stack_.back().node;
    index_ = stack_.back().index;
    stack_.pop_back();
  }
}
