// The reference-counted face of a geometry recorder: a geometry to draw into, played later into
// any other conveyor geometry as often as wanted.
#ifndef KV_GI_GEOMETRY_RECORDER_PLAYER_H
#define KV_GI_GEOMETRY_RECORDER_PLAYER_H

#include "KvGiGeometryRecorder.h"
#include "KvGiModuleClasses.h"

class KvGiGeometryRecorderPlayerImpl : public KvGiGeometryRecorderPlayer {
 public:
  // Everything reaching this geometry is recorded; it stays owned by the player.
  KvGiConveyorGeometry& geometry() override { return recorder_; }
  // Replays from the start up to the write position, which the stream then holds again, so that
  // later primitives are appended and a later play includes them.
  void play(KvGiConveyorGeometry& destination) override;
  // The next primitives overwrite the recording from its start; the pages stay.
  void rewind() override;

  const KvGiGeometryRecorder& recorder() const { return recorder_; }

 private:
  KvGiGeometryRecorder recorder_;
};

// Installs the pseudo-constructors of the recording classes on their registered class objects.
void kvgiInstallRecordingClasses();

#endif  // KV_GI_GEOMETRY_RECORDER_PLAYER_H
