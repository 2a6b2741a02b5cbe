// The extended data of database objects: storing, reading, filing and transforming it.

#include <cmath>
#include <cstring>
#include <string>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfValueKind.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbUndoFiler.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvXDataIterator.h"
#include "KvXDataIteratorImpl.h"
#include "KvXDataStore.h"
#include "KvDbXDataReferences.h"

namespace {

// Message table entries of the extended-data reports.
constexpr int32_t kMsgNotAtMost = 545;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgCreated = 564;
constexpr int32_t kMsgRemoved = 565;
constexpr int32_t kMsgRegApp = 588;
constexpr int32_t kMsgInvalidGroupCode = 590;
constexpr int32_t kMsgSizeExceeded = 591;

// An application's data read from a file must stay below this many bytes.
constexpr int32_t kFileBlockLimit = 32768;
constexpr int32_t kSetXDataLimit = 16384;

constexpr int32_t kApplicationCode = 1001;
constexpr int32_t kApplicationIdCode = 5006;

// An iterator that lives on the stack, uncounted.
using LocalIterator = KvStaticRxObject<KvXDataIterator>;

KvXDataLayout layoutOf(const KvXDataStore& store) {
  return store.usesWideText() ? KvXDataLayout::kR21 : KvXDataLayout::kR15;
}

// Narrow text up to AC1018, 16-bit text from AC1021 on.
bool isNarrowVersion(KvDb::DwgVersion version) { return version < KvDb::kDwgAC701a; }

KvDbHostAppServices* hostOf(KvDbDatabase* database) {
  return database ? database->hostServices() : nullptr;
}

KvString message(KvDbHostAppServices* host, int32_t code) {
  return host ? host->messageText(code) : KvString();
}

// The name of a block's application, whichever way the store keys it.
KvString applicationNameOf(const KvXDataBlockEntry& entry, const KvXDataApplications* apps) {
  if (!apps) return entry.applicationName;
  if (entry.applicationName.isEmpty()) return apps->nameOf(entry.applicationKey);
  // The application's record may have been renamed since (a save for an older version shortens
  // long names): the data names the record by its name of now.
  const uint32_t key = apps->keyOf(entry.applicationName);
  const KvString current = key ? apps->nameOf(key) : KvString();
  return current.isEmpty() || current.compareIgnoringCase(entry.applicationName) == 0
             ? entry.applicationName
             : current;
}

KvArray<uint8_t> itemsOf(const KvXDataBlockEntry& entry) {
  KvArray<uint8_t> items = KvArray<uint8_t>::constructWithCapacity(entry.dataSize);
  items.resize(entry.dataSize);
  if (entry.dataSize) std::memcpy(items.writableData(), entry.data, size_t(entry.dataSize));
  return items;
}

// The items re-encoded for the other text layout. The conversion stops at the first item that
// cannot be read: what follows a damaged item has no reliable start.
KvArray<uint8_t> convertItems(const KvArray<uint8_t>& source, KvXDataLayout from,
                              KvXDataLayout to) {
  KvArray<uint8_t> in = source;
  KvArray<uint8_t> out;
  std::unique_ptr<KvXDataIteratorImpl> reader = kvdbNewXDataIteratorImpl(in, from, nullptr);
  std::unique_ptr<KvXDataIteratorImpl> writer = kvdbNewXDataIteratorImpl(out, to, nullptr);
  try {
    for (reader->start(); !reader->done(); reader->next()) {
      const int32_t code = reader->groupCode();
      writer->seek(out.length());
      if (code == 1000 || code == 1001) {
        writer->writeText(code, reader->readText());
      } else {
        const int32_t size = reader->itemSize();
        writer->putItem(code, reader->value(), size);
      }
    }
  } catch (const KvError&) {
  }
  return out;
}

// The record of a block's application as files refer to it.
KvDbObjectId recordOfBlock(const KvXDataStore& store, const KvXDataBlockEntry& entry,
                           const KvXDataApplications* apps) {
  if (!apps) return KvDbObjectId();
  const uint32_t key =
      store.usesKeyForm() ? entry.applicationKey : apps->keyOf(entry.applicationName);
  return apps->recordOf(key);
}

// Writes the items after an application's name, up to the next application, into its block and
// leaves `item` at that next application; false when the block reached the limit, after which
// the application's remaining items are passed over.
bool collectApplicationBlock(KvSmartPtr<KvResBuf>& item, int32_t startCode, LocalIterator& block,
                             const KvXDataApplications* apps, int32_t limit) {
  bool whole = true;
  for (item = item->nextInChain(); item && item->groupCode() != startCode;
       item = item->nextInChain()) {
    if (!whole) continue;
    block.seek(block.items().length());
    block.writeItem(*item, apps);
    if (block.items().length() >= limit) whole = false;
  }
  return whole;
}

// The class a message names the object by: that of the object being read when there is one, else
// that of the object the id holds; empty when neither is known.
KvString classNameOf(const KvDbObject* self, KvDbObjectId id) {
  const KvRxClass* c = self ? self->dynamicClass() : id.objectClass();
  return c ? c->className() : KvString();
}

// The length of the items before the first one that cannot be read (a group code no extended
// data has, or a value running past the block), with that item's group code; the whole length
// when every item reads. What follows a damaged item has no reliable start, so it goes too.
int32_t readableLength(KvArray<uint8_t>& items, KvXDataLayout layout, int32_t& badCode) {
  const std::unique_ptr<KvXDataIteratorImpl> it = kvdbNewXDataIteratorImpl(items, layout, nullptr);
  for (it->start(); !it->done();) {
    const int32_t at = it->position();
    try {
      it->next();
    } catch (const KvError&) {
      badCode = 1000 + items[at];
      return at;
    }
  }
  return items.length();
}

}  // namespace

bool kvdbCheckXDataSize(int32_t size, KvDbFiler& filer, KvDbObjectId id, const KvDbObject* self) {
  if (size < kFileBlockLimit) return true;
  KvDbDatabase* database = filer.database() ? filer.database() : id.owningDatabase();
  KvDbHostAppServices* host = hostOf(database);
  if (KvAuditInfo* audit = filer.auditInfo()) {
    audit->addErrorsFound(1);
    audit->addErrorsFixed(1);
    audit->printErrorText(
        self ? kvdbObjectDescription(self) : KvString(),
        host ? host->formatMessageText(kMsgSizeExceeded, size) : KvString(),
        host ? host->formatMessageText(kMsgNotAtMost, kFileBlockLimit) : KvString(),
        message(host, kMsgRemoved));
  } else if (host) {
    host->reportError(KvError_WithId(eXdataSizeExceeded, id, classNameOf(self, id)));
  }
  return false;
}

// --- the store ---------------------------------------------------------------------------------

KvXDataApplications* kvdbXDataApplications(const KvDbDatabase* database) {
  return KvDbDatabaseImpl::of(database)->xDataApplications_;
}

void kvdbSetXDataApplications(KvDbDatabase* database, KvXDataApplications* applications) {
  KvDbDatabaseImpl::of(database)->xDataApplications_ = applications;
}

KvXDataApplications* KvDbObjectImpl::xDataApplications() const {
  return database_ ? KvDbDatabaseImpl::of(database_)->xDataApplications_ : nullptr;
}

int32_t KvDbObjectImpl::findXDataApp(const KvString& name) const {
  // An empty store (what a DXF read leaves most objects) holds no application to look up.
  if (!xData_ || xData_->bytes().isEmpty()) return 0;
  const KvXDataApplications* apps = xDataApplications();
  KvXDataBlockEntry entry;
  int32_t position = 0, next = 0;
  while (xData_->readBlock(position, entry, next)) {
    if (applicationNameOf(entry, apps).compareIgnoringCase(name) == 0) return position;
    position = next;
  }
  return xData_->bytes().length();
}

bool KvDbObjectImpl::hasXDataApp(const KvString& name) const {
  return xData_ && findXDataApp(name) < xData_->bytes().length();
}

KvArray<uint8_t> KvDbObjectImpl::xDataBlock(const KvString& application) const {
  KvXDataBlockEntry entry;
  int32_t next = 0;
  if (!xData_ || !xData_->readBlock(findXDataApp(application), entry, next))
    return KvArray<uint8_t>();
  return itemsOf(entry);
}

void KvDbObjectImpl::setXDataBlock(const KvString& application, const KvArray<uint8_t>& items) {
  if (!xData_) {
    if (items.isEmpty()) return;
    xData_ = std::make_unique<KvXDataStore>();
  }
  int32_t position = findXDataApp(application);
  KvXDataBlockEntry entry;
  entry.applicationName = application;
  entry.dataSize = items.length();
  entry.data = items.data();
  xData_->writeBlock(position, entry, xDataApplications());
}

void KvDbObjectImpl::convertXDataLayout(bool narrow, KvDbDatabase* database) {
  if (!xData_ || xData_->usesWideText() == !narrow) return;
  const KvXDataLayout from = layoutOf(*xData_);
  const KvXDataLayout to = narrow ? KvXDataLayout::kR15 : KvXDataLayout::kR21;
  KvXDataApplications* apps =
      database ? KvDbDatabaseImpl::of(database)->xDataApplications_ : xDataApplications();
  KvXDataStore converted;
  converted.setWideText(!narrow);
  KvXDataBlockEntry entry;
  int32_t position = 0, next = 0, out = 0;
  while (xData_->readBlock(position, entry, next)) {
    const KvArray<uint8_t> items = convertItems(itemsOf(entry), from, to);
    KvXDataBlockEntry block;
    block.applicationKey = xData_->usesKeyForm() ? entry.applicationKey : 0;
    block.applicationName = applicationNameOf(entry, apps);
    block.dataSize = items.length();
    block.data = items.data();
    converted.writeBlock(out, block, xData_->usesKeyForm() ? apps : nullptr);
    position = next;
  }
  *xData_ = converted;
}

// --- result buffers ----------------------------------------------------------------------------

KvSmartPtr<KvResBuf> KvDbObjectImpl::xDataForApp(const KvString& application) const {
  if (!xData_ || xData_->bytes().isEmpty()) return KvSmartPtr<KvResBuf>();
  const KvXDataApplications* apps = xDataApplications();
  KvSmartPtr<KvResBuf> head, tail;
  auto append = [&](KvSmartPtr<KvResBuf> buffer) {
    if (tail) {
      tail->linkNext(buffer.get());
    } else {
      head = buffer;
    }
    tail = buffer;
  };
  KvXDataBlockEntry entry;
  int32_t position = 0, next = 0;
  while (xData_->readBlock(position, entry, next)) {
    const KvString name = applicationNameOf(entry, apps);
    if (application.isEmpty() || name.compareIgnoringCase(application) == 0) {
      append(KvResBuf::createWithString(kApplicationCode, name));
      const KvSmartPtr<KvXDataIterator> it = xData_->openApplicationIterator(entry);
      try {
        while (!it->atEnd() && it->currentHasValue())
          append(it->readItem(apps));
      } catch (const KvError&) {
        // Items after a damaged one cannot be found; the chain ends with the last good item.
      }
      if (!application.isEmpty()) break;
    }
    position = next;
  }
  return head;
}

void KvDbObjectImpl::setXDataChain(const KvResBuf* chain, bool byId, int32_t limit) {
  if (!chain) return;
  const int32_t startCode = byId ? kApplicationIdCode : kApplicationCode;
  if (chain->groupCode() != startCode) throw KvError_InvalidResBuf();
  if (!xData_) xData_ = std::make_unique<KvXDataStore>();
  KvXDataApplications* apps = xDataApplications();

  KvSmartPtr<KvResBuf> item(const_cast<KvResBuf*>(chain));
  while (item && item->groupCode() == startCode) {
    KvString name;
    if (byId) {
      const KvDbObjectId record = item->objectIdValue(database_);
      const uint32_t key = apps ? apps->keyOfRecord(record) : 0;
      name = key ? apps->nameOf(key) : KvXDataStore::applicationName(record);
      if (name.isEmpty()) kvThrowError(eRegappIdNotFound);
    } else {
      name = item->stringValue();
    }
    LocalIterator block(KvArray<uint8_t>(), layoutOf(*xData_));
    const bool dropped = !collectApplicationBlock(item, startCode, block, apps, limit);
    if (dropped && database_) {
      if (KvDbHostAppServices* host = hostOf(database_))
        host->reportError(KvError_WithId(eXdataSizeExceeded, id_, classNameOf(nullptr, id_)));
    }
    setXDataBlock(name, dropped ? KvArray<uint8_t>() : block.items());
  }
  setState(KvDbObjectState::kXDataModified);
  setModified(true);
}

bool kvdbXDataFits(const KvDbObject* object, const KvResBuf* chain) {
  const KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
  const KvXDataLayout layout = impl->xData_ ? layoutOf(*impl->xData_) : layoutOf(KvXDataStore());
  const KvXDataApplications* apps = impl->xDataApplications();
  KvSmartPtr<KvResBuf> item(const_cast<KvResBuf*>(chain));
  while (item && item->groupCode() == kApplicationCode) {
    LocalIterator block(KvArray<uint8_t>(), layout);
    if (!collectApplicationBlock(item, kApplicationCode, block, apps, kSetXDataLimit))
      return false;
  }
  return true;
}

bool KvDbObjectImpl::isAnnotativeByXData() const {
  // Asked of every block reference's block while a drawing loads; most hold no extended data
  // (a DXF read leaves them an empty store).
  if (!xData_ || xData_->bytes().isEmpty()) return false;
  for (const KvChar* name : {u"AcadAnnotative", u"AcadAnnotativeDecomposition"}) {
    if (!hasXDataApp(name)) continue;
    LocalIterator it(xDataBlock(name), layoutOf(*xData_));
    try {
      while (!it.atEnd() && it.currentGroupCode() != 1002)
        it.next();
      if (it.atEnd() || !it.advance() || !it.advance()) return false;
      return it.currentGroupCode() == 1070 && it.readInt16() == 1;
    } catch (const KvError&) {
      return false;
    }
  }
  return false;
}

// --- DWG form ----------------------------------------------------------------------------------

void KvDbObjectImpl::writeXDataDwg(KvDbDwgFiler& filer) const {
  if (xData_ && !xData_->bytes().isEmpty()) {
    const bool narrow = isNarrowVersion(filer.dwgVersion());
    const KvXDataApplications* apps = xDataApplications();
    const KvXDataLayout from = layoutOf(*xData_);
    const KvXDataLayout to = narrow ? KvXDataLayout::kR15 : KvXDataLayout::kR21;
    KvXDataBlockEntry entry;
    int32_t position = 0, next = 0;
    while (xData_->readBlock(position, entry, next)) {
      KvArray<uint8_t> items = itemsOf(entry);
      if (from != to) items = convertItems(items, from, to);
      // A block that grew beyond 16 bits in the conversion cannot be written.
      if (!items.isEmpty() && items.length() <= 0xFFFF) {
        const KvDbObjectId record = recordOfBlock(*xData_, entry, apps);
        filer.writeInt16(int16_t(uint16_t(items.length())));
        if (filer.filerKind() == KvDb::kFileFiler) {
          // The application's handle stands in the data, where readers find it before the
          // items.
          filer.writeHandle(record.isNull() ? KvDbHandle() : record.handleValue());
          filer.addReference(record, KvDb::kHardPointerReference);
        } else {
          filer.writeHardPointerRef(record);
          // An application the drawing holds no record of travels by name: a copy would
          // otherwise find no application and name it after a null handle.
          if (record.isNull()) filer.writeString(applicationNameOf(entry, apps));
        }
        filer.writeBytes(items.data(), uint32_t(items.length()));
      }
      position = next;
    }
  }
  filer.writeInt16(0);
}

void KvDbObjectImpl::readXDataDwg(KvDbDwgFiler& filer, const KvDbObject* self) {
  int32_t length = uint16_t(filer.readInt16());
  if (length == 0) {
    xData_.reset();
    return;
  }
  if (xData_) {
    xData_->clear();
  } else {
    xData_ = std::make_unique<KvXDataStore>();
  }
  xData_->setWideText(!isNarrowVersion(filer.dwgVersion()));
  KvDbDatabase* database = filer.database() ? filer.database() : database_;
  KvXDataApplications* apps =
      database ? KvDbDatabaseImpl::of(database)->xDataApplications_ : nullptr;
  KvDbHostAppServices* host = hostOf(database);
  int32_t unnamed = 0;
  int32_t position = 0;
  while (length != 0) {
    KvXDataBlockEntry entry;
    KvDbHandle handle;
    KvDbObjectId record;
    if (filer.filerKind() == KvDb::kFileFiler) {
      handle = filer.readHandle();
      record = database && !handle.isNull() ? database->getObjectIdByHandle(handle) : record;
    } else {
      filer.readHardPointerRef(record);
      handle = record.isNull() ? KvDbHandle() : record.handleValue();
      if (record.isNull()) entry.applicationName = filer.readString();
    }
    entry.applicationKey = apps && !record.isNull() ? apps->keyOfRecord(record) : 0;
    if (entry.applicationKey == 0 && !entry.applicationName.isEmpty() && apps)
      entry.applicationKey = apps->registerApplication(entry.applicationName);
    if (entry.applicationKey == 0 && entry.applicationName.isEmpty()) {
      // The application cannot be found: it gets a name made from its handle (a running number
      // for the null handle).
      const KvDbHandle shown = handle.isNull() ? KvDbHandle(uint64_t(unnamed++)) : handle;
      entry.applicationName = KvString(u"_APP") + shown.toHexText();
      if (apps) {
        entry.applicationKey = apps->registerApplication(entry.applicationName);
        const KvString regApp =
            host ? host->formatMessageText(kMsgRegApp, shown.toHexText().c_str()) : KvString();
        if (KvAuditInfo* audit = filer.auditInfo()) {
          audit->addErrorsFound(1);
          audit->addErrorsFixed(1);
          audit->printErrorText(self ? kvdbObjectDescription(self) : KvString(), regApp,
                                message(host, kMsgInvalid), message(host, kMsgCreated));
        } else if (host) {
          const KvString description = self ? kvdbObjectDescription(self) : KvString();
          host->reportWarningText(description + u": " + regApp + u" " + message(host, kMsgInvalid));
        }
      }
    }
    // The size is checked against the bytes the record still holds before it sizes anything. A
    // refused block is read past into scratch space and not kept.
    if (uint64_t(length) > filer.bytesLeft()) kvThrowError(eDwgObjectImproperlyRead);
    const bool accepted = kvdbCheckXDataSize(length, filer, id_, self);
    KvArray<uint8_t> items = KvArray<uint8_t>::constructWithCapacity(length);
    items.resize(length);
    filer.readBytes(items.writableData(), uint32_t(length));
    if (accepted) {
      // A damaged file's block may go on with group codes no extended data has: its readable
      // items are kept, the rest is left out, and the object is named once here rather than
      // left for every later reader to cut short without a word.
      int32_t badCode = 0;
      const int32_t readable = readableLength(items, layoutOf(*xData_), badCode);
      if (readable < length) {
        const KvString application =
            !entry.applicationName.isEmpty()
                ? entry.applicationName
                : (apps ? apps->nameOf(entry.applicationKey) : KvString(handle.toHexText()));
        const KvString description =
            self ? kvdbObjectDescription(self) : kvdbHandleInParentheses(id_.handleValue());
        // Named on the warning channel also in a recovery, whose audit lines a converter sums
        // up by class.
        if (host)
          host->reportWarningText(description + u": damaged extended data of " + application +
                                  u" left out from group code " +
                                  KvString(std::to_string(badCode).c_str(), kvCodePageSystem));
        if (KvAuditInfo* audit = filer.auditInfo()) {
          audit->addErrorsFound(1);
          audit->addErrorsFixed(1);
          audit->printErrorText(description,
                                host ? host->formatMessageText(kMsgInvalidGroupCode, badCode)
                                     : KvString(),
                                message(host, kMsgInvalid), message(host, kMsgRemoved));
        }
      }
      if (readable > 0) {
        entry.dataSize = readable;
        entry.data = items.data();
        xData_->writeBlock(position, entry, apps);
      }
    }
    length = uint16_t(filer.readInt16());
  }
}

// --- DXF form ----------------------------------------------------------------------------------

void KvDbObjectImpl::writeXDataDxf(KvDbDxfFiler& filer) const {
  if (!xData_) return;
  const KvXDataApplications* apps = xDataApplications();
  KvXDataBlockEntry entry;
  int32_t position = 0, next = 0;
  while (xData_->readBlock(position, entry, next)) {
    filer.writeTagString(kApplicationCode, applicationNameOf(entry, apps));
    const KvSmartPtr<KvXDataIterator> it = xData_->openApplicationIterator(entry);
    bool written = true;
    try {
      while (written && !it->atEnd())
        written = it->writeToDxf(filer, apps);
    } catch (const KvError&) {
      written = false;
    }
    if (!written) {
      if (KvDbHostAppServices* host = hostOf(filer.database() ? filer.database() : database_))
        host->reportError(KvError_WithId(eInvalidGroupCode, id_));
    }
    position = next;
  }
}

void KvDbObjectImpl::readXDataDxf(KvDbDxfFiler& filer, bool replace, const KvDbObject* self) {
  if (replace) {
    // Most objects of a file have no extended data: the store is made with the first block read.
    if (xData_) {
      xData_->clear();
      xData_->setWideText(true);
    }
    setState(KvDbObjectState::kXDataModified);
    setModified(true);
  }
  // Most records end with their own groups: nothing is looked up for extended data they lack.
  if (filer.filerKind() != KvDb::kBagFiler && filer.atEndOfObject()) {
    setState(KvDbObjectState::kXDataModified);
    setModified(true);
    return;
  }
  KvDbDatabase* database = filer.database() ? filer.database() : database_;
  KvXDataApplications* apps =
      database ? KvDbDatabaseImpl::of(database)->xDataApplications_ : nullptr;
  KvDbHostAppServices* host = hostOf(database);
  const bool bag = filer.filerKind() == KvDb::kBagFiler;
  if (!bag) {
    while (!filer.atEndOfObject() && !filer.atExtendedData())
      filer.nextGroupCode();
  } else {
    // A chain marks its extended data with a -3 item; the test steps onto it.
    filer.atExtendedData();
  }
  while (!filer.atEndOfObject()) {
    if (filer.nextGroupCode() != kApplicationCode) {
      // A bag's own groups may follow its extended data: the group is theirs.
      if (bag) filer.pushBackItem();
      break;
    }
    const KvString name = filer.readStringValue();
    if (apps && apps->keyOf(name) == 0 && apps->registerApplication(name) != 0) {
      if (KvAuditInfo* audit = filer.auditInfo()) {
        audit->addErrorsFound(1);
        audit->addErrorsFixed(1);
        // Named after the object, as every other report of these reads is.
        audit->printErrorText(self ? kvdbObjectDescription(self) : KvString(),
                              host ? host->formatMessageText(kMsgRegApp, name.c_str()) : KvString(),
                              message(host, kMsgInvalid), message(host, kMsgCreated));
      }
    }
    LocalIterator block(KvArray<uint8_t>(), KvXDataLayout::kR21);
    while (!filer.atEndOfObject() && !filer.atExtendedData()) {
      int32_t code = 0;
      try {
        if (!block.appendFromDxf(filer, apps, &code)) {
          if (bag) break;
          // Not an item of extended data: skipped with its value.
          code = filer.nextGroupCode();
          kvThrowError(eInvalidGroupCode);
        }
      } catch (const KvError& e) {
        if (e.resultCode() != eInvalidGroupCode && e.resultCode() != eInvalidInput) throw;
        if (KvAuditInfo* audit = filer.auditInfo()) {
          audit->addErrorsFound(1);
          audit->addErrorsFixed(1);
          audit->printErrorText(
              self ? kvdbObjectDescription(self) : KvString(),
              host ? host->formatMessageText(kMsgInvalidGroupCode, code) : KvString(),
              message(host, kMsgInvalid), message(host, kMsgRemoved));
        } else if (host) {
          host->reportError(KvError_WithId(eInvalidGroupCode, id_));
        }
      }
    }
    if (!kvdbCheckXDataSize(block.items().length(), filer, id_, self)) continue;
    if (!xData_) {
      xData_ = std::make_unique<KvXDataStore>();
      xData_->setWideText(true);
    }
    // The block was read in the 16-bit layout; a store of the other layout takes it converted.
    KvArray<uint8_t> items = block.items();
    if (!xData_->usesWideText())
      items = convertItems(items, KvXDataLayout::kR21, KvXDataLayout::kR15);
    setXDataBlock(name, items);
  }
  setState(KvDbObjectState::kXDataModified);
  setModified(true);
}

// --- the object's operations -------------------------------------------------------------------

KvSmartPtr<KvResBuf> KvDbObject::xDataFor(const KvString& application) const {
  return requireOpenForRead()->xDataForApp(application);
}

void KvDbObject::setXData(const KvResBuf* chain) {
  kvdbRecordXDataChange(this);
  impl_->setXDataChain(chain, false, kSetXDataLimit);
}

void kvdbRecordXDataChange(KvDbObject* object) {
  object->requireOpenForWrite(false, true);
  if (KvDbUndoFiler* recorder = object->undoRecorder()) kvdbRecordXDataUndo(recorder, object);
}

// The record keeps the blocks as files do (length, application, bytes, a closing 0), naming
// the application by name so that the replay needs no registry lookup; each byte travels as
// one text unit.
void kvdbRecordXDataUndo(KvDbUndoFiler* recorder, const KvDbObject* object) {
  const KvDbObjectImpl* impl = object->impl();
  recorder->writeClassTag(KvDbObject::staticClass());
  recorder->writeInt16(12);
  const KvXDataStore* store = impl->xData_.get();
  recorder->writeInt16(store ? (store->usesWideText() ? 2 : 1) : 0);
  if (store) {
    const KvXDataApplications* apps = impl->xDataApplications();
    KvXDataBlockEntry entry;
    int32_t position = 0, next = 0;
    while (store->readBlock(position, entry, next)) {
      if (entry.dataSize > 0) {
        recorder->writeInt32(entry.dataSize);
        recorder->writeString(applicationNameOf(entry, apps));
        std::u16string bytes(entry.data, entry.data + entry.dataSize);
        recorder->writeString(KvString(bytes.data(), int32_t(bytes.size())));
      }
      position = next;
    }
  }
  recorder->writeInt32(0);
}

void KvDbObjectImpl::replayXDataUndo(KvDbObject* self, KvDbUndoFiler* filer) {
  self->requireOpenForWrite(false, true);
  if (KvDbUndoFiler* recorder = self->undoRecorder()) kvdbRecordXDataUndo(recorder, self);
  const int16_t layout = filer->readInt16();
  if (layout == 0) {
    xData_.reset();
  } else {
    if (xData_) {
      xData_->clear();
    } else {
      xData_ = std::make_unique<KvXDataStore>();
    }
    xData_->setWideText(layout == 2);
  }
  for (int32_t length = filer->readInt32(); length != 0; length = filer->readInt32()) {
    const KvString application = filer->readString();
    const KvString bytes = filer->readString();
    if (bytes.length() != length) kvThrowError(eInvalidInput);
    KvArray<uint8_t> items = KvArray<uint8_t>::constructWithCapacity(length);
    for (int32_t i = 0; i < length; ++i)
      items.pushBack(uint8_t(bytes[i]));
    setXDataBlock(application, items);
  }
  setState(KvDbObjectState::kXDataModified);
  setModified(true);
}

void KvDbObject::transformXData(const KvGeMatrix3d& matrix) {
  KvDbObjectImpl* impl = requireOpenForRead();
  if (!impl->xData_ || impl->xData_->bytes().isEmpty()) return;
  requireOpenForWrite(true, true);

  KvGeVector3d axes[3] = {matrix.axisX(), matrix.axisY(), matrix.axisZ()};
  const KvGeVector3d world[3] = {KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                                 KvGeVector3d(0, 0, 1)};
  double product = 1.0;
  bool axesChanged = false;
  for (int i = 0; i < 3; ++i) {
    const double length = axes[i].length();
    product *= length;
    if (length > 1e-10) axes[i] = axes[i] * (1.0 / length);
    const KvGeVector3d d = axes[i] - world[i];
    if (std::fabs(d.x) > 1e-10 || std::fabs(d.y) > 1e-10 || std::fabs(d.z) > 1e-10)
      axesChanged = true;
  }
  double scale = std::cbrt(product);
  if (matrix.determinant3x3() < -1e-10) scale = -scale;
  auto linear = [&](const KvGePoint3d& v) {
    const KvGePoint3d moved = matrix * v;
    const KvGePoint3d origin = matrix * KvGePoint3d(0, 0, 0);
    return KvGePoint3d(moved.x - origin.x, moved.y - origin.y, moved.z - origin.z);
  };

  KvXDataStore& store = *impl->xData_;
  const KvXDataLayout layout = layoutOf(store);
  KvXDataBlockEntry entry;
  int32_t position = 0, next = 0;
  while (store.readBlock(position, entry, next)) {
    LocalIterator it(itemsOf(entry), layout);
    try {
      for (; !it.atEnd(); it.next()) {
        switch (it.currentGroupCode()) {
          case 1011:
            it.writePoint3d(1011, matrix * it.readPoint3d());
            break;
          case 1012:
            it.writePoint3d(1012, linear(it.readPoint3d()));
            break;
          case 1013:
            if (axesChanged) it.writePoint3d(1013, linear(it.readPoint3d()));
            break;
          case 1041:
          case 1042:
            it.writeDouble(it.currentGroupCode(), it.readDouble() * scale);
            break;
          default:
            break;
        }
      }
    } catch (const KvError&) {
      // Items after a damaged one cannot be found and stay as they are.
    }
    // Values keep their sizes, so the block keeps its place and length.
    std::memcpy(store.bytes().writableData() + (next - entry.dataSize), it.items().data(),
                size_t(entry.dataSize));
    position = next;
  }
  impl->setState(KvDbObjectState::kXDataModified);
}

// --- references for id filers -------------------------------------------------------------------

namespace {

constexpr int32_t kApplicationItemCode = 1001;

// Reads the current item as readItem would, keeping only what names an object: a handle, or
// the text of an item that carries the application code (the result-buffer form takes any such
// item for an application). False where readItem ends the block (a code without a value kind).
bool readItemHandle(KvXDataIterator& it, KvDb::DxfValueKind& kind, KvDbHandle& handle,
                    KvString& application, bool& applicationItem) {
  const int32_t code = it.currentGroupCode();
  kind = kvdbGroupCodeKind(code);
  switch (kind) {
    case KvDb::kSymbolName:
    case KvDb::kString:
      applicationItem = code == kApplicationItemCode;
      if (applicationItem)
        application = it.readText();
      else
        (void)it.readText();
      break;
    case KvDb::kBool:
      (void)it.readBool();
      break;
    case KvDb::kInt8:
      (void)it.readInt8();
      break;
    case KvDb::kInt16:
      (void)it.readInt16();
      break;
    case KvDb::kInt32:
      (void)it.readInt32();
      break;
    case KvDb::kReal:
    case KvDb::kAngle:
      (void)it.readDouble();
      break;
    case KvDb::kPoint:
      (void)it.readPoint3d();
      break;
    case KvDb::kBinaryChunk:
      (void)it.readBinaryChunk();
      break;
    case KvDb::kXDataLayerName:
      (void)it.readHandle();
      break;
    case KvDb::kHandleText:
    case KvDb::kObjectRef:
    case KvDb::kSoftPointerRef:
    case KvDb::kHardPointerRef:
    case KvDb::kSoftOwnerRef:
    case KvDb::kHardOwnerRef:
      handle = it.readHandle();
      break;
    case KvDb::kInt64:
      (void)it.readInt64();
      break;
    default:
      return false;
  }
  it.next();
  return true;
}

// What kvdbWriteResBufToDwg writes for a handle item of that kind, references only.
void writeItemReference(KvDbDwgFiler& filer, KvDb::DxfValueKind kind, KvDbHandle handle) {
  if (kind == KvDb::kObjectRef) return filer.writeHandle(handle);
  KvDbDatabase* database = filer.database();
  if (!database) kvThrowError(eNoDatabase);
  const KvDbObjectId id = database->getObjectIdByHandle(handle);
  switch (kind) {
    case KvDb::kHandleText:
    case KvDb::kSoftPointerRef:
      return filer.writeSoftPointerRef(id);
    case KvDb::kHardPointerRef:
      return filer.writeHardPointerRef(id);
    case KvDb::kSoftOwnerRef:
      return filer.writeSoftOwnerRef(id);
    case KvDb::kHardOwnerRef:
      return filer.writeHardOwnerRef(id);
    default:
      return;
  }
}

bool isHandleKind(KvDb::DxfValueKind kind) {
  return kind == KvDb::kHandleText || kind == KvDb::kObjectRef || kind == KvDb::kSoftPointerRef ||
         kind == KvDb::kHardPointerRef || kind == KvDb::kSoftOwnerRef ||
         kind == KvDb::kHardOwnerRef;
}

}  // namespace

void kvdbWriteXDataReferences(const KvDbObjectImpl& impl, KvDbDatabase* database,
                              KvDbDwgFiler& filer,
                              KvDbObjectId (*applicationRecord)(KvDbDatabase*, const KvString&)) {
  const KvXDataStore* store = impl.xData_.get();
  if (store && !store->bytes().isEmpty()) {
    const KvXDataApplications* apps = impl.xDataApplications();
    KvXDataBlockEntry entry;
    int32_t position = 0, next = 0;
    while (store->readBlock(position, entry, next)) {
      const KvString name = applicationNameOf(entry, apps);
      filer.writeHardPointerRef(database ? applicationRecord(database, name) : KvDbObjectId());
      const KvSmartPtr<KvXDataIterator> it = store->openApplicationIterator(entry);
      for (;;) {
        KvDb::DxfValueKind kind = KvDb::kNone;
        KvDbHandle handle;
        KvString application;
        bool applicationItem = false;
        bool more = false;
        try {
          if (it->atEnd() || !it->currentHasValue()) break;
          more = readItemHandle(*it, kind, handle, application, applicationItem);
        } catch (const KvError&) {
          // Items after a damaged one cannot be found, as in the result-buffer form.
          break;
        }
        if (isHandleKind(kind))
          writeItemReference(filer, kind, handle);
        else if (applicationItem)
          filer.writeHardPointerRef(database ? applicationRecord(database, application)
                                             : KvDbObjectId());
        if (!more) break;
      }
      position = next;
    }
  }
  // The chain's end: a -1 item, whose empty value is the null reference.
  filer.writeSoftPointerRef(KvDbObjectId());
}
