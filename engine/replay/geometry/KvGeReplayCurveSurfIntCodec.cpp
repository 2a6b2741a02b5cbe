// "CurveSurfInt" in replay documents.
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeJsonSerializer.h"
#include "KvGeParamInterval.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplaySurfaceInt.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"

KvReplay::Operator* KvGeCurveSurfIntCodec::create() { return new KvGeReplayCurveSurfInt; }

KvJsonData::JNode* KvGeCurveSurfIntCodec::writeInput(const KvReplay::Operator& base,
                                                     KvJsonData::JFile& file) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayCurveSurfInt>(base);
  if (op.curve.kind() != KvGeReplayEntityRef::kCurve3d || !op.curve.entity3d() ||
      op.surface.kind() != KvGeReplayEntityRef::kSurface || !op.surface.entity3d())
    throw KvError(eNullPtr, "Curve-surface intersection without its curve and surface");
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer s(w);
  s.writeCurve3d("curve", *static_cast<const KvGeCurve3d*>(op.curve.entity3d()), true);
  s.writeSurface("surface", *static_cast<const KvGeSurface*>(op.surface.entity3d()), true);
  s.writeTolerance("tolerance", op.tolerance);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* KvGeCurveSurfIntCodec::writeOutput(const KvReplay::Operator& base,
                                                      KvJsonData::JFile& file, bool) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayCurveSurfInt>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer s(w);
  w.addArray("points", false);
  for (const KvGePoint3d& p : op.points)
    s.writePoint3d(nullptr, p);
  w.exitNode();
  w.addArray("curveParams", false);
  for (const double t : op.curveParams)
    w.addNumber(nullptr, t);
  w.exitNode();
  w.addArray("surfaceParams", false);
  for (const KvGePoint2d& uv : op.surfaceParams)
    s.writePoint2d(nullptr, uv);
  w.exitNode();
  w.addArray("overlapCurveInterval", false);
  for (const KvGeParamInterval& r : op.overlapCurveInterval)
    s.writeInterval(nullptr, r);
  w.exitNode();
  w.addArray("overlapCurve2d", false);
  for (const auto& c : op.overlapCurve2d) {
    // A null element has no encoding; refusing the record is swallowed by the recorder.
    if (!c || !c->entity2d()) throw KvError(eNullPtr, "Overlap without its parameter curve");
    s.writeCurve2d(nullptr, *static_cast<const KvGeCurve2d*>(c->entity2d()), true);
  }
  w.exitNode();
  w.finishWriting();
  return node;
}

void KvGeCurveSurfIntCodec::readInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = kvGeReplayOperatorAs<KvGeReplayCurveSurfInt>(base);
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer d(r);
  std::unique_ptr<KvGeCurve3d> curve = d.readCurve3d("curve", true);
  std::unique_ptr<KvGeSurface> surface = d.readSurface("surface", true);
  KvGeTolerance tolerance;
  d.readTolerance("tolerance", tolerance);
  op.curve.setCurve3d(curve.release(), true);
  op.surface.setSurface(surface.release(), true);
  op.tolerance = tolerance;
}

void KvGeCurveSurfIntCodec::readOutput(KvReplay::Operator& base, KvJsonData::JNode* output) {
  auto& op = kvGeReplayOperatorAs<KvGeReplayCurveSurfInt>(base);
  KvJsonData::Reader r(output);
  KvGeJsonDeserializer d(r);
  // Read whole before anything is replaced; the array sizes come from the document, so each
  // element is read before it is kept.
  std::vector<KvGePoint3d> points;
  std::vector<double> curveParams;
  std::vector<KvGePoint2d> surfaceParams;
  std::vector<KvGeParamInterval> ranges;
  std::vector<std::unique_ptr<KvGeCurve2d>> curves;
  int32_t n = r.enterArray("points");
  for (int32_t i = 0; i < n; ++i) {
    KvGePoint3d p;
    d.readPoint3d(nullptr, p);
    points.push_back(p);
  }
  r.exitNode();
  n = r.enterArray("curveParams");
  for (int32_t i = 0; i < n; ++i)
    curveParams.push_back(r.getNumber(nullptr));
  r.exitNode();
  n = r.enterArray("surfaceParams");
  for (int32_t i = 0; i < n; ++i) {
    KvGePoint2d uv;
    d.readPoint2d(nullptr, uv);
    surfaceParams.push_back(uv);
  }
  r.exitNode();
  n = r.enterArray("overlapCurveInterval");
  for (int32_t i = 0; i < n; ++i) {
    KvGeParamInterval range;
    d.readInterval(nullptr, range);
    ranges.push_back(range);
  }
  r.exitNode();
  n = r.enterArray("overlapCurve2d");
  for (int32_t i = 0; i < n; ++i)
    curves.push_back(d.readCurve2d(nullptr, true));
  r.exitNode();
  op.points = std::move(points);
  op.curveParams = std::move(curveParams);
  op.surfaceParams = std::move(surfaceParams);
  op.overlapCurveInterval = std::move(ranges);
  op.overlapCurve2d.clear();
  for (auto& c : curves)
    op.addOverlapCurve2d(c.release(), true);
}
