// A body of one planar face bounded by a closed chain of curves: the region of the modeller's
// face-from-curves operation and of the creator's regions.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "AcisBuildRecords.h"
#include "AcisCurve.h"
#include "AcisFile.h"
#include "AcisStreams.h"
#include "AcisTopologyBuilder.h"
#include "KvArray.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveDeviation.h"
#include "KvGeParamInterval.h"
#include "KvGePlanarity.h"
#include "KvGePlane.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

namespace ACIS {

// Points a chain's own arithmetic cannot tell apart are one point: far from the origin (survey
// coordinates in the millions) two arcs meant to meet at a point are computed several units in
// the last place apart, far more than 1e-10, and a small circle would read as crossing itself.
double File::regionPointTolerance(const std::vector<const KvGeCurve3d*>& curves) {
  double reach = 0.0;
  for (const KvGeCurve3d* curve : curves) {
    if (!curve) continue;
    KvGeParamInterval interval;
    KvGePoint3d start, end;
    curve->getInterval(interval, start, end);
    for (const KvGePoint3d& p : {start, end})
      for (double c : {p.x, p.y, p.z})
        if (std::isfinite(c)) reach = std::max(reach, std::fabs(c));
  }
  return std::max(1e-10, 64.0 * std::numeric_limits<double>::epsilon() * reach);
}

bool File::buildPlanarRegion(const std::vector<const KvGeCurve3d*>& curves, bool checkCoplanar) {
  if (curves.empty()) return false;
  KvArray<const KvGeCurve3d*> chain;
  for (const KvGeCurve3d* curve : curves) {
    if (!curve) return false;
    chain.append(curve);
  }
  KvGeTolerance crossing;
  crossing.equalPoint = regionPointTolerance(curves);
  crossing.equalVector = 1e-6;
  if (kvgeCurveChainSelfIntersects(chain, crossing)) return false;

  clear();
  try {
    TableRecord* body = makeRecord(*this, "body");
    KvGePlane plane;
    TableRecord* loop = buildLoopFromCurves(curves, plane, checkCoplanar);
    TableRecord* face = makeFace(*this, loop, makePlaneRecord(*this, plane));
    TableRecord* shell = makeRecord(*this, "shell");
    TableRecord* lump = makeRecord(*this, "lump");
    shell->field(field::kShellFace).ref.set(face);
    setFaceShell(*face, shell);
    shell->field(field::kShellLump).ref.set(lump);
    lump->field(field::kLumpShell).ref.set(shell);
    lump->field(field::kLumpBody).ref.set(body);
    body->field(field::kBodyLump).ref.set(lump);
    renumber();
    rebuildSubentityLists();
    return true;
  } catch (const ABException&) {
    clear();
    return false;
  }
}

TableRecord* File::buildLoopFromCurves(const std::vector<const KvGeCurve3d*>& curves,
                                       KvGePlane& plane, bool checkCoplanar) {
  KvGeTolerance flat;
  flat.equalPoint = flat.equalVector = 1e-10;
  if (kvgePlaneOfCurves(curves.data(), int32_t(curves.size()), plane, flat, checkCoplanar) !=
      KvGe::kOk)
    throw ABException(2, "curves without a common plane");
  std::vector<TableRecord*> vertices;
  vertices.reserve(curves.size());
  for (const KvGeCurve3d* curve : curves) {
    KvGeParamInterval interval;
    curve->getInterval(interval);
    KvGePoint3d start;
    if (!curve->hasStartPoint(start)) start = curve->evalPoint(interval.lowerBound);
    vertices.push_back(makeVertexAt(*this, start));
  }
  std::vector<TableRecord*> coedges;
  coedges.reserve(curves.size());
  for (size_t i = 0; i < curves.size(); ++i) {
    TableRecord* record = Curve::createFromGe(*this, *curves[i], 1e-6);
    TableRecord* edge =
        makeEdge(*this, record, vertices[i], vertices[(i + 1) % vertices.size()], false);
    if (!edge) throw ABException(1, "no edge");
    coedges.push_back(makeCoedge(*this, edge, false));
  }
  TableRecord* loop = makeLoop(*this, coedges);
  if (!loop) throw ABException(1, "no loop");
  return loop;
}

}  // namespace ACIS
