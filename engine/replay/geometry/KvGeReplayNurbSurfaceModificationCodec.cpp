// "nurbsurfacemodification" and "projectcomputeisolines" in replay documents.
#include <string>

#include "KvError.h"
#include "KvGeJsonSerializer.h"
#include "KvGeKnotSequence.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayNurbSurfaceModification.h"
#include "KvJsonData.h"

namespace {

void writeNsmVectors(KvJsonData::Writer& w, const char* key, const KvArray<KvGeVector3d>& vectors) {
  KvGeJsonSerializer out(w);
  w.addArray(key, false);
  for (const KvGeVector3d& v : vectors)
    out.writeVector3d(nullptr, v);
  w.exitNode();
}

// Sized by the array's own element count; each element must be three numbers.
void readNsmVectors(KvJsonData::Reader& r, const char* key, KvArray<KvGeVector3d>& vectors) {
  KvGeJsonDeserializer in(r);
  const int32_t count = r.enterArray(key);
  KvArray<KvGeVector3d> read;
  read.resize(count);
  for (int32_t i = 0; i < count; ++i)
    in.readVector3d(nullptr, read.writableAt(i));
  r.exitNode();
  vectors = read;
}

}  // namespace

KvReplay::Operator* KvGeNurbSurfaceModificationCodec::create() {
  return new KvGeReplayNurbSurfaceModification;
}

KvJsonData::JNode* KvGeNurbSurfaceModificationCodec::writeInput(const KvReplay::Operator& base,
                                                                KvJsonData::JFile& file) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayNurbSurfaceModification>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer out(w);
  kvGeWriteReplayOperand(w, "object", op.input);
  const bool isSet = op.operationName == KvString(u"set");
  if (isSet) {
    w.addInt("degreeInU", op.degreeInU);
    w.addInt("degreeInV", op.degreeInV);
    w.addInt("propsInU", op.propsInU);
    w.addInt("propsInV", op.propsInV);
    w.addInt("numControlPointsInU", op.numControlPointsInU);
    w.addInt("numControlPointsInV", op.numControlPointsInV);
    out.writeDoubleArray("weights", op.weights, false);
  } else if (op.operationName == KvString(u"setFitData")) {
    writeNsmVectors(w, "arrTangentsInU", op.arrTangentsInU);
    writeNsmVectors(w, "arrTangentsInV", op.arrTangentsInV);
    writeNsmVectors(w, "arrMixedDerivs", op.arrMixedDerivs);
  }
  out.writePoints3d("points", op.points);
  out.writeKnots("knotsU", op.knotsU);
  out.writeKnots("knotsV", op.knotsV);
  out.writeTolerance("tolerance", op.tolerance);
  w.addString("operationName", op.operationName);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* KvGeNurbSurfaceModificationCodec::writeOutput(const KvReplay::Operator& base,
                                                                 KvJsonData::JFile& file, bool) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayNurbSurfaceModification>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  kvGeWriteReplayOperand(w, "object", op.output);
  w.finishWriting();
  return node;
}

void KvGeNurbSurfaceModificationCodec::readInput(KvReplay::Operator& base,
                                                 KvJsonData::JNode* input) {
  auto& op = kvGeReplayOperatorAs<KvGeReplayNurbSurfaceModification>(base);
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer in(r);
  kvGeReadReplayOperand(r, "object", op.input);
  op.operationName = r.getString("operationName");
  if (op.operationName == KvString(u"set")) {
    op.degreeInU = r.getInt("degreeInU");
    op.degreeInV = r.getInt("degreeInV");
    op.propsInU = r.getInt("propsInU");
    op.propsInV = r.getInt("propsInV");
    op.numControlPointsInU = r.getInt("numControlPointsInU");
    op.numControlPointsInV = r.getInt("numControlPointsInV");
    KvArray<double> weights;
    in.readDoubleArray("weights", weights);
    op.weights = weights;
  } else if (op.operationName == KvString(u"setFitData")) {
    readNsmVectors(r, "arrTangentsInU", op.arrTangentsInU);
    readNsmVectors(r, "arrTangentsInV", op.arrTangentsInV);
    readNsmVectors(r, "arrMixedDerivs", op.arrMixedDerivs);
  }
  // Into arrays of their own first: an element that fails to read leaves none half filled.
  KvArray<KvGePoint3d> points;
  in.readPoints3d("points", points);
  op.points = points;
  // The readers append: a knot vector read before is replaced, not grown.
  KvGeKnotSequence knotsU(1e-9);
  KvGeKnotSequence knotsV(1e-9);
  in.readKnots("knotsU", knotsU);
  in.readKnots("knotsV", knotsV);
  op.knotsU = knotsU;
  op.knotsV = knotsV;
  in.readTolerance("tolerance", op.tolerance);
  r.finishReading();
}

KvReplay::Operator* KvGeComputeIsolinesCodec::create() { return new KvGeReplayComputeIsolines; }

KvJsonData::JNode* KvGeComputeIsolinesCodec::writeInput(const KvReplay::Operator& base,
                                                        KvJsonData::JFile& file) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayComputeIsolines>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  kvGeWriteReplayOperand(w, "object", op.input);
  w.addEnum("type", op.input.kind(), kvGeReplayCurveTypeNames);
  w.addString("operationName", op.operationName);
  if (op.operationName == KvString(u"computeVIsoLine"))
    w.addNumber("V", op.param);
  else if (op.operationName == KvString(u"computeUIsoLine"))
    w.addNumber("U", op.param);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* KvGeComputeIsolinesCodec::writeOutput(const KvReplay::Operator& base,
                                                         KvJsonData::JFile& file, bool) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayComputeIsolines>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  w.addString("operationName", op.resultName);
  kvGeWriteReplayOperand(w, "object", op.output);
  w.finishWriting();
  return node;
}

void KvGeComputeIsolinesCodec::readInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = kvGeReplayOperatorAs<KvGeReplayComputeIsolines>(base);
  KvJsonData::Reader r(input);
  kvGeReadReplayOperand(r, "object", op.input);
  op.operationName = r.getString("operationName");
  // Required as a text; the kind is the operand's own.
  r.getEnum("type", kvGeReplayCurveTypeNames);
  if (op.operationName == KvString(u"computeVIsoLine"))
    op.param = r.getNumber("V");
  else if (op.operationName == KvString(u"computeUIsoLine"))
    op.param = r.getNumber("U");
  r.finishReading();
}
