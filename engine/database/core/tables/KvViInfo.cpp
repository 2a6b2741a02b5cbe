#include "KvViInfo.h"

#include <cmath>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbMessageText.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"

namespace {

// Message numbers of the audit.
constexpr int32_t kMsgNotPositive = 536;
constexpr int32_t kMsgNotRange = 541;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToReal = 551;
constexpr int32_t kMsgSetToInt = 552;
constexpr int32_t kMsgSetToUnitZ = 558;
constexpr int32_t kMsgSetToHex = 559;
constexpr int32_t kMsgViewHeight = 641;
constexpr int32_t kMsgLensLength = 642;
constexpr int32_t kMsgViewDirection = 643;
constexpr int32_t kMsgViewMode = 644;
constexpr int32_t kMsgRenderMode = 645;
constexpr int32_t kMsgTwist = 646;

constexpr uint8_t kMaxRenderMode = 6;

const KvChar* const kRenderModeStyles[] = {
    u"2dWireframe", u"Wireframe",     u"Hidden",           u"Flat",
    u"Gouraud",     u"FlatWithEdges", u"GouraudWithEdges",
};

void setBit(uint8_t& flags, uint8_t bit, bool on) {
  flags = on ? uint8_t(flags | bit) : uint8_t(flags & ~bit);
}

bool positive(double value) { return value > 1e-10; }  // NaN fails

}  // namespace

void KvViInfo::readDwgUcs(KvDbDwgFiler& filer) {
  ucsOrigin = filer.readPoint3d();
  ucsXAxis = filer.readVector3d();
  ucsYAxis = filer.readVector3d();
  elevation = filer.readDouble();
  ucsOrthoType = filer.readInt16();
  filer.readHardPointerRef(namedUcsId);
  filer.readHardPointerRef(ucsBaseId);
}

void KvViInfo::writeDwgUcs(KvDbDwgFiler& filer) const {
  filer.writePoint3d(ucsOrigin);
  filer.writeVector3d(ucsXAxis);
  filer.writeVector3d(ucsYAxis);
  filer.writeDouble(elevation);
  filer.writeInt16(int16_t(ucsOrthoType));
  filer.writeHardPointerRef(namedUcsId);
  filer.writeHardPointerRef(ucsBaseId);
}

void KvViInfo::writeDwg(KvDbDwgFiler& filer) const {
  filer.writePoint2d(viewCenter);
  filer.writePoint3d(target);
  filer.writeVector3d(viewDirection);
  filer.writeDouble(twistAngle);
  filer.writeDouble(lensLength);
  filer.writeDouble(frontClipDistance);
  filer.writeDouble(backClipDistance);
  filer.writeBool(viewModeFlags & KvViewMode::kPerspective);
  filer.writeBool(viewModeFlags & KvViewMode::kFrontClip);
  filer.writeBool(viewModeFlags & KvViewMode::kBackClip);
  filer.writeBool(viewModeFlags & KvViewMode::kFrontClipAtEye);
  const KvDb::DwgVersion version = filer.dwgVersion();
  if (version > KvDb::kDwgAC1014) filer.writeUInt8(renderMode);
  if (version > KvDb::kDwgAC1018) {
    filer.writeSoftPointerRef(backgroundId);
    filer.writeHardPointerRef(visualStyleId);
    filer.writeBool(defaultLightingOn);
    filer.writeUInt8(defaultLightingType);
    filer.writeDouble(brightness);
    filer.writeDouble(contrast);
    ambientLightColor.writeDwg(filer);
    filer.writeHardOwnerRef(sunId);
  } else if (version > KvDb::kDwgAC1009) {
    filer.addReference(sunId, KvDb::kHardOwnershipRef);
  }
}

void KvViInfo::readDwg(KvDbDwgFiler& filer) {
  viewCenter = filer.readPoint2d();
  target = filer.readPoint3d();
  viewDirection = filer.readVector3d();
  twistAngle = filer.readDouble();
  lensLength = filer.readDouble();
  frontClipDistance = filer.readDouble();
  backClipDistance = filer.readDouble();
  setBit(viewModeFlags, KvViewMode::kPerspective, filer.readBool());
  setBit(viewModeFlags, KvViewMode::kFrontClip, filer.readBool());
  setBit(viewModeFlags, KvViewMode::kBackClip, filer.readBool());
  setBit(viewModeFlags, KvViewMode::kFrontClipAtEye, filer.readBool());
  const KvDb::DwgVersion version = filer.dwgVersion();
  renderMode = 0;
  if (version > KvDb::kDwgAC1014) renderMode = filer.readUInt8();
  if (version > KvDb::kDwgAC1018) {
    filer.readHardPointerRef(backgroundId);
    filer.readSoftPointerRef(visualStyleId);
    defaultLightingOn = filer.readBool();
    defaultLightingType = filer.readUInt8();
    brightness = filer.readDouble();
    contrast = filer.readDouble();
    ambientLightColor.readDwg(filer);
    filer.readHardOwnerRef(sunId);
  }
}

void KvViInfo::audit(KvAuditInfo& info, const KvDbObject* owner) {
  const bool fixing = info.isFixing();
  int32_t errors = 0;
  auto report = [&](const KvString& value, const KvString& validation, const KvString& repair) {
    ++errors;
    info.printError(owner, value, validation, repair);
  };
  if (!positive(viewHeight)) {
    report(kvdbMessageText(owner, kMsgViewHeight, viewHeight),
           kvdbMessageText(owner, kMsgNotPositive), kvdbMessageText(owner, kMsgSetToReal, 1.0));
    if (fixing) viewHeight = 1.0;
  }
  if (!positive(lensLength)) {
    report(kvdbMessageText(owner, kMsgLensLength, lensLength),
           kvdbMessageText(owner, kMsgNotPositive), kvdbMessageText(owner, kMsgSetToReal, 50.0));
    if (fixing) lensLength = 50.0;
  }
  const KvGeVector3d& d = viewDirection;
  const bool zero = std::fabs(d.x) <= 0.001 && std::fabs(d.y) <= 0.001 && std::fabs(d.z) <= 0.001;
  const bool huge = std::fabs(d.x) > 1e100 || std::fabs(d.y) > 1e100 || std::fabs(d.z) > 1e100;
  if (zero || huge) {
    report(kvdbMessageText(owner, kMsgViewDirection), kvdbMessageText(owner, kMsgInvalid),
           kvdbMessageText(owner, kMsgSetToUnitZ));
    if (fixing) viewDirection = KvGeVector3d(0.0, 0.0, 1.0);
  }
  if (viewModeFlags & 0xE0) {
    report(kvdbMessageText(owner, kMsgViewMode, int(viewModeFlags)),
           kvdbMessageText(owner, kMsgInvalid),
           kvdbMessageText(owner, kMsgSetToHex, unsigned(viewModeFlags & 0x1F)));
    if (fixing) viewModeFlags &= 0x1F;
  }
  if (renderMode > kMaxRenderMode) {
    report(kvdbMessageText(owner, kMsgRenderMode, int(renderMode)),
           kvdbMessageText(owner, kMsgNotRange, 0, int(kMaxRenderMode)),
           kvdbMessageText(owner, kMsgSetToInt, 0));
    if (fixing) renderMode = 0;
  }
  if (std::fabs(twistAngle) > 1e100) {
    report(kvdbMessageText(owner, kMsgTwist, twistAngle), kvdbMessageText(owner, kMsgInvalid),
           kvdbMessageText(owner, kMsgSetToReal, 0.0));
    if (fixing) twistAngle = 0.0;
  }
  if (errors) {
    info.addErrorsFound(errors);
    if (fixing) info.addErrorsFixed(errors);
  }
}

void KvViInfo::putRenderMode(uint8_t mode) { renderMode = mode > kMaxRenderMode ? 0 : mode; }

void KvViInfo::resolveVisualStyleAfterLoad(KvDbObject* owner, int32_t, KvDb::DwgVersion version) {
  KvDbDatabase* database = owner ? KvDbObjectImpl::of(owner)->database_ : nullptr;
  if (!visualStyleId.isNull() || !database) return;
  owner->requireOpenForWrite();
  const KvDbObjectId dictionaryId = database->visualStyleDictionaryId(true);
  KvDbObjectPtr object;
  if (dictionaryId.isNull() || dictionaryId.openCore(object, KvDb::openForReading) != eOk) return;
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  // An entry that is no dictionary has no styles to offer.
  if (!dictionary) return;
  const KvChar* name = kRenderModeStyles[0];
  KvResult status = eOk;  // a missing style leaves the null id
  if (version > KvDb::kDwgAC1018) {
    visualStyleId = dictionary->idFor(KvString(name), &status);
    renderMode = 0;
    return;
  }
  if (renderMode <= kMaxRenderMode) name = kRenderModeStyles[renderMode];
  visualStyleId = dictionary->idFor(KvString(name), &status);
}
