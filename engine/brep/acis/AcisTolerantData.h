// The tolerant-geometry pass of the ACIS builder: measures how far each builder edge lies from
// the faces that use it and how far apart the curve ends meeting at a vertex are, gives each edge
// a tolerance and a start and end vertex record, merges the vertex records the loops join, and
// makes one document vertex per surviving record.
#ifndef ACIS_TOLERANT_DATA_H
#define ACIS_TOLERANT_DATA_H

#include <cstdint>
#include <set>

#include "KvArray.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"

class KvBrepBuilderBase;
class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;
struct BrepBuilderEdge;

namespace ACIS {
class AcisBuildContext;
class TableRecord;
}  // namespace ACIS

struct AcisTolerantVertex;

struct AcisTolerantEdge {
  const BrepBuilderEdge* edge = nullptr;
  uint32_t index = 0;  // the builder edge index
  double tolerance = 0.0;  // only ever raised
  AcisTolerantVertex* start = nullptr;
  AcisTolerantVertex* end = nullptr;  // the start record itself for a closed edge
};

struct AcisTolerantVertex {
  // Ordered by creation so that merges and output never depend on addresses.
  struct ByOrder {
    bool operator()(const AcisTolerantEdge* a, const AcisTolerantEdge* b) const;
  };
  std::set<AcisTolerantEdge*, ByOrder> edges;
  KvGePoint3d point;
  double tolerance = 0.0;  // only ever raised
  bool alive = true;       // false once absorbed into another record
  int32_t order = 0;       // creation number: breaks ties between equal tolerances
  ACIS::TableRecord* documentVertex = nullptr;
};

// Lives for one build. The builder and the build context must outlive it; it owns its records.
class AcisTolerantData {
 public:
  AcisTolerantData(const KvBrepBuilderBase* builder, ACIS::AcisBuildContext* context);
  ~AcisTolerantData();
  AcisTolerantData(const AcisTolerantData&) = delete;
  AcisTolerantData& operator=(const AcisTolerantData&) = delete;

  // The whole pass; once, right after construction.
  void compute();

  // One per builder edge, by edge index; null for an edge no coedge uses.
  KvArray<AcisTolerantEdge*> edges;
  // Every vertex record; after compute, by decreasing tolerance, creation order breaking ties.
  KvArray<AcisTolerantVertex*> vertices;
  KvGeExtents3d extents;

 private:
  void processCoedge(const KvGeSurface* surface, const KvGeCurve2d* parameterCurve, uint32_t edge,
                     bool reversed, bool first, bool last);
  AcisTolerantVertex* makeVertex(AcisTolerantEdge* edge, const KvGePoint3d& point);
  void attachEdgeEnd(AcisTolerantVertex* vertex, AcisTolerantEdge* edge, bool atStart);
  void absorb(AcisTolerantVertex* into, AcisTolerantVertex* from);
  static void raiseTolerances(AcisTolerantEdge* edge, double dEdge, double dStart, double dEnd);
  bool edgeDeviation(const KvGeSurface* surface, const KvGeCurve3d* curve,
                     const KvGeCurve2d* parameterCurve, double& dEdge, double& dStart,
                     double& dEnd);
  void deviationToSurface(const KvGeSurface& surface, const KvGeCurve3d& curve, double& dEdge,
                          double& dStart, double& dEnd) const;
  void deviationToParamCurve(const KvGeSurface& surface, const KvGeCurve3d& curve,
                             const KvGeCurve2d& parameterCurve, double& dEdge, double& dStart,
                             double& dEnd);

  const KvBrepBuilderBase* builder_;
  ACIS::AcisBuildContext* context_;
  double tau_ = 1e-6;
  // The equal-vector value of the validator's base tolerance, for the parameter curves' NURBS
  // approximation.
  double equalVector_ = 1e-10;
  AcisTolerantEdge* firstEdge_ = nullptr;
  AcisTolerantEdge* currentEdge_ = nullptr;
  AcisTolerantVertex* firstVertex_ = nullptr;
  AcisTolerantVertex* currentEnd_ = nullptr;
  KvArray<KvGePoint3d> scratchPoints_;
};

#endif  // ACIS_TOLERANT_DATA_H
