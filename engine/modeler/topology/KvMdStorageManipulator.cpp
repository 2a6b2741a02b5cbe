#include "KvMdStorageManipulator.h"

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeSurface.h"
#include "KvMdBodyStorage.h"
#include "KvMdGeometryOwner.h"
#include "KvMdPtrContainers.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyTraverser.h"

namespace {

// The slot holding the object, or the free slot where it would go (-1 without a table). The
// table always keeps a free slot, so the probe ends.
int32_t probeSlot(const KvHashIndex& index, const KvArray<KvMdMarkMap::Pair>& pairs,
                  const void* object, uint32_t hash, bool& found) {
  found = false;
  if (!index.slots()) return -1;
  const size_t slots = index.slotCount();
  size_t at = index.shift() >= 32 ? 0 : size_t(hash >> index.shift()) & size_t(index.mask());
  for (size_t probes = 0; probes < slots; ++probes, at = (at + 1) & size_t(index.mask())) {
    const KvHashIndex::Slot& s = index.slots()[at];
    if (s.isFree()) return int32_t(at);
    if (s.hash == hash && pairs[s.element].object == object) {
      found = true;
      return int32_t(at);
    }
  }
  return -1;
}

}  // namespace

KvMdMarkMap::KvMdMarkMap() { index_.reserve(1); }

void KvMdMarkMap::reserve(int32_t n) {
  if (n < 1) return;
  index_.reserve(n);
  pairs_.reserve(n);
}

const uint8_t* KvMdMarkMap::find(const void* object) const {
  bool found = false;
  const int32_t slot = probeSlot(index_, pairs_, object, kvmdPointerHash(object), found);
  return found ? &pairs_[index_.slots()[slot].element].mark : nullptr;
}

uint8_t& KvMdMarkMap::insert(void* object) {
  const uint32_t hash = kvmdPointerHash(object);
  bool found = false;
  const int32_t slot = probeSlot(index_, pairs_, object, hash, found);
  if (found) return pairs_.writableAt(index_.slots()[slot].element).mark;
  index_.reserve(index_.count() + 1);
  if (!index_.insert(pairs_.length(), hash)) throw KvError(eOutOfMemory, "mark map is full");
  pairs_.pushBack(Pair{object, 0});
  return pairs_.lastWritable().mark;
}

void KvMdMarkMap::takePairs(KvArray<Pair>& pairs) {
  pairs = std::move(pairs_);
  pairs_ = KvArray<Pair>();
  index_ = KvHashIndex();
}

// --- the manipulator ----------------------------------------------------------------------------

namespace {

// Takes a storage list over: every non-null object into the map with the given mark, the list
// emptied. An object met before keeps a keep mark: one storage giving it up must not delete
// what another asked to keep. One the marking reached before it was adopted is now both
// adopted and reached, so it is kept (left reached-only, nobody would own it any more).
template <class T>
void adoptList(KvMdMarkMap& map, KvArray<T*>& list, uint8_t mark) {
  map.reserve(map.count() + list.length());
  for (T* object : list) {
    if (!object) continue;
    const bool known = map.find(object) != nullptr;
    uint8_t& current = map.insert(object);
    if (!known || current == KvMdStorageManipulator::kMarkDelete)
      current = mark;
    else
      current = KvMdStorageManipulator::kMarkKeep;
  }
  list = KvArray<T*>();
}

template <class T>
void rebuildGeometry(KvMdMarkMap& map, KvArray<T*>* list) {
  KvArray<KvMdMarkMap::Pair> pairs;
  map.takePairs(pairs);
  if (list) list->reserve(list->length() + pairs.length());
  for (const KvMdMarkMap::Pair& pair : pairs) {
    T* object = static_cast<T*>(pair.object);
    if (list && pair.mark == KvMdStorageManipulator::kMarkKeep)
      list->pushBack(object);
    else if (pair.mark != KvMdStorageManipulator::kReachedOnly)  // still its own storage's
      delete object;
  }
}

template <class T>
void rebuildElements(KvMdMarkMap& map, KvArray<T*>* list) {
  KvArray<KvMdMarkMap::Pair> pairs;
  map.takePairs(pairs);
  if (list) list->reserve(list->length() + pairs.length());
  for (const KvMdMarkMap::Pair& pair : pairs) {
    T* element = static_cast<T*>(pair.object);
    if (list && pair.mark == KvMdStorageManipulator::kMarkKeep) {
      element->index = list->length();
      element->id = element->type() * kMdIdStride + list->length();
      list->pushBack(element);
    } else if (pair.mark != KvMdStorageManipulator::kReachedOnly) {
      // Reached only, the element is still its own storage's, even when nothing is rebuilt.
      delete element;
    }
  }
}

}  // namespace

class StorageManipulatorTraverserCallback : public KvMdTopologyTraverseCallback {
 public:
  explicit StorageManipulatorTraverserCallback(KvMdStorageManipulator& manipulator)
      : m_(manipulator) {}

  int32_t visitBody(KvMdBody* body) override {
    kvmdRemoveValueFrom(m_.bodiesToDelete_, 0, body);
    return kMdVisitGoOn;
  }
  int32_t visitComplex(KvMdComplex* complex) override { return reach(m_.complexesMarks_, complex); }
  int32_t visitShell(KvMdShell* shell) override { return reach(m_.shellsMarks_, shell); }
  int32_t visitLoop(KvMdLoop* loop) override { return reach(m_.loopsMarks_, loop); }
  int32_t visitVertex(KvMdVertex* vertex) override { return reach(m_.verticesMarks_, vertex); }
  int32_t visitFace(KvMdFace* face) override {
    reach(m_.surfacesMarks_, face->surface);
    return reach(m_.facesMarks_, face);
  }
  int32_t visitCoedge(KvMdCoedge* coedge) override {
    reach(m_.curves2dMarks_, coedge->curve2d);
    return reach(m_.coedgesMarks_, coedge);
  }
  int32_t visitEdge(KvMdEdge* edge) override {
    reach(m_.curves3dMarks_, edge->curve3d);
    return reach(m_.edgesMarks_, edge);
  }

 private:
  // An adopted object is kept; one that was never adopted is recorded as reached only, so that
  // rebuild leaves it with the storage that still owns it. A second meeting (a surface shared by
  // two faces, or a second marking) must not turn reached-only into kept.
  static int32_t reach(KvMdMarkMap& map, void* object) {
    if (!object) return kMdVisitGoOn;
    const uint8_t* known = map.find(object);
    if (!known)
      map.insert(object) = KvMdStorageManipulator::kReachedOnly;
    else if (*known == KvMdStorageManipulator::kMarkDelete)
      map.insert(object) = KvMdStorageManipulator::kMarkKeep;
    return kMdVisitGoOn;
  }

  KvMdStorageManipulator& m_;
};

KvMdStorageManipulator::KvMdStorageManipulator() = default;
KvMdStorageManipulator::~KvMdStorageManipulator() = default;

void KvMdStorageManipulator::adoptBody(KvMdBody* body, bool keep) {
  if (!body) return;
  if (!keep) kvmdAppendUnique(bodiesToDelete_, body);
  if (!body->storage) return;
  KvMdBodyStorage& s = *body->storage;
  const uint8_t mark = keep ? kMarkKeep : kMarkDelete;
  adoptList(curves2dMarks_, s.curves2d, mark);
  adoptList(curves3dMarks_, s.curves3d, mark);
  adoptList(surfacesMarks_, s.surfaces, mark);
  adoptList(complexesMarks_, s.complexes, mark);
  adoptList(shellsMarks_, s.shells, mark);
  adoptList(facesMarks_, s.faces, mark);
  adoptList(loopsMarks_, s.loops, mark);
  adoptList(coedgesMarks_, s.coedges, mark);
  adoptList(edgesMarks_, s.edges, mark);
  adoptList(verticesMarks_, s.vertices, mark);
}

void KvMdStorageManipulator::adoptGeometryOwner(KvMdGeometryOwner* owner) {
  if (!owner) return;
  kvmdAppendUnique(geometryOwners_, owner);
  adoptList(curves2dMarks_, owner->ownedCurves2dList(), kMarkDelete);
  adoptList(curves3dMarks_, owner->ownedCurves3dList(), kMarkDelete);
}

void KvMdStorageManipulator::mark(KvMdBody* body) {
  if (!body) return;
  StorageManipulatorTraverserCallback callback(*this);
  KvMdTopologyTraverser traverser;
  traverser.setCallback(&callback);
  traverser.setUnique(true);
  traverser.traverseDown(body);
}

void KvMdStorageManipulator::rebuild(KvMdBody* body) {
  // Refused before anything moves: the kept objects would have nowhere to go.
  if (body && !body->storage) throw KvError(eNullPtr, "body has no storage");
  mark(body);
  KvMdBodyStorage* s = body ? body->storage : nullptr;
  rebuildGeometry(curves2dMarks_, s ? &s->curves2d : nullptr);
  rebuildGeometry(curves3dMarks_, s ? &s->curves3d : nullptr);
  rebuildGeometry(surfacesMarks_, s ? &s->surfaces : nullptr);
  rebuildElements(complexesMarks_, s ? &s->complexes : nullptr);
  rebuildElements(shellsMarks_, s ? &s->shells : nullptr);
  rebuildElements(facesMarks_, s ? &s->faces : nullptr);
  rebuildElements(loopsMarks_, s ? &s->loops : nullptr);
  rebuildElements(coedgesMarks_, s ? &s->coedges : nullptr);
  rebuildElements(edgesMarks_, s ? &s->edges : nullptr);
  rebuildElements(verticesMarks_, s ? &s->vertices : nullptr);
  const KvArray<KvMdGeometryOwner*> owners = std::move(geometryOwners_);
  geometryOwners_ = KvArray<KvMdGeometryOwner*>();
  for (KvMdGeometryOwner* owner : owners)
    delete owner;
  const KvArray<KvMdBody*> bodies = std::move(bodiesToDelete_);
  bodiesToDelete_ = KvArray<KvMdBody*>();
  for (KvMdBody* doomed : bodies)
    delete doomed;
}

void kvmdCompactBodyStorage(KvMdBody* body) {
  if (!body || !body->storage) return;
  KvMdStorageManipulator manipulator;
  manipulator.adoptBody(body, false);
  manipulator.rebuild(body);
}
