#include "KvMdBodyStorage.h"

#include <unordered_set>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeSurface.h"
#include "KvMdTopology.h"

namespace {

template <class T>
T* createNumbered(KvArray<T*>& list) {
  T* element = new T;
  element->index = list.length();
  element->id = element->type() * kMdIdStride + list.length();
  list.pushBack(element);
  return element;
}

template <class T>
void growTo(KvArray<T*>& list, int32_t n) {
  while (list.length() < n)
    createNumbered(list);
}

template <class T>
void deleteElements(KvArray<T*>& list) {
  for (T* element : list)
    delete element;
  list.clear();
}

// Each distinct object once: a surface shared by two faces may be listed twice.
template <class T>
void deleteGeometry(KvArray<T*>& list) {
  kvmdRemoveDuplicates(list);
  for (T* object : list)
    delete object;
  list.clear();
}

template <class T>
KvMdTopology* at(const KvArray<T*>& list, int32_t index) {
  return index >= 0 && index < list.length() ? list[index] : nullptr;
}

}  // namespace

template <class T>
void kvmdRemoveDuplicates(KvArray<T*>& list) {
  std::unordered_set<const T*> seen;
  seen.reserve(size_t(list.length()));
  KvArray<T*> kept;
  bool changed = false;
  for (T* item : list) {
    if (seen.insert(item).second)
      kept.pushBack(item);
    else
      changed = true;
  }
  if (changed) list = kept;
}

template void kvmdRemoveDuplicates(KvArray<KvGeCurve2d*>&);
template void kvmdRemoveDuplicates(KvArray<KvGeCurve3d*>&);
template void kvmdRemoveDuplicates(KvArray<KvGeSurface*>&);
template void kvmdRemoveDuplicates(KvArray<KvMdVertex*>&);
template void kvmdRemoveDuplicates(KvArray<KvMdEdge*>&);

KvMdBodyStorage::~KvMdBodyStorage() {
  deleteElements(vertices);
  deleteElements(edges);
  deleteElements(coedges);
  deleteElements(loops);
  deleteElements(faces);
  deleteElements(shells);
  deleteElements(complexes);
  deleteGeometry(surfaces);
  deleteGeometry(curves3d);
  deleteGeometry(curves2d);
}

KvMdComplex* KvMdBodyStorage::createComplex() { return createNumbered(complexes); }
KvMdShell* KvMdBodyStorage::createShell() { return createNumbered(shells); }
KvMdFace* KvMdBodyStorage::createFace() { return createNumbered(faces); }
KvMdLoop* KvMdBodyStorage::createLoop() { return createNumbered(loops); }
KvMdCoedge* KvMdBodyStorage::createCoedge() { return createNumbered(coedges); }
KvMdEdge* KvMdBodyStorage::createEdge() { return createNumbered(edges); }
KvMdVertex* KvMdBodyStorage::createVertex() { return createNumbered(vertices); }

void KvMdBodyStorage::growComplexes(int32_t n) { growTo(complexes, n); }
void KvMdBodyStorage::growShells(int32_t n) { growTo(shells, n); }
void KvMdBodyStorage::growFaces(int32_t n) { growTo(faces, n); }
void KvMdBodyStorage::growLoops(int32_t n) { growTo(loops, n); }
void KvMdBodyStorage::growCoedges(int32_t n) { growTo(coedges, n); }
void KvMdBodyStorage::growEdges(int32_t n) { growTo(edges, n); }
void KvMdBodyStorage::growVertices(int32_t n) { growTo(vertices, n); }

KvMdTopology* KvMdBodyStorage::lookup(int32_t id) const {
  if (id < 0) return nullptr;
  return lookup(id / kMdIdStride, id % kMdIdStride);
}

KvMdTopology* KvMdBodyStorage::lookup(int32_t type, int32_t index) const {
  switch (type) {
    case kMdVertex:
      return at(vertices, index);
    case kMdEdge:
      return at(edges, index);
    case kMdCoedge:
      return at(coedges, index);
    case kMdLoop:
      return at(loops, index);
    case kMdFace:
      return at(faces, index);
    case kMdShell:
      return at(shells, index);
    case kMdComplex:
      return at(complexes, index);
    default:
      return nullptr;
  }
}

bool KvMdBodyStorage::contains(const KvMdTopology* element) const {
  return element && lookup(element->type(), element->index) == element;
}
