// The object base's partial undo records that other parts of the model write, and the replay of
// the id translation and annotation-data records.
#include "KvDbObjectUndo.h"

#include <map>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbObject.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectImpl.h"
#include "KvDbUndoFiler.h"
#include "KvDbUndoXlateFiler.h"

namespace {

void writeHead(KvDbUndoFiler* recorder, int16_t code) {
  recorder->writeClassTag(KvDbObject::staticClass());
  recorder->writeInt16(code);
}

}  // namespace

void kvdbReportEraseUndo(KvDbUndoFiler* recorder, bool unerased) {
  if (!recorder) return;
  writeHead(recorder, unerased ? KvDbObjectUndoCode::kAdditionErase
                               : KvDbObjectUndoCode::kAdditionUnerase);
}

void kvdbReportEraseUndoPositioned(KvDbUndoFiler* recorder, bool erased, int32_t position,
                                   KvDbObjectId owner) {
  if (!recorder) return;
  writeHead(recorder, erased ? KvDbObjectUndoCode::kUnerase : KvDbObjectUndoCode::kErase);
  recorder->writeInt32(position);
  if (position != -1) recorder->writeObjectId(owner);
}

void kvdbRecordIdTranslationUndo(KvDbUndoFiler* recorder, const KvDbIdTranslation& pairs) {
  if (!recorder) return;
  writeHead(recorder, KvDbObjectUndoCode::kIdTranslation);
  for (const auto& [from, to] : pairs) {
    // A null id ends the list: a pair that starts with one would end it early.
    if (from.isNull()) continue;
    recorder->writeObjectId(from);
    recorder->writeObjectId(to);
  }
  recorder->writeObjectId(KvDbObjectId());
}

void kvdbRecordContextDataUndo(KvDbObject* object) {
  KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
  if (impl->id_.isNull() || !impl->database_) return;
  KvDbUndoFiler* filer = KvDbDatabaseImpl::undoFiler(impl->database_, false);
  if (!filer || !filer->hasData() || impl->isUndoOff()) return;
  filer->writeObjectRecord(object, false);
  writeHead(filer, KvDbObjectUndoCode::kContextData);
}

// Code 10. The pairs are read whole before anything changes, so a record cut short changes
// nothing; the redo record names every pair the other way round.
void kvdbReplayIdTranslationUndo(KvDbObject* object, KvDbUndoFiler* filer) {
  KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
  const KvSmartPtr<KvDbUndoXlateFiler> translate = KvDbUndoXlateFiler::create(impl->database_);
  std::map<KvDbStub*, std::pair<KvDbObjectId, KvDbObjectId>> pairs;
  for (KvDbObjectId from = filer->readObjectId(); !from.isNull(); from = filer->readObjectId()) {
    const KvDbObjectId to = filer->readObjectId();
    pairs[from.stub()] = {from, to};
  }
  for (const auto& [stub, pair] : pairs)
    translate->setTranslation(pair.first, pair.second);
  // No record-next-change mark is needed first: a write access without automatic undo opens its
  // partial record whatever the object recorded earlier in the step.
  object->requireOpenForWrite(false, true);
  if (KvDbUndoFiler* recorder = object->undoRecorder()) {
    KvDbIdTranslation reversed;
    reversed.reserve(pairs.size());
    for (const auto& [stub, pair] : pairs)
      reversed.emplace_back(pair.second, pair.first);
    kvdbRecordIdTranslationUndo(recorder, reversed);
  }
  kvdbCopyObjectThroughFiler(*translate, *object);
}

// Code 15.
void kvdbReplayContextDataUndo(KvDbObject* object) {
  if (KvDbObjectContextDataManager* contexts = KvDbObjectImpl::of(object)->contextDataManager())
    contexts->loadFromExtensionDictionary(object);
}
