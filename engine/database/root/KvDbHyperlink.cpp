#include "KvDbHyperlink.h"

#include "KvArray.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEntity.h"
#include "KvDbObject.h"
#include "KvDbObjectId.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace {

const KvChar kApplication[] = u"PE_URL";

bool isStringItem(const KvResBuf* item) { return item && item->groupCode() == 1000; }
bool isControlItem(const KvResBuf* item) { return item && item->groupCode() == 1002; }

// Reads one link at the cursor; false when the chain does not hold a whole one there.
bool readOne(KvResBufPtr& cursor, KvDbHyperlinkImpl& link, bool& stop) {
  if (!isStringItem(cursor.get())) {
    stop = true;
    return false;
  }
  link.putName(cursor->stringValue());
  cursor = cursor->nextInChain();
  if (!isControlItem(cursor.get())) return true;
  cursor = cursor->nextInChain();  // the opening brace
  if (!cursor) return false;
  if (isStringItem(cursor.get())) {
    link.putDescription(cursor->stringValue());
    cursor = cursor->nextInChain();
    if (!cursor) return false;
    if (isStringItem(cursor.get())) {
      link.putSubLocation(cursor->stringValue());
      cursor = cursor->nextInChain();
      if (!cursor) return false;
    }
    if (isControlItem(cursor.get()) && cursor->stringValue() == u"{") {
      cursor = cursor->nextInChain();
      if (!cursor) return false;
      const int32_t code = cursor->groupCode();
      if (code == 1070) {
        link.putFlags(cursor->int16Value());
      } else if (code == 1071) {
        link.putFlags(cursor->intValue());
      } else {
        throw KvError_InvalidResBuf();
      }
      cursor = cursor->nextInChain();
      // The flags block's own closing brace is passed too, so that the outer one ends the link
      // below: stopping at it instead would lose every link after a flagged one.
      if (isControlItem(cursor.get()) && cursor->stringValue() == u"}")
        cursor = cursor->nextInChain();
    }
  }
  if (cursor) cursor = cursor->nextInChain();  // the closing brace
  return true;
}

KvDbObjectPtr openForReadingOf(const KvDbObjectId& id) {
  return id.openOrThrow(KvDb::openForReading);
}

}  // namespace

KvString KvDbHyperlinkImpl::displayText() const {
  if (!description_.isEmpty()) return description_;
  if (!subLocation_.isEmpty()) return name_ + u" - " + subLocation_;
  return name_;
}

KV_RX_DEFINE_MEMBERS(KvDbHyperlinkCollection, KvRxObject, nullptr)

void KvDbHyperlinkCollectionImpl::insertFirst(const KvString& name, const KvString& description,
                                              const KvString& subLocation) {
  links_.insert(links_.begin(), KvDbHyperlinkImpl(name, description, subLocation));
}

void KvDbHyperlinkCollectionImpl::append(const KvString& name, const KvString& description,
                                         const KvString& subLocation) {
  links_.emplace_back(name, description, subLocation);
}

void KvDbHyperlinkCollectionImpl::insertAt(int32_t index, const KvString& name,
                                           const KvString& description,
                                           const KvString& subLocation) {
  if (index < 0 || index > size()) return;
  links_.insert(links_.begin() + index, KvDbHyperlinkImpl(name, description, subLocation));
}

void KvDbHyperlinkCollectionImpl::removeFirst() { removeAt(0); }

void KvDbHyperlinkCollectionImpl::removeLast() { removeAt(size() - 1); }

void KvDbHyperlinkCollectionImpl::removeAt(int32_t index) {
  if (index < 0 || index >= size()) throw KvError_InvalidIndex();
  links_.erase(links_.begin() + index);
}

KvDbHyperlink& KvDbHyperlinkCollectionImpl::at(int32_t index) {
  if (index < 0 || index >= size()) throw KvError_InvalidIndex();
  return links_[size_t(index)];
}

const KvDbHyperlink& KvDbHyperlinkCollectionImpl::at(int32_t index) const {
  if (index < 0 || index >= size()) throw KvError_InvalidIndex();
  return links_[size_t(index)];
}

void KvDbHyperlinkCollectionImpl::appendLink(const KvDbHyperlink& link) {
  KvDbHyperlinkImpl copy(link.fetchName(), link.fetchDescription(), link.fetchSubLocation());
  copy.putFlags(link.fetchFlags());
  links_.push_back(copy);
}

KvRxObjectPtr KvDbHyperlinkCollectionImpl::duplicate() const {
  const KvSmartPtr<KvRxObjectImpl<KvDbHyperlinkCollectionImpl>> copy(
      new KvRxObjectImpl<KvDbHyperlinkCollectionImpl>(*this), kvAdopt);
  return KvRxObjectPtr(copy.get());
}

bool KvDbHyperlinkCollectionImpl::isEqualTo(const KvRxObject* other) const {
  const auto* list = dynamic_cast<const KvDbHyperlinkCollection*>(other);
  if (!list || list->size() != size()) return false;
  for (int32_t i = 0; i < size(); ++i) {
    const KvDbHyperlink& a = at(i);
    const KvDbHyperlink& b = list->at(i);
    if (a.fetchName() != b.fetchName() || a.fetchDescription() != b.fetchDescription() ||
        a.fetchSubLocation() != b.fetchSubLocation() || a.fetchFlags() != b.fetchFlags())
      return false;
  }
  return true;
}

KvDbHyperlinkCollectionPtr kvdbNewHyperlinkCollection() {
  return KvRxObjectImpl<KvDbHyperlinkCollectionImpl>::createObject();
}

KvDbHyperlinkCollectionPtr kvdbReadHyperlinks(const KvResBuf* chain, bool firstOnly) {
  const KvDbHyperlinkCollectionPtr links = kvdbNewHyperlinkCollection();
  if (!chain) return links;
  KvResBufPtr cursor(const_cast<KvResBuf*>(chain));
  if (cursor->groupCode() == 1001) cursor = cursor->nextInChain();
  bool stop = false;
  while (cursor && !stop) {
    KvDbHyperlinkImpl link;
    if (!readOne(cursor, link, stop)) break;
    links->appendLink(link);
    if (firstOnly) break;
  }
  return links;
}

KvResBufPtr kvdbHyperlinkChain(const KvDbHyperlinkCollection* links) {
  const KvResBufPtr head = KvResBuf::createWithString(1001, kApplication);
  KvResBufPtr last = head;
  const auto add = [&last](const KvResBufPtr& item) { last = last->linkNext(item.get()); };
  for (int32_t i = 0; links && i < links->size(); ++i) {
    const KvDbHyperlink& link = links->at(i);
    add(KvResBuf::createWithString(1000, link.fetchName()));
    const KvString description = link.fetchDescription();
    const KvString subLocation = link.fetchSubLocation();
    // A sub-location without a description still needs the block, or it would be lost.
    if (description.isEmpty() && subLocation.isEmpty()) continue;
    add(KvResBuf::createWithString(1002, u"{"));
    add(KvResBuf::createWithString(1000, description));
    if (!subLocation.isEmpty()) add(KvResBuf::createWithString(1000, subLocation));
    add(KvResBuf::createWithString(1002, u"}"));
  }
  return head;
}

KV_RX_DEFINE_MEMBERS(KvDbEntityHyperlinkPE, KvRxObject, nullptr)

KvDbHyperlinkCollectionPtr KvDbEntityHyperlinkPEImpl::collectHyperlinks(const KvDbObject* object,
                                                                        bool firstOnly) const {
  if (!object) throw KvError(eNullObjectPointer);
  object->requireOpenForRead();
  const KvResBufPtr chain = object->xDataFor(KvString(kApplication));
  return kvdbReadHyperlinks(chain.get(), firstOnly);
}

KvDbHyperlinkCollectionPtr KvDbEntityHyperlinkPEImpl::collectHyperlinksOfIds(
    const KvArray<KvDbObjectId>& ids, bool firstOnly) const {
  const KvDbHyperlinkCollectionPtr all = kvdbNewHyperlinkCollection();
  for (int32_t i = 0; i < ids.length(); ++i) {
    const KvDbObjectPtr object = openForReadingOf(ids[i]);
    const KvDbHyperlinkCollectionPtr links = collectHyperlinks(object.get(), firstOnly);
    for (int32_t j = 0; j < links->size(); ++j)
      all->appendLink(links->at(j));
    if (firstOnly && links->size() > 0) break;
  }
  return all;
}

void KvDbEntityHyperlinkPEImpl::storeHyperlinks(KvDbObject* object,
                                                const KvDbHyperlinkCollection* links) const {
  if (!object) throw KvError(eNullObjectPointer);
  object->requireOpenForWrite();
  if (KvDbDatabase* database = object->owningDatabase())
    database->ensureRegApp(KvString(kApplication));
  const KvResBufPtr chain = kvdbHyperlinkChain(links);
  object->setXData(chain.get());
}

int32_t KvDbEntityHyperlinkPEImpl::countHyperlinks(const KvDbObject* object) const {
  return collectHyperlinks(object, false)->size();
}

int32_t KvDbEntityHyperlinkPEImpl::countHyperlinksOfIds(const KvArray<KvDbObjectId>& ids) const {
  int32_t count = 0;
  for (int32_t i = 0; i < ids.length(); ++i)
    count += countHyperlinks(openForReadingOf(ids[i]).get());
  return count;
}

bool KvDbEntityHyperlinkPEImpl::anyHyperlink(const KvDbObject* object) const {
  return collectHyperlinks(object, true)->size() > 0;
}

bool KvDbEntityHyperlinkPEImpl::anyHyperlinkOfIds(const KvArray<KvDbObjectId>& ids) const {
  for (int32_t i = 0; i < ids.length(); ++i)
    if (anyHyperlink(openForReadingOf(ids[i]).get())) return true;
  return false;
}

KvDbEntityHyperlinkPEImpl& kvdbEntityHyperlinkPE() {
  static KvStaticRxObject<KvDbEntityHyperlinkPEImpl> instance;
  return instance;
}

void kvdbAttachHyperlinkPE() {
  // Without the root module (a core run on its own) there is no extension to attach.
  if (!KvDbEntityHyperlinkPE::staticClass()) return;
  for (KvRxClass* c : {KvDbEntity::staticClass(), KvDbBlockTableRecord::staticClass()})
    c->addExtension(KvDbEntityHyperlinkPE::staticClass(), &kvdbEntityHyperlinkPE());
}

void kvdbDetachHyperlinkPE() {
  for (KvRxClass* c : {KvDbBlockTableRecord::staticClass(), KvDbEntity::staticClass()})
    if (c && KvDbEntityHyperlinkPE::staticClass())
      c->removeExtension(KvDbEntityHyperlinkPE::staticClass());
}
