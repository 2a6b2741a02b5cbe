#ifndef KV_MD_BODY_STORAGE_H
#define KV_MD_BODY_STORAGE_H

// The owner of every topology element, curve and surface of one modeller body. Elements are
// created here, numbered by their index in the array of their kind, and deleted only with the
// storage; the geometry arrays may name an object more than once, and it is deleted once.

#include <cstdint>

#include "KvArray.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;
class KvMdBody;
class KvMdCoedge;
class KvMdComplex;
class KvMdEdge;
class KvMdFace;
class KvMdLoop;
class KvMdShell;
class KvMdTopology;
class KvMdVertex;

class KvMdBodyStorage {
 public:
  KvMdBodyStorage() = default;
  KvMdBodyStorage(const KvMdBodyStorage&) = delete;
  KvMdBodyStorage& operator=(const KvMdBodyStorage&) = delete;
  ~KvMdBodyStorage();

  KvMdComplex* createComplex();
  KvMdShell* createShell();
  KvMdFace* createFace();
  KvMdLoop* createLoop();
  KvMdCoedge* createCoedge();
  KvMdEdge* createEdge();
  KvMdVertex* createVertex();
  // Create elements of the kind until the array holds n.
  void growComplexes(int32_t n);
  void growShells(int32_t n);
  void growFaces(int32_t n);
  void growLoops(int32_t n);
  void growCoedges(int32_t n);
  void growEdges(int32_t n);
  void growVertices(int32_t n);

  // By id: kind id / 100000 (1 to 7), index id % 100000. Ids alias once a kind reaches 100000
  // elements, so exact lookups go by kind and index.
  KvMdTopology* lookup(int32_t id) const;
  KvMdTopology* lookup(int32_t type, int32_t index) const;
  // Whether the element is the one this storage holds at its kind and index; never a body.
  bool contains(const KvMdTopology* element) const;

  KvArray<KvGeCurve2d*> curves2d;
  KvArray<KvGeCurve3d*> curves3d;
  KvArray<KvGeSurface*> surfaces;
  KvArray<KvMdComplex*> complexes;
  KvArray<KvMdShell*> shells;
  KvArray<KvMdFace*> faces;
  KvArray<KvMdLoop*> loops;
  KvArray<KvMdCoedge*> coedges;
  KvArray<KvMdEdge*> edges;
  KvArray<KvMdVertex*> vertices;
};

// Deletes from the body's storage every element, curve and surface the body no longer reaches
// and numbers the rest densely per kind in their old order (through KvMdStorageManipulator).
// Null, or a body without a storage, does nothing.
void kvmdCompactBodyStorage(KvMdBody* body);

// Drops repeated pointers, first occurrence kept.
template <class T>
void kvmdRemoveDuplicates(KvArray<T*>& list);

#endif  // KV_MD_BODY_STORAGE_H
