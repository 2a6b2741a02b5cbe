// The map from handle to stub of one database: a B-tree in handle order without removal.
#ifndef KV_HANDLE_TREE_H
#define KV_HANDLE_TREE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KvDbHandle.h"
#include "KvRxObject.h"

class KvDbDatabase;
class KvDbStub;
class KvDbStubFactory;

namespace KvStubBTree {
inline constexpr int kMaxKeys = 22;

// Each key's handle is kept beside its stub so that the search never leaves the node. Nearly
// every node is a leaf: only the nodes above them, a twentieth of the tree, have the links to
// their children (InnerNode), which would be a third of every node's bytes.
struct Node {
  int32_t count;
  bool leaf;
  uint64_t handles[kMaxKeys];
  KvDbStub* keys[kMaxKeys];
};
struct InnerNode : Node {
  Node* children[kMaxKeys + 1];
};
// The i-th child of n; null for every child of a leaf.
inline Node* childOf(const Node* n, int32_t i) {
  return n->leaf ? nullptr : static_cast<const InnerNode*>(n)->children[i];
}
}  // namespace KvStubBTree

class KvHandleTree {
 public:
  explicit KvHandleTree(KvSmartPtr<KvDbStubFactory> factory);
  KvHandleTree(const KvHandleTree&) = delete;
  KvHandleTree& operator=(const KvHandleTree&) = delete;
  // Frees every stub through the factory.
  virtual ~KvHandleTree();

  KvDbStub* findStub(KvDbHandle handle) const;
  // The handle's stub, made when there is none. Readers of a file name the same handle over and
  // over (the owner of every entity of a block), so the last stub found is kept: the tree never
  // removes a stub and renewStub forgets it, so it stays the handle's stub. Not kept by findStub,
  // which may run on several threads at once; this one changes the tree anyway.
  KvDbStub* findOrCreateStub(KvDbDatabase* database, KvDbHandle handle);
  // Makes and inserts the stub of a handle seen for the first time. A handle already present
  // raises KvError eDuplicateHandle ("Handle already exists") and leaves the tree unchanged.
  virtual KvDbStub* createStub(KvDbDatabase* database, KvDbHandle handle);
  // The stubs of handles in the order a file's map lists them, each found or made: stubs[i] for
  // handles[i], null for the handle 0. A map lists its handles ascending, so a handle above every
  // one held joins the tree at the end of its right edge, with no search from the root, and the
  // tree takes the shape createStub gives it; any other handle is found or made as createStub
  // would.
  void stubsForHandles(KvDbDatabase* database, const uint64_t* handles, size_t count,
                       KvDbStub** stubs);
  // Gives a held handle a new, empty stub and takes the old one out of the lookup; null (and no
  // change) when no stub holds the handle. The old stub lives on, with its object, until the tree
  // goes: ids and undo records made while it held the handle still reach that object, never the
  // one the handle is given next.
  KvDbStub* renewStub(KvDbDatabase* database, KvDbHandle handle);

  // One above the highest handle created (1 for an empty tree), leaving out the two handles at
  // the top (KvDbHandle::leavesRoomAbove): a stub made for one of them, whatever names it, moves
  // nothing. Raised by them, the next free handle would wrap to 0, and every handle made after
  // that would look like the highest.
  KvDbHandle nextFreeHandle() const { return nextFree_; }
  // The lowest handle at or above `from` (and above 0) that no stub holds; the null handle when
  // every handle from there to the top is held. Costs a search and one step per held handle.
  KvDbHandle freeHandleFrom(KvDbHandle from) const;
  int32_t count() const { return count_; }
  KvDbStubFactory* factory() const { return factory_.get(); }
  const KvStubBTree::Node* root() const { return root_; }

  // Visits every stub in ascending handle order; the visit may change the stubs but not the
  // tree. A walk over the whole tree goes leaf by leaf, with none of an iterator's climbing
  // between the keys, which costs several times what most visits do.
  template <class Visit>
  void forEachStub(Visit&& visit) const {
    if (root_) visitInOrder(root_, visit);
  }

 private:
  // Stubs lie wherever they were made, not in handle order: each leaf asks for all its stubs'
  // memory before the first visit reads one, so that the walk does not wait on every stub.
  template <class Visit>
  static void visitInOrder(const KvStubBTree::Node* n, Visit& visit) {
    if (n->leaf) {
      for (int32_t i = 0; i < n->count; ++i)
        __builtin_prefetch(n->keys[i]);
      for (int32_t i = 0; i < n->count; ++i)
        visit(n->keys[i]);
      return;
    }
    const auto* inner = static_cast<const KvStubBTree::InnerNode*>(n);
    for (int32_t i = 0; i < n->count; ++i) {
      if (inner->children[i]) visitInOrder(inner->children[i], visit);
      visit(n->keys[i]);
    }
    if (inner->children[n->count]) visitInOrder(inner->children[n->count], visit);
  }
  // Counts a stub inserted under the handle: the entry count and the next free handle.
  void noteInserted(KvDbHandle handle);

  KvDbHandle nextFree_{1};
  KvStubBTree::Node* root_ = nullptr;
  int32_t count_ = 0;
  // The last stub findOrCreateStub found; a null stub keeps nothing.
  uint64_t lastHandle_ = 0;
  KvDbStub* lastStub_ = nullptr;
  KvSmartPtr<KvDbStubFactory> factory_;
  // Stubs renewStub took out of the lookup.
  std::vector<KvDbStub*> retired_;
};

// Walks the stubs of a tree in ascending handle order. The tree must not change meanwhile.
class KvHandleTreeIterator {
 public:
  explicit KvHandleTreeIterator(const KvHandleTree& tree);
  // Starts at the first stub whose handle is not below `from`.
  KvHandleTreeIterator(const KvHandleTree& tree, KvDbHandle from);
  bool done() const;
  // Null past the end.
  KvDbStub* current() const;
  // The current stub's handle; only while not done.
  uint64_t currentHandle() const { return node_->handles[index_]; }
  void next();

 private:
  struct Position {
    const KvStubBTree::Node* node;
    int32_t index;
  };
  void descendLeftmost();
  const KvStubBTree::Node* node_;
  int32_t index_ = 0;
  std::vector<Position> stack_;
};

#endif  // KV_HANDLE_TREE_H
