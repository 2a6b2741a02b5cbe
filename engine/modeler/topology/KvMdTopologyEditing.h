#ifndef KV_MD_TOPOLOGY_EDITING_H
#define KV_MD_TOPOLOGY_EDITING_H

// Editing a body's topology in place: unlinking elements from their neighbours, loop and list
// surgery, giving orphans their ancestors, removing faces with what they leave dangling and
// turning faces over. Nothing here deletes an element: unlinked elements stay in their storage
// until the storage is rebuilt. Every failure is a thrown KvError.

#include <cstdint>

#include "KvArray.h"
#include "KvError.h"

class KvMdBody;
class KvMdCoedge;
class KvMdFace;
class KvMdLoop;
class KvMdShell;
class KvMdTopology;

// Link groups of kvmdUnlinkTopology; 31 takes an element out of the graph entirely. A
// neighbour's link is cleared only where it names the element.
inline constexpr uint32_t kMdUnlinkOwnUp = 1;      // the element's links to its containers
inline constexpr uint32_t kMdUnlinkUpToIt = 2;     // the containers' links to the element
inline constexpr uint32_t kMdUnlinkOwnDown = 4;    // the element's links to its parts
inline constexpr uint32_t kMdUnlinkDownToIt = 8;   // the parts' links back to the element
inline constexpr uint32_t kMdUnlinkGeometry = 16;  // the surface or curve pointer (not the object)
inline constexpr uint32_t kMdUnlinkAll = 31;

// Cache groups of KvMdBody::invalidateCaches.
inline constexpr uint32_t kMdCacheEdgeExtents = 0x1;
inline constexpr uint32_t kMdCacheEdgeCurve = 0x2;
inline constexpr uint32_t kMdCacheFaceExtents = 0x10;
inline constexpr uint32_t kMdCacheFaceRegion = 0x20;
inline constexpr uint32_t kMdCacheFaceUvBox = 0x40;
inline constexpr uint32_t kMdCacheFaceOrientation = 0x80;
inline constexpr uint32_t kMdCacheVertexTolerance = 0x1000;
inline constexpr uint32_t kMdCacheBodyType = 0x1000000;

// Removes every element equal to the value at or after start, keeping the others' order.
template <class T>
void kvmdRemoveValueFrom(KvArray<T>& array, int32_t start, const T& value) {
  const int32_t n = array.length();
  int32_t at = start < 0 ? 0 : start;
  while (at < n && !(array[at] == value))
    ++at;
  if (at >= n) return;
  T* data = array.writableData();
  int32_t kept = at;
  for (int32_t i = at + 1; i < n; ++i)
    if (!(data[i] == value)) data[kept++] = data[i];
  array.resize(kept);
}

template <class T>
bool kvmdAppendUnique(KvArray<T>& array, const T& value) {
  if (array.contains(value)) return false;
  array.pushBack(value);
  return true;
}

// False, changing nothing, for a type code outside 1..8; "topology is null" for null.
bool kvmdUnlinkTopology(KvMdTopology* element, uint32_t flags);
// fromContainers: the element's and its containers' links (only the containers' side for an
// edge, whose coedges then forget it while it keeps its pairs); fromParts: both sides of the
// links to its parts.
bool kvmdDetachTopology(KvMdTopology* element, bool fromContainers, bool fromParts);

// The old coedge's place in the loop goes to the new coedges in their order; the old coedge
// loses only its loop link.
void kvmdReplaceCoedge(KvMdCoedge* oldCoedge, KvMdLoop* loop,
                       const KvArray<KvMdCoedge*>& newCoedges);

// newOrder[i] is the old position of the element that moves to position i; name goes into the
// messages. Checks everything before changing the array.
void kvmdCheckReorder(int32_t count, const KvArray<int32_t>& newOrder, const char* name);
template <class T>
void kvmdReorderElements(KvArray<T*>& array, const KvArray<int32_t>& newOrder, const char* name) {
  kvmdCheckReorder(array.length(), newOrder, name);
  KvArray<T*> result;
  result.reserve(array.length());
  for (int32_t p : newOrder)
    result.pushBack(array[p]);
  array = result;
}

// Gives every listed element that does not hang below a body the loop, face (on one shared
// default plane), shell and complex it lacks, and hangs the complexes under the body, each once.
void kvmdAttachToBody(KvMdBody* body, const KvArray<KvMdTopology*>& elements);

// Removes the listed faces (of this body) and loops with every coedge, edge, vertex, shell and
// complex left dangling; the body's type is computed again on demand. With copyFirst the body
// is copied (every id kept) and the copy, which the caller owns, is edited and returned; the
// listed elements are still named by their originals. With compactStorage the edited body's
// storage keeps only what the body still reaches, renumbered densely (kvmdCompactBodyStorage).
// Null body: null.
KvMdBody* kvmdRemoveFacesAndLoops(KvMdBody* body, const KvArray<KvMdFace*>& faces,
                                  const KvArray<KvMdLoop*>& loops, bool copyFirst,
                                  bool compactStorage);
KvMdBody* kvmdRemoveFaces(KvMdBody* body, const KvArray<KvMdFace*>& faces, bool copyFirst,
                          bool compactStorage);

// Turns the faces over: flags, coedge order and direction, and the copair slots of their
// edges, each pair once. With restrictToSet a coedge whose partner lies on a face that is not
// listed leaves the pair for a new one of its own.
void kvmdReverseFaces(const KvArray<KvMdFace*>& faces, bool restrictToSet);
void kvmdReverseShell(KvMdShell* shell);

#endif  // KV_MD_TOPOLOGY_EDITING_H
