#ifndef KV_GE_GRAPH_PAIR_INTERNAL_H
#define KV_GE_GRAPH_PAIR_INTERNAL_H

// What the three cases of the graph pair intersector share: the known points as the vertex
// source of the sub-intersectors, the arc measure of point widths, and the way curves that
// belong to someone else are handed to the graph.

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvGeIntersectionGraph.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeParamInterval.h"

class KvGeCurve3d;

// The known point elements as vertices: vertex k is known[k]. Nothing is ever removed, and a
// point element carries no side items for the intersectors to write.
class KvGeGraphVertexSource : public KvGeVertexSource {
 public:
  KvGeGraphVertexSource(const KvGeIntersectionGraph& graph,
                        const KvArray<KvGeGraphElement*>& known);
  bool isVertexRemoved(int32_t vertex) const override;
  KvGePoint3d vertexPoint(int32_t vertex) const override;
  void vertexSideItem(int32_t vertex, int32_t side, void*& item, void*& data) const override;
  void setItemValue(void* item, int32_t slot, double value) override;
  // The positions in the known array that hold point elements.
  const KvArray<int32_t>& pointIndices() const { return indices_; }

 private:
  const KvGeIntersectionGraph& graph_;
  KvArray<KvGeGraphElement*> known_;
  KvArray<int32_t> indices_;
};

// The length along the curve between the two parameters, in chords chords; 0 when either
// parameter is not a finite bound (a width never estimated).
double kvgeGraphArc(const KvGeCurve3d& curve, double from, double to, int32_t chords);
// The largest arc from t to either end of range.
double kvgeGraphWidth(const KvGeCurve3d& curve, const KvGeRange& range, double t);

// A curve the graph may point to but must not delete.
template <class T>
std::shared_ptr<const T> kvgeGraphBorrowed(const T* curve) {
  return std::shared_ptr<const T>(curve, [](const T*) {});
}

#endif  // KV_GE_GRAPH_PAIR_INTERNAL_H
