// The per-object context data managers: entries and defaults, the persistent tree in the
// owner's extension dictionary, and the record of in-memory filers.
#include <gtest/gtest.h>

#include <vector>

#include "KvDbAnnotationScale.h"
#include "KvDbDictionary.h"
#include "KvDbEntityImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbScale.h"
#include "KvDbScaleList.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextObjectContextData.h"
#include "KvDbXrecord.h"
#include "KvDwgStream.h"
#include "KvTestSupport.h"

namespace kvdbcontextdatamanagertest {

namespace {

KvRxClass* gTestDataClass = nullptr;

// A context data class with one value of its own, tied to an annotation scale by its id.
class TestContextData : public KvDbObjectContextData {
 public:
  TestContextData() : KvDbObjectContextData(new KvDbObjectContextDataImpl()) {}
  static KvRxObjectPtr make() { return KvRxObjectPtr(new TestContextData(), kvAdopt); }
  static void registerClass() {
    KvRxClassDescription d;
    d.name = KvString(u"KvTestContextData");
    d.parent = KvDbObjectContextData::staticClass();
    d.constructor = &make;
    kvrxRegisterClassInto(gTestDataClass, d);
  }
  KvRxClass* dynamicClass() const override { return gTestDataClass; }
  KvRxObject* extensionFor(const KvRxClass* requested) const override {
    if (KvRxObject* own = kvrxOwnExtension(this, requested, gTestDataClass)) return own;
    return KvDbObjectContextData::extensionFor(requested);
  }
  void assignFrom(const KvRxObject* source) override {
    KvDbObjectContextData::assignFrom(source);
    if (const TestContextData* other = dynamic_cast<const TestContextData*>(source)) {
      payload = other->payload;
      scaleId = other->scaleId;
      cached = other->cached;
    }
  }
  KvResult readDwgData(KvDbDwgFiler& filer) override {
    contextDataImpl()->isDefault = filer.readBool();
    filer.readSoftPointerRef(scaleId);
    payload = filer.readInt32();
    return eOk;
  }
  void writeDwgData(KvDbDwgFiler& filer) const override {
    filer.writeBool(contextDataImpl()->isDefault);
    filer.writeHardPointerRef(scaleId);
    filer.writeInt32(payload);
  }
  KvDbObjectContext* context() const override {
    if (!cached && !scaleId.isNull() && scaleId.canLoad())
      if (KvDbScalePtr scale = KvDbScale::query(scaleId.open().get()))
        if (KvDbAnnotationScaleCollectionBase* c = kvdbAnnotationScales(scaleId.database()))
          cached = c->fetchContext(scale->fetchScaleName());
    return cached.get();
  }
  void setContext(KvDbObjectContext* context) override {
    cached = KvDbObjectContextPtr(context);
    scaleId = context->uniqueIdentifier();
  }
  void releaseContext() override { cached = nullptr; }
  KvResult getScale(double&) const override { return eNotImplementedYet; }
  bool isDefault() const { return contextDataImpl()->isDefault; }

  int32_t payload = 0;
  KvDbObjectId scaleId;
  mutable KvDbObjectContextPtr cached;
};

// An in-memory stream of a chosen kind that resolves through the database.
class MemoryStream : public KvDwgStream {
 public:
  MemoryStream(KvDbDatabase* database, KvDb::FilerKind kind) : database_(database), kind_(kind) {}
  KvDb::FilerKind filerKind() const override { return kind_; }
  KvDbDatabase* database() const override { return database_; }

 private:
  KvDbDatabase* database_;
  KvDb::FilerKind kind_;
};
using Stream = KvStaticRxObject<MemoryStream>;

class KvDbContextDataManagerTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    TestContextData::registerClass();
    newDrawing(1);
    kvdbPrepareScaleListAfterRead(database.get(), nullptr);
    owner = database->addObject(KvDbXrecord::createInstance().get(),
                                database->namedObjectsDictionaryId());
  }
  void TearDown() override {
    database = nullptr;
    kvrxUnregisterClassFrom(gTestDataClass);
    KvDbDrawingTest::TearDown();
  }
  KvDbObjectContext* scale(const KvChar* name) {
    return kvdbAnnotationScales(database.get())->fetchContext(name).get();
  }
  KvSmartPtr<TestContextData> data(const KvChar* scaleName, int32_t payload, bool isDefault) {
    KvSmartPtr<TestContextData> d(new TestContextData(), kvAdopt);
    d->setContext(scale(scaleName));
    d->payload = payload;
    d->contextDataImpl()->isDefault = isDefault;
    return d;
  }
  static std::vector<int32_t> payloads(const KvDbContextDataSubManager& sub) {
    std::vector<int32_t> out;
    for (const KvDbContextDataEntry& e : sub.entries())
      out.push_back(static_cast<TestContextData*>(e.data.get())->payload);
    return out;
  }
  static std::vector<bool> defaults(const KvDbContextDataSubManager& sub) {
    std::vector<bool> out;
    for (const KvDbContextDataEntry& e : sub.entries())
      out.push_back(static_cast<TestContextData*>(e.data.get())->isDefault());
    return out;
  }
  KvDbContextDataSubManager* addScales(KvDbObjectContextDataManager& manager) {
    auto sub = std::make_unique<KvDbContextDataSubManager>(u"ACDB_ANNOTATIONSCALES");
    KvDbContextDataSubManager* raw = sub.get();
    EXPECT_EQ(manager.addSubManager(sub), eOk);
    return raw;
  }
  KvDbDictionaryPtr subDictionary(KvDb::OpenMode mode = KvDb::openForReading) {
    return subDictionaryOf(owner, mode);
  }
  KvDbDictionaryPtr subDictionaryOf(KvDbObjectId of, KvDb::OpenMode mode = KvDb::openForReading) {
    const KvDbDictionaryPtr extension =
        KvDbDictionary::cast(of.openOrThrow()->extensionDictionaryId().openOrThrow().get());
    const KvDbDictionaryPtr manager =
        KvDbDictionary::cast(extension->idFor(u"AcDbContextDataManager").openOrThrow().get());
    return KvDbDictionary::cast(manager->idFor(u"ACDB_ANNOTATIONSCALES").openOrThrow(mode).get());
  }

  KvDbObjectId owner;
};

TEST_F(KvDbContextDataManagerTest, DefaultPassesToTheFirstRemainingEntry) {
  KvDbContextDataSubManager sub(u"ACDB_ANNOTATIONSCALES");
  ASSERT_EQ(sub.addContextData(data(u"1:1", 1, false).get()), eOk);
  ASSERT_EQ(sub.addContextData(data(u"1:2", 2, false).get()), eOk);
  ASSERT_EQ(sub.addContextData(data(u"1:4", 4, false).get()), eOk);
  ASSERT_EQ(sub.addContextData(nullptr), eOk);
  EXPECT_EQ(sub.entries().size(), 3u);

  EXPECT_EQ(sub.setDefaultContext(scale(u"1:4")), eOk);
  EXPECT_EQ(defaults(sub), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(sub.setDefaultContext(scale(u"1:8")), eKeyNotFound);
  EXPECT_EQ(static_cast<TestContextData*>(sub.defaultData().get())->payload, 4);

  // A non-default entry goes without touching the flags; the default passes to the first.
  EXPECT_EQ(sub.removeContextData(scale(u"1:2")), eOk);
  EXPECT_EQ(defaults(sub), (std::vector<bool>{false, true}));
  EXPECT_EQ(sub.removeContextData(scale(u"1:4")), eOk);
  EXPECT_EQ(payloads(sub), std::vector<int32_t>{1});
  EXPECT_EQ(defaults(sub), std::vector<bool>{true});
  EXPECT_EQ(sub.removeContextData(scale(u"1:4")), eKeyNotFound);
}

TEST_F(KvDbContextDataManagerTest, DuplicateContextsMakeTwoEntriesAndTheFirstIsFound) {
  KvDbContextDataSubManager sub(u"ACDB_ANNOTATIONSCALES");
  sub.addContextData(data(u"1:5", 1, false).get());
  sub.addContextData(data(u"1:5", 2, false).get());
  EXPECT_EQ(sub.entries().size(), 2u);
  EXPECT_EQ(static_cast<TestContextData*>(sub.dataForContext(scale(u"1:5")).get())->payload, 1);
  EXPECT_FALSE(sub.hasDataForContext(scale(u"1:8")));
}

TEST_F(KvDbContextDataManagerTest, RemovingAllButTheDefaultKeepsTheLastDefault) {
  struct Case {
    std::vector<bool> defaults;
    std::vector<int32_t> kept;
  } const cases[] = {
      {{false, true, false, true}, {3}},
      {{true, false}, {0}},
      {{false, false}, {}},
  };
  for (const Case& c : cases) {
    KvDbContextDataSubManager sub(u"ACDB_ANNOTATIONSCALES");
    const KvChar* names[] = {u"1:1", u"1:2", u"1:4", u"1:5"};
    for (size_t i = 0; i < c.defaults.size(); ++i)
      sub.addContextData(data(names[i], int32_t(i), c.defaults[i]).get());
    sub.removeAllContextData(false);
    EXPECT_EQ(payloads(sub), c.kept);
    sub.removeAllContextData(true);
    EXPECT_TRUE(sub.entries().empty());
  }
}

TEST_F(KvDbContextDataManagerTest, SaveStoresPersistentObjectsAndLoadRebuildsThem) {
  KvDbObjectContextDataManager manager;
  KvDbContextDataSubManager* sub = addScales(manager);
  sub->addContextData(data(u"1:1", 10, true).get());
  sub->addContextData(data(u"1:2", 20, false).get());
  ASSERT_EQ(manager.saveToExtensionDictionary(owner.openOrThrow(KvDb::openForWriting).get()), eOk);
  std::vector<KvDbObjectId> first;
  for (const KvDbContextDataEntry& e : sub->entries())
    first.push_back(e.dataId);
  EXPECT_EQ(subDictionary()->entryCount(), 2);

  // A second save keeps the objects and takes over changed working copies.
  static_cast<TestContextData*>(sub->entries()[1].data.get())->payload = 21;
  ASSERT_EQ(manager.saveToExtensionDictionary(owner.openOrThrow(KvDb::openForWriting).get()), eOk);
  for (size_t i = 0; i < first.size(); ++i)
    EXPECT_EQ(sub->entries()[i].dataId, first[i]);
  EXPECT_EQ(subDictionary()->entryCount(), 2);

  // A persistent object whose scale is unknown leaves the sub-dictionary at load.
  KvDbObjectId stray;
  {
    const KvSmartPtr<TestContextData> orphan(new TestContextData(), kvAdopt);
    stray = subDictionary(KvDb::openForWriting)->store(u"*", orphan.get());
  }
  KvDbObjectContextDataManager loaded;
  loaded.loadFromExtensionDictionary(owner.openOrThrow().get());
  const KvDbContextDataSubManager* back = loaded.subManager(u"ACDB_ANNOTATIONSCALES");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(payloads(*back), (std::vector<int32_t>{10, 21}));
  EXPECT_EQ(back->entries()[0].dataId, first[0]);
  EXPECT_EQ(static_cast<TestContextData*>(back->entries()[0].data.get())->context(), scale(u"1:1"));
  EXPECT_FALSE(subDictionary()->hasId(stray));
  EXPECT_FALSE(stray.objectErased());

  // Without sub-managers the saved tree leaves the extension dictionary.
  KvDbObjectContextDataManager empty;
  ASSERT_EQ(empty.saveToExtensionDictionary(owner.openOrThrow(KvDb::openForWriting).get()), eOk);
  const KvDbDictionaryPtr extension =
      KvDbDictionary::cast(owner.openOrThrow()->extensionDictionaryId().openOrThrow().get());
  EXPECT_FALSE(extension->hasKey(u"AcDbContextDataManager"));

  const KvSmartPtr<KvDbXrecord> outside = KvDbXrecord::createInstance();
  EXPECT_EQ(manager.saveToExtensionDictionary(outside.get()), eNotInDatabase);
}

// A damaged file may give the owner an extension dictionary id that names an object of another
// class: storing contexts puts a new extension dictionary in the id's place and tells the host,
// and the object the id named is left as it was.
TEST_F(KvDbContextDataManagerTest, SaveMakesAnExtensionDictionaryInPlaceOfOneOfAnotherClass) {
  const KvDbObjectId layers = database->layerTableId();
  const KvDbObjectId layersOwner = layers.openOrThrow()->ownerObjectId();
  const int32_t layerCount = [&] {
    int32_t n = 0;
    const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::cast(layers.openOrThrow().get());
    for (auto it = table->newIterator(); !it->done(); it->step()) ++n;
    return n;
  }();
  {
    const KvDbObjectPtr opened = owner.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(opened.get())->setExtensionDictionary(layers);
  }
  KvDbObjectContextDataManager manager;
  KvDbContextDataSubManager* sub = addScales(manager);
  sub->addContextData(data(u"1:1", 10, true).get());
  sub->addContextData(data(u"1:2", 20, false).get());
  ASSERT_EQ(manager.saveToExtensionDictionary(owner.openOrThrow(KvDb::openForWriting).get()), eOk);

  const KvDbObjectId extension = owner.openOrThrow()->extensionDictionaryId();
  EXPECT_NE(extension, layers);
  EXPECT_TRUE(KvDbDictionary::castByBuiltinClass(extension.openOrThrow().get()));
  EXPECT_EQ(subDictionary()->entryCount(), 2);
  EXPECT_FALSE(layers.objectErased());
  EXPECT_EQ(layers.openOrThrow()->ownerObjectId(), layersOwner);
  int32_t after = 0;
  const KvSmartPtr<KvDbSymbolTable> table = KvDbSymbolTable::cast(layers.openOrThrow().get());
  for (auto it = table->newIterator(); !it->done(); it->step()) ++after;
  EXPECT_EQ(after, layerCount);
}

TEST_F(KvDbContextDataManagerTest, FilerRecordSkipsCollectionsTheDatabaseDoesNotKnow) {
  KvDbObjectContextDataManager manager;
  KvDbContextDataSubManager* sub = addScales(manager);
  sub->addContextData(data(u"1:1", 7, true).get());
  sub->addContextData(data(u"1:2", 8, false).get());
  auto unknown = std::make_unique<KvDbContextDataSubManager>(u"MY_COLLECTION");
  unknown->addContextData(data(u"1:4", 9, false).get());
  ASSERT_EQ(manager.addSubManager(unknown), eOk);
  ASSERT_EQ(manager.saveToExtensionDictionary(owner.openOrThrow(KvDb::openForWriting).get()), eOk);

  for (KvDb::FilerKind kind : {KvDb::kUndoFiler, KvDb::kCopyFiler}) {
    SCOPED_TRACE(int(kind));
    Stream out(database.get(), kind);
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    ASSERT_EQ(manager.writeToFiler(out), eOk);
    out.finishWrite();

    KvDbObjectContextDataManager copy;
    Stream in(database.get(), kind);
    in.attachArrayForRead(bytes);
    ASSERT_EQ(copy.readFromFiler(in), eOk);
    EXPECT_EQ(copy.subManagerCount(), 1u);
    EXPECT_EQ(copy.subManager(u"MY_COLLECTION"), nullptr);
    const KvDbContextDataSubManager* back = copy.subManager(u"ACDB_ANNOTATIONSCALES");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(payloads(*back), (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(defaults(*back), (std::vector<bool>{true, false}));
    const bool keepsIds = kind != KvDb::kCopyFiler;
    EXPECT_EQ(back->entries()[0].dataId, keepsIds ? sub->entries()[0].dataId : KvDbObjectId());
    EXPECT_EQ(back->dictionaryId(), keepsIds ? sub->dictionaryId() : KvDbObjectId());
    EXPECT_EQ(copy.dictionaryId(), keepsIds ? manager.dictionaryId() : KvDbObjectId());
  }
}

TEST_F(KvDbContextDataManagerTest, BadFilerRecordsAreRefused) {
  auto record = [&](const std::function<void(KvDbDwgFiler&)>& write) {
    Stream out(database.get(), KvDb::kUndoFiler);
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    write(out);
    out.finishWrite();
    return bytes;
  };
  auto read = [&](const KvArray<uint8_t>& bytes) {
    KvDbObjectContextDataManager manager;
    Stream in(database.get(), KvDb::kUndoFiler);
    in.attachArrayForRead(bytes);
    return manager.readFromFiler(in);
  };
  EXPECT_EQ(read(record([](KvDbDwgFiler& f) {
              f.writeHardPointerRef(KvDbObjectId());
              f.writeInt32(-1);
            })),
            eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] {
              read(record([](KvDbDwgFiler& f) {
                f.writeHardPointerRef(KvDbObjectId());
                f.writeInt32(1);
                f.writeString(u"ACDB_ANNOTATIONSCALES");
                f.writeHardPointerRef(KvDbObjectId());
                f.writeInt32(1);
                f.writeHardPointerRef(KvDbObjectId());
                f.writeString(u"AcDbXrecord");
              }));
            }),
            eNotThatKindOfClass);
  // A count far beyond the data ends in the stream's error, not in an allocation.
  EXPECT_NE(errorRaisedBy([&] {
              read(record([](KvDbDwgFiler& f) {
                f.writeHardPointerRef(KvDbObjectId());
                f.writeInt32(0x7FFFFFFF);
              }));
            }),
            eOk);
}

TEST_F(KvDbContextDataManagerTest, EntityRebuildsItsRepresentationsAfterLoading) {
  const KvSmartPtr<KvDbTestEntity> entity = KvDbTestEntity::create();
  KvDbEntityImpl* impl = KvDbEntityImpl::of(entity.get());
  impl->createContextDataManager();
  const KvDbObjectId id = database->addObject(entity.get(), database->namedObjectsDictionaryId());
  {
    const KvDbObjectPtr open = id.openOrThrow(KvDb::openForWriting);
    KvDbContextDataSubManager* sub = addScales(*impl->contextDataManager());
    sub->addContextData(data(u"1:2", 5, true).get());
    ASSERT_EQ(impl->contextDataManager()->saveToExtensionDictionary(open.get()), eOk);
  }
  EXPECT_EQ(subDictionaryOf(id)->entryCount(), 1);

  impl->createContextDataManager();
  EXPECT_EQ(impl->contextDataManager()->subManagerCount(), 0u);
  {
    const KvDbObjectPtr open = id.openOrThrow(KvDb::openForWriting);
    impl->upgradeAfterLoad(open.get(), 0, KvDb::kDwgAC1032);
  }
  const KvDbContextDataSubManager* back =
      impl->contextDataManager()->subManager(u"ACDB_ANNOTATIONSCALES");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(payloads(*back), std::vector<int32_t>{5});
}

TEST_F(KvDbContextDataManagerTest, ClosingAChangedEntityStoresItsRepresentations) {
  KvDbObjectId id;
  KvDbContextDataSubManager* sub = nullptr;
  KvDbEntityImpl* impl = nullptr;
  {
    const KvSmartPtr<KvDbTestEntity> entity = KvDbTestEntity::create();
    impl = KvDbEntityImpl::of(entity.get());
    impl->createContextDataManager();
    sub = addScales(*impl->contextDataManager());
    sub->addContextData(data(u"1:2", 5, true).get());
    // A new entity stores what it has when it is first closed.
    id = database->addObject(entity.get(), database->namedObjectsDictionaryId());
  }
  ASSERT_EQ(subDictionaryOf(id)->entryCount(), 1);
  const KvDbObjectId persistent = sub->entries()[0].dataId;
  auto storedPayload = [&] {
    return KvSmartPtr<TestContextData>::queryFrom(persistent.openOrThrow().get())->payload;
  };
  EXPECT_EQ(storedPayload(), 5);

  struct Case {
    const char* what;
    bool change;
    bool loading;
    int32_t stored;
  } const cases[] = {
      {"opened for write without a change", false, false, 5},
      {"changed while the drawing is being read", true, true, 5},
      {"changed", true, false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    static_cast<TestContextData*>(sub->entries()[0].data.get())->payload = c.stored == 5 ? 6 : 7;
    database->databaseImpl()->isLoadingFlag_ = c.loading;
    {
      const KvDbEntityPtr entity = KvDbEntity::cast(id.openOrThrow(KvDb::openForWriting).get());
      if (c.change) entity->putColorIndex(3);
    }
    database->databaseImpl()->isLoadingFlag_ = false;
    EXPECT_EQ(storedPayload(), c.stored);
    EXPECT_EQ(sub->entries()[0].dataId, persistent);
  }

  // An object opened only for read stores nothing.
  static_cast<TestContextData*>(sub->entries()[0].data.get())->payload = 8;
  { const KvDbObjectPtr read = id.openOrThrow(); }
  EXPECT_EQ(storedPayload(), 7);
}

TEST_F(KvDbContextDataManagerTest, EntityCopiesCarryTheirRepresentations) {
  auto makeEntity = [&](bool withManager) {
    const KvSmartPtr<KvDbTestEntity> entity = KvDbTestEntity::create();
    if (withManager) KvDbEntityImpl::of(entity.get())->createContextDataManager();
    return database->addObject(entity.get(), database->namedObjectsDictionaryId());
  };
  const KvDbObjectId source = makeEntity(true);
  {
    const KvDbObjectPtr open = source.openOrThrow(KvDb::openForWriting);
    KvDbObjectContextDataManager* manager =
        KvDbEntityImpl::of(KvDbEntity::cast(open.get()).get())->contextDataManager();
    KvDbContextDataSubManager* sub = addScales(*manager);
    sub->addContextData(data(u"1:1", 10, true).get());
    sub->addContextData(data(u"1:2", 20, false).get());
    KvDbEntity::cast(open.get())->putColorIndex(2);
  }
  // The close stored them, so the source's entries have persistent objects.
  ASSERT_EQ(subDictionaryOf(source)->entryCount(), 2);

  const KvDbObjectId copy = makeEntity(true);
  copy.openOrThrow(KvDb::openForWriting)->assignFrom(source.openOrThrow().get());
  const KvDbObjectPtr copied = copy.openOrThrow();
  const KvDbObjectContextDataManager* manager =
      KvDbEntityImpl::of(KvDbEntity::cast(copied.get()).get())->contextDataManager();
  const KvDbContextDataSubManager* sub = manager->subManager(u"ACDB_ANNOTATIONSCALES");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(payloads(*sub), (std::vector<int32_t>{10, 20}));
  EXPECT_EQ(defaults(*sub), (std::vector<bool>{true, false}));
  // The copy took none of the source's persistent objects; closing it after the change stored
  // its own under its own extension dictionary.
  const KvDbDictionaryPtr own = subDictionaryOf(copy);
  const KvDbDictionaryPtr theirs = subDictionaryOf(source);
  EXPECT_EQ(sub->dictionaryId(), own->id());
  EXPECT_EQ(own->entryCount(), 2);
  for (const KvDbContextDataEntry& e : sub->entries()) {
    EXPECT_TRUE(own->hasId(e.dataId));
    EXPECT_FALSE(theirs->hasId(e.dataId));
  }

  // An entity that keeps no representations cannot take them over.
  const KvDbObjectId plain = makeEntity(false);
  EXPECT_EQ(errorRaisedBy([&] {
              plain.openOrThrow(KvDb::openForWriting)->assignFrom(source.openOrThrow().get());
            }),
            eDwgObjectImproperlyRead);
}

// A persistent copy that no longer fits its entry (another class, erased, owned elsewhere) is
// replaced by a new one at the next save; one of another class is erased.
TEST_F(KvDbContextDataManagerTest, SaveReplacesPersistentCopiesThatNoLongerFit) {
  KvDbObjectContextDataManager manager;
  KvDbContextDataSubManager* sub = addScales(manager);
  sub->addContextData(data(u"1:1", 10, true).get());
  auto save = [&] {
    ASSERT_EQ(manager.saveToExtensionDictionary(owner.openOrThrow(KvDb::openForWriting).get()),
              eOk);
  };
  save();
  const KvDbObjectId first = sub->entries()[0].dataId;
  ASSERT_FALSE(first.isNull());

  // Another class for the working copy.
  const auto text = KvDbTextObjectContextData::cast(
      KvDbTextObjectContextData::staticClass()->newInstance().get());
  text->setContext(scale(u"1:1"));
  sub->entries()[0].data = text;
  save();
  const KvDbObjectId second = sub->entries()[0].dataId;
  EXPECT_NE(second, first);
  EXPECT_TRUE(first.objectErased());
  EXPECT_EQ(second.openOrThrow()->dynamicClass(), KvDbTextObjectContextData::staticClass());
  EXPECT_EQ(subDictionary()->entryCount(), 1);
  EXPECT_FALSE(subDictionary()->hasId(first));

  // An erased persistent copy.
  second.openOrThrow(KvDb::openForWriting)->setErased(true);
  save();
  const KvDbObjectId third = sub->entries()[0].dataId;
  EXPECT_NE(third, second);
  EXPECT_FALSE(third.objectErased());
  EXPECT_TRUE(subDictionary()->hasId(third));
  EXPECT_EQ(subDictionary()->entryCount(), 1);

  // A persistent copy that another dictionary owns now.
  const KvDbDictionaryPtr elsewhere = KvDbDictionary::createInstance();
  KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get())
      ->store(u"ELSEWHERE", elsewhere.get());
  subDictionary(KvDb::openForWriting)->removeId(third);
  elsewhere->store(u"*", third.openOrThrow(KvDb::openForWriting).get());
  save();
  EXPECT_NE(sub->entries()[0].dataId, third);
  EXPECT_TRUE(subDictionary()->hasId(sub->entries()[0].dataId));
  EXPECT_TRUE(elsewhere->hasId(third));
}

TEST_F(KvDbContextDataManagerTest, IteratorWalksTheEntries) {
  KvDbContextDataSubManager sub(u"ACDB_ANNOTATIONSCALES");
  KvDbContextDataIterator none(&sub);
  EXPECT_TRUE(none.isAtEnd());
  EXPECT_FALSE(none.advance());
  sub.addContextData(data(u"1:1", 1, false).get());
  sub.addContextData(data(u"1:2", 2, false).get());
  KvDbContextDataIterator it(&sub);
  EXPECT_EQ(static_cast<TestContextData*>(it.currentData().get())->payload, 1);
  EXPECT_TRUE(it.advance());
  EXPECT_FALSE(it.advance());
  EXPECT_TRUE(it.isAtEnd());
  EXPECT_EQ(it.currentData().get(), nullptr);
  EXPECT_TRUE(KvDbContextDataIterator(nullptr).isAtEnd());
}

}  // namespace

}  // namespace kvdbcontextdatamanagertest
