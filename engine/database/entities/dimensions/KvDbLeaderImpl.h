// The data of a leader; shared by its operations, its filing and its conversions.
#ifndef KV_DB_LEADER_IMPL_H
#define KV_DB_LEADER_IMPL_H

#include <cstdint>
#include <vector>

#include "KvDbDimStyleRef.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvDbDwgFiler;
class KvDbLeader;

// The geometry of the leader as drawn at one scale. The leader keeps its own; files carry it.
struct KvDbLeaderGeometry {
  // First vertex at the arrowhead.
  std::vector<KvGePoint3d> vertices;
  // The last vertex less the annotation's placement point.
  KvGeVector3d annotationOffset;
  // The last vertex less a block reference annotation's insertion point.
  KvGeVector3d blockOffset;
  // The annotation's horizontal direction.
  KvGeVector3d xDirection{1.0, 0.0, 0.0};
  // The side along the x direction on which the hook line lies.
  bool hookLineOnXDirection = true;
};

class KvDbLeaderImpl : public DimStyleRef<KvDbEntityImpl> {
 public:
  // Leaders keep representations per annotation scale.
  KvDbLeaderImpl() { createContextDataManager(); }
  static KvDbLeaderImpl* of(const KvDbLeader* leader);

  // The geometry the operations work on: the representation of the current annotation scale
  // when the leader has one that is not its default, else the leader's own. The reference lives
  // as long as the representation stays attached.
  KvDbLeaderGeometry& currentGeometry();
  const KvDbLeaderGeometry& currentGeometry() const;
  // An annotative leader's default representation takes a copy of the leader's own geometry,
  // so the two never tell different stories, and the representations are stored again; nothing
  // for a leader without representations.
  void syncDefaultContextData(KvDbObject* self);

  // Set exactly when the annotation is an MText or a frame, the path is straight, has two
  // vertices or more, and its last segment leaves the x direction by 15 to 165 degrees.
  void updateHookLineFlag(const KvDbLeaderGeometry& geometry);
  // The point moved along the normal into the leader's plane.
  KvGePoint3d projectOnPlane(const KvGePoint3d& point) const;
  // The leader's fields of the DWG record, after the entity's.
  void readDwgData(KvDbLeader& self, KvDbDwgFiler& filer);
  void writeDwgData(const KvDbLeader& self, KvDbDwgFiler& filer) const;

  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Release 13 and 14 keep the arrow block's name in the DSTYLE list (code 5, or 6 with DIMSAH);
  // loading such a file turns the name back into the DIMLDRBLK override.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // The text height and width from the annotation as it lays out now: an MText's actual size,
  // a frame's box; zero for a block reference or no annotation. An annotation that does not
  // open, or is of another class, leaves them.
  void upgradeTextSize(int32_t format, KvDb::DwgVersion version);

  double textHeight_ = 0.0;
  double textWidth_ = 0.0;
  int16_t byBlockColor_ = -1;
  KvDbObjectId annotationId_;
  KvGePoint3d planeOrigin_;
  KvGeVector3d normal_{0.0, 0.0, 1.0};
  uint8_t annotationType_ = 3;
  bool splined_ = false;
  bool arrowhead_ = true;
  bool hasHookLine_ = false;
  KvDbLeaderGeometry geometry_;
};

#endif  // KV_DB_LEADER_IMPL_H
