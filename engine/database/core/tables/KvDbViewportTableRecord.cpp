#include "KvDbViewportTableRecord.h"

#include <cmath>

#include "KvAuditInfo.h"
#include "KvDbAbstractViewportData.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbFiler.h"
#include "KvDbMessageText.h"
#include "KvDbSymbolTable.h"
#include "KvDbViewportTableRecordImpl.h"
#include "KvError.h"
#include "KvGeTolerance.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

namespace {

const KvChar kActiveName[] = u"*Active";

// The screen's aspect ratio of a new drawing's active viewport.
constexpr double kNewDrawingAspect = 0.5068493151;
constexpr double kImperialCenterX = 10.42990654205607;

constexpr int32_t kMsgCorners = 633;
constexpr int32_t kMsgNotWithinScreen = 634;
constexpr int32_t kMsgSetToScreen = 635;
constexpr int32_t kMsgSnapX = 636;
constexpr int32_t kMsgSnapY = 637;
constexpr int32_t kMsgGridX = 638;
constexpr int32_t kMsgGridY = 639;
constexpr int32_t kMsgNotPositive = 536;
constexpr int32_t kMsgNotNegative = 537;
constexpr int32_t kMsgSetToReal = 551;
constexpr int32_t kMsgXAxisNotUnit = 650;
constexpr int32_t kMsgYAxisNotUnit = 651;
constexpr int32_t kMsgNotPerpendicular = 652;
constexpr int32_t kMsgCenter = 653;
constexpr int32_t kMsgSetToOrigin2d = 654;
constexpr int32_t kMsgResized = 655;
constexpr int32_t kMsgNormalized = 768;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgCreated = 564;
constexpr int32_t kMsgInvalidClassType = 822;

bool inUnitRange(const KvGePoint2d& p) {
  return p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0;
}

void setFlag(int16_t& flags, int16_t bit, bool on) {
  flags = on ? int16_t(flags | bit) : int16_t(flags & ~bit);
}

}  // namespace

// --- implementation -----------------------------------------------------------------------------

KvDbViewportTableRecordImpl::KvDbViewportTableRecordImpl() {
  viewHeight = 9.0;
  viewWidth_ = 9.0 / kNewDrawingAspect;
  viewCenter = KvGePoint2d(kImperialCenterX, 4.5);
  ucsSaved_ = true;
}

KvDbViewportTableRecordImpl* KvDbViewportTableRecordImpl::of(const KvDbObject* record) {
  return static_cast<KvDbViewportTableRecordImpl*>(KvDbObjectImpl::of(record));
}

bool KvDbViewportTableRecordImpl::cornersValid() const {
  return inUnitRange(lowerLeft) && inUnitRange(upperRight) && lowerLeft.x < upperRight.x &&
         lowerLeft.y < upperRight.y;
}

int32_t KvDbViewportTableRecordImpl::findInvalidNameChar(const KvString& name, bool) const {
  if (kvdbCompareRecordNames(name, KvString(kActiveName)) == 0) return -1;
  return KvDbSymbolTableRecordImpl::findInvalidNameChar(name, false);
}

void KvDbViewportTableRecordImpl::putName(KvDbSymbolTableRecord*, const KvString& name) {
  assignName(name);
  KvDbObjectPtr owner;
  if (ownerId().isNull() || ownerId().openCore(owner, KvDb::openForWriting, true) != eOk) return;
  const KvDbSymbolTablePtr table = KvDbSymbolTable::query(owner.get());
  if (table) table->tableImpl()->sorted_ = false;
}

void KvDbViewportTableRecordImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  KvDbAbstractViewTableRecordImpl::audit(self, info);
  const bool fixing = info.isFixing();
  const bool metric = database_ && database_->fetchMEASUREMENT() == 1;
  const double increment = metric ? 10.0 : 0.5;
  int32_t errors = 0;
  auto report = [&](const KvString& value, const KvString& validation, const KvString& repair) {
    ++errors;
    info.printError(self, value, validation, repair);
  };
  if (snapIncrements.x < 1e-13) {
    report(kvdbMessageText(self, kMsgSnapX, snapIncrements.x),
           kvdbMessageText(self, kMsgNotPositive), kvdbMessageText(self, kMsgSetToReal, increment));
    if (fixing) snapIncrements.x = snapIncrements.y >= 1e-13 ? snapIncrements.y : increment;
  }
  if (snapIncrements.y < 1e-13) {
    report(kvdbMessageText(self, kMsgSnapY, snapIncrements.y),
           kvdbMessageText(self, kMsgNotPositive), kvdbMessageText(self, kMsgSetToReal, increment));
    // Without fixing the x increment may itself be bad; the default then stands in.
    if (fixing) snapIncrements.y = snapIncrements.x >= 1e-13 ? snapIncrements.x : increment;
  }
  if (gridIncrements.x < 0.0) {
    report(kvdbMessageText(self, kMsgGridX, gridIncrements.x),
           kvdbMessageText(self, kMsgNotNegative), kvdbMessageText(self, kMsgSetToReal, 0.0));
    if (fixing) gridIncrements.x = 0.0;
  }
  if (gridIncrements.y < 0.0) {
    report(kvdbMessageText(self, kMsgGridY, gridIncrements.y),
           kvdbMessageText(self, kMsgNotNegative), kvdbMessageText(self, kMsgSetToReal, 0.0));
    if (fixing) gridIncrements.y = 0.0;
  }
  const double lx = ucsXAxis.length();
  if (lx == 0.0 || std::fabs(lx - 1.0) > kvgeDefaultTolerance.equalVector) {
    report(kvdbMessageText(self, kMsgXAxisNotUnit), KvString(), kvdbMessageText(self, kMsgResized));
    if (fixing) ucsXAxis = lx == 0.0 ? KvGeVector3d(1.0, 0.0, 0.0) : ucsXAxis * (1.0 / lx);
  }
  const double ly = ucsYAxis.length();
  if (ly == 0.0 || std::fabs(ly - 1.0) > kvgeDefaultTolerance.equalVector) {
    report(kvdbMessageText(self, kMsgYAxisNotUnit), KvString(), kvdbMessageText(self, kMsgResized));
    if (fixing) ucsYAxis = ly == 0.0 ? KvGeVector3d(0.0, 1.0, 0.0) : ucsYAxis * (1.0 / ly);
  }
  KvGe::ErrorCondition status = KvGe::kOk;
  if (!ucsXAxis.perpendicularWithin(ucsYAxis, kvgeDefaultTolerance, status)) {
    report(kvdbMessageText(self, kMsgNotPerpendicular), KvString(),
           kvdbMessageText(self, kMsgNormalized));
    if (fixing) ucsYAxis = ucsXAxis.anyPerpendicular();
  }
  if (std::fabs(viewCenter.x) > 1e100 || std::fabs(viewCenter.y) > 1e100) {
    report(kvdbMessageText(self, kMsgCenter, viewCenter.x, viewCenter.y),
           kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgSetToOrigin2d));
    if (fixing) {
      viewCenter = KvGePoint2d(0.0, 0.0);
      info.markRepaired();
      // A centre that far out says nothing about where the drawing is: the view is framed anew.
      if (!self->isOpenForWrite()) self->upgradeToWrite();
      kvdbFitTurnedViewToExtents(self);
    }
  }
  // The sun's class belongs to the scene module; while it is not registered the sun object is
  // taken as it is.
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvRxObjectPtr sunEntry = classes ? classes->lookup(KvString(u"AcDbSun")) : KvRxObjectPtr();
  const auto* sunClass = dynamic_cast<const KvRxClass*>(sunEntry.get());
  KvDbObjectPtr sun;
  if (!sunClass) {
    info.printInfo(KvString(u"AcDbSun class is not registered (object type check is skipped)"));
  } else if (!sunId.isNull() && sunId.openCore(sun, KvDb::openForReading) == eOk && sun &&
             !sun->isKindOf(sunClass)) {
    report(kvdbMessageText(self, kMsgInvalidClassType, kvdbObjectDescription(sun.get()).c_str()),
           kvdbMessageText(self, kMsgInvalid), kvdbMessageText(self, kMsgCreated));
    sun = nullptr;
    const KvDbObjectPtr made = KvDbObjectPtr::queryFrom(sunClass->newInstance().get());
    if (fixing && made && sunId.openCore(sun, KvDb::openForWriting) == eOk && sun) {
      sun->setErased(true);
      sun = nullptr;
      static_cast<KvDbAbstractViewTableRecord*>(self)->attachSun(made.get());
    }
  }
  if (errors) {
    info.addErrorsFound(errors);
    if (fixing) info.addErrorsFixed(errors);
  }
}

// --- class --------------------------------------------------------------------------------------

KvRxClass* KvDbViewportTableRecord::staticClass() {
  return kvdbBuiltinClass(KvDbBuiltinType::kViewportTableRecord);
}

void KvDbViewportTableRecord::registerClass() {
  kvdbRegisterBuiltinClass(KvDbBuiltinType::kViewportTableRecord,
                           &KvDbViewportTableRecord::pseudoConstructor,
                           KvDbAbstractViewTableRecord::staticClass());
}

void KvDbViewportTableRecord::unregisterClass() {
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kViewportTableRecord);
}

KvRxClass* KvDbViewportTableRecord::dynamicClass() const { return staticClass(); }

KvRxObject* KvDbViewportTableRecord::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, staticClass())) return own;
  return KvDbAbstractViewTableRecord::extensionFor(requested);
}

KvRxObjectPtr KvDbViewportTableRecord::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbViewportTableRecord(), kvAdopt);
}

KvSmartPtr<KvDbViewportTableRecord> KvDbViewportTableRecord::createInstance() {
  return kvdbCreateBuiltinInstanceOf<KvDbViewportTableRecord>(
      KvDbBuiltinType::kViewportTableRecord);
}

KvDbViewportTableRecord::KvDbViewportTableRecord()
    : KvDbAbstractViewTableRecord(new KvDbViewportTableRecordImpl()) {}

// --- accessors ----------------------------------------------------------------------------------

#define KV_VPORT_FIELD(Type, Name, Field)                 \
  Type KvDbViewportTableRecord::fetch##Name() const {     \
    requireOpenForRead();                                 \
    return KvDbViewportTableRecordImpl::of(this)->Field;  \
  }                                                       \
  void KvDbViewportTableRecord::put##Name(Type value) {   \
    requireOpenForWrite();                                \
    KvDbViewportTableRecordImpl::of(this)->Field = value; \
  }
#define KV_VPORT_REF_FIELD(Type, Name, Field)                  \
  Type KvDbViewportTableRecord::fetch##Name() const {          \
    requireOpenForRead();                                      \
    return KvDbViewportTableRecordImpl::of(this)->Field;       \
  }                                                            \
  void KvDbViewportTableRecord::put##Name(const Type& value) { \
    requireOpenForWrite();                                     \
    KvDbViewportTableRecordImpl::of(this)->Field = value;      \
  }
#define KV_VPORT_GRID_BIT(Name, Bit, WhenClear)                                              \
  bool KvDbViewportTableRecord::fetch##Name() const {                                        \
    requireOpenForRead();                                                                    \
    return ((KvDbViewportTableRecordImpl::of(this)->gridFlags & (Bit)) != 0) != (WhenClear); \
  }                                                                                          \
  void KvDbViewportTableRecord::put##Name(bool on) {                                         \
    requireOpenForWrite();                                                                   \
    setFlag(KvDbViewportTableRecordImpl::of(this)->gridFlags, (Bit), on != (WhenClear));     \
  }

KV_VPORT_FIELD(int16_t, CircleSides, circleSides)
KV_VPORT_FIELD(bool, FastZoom, fastZoom)
KV_VPORT_FIELD(bool, IconOn, iconOn)
KV_VPORT_FIELD(bool, IconAtOrigin, iconAtOrigin)
KV_VPORT_FIELD(bool, GridOn, gridOn)
KV_VPORT_REF_FIELD(KvGePoint2d, GridIncrements, gridIncrements)
KV_VPORT_FIELD(bool, SnapOn, snapOn)
KV_VPORT_FIELD(bool, IsometricSnap, isometricSnap)
KV_VPORT_FIELD(int16_t, SnapIsoPair, snapIsoPair)
KV_VPORT_FIELD(double, SnapAngle, snapAngle)
KV_VPORT_REF_FIELD(KvGePoint2d, SnapBase, snapBase)
KV_VPORT_REF_FIELD(KvGePoint2d, SnapIncrements, snapIncrements)
KV_VPORT_FIELD(bool, UcsSavedWithViewport, ucsSaved_)
KV_VPORT_FIELD(bool, UcsPerViewport, ucsPerViewport)
KV_VPORT_FIELD(int16_t, GridMajor, gridMajor)
KV_VPORT_GRID_BIT(GridWithinLimits, KvGridFlags::kBeyondLimits, true)
KV_VPORT_GRID_BIT(GridAdaptive, KvGridFlags::kAdaptive, false)
KV_VPORT_GRID_BIT(GridSubdivisionLimited, KvGridFlags::kSubdivideBelowSpacing, true)
KV_VPORT_GRID_BIT(GridFollowsUcs, KvGridFlags::kFollowsDynamicUcs, false)

#undef KV_VPORT_FIELD
#undef KV_VPORT_REF_FIELD
#undef KV_VPORT_GRID_BIT

KvGePoint2d KvDbViewportTableRecord::fetchLowerLeftCorner() const {
  requireOpenForRead();
  return KvDbViewportTableRecordImpl::of(this)->lowerLeft;
}

void KvDbViewportTableRecord::putLowerLeftCorner(const KvGePoint2d& corner) {
  if (!inUnitRange(corner)) throw KvError(eInvalidInput);
  requireOpenForWrite();
  KvDbViewportTableRecordImpl::of(this)->lowerLeft = corner;
}

KvGePoint2d KvDbViewportTableRecord::fetchUpperRightCorner() const {
  requireOpenForRead();
  return KvDbViewportTableRecordImpl::of(this)->upperRight;
}

void KvDbViewportTableRecord::putUpperRightCorner(const KvGePoint2d& corner) {
  if (!inUnitRange(corner)) throw KvError(eInvalidInput);
  requireOpenForWrite();
  KvDbViewportTableRecordImpl::of(this)->upperRight = corner;
}

bool KvDbViewportTableRecord::fetchUcsFollow() const {
  requireOpenForRead();
  return (viewImpl()->viewModeFlags & KvViewMode::kUcsFollow) != 0;
}

void KvDbViewportTableRecord::putUcsFollow(bool on) {
  requireOpenForWrite();
  uint8_t& flags = viewImpl()->viewModeFlags;
  flags = on ? uint8_t(flags | KvViewMode::kUcsFollow) : uint8_t(flags & ~KvViewMode::kUcsFollow);
}

void KvDbViewportTableRecord::applyNewDrawingDefaults(KvDbViewportTableRecord* record,
                                                      bool metric) {
  record->requireOpenForWrite();
  KvDbViewportTableRecordImpl* r = KvDbViewportTableRecordImpl::of(record);
  r->upperRight = KvGePoint2d(1.0, 1.0);
  r->snapIsoPair = 0;
  r->snapAngle = 0.0;
  r->group68 = 0;
  r->fastZoom = r->iconOn = r->iconAtOrigin = true;
  r->snapOn = r->isometricSnap = r->ucsPerViewport = false;
  r->lensLength = 50.0;
  r->ucsSaved_ = true;
  r->circleSides = 100;
  r->ucsXAxis = KvGeVector3d(1.0, 0.0, 0.0);
  r->ucsYAxis = KvGeVector3d(0.0, 1.0, 0.0);
  r->target = KvGePoint3d();
  r->viewDirection = KvGeVector3d(0.0, 0.0, 1.0);
  if (metric) {
    r->viewCenter = KvGePoint2d(344.1869158878504, 148.5);
    r->snapIncrements = r->gridIncrements = KvGePoint2d(10.0, 10.0);
    r->viewHeight = 297.0;
  } else {
    r->viewCenter = KvGePoint2d(kImperialCenterX, 4.5);
    r->snapIncrements = r->gridIncrements = KvGePoint2d(0.5, 0.5);
    r->viewHeight = 9.0;
  }
  r->viewWidth_ = r->viewHeight / kNewDrawingAspect;
  r->ambientLightColor.setIndexColor(250);
}

void KvDbViewportTableRecord::checkCorners(KvDbViewportTableRecord* record, KvDbFiler* filer) {
  KvDbViewportTableRecordImpl* r = KvDbViewportTableRecordImpl::of(record);
  if (r->cornersValid()) return;
  if (KvAuditInfo* audit = filer ? filer->auditInfo() : nullptr) {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printError(record,
                      kvdbMessageText(record, kMsgCorners, r->lowerLeft.x, r->lowerLeft.y,
                                      r->upperRight.x, r->upperRight.y),
                      kvdbMessageText(record, kMsgNotWithinScreen),
                      kvdbMessageText(record, kMsgSetToScreen));
  }
  r->lowerLeft = KvGePoint2d(0.0, 0.0);
  r->upperRight = KvGePoint2d(1.0, 1.0);
}
