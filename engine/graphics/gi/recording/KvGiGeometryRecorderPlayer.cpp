#include "KvGiGeometryRecorderPlayer.h"

#include "KvGiMetafilerImpl.h"
#include "KvRxClass.h"

void KvGiGeometryRecorderPlayerImpl::play(KvGiConveyorGeometry& destination) {
  const uint64_t end = recorder_.position();
  recorder_.toStart();
  KvGiGeometryRecorderReader reader(&recorder_, &destination);
  try {
    reader.replay(uint32_t(end));
  } catch (...) {
    // Later primitives still append behind the recording.
    recorder_.moveTo(int64_t(end), KvStreamBuf::kBegin);
    throw;
  }
}

void KvGiGeometryRecorderPlayerImpl::rewind() { recorder_.toStart(); }

namespace {

KvRxObjectPtr constructPlayer() {
  return KvRxObjectImpl<KvGiGeometryRecorderPlayerImpl>::createObject();
}

KvRxObjectPtr constructMetafiler() { return KvRxObjectImpl<KvGiMetafilerImpl>::createObject(); }

}  // namespace

void kvgiInstallRecordingClasses() {
  if (KvRxClass* c = KvGiGeometryRecorderPlayer::staticClass()) c->assignConstructor(&constructPlayer);
  if (KvRxClass* c = KvGiMetafiler::staticClass()) c->assignConstructor(&constructMetafiler);
}
