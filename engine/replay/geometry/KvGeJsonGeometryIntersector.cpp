#include "KvGeJsonGeometryIntersector.h"

#include <memory>
#include <utility>
#include <vector>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeJsonIntersections.h"
#include "KvGeJsonSerializer.h"
#include "KvGeRegion.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayOperators.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvJsonData.h"

namespace {

using Intersector = KvGeReplayGeometryIntersector;

struct GeIsxSideKeys {
  const char* curve2d;
  const char* curve3d;
  const char* domain;
  const char* ignoreDomain;
  const char* surface;
  const char* region;
};
constexpr GeIsxSideKeys kGeIsxSideKeys[2] = {
    {"curve2d1", "curve3d1", "domain1", "ignoreDom1", "surface1", "region1"},
    {"curve2d2", "curve3d2", "domain2", "ignoreDom2", "surface2", "region2"},
};

std::pair<double, double> geIsxPair(const KvGeRange& range) {
  return {range.lowerBound, range.upperBound};
}

// Frees the curves of records read only to be looked at.
struct GeIsxReadRecords {
  KvArray<KvGeIntersectionRecord> records;
  ~GeIsxReadRecords() { kvgeDeleteIntersectionCurves(records); }
};

KvJsonData::JNode* geIsxWriteInput(const KvReplay::Operator& base, KvJsonData::JFile& file) {
  const Intersector& op = kvGeReplayOperatorAs<Intersector>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer s(w);
  for (int32_t i = 0; i < 2; ++i) {
    const GeIsxSideKeys& k = kGeIsxSideKeys[i];
    if (op.curve2d[i].get()) s.writeCurve2d(k.curve2d, *op.curve2d[i].get());
    if (op.curve3d[i].get()) s.writeCurve3d(k.curve3d, *op.curve3d[i].get());
    if (op.isCurveSide(i)) {
      s.writeInterval(k.domain, op.domain[i].u);
      if (op.ignoreDomain[i]) w.addBool(k.ignoreDomain, true);
    }
    if (const KvGeSurface* surface = op.surface[i].get()) {
      const KvGeRegionInterface* region = op.region[i];
      int32_t loops = 0;
      const KvGeSurface* regionSurface = region ? region->getSurface(loops) : nullptr;
      // A region that carries the side's own surface brings it back on reading; any other
      // surface, a region's null one included, must be written or the side reads back without
      // its surface.
      if (regionSurface != surface) s.writeSurface(k.surface, *surface, true);
      s.writeUvBox(k.domain, op.domain[i], false);
      if (region) s.writeRegion(k.region, *region);
    }
  }
  kvgeWriteIntersectorSettings(w, "settings", op.settings);
  w.finishWriting();
  return node;
}

// The points and curves a viewer draws for the results, gathered in one pass. Curves made to
// show a parameter-space curve on its surface are owned here until written.
struct GeIsxDisplay {
  std::vector<KvGePoint3d> points3d;
  std::vector<KvGePoint2d> points2d;
  std::vector<std::pair<const KvGeCurve3d*, KvGeRange>> curves3d;
  std::vector<std::pair<const KvGeCurve2d*, KvGeRange>> curves2d;
  std::vector<std::unique_ptr<KvGeCurve3d>> made;

  void onSurface(const KvGeCurve2d* curve, const KvGeSurface* surface, const KvGeRange& range) {
    if (!curve || !surface) return;
    made.push_back(std::make_unique<KvGeSurfaceCurve2dTo3d>(*curve, *surface));
    curves3d.emplace_back(made.back().get(), range);
  }

  void gather(const Intersector& op) {
    const bool surfaces[2] = {op.isSurfaceSide(0), op.isSurfaceSide(1)};
    for (const KvGeIntersectionRecord& r : op.results) {
      const KvGePoint2d* params[2] = {&r.param1, &r.param2};
      const KvGeRange* ranges[2] = {&r.range1, &r.range2};
      const KvGeCurve2d* paramCurves[2] = {r.curve1, r.curve2};
      if (r.dim == 0) {
        for (int32_t i = 0; i < 2; ++i) {
          if (const KvGeCurve2d* c = op.curve2d[i].get())
            points2d.push_back(c->evalPoint(params[i]->x));
          else if (const KvGeCurve3d* c3 = op.curve3d[i].get())
            points3d.push_back(c3->evalPoint(params[i]->x));
          else if (const KvGeSurface* s = op.surface[i].get())
            points3d.push_back(s->evalPoint(*params[i]));
        }
      } else if (r.dim == 1) {
        if (op.curve2d[0].get() && op.curve2d[1].get()) {
          curves2d.emplace_back(op.curve2d[0].get(), r.range1);
          curves2d.emplace_back(op.curve2d[1].get(), r.range2);
        } else if (op.curve3d[0].get() && op.curve3d[1].get()) {
          curves3d.emplace_back(op.curve3d[0].get(), r.range1);
          curves3d.emplace_back(op.curve3d[1].get(), r.range2);
        } else if (surfaces[0] && surfaces[1]) {
          if (r.curve) curves3d.emplace_back(r.curve, r.range);
          for (int32_t i = 0; i < 2; ++i)
            onSurface(paramCurves[i], op.surface[i].get(), *ranges[i]);
        } else if (surfaces[0] != surfaces[1]) {
          for (int32_t i = 0; i < 2; ++i) {
            if (const KvGeCurve3d* c = op.curve3d[i].get())
              curves3d.emplace_back(c, *ranges[i]);
            else if (surfaces[i])
              onSurface(paramCurves[i], op.surface[i].get(), *ranges[i]);
          }
        }
      }
    }
  }
};

KvJsonData::JNode* geIsxWriteOutput(const KvReplay::Operator& base, KvJsonData::JFile& file, bool) {
  const Intersector& op = kvGeReplayOperatorAs<Intersector>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer s(w);
  const int32_t kind1 = op.isSurfaceSide(0) ? kGeIntersectionSideSurface : kGeIntersectionSideCurve;
  const int32_t kind2 = op.isSurfaceSide(1) ? kGeIntersectionSideSurface : kGeIntersectionSideCurve;
  kvgeWriteIntersectionRecords(w, "intersections", kind1, kind2, op.results);
  GeIsxDisplay display;
  display.gather(op);
  w.addArray("points", false);
  for (const KvGePoint3d& p : display.points3d)
    s.writePoint3d(nullptr, p);
  for (const KvGePoint2d& p : display.points2d)
    s.writePoint2d(nullptr, p);
  w.exitNode();
  w.addArray("curves", false);
  for (const auto& [curve, range] : display.curves3d) {
    w.addObject(nullptr, false);
    s.writeCurve3d("curve", *curve);
    s.writeRange("range", geIsxPair(range));
    w.exitNode();
  }
  for (const auto& [curve, range] : display.curves2d) {
    w.addObject(nullptr, false);
    s.writeCurve2d("curve", *curve);
    s.writeRange("range", geIsxPair(range));
    w.exitNode();
  }
  w.exitNode();
  if (op.isAnalytic) w.addBool("isAnalytic", true);
  w.addBool("success", op.success);
  w.finishWriting();
  return node;
}

void geIsxReadInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  Intersector& op = kvGeReplayOperatorAs<Intersector>(base);
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer d(r);
  for (int32_t i = 0; i < 2; ++i) {
    const GeIsxSideKeys& k = kGeIsxSideKeys[i];
    // What an earlier reading left for the side is dropped, owned objects deleted.
    op.clearSide(i);
    bool curve = false;
    if (r.peekValue(k.curve2d, KvJsonData::kObject)) {
      op.curve2d[i].reset(d.readCurve2d(k.curve2d).release(), true);
      curve = true;
    }
    if (r.peekValue(k.curve3d, KvJsonData::kObject)) {
      op.curve3d[i].reset(d.readCurve3d(k.curve3d).release(), true);
      curve = true;
    }
    if (curve) {
      d.readInterval(k.domain, op.domain[i].u);
      op.ignoreDomain[i] = r.getBoolOr(k.ignoreDomain, false);
    }
    if (r.peekValue(k.region, KvJsonData::kObject)) {
      // Owned before it is filled, so a region that fails halfway is freed with the operator.
      auto* region = new KvGeRegion;
      op.ownedRegions[i].reset(region);
      d.readRegion(k.region, *region);
      op.region[i] = region;
      int32_t loops = 0;
      op.surface[i].reset(region->getSurface(loops), false);
    }
    // A surface of its own wins over the region's.
    if (r.peekValue(k.surface, KvJsonData::kObject))
      op.surface[i].reset(d.readSurface(k.surface).release(), true);
    if (op.surface[i].get()) d.readUvBox(k.domain, op.domain[i]);
  }
  kvgeReadIntersectorSettings(r, "settings", op.settings);
}

KvReplay::Verdict geIsxCompareOutput(const KvReplay::Operator& base, KvJsonData::JNode* first,
                                     KvJsonData::JNode* second) {
  if (!second) return base.compareOutputWithTolerance(first, second, 1e-10);
  kvGeReplayOperatorAs<Intersector>(base);
  // Both outputs are read into records of their own, freed here: comparing changes nothing in
  // the operator.
  GeIsxReadRecords a, b;
  bool isAnalytic = false, success = false;
  kvgeReadIntersectorResults(first, a.records, &isAnalytic, &success);
  kvgeReadIntersectorResults(second, b.records, nullptr, nullptr);
  if (a.records.isEmpty() && !b.records.isEmpty())
    return {false, KvString(u"Intersections not found")};
  // Stricter than an emptiness test on purpose: outputs that differ in count or dimension are not
  // the same answer, and calling them equal would report a changed replay as a match.
  KvString message;
  if (a.records.length() != b.records.length()) {
    message.setFormatted(u"Intersection count differs: %d instead of %d", b.records.length(),
                         a.records.length());
    return {false, message};
  }
  for (int32_t i = 0; i < a.records.length(); ++i) {
    if (a.records[i].dim != b.records[i].dim) {
      message.setFormatted(u"Intersection %d has dimension %d instead of %d", i, b.records[i].dim,
                           a.records[i].dim);
      return {false, message};
    }
  }
  return {true, KvString()};
}

KvReplay::Operator* geIsxCreate() { return Intersector::create(KvGeIntersectorSettings()); }

void geIsxRun(KvReplay::Operator& base) { kvGeReplayOperatorAs<Intersector>(base).run(); }

}  // namespace

void kvgeReadIntersectorResults(KvJsonData::JNode* output, KvArray<KvGeIntersectionRecord>& records,
                                bool* isAnalytic, bool* success) {
  KvJsonData::Reader r(output);
  kvgeReadIntersectionRecords(r, "intersections", records);
  try {
    if (isAnalytic) *isAnalytic = r.getBoolOr("isAnalytic", false);
    if (success) *success = r.getBool("success");
  } catch (...) {
    kvgeDeleteIntersectionCurves(records);
    records.clear();
    throw;
  }
}

const KvReplay::OperatorCodec kvGeReplayIntersectorCodecs[] = {
    {"Intersections", &geIsxCreate, &geIsxWriteInput, &geIsxWriteOutput, &geIsxReadInput, nullptr,
     &geIsxRun, nullptr, &geIsxCompareOutput},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};
