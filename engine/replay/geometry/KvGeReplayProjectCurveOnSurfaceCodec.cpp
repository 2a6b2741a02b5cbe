// "ProjectCurveOnSurface" in replay documents.
#include <memory>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeJsonSerializer.h"
#include "KvGeParamInterval.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayProjectCurveOnSurface.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"

KvReplay::Operator* KvGeProjectCurveOnSurfaceCodec::create() {
  return new KvGeReplayProjectCurveOnSurface;
}

KvJsonData::JNode* KvGeProjectCurveOnSurfaceCodec::writeInput(const KvReplay::Operator& base,
                                                              KvJsonData::JFile& file) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayProjectCurveOnSurface>(base);
  // Without either the record would not read back; the recorder swallows the refusal.
  if (!op.curve3d.get() || !op.surface.get())
    throw KvError(eNullPtr, "Curve projection without its curve and surface");
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer out(w);
  out.writeCurve3d("curve3d", *op.curve3d.get(), true);
  out.writeInterval("range3d", op.range3d);
  out.writeSurface("surface", *op.surface.get(), true);
  out.writeTolerance("tol3d", op.tol3d);
  // Each option only where it differs from the reader's default.
  if (op.parametrize) w.addBool("parametrize", true);
  if (op.sameParametrization) w.addBool("sameParametrization", true);
  if (!op.handleAnalytic) w.addBool("handleAnalytic", false);
  if (!op.handleGeneric) w.addBool("handleGeneric", false);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* KvGeProjectCurveOnSurfaceCodec::writeOutput(const KvReplay::Operator& base,
                                                               KvJsonData::JFile& file, bool) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayProjectCurveOnSurface>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer out(w);
  if (op.curve2d.get()) {
    out.writeCurve2d("curve2d", *op.curve2d.get(), true);
    out.writeInterval("range2d", op.range2d);
  }
  w.addBool("success", op.success);
  w.finishWriting();
  return node;
}

void KvGeProjectCurveOnSurfaceCodec::readInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = kvGeReplayOperatorAs<KvGeReplayProjectCurveOnSurface>(base);
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer in(r);
  // Each object is the operator's as soon as it is read: one that fails later is not lost.
  op.curve3d.reset(in.readCurve3d("curve3d", true).release(), true);
  in.readInterval("range3d", op.range3d);
  op.surface.reset(in.readSurface("surface", true).release(), true);
  in.readTolerance("tol3d", op.tol3d);
  op.parametrize = r.getBoolOr("parametrize", false);
  op.sameParametrization = r.getBoolOr("sameParametrization", false);
  op.handleAnalytic = r.getBoolOr("handleAnalytic", true);
  op.handleGeneric = r.getBoolOr("handleGeneric", true);
  r.finishReading();
}
