#include "KvDbAnnotationScale.h"

#include <cmath>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbScale.h"
#include "KvError.h"

KV_RX_DEFINE_MEMBERS(KvDbAnnotationScale, KvDbObjectContext,
                     &KvDbAnnotationScale::pseudoConstructor)
KV_RX_DEFINE_MEMBERS(KvDbAnnotationScaleView, KvDbAnnotationScale,
                     &KvDbAnnotationScaleView::pseudoConstructor)
KV_RX_DEFINE_MEMBERS(KvDbAnnotationScaleCollection, KvDbObjectContextCollection,
                     &KvDbAnnotationScaleCollection::pseudoConstructor)
KV_RX_DEFINE_MEMBERS(KvDbAnnotationScaleCollectionIterator, KvDbObjectContextCollectionIterator,
                     &KvDbAnnotationScaleCollectionIterator::pseudoConstructor)
KV_RX_DEFINE_MEMBERS(KvDbAnnotationScaleViewCollection, KvDbObjectContextCollection,
                     &KvDbAnnotationScaleViewCollection::pseudoConstructor)
KV_RX_DEFINE_MEMBERS(KvDbAnnotationScaleViewCollectionIterator, KvDbObjectContextCollectionIterator,
                     &KvDbAnnotationScaleViewCollectionIterator::pseudoConstructor)

namespace {

template <class T>
KvSmartPtr<T> createThrough(KvRxClass* c) {
  if (!c) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = c->newInstance();
  return T::cast(made.get());
}

// The SCALE object a context mirrors, open in the mode, or null when its id does not load.
KvDbScalePtr openScale(KvDbObjectId id, KvDb::OpenMode mode) {
  if (id.isNull() || !id.canLoad()) return {};
  return KvDbScale::cast(id.openOrThrow(mode).get());
}

KvDbAnnotationScaleCollectionBase* collectionNamed(KvDbDatabase* database, const KvChar* name) {
  if (!database) return nullptr;
  const KvSmartPtr<KvDbObjectContextManager> manager = database->contextManager();
  if (!manager) return nullptr;
  return dynamic_cast<KvDbAnnotationScaleCollectionBase*>(
      manager->contextCollection(KvString(name)));
}

}  // namespace

KvDbAnnotationScaleCollectionBase* kvdbAnnotationScales(KvDbDatabase* database) {
  return collectionNamed(database, kvdbAnnotationScalesCollection);
}

KvDbAnnotationScaleCollectionBase* kvdbAnnotationScaleViews(KvDbDatabase* database) {
  return collectionNamed(database, kvdbAnnotationScaleViewCollection);
}

// --- contexts ------------------------------------------------------------------------------------

KvRxObjectPtr KvDbAnnotationScale::pseudoConstructor() {
  return KvRxObjectImpl<KvDbAnnotationScale>::createObject();
}

KvSmartPtr<KvDbAnnotationScale> KvDbAnnotationScale::createInstance() {
  return createThrough<KvDbAnnotationScale>(staticClass());
}

KvString KvDbAnnotationScale::fetchName() const {
  if (!data_.name.isEmpty()) return data_.name;
  if (const KvDbScalePtr scale = openScale(data_.scaleId, KvDb::openForReading))
    return scale->fetchScaleName();
  return KvString();
}

KvResult KvDbAnnotationScale::putName(const KvString& name) {
  data_.name = name;
  if (const KvDbScalePtr scale = openScale(data_.scaleId, KvDb::openForWriting))
    scale->putScaleName(name);
  return eOk;
}

KvDbObjectId KvDbAnnotationScale::uniqueIdentifier() const { return data_.scaleId; }

KvString KvDbAnnotationScale::collectionName() const {
  return KvString(kvdbAnnotationScalesCollection);
}

void KvDbAnnotationScale::assignFrom(const KvRxObject* source) {
  if (!source) return;
  if (const KvSmartPtr<KvDbAnnotationScale> context = KvDbAnnotationScale::query(source)) {
    data_ = context->data_;
    return;
  }
  const KvDbScalePtr scale = KvDbScale::query(source);
  if (scale && source->dynamicClass() == KvDbScale::staticClass()) {
    data_ = static_cast<const KvDbAnnotationScaleImpl&>(*scale->scaleImpl());
    data_.scaleId = KvDbObjectId();
  }
}

double KvDbAnnotationScale::fetchPaperUnits() const {
  if (const KvDbScalePtr scale = openScale(data_.scaleId, KvDb::openForReading))
    return scale->fetchPaperUnits();
  return data_.paperUnits;
}

double KvDbAnnotationScale::fetchDrawingUnits() const {
  if (const KvDbScalePtr scale = openScale(data_.scaleId, KvDb::openForReading))
    return scale->fetchDrawingUnits();
  return data_.drawingUnits;
}

KvResult KvDbAnnotationScale::putPaperUnits(double units) {
  if (!(units > 0.0)) return eInvalidInput;
  data_.paperUnits = units;
  if (const KvDbScalePtr scale = openScale(data_.scaleId, KvDb::openForWriting))
    scale->putPaperUnits(units);
  return eOk;
}

KvResult KvDbAnnotationScale::putDrawingUnits(double units) {
  if (!(units > 0.0)) return eInvalidInput;
  data_.drawingUnits = units;
  if (const KvDbScalePtr scale = openScale(data_.scaleId, KvDb::openForWriting))
    scale->putDrawingUnits(units);
  return eOk;
}

KvResult KvDbAnnotationScale::getScale(double& scale) const {
  if (const KvDbScalePtr object = openScale(data_.scaleId, KvDb::openForReading)) {
    scale = object->fetchScaleRatio();
    return eOk;
  }
  if (std::fabs(data_.drawingUnits) <= kvdbScaleUnitsTolerance) return eArithmeticOverflow;
  scale = data_.paperUnits / data_.drawingUnits;
  return eOk;
}

bool KvDbAnnotationScale::fetchRecordFlag() const { return data_.recordFlag; }

bool KvDbAnnotationScale::matchesScaleId(KvDbObjectId id) const { return data_.scaleId == id; }

KvRxObjectPtr KvDbAnnotationScaleView::pseudoConstructor() {
  return KvRxObjectImpl<KvDbAnnotationScaleView>::createObject();
}

KvSmartPtr<KvDbAnnotationScaleView> KvDbAnnotationScaleView::createInstance() {
  return createThrough<KvDbAnnotationScaleView>(staticClass());
}

KvString KvDbAnnotationScaleView::collectionName() const {
  return KvString(kvdbAnnotationScaleViewCollection);
}

// --- collections ---------------------------------------------------------------------------------

KvResult KvDbAnnotationScaleCollectionBase::putCurrentContext(const KvDbObjectContext* context) {
  if (!context) return eInvalidInput;
  const KvString name = context->fetchName();
  if (name.isEmpty()) return eInvalidInput;
  const auto found = contexts_.find(name);
  if (found == contexts_.end()) return eKeyNotFound;
  current_ = found->second;
  return eOk;
}

KvResult KvDbAnnotationScaleCollectionBase::addContext(KvDbObjectContext* context) {
  if (!context || !context->dynamicClass() || !context->dynamicClass()->derivesFrom(contextClass()))
    return eInvalidInput;
  const KvString name = context->fetchName();
  if (name.isEmpty()) return eInvalidInput;
  if (contexts_.count(name)) return eOk;
  KvDbAnnotationScale* scaleContext = static_cast<KvDbAnnotationScale*>(context);
  if (database_) {
    const KvDbObjectId listId = database_->scaleListDictionaryId(true);
    const KvDbDictionaryPtr list =
        KvDbDictionary::cast(listId.openOrThrow(KvDb::openForWriting).get());
    const KvDbScalePtr scale = KvDbScale::createInstance();
    scale->putDrawingUnits(scaleContext->fetchDrawingUnits());
    scale->putPaperUnits(scaleContext->fetchPaperUnits());
    scale->scaleImpl()->recordFlag = false;
    scale->putIsUnitScale(false);
    scale->putScaleName(name);
    scaleContext->data().scaleId = list->store(KvString(u"*A"), scale.get());
  }
  contexts_[name] = KvDbObjectContextPtr(context);
  return eOk;
}

KvResult KvDbAnnotationScaleCollectionBase::removeContext(const KvString& name) {
  if (current_ && current_->fetchName().compareCodeUnits(name) == 0) current_ = nullptr;
  const auto found = contexts_.find(name);
  if (found == contexts_.end()) return eKeyNotFound;
  const KvDbObjectContextPtr context = found->second;
  const KvDbObjectId scaleId = context ? context->uniqueIdentifier() : KvDbObjectId();
  if (!scaleId.isNull() && scaleId.canLoad()) {
    // The scale's erase hook takes the name out of both collections.
    scaleId.openOrThrow(KvDb::openForWriting)->setErased(true);
    contexts_.erase(name);
  } else {
    contexts_.erase(found);
  }
  return eOk;
}

KvResult KvDbAnnotationScaleCollectionBase::lockContext(const KvDbObjectContext*) {
  return eNotImplementedYet;
}

KvResult KvDbAnnotationScaleCollectionBase::unlockContext() { return eNotImplementedYet; }

bool KvDbAnnotationScaleCollectionBase::fetchLockFlag() const { return true; }

KvDbObjectContextPtr KvDbAnnotationScaleCollectionBase::fetchContext(const KvString& name) const {
  const auto found = contexts_.find(name);
  return found == contexts_.end() ? KvDbObjectContextPtr() : found->second;
}

bool KvDbAnnotationScaleCollectionBase::hasContext(const KvString& name) const {
  return contexts_.count(name) != 0;
}

void KvDbAnnotationScaleCollectionBase::attachDatabase(KvDbDatabase* database) {
  database_ = database;
}

void KvDbAnnotationScaleCollectionBase::storeContext(const KvString& name,
                                                     KvDbObjectContext* context) {
  contexts_[name] = KvDbObjectContextPtr(context);
}

void KvDbAnnotationScaleCollectionBase::eraseKey(const KvString& name) { contexts_.erase(name); }

void KvDbAnnotationScaleCollectionBase::rekey(const KvString& from, const KvString& to) {
  const auto found = contexts_.find(from);
  if (found == contexts_.end()) return;
  const KvDbObjectContextPtr context = found->second;
  contexts_.erase(found);
  if (context) contexts_[to] = context;
}

void KvDbAnnotationScaleCollectionBase::replaceCurrent(KvDbObjectContext* context) {
  current_ = KvDbObjectContextPtr(context);
}

void KvDbAnnotationScaleCollectionBase::addScaleObject(const KvDbScale* scale) {
  const KvString name = scale->fetchScaleName();
  if (contexts_.count(name)) return;
  const KvSmartPtr<KvDbAnnotationScale> context = makeContext();
  KvDbAnnotationScaleImpl& data = context->data();
  data = static_cast<const KvDbAnnotationScaleImpl&>(*scale->scaleImpl());
  data.scaleId = scale->id();
  contexts_[name] = KvDbObjectContextPtr(context.get());
}

KvRxObjectPtr KvDbAnnotationScaleCollection::pseudoConstructor() {
  return KvRxObjectImpl<KvDbAnnotationScaleCollection>::createObject();
}

KvSmartPtr<KvDbAnnotationScaleCollection> KvDbAnnotationScaleCollection::createInstance() {
  return createThrough<KvDbAnnotationScaleCollection>(staticClass());
}

KvString KvDbAnnotationScaleCollection::fetchName() const {
  return KvString(kvdbAnnotationScalesCollection);
}

KvDbObjectContextPtr KvDbAnnotationScaleCollection::currentContext() {
  if (!current_) {
    if (!database_) throw KvError(eNoDatabase);
    current_ = database_->storedAnnotationScale();
  }
  return current_;
}

KvSmartPtr<KvDbObjectContextCollectionIterator> KvDbAnnotationScaleCollection::newIterator() const {
  const KvSmartPtr<KvDbAnnotationScaleCollectionIterator> it =
      KvRxObjectImpl<KvDbAnnotationScaleCollectionIterator>::createObject();
  it->attach(&contexts_);
  return it;
}

KvRxClass* KvDbAnnotationScaleCollection::contextClass() const {
  return KvDbAnnotationScale::staticClass();
}

KvSmartPtr<KvDbAnnotationScale> KvDbAnnotationScaleCollection::makeContext() const {
  const KvSmartPtr<KvDbAnnotationScale> made = KvRxObjectImpl<KvDbAnnotationScale>::createObject();
  made->data().recordFlag = false;
  return made;
}

KvRxObjectPtr KvDbAnnotationScaleViewCollection::pseudoConstructor() {
  return KvRxObjectImpl<KvDbAnnotationScaleViewCollection>::createObject();
}

KvSmartPtr<KvDbAnnotationScaleViewCollection> KvDbAnnotationScaleViewCollection::createInstance() {
  return createThrough<KvDbAnnotationScaleViewCollection>(staticClass());
}

KvString KvDbAnnotationScaleViewCollection::fetchName() const {
  return KvString(kvdbAnnotationScaleViewCollection);
}

KvDbObjectContextPtr KvDbAnnotationScaleViewCollection::currentContext() {
  if (!current_) {
    if (!database_) throw KvError(eNoDatabase);
    const KvDbObjectContextPtr scale = database_->storedAnnotationScale();
    if (scale) current_ = contexts_[scale->fetchName()];
  }
  return current_;
}

KvSmartPtr<KvDbObjectContextCollectionIterator> KvDbAnnotationScaleViewCollection::newIterator()
    const {
  const KvSmartPtr<KvDbAnnotationScaleViewCollectionIterator> it =
      KvRxObjectImpl<KvDbAnnotationScaleViewCollectionIterator>::createObject();
  it->attach(&contexts_);
  return it;
}

KvRxClass* KvDbAnnotationScaleViewCollection::contextClass() const {
  return KvDbAnnotationScaleView::staticClass();
}

KvSmartPtr<KvDbAnnotationScale> KvDbAnnotationScaleViewCollection::makeContext() const {
  const KvSmartPtr<KvDbAnnotationScale> made =
      KvRxObjectImpl<KvDbAnnotationScaleView>::createObject();
  made->data().recordFlag = false;
  return made;
}

// --- iterators -----------------------------------------------------------------------------------

KvRxObjectPtr KvDbAnnotationScaleCollectionIterator::pseudoConstructor() {
  return KvRxObjectImpl<KvDbAnnotationScaleCollectionIterator>::createObject();
}

void KvDbAnnotationScaleCollectionIterator::attach(
    const KvDbAnnotationScaleCollectionBase::ContextMap* map) {
  map_ = map;
  start();
}

void KvDbAnnotationScaleCollectionIterator::start() {
  if (map_) position_ = map_->begin();
}

bool KvDbAnnotationScaleCollectionIterator::done() const {
  return !map_ || position_ == map_->end();
}

bool KvDbAnnotationScaleCollectionIterator::next() {
  if (done()) return false;
  ++position_;
  return true;
}

KvDbObjectContextPtr KvDbAnnotationScaleCollectionIterator::fetchContext() const {
  return done() ? KvDbObjectContextPtr() : position_->second;
}

KvRxObjectPtr KvDbAnnotationScaleViewCollectionIterator::pseudoConstructor() {
  return KvRxObjectImpl<KvDbAnnotationScaleViewCollectionIterator>::createObject();
}
