#ifndef KV_MD_TOPOLOGY_COPIER_H
#define KV_MD_TOPOLOGY_COPIER_H

// Makes a new body out of all or part of another: clone the chosen elements and their geometry
// into a fresh storage, recording old-to-new maps; relink the clones so that their links name
// clones (links to elements left behind are dropped); build a body over the cloned complexes.
// One copier serves one copy; the source bodies are only read and must outlive the copier's
// clone calls. Geometry shared by source elements stays shared by their clones.

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvMdAttrib.h"
#include "KvMdPtrContainers.h"

class KvMdBody;
class KvMdBodyStorage;
class KvMdCoedge;
class KvMdEdge;
class KvMdFace;
class KvMdShell;
class KvMdTopology;

struct KvMdCopyMaps {
  KvMdPtrHashMap topology{1};
  KvMdPtrHashMap curves3d{1};
  KvMdPtrHashMap curves2d{1};
  KvMdPtrHashMap surfaces{1};
  // Elements finish hangs below the new body with the ancestors they lack.
  KvArray<KvMdTopology*> attachList;
};

class KvMdTopologyCopier {
 public:
  KvMdTopologyCopier();
  KvMdTopologyCopier(const KvMdTopologyCopier&) = delete;
  KvMdTopologyCopier& operator=(const KvMdTopologyCopier&) = delete;
  // Deletes the storage with every clone when neither relink nor finish handed it out.
  ~KvMdTopologyCopier();

  // Every clone keeps its source's index and so its id; positions the copy does not reach are
  // filled with fresh empty elements.
  void setPreserveIds(bool preserve) { preserveIds_ = preserve; }

  // The element and everything below it, each once however often the walk meets it.
  void cloneContents(KvMdTopology* element);
  // The element downwards, then the container (when given) and its ancestors.
  void cloneWithContainer(KvMdTopology* element, KvMdTopology* container);
  void cloneWithContainer(KvMdFace* face);
  void cloneWithContainer(KvMdShell* shell);
  void cloneWithContainer(KvMdEdge* edge);
  void cloneWithContainer(KvMdCoedge* coedge);
  // cloneWithContainer with the container the type code names: a vertex's or an edge's owning
  // shell, a coedge's loop, a loop's face, a face's shell, a shell's complex; a complex or a body
  // with cloneContents alone. KvError eWrongObjectType "cloneTopo doesn't work with type %d"
  // for any other code. Null clones nothing.
  void cloneTopo(KvMdTopology* element);

  KvMdTopology* cloneOf(const KvMdTopology* element) const;
  template <class T>
  T* cloneOf(const T* element) const {
    return static_cast<T*>(cloneOf(static_cast<const KvMdTopology*>(element)));
  }
  // The element's clone, or the element itself when it has none.
  void addToAttachList(KvMdTopology* element);
  // The element alone with the geometry it names; false when it was cloned before.
  bool cloneElement(KvMdTopology* element);

  // Rewrites the links of every element of the new storage and hands the storage over; the
  // copier holds none afterwards (and further clone calls raise eInvalidContext).
  KvMdBodyStorage* relink();
  // Relinks, builds the new body over the cloned complexes (in storage order), gives it a copy
  // of the attributes of attributeSource when one is given (those that do not stay with their
  // owner) and attaches the attach list. The body owns the storage.
  KvMdBody* finish(const KvMdAttribList* attributeSource = nullptr);

  const KvMdCopyMaps& maps() const { return *maps_; }

 private:
  template <class T>
  T* cloneOne(const T* source, KvArray<T*>& list);
  KvMdBodyStorage& checkedStorage() const;

  std::unique_ptr<KvMdCopyMaps> maps_;
  bool preserveIds_ = false;
  KvMdBodyStorage* storage_ = nullptr;
  // Every clone, so that relink and finish tell clones from fresh filler elements.
  KvMdUniquePtrArray clones_{1};
};

// A copy of the whole body; with preserveIds every element keeps its id.
KvMdBody* kvmdCopyBody(const KvMdBody* body, bool preserveIds);

#endif  // KV_MD_TOPOLOGY_COPIER_H
