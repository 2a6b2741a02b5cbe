// libFuzzer target for the readers of the kernel's replay operators: the bytes steer an input
// node of the operators' keys with values of every shape (numbers from a small set of odd and
// plain values, booleans, the texts of their enumerations and method names, small curves and
// surfaces as typed objects, arrays of points, of curves and of keyed objects), which every
// operator's codec then reads; what was read writes again, and the comparisons read the node
// as both outputs. Reader and argument errors are answers; the run must end without a crash or
// a hang. The operators are not run: the kernel's own targets own its geometry.
#include <cstdint>
#include <memory>

#include "KvError.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayHooks.h"
#include "KvJsonData.h"
#include "KvString.h"

namespace kvgereplayoperatorsfuzz {

constexpr const char* kOpFuzzKeys[] = {"point3d",
                                       "method",
                                       "tolerance3d",
                                       "tolerance2d",
                                       "region",
                                       "nonOriented",
                                       "this",
                                       "other",
                                       "point",
                                       "projDir",
                                       "thisParam",
                                       "thisIvNull",
                                       "thisInterval",
                                       "otherParam",
                                       "otherIvNull",
                                       "otherInterval",
                                       "type",
                                       "curve3d",
                                       "curve2d",
                                       "surface",
                                       "tol3d",
                                       "handleAnalytic",
                                       "oriented",
                                       "domain",
                                       "first",
                                       "second",
                                       "sidesSpecified",
                                       "firstSide",
                                       "secondSide",
                                       "tolerance",
                                       "geometry_input",
                                       "operationName",
                                       "index",
                                       "point2d",
                                       "tol",
                                       "startTangent",
                                       "endTangent",
                                       "startTangentDefined",
                                       "endTangentDefined",
                                       "FitKnotParameterization",
                                       "points",
                                       "vector",
                                       "isPeriodic",
                                       "degree",
                                       "block",
                                       "curve",
                                       "curveParams",
                                       "surfaceParams",
                                       "overlapCurveInterval",
                                       "overlapCurve2d",
                                       "surface1",
                                       "surface2",
                                       "surface1Params",
                                       "surface2Params",
                                       "intCurve3d",
                                       "intCurve2d1",
                                       "intCurve2d2",
                                       "haveOverlap",
                                       "object",
                                       "degreeInU",
                                       "degreeInV",
                                       "propsInU",
                                       "propsInV",
                                       "numControlPointsInU",
                                       "numControlPointsInV",
                                       "weights",
                                       "arrTangentsInU",
                                       "arrTangentsInV",
                                       "arrMixedDerivs",
                                       "knotsU",
                                       "knotsV",
                                       "U",
                                       "V",
                                       "range3d",
                                       "parametrize",
                                       "sameParametrization",
                                       "handleGeneric",
                                       "range2d",
                                       "success",
                                       "contours",
                                       "path",
                                       "startScaling",
                                       "endScaling",
                                       "startTwist",
                                       "endTwist",
                                       "silhouettes",
                                       "direction",
                                       "recognize",
                                       "genericCase",
                                       "exclude",
                                       "analyticCases",
                                       "isAnalytic",
                                       "weight",
                                       "plusDegree",
                                       "objectInput",
                                       "knot",
                                       "newStartParam",
                                       "newEndParam",
                                       "control_points",
                                       "line2d",
                                       "evalMode",
                                       "result",
                                       "an_array_of_parameter",
                                       "params",
                                       "interval",
                                       "uvBox",
                                       "nurbcurve2d",
                                       "nurbcurve3d",
                                       "nurbsurface"};

constexpr const char* kOpFuzzTexts[] = {"curve2d",
                                        "curve3d",
                                        "surface",
                                        "chord",
                                        "notDefinedKnotParam",
                                        "kLowerU",
                                        "kUpperV",
                                        "setFitPointAt",
                                        "addFitPointAt",
                                        "deleteFitPointAt",
                                        "setFitTolerance",
                                        "setFitTangents1",
                                        "setFitTangents2",
                                        "setFitKnotParameterization",
                                        "buildFitData",
                                        "setFitData1",
                                        "setFitData2",
                                        "setFitData3",
                                        "setFitData4",
                                        "nurbcurve3d",
                                        "lineseg3d",
                                        "lineseg2d",
                                        "plane",
                                        "circarc3d",
                                        "set",
                                        "setFitData",
                                        "computeUIsoLine",
                                        "computeVIsoLine",
                                        "makeRational",
                                        "elevateDegree",
                                        "joinWith",
                                        "insertKnot",
                                        "addKnot",
                                        "hardTrimByParams",
                                        "intersectWith",
                                        "setEvalMode",
                                        "addControlPointAt",
                                        "deleteControlPointAt",
                                        "getParamsOfC1Discontinuity",
                                        "evalMode",
                                        "purgeFitData"};

class OpFuzzBytes {
 public:
  OpFuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool more() const { return at_ < size_; }
  double value() {
    static constexpr double kOdd[] = {1e300, -1e300, 1e-300, 0.0, -1e-12, 1e7, 2.5, -0.5,
                                      1.5,   0.25,   -3.0,   7.0, 1e-9,   4.0, 0.1, 16.0};
    const uint8_t kind = byte();
    if (kind < 64) return kOdd[kind % 16];
    return double(int(kind % 7) - 2);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void opFuzzNumbers(OpFuzzBytes& in, KvJsonData::Writer& w, const char* name, int count) {
  w.addArray(name, true);
  for (int i = 0; i < count; ++i)
    w.addNumber(nullptr, in.value());
  w.exitNode();
}

// A small typed object: a segment, a plane, a 2D line or a NURBS curve of any shape.
void opFuzzGeometry(OpFuzzBytes& in, KvJsonData::Writer& w, const char* name) {
  w.addObject(name);
  switch (in.byte() % 5) {
    case 0:
      w.addString("type", KvString(u"lineseg3d"));
      opFuzzNumbers(in, w, "start", 3);
      opFuzzNumbers(in, w, "end", 3);
      break;
    case 1:
      w.addString("type", KvString(u"lineseg2d"));
      opFuzzNumbers(in, w, "start", 2);
      opFuzzNumbers(in, w, "end", 2);
      break;
    case 2:
      w.addString("type", KvString(u"plane"));
      opFuzzNumbers(in, w, "origin", 3);
      opFuzzNumbers(in, w, "normal", 3);
      break;
    case 3:
      w.addString("type", KvString(u"line2d"));
      opFuzzNumbers(in, w, "origin", 2);
      opFuzzNumbers(in, w, "direction", 2);
      break;
    default: {
      w.addString("type", KvString(u"nurbcurve3d"));
      w.addNumber("degree", double(in.byte() % 4));
      w.addObject("knots");
      opFuzzNumbers(in, w, "array", in.byte() % 9);
      w.exitNode();
      w.addArray("points");
      for (int n = in.byte() % 5; n > 0; --n)
        opFuzzNumbers(in, w, nullptr, 3);
      w.exitNode();
    }
  }
  w.exitNode();
}

// depth bounds the arrays of keyed objects (records such as silhouettes) to one level.
void opFuzzValue(OpFuzzBytes& in, KvJsonData::Writer& w, const char* name, int depth) {
  const uint8_t pick = in.byte();
  switch (pick % (depth > 0 ? 9 : 8)) {
    case 0:
      w.addNumber(name, in.value());
      break;
    case 1:
      w.addBool(name, pick & 16);
      break;
    case 2:
      w.addString(name,
                  KvString(kOpFuzzTexts[in.byte() % std::size(kOpFuzzTexts)], kvCodePageUtf8));
      break;
    case 3:
      opFuzzNumbers(in, w, name, in.byte() % 4);
      break;
    case 4: {
      w.addArray(name);
      for (int n = in.byte() % 5; n > 0; --n)
        opFuzzNumbers(in, w, nullptr, 2 + in.byte() % 2);
      w.exitNode();
      break;
    }
    case 5: {
      w.addObject(name);
      opFuzzNumbers(in, w, "array", in.byte() % 6);
      w.exitNode();
      break;
    }
    case 6: {
      // A list of curves, as sweeps take their contours.
      w.addArray(name);
      for (int n = in.byte() % 4; n > 0; --n)
        opFuzzGeometry(in, w, nullptr);
      w.exitNode();
      break;
    }
    case 7:
      opFuzzGeometry(in, w, name);
      break;
    default: {
      w.addArray(name);
      for (int n = in.byte() % 4; n > 0; --n) {
        w.addObject(nullptr);
        for (int k = in.byte() % 4; k > 0; --k)
          opFuzzValue(in, w, kOpFuzzKeys[in.byte() % std::size(kOpFuzzKeys)], depth - 1);
        w.exitNode();
      }
      w.exitNode();
    }
  }
}

}  // namespace kvgereplayoperatorsfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvgereplayoperatorsfuzz;
  OpFuzzBytes in(data, size);
  KvJsonData::JFile file;
  {
    KvJsonData::Writer w(file);
    for (int n = in.byte() % 16; n > 0 && in.more(); --n)
      opFuzzValue(in, w, kOpFuzzKeys[in.byte() % std::size(kOpFuzzKeys)], 1);
  }
  for (const KvReplay::OperatorCodec* codec = kvGeReplayOperatorCodecs; codec->name; ++codec) {
    std::unique_ptr<KvReplay::Operator> op(codec->create());
    try {
      if (codec->readInput) codec->readInput(*op, file.root());
      if (codec->readOutput) codec->readOutput(*op, file.root());
      KvJsonData::JFile again;
      if (codec->writeInput) codec->writeInput(*op, again);
      if (codec->writeOutput) codec->writeOutput(*op, again, false);
    } catch (const KvError&) {
    }
    // The comparisons read outputs of their own: the node as both outputs.
    try {
      if (codec->compareOutput) codec->compareOutput(*op, file.root(), file.root());
    } catch (const KvError&) {
    }
  }
  return 0;
}
