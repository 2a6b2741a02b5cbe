#include "KvFdFieldEngine.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "KvDbAttributeDefinition.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbFieldList.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvIdFiler.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

KV_RX_DEFINE_MEMBERS(KvFdFieldEvaluator, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvFdFieldEvaluatorLoader, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvFdFieldReactor, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvFdFieldEngine, KvRxObject, &KvFdFieldEngine::createInstance)
KV_RX_DEFINE_MEMBERS(KvFdFieldResult, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvFdFieldEnginePE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbConstraintsInterfacePE, KvRxObject, nullptr)

// --- result ----------------------------------------------------------------------------------

void KvFdFieldResultImpl::setFieldValue(const KvValue* v) {
  if (v)
    value.assignFrom(*v);
  else
    value.reset();
}

void KvFdFieldResultImpl::setEvaluationStatus(int32_t status, int32_t error,
                                              const KvString& message) {
  evaluationStatus = status;
  errorCode = error;
  errorMessage = message;
}

// --- engine ----------------------------------------------------------------------------------

KvRxObjectPtr KvFdFieldEngine::createInstance() {
  return KvRxObjectPtr(new KvRxObjectImpl<KvFdFieldEngineImpl>(), kvAdopt);
}

void KvFdFieldEngineImpl::registerEvaluatorLoader(KvFdFieldEvaluatorLoader* loader) {
  if (loader && !loaders_.contains(loader)) loaders_.pushBack(loader);
}

void KvFdFieldEngineImpl::unregisterEvaluatorLoader(KvFdFieldEvaluatorLoader* loader) {
  loaders_.remove(loader);
}

int32_t KvFdFieldEngineImpl::evaluatorLoaderCount() const { return loaders_.length(); }

KvFdFieldEvaluatorLoader* KvFdFieldEngineImpl::evaluatorLoaderAt(int32_t index) const {
  if (index < 0) throw KvError(eInvalidIndex);
  return index < loaders_.length() ? loaders_[index] : nullptr;
}

KvFdFieldEvaluator* KvFdFieldEngineImpl::getEvaluator(const KvString& evaluatorId) const {
  // A snapshot: a loader may register or remove loaders while it answers.
  const KvArray<KvFdFieldEvaluatorLoader*> loaders = loaders_;
  for (KvFdFieldEvaluatorLoader* loader : loaders)
    if (KvFdFieldEvaluator* evaluator = loader->getEvaluator(evaluatorId)) return evaluator;
  return nullptr;
}

KvFdFieldEvaluator* KvFdFieldEngineImpl::findEvaluator(KvDbField* field,
                                                       KvString& evaluatorId) const {
  const KvArray<KvFdFieldEvaluatorLoader*> loaders = loaders_;
  for (KvFdFieldEvaluatorLoader* loader : loaders)
    if (KvFdFieldEvaluator* evaluator = loader->findEvaluator(field, evaluatorId)) return evaluator;
  return nullptr;
}

void KvFdFieldEngineImpl::addFieldReactor(KvFdFieldReactor* reactor) {
  if (reactor && !reactors_.contains(reactor)) reactors_.pushBack(reactor);
}

void KvFdFieldEngineImpl::removeFieldReactor(KvFdFieldReactor* reactor) {
  reactors_.remove(reactor);
}

void KvFdFieldEngineImpl::notifyBeginEvaluate(int32_t occasions, KvDbDatabase* database) {
  const KvArray<KvFdFieldReactor*> snapshot = reactors_;
  for (KvFdFieldReactor* reactor : snapshot)
    if (reactors_.contains(reactor)) reactor->beginEvaluateFields(occasions, database);
}

void KvFdFieldEngineImpl::notifyEndEvaluate(int32_t occasions, KvDbDatabase* database) {
  const KvArray<KvFdFieldReactor*> snapshot = reactors_;
  for (KvFdFieldReactor* reactor : snapshot)
    if (reactors_.contains(reactor)) reactor->endEvaluateFields(occasions, database);
}

void kvFdRegisterFieldEngine() {
  KvFdFieldEvaluator::registerClass();
  KvFdFieldEvaluatorLoader::registerClass();
  KvFdFieldReactor::registerClass();
  KvFdFieldEngine::registerClass();
  KvFdFieldResult::registerClass();
  KvFdFieldEnginePE::registerClass();
  KvDbConstraintsInterfacePE::registerClass();
  if (KvRxDictionary* root = kvrxRootDictionary()) {
    const KvRxObjectPtr engine = KvFdFieldEngine::staticClass()->newInstance();
    root->store(KvString(kvFdFieldEngineKey), engine.get());
  }
}

void kvFdUnregisterFieldEngine() {
  if (KvRxDictionary* root = kvrxRootDictionary()) root->removeByKey(KvString(kvFdFieldEngineKey));
  KvDbConstraintsInterfacePE::unregisterClass();
  KvFdFieldEnginePE::unregisterClass();
  KvFdFieldResult::unregisterClass();
  KvFdFieldEngine::unregisterClass();
  KvFdFieldReactor::unregisterClass();
  KvFdFieldEvaluatorLoader::unregisterClass();
  KvFdFieldEvaluator::unregisterClass();
}

KvSmartPtr<KvFdFieldEngine> kvFdFieldEngine() {
  KvRxDictionary* root = kvrxRootDictionary();
  if (!root) return KvSmartPtr<KvFdFieldEngine>();
  const KvRxObjectPtr entry = root->lookup(KvString(kvFdFieldEngineKey));
  if (!entry) return KvSmartPtr<KvFdFieldEngine>();
  const KvSmartPtr<KvFdFieldEngine> engine = KvFdFieldEngine::query(entry.get());
  if (!engine)
    throw KvError_NotThatKindOfClass(entry->dynamicClass(), KvFdFieldEngine::staticClass());
  return engine;
}

void kvFdEvaluationErrorText(KvString& out, const KvString& text) {
  KvString pattern(u"####");
  if (const KvSmartPtr<KvFdFieldEngine> engine = kvFdFieldEngine())
    if (const auto* impl = dynamic_cast<const KvFdFieldEngineImpl*>(engine.get()))
      pattern = impl->evaluationErrorText();
  // The pattern is the engine's own text; its one "%s" (or "%ls") takes the text, and no other
  // conversion is honoured, so nothing from a drawing ever reaches a printf format.
  std::u16string result;
  const std::u16string_view p = pattern.view();
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == u'%' && i + 1 < p.size()) {
      if (p[i + 1] == u'%') {
        result += u'%';
        ++i;
        continue;
      }
      if (p[i + 1] == u's') {
        result += text.view();
        ++i;
        continue;
      }
      if (p[i + 1] == u'l' && i + 2 < p.size() && p[i + 2] == u's') {
        result += text.view();
        i += 2;
        continue;
      }
    }
    result += p[i];
  }
  out = KvString(std::u16string_view(result));
}

// --- driver ----------------------------------------------------------------------------------

namespace {

KvDbObjectPtr openObject(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, mode) != eOk) return KvDbObjectPtr();
  return object;
}

// The owner chain of an object, nearest first, ending at a null owner, an object that does not
// open or a loop (corrupt files can make one).
std::vector<KvDbObjectId> ownerChain(KvDbObjectId id) {
  std::vector<KvDbObjectId> chain;
  std::unordered_set<const KvDbStub*> seen{id.stub()};
  KvDbObjectPtr object = openObject(id);
  while (object) {
    const KvDbObjectId owner = object->ownerObjectId();
    if (owner.isNull() || !seen.insert(owner.stub()).second) break;
    chain.push_back(owner);
    object = openObject(owner);
  }
  return chain;
}

}  // namespace

bool kvFdIsOwnedBy(KvDbObjectId a, KvDbObjectId b) {
  const std::vector<KvDbObjectId> chain = ownerChain(a);
  return std::find(chain.begin(), chain.end(), b) != chain.end();
}

void kvFdSortChildrenFirst(KvArray<KvDbObjectId>& list) {
  const int32_t n = list.length();
  if (n < 2) return;
  // Positions of the first occurrence of each id; an owner in the list gets an edge from each
  // field it owns, which must come first.
  std::unordered_map<const KvDbStub*, int32_t> position;
  for (int32_t i = 0; i < n; ++i)
    position.emplace(list[i].stub(), i);
  std::vector<std::vector<int32_t>> owners;
  owners.resize(static_cast<size_t>(n));
  std::vector<int32_t> waiting(static_cast<size_t>(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    for (const KvDbObjectId& owner : ownerChain(list[i])) {
      const auto found = position.find(owner.stub());
      if (found == position.end() || found->second == i) continue;
      owners[size_t(i)].push_back(found->second);
      ++waiting[size_t(found->second)];
    }
  }
  // Kahn's order, taking the earliest ready position each time: the given order stays where
  // ownership does not decide. Owner chains hold no loops, so every field becomes ready.
  std::priority_queue<int32_t, std::vector<int32_t>, std::greater<>> ready;
  for (int32_t i = 0; i < n; ++i)
    if (waiting[size_t(i)] == 0) ready.push(i);
  KvArray<KvDbObjectId> sorted;
  sorted.reserve(n);
  while (!ready.empty()) {
    const int32_t i = ready.top();
    ready.pop();
    sorted.pushBack(list[i]);
    for (int32_t owner : owners[size_t(i)])
      if (--waiting[size_t(owner)] == 0) ready.push(owner);
  }
  list = std::move(sorted);
}

void kvFdKeepEvaluator(KvArray<KvDbObjectId>& list, const KvString& evaluatorId) {
  KvArray<KvDbObjectId> kept;
  for (const KvDbObjectId& id : list) {
    const KvDbFieldPtr field = KvDbField::query(openObject(id).get());
    if (field && field->fetchEvaluatorId().compareIgnoringCase(evaluatorId) == 0) kept.pushBack(id);
  }
  list = std::move(kept);
}

void kvdbCollectFieldListIds(KvDbDatabase* database, KvArray<KvDbObjectId>& out) {
  if (!database) return;
  const KvDbObjectPtr rootObject = database->namedObjectsDictionaryId().openOrThrow();
  const KvSmartPtr<KvDbDictionary> root = KvDbDictionary::castByBuiltinClass(rootObject.get());
  if (!root) return;
  const KvDbObjectId listId = root->idFor(KvString(kvdbFieldListKey));
  if (listId.isNull()) return;
  const KvDbObjectPtr object = listId.openOrThrow();
  const KvDbFieldListPtr list = KvDbFieldList::cast(object.get());
  if (!list) throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbFieldList::staticClass());
  for (int32_t i = 0; i < list->fieldCount(); ++i) {
    const KvDbObjectId id = list->fieldIdAt(i);
    if (!id.isNull() && !id.objectErased()) out.pushBack(id);
  }
}

void kvdbAddNestedFields(KvArray<KvDbObjectId>& list) {
  // Iterative over generations: each pass adds the children of the previous one, so a deep tree
  // costs no deep recursion. Grandchildren follow their parents' generation, as in the recursive
  // form.
  std::unordered_set<const KvDbStub*> known;
  for (const KvDbObjectId& id : list)
    known.insert(id.stub());
  KvArray<KvDbObjectId> generation = list;
  std::vector<KvArray<KvDbObjectId>> generations;
  while (!generation.isEmpty()) {
    KvArray<KvDbObjectId> next;
    for (const KvDbObjectId& id : generation) {
      const KvDbFieldPtr field = KvDbField::query(openObject(id).get());
      if (!field) continue;
      for (int32_t i = 0; i < field->childCount(); ++i) {
        const KvDbFieldPtr child = field->openChildAt(i, KvDb::openForReading);
        if (child && child->hasId() && known.insert(child->id().stub()).second)
          next.pushBack(child->id());
      }
    }
    if (!next.isEmpty()) generations.push_back(next);
    generation = std::move(next);
  }
  // The recursive form appends the deepest generation's list to its parent's first.
  KvArray<KvDbObjectId> tail;
  for (auto it = generations.rbegin(); it != generations.rend(); ++it) {
    KvArray<KvDbObjectId> joined = *it;
    joined.appendArray(tail);
    tail = std::move(joined);
  }
  list.appendArray(tail);
}

bool kvdbCollectFieldsToEvaluate(KvArray<KvDbObjectId>& out, const KvArray<KvDbObjectId>* fieldIds,
                                 bool nested, const KvArray<KvDbObjectId>* objectIds,
                                 KvDbDatabase* database) {
  if (fieldIds) {
    out.appendArray(*fieldIds);
  } else if (objectIds) {
    std::set<KvDbObjectId> ids(objectIds->begin(), objectIds->end());
    if (nested) collectOwnedObjects(database, ids);
    for (const KvDbObjectId& id : ids) {
      const KvDbObjectPtr object = id.openOrThrow();
      if (const KvSmartPtr<KvDbDictionary> fields =
              object->openFieldDictionary(KvDb::openForReading)) {
        for (auto it = fields->createIterator(); !it->atEnd(); it->advance())
          out.pushBack(it->id());
      }
    }
  } else if (!database) {
    return false;
  } else {
    kvdbCollectFieldListIds(database, out);
    const KvDbObjectPtr tableObject = database->blockTableId().openOrThrow();
    const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::cast(tableObject.get());
    if (table) {
      for (auto it = table->newIterator(true, true); !it->done(); it->step(true, true)) {
        const KvDbObjectPtr record = it->recordId().openOrThrow();
        const auto block = KvSmartPtr<KvDbBlockTableRecord>::queryFrom(record.get());
        if (block && block->xrefDatabase() && block->xrefDatabase() != database)
          kvdbCollectFieldListIds(block->xrefDatabase(), out);
      }
    }
  }
  if (nested) kvdbAddNestedFields(out);
  return true;
}

KvResult kvdbEvaluateFields(KvDbDatabase* database, int32_t occasions,
                            const KvArray<KvDbObjectId>* objectIds,
                            const KvArray<KvDbObjectId>* fieldIds, const KvString& evaluatorId,
                            int32_t options, int32_t* found, int32_t* evaluated) {
  KvArray<KvDbObjectId> list;
  if (!kvdbCollectFieldsToEvaluate(list, fieldIds, (options & 0x1) != 0, objectIds, database))
    return eInvalidInput;
  // Fully ordered by ownership, not by a stable sort with an ownership "less than": that
  // relation is no strict weak order and can leave a child behind its owner.
  kvFdSortChildrenFirst(list);
  if (!evaluatorId.isEmpty()) kvFdKeepEvaluator(list, evaluatorId);
  const KvSmartPtr<KvFdFieldEngine> engine = kvFdFieldEngine();
  auto* impl = dynamic_cast<KvFdFieldEngineImpl*>(engine.get());
  if (impl) impl->notifyBeginEvaluate(occasions, database);
  if (found) *found = 0;
  if (evaluated) *evaluated = 0;
  for (const KvDbObjectId& id : list) {
    const KvDbFieldPtr field = KvDbField::query(openObject(id, KvDb::openForWriting).get());
    if (field) field->evaluate(occasions, database, found, evaluated);
  }
  if (impl) impl->notifyEndEvaluate(occasions, database);
  return eOk;
}

// --- owned objects ---------------------------------------------------------------------------

namespace {

// Writes nothing; notes the hard references of each object written through it.
class RefFiler : public KvIdFiler {
 public:
  RefFiler(std::set<KvDbObjectId>& known, KvDbDatabase* database)
      : known_(known), database_(database) {}

  KvDb::FilerKind filerKind() const override { return KvDb::kIdScanFiler; }
  KvDbDatabase* database() const override { return database_; }
  KvDb::DwgVersion dwgVersion(int32_t* maintenanceRelease = nullptr) const override {
    if (maintenanceRelease) *maintenanceRelease = 1;
    return KvDb::kDwgAC1032;
  }
  void writeHardOwnerRef(const KvDbObjectId& id) override { recordReference(id); }
  void writeHardPointerRef(const KvDbObjectId& id) override { recordReference(id); }

  void recordReference(KvDbObjectId id) {
    id.resolveRedirection();
    if (id.isNull() || !id.canLoad()) return;
    const KvRxClass* c = id.objectClass();
    if (c && KvDbAttributeDefinition::staticClass() &&
        c->derivesFrom(KvDbAttributeDefinition::staticClass()))
      return;
    if (!known_.count(id)) found_.insert(id);
  }

  std::set<KvDbObjectId>& found() { return found_; }

 private:
  std::set<KvDbObjectId>& known_;
  std::set<KvDbObjectId> found_;
  KvDbDatabase* database_;
};

}  // namespace

void collectOwnedObjects(KvDbDatabase* database, std::set<KvDbObjectId>& ids) {
  KvStaticRxObject<RefFiler> filer(ids, database);
  std::set<KvDbObjectId> visitedBlocks;
  for (;;) {
    for (const KvDbObjectId& id : ids) {
      const KvDbObjectPtr object = openObject(id);
      if (!object) continue;
      object->writeToDwgFiler(filer);
      if (const auto* reference = dynamic_cast<const KvDbBlockReference*>(object.get())) {
        const KvDbObjectId block = reference->blockRecordId();
        if (!block.isNull() && visitedBlocks.insert(block).second)
          block.openOrThrow()->writeToDwgFiler(filer);
      }
    }
    // Each pass adds only ids unknown before, so the passes end.
    if (filer.found().empty()) return;
    ids.insert(filer.found().begin(), filer.found().end());
    filer.found().clear();
  }
}
