// "setfitinfo" in replay documents: the method's arguments under the keys of its name.
#include <string>
#include <vector>

#include "KvGeJsonSerializer.h"
#include "KvGeKnotSequence.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayOperators.h"
#include "KvJsonData.h"

const KvJsonEnumName kvGeReplayCurveTypeNames[] = {
    {KvGeReplayEntityRef::kCurve2d, "curve2d"},
    {KvGeReplayEntityRef::kCurve3d, "curve3d"},
    {KvGeReplayEntityRef::kSurface, "surface"},
    {0, nullptr},
};

const KvJsonEnumName kvGeReplayKnotParameterizationNames[] = {
    {0, "chord"},
    {1, "sqrtChord"},
    {2, "uniform"},
    {15, "customParameterization"},
    {16, "notDefinedKnotParam"},
    {0, nullptr},
};

namespace {

// The methods whose boolean result is written.
bool fitMethodHasResult(const std::string& method) {
  static const char* const kWithResult[] = {
      "getFitPointAt",   "setFitPointAt",   "addFitPointAt",   "deleteFitPointAt",
      "setFitTolerance", "setFitTangents1", "setFitTangents2", "setFitKnotParameterization",
      "buildFitData"};
  for (const char* name : kWithResult)
    if (method == name) return true;
  return false;
}

// The argument at index of the type its method takes; a recorded operator holds them so.
template <class T>
const T& fitValue(const std::vector<KvGeReplayValue>& arguments, size_t index) {
  const T* value = index < arguments.size() ? std::get_if<T>(&arguments[index]) : nullptr;
  if (!value) throw KvError(eInvalidInput, "setfitinfo: argument of another shape");
  return *value;
}

template <class P>
KvArray<P> fitArray(const std::vector<P>& points) {
  KvArray<P> out;
  out.reserve(int32_t(points.size()));
  for (const P& p : points)
    out.pushBack(p);
  return out;
}

class FitWriter {
 public:
  FitWriter(KvJsonData::Writer& w, const std::vector<KvGeReplayValue>& a, bool flat)
      : w_(w), out_(w), a_(a), flat_(flat) {}

  void point(const char* key, size_t i) {
    if (flat_)
      out_.writePoint2d(key, fitValue<KvGePoint2d>(a_, i));
    else
      out_.writePoint3d(key, fitValue<KvGePoint3d>(a_, i));
  }
  void vector(const char* key, size_t i) {
    if (flat_)
      out_.writeVector2d(key, fitValue<KvGeVector2d>(a_, i));
    else
      out_.writeVector3d(key, fitValue<KvGeVector3d>(a_, i));
  }
  void points(size_t i) {
    if (flat_)
      out_.writePoints2d("points", fitArray(fitValue<std::vector<KvGePoint2d>>(a_, i)));
    else
      out_.writePoints3d("points", fitArray(fitValue<std::vector<KvGePoint3d>>(a_, i)));
  }
  void tolerance(const char* key, size_t i) {
    out_.writeTolerance(key, fitValue<KvGeTolerance>(a_, i));
  }
  void integer(const char* key, size_t i) { w_.addInt(key, fitValue<int32_t>(a_, i)); }
  void flag(const char* key, size_t i) { w_.addBool(key, fitValue<bool>(a_, i)); }
  void parameterization(size_t i) {
    w_.addEnum("FitKnotParameterization", fitValue<int32_t>(a_, i),
               kvGeReplayKnotParameterizationNames);
  }
  void knots(size_t i) {
    const std::vector<double>& values = fitValue<std::vector<double>>(a_, i);
    out_.writeKnots("vector", KvGeKnotSequence(int32_t(values.size()), values.data(), 1e-9));
  }

 private:
  KvJsonData::Writer& w_;
  KvGeJsonSerializer out_;
  const std::vector<KvGeReplayValue>& a_;
  bool flat_;
};

class FitReader {
 public:
  FitReader(KvJsonData::Reader& r, std::vector<KvGeReplayValue>& a, bool flat)
      : r_(r), in_(r), a_(a), flat_(flat) {}

  void point(const char* key) {
    if (flat_) {
      KvGePoint2d p;
      in_.readPoint2d(key, p);
      a_.emplace_back(p);
    } else {
      KvGePoint3d p;
      in_.readPoint3d(key, p);
      a_.emplace_back(p);
    }
  }
  void vector(const char* key) {
    if (flat_) {
      KvGeVector2d v;
      in_.readVector2d(key, v);
      a_.emplace_back(v);
    } else {
      KvGeVector3d v;
      in_.readVector3d(key, v);
      a_.emplace_back(v);
    }
  }
  void points() {
    if (flat_) {
      KvArray<KvGePoint2d> read;
      in_.readPoints2d("points", read);
      a_.emplace_back(std::vector<KvGePoint2d>(read.begin(), read.end()));
    } else {
      KvArray<KvGePoint3d> read;
      in_.readPoints3d("points", read);
      a_.emplace_back(std::vector<KvGePoint3d>(read.begin(), read.end()));
    }
  }
  void tolerance(const char* key) { a_.emplace_back(in_.readTolerance(key)); }
  void integer(const char* key) { a_.emplace_back(r_.getInt(key)); }
  void flag(const char* key) { a_.emplace_back(r_.getBool(key)); }
  void parameterization() {
    a_.emplace_back(
        int32_t(r_.getEnum("FitKnotParameterization", kvGeReplayKnotParameterizationNames)));
  }
  void knots() {
    KvGeKnotSequence knots(1e-9);
    in_.readKnots("vector", knots);
    const KvArray<double> values = knots.asArray();
    a_.emplace_back(std::vector<double>(values.begin(), values.end()));
  }

 private:
  KvJsonData::Reader& r_;
  KvGeJsonDeserializer in_;
  std::vector<KvGeReplayValue>& a_;
  bool flat_;
};

// The keys of a method in their written order, each taken from the argument at its position
// in the method's order (the order the reader appends them in).
void writeFitKeys(FitWriter& f, const std::string& m, bool flat) {
  if (m == "setFitPointAt" || m == "addFitPointAt") {
    f.integer("index", 0);
    f.point(flat ? "point2d" : "point3d", 1);
  } else if (m == "deleteFitPointAt") {
    f.integer("index", 0);
  } else if (m == "setFitTolerance") {
    f.tolerance("tol", 0);
  } else if (m == "setFitTangents1" || m == "setFitTangents2") {
    f.vector("startTangent", 0);
    f.vector("endTangent", 1);
    if (m == "setFitTangents2") {
      f.flag("startTangentDefined", 2);
      f.flag("endTangentDefined", 3);
    }
  } else if (m == "setFitKnotParameterization" || m == "buildFitData") {
    f.parameterization(0);
  } else if (m == "setFitData1" || m == "setFitData2") {
    const bool second = m == "setFitData2";
    f.tolerance("tolerance", second ? 4 : 3);
    f.vector("startTangent", 1);
    f.vector("endTangent", 2);
    if (second) f.parameterization(3);
    f.points(0);
  } else if (m == "setFitData3") {
    f.tolerance("tolerance", 4);
    f.vector("startTangent", 2);
    f.vector("endTangent", 3);
    f.knots(0);
    f.flag("isPeriodic", 5);
    f.points(1);
  } else if (m == "setFitData4") {
    f.tolerance("tolerance", 2);
    f.integer("degree", 0);
    f.points(1);
  }
}

}  // namespace

KvReplay::Operator* KvGeSetFitInfoCodec::create() { return new KvGeReplaySetFitInfo; }

KvJsonData::JNode* KvGeSetFitInfoCodec::writeInput(const KvReplay::Operator& base,
                                                   KvJsonData::JFile& file) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplaySetFitInfo>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  kvGeWriteReplayOperand(w, "geometry_input", op.input);
  w.addEnum("type", op.input.kind(), kvGeReplayCurveTypeNames);
  w.addString("operationName", op.method);
  const bool flat = op.input.kind() == KvGeReplayEntityRef::kCurve2d;
  const std::string method = op.method.toAnsi();
  FitWriter f(w, op.arguments, flat);
  writeFitKeys(f, method, flat);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* KvGeSetFitInfoCodec::writeOutput(const KvReplay::Operator& base,
                                                    KvJsonData::JFile& file, bool) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplaySetFitInfo>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  const std::string method = op.method.toAnsi();
  w.addString("operationName", op.method);
  w.addEnum("type", op.output.kind(), kvGeReplayCurveTypeNames);
  if (fitMethodHasResult(method)) {
    const bool* result = std::get_if<bool>(&op.result);
    w.addBool("result", result && *result);
  }
  if (method != "getFitPointAt") kvGeWriteReplayOperand(w, "object", op.output);
  w.finishWriting();
  return node;
}

void KvGeSetFitInfoCodec::readInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = kvGeReplayOperatorAs<KvGeReplaySetFitInfo>(base);
  KvJsonData::Reader r(input);
  kvGeReadReplayOperand(r, "geometry_input", op.input);
  const bool flat = r.getEnum("type", kvGeReplayCurveTypeNames) == KvGeReplayEntityRef::kCurve2d;
  op.method = r.getString("operationName");
  const std::string m = op.method.toAnsi();
  op.arguments.clear();
  FitReader f(r, op.arguments, flat);
  // In the order the method takes its arguments; the keys are found by name.
  if (m == "setFitPointAt" || m == "addFitPointAt") {
    f.integer("index");
    f.point(flat ? "point2d" : "point3d");
  } else if (m == "deleteFitPointAt") {
    f.integer("index");
  } else if (m == "setFitTolerance") {
    f.tolerance("tol");
  } else if (m == "setFitTangents1" || m == "setFitTangents2") {
    f.vector("startTangent");
    f.vector("endTangent");
    if (m == "setFitTangents2") {
      f.flag("startTangentDefined");
      f.flag("endTangentDefined");
    }
  } else if (m == "setFitKnotParameterization" || m == "buildFitData") {
    f.parameterization();
  } else if (m == "setFitData1" || m == "setFitData2") {
    f.points();
    f.vector("startTangent");
    f.vector("endTangent");
    if (m == "setFitData2") f.parameterization();
    f.tolerance("tolerance");
  } else if (m == "setFitData3") {
    f.knots();
    f.points();
    f.vector("startTangent");
    f.vector("endTangent");
    f.tolerance("tolerance");
    f.flag("isPeriodic");
  } else if (m == "setFitData4") {
    f.integer("degree");
    f.points();
    f.tolerance("tolerance");
  }
  r.finishReading();
}
