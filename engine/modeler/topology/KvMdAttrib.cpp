#include "KvMdAttrib.h"

#include <string>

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

bool kvmdAddAttrib(KvMdAttribList& list, KvMdAttrib* attrib) {
  if (!attrib) return false;
  const KvRxClass* c = attrib->dynamicClass();
  for (const KvMdAttribPtr& existing : list)
    if (existing && existing->dynamicClass() == c && attrib->mergeInto(existing.get()))
      return false;
  list.append(KvMdAttribPtr(attrib));
  return true;
}

void kvmdCopyAttribs(const KvMdAttribList& source, KvMdAttribList& destination) {
  if (&source == &destination) return;
  // A copy of the source's entries: the destination may share its buffer.
  const KvMdAttribList entries = source;
  for (const KvMdAttribPtr& attrib : entries) {
    if (!attrib || attrib->staysWithOwner()) continue;
    const KvMdAttribPtr copy = KvMdAttrib::duplicateAttrib(attrib.get());
    kvmdAddAttrib(destination, copy.get());
  }
}

void kvmdAssignAttribs(KvMdAttribList& target, const KvMdAttribList& source) {
  if (&source == &target) return;
  const KvMdAttribList entries = source;
  target.clear();
  for (const KvMdAttribPtr& attrib : entries)
    if (KvMdAttribPtr copy = KvMdAttrib::duplicateAttrib(attrib.get())) target.append(copy);
}

bool kvmdHasAttribOfClass(const KvMdAttribList& list, const KvRxClass* c) {
  for (const KvMdAttribPtr& attrib : list)
    if (attrib && attrib->isKindOf(c)) return true;
  return false;
}

KvMdAttrib* kvmdFindAttrib(const KvMdAttribList& list, const KvRxClass* c) {
  KvMdAttrib* found = nullptr;
  for (const KvMdAttribPtr& attrib : list) {
    if (!attrib || attrib->dynamicClass() != c) continue;
    if (found) {
      const std::string name(c ? c->className().toAnsi() : "");
      throw KvError(eDuplicateKey, "several attributes with name \"%s\"", name.c_str());
    }
    found = attrib.get();
  }
  return found;
}

int32_t kvmdRemoveAttribsOfClass(KvMdAttribList& list, const KvRxClass* c) {
  KvMdAttribList kept;
  int32_t removed = 0;
  for (const KvMdAttribPtr& attrib : list) {
    if (attrib && attrib->dynamicClass() == c)
      ++removed;
    else
      kept.append(attrib);
  }
  if (removed) list = kept;
  return removed;
}

void kvmdMoveAttribs(KvMdAttribList& source, KvMdAttribList& destination) {
  if (&source == &destination) return;
  const KvMdAttribList entries = source;
  KvMdAttribList staying;
  for (const KvMdAttribPtr& attrib : entries) {
    if (attrib && !attrib->staysWithOwner())
      kvmdAddAttrib(destination, attrib.get());
    else
      staying.append(attrib);
  }
  source = staying;
}

void kvmdSplitAttribs(KvMdAttribList& element, KvMdAttribList& piece) {
  if (&element == &piece) return;
  const KvMdAttribList entries = element;
  KvMdAttribList staying;
  for (const KvMdAttribPtr& attrib : entries) {
    if (!attrib) continue;
    const int32_t policy = attrib->splitPolicy();
    if (policy == 0) continue;
    staying.append(attrib);
    if (policy == 2) {
      const KvMdAttribPtr copy = KvMdAttrib::duplicateAttrib(attrib.get());
      kvmdAddAttrib(piece, copy.get());
    }
  }
  element = staying;
}

namespace {
int32_t mergeAnswer(const KvMdAttrib& attrib, bool booleanMerge) {
  return booleanMerge ? attrib.booleanMergePolicy() : attrib.mergePolicy();
}
}  // namespace

void kvmdMergeAttribs(KvMdAttribList& survivor, KvMdAttribList& absorbed, bool booleanMerge) {
  if (&survivor == &absorbed) return;
  KvMdAttribList comingOver;
  KvMdAttribList leftBehind;
  for (const KvMdAttribPtr& attrib : KvMdAttribList(absorbed)) {
    const int32_t policy = attrib ? mergeAnswer(*attrib, booleanMerge) : 1;
    (policy == 2 || policy == 3 ? comingOver : leftBehind).append(attrib);
  }
  absorbed = leftBehind;
  KvMdAttribList staying;
  for (const KvMdAttribPtr& attrib : KvMdAttribList(survivor)) {
    const int32_t policy = attrib ? mergeAnswer(*attrib, booleanMerge) : 1;
    if (policy != 0 && policy != 2) staying.append(attrib);
  }
  survivor = staying;
  for (const KvMdAttribPtr& attrib : comingOver)
    kvmdAddAttrib(survivor, attrib.get());
}

void kvmdTransferCoincidentFaceAttribs(const KvMdAttribList& source, KvMdAttribList& target,
                                       const KvMdCoincidentFaceContext& context) {
  if (context.thirdCode == 2 || &source == &target) return;
  const KvMdAttribList entries = source;
  for (const KvMdAttribPtr& attrib : entries) {
    if (!attrib) continue;
    const int32_t p = attrib->coincidentFacePolicy(context);
    const bool crosses =
        (p == 1 && context.direction == 0) || (p == 2 && context.direction == 1) || p == 3;
    if (!crosses) continue;
    const KvMdAttribPtr copy = KvMdAttrib::duplicateAttrib(attrib.get());
    kvmdAddAttrib(target, copy.get());
  }
}
