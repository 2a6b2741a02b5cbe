// "Sweptsurface" in replay documents.
#include <cmath>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeJsonSerializer.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplaySweptSurface.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"

namespace {

// Scalings of 1 and twists of 0 within this are the sweep's defaults and are not written.
constexpr double kSweepDefaultSlack = 1e-10;

}  // namespace

KvReplay::Operator* KvGeSweptSurfaceCodec::create() { return new KvGeReplaySweptSurface; }

KvJsonData::JNode* KvGeSweptSurfaceCodec::writeInput(const KvReplay::Operator& base,
                                                     KvJsonData::JFile& file) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplaySweptSurface>(base);
  // A record without its path or a contour would not read back; the recorder swallows this.
  if (!op.path.get()) throw KvError(eNullPtr, "Swept surface without its path");
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer out(w);
  w.addArray("contours", false);
  for (const KvGeCurve3d* contour : op.contours) {
    if (!contour) throw KvError(eNullPtr, "Swept surface with a missing contour");
    out.writeCurve3d(nullptr, *contour, true);
  }
  w.exitNode();
  out.writeCurve3d("path", *op.path.get(), true);
  if (std::fabs(op.startScaling - 1.0) > kSweepDefaultSlack ||
      std::fabs(op.endScaling - 1.0) > kSweepDefaultSlack) {
    w.addNumber("startScaling", op.startScaling);
    w.addNumber("endScaling", op.endScaling);
  }
  if (std::fabs(op.startTwist) > kSweepDefaultSlack ||
      std::fabs(op.endTwist) > kSweepDefaultSlack) {
    w.addNumber("startTwist", op.startTwist);
    w.addNumber("endTwist", op.endTwist);
  }
  out.writeTolerance("tolerance", op.tolerance);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* KvGeSweptSurfaceCodec::writeOutput(const KvReplay::Operator& base,
                                                      KvJsonData::JFile& file, bool) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplaySweptSurface>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  if (op.surface.get()) KvGeJsonSerializer(w).writeSurface("surface", *op.surface.get(), true);
  w.finishWriting();
  return node;
}

void KvGeSweptSurfaceCodec::readInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = kvGeReplayOperatorAs<KvGeReplaySweptSurface>(base);
  op.releaseContours();
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer in(r);
  // Each contour is held until all are read: a failing one frees those before it.
  std::vector<std::unique_ptr<KvGeCurve3d>> read;
  const int32_t count = r.enterArray("contours");
  for (int32_t i = 0; i < count; ++i)
    read.push_back(in.readCurve3d(nullptr, true));
  r.exitNode();
  KvArray<const KvGeCurve3d*> curves;
  curves.reserve(count);
  for (auto& curve : read)
    curves.pushBack(curve.release());
  op.adoptContours(curves);
  op.path.reset(in.readCurve3d("path", true).release(), true);
  op.startScaling = r.getNumberOr("startScaling", 1.0);
  op.endScaling = r.getNumberOr("endScaling", 1.0);
  op.startTwist = r.getNumberOr("startTwist", 0.0);
  op.endTwist = r.getNumberOr("endTwist", 0.0);
  in.readTolerance("tolerance", op.tolerance);
  r.finishReading();
}

void KvGeSweptSurfaceCodec::readOutput(KvReplay::Operator& base, KvJsonData::JNode* output) {
  auto& op = kvGeReplayOperatorAs<KvGeReplaySweptSurface>(base);
  KvJsonData::Reader r(output);
  // Without the key the result stays as it was.
  if (!r.peekValue("surface", 0)) return;
  op.surface.reset(KvGeJsonDeserializer(r).readSurface("surface", true).release(), true);
  r.finishReading();
}
