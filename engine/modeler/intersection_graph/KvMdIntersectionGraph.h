#ifndef KV_MD_INTERSECTION_GRAPH_H
#define KV_MD_INTERSECTION_GRAPH_H

// The intersection of two sides (two bodies, or two sets of marked topologies), topology pair by
// topology pair: point, curve and surface elements with their geometry and their representations
// on the topologies of both sides, and per pair the elements found for it. The graph builder
// fills it through the kernel's element-building interface (which the pair intersector also
// writes through) under a current topology pair; the booleans and the validator read it through
// the query interface once the builder has rebuilt its live lists.
//
// The graph owns its elements and the curves it was given to keep; topologies, edge curves and
// coedge curves stay their bodies'. One thread at a time.

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "KvArray.h"
#include "KvGeIntersectionGraph.h"
#include "KvMdIntersectionElements.h"
#include "KvMdIntersectionGraphInfo.h"
#include "KvMdIntersectionPairMap.h"

class KvMdPtrHashMap;

class KvMdIntersectionGraph : public KvGeIntersectionGraph, public KvMdIntersectionGraphInfo {
 public:
  KvMdIntersectionGraph() = default;
  KvMdIntersectionGraph(const KvMdIntersectionGraph&) = delete;
  KvMdIntersectionGraph& operator=(const KvMdIntersectionGraph&) = delete;
  ~KvMdIntersectionGraph() override;

  // --- Building (the kernel's interface and its modeller forms). Elements are made under the
  // current topology pair (KvError eInvalidInput "Intersection graph: no current topology pair"
  // without one), numbered per kind in creation order, and stored; they join the pair lists by
  // addIntersection and the live lists by rebuildLiveLists. A side other than 0 or 1 raises
  // KvError eInvalidIndex, an element of the wrong kind eInvalidInput.
  KvMdIntersectionPoint* createPoint() override;
  KvMdIntersectionCurve* createCurve() override;
  KvMdIntersectionSurface* createSurface() override;

  void setPointPosition(KvGeGraphElement* point, const KvGePoint3d& position) override;
  // A representation on the current topology of the side, with as many of params as the side's
  // type letter holds (none on V, one on E, two on F); params may be null when none are read.
  void addPointParam(KvGeGraphElement* point, int32_t side, const double* params);
  void addIncidentCurve(KvGeGraphElement* point, KvGeGraphElement* curve);
  // A curve the element's edge generators carry (itself, or an edge curve referring to it) is
  // stored as the edge's curve; any other is kept by the graph.
  void setCurveGeometry(KvGeGraphElement* curve, std::shared_ptr<const KvGeCurve3d> geometry,
                        const double range[2], bool reversed);
  // Appends a representation on the current topology of the side; the graph keeps curve2d.
  void addCurveParam(KvGeGraphElement* curve, int32_t side,
                     std::shared_ptr<const KvGeCurve2d> curve2d, const double range[2],
                     bool reversed);
  // index 0 start, 1 end.
  void setCurveEndpoint(KvGeGraphElement* curve, int32_t index, KvGeGraphElement* point);
  void addBoundaryElement(KvGeGraphElement* surface, KvGeGraphElement* other);
  void setElementTolerance(KvGeGraphElement* element, double tolerance);

  // 0 point, 1 curve, 2 anything else.
  static int32_t elementDimension(const KvGeGraphElement* element);
  // From the side's type letter: F 2, E 1, V 0, else -1.
  static int32_t generatorDimension(const KvGeGraphElement* element, int32_t side);
  // The element's tolerance raised to that of every coedge record on a current face.
  double pointTolerance(const KvGeGraphElement* point) const override;
  KvGePoint3d pointPosition(const KvGeGraphElement* point) const override;
  // The side's representations: while the side has a current topology, the run of those on it
  // (first to last record on it); else all. Null and 0 when there are none.
  const KvMdPointParamRep* pointParams(const KvGeGraphElement* point, int32_t side,
                                       int32_t& count) const;
  static KvGePoint2d pointParamValues(const KvMdPointParamRep* records, int32_t index);
  const KvGeCurve3d* curveGeometry(const KvGeGraphElement* curve, double range[2],
                                   bool& reversed) const;
  const KvMdCurveParamRep* curveParams(const KvGeGraphElement* curve, int32_t side,
                                       int32_t& count) const;
  // The displacement in parameter units (displacementVector).
  static const KvGeCurve2d* curveParamValues(const KvMdCurveParamRep* records, int32_t index,
                                             double range[2], bool& reversed,
                                             KvGeVector2d& displacement);
  KvGeGraphElement* curveEndpoint(const KvGeGraphElement* curve, int32_t index) const;
  // Whether the material of the side's current face lies on the left (flags[0]) and on the
  // right (flags[1]) of the curve in that face's parameter plane.
  void curveFaceSides(const KvGeGraphElement* curve, int32_t side, bool flags[2]) const;
  bool isOnCurrentFace(int32_t side, const KvGeGraphElement* element) const;
  // Whether the element's generator of the side touches the side's current topology.
  bool isAdjacentToCurrent(int32_t side, const KvGeGraphElement* element) const;

  // The rest of the kernel's interface, over the forms above.
  void addPointParameter(KvGeGraphElement* point, int32_t side,
                         const KvGePoint2d& parameter) override;
  void registerCurveAtPoint(KvGeGraphElement* point, KvGeGraphElement* curve) override;
  void setCurve3d(KvGeGraphElement* curve, std::shared_ptr<const KvGeCurve3d> geometry,
                  const KvGeRange& interval, bool reversed) override;
  void setParamCurve(KvGeGraphElement* curve, int32_t side,
                     std::shared_ptr<const KvGeCurve2d> geometry, const KvGeRange& interval,
                     bool reversed) override;
  void setCurveEnd(KvGeGraphElement* curve, int32_t end, KvGeGraphElement* point) override;
  void addCurveToSurface(KvGeGraphElement* surface, KvGeGraphElement* curve) override;
  void setPointTolerance(KvGeGraphElement* point, double tolerance) override;
  int32_t kind(const KvGeGraphElement* element) const override;
  int32_t pointParameterCount(const KvGeGraphElement* point, int32_t side) const override;
  KvGePoint2d pointParameter(const KvGeGraphElement* point, int32_t side,
                             int32_t index) const override;
  const KvGeCurve3d* curve3d(const KvGeGraphElement* curve, KvGeRange& interval,
                             bool& reversed) const override;
  int32_t coedgeCount(const KvGeGraphElement* curve, int32_t side) const override;
  const KvGeCurve2d* coedge(const KvGeGraphElement* curve, int32_t side, int32_t index,
                            KvGeRange& range, bool& reversed, KvGeVector2d& shift) const override;
  KvGeGraphElement* curveEnd(const KvGeGraphElement* curve, int32_t end) const override;
  void materialSides(const KvGeGraphElement* curve, int32_t side, uint8_t flags[2]) const override;

  // --- Queries.
  // The live lists and everything read from them (points, curves, the counts, the indexed
  // elements, allElements) raise KvError eInvalidInput "Intersection graph is unusable: its
  // build failed" once markUnusable was called, until the graph is cleared.
  KvArray<KvMdIntersectionElement*> points() const override;
  KvArray<KvMdIntersectionElement*> curves() const override;
  KvString elementName(const KvMdIntersectionElement* element) const override;
  KvMdTopology* generator(const KvMdIntersectionElement* element, int32_t side) const override;
  void incidentElements(const KvMdIntersectionElement* element,
                        KvArray<KvMdIntersectionElement*>& list) const override;
  KvGePoint3d getPointPosition(const KvMdIntersectionElement* element) const override;
  bool getPointPosition(const KvMdIntersectionElement* element, const KvMdTopology* topology,
                        double& param) const override;
  void getPointPosition(const KvMdIntersectionElement* element, const KvMdTopology* topology,
                        KvArray<double>& params) const override;
  void getPointPosition(const KvMdIntersectionElement* element, const KvMdTopology* topology,
                        KvArray<KvGePoint2d>& params) const override;
  const KvGeCurve3d* getCurveGeometry(const KvMdIntersectionElement* element,
                                      KvGeParamInterval& interval) const override;

  // The live lists; an index beyond the count raises KvError eInvalidIndex.
  int32_t pointElementCount() const;
  int32_t curveElementCount() const;
  int32_t surfaceElementCount() const;
  KvMdIntersectionPoint* pointElement(int32_t i) const;
  KvMdIntersectionCurve* curveElement(int32_t i) const;
  KvMdIntersectionSurface* surfaceElement(int32_t i) const;
  // Live points, then curves, then surfaces.
  KvArray<KvMdIntersectionElement*> allElements() const;
  // Clears the live lists and fills them, in storage order, with every stored element not
  // removed (the builder's last step).
  void rebuildLiveLists();
  // Takes the element out of the lists that name it: the first occurrence from its endpoints'
  // incident lists (a curve's), and from every pair list the first occurrence, or with a
  // successor every occurrence replaced by it. Its id stays (removeElement).
  void detachElement(KvMdIntersectionElement* element, KvMdIntersectionElement* successor);
  // Gone for every query: the element keeps its slot with id -1.
  static void removeElement(KvMdIntersectionElement* element) { element->elemId = -1; }

  // Every element ever created, removed ones included, in creation order per kind.
  int32_t storedPointCount() const { return int32_t(storedPoints_.size()); }
  int32_t storedCurveCount() const { return int32_t(storedCurves_.size()); }
  int32_t storedSurfaceCount() const { return int32_t(storedSurfaces_.size()); }
  KvMdIntersectionPoint* storedPoint(int32_t i) const;
  KvMdIntersectionCurve* storedCurve(int32_t i) const;
  KvMdIntersectionSurface* storedSurface(int32_t i) const;
  // The curves the graph keeps, each distinct curve once, in the order given.
  int32_t ownedCurve3dCount() const { return int32_t(ownedCurves3d_.size()); }
  int32_t ownedCurve2dCount() const { return int32_t(ownedCurves2d_.size()); }
  bool ownsCurve(const KvGeCurve3d* curve) const { return owned3d_.count(curve) != 0; }
  bool ownsCurve(const KvGeCurve2d* curve) const { return owned2d_.count(curve) != 0; }
  // The kept curves by position; an index beyond the count raises KvError eInvalidIndex.
  const KvGeCurve3d* ownedCurve3d(int32_t i) const;
  const KvGeCurve2d* ownedCurve2d(int32_t i) const;
  // Keeps the curve with the graph (a curve held already is not added twice).
  const KvGeCurve3d* keepCurve(std::shared_ptr<const KvGeCurve3d> curve);
  const KvGeCurve2d* keepCurve(std::shared_ptr<const KvGeCurve2d> curve);

  // --- Restoring a graph element by element (a reader of stored graphs). kind is 'p', 'c' or
  // 's' (KvError eInvalidInput otherwise). A new element of the kind, numbered by its position
  // among the stored elements of the kind, its generators and type letters still to be set; it
  // joins the live list only through appendLiveElement.
  KvMdIntersectionElement* appendStoredElement(char kind);
  // A slot of the kind that no element fills: stored as a removed element, so that the ids of
  // the elements after it keep their positions.
  void appendStoredGap(char kind);
  // Appends the element to the live list of its kind, without looking at what it holds.
  void appendLiveElement(KvMdIntersectionElement* element);
  // The list of (a, b), a new empty one for a new pair; valid until the next pair is added.
  KvArray<KvMdIntersectionElement*>& intersectionList(KvMdTopology* a, KvMdTopology* b) {
    return intersectionsOf_.insert(a, b);
  }

  // Nothing stored, no curve kept, no pair recorded.
  bool isEmpty() const;

  // A build that stopped partway leaves live lists that no longer tell what the graph holds:
  // the builder marks the graph so that no consumer reads them. clear makes it usable again.
  void markUnusable() { unusable_ = true; }
  bool isUsable() const { return !unusable_; }

  // --- The elements per topology pair, in the order pairs were first recorded.
  KvArray<KvMdTopologyPair> intersectionPairs() const;
  // The list of (a, b), or of (b, a) when swapped; empty when there is none.
  KvArray<KvMdIntersectionElement*> intersectionsFor(const KvMdTopology* a, const KvMdTopology* b,
                                                     bool swapped) const;
  KvMdIntersectionElement* const* findIntersections(const KvMdTopology* a, const KvMdTopology* b,
                                                    bool swapped, int32_t& count) const;
  // Appends the element under (topo1, topo2).
  void addIntersection(KvMdIntersectionElement* element);
  // Appends it under (a, b), or (b, a) when swapped, unless it is there already.
  void addIntersectionFor(KvMdIntersectionElement* element, KvMdTopology* a, KvMdTopology* b,
                          bool swapped);
  const KvMdIntersectionPairMap& intersectionsOf() const { return intersectionsOf_; }

  void setCurrentTopologies(KvMdTopology* a, KvMdTopology* b, bool swapped);
  void clearCurrentTopologies() { currentTopologies_[0] = currentTopologies_[1] = nullptr; }
  KvMdTopology* currentTopology(int32_t side) const;

  // Back to empty: elements and kept curves deleted, storages, live lists and pairs emptied.
  void clear();

  // Exchanges the generators, their type letters and the two sides' representation lists (a
  // point's coedge records stay where they are).
  static void swapSides(KvMdIntersectionElement* element);
  // A new graph (the caller's) holding copies of the elements, numbered in the given order and
  // live at once: generators and representation topologies of side 0 mapped through map0, of
  // side 1 through map1 (a null map keeps them), representations whose topology maps to null
  // dropped, links to elements outside the set dropped (a curve's end becomes null), curves
  // copied into the new graph, and each pair list mapped with the copies it holds.
  std::unique_ptr<KvMdIntersectionGraph> copySubgraph(
      const KvArray<KvMdIntersectionElement*>& elements, const KvMdPtrHashMap* map0,
      const KvMdPtrHashMap* map1) const;
  // The first representation on the side's generator runs against it, taking the generator's
  // own direction into account.
  static bool repReversedOnGenerator(const KvMdIntersectionCurve* curve, int32_t side);
  // Inserts a representation so that the records of one topology stay together and topologies
  // of a kind follow those of a lower type code (inherited representations).
  static void insertPointParam(KvMdIntersectionPoint* point, int32_t side,
                               const KvMdPointParamRep& record);
  static void insertCurveParam(KvMdIntersectionCurve* curve, int32_t side,
                               const KvMdCurveParamRep& record);
  // The first and last position of the records on topology; false when none is on it.
  static bool topologyRun(const KvArray<KvMdPointParamRep>& records, const KvMdTopology* topology,
                          int32_t& first, int32_t& last);
  static bool topologyRun(const KvArray<KvMdCurveParamRep>& records, const KvMdTopology* topology,
                          int32_t& first, int32_t& last);
  // (du times the u period length, dv times the v length) on a face; (0, 0) elsewhere.
  static KvGeVector2d displacementVector(const KvMdCurveParamRep& record);

 private:
  void requireCurrentPair() const;
  void requireUsable() const;
  // A new element numbered and stored, its header still to be filled.
  template <class Element>
  static Element* store(std::vector<std::unique_ptr<Element>>& storage) {
    auto element = std::make_unique<Element>();
    element->elemId = int32_t(storage.size());
    storage.push_back(std::move(element));
    return storage.back().get();
  }
  void stampWithCurrentPair(KvMdIntersectionElement* element) const;

  std::vector<std::unique_ptr<KvMdIntersectionPoint>> storedPoints_;
  std::vector<std::unique_ptr<KvMdIntersectionCurve>> storedCurves_;
  std::vector<std::unique_ptr<KvMdIntersectionSurface>> storedSurfaces_;
  std::vector<std::shared_ptr<const KvGeCurve3d>> ownedCurves3d_;
  std::vector<std::shared_ptr<const KvGeCurve2d>> ownedCurves2d_;
  // The same curves, to keep each once.
  std::unordered_set<const void*> owned3d_;
  std::unordered_set<const void*> owned2d_;
  KvMdIntersectionPairMap intersectionsOf_;
  KvMdTopology* currentTopologies_[2] = {nullptr, nullptr};
  KvArray<KvMdIntersectionElement*> livePoints_;
  KvArray<KvMdIntersectionElement*> liveCurves_;
  KvArray<KvMdIntersectionElement*> liveSurfaces_;
  bool unusable_ = false;
};

#endif  // KV_MD_INTERSECTION_GRAPH_H
