#ifndef KV_MD_TOPOLOGY_MERGER_H
#define KV_MD_TOPOLOGY_MERGER_H

// Cleans one modeller body up in place after an operation cut and reassembled it: faces on one
// surface that meet across an edge become one face, chains of edges on one curve that meet at
// vertices of no other use become one edge, and on request all faces of one surface become one
// face with several loops. Made on the stack, configured, run once and destroyed; it never makes
// or deletes a body, and everything it makes lives in the body's storage.

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvGeTolerance.h"
#include "KvMdPtrHashSet.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyMergeInfo.h"

class KvGeCurve3d;
class KvGeSurface;
class KvMdBody;
class KvMdBooleanCallbacks;
class KvMdEdge;
class KvMdFace;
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

 private:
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
