// The traits recorders of the metafiler: each keeps a snapshot of the traits last written into
// the metafile and writes only what changed, one small record per changed trait while few
// changed (at most 9), one full snapshot record otherwise. The sub-entity recorder's records
// replay into the traits of the playback context; the by-block recorder's into its own snapshot.
#ifndef KV_GI_TRAITS_RECORDER_H
#define KV_GI_TRAITS_RECORDER_H

#include <cstdint>
#include <memory>

#include "KvGeVector3d.h"
#include "KvGiDgLinetypeModifiers.h"
#include "KvGiHatchPattern.h"
#include "KvGiGeometryMetafile.h"
#include "KvGiMapper.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiSubEntityTraitsToData.h"

class KvGiEdgeData;
class KvGiFaceData;
class KvGiMetafiler;
class KvGiVertexData;

// The recorder's own numbering of the traits.
namespace KvGiTraitsRecorderBits {
inline constexpr uint32_t kTrueColor = 0x1;
inline constexpr uint32_t kFillType = 0x2;
inline constexpr uint32_t kLayer = 0x4;
inline constexpr uint32_t kLineType = 0x8;
inline constexpr uint32_t kLineWeight = 0x10;
inline constexpr uint32_t kPlotStyle = 0x20;
inline constexpr uint32_t kMaterial = 0x40;
inline constexpr uint32_t kMapper = 0x80;
inline constexpr uint32_t kVisualStyle = 0x100;
inline constexpr uint32_t kTransparency = 0x200;
inline constexpr uint32_t kDrawFlags = 0x400;
inline constexpr uint32_t kSelectionGeom = 0x800;
inline constexpr uint32_t kShadowFlags = 0x1000;
inline constexpr uint32_t kSectionable = 0x2000;
inline constexpr uint32_t kSelectionFlags = 0x4000;
inline constexpr uint32_t kFillPlane = 0x8000;
inline constexpr uint32_t kSecondaryColor = 0x10000;
inline constexpr uint32_t kLineStyleModifiers = 0x20000;
inline constexpr uint32_t kFill = 0x40000;
inline constexpr uint32_t kLockFlags = 0x80000;
inline constexpr uint32_t kAuxData = 0x100000;
}  // namespace KvGiTraitsRecorderBits

// A traits record that owns its mapper and modifiers copies and a duplicate of its fill.
class KvGiOwnedTraitsData {
 public:
  KvGiOwnedTraitsData() = default;
  KvGiOwnedTraitsData(const KvGiOwnedTraitsData& other) { assignDeep(other.data()); }
  KvGiOwnedTraitsData& operator=(const KvGiOwnedTraitsData&) = delete;

  const KvGiSubEntityTraitsData& data() const { return data_; }
  KvGiSubEntityTraitsData& data() { return data_; }
  // Frees the own copies, assigns every field, then takes fresh copies. A fill whose duplicate
  // is not a fill raises the not-that-kind-of-class error.
  void assignDeep(const KvGiSubEntityTraitsData& from);
  void setMapper(const KvGiMapper* mapper);
  void setModifiers(const KvGiDgLinetypeModifiers* modifiers);
  void setFill(KvGiFill* fill);

 private:
  KvGiSubEntityTraitsData data_;
  std::unique_ptr<KvGiMapper> mapper_;
  std::unique_ptr<KvGiDgLinetypeModifiers> modifiers_;
  KvSmartPtr<KvGiFill> fill_;
};

// The traits object over the by-block snapshot: the plain record adaptor, except that mapper and
// modifiers are held as copies and the fill as a duplicate.
// The owned record is a base made before the adaptor base that points at it.
struct KvGiOwnedTraitsHolder {
  KvGiOwnedTraitsData owned_;
};

class KvGiSubEntityTraitsForData : private KvGiOwnedTraitsHolder, public KvGiSubEntityTraitsToData {
 public:
  KvGiSubEntityTraitsForData() : KvGiSubEntityTraitsToData(owned_.data()) {}
  // A copy would point at the other's record.
  KvGiSubEntityTraitsForData(const KvGiSubEntityTraitsForData&) = delete;
  KvGiSubEntityTraitsForData& operator=(const KvGiSubEntityTraitsForData&) = delete;
  void assignMapper(const KvGiMapper* mapper) override { owned_.setMapper(mapper); }
  void assignLineStyleModifiers(const KvGiDgLinetypeModifiers* modifiers) override {
    owned_.setModifiers(modifiers);
  }
  void assignFill(KvGiFill* fill) override { owned_.setFill(fill); }
  KvGiOwnedTraitsData& owned() { return owned_; }
};

class KvGiTraitsRecorder : public KvRxObject {
 public:
  enum Kind { kSubEntity, kByBlock };

  bool enabled = true;
  bool hasSnapshot = false;
  uint32_t pendingMask = 0;
  KvGeVector3d fillPlane;
  bool fillPlaneValid = false;

  Kind kind() const { return kind_; }
  KvGiSubEntityTraitsForData& snapshot() { return snapshot_; }
  const KvGiSubEntityTraitsData& snapshotData() const { return snapshot_.data(); }

  // Writes the changes of data against the snapshot into the metafiler's metafile and answers
  // whether anything was written. traits are the drawing's live traits (null for the by-block
  // recorder); contextFlags those of the metafiler's conveyor context (0x800: linetype scale
  // from the live traits).
  bool record(KvGiMetafiler& metafiler, const KvGiSubEntityTraitsData& data,
              KvGiSubEntityTraits* traits, uint32_t contextFlags);
  // The recorder bits of the traits that a mesh's or shell's attribute arrays override, stored
  // as the pending mask and answered.
  uint32_t markDataOverrides(const KvGiEdgeData* edges, const KvGiFaceData* faces,
                             const KvGiVertexData* vertices);
  uint32_t changedTraits(const KvGiSubEntityTraitsData& data, KvGiSubEntityTraits* traits,
                         bool useLiveScale);
  // Stores the live traits' fill plane and answers true when it differs from the one stored.
  bool checkFillPlane(KvGiSubEntityTraits& traits);

 protected:
  explicit KvGiTraitsRecorder(Kind kind) : kind_(kind) {}

 private:
  void addFullSnapshot(KvGiMetafiler& metafiler, KvGiSubEntityTraits* traits,
                       uint32_t contextFlags);
  void copyIntoSnapshot(uint32_t bit, const KvGiSubEntityTraitsData& data, double lineTypeScale);

  Kind kind_;
  KvGiSubEntityTraitsForData snapshot_;
};

class KvGiTraitsRecorderForSubEntityTraits : public KvGiTraitsRecorder {
 public:
  KvGiTraitsRecorderForSubEntityTraits() : KvGiTraitsRecorder(kSubEntity) {}
};

class KvGiTraitsRecorderForByBlockTraits : public KvGiTraitsRecorder {
 public:
  KvGiTraitsRecorderForByBlockTraits() : KvGiTraitsRecorder(kByBlock) {}
};

// One changed trait (one recorder bit). The flushing form flushes the playback context's traits
// after setting them; by-block records set the by-block recorder's snapshot and never flush.
class RecTraitsSub : public KvGiGeometryMetafile::Record {
 public:
  RecTraitsSub(uint32_t bit, bool flushing, const KvGiSubEntityTraitsData& from,
               double lineTypeScale, const KvGeVector3d* fillPlane,
               KvGiTraitsRecorder* byBlockOwner);
  void play(KvGiConveyorGeometry& geometry, KvGiConveyorContext* context) const override;
  uint32_t bit() const { return bit_; }
  bool flushing() const { return flushing_; }

 private:
  uint32_t bit_;
  bool flushing_;
  KvGiOwnedTraitsData values_;
  KvGeVector3d plane_;
  bool hasPlane_ = false;
  KvSmartPtr<KvGiTraitsRecorder> byBlockOwner_;
};

// A full snapshot of the sub-entity traits.
class RecTraits : public KvGiGeometryMetafile::Record {
 public:
  explicit RecTraits(const KvGiSubEntityTraitsData& data) { values_.assignDeep(data); }
  void play(KvGiConveyorGeometry& geometry, KvGiConveyorContext* context) const override;
  uint64_t memoryUsage() const override { return 104; }
  const KvGiSubEntityTraitsData& data() const { return values_.data(); }
  KvGiSubEntityTraitsData& data() { return values_.data(); }

 private:
  KvGiOwnedTraitsData values_;
};

// A full snapshot of the by-block traits: replays into the snapshot of the recorder that made
// it, which it keeps alive with a counted reference.
class RecByLayerTraits : public KvGiGeometryMetafile::Record {
 public:
  RecByLayerTraits(KvGiTraitsRecorder& owner, const KvGiSubEntityTraitsData& data);
  void play(KvGiConveyorGeometry& geometry, KvGiConveyorContext* context) const override;

 private:
  KvSmartPtr<KvGiTraitsRecorder> owner_;
  KvGiOwnedTraitsData values_;
};

// The recorder's bit count.
int32_t kvgiPopCount(uint32_t mask);

#endif  // KV_GI_TRAITS_RECORDER_H
