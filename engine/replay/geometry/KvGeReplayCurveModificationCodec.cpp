// "curve2d3dmodification" in replay documents: the method's arguments under the keys of its
// name, and the curve after it or the query's answers.
#include <initializer_list>
#include <string>
#include <vector>

#include "KvGeCurve2d.h"
#include "KvGeJsonSerializer.h"
#include "KvGeKnotSequence.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayOperators.h"
#include "KvJsonData.h"

namespace {

using Modification = KvGeReplayCurve2d3dModification;

bool nameIn(const std::string& m, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (m == name) return true;
  return false;
}

// The methods whose output holds the curve after them.
bool modificationWritesObject(const std::string& m) {
  return nameIn(
      m, {"makeRational", "elevateDegree", "joinWith", "makeClosed", "makePeriodic",
          "makeNonPeriodic", "insertKnot", "hardTrimByParams", "addKnot", "setEvalMode", "makeOpen",
          "purgeFitData", "set", "addControlPointAt", "deleteControlPointAt"});
}

// The methods whose output holds their boolean answer.
bool modificationWritesResult(const std::string& m) {
  return nameIn(m,
                {"purgeFitData", "intersectWith", "evalMode", "deleteControlPointAt",
                 "getParamsOfC1Discontinuity", "getParamsOfG1Discontinuity", "addControlPointAt"});
}

bool isDiscontinuityQuery(const std::string& m) {
  return m == "getParamsOfC1Discontinuity" || m == "getParamsOfG1Discontinuity";
}

// The argument at index of the type its method takes; a recorded operator holds them so.
template <class T>
const T& modificationValue(const std::vector<KvGeReplayValue>& arguments, size_t index) {
  const T* value = index < arguments.size() ? std::get_if<T>(&arguments[index]) : nullptr;
  if (!value) throw KvError(eInvalidInput, "curve2d3dmodification: argument of another shape");
  return *value;
}

template <class P>
KvArray<P> modificationArray(const std::vector<P>& values) {
  KvArray<P> out;
  out.reserve(int32_t(values.size()));
  for (const P& v : values)
    out.pushBack(v);
  return out;
}

void writeNumbers(KvJsonData::Writer& w, const char* name, const std::vector<double>& values) {
  w.addArray(name, true);
  for (const double v : values)
    w.addNumber(nullptr, v);
  w.exitNode();
}

std::vector<double> readNumbers(KvJsonData::Reader& r, const char* name) {
  std::vector<double> values;
  const int32_t n = r.enterArray(name);
  for (int32_t i = 0; i < n; ++i)
    values.push_back(r.getNumber(nullptr));
  r.exitNode();
  return values;
}

void writeModificationKeys(KvJsonData::Writer& w, const Modification& op, const std::string& m,
                           bool flat) {
  KvGeJsonSerializer out(w);
  const std::vector<KvGeReplayValue>& a = op.arguments;
  if (m == "makeRational") {
    w.addNumber("weight", modificationValue<double>(a, 0));
  } else if (m == "elevateDegree") {
    w.addInt("plusDegree", modificationValue<int32_t>(a, 0));
  } else if (m == "joinWith") {
    kvGeWriteReplayOperand(w, "objectInput", op.second);
  } else if (m == "insertKnot" || m == "addKnot") {
    w.addNumber("knot", modificationValue<double>(a, 0));
  } else if (m == "hardTrimByParams") {
    w.addNumber("newStartParam", modificationValue<double>(a, 0));
    w.addNumber("newEndParam", modificationValue<double>(a, 1));
  } else if (m == "set") {
    w.addInt("degree", modificationValue<int32_t>(a, 0));
    const std::vector<double>& knots = modificationValue<std::vector<double>>(a, 2);
    out.writeKnots("knot", KvGeKnotSequence(int32_t(knots.size()), knots.data(), 1e-9));
    if (flat)
      out.writePoints2d("control_points",
                        modificationArray(modificationValue<std::vector<KvGePoint2d>>(a, 1)));
    else
      out.writePoints3d("control_points",
                        modificationArray(modificationValue<std::vector<KvGePoint3d>>(a, 1)));
    writeNumbers(w, "weights", modificationValue<std::vector<double>>(a, 3));
    w.addBool("isPeriodic", modificationValue<bool>(a, 4));
  } else if (m == "intersectWith") {
    if (op.second.kind() != KvGeReplayEntityRef::kCurve2d || !op.second.entity2d())
      throw KvError(eBadObjType, "intersectWith without the 2D curve intersected with");
    out.writeCurve2d("line2d", *static_cast<const KvGeCurve2d*>(op.second.entity2d()));
    // The tolerance the intersection was asked with, which its replay needs.
    out.writeTolerance("tolerance", op.tolerance);
  } else if (isDiscontinuityQuery(m)) {
    out.writeTolerance("tolerance", op.tolerance);
  } else if (m == "setEvalMode") {
    w.addBool("evalMode", modificationValue<bool>(a, 0));
  } else if (m == "addControlPointAt") {
    w.addNumber("knot", modificationValue<double>(a, 0));
    if (flat)
      out.writePoint2d("point2d", modificationValue<KvGePoint2d>(a, 1));
    else
      out.writePoint3d("point3d", modificationValue<KvGePoint3d>(a, 1));
    w.addNumber("weight", modificationValue<double>(a, 2));
  } else if (m == "deleteControlPointAt") {
    w.addInt("index", modificationValue<int32_t>(a, 0));
  }
}

// The keys of the method, into the arguments in the order the method takes them.
void readModificationKeys(KvJsonData::Reader& r, Modification& op, const std::string& m,
                          bool flat) {
  KvGeJsonDeserializer in(r);
  std::vector<KvGeReplayValue>& a = op.arguments;
  if (m == "makeRational") {
    a.emplace_back(r.getNumber("weight"));
  } else if (m == "elevateDegree") {
    a.emplace_back(r.getInt("plusDegree"));
  } else if (m == "joinWith") {
    kvGeReadReplayOperand(r, "objectInput", op.second);
  } else if (m == "insertKnot" || m == "addKnot") {
    a.emplace_back(r.getNumber("knot"));
  } else if (m == "hardTrimByParams") {
    a.emplace_back(r.getNumber("newStartParam"));
    a.emplace_back(r.getNumber("newEndParam"));
  } else if (m == "set") {
    const int32_t degree = r.getInt("degree");
    KvGeKnotSequence knots(1e-9);
    in.readKnots("knot", knots);
    const KvArray<double> knotValues = knots.asArray();
    a.emplace_back(degree);
    if (flat) {
      KvArray<KvGePoint2d> points;
      in.readPoints2d("control_points", points);
      a.emplace_back(std::vector<KvGePoint2d>(points.begin(), points.end()));
    } else {
      KvArray<KvGePoint3d> points;
      in.readPoints3d("control_points", points);
      a.emplace_back(std::vector<KvGePoint3d>(points.begin(), points.end()));
    }
    a.emplace_back(std::vector<double>(knotValues.begin(), knotValues.end()));
    a.emplace_back(readNumbers(r, "weights"));
    a.emplace_back(r.getBool("isPeriodic"));
  } else if (m == "intersectWith") {
    op.second.setCurve2d(in.readCurve2d("line2d").release(), true);
    // Records that carry no tolerance are replayed at the default one; one that is present but
    // no tolerance is refused by its reader.
    if (r.peekValue("tolerance", KvJsonData::kNone)) in.readTolerance("tolerance", op.tolerance);
  } else if (isDiscontinuityQuery(m)) {
    in.readTolerance("tolerance", op.tolerance);
  } else if (m == "setEvalMode") {
    a.emplace_back(r.getBool("evalMode"));
  } else if (m == "addControlPointAt") {
    a.emplace_back(r.getNumber("knot"));
    if (flat) {
      KvGePoint2d p;
      in.readPoint2d("point2d", p);
      a.emplace_back(p);
    } else {
      KvGePoint3d p;
      in.readPoint3d("point3d", p);
      a.emplace_back(p);
    }
    a.emplace_back(r.getNumber("weight"));
  } else if (m == "deleteControlPointAt") {
    a.emplace_back(r.getInt("index"));
  }
}

}  // namespace

KvReplay::Operator* KvGeCurve2d3dModificationCodec::create() { return new Modification; }

KvJsonData::JNode* KvGeCurve2d3dModificationCodec::writeInput(const KvReplay::Operator& base,
                                                              KvJsonData::JFile& file) {
  const auto& op = kvGeReplayOperatorAs<Modification>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  kvGeWriteReplayOperand(w, "object", op.input);
  w.addEnum("type", op.input.kind(), kvGeReplayCurveTypeNames);
  w.addString("operationName", op.method);
  writeModificationKeys(w, op, op.method.toAnsi(),
                        op.input.kind() == KvGeReplayEntityRef::kCurve2d);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* KvGeCurve2d3dModificationCodec::writeOutput(const KvReplay::Operator& base,
                                                               KvJsonData::JFile& file, bool) {
  const auto& op = kvGeReplayOperatorAs<Modification>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer out(w);
  const std::string m = op.outputMethod.toAnsi();
  w.addEnum("type", op.resultType, kvGeReplayCurveTypeNames);
  w.addString("operationName", op.outputMethod);
  // A curve that never came (an edit not run yet) is left out rather than failing the record.
  if (modificationWritesObject(m) && op.output.kind() != KvGeReplayEntityRef::kEmpty)
    kvGeWriteReplayOperand(w, "object", op.output);
  if (modificationWritesResult(m)) {
    const bool* result = std::get_if<bool>(&op.result);
    w.addBool("result", result && *result);
  }
  if (m == "intersectWith") {
    if (op.resultType == KvGeReplayEntityRef::kCurve2d)
      out.writePoints2d("points", modificationArray(op.points2d));
    else
      out.writePoints3d("points", modificationArray(op.points3d));
    writeNumbers(w, "an_array_of_parameter", op.parameters);
  } else if (isDiscontinuityQuery(m)) {
    writeNumbers(w, "params", op.parameters);
  }
  w.finishWriting();
  return node;
}

void KvGeCurve2d3dModificationCodec::readInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = kvGeReplayOperatorAs<Modification>(base);
  KvJsonData::Reader r(input);
  kvGeReadReplayOperand(r, "object", op.input);
  const bool flat = r.getEnum("type", kvGeReplayCurveTypeNames) == KvGeReplayEntityRef::kCurve2d;
  op.method = r.getString("operationName");
  op.outputMethod = op.method;
  op.resultType = op.input.kind();
  op.arguments.clear();
  op.second.setCurve2d(nullptr, false);
  op.tolerance = KvGeTolerance{1e-10, 1e-10};
  readModificationKeys(r, op, op.method.toAnsi(), flat);
  r.finishReading();
}
