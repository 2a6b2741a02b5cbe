// The leader's audit, its conversions for older files and its Release 12 replacement.
#include <cmath>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbArrowheads.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDimOverrides.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbLeader.h"
#include "KvDbLeaderImpl.h"
#include "KvDbLine.h"
#include "KvDbMessageText.h"
#include "KvDbObjectImpl.h"
#include "KvDbSaveReplacement.h"
#include "KvDbSolid.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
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

// DSTYLE codes: the leader's arrow block, the block name Release 13 and 14 keep instead (6
// when DIMSAH is on, else 5), and DIMBLK.
constexpr int16_t kDimldrblkCode = 341;
constexpr int16_t kArrowNameCode = 5;
constexpr int16_t kArrowNameSahCode = 6;
constexpr int16_t kDimblkCode = 342;
constexpr int32_t kXdString = 1000;

constexpr double kZero = 1e-10;
// The closed filled arrow: a triangle with its tip at the first vertex, one arrow size long and
// a third of it wide.
constexpr double kArrowHalfWidth = 0.16666666666666666;
constexpr int32_t kSplineSegments = 64;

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
  if (version > KvDb::kDwgAC1014 || version < KvDb::kDwgAC1012 || !database_) return;
  KvDbLeader* leader = static_cast<KvDbLeader*>(self);
  if (KvDbDimOverrides::overrideItem(*self, kDimldrblkCode)) return;
  const KvResBufPtr name =
      KvDbDimOverrides::overrideItem(*self, leader->dimsah() ? kArrowNameSahCode : kArrowNameCode);
  if (!name || name->groupCode() != kXdString) return;
  const KvDbObjectId block = kvdbArrowBlockId(name->stringValue(), database_);
  self->requireOpenForWrite(false, true);
  leader->setDimldrblk(block);
  clearState(KvDbObjectState::kModified);
}

// --- the Release 12 replacement
// -------------------------------------------------------------------

namespace {

// The points the leader is drawn through: its vertices with the hook point before the last one.
std::vector<KvGePoint3d> drawnPoints(const KvDbLeaderImpl& impl, double arrowSize) {
  const KvDbLeaderGeometry& geometry = impl.currentGeometry();
  std::vector<KvGePoint3d> points(geometry.vertices.begin(), geometry.vertices.end());
  if (impl.hasHookLine_ && points.size() >= 2) {
    const KvGePoint3d last = points.back();
    const double side = geometry.hookLineOnXDirection ? arrowSize : -arrowSize;
    points.back() = last + geometry.xDirection * side;
    points.push_back(last);
  }
  return points;
}

KvDbEntityPtr lineOf(const KvGePoint3d& from, const KvGePoint3d& to, const KvCmColor& color,
                     int32_t lineWeight) {
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  line->putStartPoint(from);
  line->putEndPoint(to);
  line->setColorValue(color);
  line->putLineWeight(lineWeight);
  return KvDbEntityPtr(line.get());
}

}  // namespace

void KvDbLeader::replacementForSave(KvDb::DwgVersion version, int32_t maintenanceRelease,
                                    KvSmartPtr<KvDbObject>& replacement,
                                    KvDbObjectId& replacementId, bool& keepData) const {
  KvDbCurve::replacementForSave(version, maintenanceRelease, replacement, replacementId, keepData);
  if (version >= KvDb::kDwgAC1012) return;
  const KvDbLeaderImpl* impl = leaderImpl();
  if (!impl->database_ || int32_t(impl->currentGeometry().vertices.size()) < 2) return;
  double scale = dimscale();
  if (std::fabs(scale) <= kZero) scale = 1.0;
  const double size = dimasz() * scale;
  std::vector<KvGePoint3d> points = drawnPoints(*impl, size);

  // Lines take DIMCLRD, or the by-block colour index the leader keeps for a ByBlock DIMCLRD.
  KvCmColor color = dimclrd();
  if (color.followsBlock() && impl->byBlockColor_ != -1) color.setIndexColor(impl->byBlockColor_);
  const int32_t lineWeight = dimlwd();
  std::vector<KvDbEntityPtr> pieces;

  const KvGeVector3d tip = points[0] - points[1];
  if (impl->arrowhead_ && std::fabs(size) > kZero && tip.length() >= 2 * size) {
    KvGeVector3d normal = impl->normal_;
    const KvGeVector3d along = tip.unitCopy();
    const KvDbObjectId block = dimldrblk();
    const KvDbObjectPtr opened = block.isNull() ? KvDbObjectPtr() : block.open();
    if (KvDbBlockTableRecord::query(opened.get())) {
      const KvSmartPtr<KvDbBlockReference> arrow = KvDbBlockReference::createInstance();
      const KvGeVector3d xAxis = KvGeMatrix3d::ocsToWcsMatrix(normal).axisX();
      arrow->putBlockRecordId(block);
      arrow->putNormal(normal);
      arrow->putPosition(points[0]);
      arrow->putScaleFactors(size, size, size);
      arrow->putRotation(xAxis.angleAroundReference(along, normal));
      arrow->setColorValue(color);
      pieces.push_back(KvDbEntityPtr(arrow.get()));
    } else {
      const KvGeVector3d side = normal.cross(along) * (size * kArrowHalfWidth);
      const KvGePoint3d back = points[0] - along * size;
      const KvSmartPtr<KvDbSolid> arrow = KvDbSolid::createInstance();
      arrow->putNormal(normal);
      arrow->putPointAt(0, points[0]);
      arrow->putPointAt(1, back + side);
      arrow->putPointAt(2, back - side);
      arrow->putPointAt(3, back - side);
      arrow->setColorValue(color);
      pieces.push_back(KvDbEntityPtr(arrow.get()));
    }
    const KvString arrowName = kvdbArrowBlockName(block);
    if (block.isNull() || !kvdbArrowKeepsLineLength(arrowName))
      points[0] = points[0] - along * size;
  }

  const size_t pathEnd = impl->currentGeometry().vertices.size();
  if (impl->splined_) {
    // The hook line stays straight; the path up to it becomes lines along the spline.
    for (size_t i = pathEnd; i < points.size(); ++i)
      pieces.push_back(lineOf(points[i - 1], points[i], color, lineWeight));
    const std::vector<KvGePoint3d> path(points.begin(), points.begin() + std::ptrdiff_t(pathEnd));
    KvGeNurbCurve3d curve;
    if (kvdbLeaderSpline(*this, path, curve)) {
      const double start = curve.startParam();
      const double end = curve.endParam();
      KvGePoint3d previous = path.front();
      for (int32_t k = 1; k <= kSplineSegments; ++k) {
        const KvGePoint3d next = curve.evalPoint(start + (end - start) * k / kSplineSegments);
        pieces.push_back(lineOf(previous, next, color, lineWeight));
        previous = next;
      }
    }
  } else {
    for (size_t i = 1; i < points.size(); ++i)
      pieces.push_back(lineOf(points[i - 1], points[i], color, lineWeight));
  }
  const KvSmartPtr<KvDbBlockReference> insert = kvdbInsertOfNewBlock(*this, pieces);
  if (!insert) return;
  replacement = KvSmartPtr<KvDbObject>(insert.get());
  keepData = false;
}
