#ifndef KV_MD_STORAGE_MANIPULATOR_H
#define KV_MD_STORAGE_MANIPULATOR_H

// Settles who owns what after edits and combinations of bodies: the contents of any number of
// body storages and geometry owners are taken over, everything one target body reaches is put
// back into that body's storage with dense ids, and the rest is deleted together with the
// bodies and owners given up. Meant for one rebuild: construct, adopt, rebuild, destroy.
//
// Objects the target body reaches that were never adopted still belong to the storage (or
// owner) that holds them: they are left where they are, neither moved nor deleted nor
// renumbered, so that no object ends up with two owners.

#include <cstdint>

#include "KvArray.h"
#include "KvHashIndex.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;
class KvMdBody;
class KvMdCoedge;
class KvMdComplex;
class KvMdEdge;
class KvMdFace;
class KvMdGeometryOwner;
class KvMdLoop;
class KvMdShell;
class KvMdVertex;

// Pointers to one-byte marks in insertion order, indexed by pointer hash as KvMdPtrHashMap is.
class KvMdMarkMap {
 public:
  struct Pair {
    void* object = nullptr;
    uint8_t mark = 0;
  };

  KvMdMarkMap();

  // Room for n objects in all, so that inserting them rehashes at most once.
  void reserve(int32_t n);
  // The object's mark; an absent object is added with mark 0. Valid until the next insert.
  uint8_t& insert(void* object);
  // Null for an absent object.
  const uint8_t* find(const void* object) const;
  // Moves the pairs out in insertion order (replacing the contents of pairs) and leaves the map
  // empty, without an index table.
  void takePairs(KvArray<Pair>& pairs);

  int32_t count() const { return pairs_.length(); }
  // Whether an index table is held (none after takePairs).
  bool hasIndexTable() const { return index_.slots() != nullptr; }

 private:
  KvArray<Pair> pairs_;
  KvHashIndex index_;
};

class KvMdStorageManipulator {
 public:
  // Marks: 0 delete, 1 keep; objects the marking meets without their having been adopted get
  // kReachedOnly and stay with their owner.
  static constexpr uint8_t kMarkDelete = 0;
  static constexpr uint8_t kMarkKeep = 1;
  static constexpr uint8_t kReachedOnly = 2;

  KvMdStorageManipulator();
  KvMdStorageManipulator(const KvMdStorageManipulator&) = delete;
  KvMdStorageManipulator& operator=(const KvMdStorageManipulator&) = delete;
  // Frees the maps and lists, not the objects in them.
  ~KvMdStorageManipulator();

  // Takes over every object of the body's storage, marked keep or delete as keep says (an object
  // that another adoption keeps stays kept); the storage stays with the body, empty until
  // rebuild. Without keep the body is deleted by rebuild unless the rebuilt body is it. Null does
  // nothing.
  void adoptBody(KvMdBody* body, bool keep);
  // Takes over the owner's curves (marked 0) and deletes the owner at the end of rebuild. Null
  // does nothing.
  void adoptGeometryOwner(KvMdGeometryOwner* owner);
  // Marks every element the body reaches and the geometry they carry. Null does nothing.
  void mark(KvMdBody* body);
  // Puts back into the body's storage what it reaches or what was adopted with keep, each kind
  // in adoption order with ids type code * 100000 + position, and deletes every other adopted
  // object, then the owners and the bodies given up. With a null body everything adopted is
  // deleted.
  void rebuild(KvMdBody* body);

 private:
  friend class StorageManipulatorTraverserCallback;

  KvMdMarkMap curves2dMarks_;
  KvMdMarkMap curves3dMarks_;
  KvMdMarkMap surfacesMarks_;
  KvArray<KvMdGeometryOwner*> geometryOwners_;
  KvArray<KvMdBody*> bodiesToDelete_;
  KvMdMarkMap complexesMarks_;
  KvMdMarkMap shellsMarks_;
  KvMdMarkMap facesMarks_;
  KvMdMarkMap loopsMarks_;
  KvMdMarkMap coedgesMarks_;
  KvMdMarkMap edgesMarks_;
  KvMdMarkMap verticesMarks_;
};

#endif  // KV_MD_STORAGE_MANIPULATOR_H
