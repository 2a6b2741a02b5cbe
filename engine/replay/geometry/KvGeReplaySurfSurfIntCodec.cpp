// "SurfSurfInt" in replay documents.
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeJsonSerializer.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplaySurfaceInt.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"

namespace {

const KvGeSurface* geSsiSurface(const KvGeReplayEntityRef& o) {
  return o.kind() == KvGeReplayEntityRef::kSurface ? static_cast<const KvGeSurface*>(o.entity3d())
                                                   : nullptr;
}

void geSsiWritePairs(KvJsonData::Writer& w, KvGeJsonSerializer& s, const char* key,
                     const std::vector<KvGePoint2d>& pairs) {
  w.addArray(key, false);
  for (const KvGePoint2d& uv : pairs)
    s.writePoint2d(nullptr, uv);
  w.exitNode();
}

void geSsiWriteCurves2d(KvJsonData::Writer& w, KvGeJsonSerializer& s, const char* key,
                        const std::vector<std::unique_ptr<KvGeReplayEntityRef>>& curves) {
  w.addArray(key, false);
  for (const auto& c : curves) {
    if (!c || !c->entity2d()) throw KvError(eNullPtr, "Intersection curve without its side");
    s.writeCurve2d(nullptr, *static_cast<const KvGeCurve2d*>(c->entity2d()), true);
  }
  w.exitNode();
}

std::vector<KvGePoint2d> geSsiReadPairs(KvJsonData::Reader& r, KvGeJsonDeserializer& d,
                                        const char* key) {
  std::vector<KvGePoint2d> pairs;
  const int32_t n = r.enterArray(key);
  for (int32_t i = 0; i < n; ++i) {
    KvGePoint2d uv;
    d.readPoint2d(nullptr, uv);
    pairs.push_back(uv);
  }
  r.exitNode();
  return pairs;
}

std::vector<std::unique_ptr<KvGeCurve2d>> geSsiReadCurves2d(KvJsonData::Reader& r,
                                                            KvGeJsonDeserializer& d,
                                                            const char* key) {
  std::vector<std::unique_ptr<KvGeCurve2d>> curves;
  const int32_t n = r.enterArray(key);
  for (int32_t i = 0; i < n; ++i)
    curves.push_back(d.readCurve2d(nullptr, true));
  r.exitNode();
  return curves;
}

}  // namespace

KvReplay::Operator* KvGeSurfSurfIntCodec::create() { return new KvGeReplaySurfSurfInt; }

KvJsonData::JNode* KvGeSurfSurfIntCodec::writeInput(const KvReplay::Operator& base,
                                                    KvJsonData::JFile& file) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplaySurfSurfInt>(base);
  const KvGeSurface* s1 = geSsiSurface(op.surface1);
  const KvGeSurface* s2 = geSsiSurface(op.surface2);
  if (!s1 || !s2) throw KvError(eNullPtr, "Surface intersection without its surfaces");
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer s(w);
  s.writeSurface("surface1", *s1, true);
  // One object is one link target: a second copy is written in full but not mapped again.
  s.writeSurface("surface2", *s2, s2 != s1);
  s.writeTolerance("tolerance", op.tolerance);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* KvGeSurfSurfIntCodec::writeOutput(const KvReplay::Operator& base,
                                                     KvJsonData::JFile& file, bool) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplaySurfSurfInt>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer s(w);
  w.addArray("points", false);
  for (const KvGePoint3d& p : op.points)
    s.writePoint3d(nullptr, p);
  w.exitNode();
  geSsiWritePairs(w, s, "surface1Params", op.surface1Params);
  geSsiWritePairs(w, s, "surface2Params", op.surface2Params);
  w.addArray("intCurve3d", false);
  for (const auto& c : op.intCurve3d) {
    if (!c || !c->entity3d()) throw KvError(eNullPtr, "Intersection without its curve");
    s.writeCurve3d(nullptr, *static_cast<const KvGeCurve3d*>(c->entity3d()), true);
  }
  w.exitNode();
  geSsiWriteCurves2d(w, s, "intCurve2d1", op.intCurve2d1);
  geSsiWriteCurves2d(w, s, "intCurve2d2", op.intCurve2d2);
  if (op.haveOverlap) w.addBool("haveOverlap", true);
  w.finishWriting();
  return node;
}

void KvGeSurfSurfIntCodec::readInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = kvGeReplayOperatorAs<KvGeReplaySurfSurfInt>(base);
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer d(r);
  std::unique_ptr<KvGeSurface> s1 = d.readSurface("surface1", true);
  std::unique_ptr<KvGeSurface> s2 = d.readSurface("surface2", true);
  KvGeTolerance tolerance;
  d.readTolerance("tolerance", tolerance);
  op.surface1.setSurface(s1.release(), true);
  op.surface2.setSurface(s2.release(), true);
  op.tolerance = tolerance;
}

void KvGeSurfSurfIntCodec::readOutput(KvReplay::Operator& base, KvJsonData::JNode* output) {
  auto& op = kvGeReplayOperatorAs<KvGeReplaySurfSurfInt>(base);
  KvJsonData::Reader r(output);
  KvGeJsonDeserializer d(r);
  // Read whole before anything is replaced.
  std::vector<KvGePoint3d> points;
  int32_t n = r.enterArray("points");
  for (int32_t i = 0; i < n; ++i) {
    KvGePoint3d p;
    d.readPoint3d(nullptr, p);
    points.push_back(p);
  }
  r.exitNode();
  std::vector<KvGePoint2d> pairs1 = geSsiReadPairs(r, d, "surface1Params");
  std::vector<KvGePoint2d> pairs2 = geSsiReadPairs(r, d, "surface2Params");
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
  n = r.enterArray("intCurve3d");
  for (int32_t i = 0; i < n; ++i)
    curves.push_back(d.readCurve3d(nullptr, true));
  r.exitNode();
  std::vector<std::unique_ptr<KvGeCurve2d>> sides1 = geSsiReadCurves2d(r, d, "intCurve2d1");
  std::vector<std::unique_ptr<KvGeCurve2d>> sides2 = geSsiReadCurves2d(r, d, "intCurve2d2");
  const bool overlap = r.getBoolOr("haveOverlap", false);
  op.points = std::move(points);
  op.surface1Params = std::move(pairs1);
  op.surface2Params = std::move(pairs2);
  op.intCurve3d.clear();
  op.intCurve2d1.clear();
  op.intCurve2d2.clear();
  for (auto& c : curves)
    op.addIntCurve3d(c.release(), true);
  for (auto& c : sides1)
    op.addIntCurve2d(true, c.release(), true);
  for (auto& c : sides2)
    op.addIntCurve2d(false, c.release(), true);
  op.haveOverlap = overlap;
}
