// "closestpoint" in replay documents.
#include <cstdint>
#include <string>

#include "KvGeJsonSerializer.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayOperators.h"
#include "KvJsonData.h"

namespace {

using ClosestPoint = KvGeReplayClosestPointTo;

constexpr KvJsonEnumName kClosestPointMethodNames[] = {
    {ClosestPoint::kClosestPointToPoint, "closestPointToPoint"},
    {ClosestPoint::kGetClosestPointToPoint, "getClosestPointToPoint"},
    {ClosestPoint::kClosestPointToCurve, "closestPointToCurve"},
    {ClosestPoint::kGetClosestPointToCurve, "getClosestPointToCurve"},
    {ClosestPoint::kProjClosestPointToPoint, "projClosestPointToPoint"},
    {ClosestPoint::kGetProjClosestPointToPoint, "getProjClosestPointToPoint"},
    {ClosestPoint::kProjClosestPointToCurve, "projClosestPointToCurve"},
    {ClosestPoint::kGetProjClosestPointToCurve, "getProjClosestPointToCurve"},
    {ClosestPoint::kGetLocalClosestPointsPoint, "getLocalClosestPointsPoint"},
    {ClosestPoint::kGetLocalClosestPointsCurve, "getLocalClosestPointsCurve"},
    {0, nullptr},
};

// The method's input bits; a method outside the table (read from a name of no method) takes
// none of them.
int32_t closestPointBits(const ClosestPoint& op) {
  return kvEnumName(op.method, kClosestPointMethodNames) ? op.method : 0;
}

}  // namespace

KvReplay::Operator* KvGeClosestPointCodec::create() { return new KvGeReplayClosestPointTo; }

KvJsonData::JNode* KvGeClosestPointCodec::writeInput(const KvReplay::Operator& base,
                                                     KvJsonData::JFile& file) {
  const auto& op = kvGeReplayOperatorAs<ClosestPoint>(base);
  const int32_t bits = closestPointBits(op);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer out(w);
  w.addEnum("method", op.method, kClosestPointMethodNames);
  kvGeWriteReplayOperand(w, "this", op.object);
  if (bits & ClosestPoint::kCurveBit)
    kvGeWriteReplayOperand(w, "other", op.other);
  else
    out.writePoint3d("point", op.point);
  if (bits & ClosestPoint::kProjBit) out.writeVector3d("projDir", op.projDir);
  if (bits & ClosestPoint::kLocalBit) {
    w.addNumber("thisParam", op.thisParam);
    w.addBool("thisIvNull", op.thisIvNull);
    if (!op.thisIvNull) out.writeInterval("thisInterval", op.thisInterval);
    if (bits & ClosestPoint::kCurveBit) {
      w.addNumber("otherParam", op.otherParam);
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
  const auto& op = kvGeReplayOperatorAs<ClosestPoint>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer out(w);
  if (op.hasPoint) w.addBool("hasPoint", true);
  if (op.coords != ClosestPoint::kOneParam) w.addInt("coords", op.coords);
  if (op.hasPoint) {
    out.writePoint3d("ptOnThis", op.ptOnThis);
    if (op.coords == ClosestPoint::kPairResult) out.writePoint3d("ptOnOther", op.ptOnOther);
  } else if (op.coords == ClosestPoint::kOneParam) {
    w.addNumber("param", op.resultParam);
  } else if (op.coords == ClosestPoint::kTwoParams) {
    w.addNumber("thisParam", op.resultParam);
    w.addNumber("otherParam", op.resultOtherParam);
  } else if (op.coords == ClosestPoint::kPairResult) {
    out.writePoint2d("param", KvGePoint2d(op.resultParam, op.resultOtherParam));
  }
  w.finishWriting();
  return node;
}

void KvGeClosestPointCodec::readInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = kvGeReplayOperatorAs<ClosestPoint>(base);
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer in(r);
  // A name outside the table reads as a value outside it: replaying it fails and the check
  // passes it unchecked.
  op.method = int32_t(r.getEnum("method", kClosestPointMethodNames));
  const int32_t bits = closestPointBits(op);
  kvGeReadReplayOperand(r, "this", op.object);
  if (bits & ClosestPoint::kCurveBit)
    kvGeReadReplayOperand(r, "other", op.other);
  else
    in.readPoint3d("point", op.point);
  if (bits & ClosestPoint::kProjBit) in.readVector3d("projDir", op.projDir);
  if (bits & ClosestPoint::kLocalBit) {
    op.thisParam = r.getNumber("thisParam");
    op.thisIvNull = r.getBool("thisIvNull");
    if (!op.thisIvNull) in.readInterval("thisInterval", op.thisInterval);
    if (bits & ClosestPoint::kCurveBit) {
      op.otherParam = r.getNumber("otherParam");
      op.otherIvNull = r.getBool("otherIvNull");
      if (!op.otherIvNull) in.readInterval("otherInterval", op.otherInterval);
    }
  }
  in.readTolerance("tolerance", op.tolerance);
  r.finishReading();
}
