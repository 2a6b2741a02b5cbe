// The multileader's leader lines as the break recompute reads them, the gaps it stores back, and
// the entry that runs the recompute extension.
#include "KvDbMLeader.h"

#include "KvDbBreakData.h"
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
