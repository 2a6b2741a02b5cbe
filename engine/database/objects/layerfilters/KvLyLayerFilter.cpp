#include "KvLyLayerFilter.h"

#include <algorithm>
#include <set>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDxfFiler.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbObject.h"
#include "KvDbXrecDxfFiler.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvLyFilterExpression.h"
#include "KvResBuf.h"

namespace {

const KvChar kTreeKey[] = u"ACLYDICTIONARY";
const KvChar kLegacyKey[] = u"ACAD_LAYERFILTERS";
const KvChar kRefusedNameChars[] = u"<>/\\\":;?*|,=`";

// The xrecords of the tree are filled and read as a current-version drawing would hold them.
const KvDb::DwgVersion kRecordVersion = KvDb::kDwgAC1032;

KvSmartPtr<KvDbDictionary> openDictionary(const KvDbObjectId& id, KvDb::OpenMode mode) {
  const KvDbObjectPtr object = id.openOrThrow(mode);
  KvSmartPtr<KvDbDictionary> dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(object.get());
  if (!dictionary)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbDictionary::staticClass());
  return dictionary;
}

// An extension dictionary that does not open counts as absent.
KvSmartPtr<KvDbDictionary> extensionOf(const KvDbObject* owner) {
  const KvDbObjectId id = owner->extensionDictionaryId();
  if (id.isNull()) return {};
  const KvDbObjectPtr object = id.open(KvDb::openForReading);
  return KvSmartPtr<KvDbDictionary>::queryFrom(object.get());
}

template <class T>
KvSmartPtr<T> createThroughClass() {
  KvRxClass* c = T::staticClass();
  if (!c) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr object = c->newInstance();
  KvSmartPtr<T> made = T::query(object.get());
  if (!made) throw KvError_NotThatKindOfClass(object ? object->dynamicClass() : nullptr, c);
  return made;
}

void registerNamed(KvRxClass*& slot, const KvChar* name, KvRxClass* parent,
                   KvPseudoConstructor constructor, const KvChar* dxfName) {
  KvRxClassDescription d;
  d.name = KvString(name);
  d.parent = parent;
  d.constructor = constructor;
  d.dxfClassName = KvString(dxfName);
  kvrxRegisterClassInto(slot, d);
}

// Reads the filters stored under the owner into parent, descending into their own records.
class TreeReader {
 public:
  explicit TreeReader(KvDbDatabase* database) : database_(database) {}

  void read(const KvDbObject* owner, KvLyLayerFilter* parent, KvLyLayerFilterPtr& current,
            int depth) {
    if (depth >= kvlyMaxFilterDepth) return;
    const KvSmartPtr<KvDbDictionary> extension = extensionOf(owner);
    if (!extension || !extension->hasKey(KvString(kTreeKey))) return;
    const KvDbObjectId treeId = extension->idFor(KvString(kTreeKey));
    // A file can make two records share one dictionary, or a record its own ancestor.
    if (!visited_.insert(treeId.handle().value()).second) return;
    const KvSmartPtr<KvDbDictionary> tree = openDictionary(treeId, KvDb::openForReading);
    for (auto it = tree->createIterator(1); !it->atEnd(); it->advance()) {
      const KvDbObjectPtr object = it->openCurrent(KvDb::openForReading);
      if (!object) continue;
      const KvSmartPtr<KvDbXrecord> record = KvSmartPtr<KvDbXrecord>::queryFrom(object.get());
      if (!record)
        throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbXrecord::staticClass());
      bool isCurrent = false;
      const KvLyLayerFilterPtr filter = readRecord(*record, isCurrent);
      if (!filter) continue;
      parent->addNested(filter.get());
      if (isCurrent) current = filter;
      read(record.get(), filter.get(), current, depth + 1);
    }
  }

 private:
  KvLyLayerFilterPtr readRecord(const KvDbXrecord& record, bool& isCurrent) {
    const KvResBufPtr chain = record.dataChain(database_);
    if (!chain) return {};
    const auto filer = KvDbXrecDxfFiler::createForRead(database_, kRecordVersion, chain.get());
    int code = filer->nextGroupCode();
    if (code == 290) {
      isCurrent = filer->readBool();
      code = filer->nextGroupCode();
    }
    if (code != 1) return {};
    KvString className;
    filer->readString(className);
    const KvRxObjectPtr object = kvrxCreateInstanceByName(className);
    if (!object) return {};
    KvLyLayerFilterPtr filter = KvLyLayerFilter::query(object.get());
    if (!filter)
      throw KvError_NotThatKindOfClass(object->dynamicClass(), KvLyLayerFilter::staticClass());
    if (filter->readFrom(*filer) != eOk) return {};
    return filter;
  }

  KvDbDatabase* database_;
  std::set<uint64_t> visited_;
};

// The legacy record: name, then the name, colour and linetype pattern lists, the flags, the
// lineweight and plot style pattern lists. Null when an item is missing or out of place.
KvLyLayerFilterPtr readLegacyRecord(const KvDbXrecord& record, KvDbDatabase* database) {
  const KvResBufPtr chain = record.dataChain(database);
  if (!chain) return {};
  const auto filer = KvDbXrecDxfFiler::createForRead(database, kRecordVersion, chain.get());
  KvString texts[6];
  int16_t flags = 0;
  const auto readText = [&](KvString& text) {
    if (filer->atSubclassDataEnd() || filer->nextGroupCode() != 1) return false;
    filer->readString(text);
    return true;
  };
  for (int i = 0; i < 4; ++i)
    if (!readText(texts[i])) return {};
  if (filer->atSubclassDataEnd() || filer->nextGroupCode() != 70) return {};
  flags = filer->readInt16();
  for (int i = 4; i < 6; ++i)
    if (!readText(texts[i])) return {};

  KvString expression = kvlyLegacyPatternToExpression(texts[1], KvString(u"NAME=="));
  kvlyAppendCondition(expression, kvlyLegacyPatternToExpression(texts[2], KvString(u"COLOR==")));
  kvlyAppendCondition(expression,
                      kvlyLegacyPatternToExpression(texts[3], KvString(u"LINETYPE==")));
  kvlyAppendCondition(expression, kvlyLegacyFlagsToExpression(uint16_t(flags)));
  KvString lineweights = kvlyLegacyPatternToExpression(texts[4], KvString(u"LINEWEIGHT=="));
  lineweights.replaceAll(u" mm", u"");
  kvlyAppendCondition(expression, lineweights);
  kvlyAppendCondition(expression,
                      kvlyLegacyPatternToExpression(texts[5], KvString(u"PLOTSTYLENAME==")));

  KvLyLayerFilterPtr filter = KvLyLayerFilter::createInstance();
  filter->setName(texts[0]);
  if (filter->setFilterExpression(expression) != eOk) return {};
  return filter;
}

void mergeLegacy(const KvDbObjectId& legacyId, KvLyLayerFilter* root, KvDbDatabase* database) {
  const KvSmartPtr<KvDbDictionary> legacy = openDictionary(legacyId, KvDb::openForReading);
  std::vector<KvLyLayerFilterPtr> found;
  for (auto it = legacy->createIterator(1); !it->atEnd(); it->advance()) {
    const KvDbObjectPtr object = it->openCurrent(KvDb::openForReading);
    if (!object) continue;
    const KvSmartPtr<KvDbXrecord> record = KvSmartPtr<KvDbXrecord>::queryFrom(object.get());
    if (!record)
      throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbXrecord::staticClass());
    if (KvLyLayerFilterPtr filter = readLegacyRecord(*record, database)) found.push_back(filter);
  }
  // Only the filters loaded before the merge take a legacy expression: two legacy filters of
  // one name are both kept.
  const std::vector<KvLyLayerFilterPtr> loaded = root->nestedFilters();
  std::vector<KvLyLayerFilterPtr> leftOver;
  for (const KvLyLayerFilterPtr& filter : found) {
    bool merged = false;
    for (const KvLyLayerFilterPtr& existing : loaded) {
      if (existing->name().compareIgnoringCase(filter->name()) == 0) {
        existing->setFilterExpression(filter->filterExpression());
        merged = true;
        break;
      }
    }
    if (!merged) leftOver.push_back(filter);
  }
  for (const KvLyLayerFilterPtr& filter : leftOver) root->addNested(filter.get());
}

// Erases a stored subtree: the dictionary, its records and what their extension dictionaries
// hold, with the same bound on depth as reading. Removing the key alone would leave the old
// records in the drawing without an owner.
void eraseStored(const KvDbObjectId& id, int depth, std::set<uint64_t>& visited) {
  if (id.isNull() || depth >= kvlyMaxFilterDepth || !visited.insert(id.handle().value()).second) return;
  const KvDbObjectPtr object = id.open(KvDb::openForWriting);
  if (!object || object->isMarkedErased()) return;
  if (const KvSmartPtr<KvDbDictionary> dictionary = KvSmartPtr<KvDbDictionary>::queryFrom(object.get())) {
    std::vector<KvDbObjectId> entries;
    for (auto it = dictionary->createIterator(1); !it->atEnd(); it->advance())
      entries.push_back(it->id());
    for (const KvDbObjectId& entry : entries) eraseStored(entry, depth + 1, visited);
  }
  eraseStored(object->extensionDictionaryId(), depth + 1, visited);
  object->setErased(true);
}

void storeTree(KvDbObject* owner, KvLyLayerFilter* parent, const KvLyLayerFilter* current,
               KvDbDatabase* database, int depth) {
  if (depth >= kvlyMaxFilterDepth) return;
  if (!owner->extensionDictionaryId().isNull()) {
    const KvSmartPtr<KvDbDictionary> extension =
        openDictionary(owner->extensionDictionaryId(), KvDb::openForWriting);
    for (const KvChar* key : {kTreeKey, kLegacyKey}) {
      const KvDbObjectId old = extension->idFor(KvString(key));
      std::set<uint64_t> visited;
      if (!old.isNull()) eraseStored(old, 0, visited);
      extension->removeKey(KvString(key));
    }
  }
  KvSmartPtr<KvDbDictionary> tree;
  for (const KvLyLayerFilterPtr& filter : parent->nestedFilters()) {
    if (filter->isGenerated()) continue;
    if (!tree) {
      tree = KvDbDictionary::createInstance();
      owner->ensureExtensionDictionary();
      const KvSmartPtr<KvDbDictionary> extension =
          openDictionary(owner->extensionDictionaryId(), KvDb::openForWriting);
      extension->store(KvString(kTreeKey), tree.get());
    }
    const auto filer = KvDbXrecDxfFiler::createForWrite(database, kRecordVersion);
    if (filter.get() == current) filer->writeBool(290, true);
    filer->writeString(1, filter->dynamicClass()->className());
    filter->writeTo(*filer);
    const KvSmartPtr<KvDbXrecord> record = KvDbXrecord::createInstance();
    tree->store(KvString(u"*A"), record.get());
    const KvResBufPtr chain = filer->takeChain();
    record->storeResBufChain(chain.get(), database);
    storeTree(record.get(), filter.get(), current, database, depth + 1);
  }
  owner->dropEmptyExtensionDictionary();
}

}  // namespace

KvLyLayerFilterImpl::~KvLyLayerFilterImpl() = default;

// KvLyLayerFilter ------------------------------------------------------------------------------

namespace {
KvRxClass* gFilterClass = nullptr;
KvRxClass* gRootClass = nullptr;
KvRxClass* gInUseClass = nullptr;
KvRxClass* gGroupClass = nullptr;
}  // namespace

KvRxClass* KvLyLayerFilter::staticClass() { return gFilterClass; }
void KvLyLayerFilter::registerClass() {
  registerNamed(gFilterClass, u"AcLyLayerFilter", KvRxObject::staticClass(),
                &KvLyLayerFilter::pseudoConstructor, u"AcLyLayerFilter");
}
void KvLyLayerFilter::unregisterClass() { kvrxUnregisterClassFrom(gFilterClass); }
KvRxClass* KvLyLayerFilter::dynamicClass() const { return gFilterClass; }
KvRxObject* KvLyLayerFilter::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gFilterClass)) return own;
  return KvRxObject::extensionFor(requested);
}

KvLyLayerFilterPtr KvLyLayerFilter::createInstance() {
  return createThroughClass<KvLyLayerFilter>();
}
KvRxObjectPtr KvLyLayerFilter::pseudoConstructor() {
  return KvRxObjectImpl<KvLyLayerFilter>::createObject();
}

KvLyLayerFilter::KvLyLayerFilter() : impl_(new KvLyLayerFilterImpl()) {}
KvLyLayerFilter::KvLyLayerFilter(KvLyLayerFilterImpl* impl) : impl_(impl) {}
KvLyLayerFilter::~KvLyLayerFilter() {
  for (const KvLyLayerFilterPtr& child : impl_->nested)
    if (child->impl_->parent == this) child->impl_->parent = nullptr;
}

const KvString& KvLyLayerFilter::name() const { return impl_->name; }

bool KvLyLayerFilter::setName(const KvString& name) {
  if (name.indexOfAny(kRefusedNameChars) >= 0) return false;
  impl_->name = name;
  return true;
}

KvLyLayerFilter* KvLyLayerFilter::parent() const { return impl_->parent; }

const std::vector<KvLyLayerFilterPtr>& KvLyLayerFilter::nestedFilters() const {
  return impl_->nested;
}

void KvLyLayerFilter::addNested(KvLyLayerFilter* filter) {
  if (!filter) return;
  impl_->nested.push_back(KvLyLayerFilterPtr(filter));
  filter->impl_->parent = this;
}

void KvLyLayerFilter::removeNested(KvLyLayerFilter* filter) {
  if (!filter) return;
  auto& nested = impl_->nested;
  filter->impl_->parent = nullptr;
  const auto it = std::find_if(nested.begin(), nested.end(),
                               [filter](const KvLyLayerFilterPtr& p) { return p.get() == filter; });
  if (it != nested.end()) nested.erase(it);
}

bool KvLyLayerFilter::parentAccepts(const KvDbLayerTableRecord* layer) const {
  return !impl_->parent || impl_->parent->accepts(layer);
}

bool KvLyLayerFilter::accepts(const KvDbLayerTableRecord* layer) const {
  if (!parentAccepts(layer)) return false;
  if (!impl_->parsed) return true;
  KvDbDatabase* database = impl_->database ? impl_->database : layer->owningDatabase();
  return impl_->parsed->evaluate(layer, database);
}

const KvString& KvLyLayerFilter::filterExpression() const { return impl_->expression; }

KvResult KvLyLayerFilter::setFilterExpression(const KvString& expression) {
  if (expression.isEmpty()) {
    impl_->parsed.reset();
    impl_->expression = expression;
    return eOk;
  }
  KvLyAndGroups groups;
  const KvResult result = kvlyParseFilterExpression(expression, groups);
  if (result != eOk) return result;
  impl_->parsed = std::make_unique<KvLyBoolExprImpl>(std::move(groups));
  impl_->expression = expression;
  return eOk;
}

bool KvLyLayerFilter::isSameFilter(const KvLyLayerFilter* other) const {
  return other && other->impl_.get() == impl_.get();
}

KvResult KvLyLayerFilter::readFrom(KvDbDxfFiler& filer) {
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 90: filer.readInt32(); break;
      case 300: {
        KvString name;
        filer.readString(name);
        setName(name);
        break;
      }
      case 301: {
        KvString expression;
        filer.readString(expression);
        setFilterExpression(expression);
        break;
      }
      default: break;
    }
  }
  impl_->database = filer.database();
  return eOk;
}

void KvLyLayerFilter::writeTo(KvDbDxfFiler& filer) const {
  filer.writeInt32(90, 1);
  filer.writeString(300, impl_->name);
  filer.writeTagString(301, impl_->expression);
}

// KvLyRootFilter, KvLyInUseFilter ---------------------------------------------------------------

#define KV_LY_DEFINE_BUILTIN(ClassName, Slot)                                           \
  KvRxClass* ClassName::staticClass() { return Slot; }                                  \
  void ClassName::registerClass() {                                                     \
    registerNamed(Slot, u"" #ClassName, KvLyLayerFilter::staticClass(),                 \
                  &ClassName::pseudoConstructor, u"");                                  \
  }                                                                                     \
  void ClassName::unregisterClass() { kvrxUnregisterClassFrom(Slot); }                  \
  KvRxClass* ClassName::dynamicClass() const { return Slot; }                           \
  KvRxObject* ClassName::extensionFor(const KvRxClass* requested) const {               \
    if (!requested) return nullptr;                                                     \
    if (KvRxObject* own = kvrxOwnExtension(this, requested, Slot)) return own;          \
    return KvLyLayerFilter::extensionFor(requested);                                    \
  }                                                                                     \
  KvSmartPtr<ClassName> ClassName::createInstance() {                                   \
    return createThroughClass<ClassName>();                                             \
  }                                                                                     \
  KvRxObjectPtr ClassName::pseudoConstructor() {                                        \
    return KvRxObjectImpl<ClassName>::createObject();                                   \
  }

KV_LY_DEFINE_BUILTIN(KvLyRootFilter, gRootClass)
KV_LY_DEFINE_BUILTIN(KvLyInUseFilter, gInUseClass)

KvLyRootFilter::KvLyRootFilter() { setName(KvString(u"All")); }

bool KvLyRootFilter::accepts(const KvDbLayerTableRecord*) const { return true; }

KvLyInUseFilter::KvLyInUseFilter() {
  setName(KvString(u"All Used Layers"));
  setFilterExpression(KvString(u"USED == \"TRUE\""));
}

bool KvLyInUseFilter::accepts(const KvDbLayerTableRecord* layer) const { return layer->isInUse(); }

// KvLyLayerGroup -------------------------------------------------------------------------------

KvRxClass* KvLyLayerGroup::staticClass() { return gGroupClass; }
void KvLyLayerGroup::registerClass() {
  registerNamed(gGroupClass, u"AcLyLayerGroup", KvLyLayerFilter::staticClass(),
                &KvLyLayerGroup::pseudoConstructor, u"AcLyLayerGroup");
}
void KvLyLayerGroup::unregisterClass() { kvrxUnregisterClassFrom(gGroupClass); }
KvRxClass* KvLyLayerGroup::dynamicClass() const { return gGroupClass; }
KvRxObject* KvLyLayerGroup::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gGroupClass)) return own;
  return KvLyLayerFilter::extensionFor(requested);
}
KvSmartPtr<KvLyLayerGroup> KvLyLayerGroup::createInstance() {
  return createThroughClass<KvLyLayerGroup>();
}
KvRxObjectPtr KvLyLayerGroup::pseudoConstructor() {
  return KvRxObjectImpl<KvLyLayerGroup>::createObject();
}

KvLyLayerGroup::KvLyLayerGroup() : KvLyLayerFilter(new KvLyGroupFilterImpl()) {}

namespace {
KvLyGroupFilterImpl* groupImpl(const KvLyLayerGroup* group) {
  return static_cast<KvLyGroupFilterImpl*>(group->impl());
}
}  // namespace

bool KvLyLayerGroup::accepts(const KvDbLayerTableRecord* layer) const {
  if (!parentAccepts(layer)) return false;
  const auto& ids = groupImpl(this)->layerIds;
  return std::find(ids.begin(), ids.end(), layer->id()) != ids.end();
}

KvResult KvLyLayerGroup::readFrom(KvDbDxfFiler& filer) {
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 90: filer.readInt32(); break;
      case 300: {
        KvString name;
        filer.readString(name);
        setName(name);
        break;
      }
      case 330: {
        KvDbObjectId id;
        filer.readObjectId(id);
        addLayer(id);
        break;
      }
      default: break;
    }
  }
  return eOk;
}

void KvLyLayerGroup::writeTo(KvDbDxfFiler& filer) const {
  filer.writeInt32(90, 1);
  filer.writeTagString(300, name());
  for (const KvDbObjectId& id : groupImpl(this)->layerIds) filer.writeObjectId(330, id);
}

void KvLyLayerGroup::addLayer(KvDbObjectId id) { groupImpl(this)->layerIds.push_back(id); }

bool KvLyLayerGroup::removeLayer(KvDbObjectId id) {
  auto& ids = groupImpl(this)->layerIds;
  const auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return false;
  ids.erase(it);
  return true;
}

const std::vector<KvDbObjectId>& KvLyLayerGroup::layerIds() const {
  return groupImpl(this)->layerIds;
}

// Managers -------------------------------------------------------------------------------------

KV_RX_DEFINE_MEMBERS(KvLyLayerFilterManager, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvLyLayerFilterManagerImpl, KvLyLayerFilterManager,
                     KvLyLayerFilterManagerImpl::pseudoConstructor)

KvRxObjectPtr KvLyLayerFilterManagerImpl::pseudoConstructor() {
  return KvRxObjectImpl<KvLyLayerFilterManagerImpl>::createObject();
}

KvLyLayerFilterManagerImplPtr kvlyCreateLayerFilterManager(KvDbDatabase* database) {
  KvLyLayerFilterManagerImplPtr manager = createThroughClass<KvLyLayerFilterManagerImpl>();
  manager->setDatabase(database);
  return manager;
}

KvResult KvLyLayerFilterManagerImpl::load(KvLyLayerFilterPtr& root, KvLyLayerFilterPtr& current) {
  if (root_) {
    root = root_;
    current = current_;
    return eOk;
  }
  if (!database_) throw KvError(eNoDatabase);
  KvLyLayerFilterPtr newRoot(KvLyRootFilter::createInstance().get());
  newRoot->addNested(KvLyInUseFilter::createInstance().get());
  root = newRoot;
  current = newRoot;

  const KvDbObjectPtr table = database_->layerTableId().openOrThrow(KvDb::openForReading);
  if (const KvSmartPtr<KvDbDictionary> extension = extensionOf(table.get())) {
    TreeReader(database_).read(table.get(), newRoot.get(), current, 0);
    const KvDbObjectId legacyId = extension->idFor(KvString(kLegacyKey));
    if (!legacyId.isNull()) mergeLegacy(legacyId, newRoot.get(), database_);
  }
  // Kept also when the layer table has no extension dictionary: a manager hands out one tree
  // from its first load on.
  root_ = root;
  current_ = current;
  return eOk;
}

void KvLyLayerFilterManagerImpl::save(KvLyLayerFilter* root, KvLyLayerFilter* current) {
  root_ = KvLyLayerFilterPtr(root);
  current_ = KvLyLayerFilterPtr(current);
  if (!database_) throw KvError(eNoDatabase);
  if (!root) return;
  const KvDbObjectPtr table = database_->layerTableId().openOrThrow(KvDb::openForWriting);
  storeTree(table.get(), root, current, database_, 0);
}

void kvlyRegisterLayerFilterClasses() {
  KvLyLayerFilterManager::registerClass();
  KvLyLayerFilterManagerImpl::registerClass();
  KvLyLayerFilter::registerClass();
  KvLyRootFilter::registerClass();
  KvLyLayerGroup::registerClass();
  KvLyInUseFilter::registerClass();
}

// Children go before their parents (not manager, root, in use, filter, group): a class outside
// a module holds no reference to its parent, which would dangle until the child went too.
void kvlyUnregisterLayerFilterClasses() {
  KvLyInUseFilter::unregisterClass();
  KvLyLayerGroup::unregisterClass();
  KvLyRootFilter::unregisterClass();
  KvLyLayerFilter::unregisterClass();
  KvLyLayerFilterManagerImpl::unregisterClass();
  KvLyLayerFilterManager::unregisterClass();
}
