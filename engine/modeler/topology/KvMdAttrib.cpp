#include "KvMdAttrib.h"

#include <utility>

#include "KvError.h"

KV_RX_DEFINE_MEMBERS(KvMdAttrib, KvRxObject, nullptr)

void KvMdAttrib::writeJson(KvMdJsonStream&) const { throw KvError(eNotImplementedYet); }

void KvMdAttrib::readJson(KvMdJsonStream&) { throw KvError(eNotImplementedYet); }

bool KvMdAttrib::mergeInto(const KvMdAttrib*) const { return false; }

int32_t KvMdAttrib::coincidentFacePolicy(const KvMdCoincidentFaceContext&) const { return 0; }

KvSmartPtr<KvMdAttrib> KvMdAttrib::duplicateAttrib(const KvMdAttrib* attrib) {
  if (!attrib) return {};
  const KvRxObjectPtr copy = attrib->duplicate();
  if (!copy) return {};
  KvRxObject* asAttrib = copy->extensionFor(KvMdAttrib::staticClass());
  if (!asAttrib) throw KvError_NotThatKindOfClass(copy->dynamicClass(), KvMdAttrib::staticClass());
  return KvSmartPtr<KvMdAttrib>(static_cast<KvMdAttrib*>(asAttrib), kvAdopt);
}

KvString KvMdAttrib::className(const KvMdAttrib* attrib) {
  const KvRxClass* c = attrib ? attrib->dynamicClass() : nullptr;
  return c ? c->className() : KvString();
}

namespace {

// Closes the list up over the entries keep rejects: kept references move down over the ones
// they replace, and the list is cut at the write position.
template <class Keep>
int32_t compactAttribs(KvMdAttribArray& list, Keep keep) {
  const int32_t n = list.length();
  if (n == 0) return 0;
  KvMdAttribPtr* entries = list.writableData();
  int32_t write = 0;
  for (int32_t read = 0; read < n; ++read) {
    if (!keep(entries[read])) continue;
    if (write != read) entries[write] = std::move(entries[read]);
    ++write;
  }
  list.resize(write);
  return n - write;
}

void throwDuplicate(const KvRxClass* c) {
  KvString message;
  message.setFormatted(u"several attributes with name \"%ls\"",
                       (c ? c->className() : KvString()).wideText());
  throw KvError(message, KvError(eDuplicateKey));
}

bool crosses(int32_t answer, int32_t side) {
  return answer == 3 || (answer == 1 && side == 0) || (answer == 2 && side == 1);
}

}  // namespace

bool KvMdAttribArray::add(const KvMdAttribPtr& attrib) {
  if (!attrib) return false;
  const KvRxClass* c = attrib->dynamicClass();
  for (const KvMdAttribPtr& existing : *this)
    if (existing && existing->dynamicClass() == c && attrib->mergeInto(existing.get()))
      return false;
  append(attrib);
  return true;
}

KvMdAttrib* KvMdAttribArray::findByClass(const KvRxClass* c) const {
  KvMdAttrib* found = nullptr;
  for (const KvMdAttribPtr& attrib : *this) {
    if (!attrib || attrib->dynamicClass() != c) continue;
    if (found) throwDuplicate(c);
    found = attrib.get();
  }
  return found;
}

int32_t KvMdAttribArray::removeByClass(const KvRxClass* c) {
  return compactAttribs(*this,
                        [c](const KvMdAttribPtr& a) { return !a || a->dynamicClass() != c; });
}

void KvMdAttribArray::removeValue(const KvMdAttribPtr& value, int32_t start) {
  int32_t position = 0;
  compactAttribs(*this, [&](const KvMdAttribPtr& a) {
    return position++ < start || a.get() != value.get();
  });
}

void KvMdAttribArray::moveTransferable(KvMdAttribArray& target) {
  if (&target == this) return;
  compactAttribs(*this, [&](const KvMdAttribPtr& a) {
    if (!a) return false;
    if (a->staysWithOwner()) return true;
    target.add(a);
    return false;
  });
}

void KvMdAttribArray::copyTransferable(KvMdAttribArray& target) const {
  if (&target == this) return;
  // The target may share this list's buffer until it is first written.
  const KvMdAttribArray entries = *this;
  for (const KvMdAttribPtr& attrib : entries)
    if (attrib && !attrib->staysWithOwner()) target.add(KvMdAttrib::duplicateAttrib(attrib.get()));
}

void KvMdAttribArray::applySplitBehaviour(KvMdAttribArray& target) {
  // A piece that is the element itself would only collect copies of what it holds.
  if (&target == this) return;
  compactAttribs(*this, [&](const KvMdAttribPtr& a) {
    if (!a) return false;
    const int32_t behaviour = a->splitPolicy();
    if (behaviour == 2) target.add(KvMdAttrib::duplicateAttrib(a.get()));
    return behaviour != 0;
  });
}

void KvMdAttribArray::mergeBy(KvMdAttribArray& absorbed, bool combine) {
  if (&absorbed == this) return;
  const auto behaviour = [combine](const KvMdAttrib& a) {
    return combine ? a.booleanMergePolicy() : a.mergePolicy();
  };
  KvMdAttribArray comingOver;
  // The absorbed element keeps what does not come over, closed up: a null entry left there
  // would reach whoever reads that list before the element is gone.
  compactAttribs(absorbed, [&](const KvMdAttribPtr& a) {
    if (!a) return false;
    const int32_t b = behaviour(*a);
    if (b != 2 && b != 3) return true;
    comingOver.append(a);
    return false;
  });
  compactAttribs(*this, [&](const KvMdAttribPtr& a) {
    if (!a) return false;
    const int32_t b = behaviour(*a);
    return b != 0 && b != 2;
  });
  for (const KvMdAttribPtr& attrib : comingOver)
    add(attrib);
}

void KvMdAttribArray::applyMergeBehaviour(KvMdAttribArray& absorbed) { mergeBy(absorbed, false); }

void KvMdAttribArray::mergeFrom(KvMdAttribArray& other) { mergeBy(other, true); }

void KvMdAttribArray::copyForTransfer(KvMdAttribArray& target,
                                      const KvMdCoincidentFaceContext& record) const {
  if (record.thirdCode == 2 || &target == this) return;
  const KvMdAttribArray entries = *this;
  for (const KvMdAttribPtr& attrib : entries)
    if (attrib && crosses(attrib->coincidentFacePolicy(record), record.direction))
      target.add(KvMdAttrib::duplicateAttrib(attrib.get()));
}

void KvMdAttribArray::assignCopies(const KvMdAttribArray& other) {
  if (&other == this) return;
  const KvMdAttribArray entries = other;
  clear();
  reserve(entries.length());
  for (const KvMdAttribPtr& attrib : entries)
    if (KvMdAttribPtr copy = KvMdAttrib::duplicateAttrib(attrib.get())) append(copy);
}

bool kvmdAddAttrib(KvMdAttribList& list, KvMdAttrib* attrib) {
  return list.add(KvMdAttribPtr(attrib));
}

void kvmdCopyAttribs(const KvMdAttribList& source, KvMdAttribList& destination) {
  source.copyTransferable(destination);
}

void kvmdAssignAttribs(KvMdAttribList& target, const KvMdAttribList& source) {
  target.assignCopies(source);
}

bool kvmdHasAttribOfClass(const KvMdAttribList& list, const KvRxClass* c) {
  for (const KvMdAttribPtr& attrib : list)
    if (attrib && attrib->isKindOf(c)) return true;
  return false;
}

KvMdAttrib* kvmdFindAttrib(const KvMdAttribList& list, const KvRxClass* c) {
  return list.findByClass(c);
}

int32_t kvmdRemoveAttribsOfClass(KvMdAttribList& list, const KvRxClass* c) {
  return list.removeByClass(c);
}

void kvmdMoveAttribs(KvMdAttribList& source, KvMdAttribList& destination) {
  source.moveTransferable(destination);
}

void kvmdSplitAttribs(KvMdAttribList& element, KvMdAttribList& piece) {
  element.applySplitBehaviour(piece);
}

void kvmdMergeAttribs(KvMdAttribList& survivor, KvMdAttribList& absorbed, bool booleanMerge) {
  if (booleanMerge)
    survivor.mergeFrom(absorbed);
  else
    survivor.applyMergeBehaviour(absorbed);
}

void kvmdTransferCoincidentFaceAttribs(const KvMdAttribList& source, KvMdAttribList& target,
                                       const KvMdCoincidentFaceContext& context) {
  source.copyForTransfer(target, context);
}
