// A leader at one annotation scale: the geometry record the leader keeps for itself (vertices,
// horizontal direction, hookline side and the offsets of its last vertex).
#ifndef KV_DB_LEADER_OBJECT_CONTEXT_DATA_H
#define KV_DB_LEADER_OBJECT_CONTEXT_DATA_H

#include <vector>

#include "KvDbContextDataClass.h"
#include "KvDbLeaderImpl.h"

class KvDbLeaderObjectContextDataImpl : public KvDbAnnotScaleObjectContextDataImpl {
 public:
  KvDbLeaderObjectContextDataImpl();
  KvDbLeaderGeometry geometry;

  void copyOwnFields(const KvDbAnnotScaleObjectContextDataImpl& from) override;
};

class KvDbLeaderObjectContextData : public KvDbAnnotScaleObjectContextData {
  KV_DB_DECLARE_CONTEXT_DATA(KvDbLeaderObjectContextData)

  KvDbLeaderObjectContextData();

  // Always true.
  virtual bool appendVertex(const KvGePoint3d& vertex);
  virtual KvGeVector3d fetchAnnotationOffset() const;
  virtual KvGeVector3d fetchBlockOffset() const;
  virtual void removeAllVertices();
  // eInvalidInput, nothing written, without vertices.
  virtual KvResult fetchLastVertex(KvGePoint3d& vertex) const;
  virtual const std::vector<KvGePoint3d>& vertices() const;
  // eInvalidInput for an index outside the vertices.
  virtual KvGePoint3d fetchVertex(int32_t index) const;
  virtual bool fetchHooklineFlag() const;
  virtual KvGeVector3d fetchHorizontalDirection() const;
  virtual int32_t numVertices() const;
  // eInvalidIndex on an empty leader.
  virtual void removeLastVertex();
  virtual KvResult putAnnotationOffset(const KvGeVector3d& offset);
  virtual KvResult putBlockOffset(const KvGeVector3d& offset);
  virtual KvResult putVertices(const std::vector<KvGePoint3d>& vertices);
  virtual KvResult putHooklineFlag(bool flag);
  virtual KvResult putHorizontalDirection(const KvGeVector3d& direction);
  virtual void putVertex(int32_t index, const KvGePoint3d& vertex);

  // Also from a leader: its own geometry record.
  void assignFrom(const KvRxObject* source) override;
  // The vertex count comes from files; the vertices are read one by one, so a count larger
  // than the record ends the read with the stream's error, never a huge allocation.
  KvResult readDwgData(KvDbDwgFiler& filer) override;
  void writeDwgData(KvDbDwgFiler& filer) const override;
  // 70 count, 10 per vertex, 11, 290, 12, 13 after the 340, in the same section.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  KvDbLeaderObjectContextDataImpl* leaderDataImpl() const {
    return static_cast<KvDbLeaderObjectContextDataImpl*>(impl());
  }
};
using KvDbLeaderObjectContextDataPtr = KvSmartPtr<KvDbLeaderObjectContextData>;

#endif  // KV_DB_LEADER_OBJECT_CONTEXT_DATA_H
