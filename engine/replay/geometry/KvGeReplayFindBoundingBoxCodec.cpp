// "Findboundingbox" in replay documents.
#include "KvGeBoundBlock3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeJsonSerializer.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayOperators.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"

KvReplay::Operator* KvGeFindBoundingBoxCodec::create() { return new KvGeReplayFindBoundingBox; }

KvJsonData::JNode* KvGeFindBoundingBoxCodec::writeInput(const KvReplay::Operator& base,
                                                        KvJsonData::JFile& file) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayFindBoundingBox>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer out(w);
  if (op.oriented) w.addBool("oriented", true);
  if (op.kind == kCurve2d) kvGeWriteReplayOperand(w, "curve2d", op.geometry);
  if (op.kind == kCurve3d) kvGeWriteReplayOperand(w, "curve3d", op.geometry);
  if (op.kind == kSurface) {
    kvGeWriteReplayOperand(w, "surface", op.geometry);
    out.writeUvBox("domain", op.uvDomain, false);
  } else {
    out.writeInterval("domain", op.domain);
  }
  w.finishWriting();
  return node;
}

KvJsonData::JNode* KvGeFindBoundingBoxCodec::writeOutput(const KvReplay::Operator& base,
                                                         KvJsonData::JFile& file, bool) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayFindBoundingBox>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer(w).writeBoundBlock3d("block", op.block, false);
  w.finishWriting();
  return node;
}

void KvGeFindBoundingBoxCodec::readInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = kvGeReplayOperatorAs<KvGeReplayFindBoundingBox>(base);
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer in(r);
  op.oriented = r.getBoolOr("oriented", false);
  op.kind = 0;
  op.geometry.setCurve2d(nullptr, false);
  // The first geometry key present decides, whatever it holds: a damaged key is refused by its
  // reader rather than passed over for the next. An input naming none has no input.
  if (r.peekValue("curve2d", KvJsonData::kNone)) {
    op.geometry.setCurve2d(in.readCurve2d("curve2d", true).release(), true);
    op.kind = kCurve2d;
    in.readInterval("domain", op.domain);
  } else if (r.peekValue("curve3d", KvJsonData::kNone)) {
    op.geometry.setCurve3d(in.readCurve3d("curve3d", true).release(), true);
    op.kind = kCurve3d;
    in.readInterval("domain", op.domain);
  } else if (r.peekValue("surface", KvJsonData::kNone)) {
    op.geometry.setSurface(in.readSurface("surface", true).release(), true);
    op.kind = kSurface;
    in.readUvBox("domain", op.uvDomain);
  }
  r.finishReading();
}

void KvGeFindBoundingBoxCodec::readOutput(KvReplay::Operator& base, KvJsonData::JNode* output) {
  auto& op = kvGeReplayOperatorAs<KvGeReplayFindBoundingBox>(base);
  KvJsonData::Reader r(output);
  KvGeJsonDeserializer(r).readBoundBlock3d("block", op.block);
  r.finishReading();
}
