#include "KvDbUndoFiler.h"

#include "KvDbDatabase.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"

KvSmartPtr<KvDbUndoFiler> KvDbUndoFiler::create(KvDbDatabase* database) {
  return KvRxObjectImpl<KvDbUndoFiler>::createObject(database);
}

void KvDbUndoFiler::startUndoStep(int32_t mark) { steps_.push_back(Step{mark, kPlainStep, {}}); }

void KvDbUndoFiler::setStepKind(int32_t kind) {
  if (steps_.empty()) startUndoStep(0);
  steps_.back().kind = kind;
}

bool KvDbUndoFiler::hasData() const { return !steps_.empty(); }

int32_t KvDbUndoFiler::undoMarkCount() const {
  int32_t marks = 0;
  int32_t groupDepth = 0;
  for (const Step& s : steps_) {
    if (s.kind == kGroupBegin) ++groupDepth;
    if (s.kind == kGroupEnd && groupDepth > 0) --groupDepth;
    if (s.kind == kUndoMark && groupDepth == 0) ++marks;
  }
  return marks;
}

void KvDbUndoFiler::writeObjectRecord(const KvDbObject* object, bool automatic) {
  if (steps_.empty()) startUndoStep(0);
  steps_.back().records.push_back(Record{KvDbObjectImpl::of(object)->id_, automatic, {}});
}

void KvDbUndoFiler::append(Value v) {
  if (steps_.empty() || steps_.back().records.empty()) throw KvError(eInvalidInput);
  steps_.back().records.back().data.push_back(std::move(v));
}

void KvDbUndoFiler::writeClassTag(const KvRxClass* tag) { append(tag); }

void KvDbUndoFiler::recordClosing(const KvDbObject*) {}

const KvDbUndoFiler::Value& KvDbUndoFiler::nextValue() {
  if (!reading_ || readPos_ >= reading_->data.size()) throw KvError(eInvalidInput);
  return reading_->data[readPos_++];
}

const KvRxClass* KvDbUndoFiler::readClassTag() {
  const Value& v = nextValue();
  if (const auto* c = std::get_if<const KvRxClass*>(&v)) return *c;
  throw KvError(eInvalidInput);
}

const KvRxClass* KvDbUndoFiler::peekClassTag() const {
  if (!reading_ || readPos_ >= reading_->data.size()) return nullptr;
  const auto* c = std::get_if<const KvRxClass*>(&reading_->data[readPos_]);
  return c ? *c : nullptr;
}

int64_t KvDbUndoFiler::readInteger() {
  const Value& v = nextValue();
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  throw KvError(eInvalidInput);
}

double KvDbUndoFiler::readDouble() {
  const Value& v = nextValue();
  if (const auto* d = std::get_if<double>(&v)) return *d;
  throw KvError(eInvalidInput);
}

KvString KvDbUndoFiler::readString() {
  const Value& v = nextValue();
  if (const auto* s = std::get_if<KvString>(&v)) return *s;
  throw KvError(eInvalidInput);
}

KvDbObjectId KvDbUndoFiler::readObjectId() {
  const Value& v = nextValue();
  if (const auto* id = std::get_if<KvDbObjectId>(&v)) return *id;
  throw KvError(eInvalidInput);
}

void KvDbUndoFiler::undoBackToMark(int32_t mark) {
  size_t first = steps_.size();
  while (first > 0 && steps_[first - 1].mark != mark)
    --first;
  if (first == 0) {
    if (steps_.empty() || steps_[0].mark != mark) return;
    first = 1;
  }
  --first;
  // Steps are taken out before replaying: replays record into the active filer, which may be
  // this one's redo filer but never this one.
  std::vector<Step> undone(std::make_move_iterator(steps_.begin() + first),
                           std::make_move_iterator(steps_.end()));
  steps_.erase(steps_.begin() + first, steps_.end());
  for (auto s = undone.rbegin(); s != undone.rend(); ++s) {
    for (auto r = s->records.rbegin(); r != s->records.rend(); ++r) {
      if (r->automatic || r->data.empty()) continue;
      KvSmartPtr<KvDbObject> object;
      if (r->id.openCore(object, KvDb::openForWriting, true) != eOk) continue;
      KvDbObjectImpl::of(object.get())->setBeingUndone(true);
      reading_ = &*r;
      readPos_ = 0;
      try {
        object->applyUndoRecord(this);
      } catch (...) {
        reading_ = nullptr;
        throw;
      }
      reading_ = nullptr;
    }
  }
}

size_t KvDbUndoFiler::recordCount() const {
  size_t n = 0;
  for (const Step& s : steps_)
    n += s.records.size();
  return n;
}

const KvDbUndoFiler::Record& KvDbUndoFiler::record(size_t i) const {
  for (const Step& s : steps_) {
    if (i < s.records.size()) return s.records[i];
    i -= s.records.size();
  }
  throw KvError_InvalidIndex();
}
