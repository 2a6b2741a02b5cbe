// What the tests and the benchmarks over real drawings share: the blocks of a drawing and the
// geometry curves of its curve entities. Free of any test framework, so that a benchmark reads a
// drawing as the tests do.
#ifndef KV_CORPUS_CURVES_H
#define KV_CORPUS_CURVES_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KvDb2dPolyline.h"
#include "KvDb3dPolyline.h"
#include "KvDbArc.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbEllipse.h"
#include "KvDbLine.h"
#include "KvDbPolyline.h"
#include "KvDbSpline.h"
#include "KvDbSymbolTable.h"
#include "KvGeCurve3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePolyline3d.h"

// Every block of the drawing, model and paper space included, in the block table's order.
template <class Fn>
void forEachBlock(KvDbDatabase* database, Fn&& fn) {
  const KvSmartPtr<KvDbSymbolTable> table =
      KvDbSymbolTable::cast(database->blockTableId().openOrThrow().get());
  for (auto it = table->newIterator(); !it->done(); it->step()) {
    const KvDbBlockTableRecordPtr block =
        KvDbBlockTableRecord::query(it->recordId().openOrThrow().get());
    if (block) fn(block.get());
  }
}

// The geometry curve of a line, arc, circle, ellipse, spline or polyline entity, with its kind's
// name; null for other entities and for a bulged lightweight polyline (whose arcs have no single
// geometry curve here).
inline std::unique_ptr<KvGeCurve3d> corpusGeometryCurve(KvDbEntity* entity, std::string& kind) {
  if (const auto spline = KvSmartPtr<KvDbSpline>::queryFrom(entity)) {
    std::unique_ptr<KvGeNurbCurve3d> nurb;
    if (spline->toGeCurve(nurb) != eOk || !nurb) return nullptr;
    kind = "spline";
    return nurb;
  }
  if (const auto polyline = KvSmartPtr<KvDbPolyline>::queryFrom(entity)) {
    const uint32_t n = polyline->vertexCount();
    if (n < 2) return nullptr;
    std::vector<KvGePoint3d> points;
    for (uint32_t i = 0; i < n; ++i) {
      if (polyline->fetchBulgeAt(i) != 0.0 && i + 1 < n) return nullptr;
      points.push_back(polyline->fetchPoint3dAt(i));
    }
    kind = "polyline";
    return std::make_unique<KvGePolyline3d>(int32_t(n), points.data());
  }
  const char* name = nullptr;
  if (KvSmartPtr<KvDbLine>::queryFrom(entity))
    name = "line";
  else if (KvSmartPtr<KvDbArc>::queryFrom(entity))
    name = "arc";
  else if (KvSmartPtr<KvDbCircle>::queryFrom(entity))
    name = "circle";
  else if (KvSmartPtr<KvDbEllipse>::queryFrom(entity))
    name = "ellipse";
  else if (KvSmartPtr<KvDb2dPolyline>::queryFrom(entity) ||
           KvSmartPtr<KvDb3dPolyline>::queryFrom(entity))
    name = "polyline";
  if (!name) return nullptr;
  std::unique_ptr<KvGeCurve3d> curve;
  const auto asCurve = KvSmartPtr<KvDbCurve>::queryFrom(entity);
  if (!asCurve || asCurve->toGeCurve(curve) != eOk || !curve) return nullptr;
  kind = name;
  return curve;
}

#endif  // KV_CORPUS_CURVES_H
