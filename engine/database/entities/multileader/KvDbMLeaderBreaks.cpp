// The multileader's leader lines as the break recompute reads them, the gaps it stores back, and
// the entry that runs the recompute extension.
#include "KvDbMLeader.h"

#include <cmath>

#include "KvDbBlockReference.h"
#include "KvDbBreakData.h"
#include "KvDbMLeaderLayout.h"
#include "KvDbMLeaderRayIntersection.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMText.h"
#include "KvGeExtents3d.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderRecomputePE.h"
#include "KvError.h"
#include "KvRxDynamicLinker.h"

namespace {

// The module that attaches the recompute extension; named here because it builds on this
// library, not the other way round.
constexpr const KvChar* kRecomputeModuleName = u"RecomputeDimBlock";

// The finders hand out writable elements: the arrays share their buffers until written.
MLeaderRoot* rootWithIndex(KvDbMLeaderAnnotContextImpl& context, int32_t rootIndex) {
  for (int32_t r = 0; r < context.leaderRoots.length(); ++r)
    if (context.leaderRoots[r].rootIndex == rootIndex) return &context.leaderRoots.writableAt(r);
  return nullptr;
}

MLeaderLine* lineWithIndex(KvDbMLeaderAnnotContextImpl& context, int32_t lineIndex,
                           MLeaderRoot** owner = nullptr) {
  for (int32_t r = 0; r < context.leaderRoots.length(); ++r) {
    const MLeaderRoot& root = context.leaderRoots[r];
    for (int32_t l = 0; l < root.lines.length(); ++l) {
      if (root.lines[l].lineIndex != lineIndex) continue;
      MLeaderRoot& writable = context.leaderRoots.writableAt(r);
      if (owner) *owner = &writable;
      return &writable.lines.writableAt(l);
    }
  }
  return nullptr;
}

int32_t vertexCountOf(const MLeaderRoot& root, const MLeaderLine& line) {
  return line.vertices.length() + (root.connectionPointSet ? 1 : 0);
}

}  // namespace

KvDbObjectId KvDbMLeader::mleaderStyleId() const {
  requireOpenForRead();
  return mleaderImpl()->styleId;
}

void KvDbMLeader::leaderRootIndexes(KvArray<int32_t>& indexes) const {
  requireOpenForRead();
  indexes.clear();
  for (const MLeaderRoot& root : mleaderImpl()->contextInUse().leaderRoots)
    indexes.pushBack(root.rootIndex);
}

void KvDbMLeader::leaderLineIndexesOf(int32_t rootIndex, KvArray<int32_t>& indexes) const {
  requireOpenForRead();
  indexes.clear();
  const MLeaderRoot* root = rootWithIndex(mleaderImpl()->contextInUse(), rootIndex);
  if (!root) throw KvError(eInvalidIndex);
  for (const MLeaderLine& line : root->lines)
    indexes.pushBack(line.lineIndex);
}

KvResult KvDbMLeader::leaderLineVertexCount(int32_t lineIndex, int32_t& count) const {
  requireOpenForRead();
  MLeaderRoot* root = nullptr;
  const MLeaderLine* line = lineWithIndex(mleaderImpl()->contextInUse(), lineIndex, &root);
  if (!line) return eInvalidIndex;
  count = vertexCountOf(*root, *line);
  return eOk;
}

void KvDbMLeader::leaderLineVertexAt(int32_t lineIndex, int32_t vertex, KvGePoint3d& point) const {
  requireOpenForRead();
  MLeaderRoot* root = nullptr;
  const MLeaderLine* line = lineWithIndex(mleaderImpl()->contextInUse(), lineIndex, &root);
  if (!line || vertex < 0 || vertex >= vertexCountOf(*root, *line)) throw KvError(eInvalidIndex);
  point = vertex < line->vertices.length() ? line->vertices[vertex] : root->connectionPoint;
}

void KvDbMLeader::rootDoglegDirection(int32_t rootIndex, KvGeVector3d& direction) const {
  requireOpenForRead();
  const MLeaderRoot* root = rootWithIndex(mleaderImpl()->contextInUse(), rootIndex);
  if (!root) throw KvError(eInvalidIndex);
  direction = root->doglegDirection;
}

KvResult KvDbMLeader::contentPointFacing(const KvGeVector3d& direction, KvGePoint3d& point) const {
  requireOpenForRead();
  const double length = direction.length();
  if (!(length > 1e-12)) return eInvalidInput;
  KvDbMLeaderImpl* impl = mleaderImpl();
  KvDbMLeaderAnnotContextImpl& context = impl->contextInUse();
  if (!context.content && !context.hasTextContent && !context.hasBlockContent)
    return eNotApplicable;
  const KvGeVector3d along = direction * (1.0 / length);
  for (const MLeaderRoot& root : context.leaderRoots) {
    if (!root.connectionPointSet) continue;
    const double dogleg = root.doglegDirection.length();
    if (dogleg <= 1e-12) continue;
    // The dogleg runs against the arriving leader: from the connection point to the content.
    if (root.doglegDirection.dotProduct(along) / dogleg > -1.0 + 1e-9) continue;
    const bool drawn = impl->doglegEnabled && impl->textAttachmentDirection == 0;
    point = drawn ? root.connectionPoint + root.doglegDirection * (root.doglegLength / dogleg)
                  : root.connectionPoint;
    return eOk;
  }
  return eNotApplicable;
}

void KvDbMLeader::collectRootIndexes(KvArray<int32_t>& indexes) const {
  leaderRootIndexes(indexes);
}

void KvDbMLeader::collectLeaderLineIndexes(int32_t rootIndex, KvArray<int32_t>& indexes) const {
  requireOpenForRead();
  indexes.clear();
  if (const MLeaderRoot* root = rootWithIndex(mleaderImpl()->contextInUse(), rootIndex))
    for (const MLeaderLine& line : root->lines)
      indexes.pushBack(line.lineIndex);
}

KvGePoint3d KvDbMLeaderImpl::connectionEndOf(const KvDbMLeaderAnnotContextImpl& context,
                                             const MLeaderRoot& root,
                                             const MLeaderLine& line) const {
  if (!root.connectionPointSet && !line.vertices.isEmpty()) return line.vertices.last();
  KvGePoint3d end = root.connectionPoint;
  if (!isLandingDrawn(root, &line, context) && textAttachmentDirection != 1)
    end += root.doglegDirection * root.doglegLength;
  return end;
}

void KvDbMLeader::leaderLineVertex(int32_t lineIndex, int32_t vertex, KvGePoint3d& point) const {
  requireOpenForRead();
  KvDbMLeaderImpl* impl = mleaderImpl();
  KvDbMLeaderAnnotContextImpl& context = impl->contextInUse();
  MLeaderRoot* root = nullptr;
  const MLeaderLine* line = lineWithIndex(context, lineIndex, &root);
  if (!line || vertex < 0 || vertex >= vertexCountOf(*root, *line)) throw KvError(eInvalidIndex);
  point = vertex < line->vertices.length() ? line->vertices[vertex]
                                            : impl->connectionEndOf(context, *root, *line);
}

KvResult KvDbMLeader::leaderLineConnectionEnd(int32_t lineIndex, KvGePoint3d& point) const {
  requireOpenForRead();
  KvDbMLeaderImpl* impl = mleaderImpl();
  KvDbMLeaderAnnotContextImpl& context = impl->contextInUse();
  MLeaderRoot* root = nullptr;
  const MLeaderLine* line = lineWithIndex(context, lineIndex, &root);
  if (!line) return eInvalidIndex;
  point = impl->connectionEndOf(context, *root, *line);
  return eOk;
}

KvResult KvDbMLeader::putLeaderLineBreaks(int32_t lineIndex,
                                          const KvArray<MLeaderLineBreak, KvObjectsAllocator>& breaks) {
  requireOpenForWrite();
  MLeaderLine* line = lineWithIndex(mleaderImpl()->contextInUse(), lineIndex);
  if (!line) return eInvalidIndex;
  for (const MLeaderLineBreak& b : breaks)
    if (b.segmentIndex < 0 || b.segmentIndex > line->vertices.length() - 1 ||
        b.starts.length() != b.ends.length())
      return eInvalidInput;
  if (breaks.length() == 1 && breaks[0].starts.isEmpty())
    line->breaks.clear();
  else
    line->breaks = breaks;
  return eOk;
}

KvResult KvDbMLeader::putRootBreaks(int32_t rootIndex, const KvArray<KvGePoint3d>& starts,
                                    const KvArray<KvGePoint3d>& ends) {
  return storeDoglegBreaks(rootIndex, starts, ends);
}

void KvDbMLeaderImpl::contentSpan(const KvDbMLeader* leader,
                                  const KvDbMLeaderAnnotContextImpl& c, KvGePoint3d& first,
                                  KvGePoint3d& second) const {
  first = second = c.planeOrigin;
  if (contentType == 1 && c.blockContent()) {
    KvDbMLeaderStylePtr style;
    KvDbObjectPtr object;
    if (!styleId.isNull() && styleId.openCore(object, KvDb::openForReading) == eOk) {
      style = KvDbMLeaderStyle::query(object.get());
      if (!style) throw KvError(eNotThatKindOfClass);
    }
    const KvSmartPtr<KvDbBlockReference> reference = blockContentReference(c, style.get());
    if (!reference) return;
    KvGeExtents3d box;
    const KvGePoint3d from =
        c.blockConnectionType == 0 && reference->geometricExtents(box) == eOk && box.isValidExtents()
            ? box.minPoint + (box.maxPoint - box.minPoint) * 0.5
            : c.blockContent()->location;
    first = kvdbFarthestRayIntersection(reference.get(), from, c.planeXAxis);
    second = kvdbFarthestRayIntersection(reference.get(), from, -c.planeXAxis);
    return;
  }
  const MLContent_Text* text = contentType == 2 ? c.textContent() : nullptr;
  const KvSmartPtr<KvDbMText> mtext = text ? mtextContentEntity(nullptr, c, false) : nullptr;
  if (mtext && !c.leaderRoots.isEmpty() && c.leaderRoots[0].connectionPointSet &&
      std::fabs(mtext->fetchActualWidth()) > 1e-10) {
    const double w = mtext->fetchActualWidth();
    const bool reversed = (text->alignment & 2) != 0;
    KvGeVector3d axis = text->direction.isNotLongerThan(1e-10) ? KvGeVector3d(1.0, 0.0, 0.0)
                                                               : text->direction.unitCopy();
    if (reversed) axis = -axis;
    first = second = text->location;
    if (c.textAlignmentType == 1) first = second = text->location - axis * (w / 2.0);
    const double g = landingEnabled ? c.landingGap : 0.0;
    first = first - axis * g;
    second += axis * (g + w);
    if (textAttachmentDirection == 0) {
      const KvGeVector3d up =
          mtext->fetchNormal().cross(mtext->fetchDirection()).isNotLongerThan(1e-10)
              ? KvGeVector3d(0.0, 1.0, 0.0)
              : mtext->fetchNormal().cross(mtext->fetchDirection()).unitCopy();
      KvGeVector3d a, b;
      kvdbMLeaderTextAttachmentOffset(a, up, mtext.get(),
                                      reversed ? c.textRightAttachment : c.textLeftAttachment,
                                      false, false, false);
      kvdbMLeaderTextAttachmentOffset(b, up, mtext.get(),
                                      reversed ? c.textLeftAttachment : c.textRightAttachment,
                                      false, false, false);
      first += a;
      second += b;
    }
    return;
  }
  if (c.leaderRoots.isEmpty()) return;
  const MLeaderRoot& root = c.leaderRoots[0];
  KvGePoint3d p = root.connectionPoint;
  KvGe::ErrorCondition status;
  const bool caseA = root.connectionPointSet && mtext &&
                     std::fabs(mtext->fetchActualWidth()) <= 1e-10 &&
                     c.plane.unitNormal().parallelWithin(KvGeVector3d(0.0, 0.0, 1.0),
                                                         kvgeDefaultTolerance, status);
  if ((!root.connectionPointSet || caseA) && !root.lines.isEmpty() &&
      !root.lines[0].vertices.isEmpty())
    p = root.lines[0].vertices.last();
  p += root.doglegDirection * (caseA ? c.landingGap + root.doglegLength : root.doglegLength);
  first = second = p;
}

KvResult KvDbMLeader::contentEdgePoint(const KvGeVector3d& direction, KvGePoint3d& point) const {
  requireOpenForRead();
  if (direction.isNotLongerThan(kvgeDefaultTolerance.equalVector)) return eInvalidInput;
  KvDbMLeaderImpl* impl = mleaderImpl();
  const KvDbMLeaderAnnotContextImpl& c = impl->contextInUse();
  bool anything = false;
  for (const MLeaderRoot& root : c.leaderRoots) {
    if (root.connectionPointSet) anything = true;
    for (const MLeaderLine& line : root.lines)
      if (!line.vertices.isEmpty()) anything = true;
  }
  if (!anything) {
    const MLContent_Block* block = c.blockContent();
    const bool content = (block && !block->blockRecordId.isNull()) ||
                         (c.textContent() && c.hasTextContent);
    if (!(c.contentType == 1 && (!c.leaderRoots.isEmpty() || content))) {
      point = KvGePoint3d();
      return eInvalidContext;
    }
  }
  KvGePoint3d first, second;
  impl->contentSpan(this, c, first, second);
  const KvGeVector3d d = second - first;
  KvGe::ErrorCondition status;
  if (d.dotProduct(direction) <= 0.0)
    point = first;
  else if (!direction.parallelWithin(d, kvgeDefaultTolerance, status))
    point = second;
  else
    point = first + direction.unitCopy() * d.length();
  return eOk;
}

KvResult KvDbMLeader::storeLeaderLineBreaks(int32_t lineIndex,
                                            const KvArray<KvMLeaderSegmentBreaks>& records) {
  requireOpenForWrite();
  MLeaderRoot* root = nullptr;
  MLeaderLine* line = lineWithIndex(mleaderImpl()->contextInUse(), lineIndex, &root);
  if (!line) return eInvalidIndex;
  const int32_t segments = vertexCountOf(*root, *line) - 1;
  for (const KvMLeaderSegmentBreaks& record : records)
    if (record.segmentIndex < 0 || record.segmentIndex >= segments ||
        record.gapStarts.length() != record.gapEnds.length())
      return eInvalidInput;
  line->breaks.clear();
  if (records.length() == 1 && records[0].gapStarts.isEmpty()) return eOk;
  for (const KvMLeaderSegmentBreaks& record : records) {
    MLeaderLineBreak stored;
    stored.segmentIndex = record.segmentIndex;
    stored.starts = record.gapStarts;
    stored.ends = record.gapEnds;
    line->breaks.pushBack(stored);
  }
  return eOk;
}

KvResult KvDbMLeader::storeDoglegBreaks(int32_t rootIndex, const KvArray<KvGePoint3d>& starts,
                                        const KvArray<KvGePoint3d>& ends) {
  requireOpenForWrite();
  MLeaderRoot* root = rootWithIndex(mleaderImpl()->contextInUse(), rootIndex);
  if (!root) return eInvalidIndex;
  if (starts.length() != ends.length()) return eInvalidInput;
  root->breakStarts = starts;
  root->breakEnds = ends;
  return eOk;
}

KvResult KvDbMLeader::leaderLineBreaks(int32_t lineIndex,
                                       KvArray<KvMLeaderSegmentBreaks>& records) const {
  requireOpenForRead();
  records.clear();
  const MLeaderLine* line = lineWithIndex(mleaderImpl()->contextInUse(), lineIndex);
  if (!line) return eInvalidIndex;
  for (const MLeaderLineBreak& stored : line->breaks) {
    KvMLeaderSegmentBreaks record;
    record.segmentIndex = stored.segmentIndex;
    record.gapStarts = stored.starts;
    record.gapEnds = stored.ends;
    records.pushBack(record);
  }
  return eOk;
}

KvResult KvDbMLeader::recomputeBreaks() {
  if (!kvdbBreakDataOf(this)) return eNotApplicable;
  KvSmartPtr<KvDbMLeaderRecomputePE> extension = KvDbMLeaderRecomputePE::extensionOf(this);
  if (!extension) {
    // Quietly: a program without the module keeps the stored breaks.
    try {
      kvrxLoadModuleByName(KvString(kRecomputeModuleName));
    } catch (const KvError&) {
    }
    extension = KvDbMLeaderRecomputePE::extensionOf(this);
  }
  if (!extension) return eTxError;
  return extension->recomputeMLeader(this);
}
