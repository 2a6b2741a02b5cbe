#include "KvMdReplaySweepCodecs.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeSurface.h"
#include "KvJsonData.h"
#include "KvMdDeserializer.h"
#include "KvMdReplayBB.h"
#include "KvMdReplayExtrusion.h"
#include "KvMdReplayRevolution.h"
#include "KvMdReplaySculpt.h"
#include "KvMdReplaySweep.h"
#include "KvMdSerializer.h"
#include "KvMdTopology.h"

namespace {

constexpr KvJsonEnumName kInterpolationKinds[] = {
    {kMdSweepRmf, "RMF"}, {kMdSweepRefVec, "RefVec"}, {kMdSweepRefSurf, "RefSurf"}, {0, nullptr}};

// Scalings and twists closer than this to their neutral values are not written.
constexpr double kNeutralTolerance = 1e-10;

template <class Op>
Op& operatorAs(KvReplay::Operator& op) {
  auto* cast = dynamic_cast<Op*>(&op);
  if (!cast) throw KvError(eWrongObjectType, "Replay operator of another class");
  return *cast;
}
template <class Op>
const Op& operatorAs(const KvReplay::Operator& op) {
  return operatorAs<Op>(const_cast<KvReplay::Operator&>(op));
}

void writeCurveArray(KvMdSerializer& out, KvJsonData::Writer& w, const char* key,
                     const KvArray<KvGeCurve3d*>& curves) {
  w.addArray(key);
  for (const KvGeCurve3d* curve : curves) {
    if (!curve) throw KvError(eNullPtr, "Replay curve list holds a null curve");
    out.writeCurve3d(nullptr, *curve);
  }
  w.exitNode();
}

void writeContours(KvMdSerializer& out, KvJsonData::Writer& w,
                   const KvArray<KvArray<KvGeCurve3d*>>& contours) {
  w.addArray("contours");
  for (const KvArray<KvGeCurve3d*>& contour : contours)
    writeCurveArray(out, w, nullptr, contour);
  w.exitNode();
}

void writeSurface(KvMdSerializer& out, const KvGeSurface* surface) {
  if (!surface) throw KvError(eNullPtr, "Replay operator has no surface");
  out.writeSurface("surface", *surface);
}

// Curves read into owners first: a reader error part way leaves none behind.
using OwnedCurves = std::vector<std::unique_ptr<KvGeCurve3d>>;

OwnedCurves readCurveArray(KvJsonData::Reader& r, const char* key) {
  OwnedCurves curves;
  const int32_t count = r.enterArray(key);
  KvGeJsonDeserializer in(r);
  for (int32_t i = 0; i < count; ++i)
    curves.push_back(in.readCurve3d(nullptr));
  r.exitNode();
  return curves;
}

std::vector<OwnedCurves> readContours(KvJsonData::Reader& r) {
  std::vector<OwnedCurves> contours;
  const int32_t count = r.enterArray("contours");
  for (int32_t i = 0; i < count; ++i)
    contours.push_back(readCurveArray(r, nullptr));
  r.exitNode();
  return contours;
}

KvArray<KvGeCurve3d*> release(OwnedCurves& curves) {
  KvArray<KvGeCurve3d*> out;
  for (std::unique_ptr<KvGeCurve3d>& curve : curves)
    out.pushBack(curve.release());
  return out;
}

KvArray<KvArray<KvGeCurve3d*>> release(std::vector<OwnedCurves>& contours) {
  KvArray<KvArray<KvGeCurve3d*>> out;
  for (OwnedCurves& contour : contours)
    out.pushBack(release(contour));
  return out;
}

std::unique_ptr<KvGeSurface> readSurface(KvJsonData::Reader& r, const char* key) {
  return KvGeJsonDeserializer(r).readSurface(key);
}

// The body under "body" when the code is 0 and the node holds one.
std::unique_ptr<KvMdBody> readResultBody(KvJsonData::Reader& r, int32_t code, const char* key) {
  if (code != 0 || !r.peekValue(key, 0)) return nullptr;
  return KvMdDeserializer::readBody(r, key);
}

}  // namespace

// --- "Sweep".

KvReplay::Operator* kvmdCreateReplaySweep() { return new KvMdReplaySweep; }

KvJsonData::JNode* kvmdWriteReplaySweepInput(const KvReplay::Operator& base,
                                             KvJsonData::JFile& file) {
  const auto& op = operatorAs<KvMdReplaySweep>(base);
  const KvMdSweepSettings& s = op.settings;
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvMdSerializer out(w);
  writeSurface(out, op.surface());
  writeContours(out, w, op.contours());
  writeCurveArray(out, w, "path", op.path());
  if (s.originPath()) out.writePoint3d("originPath", *s.originPath());
  if (s.originContour()) out.writePoint3d("originContour", *s.originContour());
  const int32_t kind = s.interpolation.kind;
  if (kind == kMdSweepRefVec || kind == kMdSweepRefSurf)
    w.addEnum("InterpolationMethod", kind, kInterpolationKinds);
  if (kind == kMdSweepRefVec) out.writeVector3d("refVector", s.interpolation.refVector);
  if (kind == kMdSweepRefSurf) {
    if (!s.interpolation.refSurface)
      throw KvError(eNullPtr, "Sweep interpolation has no reference surface");
    out.writeSurface("refSurface", *s.interpolation.refSurface);
  }
  const std::pair<const char*, bool> flags[] = {
      {"createSolid", s.createSolid},
      {"isRevolvedSurface", s.isRevolvedSurface},
      {"isRuledSurface", s.isRuledSurface},
      {"isGeneralizedSweepMode", s.isGeneralizedSweepMode},
      {"isKeepAngleMode", s.isKeepAngleMode}};
  for (const auto& [key, on] : flags)
    if (on) w.addBool(key, true);
  if (std::abs(s.startScaling - 1.0) > kNeutralTolerance ||
      std::abs(s.endScaling - 1.0) > kNeutralTolerance) {
    w.addNumber("startScaling", s.startScaling);
    w.addNumber("endScaling", s.endScaling);
  }
  if (std::abs(s.startTwist) > kNeutralTolerance || std::abs(s.endTwist) > kNeutralTolerance) {
    w.addNumber("startTwist", s.startTwist);
    w.addNumber("endTwist", s.endTwist);
  }
  if (s.maxJointTol > 0.0) w.addNumber("maxJointTol", s.maxJointTol);
  out.writeTolerance("tolerance", s.tolerance);
  if (!op.validSurfClosed) w.addBool("validSurfClosed", false);
  w.addInt("nSlice", op.nSlice);
  w.addInt("nPoint", op.nPoint);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* kvmdWriteReplaySweepOutput(const KvReplay::Operator& base,
                                              KvJsonData::JFile& file, bool) {
  const auto& op = operatorAs<KvMdReplaySweep>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvMdSerializer out(w);
  w.addInt("code", op.code());
  if (op.code() == 0 && op.body()) out.writeBody("body", *op.body());
  writeCurveArray(out, w, "isolines", op.isolines());
  w.finishWriting();
  return node;
}

void kvmdReadReplaySweepInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = operatorAs<KvMdReplaySweep>(base);
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer in(r);
  std::unique_ptr<KvGeSurface> surface = readSurface(r, "surface");
  std::vector<OwnedCurves> contours = readContours(r);
  OwnedCurves path = readCurveArray(r, "path");
  KvMdSweepSettings s = op.settings;
  const auto readOrigin = [&](const char* key, void (KvMdSweepSettings::*set)(const KvGePoint3d*)) {
    if (!r.peekValue(key, 0)) return (s.*set)(nullptr);
    KvGePoint3d point;
    in.readPoint3d(key, point);
    (s.*set)(&point);
  };
  readOrigin("originPath", &KvMdSweepSettings::setOriginPath);
  readOrigin("originContour", &KvMdSweepSettings::setOriginContour);
  std::unique_ptr<KvGeSurface> refSurface;
  if (r.peekValue("InterpolationMethod", 0)) {
    const int32_t kind = int32_t(r.getEnum("InterpolationMethod", kInterpolationKinds));
    if (kind == kMdSweepRefVec) {
      KvGeVector3d vector;
      in.readVector3d("refVector", vector);
      s.interpolation.kind = kMdSweepRefVec;
      s.interpolation.refVector = vector;
    } else if (kind == kMdSweepRefSurf) {
      refSurface = readSurface(r, "refSurface");
      s.interpolation.kind = kMdSweepRefSurf;
    }
  }
  s.createSolid = r.getBoolOr("createSolid", false);
  s.isRevolvedSurface = r.getBoolOr("isRevolvedSurface", false);
  s.isRuledSurface = r.getBoolOr("isRuledSurface", false);
  s.isGeneralizedSweepMode = r.getBoolOr("isGeneralizedSweepMode", false);
  s.isKeepAngleMode = r.getBoolOr("isKeepAngleMode", false);
  s.startScaling = r.getNumberOr("startScaling", 1.0);
  s.endScaling = r.getNumberOr("endScaling", 1.0);
  s.startTwist = r.getNumberOr("startTwist", 0.0);
  s.endTwist = r.getNumberOr("endTwist", 0.0);
  if (r.peekValue("maxJointTol", 0)) s.maxJointTol = r.getNumber("maxJointTol");
  s.tolerance = in.readTolerance("tolerance");
  const bool validSurfClosed = r.getBoolOr("validSurfClosed", true);
  const int32_t nSlice = r.getInt("nSlice");
  const int32_t nPoint = r.getInt("nPoint");
  r.finishReading();

  op.setInput(surface.release(), true, release(contours), true);
  op.setPath(release(path), true);
  op.settings = s;
  if (refSurface) {
    // The settings point at the operator's own copy, which outlives them.
    op.settings.interpolation.refSurface = nullptr;
    KvGeSurface* owned = refSurface.release();
    op.setOwnedRefSurface(owned);
    op.settings.interpolation.refSurface = owned;
  }
  op.validSurfClosed = validSurfClosed;
  op.nSlice = nSlice;
  op.nPoint = nPoint;
}

void kvmdReadReplaySweepOutput(KvReplay::Operator& base, KvJsonData::JNode* output) {
  auto& op = operatorAs<KvMdReplaySweep>(base);
  KvJsonData::Reader r(output);
  const int32_t code = r.getInt("code");
  std::unique_ptr<KvMdBody> body = readResultBody(r, code, "body");
  OwnedCurves isolines = readCurveArray(r, "isolines");
  r.finishReading();
  op.setOutput(body.release(), true, code);
  op.setIsolines(release(isolines));
}

KvJsonData::JNode* kvmdWriteReplaySweepExtras(const KvReplay::Operator& base,
                                              KvJsonData::JFile& file, KvJsonData::JNode* node) {
  operatorAs<KvMdReplaySweep>(base);
  if (!node) return node;
  KvJsonData::JProperty* surface = nullptr;
  for (KvJsonData::JProperty* p = node->first(); p && !surface; p = node->after(p))
    if (p->name() && std::string(p->name()) == "surface") surface = p;
  KvJsonData::Writer w(file);
  w.resetTo(node, surface ? node->after(surface) : node->first());
  KvReplayDisplayProps props;
  props.visible = false;
  KvMdSerializer(w).writeDisplayProps("_surfprops", props, true);
  w.finishWriting();
  return node;
}

// --- "Extrusion" and "Revolution".

namespace {

// The surface and contours of a profile operator read whole, then given to it.
template <class Op>
void takeProfileInput(Op& op, std::unique_ptr<KvGeSurface>& surface,
                      std::vector<OwnedCurves>& contours) {
  op.setInput(surface.release(), true, release(contours), true);
}

template <class Op>
KvJsonData::JNode* writeProfileOutput(const Op& op, KvJsonData::JFile& file) {
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  w.addInt("code", op.code());
  if (op.code() == 0 && op.body()) KvMdSerializer(w).writeBody("body", *op.body());
  w.finishWriting();
  return node;
}

template <class Op>
void readProfileOutput(Op& op, KvJsonData::JNode* output) {
  KvJsonData::Reader r(output);
  const int32_t code = r.getInt("code");
  std::unique_ptr<KvMdBody> body = readResultBody(r, code, "body");
  r.finishReading();
  op.setOutput(body.release(), true, code);
}

}  // namespace

KvReplay::Operator* kvmdCreateReplayExtrusion() { return new KvMdReplayExtrusion; }

KvJsonData::JNode* kvmdWriteReplayExtrusionInput(const KvReplay::Operator& base,
                                                 KvJsonData::JFile& file) {
  const auto& op = operatorAs<KvMdReplayExtrusion>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvMdSerializer out(w);
  writeSurface(out, op.surface());
  writeContours(out, w, op.contours());
  out.writeVector3d("direction", op.direction);
  w.addNumber("depthMin", op.depthMin);
  w.addNumber("depthMax", op.depthMax);
  if (!op.createSolid) w.addBool("createSolid", false);
  if (op.createRuled) w.addBool("createRuled", true);
  out.writeTolerance("tolerance", op.tolerance);
  w.finishWriting();
  return node;
}

void kvmdReadReplayExtrusionInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = operatorAs<KvMdReplayExtrusion>(base);
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer in(r);
  std::unique_ptr<KvGeSurface> surface = readSurface(r, "surface");
  std::vector<OwnedCurves> contours = readContours(r);
  KvGeVector3d direction;
  in.readVector3d("direction", direction);
  const double depthMin = r.getNumber("depthMin");
  const double depthMax = r.getNumber("depthMax");
  const bool createSolid = r.getBoolOr("createSolid", true);
  const bool createRuled = r.getBoolOr("createRuled", false);
  const KvGeTolerance tolerance = in.readTolerance("tolerance");
  r.finishReading();
  takeProfileInput(op, surface, contours);
  op.direction = direction;
  op.depthMin = depthMin;
  op.depthMax = depthMax;
  op.createSolid = createSolid;
  op.createRuled = createRuled;
  op.tolerance = tolerance;
}

KvReplay::Operator* kvmdCreateReplayRevolution() { return new KvMdReplayRevolution; }

KvJsonData::JNode* kvmdWriteReplayRevolutionInput(const KvReplay::Operator& base,
                                                  KvJsonData::JFile& file) {
  const auto& op = operatorAs<KvMdReplayRevolution>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvMdSerializer out(w);
  writeSurface(out, op.surface());
  writeContours(out, w, op.contours());
  out.writePoint3d("axisPoint", op.axisPoint);
  out.writeVector3d("axisVector", op.axisVector);
  w.addNumber("startAngle", op.startAngle);
  w.addNumber("endAngle", op.endAngle);
  if (op.options != 0) w.addInt("options", op.options);
  out.writeTolerance("tolerance", op.tolerance);
  w.finishWriting();
  return node;
}

void kvmdReadReplayRevolutionInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = operatorAs<KvMdReplayRevolution>(base);
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer in(r);
  std::unique_ptr<KvGeSurface> surface = readSurface(r, "surface");
  std::vector<OwnedCurves> contours = readContours(r);
  KvGePoint3d axisPoint;
  in.readPoint3d("axisPoint", axisPoint);
  KvGeVector3d axisVector;
  in.readVector3d("axisVector", axisVector);
  const double startAngle = r.getNumber("startAngle");
  const double endAngle = r.getNumber("endAngle");
  const int32_t options = r.getIntOr("options", 0);
  const KvGeTolerance tolerance = in.readTolerance("tolerance");
  r.finishReading();
  takeProfileInput(op, surface, contours);
  op.axisPoint = axisPoint;
  op.axisVector = axisVector;
  op.startAngle = startAngle;
  op.endAngle = endAngle;
  op.options = options;
  op.tolerance = tolerance;
}

KvJsonData::JNode* kvmdWriteReplayProfileOutput(const KvReplay::Operator& base,
                                                KvJsonData::JFile& file, bool) {
  if (auto* extrusion = dynamic_cast<const KvMdReplayExtrusion*>(&base))
    return writeProfileOutput(*extrusion, file);
  return writeProfileOutput(operatorAs<KvMdReplayRevolution>(base), file);
}

void kvmdReadReplayProfileOutput(KvReplay::Operator& base, KvJsonData::JNode* output) {
  if (auto* extrusion = dynamic_cast<KvMdReplayExtrusion*>(&base))
    return readProfileOutput(*extrusion, output);
  readProfileOutput(operatorAs<KvMdReplayRevolution>(base), output);
}

// --- "Sculpt".

KvReplay::Operator* kvmdCreateReplaySculpt() { return new KvMdReplaySculpt; }

KvJsonData::JNode* kvmdWriteReplaySculptInput(const KvReplay::Operator& base,
                                              KvJsonData::JFile& file) {
  const auto& op = operatorAs<KvMdReplaySculpt>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvMdSerializer out(w);
  out.writeTolerance("tolerance", op.tolerance);
  if (op.dbMode) w.addBool("dbMode", true);
  if (op.validateFlag) w.addBool("validate", true);
  w.addArray("bodies");
  for (const KvMdBody* body : op.bodies()) {
    if (!body) throw KvError(eNullPtr, "Sculpt replay holds a null body");
    out.writeBody(nullptr, *body);
  }
  w.exitNode();
  w.finishWriting();
  return node;
}

KvJsonData::JNode* kvmdWriteReplaySculptOutput(const KvReplay::Operator& base,
                                               KvJsonData::JFile& file, bool) {
  const auto& op = operatorAs<KvMdReplaySculpt>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  w.addInt("total", op.total);
  w.addInt("progress", op.progress);
  if (op.resultBody()) KvMdSerializer(w).writeBody("resBody", *op.resultBody());
  w.finishWriting();
  return node;
}

void kvmdReadReplaySculptInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = operatorAs<KvMdReplaySculpt>(base);
  KvJsonData::Reader r(input);
  const KvGeTolerance tolerance = KvGeJsonDeserializer(r).readTolerance("tolerance");
  const bool dbMode = r.getBoolOr("dbMode", false);
  const bool validate = r.getBoolOr("validate", false);
  std::vector<std::unique_ptr<KvMdBody>> bodies;
  const int32_t count = r.enterArray("bodies");
  for (int32_t i = 0; i < count; ++i)
    bodies.push_back(KvMdDeserializer::readBody(r, nullptr));
  r.exitNode();
  r.finishReading();
  KvArray<KvMdBody*> owned;
  for (std::unique_ptr<KvMdBody>& body : bodies)
    owned.pushBack(body.release());
  op.setBodies(owned, true);
  op.tolerance = tolerance;
  op.dbMode = dbMode;
  op.validateFlag = validate;
}

void kvmdReadReplaySculptOutput(KvReplay::Operator& base, KvJsonData::JNode* output) {
  auto& op = operatorAs<KvMdReplaySculpt>(base);
  KvJsonData::Reader r(output);
  const int32_t total = r.getIntOr("total", 0);
  const int32_t progress = r.getIntOr("progress", 0);
  std::unique_ptr<KvMdBody> body;
  if (r.peekValue("resBody", 0)) body = KvMdDeserializer::readBody(r, "resBody");
  r.finishReading();
  op.total = total;
  op.setOutput(body.release(), true, op.code(), progress);
}

// --- "MdBrepBuilder".

KvReplay::Operator* kvmdCreateReplayBrepBuilder() { return new KvMdReplayBB; }

KvJsonData::JNode* kvmdWriteReplayBrepBuilderOutput(const KvReplay::Operator& base,
                                                    KvJsonData::JFile& file, bool) {
  const auto& op = operatorAs<KvMdReplayBB>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  w.addInt("code", op.code());
  if (op.code() == 0 && op.body()) KvMdSerializer(w).writeBody("body", *op.body());
  w.finishWriting();
  return node;
}
