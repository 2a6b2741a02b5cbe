#ifndef KV_MD_TOPOLOGY_MERGER_H
#define KV_MD_TOPOLOGY_MERGER_H

// Cleans one modeller body up in place after an operation cut and reassembled it: faces on one
// surface that meet across an edge become one face, chains of edges on one curve that meet at
// vertices of no other use become one edge, and on request all faces of one surface become one
// face with several loops. Made on the stack, configured, run once and destroyed; it never makes
// or deletes a body, and everything it makes lives in the body's storage.

#include <cstdint>
#include <memory>
#include <utility>

#include "KvArray.h"
#include "KvGeTolerance.h"
#include "KvMdPtrHashSet.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyMergeInfo.h"

class KvGeCurve3d;
class KvGeSurface;
class KvMdBody;
class KvMdBooleanCallbacks;
class KvMdCoedge;
class KvMdEdge;
class KvMdFace;
class KvMdLoop;
class KvMdShell;
class KvMdTopology;

// A caller's veto on what the candidate collectors record; every check must answer true.
class CustomTopoCheck {
 public:
  virtual bool checkPair(const KvMdTopology* a, const KvMdTopology* b) = 0;
  virtual bool checkCoedge(const KvMdTopology* coedge) = 0;

 protected:
  ~CustomTopoCheck() = default;
};

// The candidate graphs of the face and edge passes, every relation stored both ways.
struct KvMdMergeCandidates {
  KvMdPtrSetMap faceNeighbours;
  KvMdPtrSetMap edgeNeighbours;
};

// The connected groups of the nodes over the neighbour map: groups in the order of their first
// node, each in depth-first pre-order, neighbours taken in their insertion order. Walked on an
// explicit stack, so a long chain cannot exhaust the call stack.
KvArray<KvArray<const void*>> kvmdConnectedGroups(const KvMdPtrHashSet& nodes,
                                                  const KvMdPtrSetMap& neighbours);

// A coedge whose partner lies on a face of the same non-planar surface object and starts
// noticeably elsewhere in the parameter plane than the coedge ends: the two sides of a seam of a
// closed surface. A coedge or partner without a parameter curve raises eNullPtr.
bool kvmdIsSeamCoedge(const KvMdCoedge* coedge);

// The group's faces other than the new one leave the shell and are unlinked; the new face is
// appended to the shell. A null shell only unlinks.
void kvmdReplaceFacesInShell(KvMdShell* shell, KvMdFace* face,
                             const KvArray<KvMdTopology*>& faces);

class KvMdTopologyMerger : public KvMdTopologyMergeInfo {
 public:
  KvMdTopologyMerger();
  virtual ~KvMdTopologyMerger();
  KvMdTopologyMerger(const KvMdTopologyMerger&) = delete;
  KvMdTopologyMerger& operator=(const KvMdTopologyMerger&) = delete;

  KvMdBody* body() const override { return m_body; }
  int32_t mergeStage() const override { return m_mergeStage; }
  bool canMerge(const KvMdTopology* a, const KvMdTopology* b) const override;
  KvArray<KvMdTopologyMergeResult> mergeGroups(const KvMdTopologyGroups* groups) override;

  void setBody(KvMdBody* body);
  void setTolerance(const KvGeTolerance& tol) { m_tolerance = tol; }
  void setCallbacks(KvMdBooleanCallbacks* callbacks) { m_callbacks = callbacks; }
  void setCompareGeometry(bool on) { m_compareGeometry = on; }
  void setSimplifySurfaces(bool on) { m_simplifySurfaces = on; }
  void setMergeFaces(bool on) { m_mergeFaces = on; }
  void setMergeEdges(bool on) { m_mergeEdges = on; }
  void setMergeOnlySameTyped(bool on) { m_mergeOnlySameTyped = on; }
  void setMergeMultifacesBySurfacePointer(bool on) { m_mergeMultifacesBySurfacePointer = on; }
  void setMergeMultifacesBySurfaceComparison(bool on) { m_mergeMultifacesBySurfaceComparison = on; }
  void setMergeSeamsWithinFace(bool on) { m_mergeSeamsWithinFace = on; }
  // 0 keeps seam edges, 1 removes all, 2 only those carrying the auxiliary seam marker.
  void setSeamEdgeMode(int32_t mode) { m_seamEdgeMode = mode; }
  // The map is copied; null leaves the merger without known-equal surfaces.
  void setKnownEqualSurfaces(const KvMdPtrSetMap* map);

  // Failures are thrown KvErrors; groups merged before one stay merged.
  void run();
  // In seam modes 1 and 2: the auxiliary seam marker leaves every edge of the body's storage.
  void removeSeamEdgeMarks();

  bool hasNewSeamFaces() const { return m_hasNewSeamFaces; }
  const KvArray<KvMdFace*>& newSeamFaces() const { return m_newSeamFaces; }

  // Sameness of geometry.
  bool isSameSurface(const KvGeSurface* a, const KvGeSurface* b) const;
  bool isSameCylinder(const KvGeSurface* a, const KvGeSurface* b) const;
  bool isSameCurve(const KvGeCurve3d* a, const KvGeCurve3d* b) const;
  bool isSameCircle(const KvGeCurve3d* a, const KvGeCurve3d* b) const;
  void groupEqualSurfaces();
  // The group index of a surface, -1 when it has none.
  int32_t surfaceGroupOf(const KvGeSurface* surface) const;

  // The edge pass.
  void collectEdgeCandidates(const KvArray<CustomTopoCheck*>& checks, bool unconditional);
  KvMdTopologyGroups edgeGroups() const;
  KvMdEdge* mergeEdgesGroup(const KvArray<KvMdTopology*>& group);

  // The face pass. Candidate coedges may disappear when the faces on their two sides merge;
  // the face neighbour map pairs faces that meet across one and carry the same surface.
  void collectCandidateCoedges(const KvArray<CustomTopoCheck*>& checks);
  void collectFaceCandidates(const KvArray<CustomTopoCheck*>& checks, bool unconditional);
  KvMdTopologyGroups faceGroups() const;
  // Faces sharing a surface object (or a group of equal surfaces), touching or not.
  KvMdTopologyGroups multifaceGroups() const;
  // Per group: whether its faces carry more than one surface object.
  KvArray<bool> markMultiSurfaceGroups(const KvMdTopologyGroups& groups) const;
  // Every face into the first shell of the first complex, which become the body's only ones.
  void gatherIntoOneShell();
  // Null when the group could not be merged (no removable coedge pair in the face pass, or no
  // one surface carries all faces); an empty group raises eInvalidIndex.
  KvMdFace* mergeFaceGroup(const KvArray<KvMdTopology*>& faces, bool severalSurfaces,
                           bool multiface);
  bool rebuildLoops(const KvArray<KvMdLoop*>& loops, KvArray<KvMdLoop*>& newLoops, bool& wrap,
                    bool severalSurfaces, const KvArray<KvGeSurface*>& surfaces,
                    KvGeSurface*& surface, bool multiface);
  // Takes the removable copair pairs out of the list, which keeps the rest in no useful order.
  KvArray<std::pair<KvMdCoedge*, KvMdCoedge*>> extractRemovablePairs(
      KvArray<KvMdCoedge*>& coedges) const;
  static bool areCopairPartners(const KvMdCoedge* c1, const KvMdCoedge* c2);
  void removeCoedgePair(KvMdCoedge* c1, KvMdCoedge* c2, KvArray<KvMdLoop*>& loops);
  // Whether one surface can carry every face of the group; widens it to do so and may replace
  // the working surface by its analytic equivalent (kept in the storage).
  bool mergeFaces(KvGeSurface*& surface, const KvArray<KvGeSurface*>& surfaces);

  const KvMdPtrHashSet& candidateCoedges() const { return m_candidateCoedges; }
  const KvMdPtrHashSet& seamCoedges() const { return m_seamCoedges; }

 private:
  // The face's box, region, parameter box and orientation, its edges' boxes and curves and its
  // vertices' tolerances are computed again on demand.
  static void invalidateMergedFace(KvMdFace* face);
  void facePass();
  void edgePass();
  void multifacePass();
  void transferAttributes();

  KvMdPtrSetMap m_knownEqualSurfaces;
  KvMdPtrCountMap m_surfaceGroupIndex;
  KvArray<KvMdPtrHashSet> m_surfaceGroups;
  KvArray<KvMdFace*> m_newSeamFaces;
  KvMdPtrHashSet m_seamCoedges;
  KvMdPtrHashSet m_candidateCoedges;
  KvMdTopologyFactory m_factory;
  KvMdBody* m_body = nullptr;
  KvMdBooleanCallbacks* m_callbacks = nullptr;
  bool m_mergeFaces = true;
  bool m_mergeEdges = true;
  bool m_mergeOnlySameTyped = false;
  bool m_mergeMultifacesBySurfacePointer = false;
  bool m_mergeMultifacesBySurfaceComparison = false;
  int32_t m_seamEdgeMode = 0;
  bool m_mergeSeamsWithinFace = false;
  bool m_compareGeometry = true;
  bool m_simplifySurfaces = false;
  bool m_hasKnownEqualSurfaces = false;
  bool m_hasNewSeamFaces = false;
  KvGeTolerance m_tolerance = kvgeDefaultTolerance;
  int32_t m_mergeStage = 8;
  bool m_multifaceMode = false;
  KvArray<KvMdTopologyMergeResult> m_results;
  std::unique_ptr<KvMdMergeCandidates> m_candidates;
};

#endif  // KV_MD_TOPOLOGY_MERGER_H
