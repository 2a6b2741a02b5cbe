#include "KvGeJsonCurveCurveInt.h"

#include <memory>
#include <vector>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeJsonSerializer.h"
#include "KvGeParamInterval.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayCurveCurveInt.h"
#include "KvJsonData.h"

namespace {

// The family's curve keys and encodings.
struct GeCci3dJson {
  using Op = KvGeReplayCurveCurveInt3d;
  static const void* objectOf(const KvGeReplayEntityRef& o) { return o.entity3d(); }
  static void writeCurve(KvGeJsonSerializer& s, const char* key, const void* curve, bool mapIt) {
    s.writeCurve3d(key, *static_cast<const KvGeCurve3d*>(curve), mapIt);
  }
  static void readCurve(KvGeJsonDeserializer& d, const char* key, KvGeReplayEntityRef& operand) {
    operand.setCurve3d(d.readCurve3d(key, true).release(), true);
  }
  static void writePoint(KvGeJsonSerializer& s, const KvGePoint3d& p) {
    s.writePoint3d(nullptr, p);
  }
  static void readPoint(KvGeJsonDeserializer& d, KvGePoint3d& p) { d.readPoint3d(nullptr, p); }
};

struct GeCci2dJson {
  using Op = KvGeReplayCurveCurveInt2d;
  static const void* objectOf(const KvGeReplayEntityRef& o) { return o.entity2d(); }
  static void writeCurve(KvGeJsonSerializer& s, const char* key, const void* curve, bool mapIt) {
    s.writeCurve2d(key, *static_cast<const KvGeCurve2d*>(curve), mapIt);
  }
  static void readCurve(KvGeJsonDeserializer& d, const char* key, KvGeReplayEntityRef& operand) {
    operand.setCurve2d(d.readCurve2d(key, true).release(), true);
  }
  static void writePoint(KvGeJsonSerializer& s, const KvGePoint2d& p) {
    s.writePoint2d(nullptr, p);
  }
  static void readPoint(KvGeJsonDeserializer& d, KvGePoint2d& p) { d.readPoint2d(nullptr, p); }
};

template <class F>
KvJsonData::JNode* geCciWriteInput(const KvReplay::Operator& base, KvJsonData::JFile& file) {
  const typename F::Op& op = kvGeReplayOperatorAs<typename F::Op>(base);
  const void* c1 = F::objectOf(op.curve1);
  const void* c2 = F::objectOf(op.curve2);
  if (!c1 || !c2) throw KvError(eNullPtr, "Curve intersection without its curves");
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer s(w);
  F::writeCurve(s, "curve1", c1, true);
  s.writeInterval("range1", op.range1);
  // The same object is one link target: the second copy is written but not mapped again.
  F::writeCurve(s, "curve2", c2, c2 != c1);
  s.writeInterval("range2", op.range2);
  if constexpr (requires { op.planeNormal; }) {
    const KvGeVector3d& n = op.planeNormal;
    if (n.x != 0.0 || n.y != 0.0 || n.z != 0.0) s.writeVector3d("planeNormal", n);
  }
  s.writeTolerance("tolerance", op.tolerance);
  w.finishWriting();
  return node;
}

// Both curves are registered with the reader as link targets, each a curve of its own.
template <class F>
void geCciReadInputWith(KvJsonData::Reader& r, typename F::Op& op) {
  KvGeJsonDeserializer d(r);
  F::readCurve(d, "curve1", op.curve1);
  d.readInterval("range1", op.range1);
  F::readCurve(d, "curve2", op.curve2);
  d.readInterval("range2", op.range2);
  if constexpr (requires { op.planeNormal; }) {
    if (r.find(r.entry(), "planeNormal")) d.readVector3d("planeNormal", op.planeNormal);
  }
  d.readTolerance("tolerance", op.tolerance);
}

template <class F>
void geCciReadInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  KvJsonData::Reader r(input);
  geCciReadInputWith<F>(r, kvGeReplayOperatorAs<typename F::Op>(base));
  r.finishReading();
}

template <class F>
KvJsonData::JNode* geCciWriteOutput(const KvReplay::Operator& base, KvJsonData::JFile& file, bool) {
  const typename F::Op& op = kvGeReplayOperatorAs<typename F::Op>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer s(w);
  w.addArray("points", false);
  for (const auto& p : op.points)
    F::writePoint(s, p);
  w.exitNode();
  for (const auto& [key, values] :
       {std::pair{"curve1Params", &op.curve1Params}, std::pair{"curve2Params", &op.curve2Params}}) {
    w.addArray(key, false);
    for (const double v : *values)
      w.addNumber(nullptr, v);
    w.exitNode();
  }
  for (const auto& [key, intervals] :
       {std::pair{"overlapCurve1Interval", &op.overlapCurve1Interval},
        std::pair{"overlapCurve2Interval", &op.overlapCurve2Interval}}) {
    w.addArray(key, false);
    for (const KvGeParamInterval& i : *intervals)
      s.writeInterval(nullptr, i);
    w.exitNode();
  }
  w.finishWriting();
  return node;
}

template <class F>
void geCciReadOutput(KvReplay::Operator& base, KvJsonData::JNode* output) {
  typename F::Op& op = kvGeReplayOperatorAs<typename F::Op>(base);
  KvJsonData::Reader r(output);
  KvGeJsonDeserializer d(r);
  // Read whole before anything is replaced.
  decltype(op.points) points;
  std::vector<double> params[2];
  std::vector<KvGeParamInterval> overlaps[2];
  int32_t n = r.enterArray("points");
  points.resize(size_t(n));
  for (int32_t i = 0; i < n; ++i)
    F::readPoint(d, points[size_t(i)]);
  r.exitNode();
  const char* const paramKeys[2] = {"curve1Params", "curve2Params"};
  for (int32_t k = 0; k < 2; ++k) {
    n = r.enterArray(paramKeys[k]);
    for (int32_t i = 0; i < n; ++i)
      params[k].push_back(r.getNumber(nullptr));
    r.exitNode();
  }
  const char* const overlapKeys[2] = {"overlapCurve1Interval", "overlapCurve2Interval"};
  for (int32_t k = 0; k < 2; ++k) {
    n = r.enterArray(overlapKeys[k]);
    overlaps[k].resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
      d.readInterval(nullptr, overlaps[k][size_t(i)]);
    r.exitNode();
  }
  op.points = std::move(points);
  op.curve1Params = std::move(params[0]);
  op.curve2Params = std::move(params[1]);
  op.overlapCurve1Interval = std::move(overlaps[0]);
  op.overlapCurve2Interval = std::move(overlaps[1]);
}

template <class F>
KvReplay::Operator* geCciCreate() {
  return new typename F::Op;
}

}  // namespace

const KvReplay::OperatorCodec kvGeReplayCurveCurveIntCodecs[] = {
    {"CurveCurveInt3d", &geCciCreate<GeCci3dJson>, &geCciWriteInput<GeCci3dJson>,
     &geCciWriteOutput<GeCci3dJson>, &geCciReadInput<GeCci3dJson>, &geCciReadOutput<GeCci3dJson>,
     nullptr, nullptr, nullptr},
    {"CurveCurveInt2d", &geCciCreate<GeCci2dJson>, &geCciWriteInput<GeCci2dJson>,
     &geCciWriteOutput<GeCci2dJson>, &geCciReadInput<GeCci2dJson>, &geCciReadOutput<GeCci2dJson>,
     nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

void kvGeReadCurveCurveIntInput(KvJsonData::Reader& reader, KvGeReplayCurveCurveInt3d& op) {
  geCciReadInputWith<GeCci3dJson>(reader, op);
}

void kvGeReadCurveCurveIntInput(KvJsonData::Reader& reader, KvGeReplayCurveCurveInt2d& op) {
  geCciReadInputWith<GeCci2dJson>(reader, op);
}
