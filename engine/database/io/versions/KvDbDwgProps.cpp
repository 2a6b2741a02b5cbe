// The drawing properties of Release 13 to 2000 files: an xrecord "DWGPROPS" in the named objects
// dictionary. Its items, in order: 1 "DWGPROPS COOKIE"; 2 title, 3 subject, 4 author, 6 comments,
// 7 keywords, 8 last saved by, 9 revision number; 300 to 309 the custom properties as
// "name=value" ("=" for an empty slot); 40 0.0; 41 and 42 the universal creation and update dates
// as Julian dates; 1 the hyperlink base; 90 the number of custom properties written. The format
// has room for ten custom properties; later ones do not travel.
#include <algorithm>
#include <cstdint>

#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbDictionary.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbObjectId.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvResBuf.h"
#include "KvTimeStamp.h"

namespace {

constexpr const KvChar kKey[] = u"DWGPROPS";
constexpr const KvChar kCookie[] = u"DWGPROPS COOKIE";
constexpr int32_t kFirstCustomCode = 300;
constexpr int32_t kCustomSlots = 10;

KvDbDictionaryPtr namedObjects(KvDbDatabase* database, KvDb::OpenMode mode) {
  const KvDbObjectPtr object = database->namedObjectsDictionaryId().openOrThrow(mode);
  return KvDbDictionary::cast(object.get());
}

// Appends an item behind the cursor and moves the cursor onto it.
class ChainBuilder {
 public:
  explicit ChainBuilder(const KvResBufPtr& head) : head_(head), last_(head) {}
  void text(int32_t code, const KvString& value) {
    last_ = last_->linkNext(KvResBuf::createWithString(code, value).get());
  }
  void real(int32_t code, double value) {
    last_ = last_->linkNext(KvResBuf::createWithReal(code, value).get());
  }
  void int32(int32_t code, int32_t value) {
    last_ = last_->linkNext(KvResBuf::newWithInt32(code, value).get());
  }
  const KvResBufPtr& head() const { return head_; }

 private:
  KvResBufPtr head_;
  KvResBufPtr last_;
};

KvResBufPtr propertiesChain(KvDbDatabase* database, const KvDbDatabaseSummaryInfo& info) {
  ChainBuilder chain(KvResBuf::createWithString(1, kCookie));
  chain.text(2, info.title());
  chain.text(3, info.subject());
  chain.text(4, info.author());
  chain.text(6, info.comments());
  chain.text(7, info.keywords());
  chain.text(8, info.lastSavedBy());
  chain.text(9, info.revisionNumber());
  const int32_t written = std::min(info.customInfoCount(), kCustomSlots);
  for (int32_t i = 0; i < kCustomSlots; ++i) {
    KvString name, value;
    if (i < written) info.customInfoAt(i, name, value);
    chain.text(kFirstCustomCode + i, name + u"=" + value);
  }
  chain.real(40, 0.0);
  chain.real(41, database->fetchTDUCREATE().julianFraction());
  chain.real(42, database->fetchTDUUPDATE().julianFraction());
  chain.text(1, info.hyperlinkBase());
  chain.int32(90, written);
  return chain.head();
}

void applyItem(KvDbDatabaseSummaryInfo& info, const KvResBuf& item) {
  const int32_t code = item.groupCode();
  switch (code) {
    case 1:
      info.setHyperlinkBase(item.stringValue());
      return;
    case 2:
      info.setTitle(item.stringValue());
      return;
    case 3:
      info.setSubject(item.stringValue());
      return;
    case 4:
      info.setAuthor(item.stringValue());
      return;
    case 6:
      info.setComments(item.stringValue());
      return;
    case 7:
      info.setKeywords(item.stringValue());
      return;
    case 8:
      info.setLastSavedBy(item.stringValue());
      return;
    case 9:
      info.setRevisionNumber(item.stringValue());
      return;
    default:
      break;
  }
  if (code < kFirstCustomCode || code >= kFirstCustomCode + kCustomSlots) return;
  const KvString text = item.stringValue();
  const int32_t split = text.indexOf(u'=');
  if (text.length() < 2 || split < 0) return;
  info.addCustomInfo(text.firstChars(split), text.substring(split + 1));
}

}  // namespace

void kvdbWriteDwgPropsXrecord(KvDbDatabase* database) {
  if (!database) kvThrowError(eNullObjectPointer);
  if (!kvdbHasSummaryInfo(database)) return;
  const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database);
  const KvResBufPtr chain = propertiesChain(database, *info);

  KvSmartPtr<KvDbXrecord> xrecord;
  {
    const KvDbDictionaryPtr named = namedObjects(database, KvDb::openForReading);
    const KvDbObjectPtr entry = named->openFor(KvString(kKey), KvDb::openForWriting);
    if (entry) xrecord = KvDbXrecord::cast(entry.get());
  }
  if (!xrecord) {
    xrecord = KvDbXrecord::createInstance();
    namedObjects(database, KvDb::openForWriting)->store(KvString(kKey), xrecord.get());
  }
  const KvResult result = xrecord->storeResBufChain(chain.get(), database);
  if (result != eOk) kvThrowError(result);
}

void kvdbReadDwgPropsXrecord(KvDbDatabase* database) {
  if (!database) kvThrowError(eNullObjectPointer);
  const KvDbDictionaryPtr named = namedObjects(database, KvDb::openForWriting);
  const KvDbObjectId id = named->idFor(KvString(kKey));
  if (id.isNull()) return;
  const KvDbObjectPtr entry = id.open(KvDb::openForWriting);
  if (const KvSmartPtr<KvDbXrecord> xrecord = KvSmartPtr<KvDbXrecord>::queryFrom(entry.get())) {
    const KvDbDatabaseSummaryInfoPtr info = kvdbSummaryInfoOf(database);
    KvResBufPtr item = xrecord->dataChain(database);
    if (item && item->groupCode() == 1) item = item->nextInChain();
    for (; item; item = item->nextInChain())
      applyItem(*info, *item);
    kvdbPutSummaryInfo(info.get());
  }
  named->removeKey(KvString(kKey));
  if (entry) entry->setErased(true);
}
