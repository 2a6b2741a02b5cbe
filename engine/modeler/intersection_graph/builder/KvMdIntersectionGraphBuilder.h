#ifndef KV_MD_INTERSECTION_GRAPH_BUILDER_H
#define KV_MD_INTERSECTION_GRAPH_BUILDER_H

// Fills an intersection graph with what two sides have in common: every marked vertex, edge and
// face of side 0 against every one of side 1, in passes by dimension (VV, EV, VE, FV, VF, EE, FE,
// EF, FF), what a pass found on the boundary of a topology passed on to the topologies it bounds,
// then the clean-ups the options switch on, and the graph's live lists rebuilt.
//
// Used once: setTolerance, setOptions, addTopology per side, setGraph, run. The graph and the
// marked topologies are borrowed and must outlive the builder's run; the graph outlives it.
// Errors are KvError: eInvalidInput for the set-up faults (their texts fixed), eInvalidIndex for
// a side other than 0 or 1. An error inside a pass leaves the graph marked unusable.

#include <cstdint>
#include <memory>

#include "KvGeTolerance.h"

class KvMdIntersectionGraph;
class KvMdIntersectionGraphBuilderImpl;
class KvMdIntersectionGraphOptions;
class KvMdTopology;

class KvMdIntersectionGraphBuilder {
 public:
  KvMdIntersectionGraphBuilder();
  ~KvMdIntersectionGraphBuilder();
  KvMdIntersectionGraphBuilder(const KvMdIntersectionGraphBuilder&) = delete;
  KvMdIntersectionGraphBuilder& operator=(const KvMdIntersectionGraphBuilder&) = delete;

  void setTolerance(const KvGeTolerance& tolerance);
  void setOptions(const KvMdIntersectionGraphOptions& options);
  // The topology and everything below it.
  void addTopology(int32_t side, KvMdTopology* topology);
  // The topology alone (the replay of a recorded build marks topologies one by one).
  void addTopologyOnly(int32_t side, KvMdTopology* topology);
  // Checks the tolerance and the marked sides, then attaches (and, unless topologies were
  // marked singly, clears) the graph.
  void setGraph(KvMdIntersectionGraph* graph);
  void run();

  KvMdIntersectionGraphBuilderImpl& impl() { return *impl_; }

 private:
  std::unique_ptr<KvMdIntersectionGraphBuilderImpl> impl_;
};

#endif  // KV_MD_INTERSECTION_GRAPH_BUILDER_H
