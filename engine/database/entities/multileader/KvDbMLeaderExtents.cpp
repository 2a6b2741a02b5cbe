// The box a multileader covers, from its data rather than from a drawing: the content (a block
// reference or an MText built for the query), the leader lines with their start on the dogleg,
// and the arrowheads as the drawing places them.
#include <cmath>

#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMText.h"
#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"

namespace {

constexpr double kTiny = 1e-10;

// An id that does not open counts as no style; one of another class is raised.
KvDbMLeaderStylePtr openStyle(KvDbObjectId id) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, KvDb::openForReading) != eOk) return {};
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::query(object.get());
  if (!style) throw KvError(eNotThatKindOfClass);
  return style;
}

// The box joined with its copies moved by v and by -v.
void widenBy(KvGeExtents3d& box, const KvGeVector3d& v) {
  const KvGeExtents3d original = box;
  box.includeExtents(KvGeExtents3d(original.minPoint + v, original.maxPoint + v));
  box.includeExtents(KvGeExtents3d(original.minPoint + -v, original.maxPoint + -v));
}

KvGeExtents3d referenceExtents(const KvDbBlockReference& reference) {
  KvGeExtents3d box;
  if (reference.geometricExtents(box) != eOk || !box.isValidExtents()) return {};
  return box;
}

}  // namespace

KvResult KvDbMLeaderImpl::contentExtents(const KvDbMLeader* leader,
                                         const KvDbMLeaderAnnotContextImpl& context,
                                         KvGeExtents3d& box) const {
  box = KvGeExtents3d();
  const int16_t kind = contextData.contentType;
  if (kind == 1) {
    if (!context.blockContent()) return eNotApplicable;
    if (context.blockContent()->blockRecordId.isNull()) return eOk;
    const KvDbMLeaderStylePtr style = openStyle(styleId);
    // The block reference as drawn, with the drawing's scale and rotation rules (the overall
    // scale included), so that the box covers what the drawing shows.
    if (const KvSmartPtr<KvDbBlockReference> reference = blockContentReference(context, style.get()))
      box = referenceExtents(*reference);
    return eOk;
  }
  if (kind == 2 && context.contentType == 2 && context.textContent()) {
    const KvSmartPtr<KvDbMText> mtext = leader->fetchMText();
    if (!mtext) return eOk;
    if (mtext->fetchContents().isEmpty() && context.leaderRoots.isEmpty()) return eOk;
    KvGeExtents3d text;
    if (mtext->geometricExtents(text) != eOk || !text.isValidExtents()) return eOk;
    box = text;
    const KvGeVector3d v = mtext->fetchDirection().unitCopy() * context.landingGap;
    widenBy(box, v);
    if (textAttachmentDirection == 1) {
      const KvGeVector3d across = v.cross(mtext->fetchNormal());
      box.includeExtents(KvGeExtents3d(box.minPoint + across, box.maxPoint + across));
    }
    return eOk;
  }
  if (kind == 0 || kind == 2) {
    KvGePoint3d point;
    if (contentReferencePoint(leader, context, point)) box.include(point);
  }
  return eOk;
}

bool KvDbMLeaderImpl::contentReferencePoint(const KvDbMLeader* leader,
                                            const KvDbMLeaderAnnotContextImpl& context,
                                            KvGePoint3d& point) const {
  if (context.contentType == 1 && context.blockContent()) {
    const KvGeExtents3d box = blockContentExtents(context);
    if (!box.isValidExtents()) return false;
    point = box.minPoint + (box.maxPoint - box.minPoint) * 0.5;
    return true;
  }
  if (context.contentType == 2 && context.textContent() && !context.textContent()->text.isEmpty()) {
    const KvSmartPtr<KvDbMText> mtext = mtextContentEntity(leader, context, false);
    if (mtext) {
      point = context.textContent()->location +
              mtext->fetchDirection().unitCopy() * (mtext->fetchActualWidth() / 2.0);
      return true;
    }
  }
  if (context.leaderRoots.isEmpty()) return false;
  const MLeaderRoot& first = context.leaderRoots.first();
  point = first.connectionPoint;
  if (context.contentType == 0) point += first.doglegDirection * first.doglegLength;
  return true;
}

KvGeExtents3d KvDbMLeaderImpl::blockContentExtents(
    const KvDbMLeaderAnnotContextImpl& context) const {
  const KvDbMLeaderStylePtr style = openStyle(styleId);
  const KvSmartPtr<KvDbBlockReference> reference = blockContentReference(context, style.get());
  if (!reference) return {};
  const KvGeExtents3d box = referenceExtents(*reference);
  if (box.isValidExtents()) return box;
  KvGeExtents3d position;
  position.include(reference->fetchPosition());
  return position;
}

void KvDbMLeaderImpl::addArrowheadExtents(const KvDbMLeaderAnnotContextImpl& context,
                                          const KvArray<KvGePoint3d>& points, int32_t lineIndex,
                                          KvGeExtents3d& box) const {
  const double s = context.arrowheadSize;
  if (std::fabs(s) <= kTiny || points.length() < 2) return;
  const KvGeVector3d n = context.plane.unitNormal();
  const KvGeVector3d d = points.first() - points.checkedAt(1);
  if (2.0 * s > d.length()) return;
  const KvGeMatrix3d ocs = KvGeMatrix3d::ocsToWcsMatrix(n);
  const KvGeVector3d axis = n.equalsComponentwiseByDefault(KvGeVector3d(0.0, 0.0, 1.0))
                                ? KvGeVector3d(1.0, 0.0, 0.0)
                                : KvGeMatrix3d::transformVector(ocs, KvGeVector3d(1.0, 0.0, 0.0));
  const double a = axis.angleAroundReference(d, n);
  const KvDbObjectId blockId = arrowheadBlockFor(legacyArrowheads, arrowheadId, lineIndex);
  KvDbObjectPtr object;
  if (!blockId.isNull() && blockId.openCore(object, KvDb::openForReading) == eOk &&
      KvDbBlockTableRecord::query(object.get())) {
    const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::createInstance();
    reference->putBlockRecordId(blockId);
    reference->putNormal(n);
    reference->putPosition(points.first());
    reference->putScaleFactors(s, s, s);
    reference->putRotation(a);
    const KvGeExtents3d arrow = referenceExtents(*reference);
    if (arrow.isValidExtents()) box.includeExtents(arrow);
    return;
  }
  const KvGeMatrix3d place = KvGeMatrix3d::translationMatrix(points.first().asVector()) *
                             KvGeMatrix3d::uniformScaleMatrix(s) * ocs *
                             KvGeMatrix3d::rotationMatrix(a, KvGeVector3d(0.0, 0.0, 1.0));
  for (const KvGePoint3d& p : {KvGePoint3d(-1.0, 1.0 / 6.0, 0.0), KvGePoint3d(0.0, 0.0, 0.0),
                               KvGePoint3d(-1.0, -1.0 / 6.0, 0.0)})
    box.include(place * p);
}

void KvDbMLeaderImpl::leaderExtents(const KvDbMLeaderAnnotContextImpl& context,
                                    KvGeExtents3d& box, bool arrowheads) const {
  for (const MLeaderRoot& root : context.leaderRoots) {
    const bool dogleg = doglegEnabled && root.attachmentDirection != 1 &&
                        root.doglegLength > 1e-8 && leaderType != 2;
    const KvGePoint3d start =
        dogleg ? root.connectionPoint : root.connectionPoint + root.doglegDirection * root.doglegLength;
    for (const MLeaderLine& line : root.lines) {
      box.include(start);
      for (const KvGePoint3d& v : line.vertices)
        box.include(v);
      if (arrowheads) {
        KvArray<KvGePoint3d> points = line.vertices;
        points.pushBack(start);
        addArrowheadExtents(context, points, line.lineIndex, box);
      }
    }
  }
  if (arrowheads && box.isValidExtents() && box.minPoint.isEqualTo(box.maxPoint) &&
      contextData.contentType == 0)
    box.include(context.contentBasePoint);
}

KvResult KvDbMLeader::geometricExtents(KvGeExtents3d& extents) const {
  requireOpenForRead();
  KvDbMLeaderImpl* impl = mleaderImpl();
  const KvDbMLeaderAnnotContextImpl& context = impl->contextInUse();
  KvGeExtents3d box;
  impl->contentExtents(this, context, box);
  impl->leaderExtents(context, box, true);
  extents = box;
  // An empty box is not an answer a caller may zoom to: it is named as such.
  return box.isValidExtents() ? eOk : eNullExtents;
}
