#include <utility>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseSummaryInfo.h"
#include "KvDbUndoFiler.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

KvRxObjectPtr constructSummaryInfo();

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbDatabaseSummaryInfo, KvRxObject, &constructSummaryInfo)

namespace {

class KvDbSummaryInfoImpl : public KvDbDatabaseSummaryInfo {
 public:
  // A new object through the registered class; eNotInitializedYet while it is not registered.
  static KvDbDatabaseSummaryInfoPtr createInstance() {
    KvRxClass* c = KvDbDatabaseSummaryInfo::staticClass();
    if (!c) kvThrowError(eNotInitializedYet);
    return KvDbDatabaseSummaryInfo::cast(c->newInstance().get());
  }

  KvString title() const override { return texts_[kTitle]; }
  void setTitle(const KvString& v) override { texts_[kTitle] = v; }
  KvString subject() const override { return texts_[kSubject]; }
  void setSubject(const KvString& v) override { texts_[kSubject] = v; }
  KvString author() const override { return texts_[kAuthor]; }
  void setAuthor(const KvString& v) override { texts_[kAuthor] = v; }
  KvString keywords() const override { return texts_[kKeywords]; }
  void setKeywords(const KvString& v) override { texts_[kKeywords] = v; }
  KvString comments() const override { return texts_[kComments]; }
  void setComments(const KvString& v) override { texts_[kComments] = v; }
  KvString lastSavedBy() const override { return texts_[kLastSavedBy]; }
  void setLastSavedBy(const KvString& v) override { texts_[kLastSavedBy] = v; }
  KvString revisionNumber() const override { return texts_[kRevisionNumber]; }
  void setRevisionNumber(const KvString& v) override { texts_[kRevisionNumber] = v; }
  KvString hyperlinkBase() const override { return texts_[kHyperlinkBase]; }
  void setHyperlinkBase(const KvString& v) override { texts_[kHyperlinkBase] = v; }

  int32_t customInfoCount() const override { return int32_t(custom_.size()); }
  void addCustomInfo(const KvString& name, const KvString& value) override {
    custom_.emplace_back(name, value);
  }
  bool removeCustomInfo(const KvString& name) override {
    const auto it = find(name);
    if (it == custom_.end()) return false;
    custom_.erase(it);
    return true;
  }
  void removeCustomInfoAt(int32_t index) override {
    checkIndex(index);
    custom_.erase(custom_.begin() + index);
  }
  bool customInfo(const KvString& name, KvString& value) const override {
    const auto it = const_cast<KvDbSummaryInfoImpl*>(this)->find(name);
    if (it == custom_.end()) {
      value = KvString();
      return false;
    }
    value = it->second;
    return true;
  }
  void customInfoAt(int32_t index, KvString& name, KvString& value) const override {
    checkIndex(index);
    name = custom_[size_t(index)].first;
    value = custom_[size_t(index)].second;
  }
  void setCustomInfo(const KvString& name, const KvString& value) override {
    const auto it = find(name);
    if (it == custom_.end())
      custom_.emplace_back(name, value);
    else
      it->second = value;
  }
  void setCustomInfoAt(int32_t index, const KvString& name, const KvString& value) override {
    if (index < 0) kvrxThrowInvalidIndex();
    if (size_t(index) >= custom_.size()) custom_.resize(size_t(index) + 1);
    custom_[size_t(index)] = {name, value};
  }

  KvDbDatabase* database() const override { return database_; }
  void setDatabase(KvDbDatabase* database) override { database_ = database; }

  // Copies the texts and the custom pairs; the database binding stays.
  void assignFrom(const KvRxObject* source) override {
    if (!source) kvThrowError(eNullObjectPointer);
    const KvDbDatabaseSummaryInfoPtr other = KvDbDatabaseSummaryInfo::cast(source);
    if (other.get() == this) return;
    setTitle(other->title());
    setSubject(other->subject());
    setAuthor(other->author());
    setKeywords(other->keywords());
    setComments(other->comments());
    setLastSavedBy(other->lastSavedBy());
    setRevisionNumber(other->revisionNumber());
    setHyperlinkBase(other->hyperlinkBase());
    std::vector<std::pair<KvString, KvString>> pairs;
    const int32_t count = other->customInfoCount();
    pairs.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
      KvString name, value;
      other->customInfoAt(i, name, value);
      pairs.emplace_back(std::move(name), std::move(value));
    }
    custom_ = std::move(pairs);
  }

 private:
  enum Text {
    kTitle,
    kSubject,
    kAuthor,
    kKeywords,
    kComments,
    kLastSavedBy,
    kRevisionNumber,
    kHyperlinkBase,
    kTextCount
  };
  using Pairs = std::vector<std::pair<KvString, KvString>>;

  // The runtime's own case-insensitive comparison stands in for the platform's locale-neutral
  // one, which this system does not call.
  Pairs::iterator find(const KvString& name) {
    for (auto it = custom_.begin(); it != custom_.end(); ++it)
      if (it->first.compareIgnoringCase(name) == 0) return it;
    return custom_.end();
  }
  void checkIndex(int32_t index) const {
    if (index < 0 || size_t(index) >= custom_.size()) kvrxThrowInvalidIndex();
  }

  KvString texts_[kTextCount];
  Pairs custom_;
  KvDbDatabase* database_ = nullptr;
};

KvRxObjectPtr constructSummaryInfo() { return KvRxObjectImpl<KvDbSummaryInfoImpl>::createObject(); }

// The texts in the order of undo records.
using Getter = KvString (KvDbDatabaseSummaryInfo::*)() const;
using Setter = void (KvDbDatabaseSummaryInfo::*)(const KvString&);
constexpr std::pair<Getter, Setter> kTexts[] = {
    {&KvDbDatabaseSummaryInfo::title, &KvDbDatabaseSummaryInfo::setTitle},
    {&KvDbDatabaseSummaryInfo::subject, &KvDbDatabaseSummaryInfo::setSubject},
    {&KvDbDatabaseSummaryInfo::author, &KvDbDatabaseSummaryInfo::setAuthor},
    {&KvDbDatabaseSummaryInfo::keywords, &KvDbDatabaseSummaryInfo::setKeywords},
    {&KvDbDatabaseSummaryInfo::comments, &KvDbDatabaseSummaryInfo::setComments},
    {&KvDbDatabaseSummaryInfo::lastSavedBy, &KvDbDatabaseSummaryInfo::setLastSavedBy},
    {&KvDbDatabaseSummaryInfo::revisionNumber, &KvDbDatabaseSummaryInfo::setRevisionNumber},
    {&KvDbDatabaseSummaryInfo::hyperlinkBase, &KvDbDatabaseSummaryInfo::setHyperlinkBase},
};

void recordUndo(KvDbDatabase* database, const KvDbDatabaseSummaryInfo& stored) {
  database->requireOpenForWrite(false, true);
  KvDbUndoFiler* filer = database->undoRecorder();
  if (!filer) return;
  filer->writeClassTag(KvDbDatabase::staticClass());
  filer->writeInt16(kvdbSummaryInfoUndoCode);
  for (const auto& [get, set] : kTexts)
    filer->writeString((stored.*get)());
  const int32_t count = stored.customInfoCount();
  filer->writeInt32(count);
  for (int32_t i = 0; i < count; ++i) {
    KvString name, value;
    stored.customInfoAt(i, name, value);
    filer->writeString(name);
    filer->writeString(value);
  }
}

}  // namespace

KvDbDatabaseSummaryInfoPtr kvdbSummaryInfoOf(KvDbDatabase* database) {
  if (!database) kvThrowError(eNullObjectPointer);
  KvDbDatabaseSummaryInfoPtr info = KvDbSummaryInfoImpl::createInstance();
  info->setDatabase(database);
  if (const KvRxObjectPtr& stored = KvDbDatabaseImpl::of(database)->summaryInfo_)
    info->assignFrom(stored.get());
  return info;
}

void kvdbPutSummaryInfo(const KvDbDatabaseSummaryInfo* info) {
  if (!info) kvThrowError(eNullObjectPointer);
  KvDbDatabase* database = info->database();
  if (!database) kvThrowError(eNoDatabase);
  KvRxObjectPtr& slot = KvDbDatabaseImpl::of(database)->summaryInfo_;
  if (!slot) {
    KvDbDatabaseSummaryInfoPtr created = KvDbSummaryInfoImpl::createInstance();
    created->setDatabase(database);
    slot = KvRxObjectPtr(created.get());
  }
  const KvDbDatabaseSummaryInfoPtr stored = KvDbDatabaseSummaryInfo::cast(slot.get());
  recordUndo(database, *stored);
  stored->assignFrom(info);
  // The hyperlink base is a header variable and a drawing property at once; DXF files and the
  // header of DWG files carry it as the variable, so a base given as a property must reach it.
  // An empty one leaves the variable alone: older files bring the base in their header only.
  if (!stored->hyperlinkBase().isEmpty())
    KvDbDatabaseImpl::of(database)->header_.vars.HYPERLINKBASE = stored->hyperlinkBase();
}

void kvdbNoteLastSavedBy(KvDbDatabase* database, const KvString& name) {
  if (!database) kvThrowError(eNullObjectPointer);
  if (name.isEmpty()) return;
  KvRxObjectPtr& slot = KvDbDatabaseImpl::of(database)->summaryInfo_;
  if (!slot) {
    KvDbDatabaseSummaryInfoPtr created = KvDbSummaryInfoImpl::createInstance();
    created->setDatabase(database);
    slot = KvRxObjectPtr(created.get());
  }
  KvDbDatabaseSummaryInfo::cast(slot.get())->setLastSavedBy(name);
}

void kvdbApplySummaryInfoUndo(KvDbDatabase* database, KvDbUndoFiler& filer) {
  const KvDbDatabaseSummaryInfoPtr info = KvDbSummaryInfoImpl::createInstance();
  info->setDatabase(database);
  for (const auto& [get, set] : kTexts)
    ((*info).*set)(filer.readString());
  const int32_t count = filer.readInt32();
  // The record came from this process, but a count past what it holds still must not size
  // anything: each pair is read before it is added.
  if (count < 0) kvThrowError(eInvalidInput);
  for (int32_t i = 0; i < count; ++i) {
    const KvString name = filer.readString();
    info->addCustomInfo(name, filer.readString());
  }
  kvdbPutSummaryInfo(info.get());
}
