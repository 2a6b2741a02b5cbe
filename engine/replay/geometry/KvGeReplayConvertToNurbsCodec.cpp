// "Converttonurbs" in replay documents: the input by its kind's key with its domain, the
// tolerance and the parametrization flag; the result by its kind's key.
#include <memory>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeJsonSerializer.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayOperators.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"

namespace {

using Conversion = KvGeReplayConvertToNurbs;

// The operand's object under the key of the kind; nothing for an empty operand.
void writeConversionObject(KvGeJsonSerializer& s, const char* key2d, const char* key3d,
                           const char* keySurface, int32_t kind,
                           const KvGeReplayEntityRef& operand) {
  if (kind == kCurve2d && operand.entity2d())
    s.writeCurve2d(key2d, *static_cast<const KvGeCurve2d*>(operand.entity2d()));
  else if (kind == kCurve3d && operand.kind() == KvGeReplayEntityRef::kCurve3d &&
           operand.entity3d())
    s.writeCurve3d(key3d, *static_cast<const KvGeCurve3d*>(operand.entity3d()));
  else if (kind == kSurface && operand.kind() == KvGeReplayEntityRef::kSurface &&
           operand.entity3d())
    s.writeSurface(keySurface, *static_cast<const KvGeSurface*>(operand.entity3d()));
}

// The first present of the three keys into the operand, owned; the kind read, 0 for none. A key
// that is present decides whatever it holds: a damaged one is refused, not passed over.
int32_t readConversionObject(KvJsonData::Reader& r, const char* key2d, const char* key3d,
                             const char* keySurface, KvGeReplayEntityRef& operand) {
  KvGeJsonDeserializer d(r);
  if (r.peekValue(key2d, KvJsonData::kNone)) {
    operand.setCurve2d(d.readCurve2d(key2d).release(), true);
    return kCurve2d;
  }
  if (r.peekValue(key3d, KvJsonData::kNone)) {
    operand.setCurve3d(d.readCurve3d(key3d).release(), true);
    return kCurve3d;
  }
  if (r.peekValue(keySurface, KvJsonData::kNone)) {
    operand.setSurface(d.readSurface(keySurface).release(), true);
    return kSurface;
  }
  return 0;
}

}  // namespace

KvReplay::Operator* KvGeConvertToNurbsCodec::create() { return new Conversion; }

KvJsonData::JNode* KvGeConvertToNurbsCodec::writeInput(const KvReplay::Operator& base,
                                                       KvJsonData::JFile& file) {
  const auto& op = kvGeReplayOperatorAs<Conversion>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer s(w);
  writeConversionObject(s, "curve2d", "curve3d", "surface", op.kind, op.input);
  if ((op.kind == kCurve2d || op.kind == kCurve3d) && op.hasDomain)
    s.writeInterval("interval", op.interval);
  if (op.kind == kSurface && op.hasDomain) s.writeUvBox("uvBox", op.uvBox, false);
  s.writeTolerance("tolerance", op.tolerance);
  if (op.sameParametrization) w.addBool("sameParametrization", true);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* KvGeConvertToNurbsCodec::writeOutput(const KvReplay::Operator& base,
                                                        KvJsonData::JFile& file, bool) {
  const auto& op = kvGeReplayOperatorAs<Conversion>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer s(w);
  writeConversionObject(s, "nurbcurve2d", "nurbcurve3d", "nurbsurface", op.kind, op.result);
  w.finishWriting();
  return node;
}

void KvGeConvertToNurbsCodec::readInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = kvGeReplayOperatorAs<Conversion>(base);
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer d(r);
  d.readTolerance("tolerance", op.tolerance);
  op.sameParametrization = r.getBoolOr("sameParametrization", false);
  // An input naming no geometry leaves the operator without one.
  op.input.setCurve2d(nullptr, false);
  op.kind = readConversionObject(r, "curve2d", "curve3d", "surface", op.input);
  op.hasDomain = false;
  if (r.peekValue("interval", KvJsonData::kNone)) {
    d.readInterval("interval", op.interval);
    op.hasDomain = true;
  } else if (r.peekValue("uvBox", KvJsonData::kNone)) {
    d.readUvBox("uvBox", op.uvBox);
    op.hasDomain = true;
  }
  r.finishReading();
}

void KvGeConvertToNurbsCodec::readOutput(KvReplay::Operator& base, KvJsonData::JNode* output) {
  auto& op = kvGeReplayOperatorAs<Conversion>(base);
  KvJsonData::Reader r(output);
  KvGeReplayEntityRef read;
  const int32_t kind = readConversionObject(r, "nurbcurve2d", "nurbcurve3d", "nurbsurface", read);
  r.finishReading();
  if (!kind) return;
  op.kind = kind;
  // The object moves over to the result, owned.
  if (kind == kCurve2d) {
    const KvGeEntity2d* object = read.entity2d();
    read.setCurve2d(object, false);
    op.result.setCurve2d(object, true);
  } else {
    const KvGeEntity3d* object = read.entity3d();
    if (kind == kCurve3d) {
      read.setCurve3d(object, false);
      op.result.setCurve3d(object, true);
    } else {
      read.setSurface(object, false);
      op.result.setSurface(object, true);
    }
  }
}
