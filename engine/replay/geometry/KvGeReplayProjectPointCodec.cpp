// "ProjectPoint" in replay documents.
#include <memory>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeJsonSerializer.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayOperators.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"

namespace {

KvArray<KvGePoint3d> arrayOf(const std::vector<KvGePoint3d>& points) {
  KvArray<KvGePoint3d> out;
  out.reserve(int32_t(points.size()));
  for (const KvGePoint3d& p : points)
    out.pushBack(p);
  return out;
}

// The "type" of the input: which of the three geometry keys follows.
int32_t projectPointType(const KvGeReplayEntityRef& geometry) {
  switch (geometry.kind()) {
    case KvGeReplayEntityRef::kCurve2d:
      return 0;
    case KvGeReplayEntityRef::kCurve3d:
      return 1;
    case KvGeReplayEntityRef::kSurface:
      return 2;
    default:
      return 3;
  }
}

}  // namespace

KvReplay::Operator* KvGeProjectPointCodec::create() { return new KvGeReplayProjectPoint; }

KvJsonData::JNode* KvGeProjectPointCodec::writeInput(const KvReplay::Operator& base,
                                                     KvJsonData::JFile& file) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayProjectPoint>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer out(w);
  out.writePoint3d("point3d", op.point);
  const int32_t type = projectPointType(op.geometry);
  w.addInt("type", type);
  if (type == 1) kvGeWriteReplayOperand(w, "curve3d", op.geometry);
  if (type == 0) kvGeWriteReplayOperand(w, "curve2d", op.geometry);
  if (type == 2) kvGeWriteReplayOperand(w, "surface", op.geometry);
  out.writeTolerance("tol3d", op.tolerance);
  if (!op.handleAnalytic) w.addBool("handleAnalytic", false);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* KvGeProjectPointCodec::writeOutput(const KvReplay::Operator& base,
                                                      KvJsonData::JFile& file, bool) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayProjectPoint>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer out(w);
  // A closest-point replay gives no parameter: nothing stands for it.
  if (op.parameterResult) out.writePoint2d("point2d", *op.parameterResult);
  w.addBool("hasPoint", op.hasPoint);
  w.addInt("coords", op.coords);
  if (op.hasPoint && op.pointResult) out.writePoint3d("point3d", *op.pointResult);
  out.writePoints3d("projection", arrayOf(op.projection));
  w.finishWriting();
  return node;
}

void KvGeProjectPointCodec::readInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = kvGeReplayOperatorAs<KvGeReplayProjectPoint>(base);
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer in(r);
  in.readPoint3d("point3d", op.point);
  const int32_t type = r.getInt("type");
  op.geometry.setCurve2d(nullptr, false);
  // Each key is read as the kind it names: a surface under "curve3d" is no curve.
  if (type == 2) {
    op.geometry.setSurface(in.readSurface("surface", true).release(), true);
  } else if (type == 1) {
    op.geometry.setCurve3d(in.readCurve3d("curve3d", true).release(), true);
  } else if (type == 0) {
    op.geometry.setCurve2d(in.readCurve2d("curve2d", true).release(), true);
  }
  in.readTolerance("tol3d", op.tolerance);
  op.handleAnalytic = r.getBoolOr("handleAnalytic", true);
  r.finishReading();
}
