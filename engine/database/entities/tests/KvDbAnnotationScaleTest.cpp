// Annotation scale contexts and collections, the context manager, the default scale list, the
// fill after reading and the naming of cloned scales.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbAnnotationScale.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesModule.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLoadSteps.h"
#include "KvDbObjectImpl.h"
#include "KvDbProxyData.h"
#include "KvDbScale.h"
#include "KvDbScaleList.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbXrecord.h"
#include "KvProxyClass.h"
#include "KvTestSupport.h"

namespace kvdbannotationscaletest {

namespace {

constexpr uint16_t kProxyObjectNumber = KvDbBuiltinType::kProxyObject;
KvRxClass* gProxyClass = nullptr;

// An object of a class named as the proxy object class, which never turns back into a scale.
class StuckProxy : public KvDbObject {
 public:
  StuckProxy() : KvDbObject(new KvDbObjectImpl()) {}
  KvRxClass* dynamicClass() const override { return gProxyClass; }
  static KvRxObjectPtr make() { return KvRxObjectPtr(new StuckProxy(), kvAdopt); }
};

// A proxy that keeps the class it stands for and, like the drawing's proxies, refuses erasing
// unless that class's proxy flags allow it (bit 0).
class KeepingProxyImpl : public KvDbObjectImpl, public KvDbProxyData {
 public:
  KvRxClass* originalClass() const override { return original; }
  void setOriginalClass(KvRxClass* c) override { original = c; }
  KvRxClass* original = nullptr;
};
class KeepingProxy : public KvDbObject {
 public:
  KeepingProxy() : KvDbObject(new KeepingProxyImpl()) {}
  KvRxClass* dynamicClass() const override { return gProxyClass; }
  KvResult eraseHook(bool) override {
    const KvRxClass* c = static_cast<KeepingProxyImpl*>(impl())->original;
    return c && (c->proxyBits() & 1) != 0 ? eOk : eNotAllowedForThisProxy;
  }
};

// Keeps what the recovery reports.
class ScaleListReportRecorder : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& defaultValue) override {
    reports.push_back({name.toAnsi(), value.toAnsi(), validation.toAnsi(), defaultValue.toAnsi()});
  }
  struct Report {
    std::string name, value, validation, defaultValue;
  };
  std::vector<Report> reports;
};

class KvDbAnnotationScaleTest : public KvDbDrawingTest {
 protected:
  KvDbDictionaryPtr scaleList(KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbDictionary::cast(database->scaleListDictionaryId(false).openOrThrow(mode).get());
  }
  KvDbAnnotationScaleCollectionBase& scales() { return *kvdbAnnotationScales(database.get()); }
  KvDbAnnotationScaleCollectionBase& views() { return *kvdbAnnotationScaleViews(database.get()); }
  KvDbScalePtr openScale(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbScale::cast(id.openOrThrow(mode).get());
  }
  static std::vector<std::string> names(const KvDbAnnotationScaleCollectionBase& c) {
    std::vector<std::string> out;
    for (const auto& entry : c.contexts())
      out.emplace_back(entry.first.toAnsi());
    return out;
  }
  // A new empty "ACAD_SCALELIST" in the named objects dictionary.
  // The list a drawing read from a file brings in place of the default one of a new drawing,
  // with the collections emptied as they are before a read.
  KvDbDictionaryPtr newScaleList() {
    for (KvDbAnnotationScaleCollectionBase* c : {&scales(), &views()}) {
      std::vector<KvString> keys;
      for (auto it = c->newIterator(); !it->done(); it->next())
        keys.push_back(it->fetchContext()->fetchName());
      for (const KvString& key : keys)
        c->eraseKey(key);
      c->replaceCurrent(nullptr);
    }
    database->databaseImpl()->currentAnnotationScale_ = nullptr;
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const KvDbDictionaryPtr list = KvDbDictionary::createInstance();
    named->store(KvString(u"ACAD_SCALELIST"), list.get());
    return list;
  }
  KvDbObjectId storeScale(KvDbDictionary* list, const KvChar* key, const KvChar* name, double paper,
                          double drawing) {
    const KvDbScalePtr scale = KvDbScale::createInstance();
    scale->scaleImpl()->name = KvString(name);
    scale->scaleImpl()->paperUnits = paper;
    scale->scaleImpl()->drawingUnits = drawing;
    return list->store(KvString(key), scale.get());
  }
  static KvSmartPtr<KvDbAnnotationScale> context(const KvChar* name, double paper, double drawing,
                                                 bool view = false) {
    const KvSmartPtr<KvDbAnnotationScale> c =
        view ? KvSmartPtr<KvDbAnnotationScale>(KvDbAnnotationScaleView::createInstance())
             : KvDbAnnotationScale::createInstance();
    c->data().name = KvString(name);
    c->data().paperUnits = paper;
    c->data().drawingUnits = drawing;
    return c;
  }
};

struct Row {
  const char* key;
  const char* name;
  double paper, drawing;
};

const Row kMetric[] = {
    {"A0", "1:1", 1, 1},     {"A1", "1:2", 1, 2},   {"A2", "1:4", 1, 4},   {"A3", "1:5", 1, 5},
    {"A4", "1:8", 1, 8},     {"A5", "1:10", 1, 10}, {"A6", "1:16", 1, 16}, {"A7", "1:20", 1, 20},
    {"A8", "1:30", 1, 30},   {"A9", "1:40", 1, 40}, {"B0", "1:50", 1, 50}, {"B1", "1:100", 1, 100},
    {"B2", "2:1", 2, 1},     {"B3", "4:1", 4, 1},   {"B4", "8:1", 8, 1},   {"B5", "10:1", 10, 1},
    {"B6", "100:1", 100, 1},
};
const Row kImperial[] = {
    {"A0", "1:1", 1, 1},
    {"A1", "1/128\" = 1'-0\"", 0.0078125, 12},
    {"A2", "1/64\" = 1'-0\"", 0.015625, 12},
    {"A3", "1/32\" = 1'-0\"", 0.03125, 12},
    {"A4", "1/16\" = 1'-0\"", 0.0625, 12},
    {"A5", "3/32\" = 1'-0\"", 0.09375, 12},
    {"A6", "1/8\" = 1'-0\"", 0.125, 12},
    {"A7", "3/16\" = 1'-0\"", 0.1875, 12},
    {"A8", "1/4\" = 1'-0\"", 0.25, 12},
    {"A9", "3/8\" = 1'-0\"", 0.375, 12},
    {"B1", "1/2\" = 1'-0\"", 0.5, 12},
    {"B2", "3/4\" = 1'-0\"", 0.75, 12},
    {"B3", "1\" = 1'-0\"", 1, 12},
    {"B4", "1-1/2\" = 1'-0\"", 1.5, 12},
    {"B5", "3\" = 1'-0\"", 3, 12},
    {"B6", "6\" = 1'-0\"", 6, 12},
    {"B7", "1'-0\" = 1'-0\"", 12, 12},
};

TEST_F(KvDbAnnotationScaleTest, ConstructedDatabaseRegistersBothEmptyCollections) {
  const KvSmartPtr<KvDbObjectContextManager> manager = database->contextManager();
  KvDbObjectContextCollection* a = manager->contextCollection(u"ACDB_ANNOTATIONSCALES");
  KvDbObjectContextCollection* v =
      manager->contextCollection(u"ACDB_ANNOTATIONSCALE_VIEW_COLLECTION");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(a->newIterator()->done());
  EXPECT_EQ(a->fetchName(), KvString(u"ACDB_ANNOTATIONSCALES"));
  EXPECT_EQ(v->fetchName(), KvString(u"ACDB_ANNOTATIONSCALE_VIEW_COLLECTION"));
  EXPECT_EQ(manager->contextCollection(u"acdb_annotationscales"), nullptr);

  // The first collection under a name stays; empty names and null collections are refused.
  const KvSmartPtr<KvDbAnnotationScaleCollection> other =
      KvDbAnnotationScaleCollection::createInstance();
  EXPECT_EQ(manager->registerContextCollection(u"ACDB_ANNOTATIONSCALES", other.get()), eOk);
  EXPECT_EQ(manager->contextCollection(u"ACDB_ANNOTATIONSCALES"), a);
  EXPECT_EQ(manager->registerContextCollection(KvString(), other.get()), eInvalidInput);
  EXPECT_EQ(manager->registerContextCollection(u"X", nullptr), eInvalidInput);
  EXPECT_EQ(manager->contextCollection(u"X"), nullptr);
  EXPECT_EQ(manager->registerContextCollection(u"X", other.get()), eOk);
  EXPECT_EQ(manager->contextCollection(u"X"), other.get());
}

TEST_F(KvDbAnnotationScaleTest, DrawingWithoutScaleListGetsTheDefaultList) {
  struct Case {
    int32_t measurement;
    const Row* rows;
  } const cases[] = {{1, kMetric}, {0, kImperial}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.measurement);
    newDrawing(c.measurement);
    // Through the module entry that the readers call.
    kvdbLoadEntitiesModule()->prepareScaleListAfterRead(database.get(), nullptr);
    const KvDbDictionaryPtr list = scaleList();
    ASSERT_EQ(list->entryCount(), 17);
    EXPECT_EQ(scales().size(), 17u);
    EXPECT_EQ(views().size(), 17u);
    for (int i = 0; i < 17; ++i) {
      const Row& row = c.rows[i];
      SCOPED_TRACE(row.key);
      const KvDbObjectId id = list->idFor(KvString(row.key, KvCodePage(0)));
      ASSERT_FALSE(id.isNull());
      const KvDbScalePtr scale = openScale(id);
      const KvString name(row.name, KvCodePage(0));
      EXPECT_EQ(scale->fetchScaleName(), name);
      EXPECT_EQ(scale->fetchPaperUnits(), row.paper);
      EXPECT_EQ(scale->fetchDrawingUnits(), row.drawing);
      EXPECT_EQ(scale->fetchIsUnitScale(), i == 0);
      for (KvDbAnnotationScaleCollectionBase* col : {&scales(), &views()}) {
        const KvSmartPtr<KvDbAnnotationScale> ctx =
            KvDbAnnotationScale::cast(col->fetchContext(name).get());
        ASSERT_NE(ctx.get(), nullptr);
        EXPECT_EQ(ctx->uniqueIdentifier(), id);
        EXPECT_EQ(ctx->collectionName(), col->fetchName());
        EXPECT_FALSE(ctx->fetchRecordFlag());
      }
    }
    EXPECT_EQ(scales().storedCurrent()->fetchName(), KvString(u"1:1"));
    EXPECT_EQ(database->currentAnnotationScale()->fetchName(), KvString(u"1:1"));
    EXPECT_EQ(views().currentContext()->fetchName(), KvString(u"1:1"));
  }
}

TEST_F(KvDbAnnotationScaleTest, ListWithEntriesIsNeverRefilled) {
  newDrawing(1);
  {
    const KvDbDictionaryPtr list = newScaleList();
    list->store(u"NOTSCALE", KvDbXrecord::createInstance().get());
  }
  kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  EXPECT_EQ(scaleList()->entryCount(), 1);
  EXPECT_EQ(scales().size(), 0u);

  newDrawing(1);
  KvDbObjectId five;
  {
    const KvDbDictionaryPtr list = newScaleList();
    five = storeScale(list.get(), u"K", u"5:1", 5, 1);
  }
  kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  EXPECT_EQ(names(scales()), std::vector<std::string>{"5:1"});
  EXPECT_EQ(names(views()), std::vector<std::string>{"5:1"});
  EXPECT_EQ(scales().fetchContext(u"5:1")->uniqueIdentifier(), five);

  // Filled once: a later change of the list does not reach the collections through a sync.
  storeScale(scaleList(KvDb::openForWriting).get(), u"L", u"6:1", 6, 1);
  KvDbAnnotationScaleCollection::syncFromScaleList(database->scaleListDictionaryId(false));
  EXPECT_EQ(names(scales()), std::vector<std::string>{"5:1"});
}

TEST_F(KvDbAnnotationScaleTest, ProxyInTheScaleListNeedsRecovery) {
  // The built-in proxy class cannot be filed in this layer; a stand-in class carries its name.
  if (kvdbBuiltinClass(kProxyObjectNumber)) GTEST_SKIP() << "the proxy class is registered";
  KvRxClassDescription d;
  d.name = KvString(u"AcDbProxyObject");
  d.parent = KvDbObject::staticClass();
  d.constructor = &StuckProxy::make;
  kvrxRegisterClassInto(gProxyClass, d);
  for (bool recovering : {false, true}) {
    SCOPED_TRACE(recovering);
    newDrawing(1);
    KvDbObjectId proxy;
    {
      const KvDbDictionaryPtr list = newScaleList();
      storeScale(list.get(), u"A0", u"1:1", 1, 1);
      proxy = list->store(u"P", KvSmartPtr<KvDbObject>(new StuckProxy(), kvAdopt).get());
    }
    KvDbAuditInfo audit;
    if (!recovering) {
      EXPECT_EQ(errorRaisedBy([&] { kvdbPrepareScaleListAfterRead(database.get(), nullptr); }),
                eDwgNeedsRecovery);
      EXPECT_FALSE(proxy.objectErased());
      continue;
    }
    // Through the after-read step as the read entry runs it during a recovering read.
    database->databaseImpl()->recoverAuditInfo_ = &audit;
    ASSERT_TRUE(kvdbRunLoadStep(kvdbCheckScaleListAfterLoadStep, database.get(), 0, 0));
    database->databaseImpl()->recoverAuditInfo_ = nullptr;
    EXPECT_TRUE(proxy.objectErased());
    EXPECT_EQ(audit.numErrors(), 1);
    EXPECT_EQ(audit.numFixes(), 1);
    EXPECT_EQ(names(scales()), std::vector<std::string>{"1:1"});
  }
  database = nullptr;
  kvrxUnregisterClassFrom(gProxyClass);
}

TEST_F(KvDbAnnotationScaleTest, StuckProxyIsReportedAsItsOwnClassAndRemoved) {
  if (kvdbBuiltinClass(kProxyObjectNumber)) GTEST_SKIP() << "the proxy class is registered";
  KvRxClassDescription d;
  d.name = KvString(u"AcDbProxyObject");
  d.parent = KvDbObject::staticClass();
  kvrxRegisterClassInto(gProxyClass, d);
  // What the drawing's classes section said of the class the entry stands for, with proxy flags
  // that do not let its proxies be erased, or that do.
  struct Case {
    int32_t proxyFlags;
  } const cases[] = {{0}, {0x80}, {0x1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxyFlags);
    newDrawing(1);
    const KvProxyClassPtr described = KvRxObjectImpl<KvProxyClass>::createObject();
    KvRxClassDescription standsFor;
    standsFor.name = KvString(u"AcDbMysteryScale");
    standsFor.parent = KvDbObject::staticClass();
    standsFor.proxyFlags = c.proxyFlags;
    described->describe(standsFor);
    KvDbObjectId proxy;
    {
      const KvDbDictionaryPtr list = newScaleList();
      storeScale(list.get(), u"A0", u"1:1", 1, 1);
      const KvSmartPtr<KeepingProxy> made(new KeepingProxy(), kvAdopt);
      static_cast<KeepingProxyImpl*>(made->impl())->original = described.get();
      proxy = list->store(u"P", made.get());
    }
    ScaleListReportRecorder audit;
    kvdbPrepareScaleListAfterRead(database.get(), &audit);
    EXPECT_TRUE(proxy.objectErased());
    EXPECT_EQ(described->proxyBits(), c.proxyFlags | 1);
    EXPECT_EQ(described->className(), KvString(u"AcDbMysteryScale"));  // only the flags change
    ASSERT_EQ(audit.reports.size(), 1u);
    EXPECT_NE(audit.reports[0].value.find("AcDbMysteryScale"), std::string::npos)
        << audit.reports[0].value;
    EXPECT_EQ(audit.reports[0].value.find("AcDbProxyObject"), std::string::npos)
        << audit.reports[0].value;
    EXPECT_EQ(audit.reports[0].defaultValue, "");
    EXPECT_EQ(audit.numErrors(), 1);
    EXPECT_EQ(audit.numFixes(), 1);
    EXPECT_EQ(names(scales()), std::vector<std::string>{"1:1"});
  }
  database = nullptr;
  kvrxUnregisterClassFrom(gProxyClass);
}

TEST_F(KvDbAnnotationScaleTest, ContextBuiltOnItsOwn) {
  const KvSmartPtr<KvDbAnnotationScale> c = KvDbAnnotationScale::createInstance();
  EXPECT_EQ(c->fetchPaperUnits(), 1.0);
  EXPECT_EQ(c->fetchDrawingUnits(), 1.0);
  EXPECT_TRUE(c->fetchRecordFlag());
  EXPECT_TRUE(c->uniqueIdentifier().isNull());
  double scale = -1;
  EXPECT_EQ(c->getScale(scale), eOk);
  EXPECT_EQ(scale, 1.0);
  for (double bad : {0.0, -1.0}) {
    EXPECT_EQ(c->putPaperUnits(bad), eInvalidInput);
    EXPECT_EQ(c->putDrawingUnits(bad), eInvalidInput);
  }
  EXPECT_EQ(c->fetchPaperUnits(), 1.0);
  EXPECT_EQ(c->putDrawingUnits(4), eOk);
  EXPECT_EQ(c->getScale(scale), eOk);
  EXPECT_EQ(scale, 0.25);
  // Drawing units of zero give no ratio and leave the output alone.
  c->data().drawingUnits = 0;
  scale = 7;
  EXPECT_EQ(c->getScale(scale), eArithmeticOverflow);
  EXPECT_EQ(scale, 7.0);
}

TEST_F(KvDbAnnotationScaleTest, AddingAContextMakesAScaleObject) {
  newDrawing(1);
  kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  const KvSmartPtr<KvDbAnnotationScale> third = context(u"1:3", 1, 3);
  ASSERT_EQ(scales().addContext(third.get()), eOk);
  const KvDbObjectId id = third->uniqueIdentifier();
  ASSERT_FALSE(id.isNull());
  EXPECT_EQ(scaleList()->entryCount(), 18);
  EXPECT_EQ(scaleList()->keyOfId(id).charAt(0), u'*');
  {
    const KvDbScalePtr scale = openScale(id);
    EXPECT_EQ(scale->fetchScaleName(), KvString(u"1:3"));
    EXPECT_EQ(scale->fetchDrawingUnits(), 3.0);
    EXPECT_FALSE(scale->fetchIsUnitScale());
  }
  EXPECT_FALSE(views().hasContext(u"1:3"));
  // The same name again changes nothing.
  EXPECT_EQ(scales().addContext(context(u"1:3", 1, 9).get()), eOk);
  EXPECT_EQ(scaleList()->entryCount(), 18);
  EXPECT_EQ(scales().fetchContext(u"1:3").get(), third.get());
  // Names are exact.
  EXPECT_FALSE(scales().hasContext(u"1:03"));
  EXPECT_EQ(scales().fetchContext(u"1:3 ").get(), nullptr);

  // Refusals.
  EXPECT_EQ(scales().addContext(nullptr), eInvalidInput);
  EXPECT_EQ(scales().addContext(context(u"", 1, 2).get()), eInvalidInput);
  EXPECT_EQ(views().addContext(context(u"1:6", 1, 6).get()), eInvalidInput);
  EXPECT_EQ(scales().lockContext(third.get()), eNotImplementedYet);
  EXPECT_EQ(scales().unlockContext(), eNotImplementedYet);
  EXPECT_TRUE(scales().fetchLockFlag());
}

TEST_F(KvDbAnnotationScaleTest, CurrentContextFollowsPutAndRemove) {
  newDrawing(1);
  kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  // Another object with the name of a held context makes the held one current.
  const KvSmartPtr<KvDbAnnotationScale> stranger = context(u"1:2", 1, 2);
  EXPECT_EQ(scales().putCurrentContext(stranger.get()), eOk);
  EXPECT_EQ(scales().currentContext().get(), scales().fetchContext(u"1:2").get());
  EXPECT_EQ(scales().putCurrentContext(context(u"9:9", 9, 9).get()), eKeyNotFound);
  EXPECT_EQ(scales().putCurrentContext(nullptr), eInvalidInput);

  // Removing the current name clears it; the scale object goes and both collections lose it.
  const KvDbObjectId half = scales().fetchContext(u"1:2")->uniqueIdentifier();
  EXPECT_EQ(scales().removeContext(u"1:2"), eOk);
  EXPECT_TRUE(half.objectErased());
  EXPECT_FALSE(scales().hasContext(u"1:2"));
  EXPECT_FALSE(views().hasContext(u"1:2"));
  EXPECT_EQ(scales().currentContext()->fetchName(), KvString(u"1:1"));
  EXPECT_EQ(scales().removeContext(u"1:2"), eKeyNotFound);

  // A context without a scale object is removed from its own collection only.
  ASSERT_EQ(views().addContext(context(u"7:1", 7, 1, true).get()), eOk);
  views().fetchContext(u"7:1")->uniqueIdentifier();
  const KvSmartPtr<KvDbAnnotationScale> loose = context(u"loose", 1, 5, true);
  views().storeContext(u"loose", loose.get());
  scales().storeContext(u"loose", context(u"loose", 1, 5).get());
  EXPECT_EQ(views().removeContext(u"loose"), eOk);
  EXPECT_FALSE(views().hasContext(u"loose"));
  EXPECT_TRUE(scales().hasContext(u"loose"));
}

TEST_F(KvDbAnnotationScaleTest, CollectionWithoutDatabaseHasNoCurrentContext) {
  const KvSmartPtr<KvDbAnnotationScaleCollection> loose =
      KvDbAnnotationScaleCollection::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { loose->currentContext(); }), eNoDatabase);
  const KvSmartPtr<KvDbObjectContextCollectionIterator> it = loose->newIterator();
  EXPECT_TRUE(it->done());
  EXPECT_EQ(it->fetchContext().get(), nullptr);
  EXPECT_FALSE(it->next());
}

TEST_F(KvDbAnnotationScaleTest, IteratorsWalkTheContextsInNameOrder) {
  newDrawing(1);
  kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  const struct {
    KvDbAnnotationScaleCollectionBase* collection;
    KvRxClass* iteratorClass;
  } kCases[] = {
      {&scales(), KvDbAnnotationScaleCollectionIterator::staticClass()},
      {&views(), KvDbAnnotationScaleViewCollectionIterator::staticClass()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.collection->fetchName().toAnsi());
    const KvSmartPtr<KvDbObjectContextCollectionIterator> it = c.collection->newIterator();
    EXPECT_EQ(it->dynamicClass(), c.iteratorClass);
    std::vector<KvString> names;
    bool stepped = true;
    for (; !it->done(); stepped = it->next()) {
      ASSERT_TRUE(stepped);
      const KvDbObjectContextPtr context = it->fetchContext();
      ASSERT_TRUE(context);
      EXPECT_EQ(context.get(), c.collection->fetchContext(context->fetchName()).get());
      names.push_back(context->fetchName());
    }
    // The step that reaches the end still answers true; one past it answers false.
    EXPECT_TRUE(stepped);
    EXPECT_FALSE(it->next());
    EXPECT_EQ(it->fetchContext().get(), nullptr);
    ASSERT_EQ(names.size(), 17u);
    for (size_t i = 1; i < names.size(); ++i)
      EXPECT_LT(names[i - 1].compareCodeUnits(names[i]), 0) << i;
    // By code units: the digit 0 sorts before the colon, a name before its longer forms.
    EXPECT_EQ(names[0], KvString(u"100:1"));
    EXPECT_EQ(names[1], KvString(u"10:1"));
    EXPECT_EQ(names[2], KvString(u"1:1"));
    EXPECT_EQ(names[3], KvString(u"1:10"));
    it->start();
    ASSERT_FALSE(it->done());
    EXPECT_EQ(it->fetchContext()->fetchName(), names.front());
  }
}

TEST_F(KvDbAnnotationScaleTest, RenamingReKeysBothCollectionsAndUndoRestoresThem) {
  newDrawing(1);
  kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  const KvDbObjectContextPtr before = scales().fetchContext(u"1:2");
  const KvDbObjectId id = before->uniqueIdentifier();
  views().eraseKey(u"1:4");
  const KvDbObjectId quarter = scales().fetchContext(u"1:4")->uniqueIdentifier();

  database->startUndoStep();
  openScale(id, KvDb::openForWriting)->putScaleName(u"half");
  openScale(quarter, KvDb::openForWriting)->putScaleName(u"quarter");
  EXPECT_FALSE(scales().hasContext(u"1:2"));
  EXPECT_EQ(scales().fetchContext(u"half").get(), before.get());
  EXPECT_TRUE(views().hasContext(u"half"));
  // The context keeps the name it was made with.
  EXPECT_EQ(before->fetchName(), KvString(u"1:2"));
  // A collection without the old name gains nothing under the new one.
  EXPECT_FALSE(views().hasContext(u"quarter"));
  EXPECT_TRUE(scales().hasContext(u"quarter"));

  database->undo();
  EXPECT_EQ(openScale(id)->fetchScaleName(), KvString(u"1:2"));
  EXPECT_EQ(scales().fetchContext(u"1:2").get(), before.get());
  EXPECT_FALSE(scales().hasContext(u"half"));
  EXPECT_TRUE(views().hasContext(u"1:2"));
  EXPECT_FALSE(views().hasContext(u"half"));
  EXPECT_EQ(openScale(quarter)->fetchScaleName(), KvString(u"1:4"));
}

TEST_F(KvDbAnnotationScaleTest, RenamingOutsideADatabaseOrToTheSameNameChangesOnlyTheName) {
  const KvDbScalePtr loose = KvDbScale::createInstance();
  loose->putScaleName(u"free");
  EXPECT_EQ(loose->scaleImpl()->name, KvString(u"free"));

  newDrawing(1);
  kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  const KvDbObjectId id = scales().fetchContext(u"1:5")->uniqueIdentifier();
  {
    const KvDbScalePtr scale = openScale(id, KvDb::openForWriting);
    scale->putScaleName(u"1:5");
    EXPECT_FALSE(scale->isChanged());
  }
  EXPECT_TRUE(scales().hasContext(u"1:5"));
}

TEST_F(KvDbAnnotationScaleTest, ErasingAndUnerasingAScaleKeepsTheCollectionsInStep) {
  newDrawing(1);
  kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  database->startUndoStep();
  const KvDbObjectId id = scales().fetchContext(u"1:10")->uniqueIdentifier();
  ASSERT_EQ(scales().putCurrentContext(scales().fetchContext(u"1:10").get()), eOk);
  ASSERT_EQ(openScale(id, KvDb::openForWriting)->setErased(true), eOk);
  EXPECT_FALSE(scales().hasContext(u"1:10"));
  EXPECT_FALSE(views().hasContext(u"1:10"));
  EXPECT_EQ(scales().storedCurrent()->fetchName(), KvString(u"1:1"));

  ASSERT_EQ(id.openOrThrow(KvDb::openForWriting, true)->setErased(false), eOk);
  for (KvDbAnnotationScaleCollectionBase* c : {&scales(), &views()}) {
    const KvDbObjectContextPtr back = c->fetchContext(u"1:10");
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(back->uniqueIdentifier(), id);
    EXPECT_EQ(back->collectionName(), c->fetchName());
  }
}

TEST_F(KvDbAnnotationScaleTest, ContextsReadAndWriteThroughTheirScaleObject) {
  newDrawing(1);
  kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  const KvSmartPtr<KvDbAnnotationScale> c =
      KvDbAnnotationScale::cast(scales().fetchContext(u"1:20").get());
  ASSERT_EQ(c->putDrawingUnits(25), eOk);
  EXPECT_EQ(openScale(c->uniqueIdentifier())->fetchDrawingUnits(), 25.0);
  double ratio = 0;
  EXPECT_EQ(c->getScale(ratio), eOk);
  EXPECT_EQ(ratio, 1.0 / 25);
  // An empty stored name answers the scale object's name.
  c->data().name = KvString();
  EXPECT_EQ(c->fetchName(), KvString(u"1:20"));
  // assignFrom a SCALE object copies its fields without an id.
  const KvSmartPtr<KvDbAnnotationScale> copy = KvDbAnnotationScale::createInstance();
  copy->assignFrom(openScale(c->uniqueIdentifier()).get());
  EXPECT_EQ(copy->fetchName(), KvString(u"1:20"));
  EXPECT_EQ(copy->fetchDrawingUnits(), 25.0);
  EXPECT_TRUE(copy->uniqueIdentifier().isNull());
}

TEST_F(KvDbAnnotationScaleTest, EquivalentScaleOrFreeNameForAClone) {
  newDrawing(1);
  kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  const KvDbObjectId half = scales().fetchContext(u"1:2")->uniqueIdentifier();
  // Names taken by scales of other units.
  scales().storeContext(u"1:2_1", context(u"1:2_1", 1, 7).get());
  scales().storeContext(u"1:2_XREF", context(u"1:2_XREF", 1, 9).get());
  const KvDbObjectId elsewhere =
      KvDbAnnotationScale::cast(scales().fetchContext(u"1:2_1").get())->uniqueIdentifier();

  struct Case {
    const KvChar* base;
    bool bind;
    double paper, drawing;
    bool found;
    const KvChar* candidate;
  } const cases[] = {
      {u"1:2", false, 1, 2, true, nullptr},        {u"1:2", false, 1, 2 + 1e-11, true, nullptr},
      {u"1:2", false, 1, 3, false, u"1:2_2"},      {u"1:2", true, 1, 2, true, nullptr},
      {u"1:2", true, 1, 3, false, u"1:2_XREF(2)"}, {u"2:3", false, 2, 3, false, u"2:3"},
      {u"2:3", true, 2, 3, false, u"2:3_XREF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KvString(c.base).toAnsi()) + (c.bind ? " bind " : " ") +
                 std::to_string(c.drawing));
    const KvDbScalePtr scale = KvDbScale::createInstance();
    scale->scaleImpl()->paperUnits = c.paper;
    scale->scaleImpl()->drawingUnits = c.drawing;
    KvString candidate;
    const KvDbObjectId result =
        kvdbFindEquivalentScale(KvString(c.base), c.bind, scales(), candidate, *scale);
    if (c.found) {
      EXPECT_EQ(result, half);
    } else {
      EXPECT_TRUE(result.isNull());
      EXPECT_EQ(candidate, KvString(c.candidate));
    }
  }
  (void)elsewhere;
}

TEST_F(KvDbAnnotationScaleTest, StrippingScaleNameSuffixes) {
  struct Case {
    const KvChar* name;
    const KvChar* stripped;
  } const cases[] = {
      {u"1:2_XREF(3)", u"1:2"},
      {u"1:2(7)", u"1:2"},
      {u"1:2_xref", u"1:2"},
      {u"1:2()", u"1:2()"},
      {u"1:2(x)", u"1:2(x)"},
      {u"(5)", u"(5)"},
      {u"12)", u"12)"},
      {u"Scale (A)", u"Scale (A)"},
      {u"_XREF", u""},
      {u"ab", u"ab"},
      {u"", u""},
      {u"1:2_XREF(12)x", u"1:2_XREF(12)x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvdbStripScaleNameSuffix(KvString(c.name)), KvString(c.stripped))
        << KvString(c.name).toAnsi();
}

TEST_F(KvDbAnnotationScaleTest, CopiedScaleMapsOntoAnEquivalentOrTakesAFreeNameAndKey) {
  newDrawing(1);
  kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  KvSmartPtr<KvDbDatabase> other = newDatabase();
  other->createDefaultObjects(1);
  kvdbPrepareScaleListAfterRead(other.get(), nullptr);
  const KvDbObjectId into = other->scaleListDictionaryId(false);
  KvDbAnnotationScaleCollectionBase& otherScales = *kvdbAnnotationScales(other.get());
  KvDbAnnotationScaleCollectionBase& otherViews = *kvdbAnnotationScaleViews(other.get());
  const KvDbObjectId binding = other->layerTableId();  // any id: the map only asks for one

  struct Case {
    const KvChar* key;  // in the source's scale list
    const KvChar* name;
    double paper, drawing;
    bool bind;
    // Mapped onto the destination's scale of this name, or placed under the name and key.
    const KvChar* equivalentTo;
    const KvChar* placedName;
    const KvChar* placedKey;  // "*" for an anonymous key
  } const cases[] = {
      {u"Z0", u"1:2", 1, 2, false, u"1:2", nullptr, nullptr},
      {u"Z1", u"1:2", 1, 3, false, nullptr, u"1:2_1", u"Z1"},
      {u"Z2", u"1:2_XREF(4)", 1, 3, false, u"1:2_1", nullptr, nullptr},
      {u"Z3", u"1:2", 1, 6, false, nullptr, u"1:2_2", u"Z3"},
      {u"A5", u"Odd", 3, 7, false, nullptr, u"Odd", u"*"},
      {u"Z4", u"1:2", 1, 2, true, u"1:2", nullptr, nullptr},
      {u"Z5", u"1:2", 1, 9, true, nullptr, u"1:2_XREF", u"*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KvString(c.key).toAnsi());
    const KvDbObjectId source =
        storeScale(scaleList(KvDb::openForWriting).get(), c.key, c.name, c.paper, c.drawing);
    KvStaticRxObject<KvDbIdMappingImpl> map(
        database.get(), other.get(),
        c.bind ? KvDbCloneContext::kXrefAttach : KvDbCloneContext::kCopyToOtherDatabase);
    if (c.bind) map.setContextBlockId(binding);
    map.record(KvDbCloneIdPair{database->scaleListDictionaryId(false), into});
    openScale(source)->copyForOtherDatabase(nullptr, map, false);
    KvDbCloneIdPair pair{source, KvDbObjectId()};
    ASSERT_TRUE(map.lookup(pair));
    const KvDbObjectId copy = pair.value;
    const int32_t before = KvDbDictionary::cast(into.openOrThrow().get())->entryCount();
    {
      const KvDbObjectPtr owner = into.openOrThrow(KvDb::openForWriting);
      openScale(copy, KvDb::openForWriting)->placeCopyInOwner(pair, owner.get(), map);
    }
    const KvDbDictionaryPtr list = KvDbDictionary::cast(into.openOrThrow().get());
    if (c.equivalentTo) {
      const KvDbObjectId existing = otherScales.fetchContext(c.equivalentTo)->uniqueIdentifier();
      EXPECT_EQ(pair.value, existing);
      EXPECT_EQ(kvdbCloneIdOf(map, source), existing);
      EXPECT_EQ(list->entryCount(), before);
      EXPECT_FALSE(list->hasId(copy));
      EXPECT_EQ(copy.stub()->owner(), KvDbObjectImpl::of(other.get())->id_);
      continue;
    }
    EXPECT_EQ(pair.value, copy);
    EXPECT_EQ(openScale(copy)->fetchScaleName(), KvString(c.placedName));
    const KvString key = list->keyOfId(copy);
    if (KvString(c.placedKey) == KvString(u"*"))
      EXPECT_TRUE(key.view().starts_with(u"*A")) << key.toAnsi();
    else
      EXPECT_EQ(key, KvString(c.placedKey));
    for (KvDbAnnotationScaleCollectionBase* collection : {&otherScales, &otherViews}) {
      const KvDbObjectContextPtr entry = collection->fetchContext(c.placedName);
      ASSERT_NE(entry.get(), nullptr);
      EXPECT_EQ(entry->uniqueIdentifier(), copy);
    }
  }

  // Only a dictionary can take a scale.
  const KvDbObjectId source =
      storeScale(scaleList(KvDb::openForWriting).get(), u"Z9", u"Lone", 5, 11);
  KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(), KvDbCloneContext::kCopyToOtherDatabase);
  map.record(KvDbCloneIdPair{database->scaleListDictionaryId(false), into});
  openScale(source)->copyForOtherDatabase(nullptr, map, false);
  const KvDbObjectPtr notADictionary = other->layerTableId().openOrThrow(KvDb::openForWriting);
  KvDbCloneIdPair pair{source, kvdbCloneIdOf(map, source)};
  EXPECT_EQ(errorRaisedBy([&] {
              openScale(pair.value, KvDb::openForWriting)
                  ->placeCopyInOwner(pair, notADictionary.get(), map);
            }),
            eInvalidOwnerObject);
}

TEST_F(KvDbAnnotationScaleTest, ScaleKeyInTheScaleList) {
  newDrawing(1);
  kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  const KvDbObjectId id = scales().fetchContext(u"1:10")->uniqueIdentifier();
  EXPECT_EQ(kvdbScaleKeyInScaleList(id), KvString(u"A5"));
  EXPECT_EQ(kvdbScaleKeyInScaleList(database->namedObjectsDictionaryId()), KvString());
}

}  // namespace

}  // namespace kvdbannotationscaletest
