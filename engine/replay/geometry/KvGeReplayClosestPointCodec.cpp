// "closestpoint" in replay documents.
#include <cstdint>
#include <string>

#include "KvGeJsonSerializer.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayOperators.h"
#include "KvJsonData.h"

namespace {

// The method's input bits; a method of no name takes none of them (its value is negative).
int32_t closestPointBits(const KvGeReplayClosestPointTo& op) {
  const int32_t value = op.methodValue();
  return value < 0 ? 0 : value;
}

constexpr int32_t kOtherCurveBit = 2;
constexpr int32_t kDirectionBit = 4;
constexpr int32_t kHintBit = 8;

}  // namespace

KvReplay::Operator* KvGeClosestPointCodec::create() { return new KvGeReplayClosestPointTo; }

KvJsonData::JNode* KvGeClosestPointCodec::writeInput(const KvReplay::Operator& base,
                                                     KvJsonData::JFile& file) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayClosestPointTo>(base);
  const int32_t bits = closestPointBits(op);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer out(w);
  w.addString("method", op.method);
  kvGeWriteReplayOperand(w, "this", op.object);
  if (bits & kOtherCurveBit)
    kvGeWriteReplayOperand(w, "other", op.other);
  else
    out.writePoint3d("point", op.point.value_or(KvGePoint3d()));
  if (bits & kDirectionBit) out.writeVector3d("projDir", op.direction.value_or(KvGeVector3d()));
  if (bits & kHintBit) {
    w.addNumber("thisParam", op.thisHint);
    w.addBool("thisIvNull", op.thisIvNull);
    if (!op.thisIvNull) out.writeInterval("thisInterval", op.thisInterval);
    if (bits & kOtherCurveBit) {
      w.addNumber("otherParam", op.otherHint);
      w.addBool("otherIvNull", op.otherIvNull);
      if (!op.otherIvNull) out.writeInterval("otherInterval", op.otherInterval);
    }
  }
  out.writeTolerance("tolerance", op.tolerance);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* KvGeClosestPointCodec::writeOutput(const KvReplay::Operator& base,
                                                      KvJsonData::JFile& file, bool) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayClosestPointTo>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer out(w);
  // The result form: points when any were found, else a surface pair, two curve parameters or
  // one.
  const bool hasPoint = !op.resultPoints.empty();
  int32_t coords = 0;
  if (hasPoint)
    coords = op.resultPoints.size() >= 2 ? 2 : 1;
  else if (op.uv)
    coords = 2;
  else if (op.parameters.size() >= 2)
    coords = 1;
  if (hasPoint) w.addBool("hasPoint", true);
  if (coords != 0) w.addInt("coords", coords);
  if (hasPoint) {
    out.writePoint3d("ptOnThis", op.resultPoints[0]);
    if (coords == 2) out.writePoint3d("ptOnOther", op.resultPoints[1]);
  } else if (coords == 0) {
    w.addNumber("param", op.parameters.empty() ? 0.0 : op.parameters[0]);
  } else if (coords == 1) {
    w.addNumber("thisParam", op.parameters[0]);
    w.addNumber("otherParam", op.parameters[1]);
  } else {
    out.writePoint2d("param", *op.uv);
  }
  w.finishWriting();
  return node;
}

void KvGeClosestPointCodec::readInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = kvGeReplayOperatorAs<KvGeReplayClosestPointTo>(base);
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer in(r);
  // A name outside the table is kept: it stands for no query, so replaying it fails and the
  // check passes it unchecked.
  op.method = r.getString("method");
  const int32_t bits = closestPointBits(op);
  kvGeReadReplayOperand(r, "this", op.object);
  if (bits & kOtherCurveBit) {
    kvGeReadReplayOperand(r, "other", op.other);
    op.point.reset();
  } else {
    KvGePoint3d point;
    in.readPoint3d("point", point);
    op.point = point;
  }
  if (bits & kDirectionBit) {
    KvGeVector3d direction;
    in.readVector3d("projDir", direction);
    op.direction = direction;
  }
  if (bits & kHintBit) {
    op.thisHint = r.getNumber("thisParam");
    op.thisIvNull = r.getBool("thisIvNull");
    if (!op.thisIvNull) in.readInterval("thisInterval", op.thisInterval);
    if (bits & kOtherCurveBit) {
      op.otherHint = r.getNumber("otherParam");
      op.otherIvNull = r.getBool("otherIvNull");
      if (!op.otherIvNull) in.readInterval("otherInterval", op.otherInterval);
    }
  }
  in.readTolerance("tolerance", op.tolerance);
  r.finishReading();
}
