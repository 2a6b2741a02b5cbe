// Taking a document down to a version that cannot hold some of its procedural geometry: each
// listed face gets a B-spline approximation of its surface, intersection curves become exact
// B-spline curves, and an edge that then stands off the surfaces of its faces by more than the
// working tolerance becomes a tolerant edge, with tolerant coedges, parameter curves and, where
// the curve ends miss them, tolerant vertices. Replacements take over the record numbers and
// the attributes of what they replace.
#ifndef ACIS_OLD_VERSION_CONVERTER_H
#define ACIS_OLD_VERSION_CONVERTER_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "AcisEntity.h"

class KvGeNurbCurve2d;
class KvGeSurface;

namespace ACIS {

class AcisBuildContext;
class File;

// The face and edge records that cannot be written at the target version: a face whose surface
// cannot, and the edges of its loops whose curves cannot. Empty for a target above 700.
std::vector<TableRecord*> collectDowngradeRecords(File& document, int32_t target);

class OldVersionConverter {
 public:
  explicit OldVersionConverter(File& document);
  ~OldVersionConverter();
  OldVersionConverter(const OldVersionConverter&) = delete;
  OldVersionConverter& operator=(const OldVersionConverter&) = delete;

  // The face's surface becomes a spline surface of its B-spline approximation; then the edges of
  // its first loop are converted (not forced).
  void convertFace(TableRecord& face);
  // The edge becomes tolerant when it stands off a face's surface by more than the working
  // tolerance (a tolerant edge only when forced or its tolerance is too wide), else its
  // intersection curve becomes an exact B-spline curve. The cursor, when given, follows its
  // coedge to the replacement.
  void convertEdge(TableRecord& edge, TableRecord** cursor, bool forced);

  // After the last step: the records deleted during the pass leave the record list, the records
  // after them moving down.
  void closeRemovedSlots();

  double tolerance() const { return tolerance_; }
  bool recordsRemoved() const { return recordsRemoved_; }

  // The largest distance from 21 points of the edge's curve to the surface.
  double edgeDeviation(const KvGeSurface& surface, TableRecord& edge) const;

 private:
  double vertexDeviation(const KvGeSurface& surface, TableRecord& vertex,
                         const KvGeNurbCurve2d& curve, bool atStart) const;
  void noteReplacement(ENTITY* old, ENTITY* replacement);
  void replaceEdge(TableRecord& old, TableRecord& replacement);
  void replaceCoedge(TableRecord& old, TableRecord& replacement);
  void replaceVertex(TableRecord& old, TableRecord& replacement);
  TableRecord* makeTolerantVertex(TableRecord& vertex, double gap);
  void makeEdgeTolerant(TableRecord& edge, std::map<ENTITY*, ENTITY*>& coedgeMap, double deviation);
  void replaceCurveByBspline(TableRecord& face, TableRecord& edge, double deviation);
  void repointExplicitPcurves(TableRecord& face, const TableRecord& oldSurface,
                              const TableRecord& surface);
  void commitReplacements();
  void indexLinks(ENTITY* owner, std::vector<EntityRef*>& links);

  File& document_;
  std::unique_ptr<AcisBuildContext> context_;
  double tolerance_ = 1e-6;
  std::vector<std::pair<ENTITY*, ENTITY*>> replacements_;
  std::set<const ENTITY*> tolerantEdges_;
  // Every edge this pass has converted, tolerant or on an exact curve.
  std::set<const ENTITY*> convertedEdges_;
  std::vector<ENTITY*> toDelete_;
  std::vector<ENTITY*> removed_;
  // The records linking to each record (some perhaps no longer), the records alive, those the
  // document held before the pass, and how many of the list's records the index has seen.
  std::unordered_map<const ENTITY*, std::vector<ENTITY*>> referrers_;
  std::unordered_set<const ENTITY*> live_;
  std::unordered_set<const ENTITY*> original_;
  int32_t indexed_ = 0;
  bool recordsRemoved_ = false;
};

}  // namespace ACIS

#endif  // ACIS_OLD_VERSION_CONVERTER_H
