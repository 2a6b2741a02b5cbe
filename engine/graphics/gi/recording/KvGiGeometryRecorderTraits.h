// A geometry recorder that a drawable can draw into directly: besides the primitives, every trait
// the drawable sets is written into the same stream, in order, and the replay reproduces trait
// changes and primitives exactly as they came.
#ifndef KV_GI_GEOMETRY_RECORDER_TRAITS_H
#define KV_GI_GEOMETRY_RECORDER_TRAITS_H

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "KvGiConveyorContext.h"
#include "KvGiDgLinetypeModifiers.h"
#include "KvGiExtAccumImpl.h"
#include "KvGiGeometryRecorder.h"
#include "KvGiMapper.h"
#include "KvGiRecordInput.h"

class KvGiFill;

// Mapper and line-style modifiers are recorded by value; a recorded fill is held by a reference
// for the recorder's life, so a replay never reaches an object the drawable has let go.
class KvGiGeometryRecorderTraits : public KvGiGeometryRecorder, public KvGiConveyorContextWrapper {
 public:
  // The context (may be null) answers every query but traits and flushes; its traits answer
  // every trait not set here.
  explicit KvGiGeometryRecorderTraits(KvGiConveyorContext* context = nullptr);
  ~KvGiGeometryRecorderTraits() override;

  // Binds another context and forgets which traits were set here; the recording stays.
  void setConveyorContext(KvGiConveyorContext* context);

  // The traits face: what a drawable drawing here sets its traits on.
  KvGiSubEntityTraits& subEntityTraits() const;
  const KvGiSubEntityTraitsData& currentTraits() const { return current_; }
  uint32_t changedTraits() const { return changed_; }

  KvGiSubEntityTraits& traits() const override { return subEntityTraits(); }
  // Writes the flush marker.
  void flushTraits() override;

 private:
  class TraitsFace;
  friend class TraitsFace;

  KvGiSubEntityTraits* wrappedTraits_ = nullptr;
  KvGiSubEntityTraitsData current_;
  uint32_t changed_ = 0;
  std::vector<KvSmartPtr<KvGiFill>> heldFills_;
  std::unique_ptr<TraitsFace> face_;
};

// Replays a stream written by a traits recorder: trait records into the destination traits,
// the flush marker into the destination context, primitives into the destination geometry.
// Without traits (and without a context to take them from) trait records are read and dropped.
class KvGiGeometryRecorderTraitsReader {
 public:
  // The stream and geometry must outlive the reader; arrays, when given, are reused from record
  // to record.
  KvGiGeometryRecorderTraitsReader(KvStreamBuf* stream, KvGiConveyorGeometry* geometry,
                                   KvGiConveyorContext* context,
                                   KvGiSubEntityTraits* traits = nullptr,
                                   KvGiArraySet* arrays = nullptr);

  // Rewinds and replays every record until the position reaches end; answers the position.
  // eInvalidInput for an unknown opcode or impossible count, eEndOfFile for a cut record; the
  // records before reached their destinations. Mappers and modifiers handed to the traits stay
  // valid while the reader lives.
  uint32_t replay(uint32_t end);
  uint32_t replayAll();

 private:
  void replayTrait(KvGiRecordInput& in, int32_t opcode);

  KvGiGeometryRecorderReader reader_;
  KvStreamBuf* stream_;
  KvGiConveyorContext* context_;
  KvGiSubEntityTraits* traits_;
  KvGiArraySet* arrays_;
  std::deque<KvGiMapper> mappers_;
  std::deque<KvGiDgLinetypeModifiers> modifiers_;
};

#endif  // KV_GI_GEOMETRY_RECORDER_TRAITS_H
