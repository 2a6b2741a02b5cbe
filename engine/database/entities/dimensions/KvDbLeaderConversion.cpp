// The leader's audit, its conversions for older files and its Release 12 replacement.
#include <cmath>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbArrowheads.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbExplodeToBlockForSave.h"
#include "KvDbFcf.h"
#include "KvDbLeader.h"
#include "KvDbLeaderImpl.h"
#include "KvDbMText.h"
#include "KvDbMessageText.h"
#include "KvDbObjectImpl.h"
#include "KvResBuf.h"

namespace {

constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgDisparity = 550;
constexpr int32_t kMsgEnabledButNull = 703;
constexpr int32_t kMsgDisabledButSet = 704;
constexpr int32_t kMsgDisableAnnotation = 705;
constexpr int32_t kMsgSetToNull = 706;
constexpr int32_t kMsgAnnotationId = 707;
constexpr int32_t kMsgArrowBlock = 709;

// DSTYLE codes: the leader's arrow block and the block name Release 13 and 14 keep instead (6
// when DIMSAH is on, else 5).
constexpr int16_t kDimldrblkCode = 341;
constexpr int16_t kArrowNameCode = 5;
constexpr int16_t kArrowNameSahCode = 6;
constexpr int32_t kXdString = 1000;


void report(KvDbObject* self, KvAuditInfo& info, const KvString& value, int32_t validation,
            int32_t fix) {
  info.addErrorsFound(1);
  info.printError(self, value, kvdbMessageText(self, validation), kvdbMessageText(self, fix));
}

}  // namespace

void KvDbLeaderImpl::audit(KvDbObject* self, KvAuditInfo& info) {
  DimStyleRef<KvDbEntityImpl>::audit(self, info);
  if (self->isMarkedErased()) return;
  const bool fixing = info.isFixing();
  if (annotationType_ == KvDbLeader::kNone) {
    if (!annotationId_.isNull()) {
      report(self, info, kvdbMessageText(self, kMsgDisabledButSet), kMsgDisparity, kMsgSetToNull);
      if (fixing) {
        self->requireOpenForWrite();
        KvDbObjectPtr annotation;
        if (annotationId_.openCore(annotation, KvDb::openForWriting, true) == eOk)
          annotation->detachPersistentReactor(id_);
        annotationId_ = KvDbObjectId();
        info.addErrorsFixed(1);
      }
    }
  } else if (annotationId_.isNull()) {
    report(self, info, kvdbMessageText(self, kMsgEnabledButNull), kMsgDisparity,
           kMsgDisableAnnotation);
    if (fixing) {
      self->requireOpenForWrite();
      annotationType_ = KvDbLeader::kNone;
      info.addErrorsFixed(1);
    }
  } else {
    KvDbObjectPtr annotation;
    if (annotationId_.openCore(annotation, KvDb::openForReading) != eOk) {
      report(self, info,
             kvdbMessageText(self, kMsgAnnotationId, annotationId_.handleText().c_str()),
             kMsgInvalid, kMsgSetToNull);
      if (fixing) {
        self->requireOpenForWrite();
        annotationId_ = KvDbObjectId();
        annotationType_ = KvDbLeader::kNone;
        info.addErrorsFixed(1);
      }
    }
  }
  KvDbLeader* leader = static_cast<KvDbLeader*>(self);
  const KvDbObjectId arrow = leader->dimldrblk();
  if (arrow.isNull()) return;
  const KvDbObjectPtr block = arrow.openOrThrow();
  if (KvDbBlockTableRecord::query(block.get())) return;
  report(self, info, kvdbMessageText(self, kMsgArrowBlock), kMsgInvalid, kMsgSetToNull);
  if (!fixing) return;
  leader->setDimldrblk(KvDbObjectId());
  KvDbDimOverrides::setDimblk(*leader, KvDbObjectId(), true);
  info.addErrorsFixed(1);
}

void KvDbLeaderImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  if (KvDbStub* stub = id_.stub(); stub && stub->hasFlag(KvDbStubFlags::kConvertedForSave)) return;
  // Files carry the leader's own geometry; the default representation must say the same.
  syncDefaultContextData(self);
  KvDbEntityImpl::downgradeForSave(self, format, version);
  if (version < KvDb::kDwgAC1012 || version > KvDb::kDwgAC1014 || self->isMarkedErased()) return;
  KvDbLeader* leader = static_cast<KvDbLeader*>(self);
  KvString name = kvdbArrowBlockName(leader->dimldrblk());
  name.toUpper();
  self->requireOpenForWrite(false, true);
  KvDbDimOverrides::writeOverrideList(*self, leader->dimsah() ? kArrowNameSahCode : kArrowNameCode,
                                      KvResBuf::createWithString(kXdString, name));
  clearState(KvDbObjectState::kModified);
}

void KvDbLeaderImpl::upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbEntityImpl::upgradeAfterLoad(self, format, version);
  if (!database_) return;
  KvDbLeader* leader = static_cast<KvDbLeader*>(self);
  if (version <= KvDb::kDwgAC1014 && version >= KvDb::kDwgAC1012 &&
      !KvDbDimOverrides::overrideItem(*self, kDimldrblkCode)) {
    const KvResBufPtr name = KvDbDimOverrides::overrideItem(
        *self, leader->dimsah() ? kArrowNameSahCode : kArrowNameCode);
    if (name && name->groupCode() == kXdString) {
      const KvDbObjectId block = kvdbArrowBlockId(name->stringValue(), database_);
      self->requireOpenForWrite(false, true);
      leader->setDimldrblk(block);
      clearState(KvDbObjectState::kModified);
    }
  }
  upgradeTextSize(format, version);
}

void KvDbLeaderImpl::upgradeTextSize(int32_t format, KvDb::DwgVersion version) {
  KvDbObjectPtr annotation;
  if (annotationId_.isNull() || annotationId_.openCore(annotation, KvDb::openForReading) != eOk)
    return;
  // A recovering load mends the annotation before its size is trusted.
  if (KvDbAuditInfo* recover = kvdbRecoverAuditInfo(database_)) {
    annotation->upgradeToWrite();
    annotation->auditObject(*recover);
  }
  if (annotationType_ == KvDbLeader::kBlockReference || annotationType_ == KvDbLeader::kNone) {
    textHeight_ = textWidth_ = 0.0;
    return;
  }
  if (annotationType_ == KvDbLeader::kMText) {
    const KvSmartPtr<KvDbMText> text = KvDbMText::query(annotation.get());
    if (!text) return;
    // The text's own conversion may change what it lays out; it runs once per load.
    if (KvDbStub* stub = annotationId_.stub();
        stub && !stub->hasFlag(KvDbStubFlags::kConvertedAfterLoad)) {
      text->upgradeToWrite();
      text->finishLoading(format, version, nullptr);
    }
    textHeight_ = text->fetchActualHeight();
    textWidth_ = text->fetchActualWidth();
    return;
  }
  const KvSmartPtr<KvDbFcf> frame = KvDbFcf::query(annotation.get());
  if (!frame) return;
  KvArray<KvGePoint3d> corners;
  frame->boundingPoints(corners);
  if (corners.length() < 4) return;
  textHeight_ = corners[1].distanceTo(corners[0]);
  textWidth_ = corners[3].distanceTo(corners[0]);
}

// --- the Release 12 replacement
// -------------------------------------------------------------------

void KvDbLeader::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                                    KvSmartPtr<KvDbObject>& replacement,
                                    KvDbObjectId& replacementId, bool& keepData) const {
  KvDbCurve::replacementForSave(version, maintenanceRelease, replacement, replacementId, keepData);
  if (version >= KvDb::kDwgAC1012) return;
  const KvDbLeaderImpl* impl = leaderImpl();
  if (!impl->database_ || int32_t(impl->currentGeometry().vertices.size()) < 2) return;
  // The leader's drawing in Release 12 kinds: its lines (the spline path tessellated), the
  // arrowhead and the hook, in a block inserted where the leader stands.
  KvResult result = eOk;
  const KvDbObjectPtr pieces =
      kvdbExplodeToBlockForSave(&result, const_cast<KvDbLeader*>(this), version, false);
  if (result != eOk || !pieces) return;
  replacement = pieces;
  keepData = false;
}
