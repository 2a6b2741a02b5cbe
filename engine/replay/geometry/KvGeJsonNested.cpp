// The records of the curves and surfaces that hold other geometry: composites, offsets, the
// revolved, ruled and spun surfaces, the curve on a surface and the edge curve. The nested
// objects are whole typed objects read through the dispatch; what a reader made is held in
// owning pointers until the finished object takes its copies, so a failing key leaks nothing.
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeCompositeCurve2d.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEdgeCurveData.h"
#include "KvGeEntityKind.h"
#include "KvGeJsonSerializer.h"
#include "KvGeOffsetCurve2d.h"
#include "KvGeOffsetCurve3d.h"
#include "KvGeOffsetSurface.h"
#include "KvGeParamInterval.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeRevolvedSurfaceImpl.h"
#include "KvGeRuled.h"
#include "KvGeSpunSurfImpl.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeUvBox.h"

namespace {

using KvJsonData::throwReaderError;

// A composite's interval is its own when set, else the whole chain [0, sum of the lengths].
template <class Composite>
double geJsonChainLength(const Composite& composite) {
  Composite whole(composite);
  whole.setInterval();
  KvGeParamInterval interval;
  whole.getInterval(interval);
  return interval.upperBound;
}

bool geJsonIntervalsDiffer(const KvGeParamInterval& a, const KvGeParamInterval& b) {
  return a.boundedBelow != b.boundedBelow || a.boundedAbove != b.boundedAbove ||
         (a.boundedBelow && a.lowerBound != b.lowerBound) ||
         (a.boundedAbove && a.upperBound != b.upperBound);
}

void geJsonNeedUsable(KvJsonData::NodeCursor& c, const char* name, const KvGeVector3d& v) {
  const double length = v.length();
  if (!(length > 1e-10) || !std::isfinite(length))
    throwReaderError(&c, "property \"%s\" holds no direction", name);
}

void geJsonNeedFiniteNumber(KvJsonData::NodeCursor& c, const char* name, double value) {
  if (!std::isfinite(value) || std::fabs(value) > 1e100)
    throwReaderError(&c, "property \"%s\" out of range", name);
}

// A bounded interval of finite bounds in order, for the angle ranges of swept surfaces.
void geJsonNeedAngleRange(KvJsonData::NodeCursor& c, const char* name,
                          const KvGeParamInterval& range) {
  if (!range.isBounded() || !std::isfinite(range.lowerBound) || !std::isfinite(range.upperBound) ||
      !(range.lowerBound <= range.upperBound) || range.upperBound - range.lowerBound > 1e6)
    throwReaderError(&c, "interval \"%s\" is not an angle range", name);
}

void geJsonWriteDomain(KvJsonData::NodeCursor& c, const char* name, double lower, double upper) {
  c.addArray(name, true);
  c.addNumber(nullptr, lower);
  c.addNumber(nullptr, upper);
  c.exitNode();
}

void geJsonReadDomain(KvJsonData::NodeCursor& c, const char* name, double& lower, double& upper) {
  const int32_t count = c.enterArray(name);
  if (count != 2) throwReaderError(&c, "Range: expected 2 elements, found %d", int(count));
  lower = c.getNumber(nullptr);
  upper = c.getNumber(nullptr);
  c.exitNode();
}

const char* const kGeJsonSurfaceKeys[2] = {"surface0", "surface1"};
const char* const kGeJsonUvCurveKeys[2] = {"uvCurve0", "uvCurve1"};
const char* const kGeJsonUvDomainKeys[2] = {"uvDomain0", "uvDomain1"};
const char* const kGeJsonUvReversedKeys[2] = {"uvReversed0", "uvReversed1"};

// Completes an edge curve read with links once every object of the document has been read:
// the objects made for the linked nodes become the curve's, shared and not owned.
class readEdgeCurve_Callback : public KvJsonData::Reader::Callback {
 public:
  readEdgeCurve_Callback(KvGeEdgeCurve* curve, const KvGeEdgeCurveData& record,
                         KvJsonData::JNode* const targets[5])
      : curve_(curve), record_(record), mode_(curve->mode()) {
    for (int32_t i = 0; i < 5; ++i)
      targets_[i] = targets[i];
  }

  void run() override {
    const void* found[5];
    static const int32_t wanted[5] = {kvGeLinkCurve3d, kvGeLinkSurface, kvGeLinkCurve2d,
                                      kvGeLinkSurface, kvGeLinkCurve2d};
    for (int32_t i = 0; i < 5; ++i) {
      const KvDataObjectRef ref = targets_[i] ? map->lookup(targets_[i]) : KvDataObjectRef{};
      if (ref.kind != 0 && ref.kind != kvGeLinkCurve2d && ref.kind != kvGeLinkCurve3d &&
          ref.kind != kvGeLinkSurface)
        throw KvError(eInvalidInput, "KvGeDataObjectRef assigned reference to unknown object");
      found[i] = ref.kind == wanted[i] ? ref.object : nullptr;
    }
    KvGeEdgeCurveData record = record_;
    record.curve3d = static_cast<KvGeCurve3d*>(const_cast<void*>(found[0]));
    for (int32_t side = 0; side < 2; ++side) {
      record.links[side].surface =
          static_cast<KvGeSurface*>(const_cast<void*>(found[1 + 2 * side]));
      record.links[side].uvCurve =
          static_cast<KvGeCurve2d*>(const_cast<void*>(found[2 + 2 * side]));
    }
    curve_->setRecord(record, 0, false);
    curve_->setMode(mode_);
  }

 private:
  KvGeEdgeCurve* curve_;
  KvGeEdgeCurveData record_;
  int32_t mode_;
  KvJsonData::JNode* targets_[5];
};

}  // namespace

// --- writing ----------------------------------------------------------------------------------

void KvGeJsonSerializer::writeCompositeCurve3d(const KvGeCompositeCurve3d& curve) {
  cursor_.addArray("curves");
  for (const auto& element : curve.curveList())
    if (element) writeCurve3d(nullptr, *element);
  cursor_.exitNode();
  KvGeParamInterval interval;
  curve.getInterval(interval);
  if (interval.lowerBound != 0.0 || interval.upperBound != geJsonChainLength(curve))
    writeInterval("interval", interval);
}

void KvGeJsonSerializer::writeCompositeCurve2d(const KvGeCompositeCurve2d& curve) {
  cursor_.addArray("curves");
  for (const auto& element : curve.curveList())
    if (element) writeCurve2d(nullptr, *element);
  cursor_.exitNode();
  KvGeParamInterval interval;
  curve.getInterval(interval);
  if (interval.lowerBound != 0.0 || interval.upperBound != geJsonChainLength(curve))
    writeInterval("interval", interval);
}

void KvGeJsonSerializer::writeOffsetCurve3d(const KvGeOffsetCurve3d& curve) {
  const auto* base = static_cast<const KvGeCurve3d*>(curve.baseCurve());
  if (base) writeCurve3d("base", *base);
  cursor_.addNumber("offset", curve.offsetDistance());
  writeVector3d("normal", curve.offsetNormal());
  KvGeParamInterval own, ofBase;
  curve.getInterval(own);
  if (base) base->getInterval(ofBase);
  if (!base || geJsonIntervalsDiffer(own, ofBase)) writeInterval("interval", own);
}

void KvGeJsonSerializer::writeOffsetCurve2d(const KvGeOffsetCurve2d& curve) {
  const KvGeCurve2d* base = curve.baseCurve();
  if (base) writeCurve2d("base", *base);
  cursor_.addNumber("offset", curve.offsetDistance());
  KvGeParamInterval own, ofBase;
  curve.getInterval(own);
  if (base) base->getInterval(ofBase);
  if (!base || geJsonIntervalsDiffer(own, ofBase)) writeInterval("interval", own);
}

void KvGeJsonSerializer::writeOffsetSurface(const KvGeOffsetSurface& surface) {
  if (const KvGeSurface* base = surface.getConstSurface()) writeSurface("base", *base);
  cursor_.addNumber("offset", surface.offsetDist());
}

void KvGeJsonSerializer::writeRevolvedSurface(const KvGeRevolvedSurface& surface) {
  if (const KvGeCurve3d* profile = surface.profile()) writeCurve3d("profile", *profile);
  writePoint3d("base", surface.base());
  writeVector3d("axis", surface.axis());
  writeVector3d("ref", surface.ref());
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  writeInterval("range", v);
}

void KvGeJsonSerializer::writeRuledSurface(const KvGeRuled& surface) {
  KvGeUvBox envelope;
  surface.getEnvelope(envelope);
  writeUvBox("range", envelope, false);
  static const char* const pointKeys[2] = {"point1", "point2"};
  static const char* const profileKeys[2] = {"profile1", "profile2"};
  for (int32_t side = 0; side < 2; ++side) {
    const KvGeCurve3d* curve = nullptr;
    surface.getCurve(side, curve);
    if (curve) {
      writeCurve3d(profileKeys[side], *curve);
    } else {
      KvGePoint3d point;
      surface.getPoint(side, point);
      writePoint3d(pointKeys[side], point);
    }
  }
}

void KvGeJsonSerializer::writeSpunSurface(const KvGeSpunSurf& surface) {
  if (const KvGeCurve3d* profile = surface.profile()) writeCurve3d("profile", *profile);
  writePoint3d("base", surface.base());
  writeVector3d("axis", surface.axis());
  const KvGeVector3d ref = surface.ref();
  if (ref.x == -std::numeric_limits<double>::infinity())
    cursor_.addBool("badRef", true);
  else
    writeVector3d("ref", ref);
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  writeInterval("range", v);
}

void KvGeJsonSerializer::writeSurfaceCurve2dTo3d(const KvGeSurfaceCurve2dTo3d& curve) {
  if (const KvGeEntity2d* uv = curve.paramCurve())
    writeCurve2d("uvcurve", static_cast<const KvGeCurve2d&>(*uv));
  if (const KvGeEntity3d* surface = curve.baseSurface())
    writeSurface("surface", static_cast<const KvGeSurface&>(*surface));
}

void KvGeJsonSerializer::writeEdgeCurve(const KvGeEdgeCurve& curve, bool asLinks) {
  const KvGeEdgeCurveData& record = *curve.data();
  cursor_.addEnum("mode", curve.mode(), kvGeEdgeCurveModeNames);
  cursor_.addEnum("ectype", record.type, kvGeEdgeCurveTypeNames);
  if (record.flags != 0) cursor_.addFlags("flags", uint32_t(record.flags), kvGeEdgeCurveFlagNames);
  cursor_.addNumber("tolerance", record.tolerance);
  // A missing object is a link of kind 0 without target.
  auto link = [&](const char* name, int32_t kind, const void* object) {
    kvGeJsonWriterOf(cursor_).addLink(name,
                                      object ? KvDataObjectRef{kind, object} : KvDataObjectRef{});
  };
  if (asLinks)
    link("curve3d", kvGeLinkCurve3d, record.curve3d);
  else if (record.curve3d)
    writeCurve3d("curve3d", *record.curve3d);
  geJsonWriteDomain(cursor_, "domain3d", record.lower, record.upper);
  for (int32_t side = 0; side < 2; ++side) {
    const KvGeEdgeFaceLink& face = record.links[side];
    if (asLinks) {
      link(kGeJsonSurfaceKeys[side], kvGeLinkSurface, face.surface);
      link(kGeJsonUvCurveKeys[side], kvGeLinkCurve2d, face.uvCurve);
    } else {
      if (face.surface) writeSurface(kGeJsonSurfaceKeys[side], *face.surface);
      if (face.uvCurve) writeCurve2d(kGeJsonUvCurveKeys[side], *face.uvCurve);
    }
    geJsonWriteDomain(cursor_, kGeJsonUvDomainKeys[side], face.lower, face.upper);
    if (face.reversed) cursor_.addBool(kGeJsonUvReversedKeys[side], true);
  }
}

// --- reading ----------------------------------------------------------------------------------

void KvGeJsonDeserializer::readCompositeCurve3d(KvGeCompositeCurve3d& curve) {
  const int32_t count = cursor_.enterArray("curves");
  KvGeCurve3dList elements;
  elements.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i)
    elements.push_back(std::shared_ptr<KvGeCurve3d>(readCurve3d(nullptr)));
  cursor_.exitNode();
  curve.setCurveList(elements);
  if (cursor_.peekValue("interval", KvJsonData::kObject)) {
    KvGeParamInterval interval;
    readInterval("interval", interval);
    interval.tolerance = 1e-12;
    curve.setInterval(interval);
  }
}

void KvGeJsonDeserializer::readCompositeCurve2d(KvGeCompositeCurve2d& curve) {
  const int32_t count = cursor_.enterArray("curves");
  KvGeCurve2dList elements;
  elements.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i)
    elements.push_back(std::shared_ptr<KvGeCurve2d>(readCurve2d(nullptr)));
  cursor_.exitNode();
  curve.setCurveList(elements);
  if (cursor_.peekValue("interval", KvJsonData::kObject)) {
    KvGeParamInterval interval;
    readInterval("interval", interval);
    interval.tolerance = 1e-12;
    curve.setInterval(interval);
  }
}

std::unique_ptr<KvGeOffsetCurve3d> KvGeJsonDeserializer::readOffsetCurve3d() {
  std::unique_ptr<KvGeCurve3d> base = readCurve3d("base");
  const double offset = cursor_.getNumber("offset");
  geJsonNeedFiniteNumber(cursor_, "offset", offset);
  KvGeVector3d normal;
  readVector3d("normal", normal);
  geJsonNeedUsable(cursor_, "normal", normal);
  auto made = std::make_unique<KvGeOffsetCurve3d>(*base, normal, offset, true);
  if (cursor_.peekValue("interval", KvJsonData::kObject)) {
    KvGeParamInterval interval;
    readInterval("interval", interval);
    made->setInterval(interval);
  }
  return made;
}

std::unique_ptr<KvGeOffsetCurve2d> KvGeJsonDeserializer::readOffsetCurve2d() {
  std::unique_ptr<KvGeCurve2d> base = readCurve2d("base");
  const double offset = cursor_.getNumber("offset");
  geJsonNeedFiniteNumber(cursor_, "offset", offset);
  auto made = std::make_unique<KvGeOffsetCurve2d>(*base, offset, true);
  if (cursor_.peekValue("interval", KvJsonData::kObject)) {
    KvGeParamInterval interval;
    readInterval("interval", interval);
    made->setInterval(interval);
  }
  return made;
}

void KvGeJsonDeserializer::readOffsetSurface(KvGeOffsetSurface& surface) {
  std::unique_ptr<KvGeSurface> base = readSurface("base");
  const double offset = cursor_.getNumber("offset");
  geJsonNeedFiniteNumber(cursor_, "offset", offset);
  surface.set(base.get(), offset, true);
}

void KvGeJsonDeserializer::readRevolvedSurface(KvGeRevolvedSurface& surface) {
  std::unique_ptr<KvGeCurve3d> profile = readCurve3d("profile");
  KvGeVector3d base, axis, ref;
  readVector3d("base", base);
  readVector3d("axis", axis);
  readVector3d("ref", ref);
  geJsonNeedUsable(cursor_, "axis", axis);
  geJsonNeedUsable(cursor_, "ref", ref);
  KvGeParamInterval range;
  readInterval("range", range);
  geJsonNeedAngleRange(cursor_, "range", range);
  surface.set(*profile, KvGePoint3d(base.x, base.y, base.z), axis, ref);
  surface.setAngles(range.lowerBound, range.upperBound);
}

void KvGeJsonDeserializer::readRuledSurface(KvGeRuled& surface) {
  KvGeUvBox envelope;
  readUvBox("range", envelope);
  KvGePoint3d points[2];
  std::unique_ptr<KvGeCurve3d> profiles[2];
  static const char* const pointKeys[2] = {"point1", "point2"};
  static const char* const profileKeys[2] = {"profile1", "profile2"};
  for (int32_t side = 0; side < 2; ++side) {
    if (cursor_.peekValue(pointKeys[side], KvJsonData::kArray))
      readPoint3d(pointKeys[side], points[side]);
    else
      profiles[side] = readCurve3d(profileKeys[side]);
  }
  if (profiles[0] && profiles[1])
    surface.set(*profiles[0], *profiles[1]);
  else if (profiles[0])
    surface.set(*profiles[0], points[1]);
  else if (profiles[1])
    surface.set(points[0], *profiles[1]);
  surface.setEnvelope(envelope.u, envelope.v);
}

void KvGeJsonDeserializer::readSpunSurface(KvGeSpunSurf& surface) {
  std::unique_ptr<KvGeCurve3d> profile = readCurve3d("profile");
  KvGeVector3d base, axis;
  readVector3d("base", base);
  readVector3d("axis", axis);
  geJsonNeedUsable(cursor_, "axis", axis);
  const double minusInfinity = -std::numeric_limits<double>::infinity();
  KvGeVector3d ref(minusInfinity, minusInfinity, minusInfinity);
  if (!cursor_.getBoolOr("badRef", false)) {
    readVector3d("ref", ref);
    geJsonNeedUsable(cursor_, "ref", ref);
  }
  KvGeParamInterval range;
  readInterval("range", range);
  geJsonNeedAngleRange(cursor_, "range", range);
  surface.set(*profile, KvGePoint3d(base.x, base.y, base.z), axis);
  // The recorded reference vector wins over the one the profile gives: it is what the
  // recording's parametrisation was made with.
  const_cast<KvGeSpunSurfImpl*>(surface.implOfKind<KvGeSpunSurfImpl>(kSpunSurface))->setRef(ref);
  surface.setAngles(range.lowerBound, range.upperBound);
}

std::unique_ptr<KvGeSurfaceCurve2dTo3d> KvGeJsonDeserializer::readSurfaceCurve2dTo3d() {
  std::unique_ptr<KvGeCurve2d> uv = readCurve2d("uvcurve");
  std::unique_ptr<KvGeSurface> surface = readSurface("surface");
  return std::make_unique<KvGeSurfaceCurve2dTo3d>(*uv, *surface);
}

std::unique_ptr<KvGeEdgeCurve> KvGeJsonDeserializer::readEdgeCurve(bool asLinks) {
  // The tables name every mode and type the kernel knows; any other text is a damaged record,
  // not a value to carry on with.
  const uint32_t mode = cursor_.getEnum("mode", kvGeEdgeCurveModeNames);
  if (mode == kvJsonUnknownEnum) throwReaderError(&cursor_, "unknown edge curve mode");
  KvGeEdgeCurveData record;
  const uint32_t type = cursor_.getEnum("ectype", kvGeEdgeCurveTypeNames);
  if (type == kvJsonUnknownEnum) throwReaderError(&cursor_, "unknown edge curve type");
  const uint32_t flags = cursor_.getFlagsOr("flags", kvGeEdgeCurveFlagNames, 0);
  if (flags == kvJsonInvalidFlags) throwReaderError(&cursor_, "unknown edge curve flags");
  record.type = int32_t(type);
  record.flags = int32_t(flags);
  record.tolerance = cursor_.getNumber("tolerance");

  KvJsonData::JNode* targets[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  std::unique_ptr<KvGeCurve3d> curve3d;
  std::unique_ptr<KvGeSurface> surfaces[2];
  std::unique_ptr<KvGeCurve2d> uvCurves[2];
  if (asLinks)
    targets[0] = cursor_.getLinkTarget("curve3d");
  else if (cursor_.peekValue("curve3d", KvJsonData::kObject))
    curve3d = readCurve3d("curve3d");
  geJsonReadDomain(cursor_, "domain3d", record.lower, record.upper);
  for (int32_t side = 0; side < 2; ++side) {
    KvGeEdgeFaceLink& face = record.links[side];
    if (asLinks) {
      targets[1 + 2 * side] = cursor_.getLinkTarget(kGeJsonSurfaceKeys[side]);
      targets[2 + 2 * side] = cursor_.getLinkTarget(kGeJsonUvCurveKeys[side]);
    } else {
      if (cursor_.peekValue(kGeJsonSurfaceKeys[side], KvJsonData::kObject))
        surfaces[side] = readSurface(kGeJsonSurfaceKeys[side]);
      if (cursor_.peekValue(kGeJsonUvCurveKeys[side], KvJsonData::kObject))
        uvCurves[side] = readCurve2d(kGeJsonUvCurveKeys[side]);
    }
    geJsonReadDomain(cursor_, kGeJsonUvDomainKeys[side], face.lower, face.upper);
    face.reversed = cursor_.getBoolOr(kGeJsonUvReversedKeys[side], false);
  }

  if (!asLinks) {
    // The curve adopts the objects read as they are.
    record.curve3d = curve3d.get();
    for (int32_t side = 0; side < 2; ++side) {
      record.links[side].surface = surfaces[side].get();
      record.links[side].uvCurve = uvCurves[side].get();
    }
    auto made = std::make_unique<KvGeEdgeCurve>(record, KvGeEdgeCurve::kOwnsAll, true);
    curve3d.release();
    for (int32_t side = 0; side < 2; ++side) {
      surfaces[side].release();
      uvCurves[side].release();
    }
    made->setMode(int32_t(mode));
    return made;
  }
  KvJsonData::Reader& reader = kvGeJsonReaderOf(cursor_);
  auto made = std::make_unique<KvGeEdgeCurve>(record, 0u, false);
  made->setMode(int32_t(mode));
  reader.addCallback(std::make_unique<readEdgeCurve_Callback>(made.get(), record, targets));
  return made;
}
