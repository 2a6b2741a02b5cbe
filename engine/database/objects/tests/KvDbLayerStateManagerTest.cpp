#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbFilerController.h"
#include "KvDbLayerStateManager.h"
#include "KvDbLayerStateManagerImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectsTestRuntime.h"
#include "KvDbSymbolTables.h"
#include "KvDbXrecord.h"
#include "KvDwgFileStream.h"
#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdblayerstatemanagertest {

namespace {

// A controller that loads nothing on demand.
class Controller : public KvDbFilerController {
 public:
  static KvSmartPtr<Controller> create(KvDbDatabase* database, KvDb::DwgVersion version) {
    KvSmartPtr<Controller> c(new KvRxObjectImpl<Controller>(), kvAdopt);
    c->attachDatabase(database, nullptr);
    c->setVersion(version, 0);
    return c;
  }
  void loadObjectAt(int64_t) override {}
};

using FileStream = KvStaticRxObject<KvDwgFileStream>;

// An xrecord's data as (group code, value text) pairs.
using Items = std::vector<std::pair<int32_t, std::string>>;

// A layer state as an xrecord holds it: the state's description, then per layer its name, flags,
// colour, linetype and lineweight.
struct LayerSetting {
  const char* layer;
  int32_t flags;
  int16_t color;
  const char* linetype;
  int16_t lineweight;
};

KvString wide(const char* text) {
  return KvString(text, int32_t(std::char_traits<char>::length(text)), KvCodePage(30));
}

KvResBufPtr stateChain(const char* description, const std::vector<LayerSetting>& layers) {
  KvResBufPtr head = KvResBuf::createWithString(301, wide(description));
  KvResBufPtr tail = head;
  for (const LayerSetting& l : layers) {
    tail = tail->linkNext(KvResBuf::createWithString(8, wide(l.layer)).get())
               ->linkNext(KvResBuf::newWithInt32(90, l.flags).get())
               ->linkNext(KvResBuf::createWithInt16(62, l.color).get())
               ->linkNext(KvResBuf::createWithString(6, wide(l.linetype)).get())
               ->linkNext(KvResBuf::createWithInt16(370, l.lineweight).get());
  }
  return head;
}

Items itemsOf(KvDbObjectId xrecord) {
  Items items;
  const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::cast(xrecord.openOrThrow().get());
  for (KvResBufPtr b = x->dataChain(nullptr); b; b = b->nextInChain()) {
    const int32_t code = b->groupCode();
    std::string value;
    if (code == 90)
      value = std::to_string(b->intValue());
    else if (code == 62 || code == 370)
      value = std::to_string(b->int16Value());
    else
      value = b->stringValue().toAnsi();
    items.emplace_back(code, value);
  }
  return items;
}

std::vector<std::pair<std::string, KvDbObjectId>> entriesOf(KvDbObjectId dictionary) {
  std::vector<std::pair<std::string, KvDbObjectId>> entries;
  const KvDbDictionaryPtr d = KvDbDictionary::cast(dictionary.openOrThrow().get());
  for (auto it = d->createIterator(); !it->atEnd(); it->advance())
    entries.emplace_back(it->key().toAnsi(), it->id());
  return entries;
}

class LayerStates : public KvDbObjectsTestRuntime {
 protected:
  void SetUp() override {
    KvDbObjectsTestRuntime::SetUp();
    database = newDatabase();
  }
  void TearDown() override {
    writer = nullptr;
    loader = nullptr;
    database = nullptr;
    KvDbObjectsTestRuntime::TearDown();
  }
  static KvSmartPtr<KvDbDatabase> newDatabase() {
    KvSmartPtr<KvDbDatabase> d =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    d->databaseImpl()->header_.ids.layerTable =
        d->addObject(KvDbLayerTable::createInstance().get(), KvDbObjectId(), KvDbHandle(0x2));
    return d;
  }
  KvDbObjectId layerTableExtension() const {
    return database->layerTableId().openOrThrow()->extensionDictionaryId();
  }
  // Saves a layer state under its name in the drawing's layer-states dictionary.
  KvDbObjectId saveState(const char* name, const KvResBufPtr& chain) {
    const KvDbObjectId states = kvdbLayerStatesDictionaryId(database.get(), true);
    const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
    EXPECT_EQ(x->storeResBufChain(chain.get()), eOk);
    return KvDbDictionary::cast(states.openOrThrow(KvDb::openForWriting).get())
        ->store(wide(name), x.get());
  }
  KvDbObjectId addEmpty(KvRxClass* c) {
    const KvRxObjectPtr made = c->newInstance();
    return database->addObject(KvDbObject::cast(made.get()).get());
  }

  // The object through a DWG file stream of the version and back into another object.
  void dwgRoundTrip(KvDbObjectId from, KvDbObjectId into, KvDb::DwgVersion version) {
    KvArray<uint8_t> bytes;
    {
      KvSmartPtr<Controller> saver = Controller::create(database.get(), version);
      FileStream out;
      out.setController(saver.get());
      out.setCurrentObject(from);
      out.attachForWrite(bytes);
      from.openOrThrow()->writeToDwgFiler(out);
      out.finishWrite();
    }
    KvDbFilerController::clearFilingMarks(database.get());
    KvSmartPtr<Controller> reader = Controller::create(database.get(), version);
    FileStream in;
    in.setController(reader.get());
    in.setCurrentObject(into);
    in.attachArrayForRead(bytes);
    into.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
  }
  // The object through a DXF filer of the kind and back into another object.
  template <class Filer>
  void dxfRoundTrip(KvDbObjectId from, KvDbObjectId into, KvDb::DwgVersion version) {
    KvDbFilerController::clearFilingMarks(database.get());
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(version, 0);
    KvSmartPtr<Filer> out = Filer::createInstance();
    out->setController(writer.get());
    from.openOrThrow()->writeDxf(*out);
    out->writeString(0, KvString(u"EOF"));
    stream->moveTo(0, KvStreamBuf::kBegin);

    loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(version, 0);
    loader->setCurrentObjectId(into);
    KvSmartPtr<Filer> in = Filer::createInstance();
    in->setController(loader.get());
    ASSERT_EQ(in->nextGroupCode(), 0);
    in->readStringValue();
    ASSERT_EQ(into.openOrThrow(KvDb::openForWriting)->readDxf(*in), eOk);
    ASSERT_EQ(in->nextGroupCode(), 0);
    EXPECT_EQ(std::string(in->readStringValue().toAnsi()), "EOF");
  }

  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvDbDxfWriter> writer;
  KvSmartPtr<KvDbDxfLoader> loader;
};

TEST_F(LayerStates, EveryDatabaseOwnsAManagerOfItsOwn) {
  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  const KvRxObjectPtr& mine = database->databaseImpl()->layerStateManager_;
  const KvRxObjectPtr& theirs = other->databaseImpl()->layerStateManager_;
  ASSERT_NE(mine.get(), nullptr);
  ASSERT_NE(theirs.get(), nullptr);
  EXPECT_NE(mine.get(), theirs.get());
  const KvDbLayerStateManagerPtr manager = KvDbLayerStateManager::cast(mine.get());
  ASSERT_NE(manager.get(), nullptr);
  EXPECT_EQ(manager->dynamicClass(), KvDbLayerStateManager::staticClass());
  // The database's reference and this one.
  EXPECT_EQ(manager->referenceCount(), 2);
  const KvDbLayerStateManagerImpl* state = manager->impl();
  EXPECT_EQ(state->database, nullptr);
  EXPECT_TRUE(state->name.isEmpty());
  EXPECT_TRUE(state->entries.empty());
  EXPECT_EQ(state->reactors.length(), 0);
  // The extension lookup hands out a reference of its own.
  const KvRxObjectPtr own(manager->extensionFor(KvDbLayerStateManager::staticClass()), kvAdopt);
  EXPECT_EQ(own.get(), manager.get());
}

TEST_F(LayerStates, WithoutTheModuleADatabaseHasNoManager) {
  database = nullptr;
  KvDbLayerStateManager::unregisterClass();
  EXPECT_EQ(newDatabase()->databaseImpl()->layerStateManager_.get(), nullptr);
  EXPECT_EQ(errorRaisedBy([] { KvDbLayerStateManager::unregisterClass(); }), eNotInitializedYet);
  KvDbLayerStateManager::registerClass();
  EXPECT_EQ(errorRaisedBy([] { KvDbLayerStateManager::registerClass(); }), eExtendedError);
  EXPECT_NE(newDatabase()->databaseImpl()->layerStateManager_.get(), nullptr);
}

// The reactor is an interface: registered by name beside the manager, with nothing to make.
TEST_F(LayerStates, TheReactorIsAnInterfaceClass) {
  KvRxClass* c = KvDbLayerStateManagerReactor::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"KvDbLayerStateManagerReactor"));
  EXPECT_EQ(c->parentClass(), KvRxObject::staticClass());
  EXPECT_EQ(errorRaisedBy([c] { c->newInstance(); }), eNotApplicable);
  EXPECT_TRUE(c->dxfClassName().isEmpty());
  EXPECT_EQ(errorRaisedBy([] { KvDbLayerStateManagerReactor::registerClass(); }), eExtendedError);
  EXPECT_EQ(KvDbLayerStateManager::staticClass()->parentClass(), KvRxObject::staticClass());
}

TEST_F(LayerStates, TheDictionaryIsMadeOnlyOnRequest) {
  EXPECT_TRUE(kvdbLayerStatesDictionaryId(database.get(), false).isNull());
  EXPECT_TRUE(layerTableExtension().isNull());  // the lookup made nothing

  const KvDbObjectId made = kvdbLayerStatesDictionaryId(database.get(), true);
  ASSERT_FALSE(made.isNull());
  ASSERT_FALSE(layerTableExtension().isNull());
  EXPECT_EQ(
      KvDbDictionary::cast(layerTableExtension().openOrThrow().get())->idFor(u"ACAD_LAYERSTATES"),
      made);
  EXPECT_EQ(kvdbLayerStatesDictionaryId(database.get(), true), made);
  EXPECT_EQ(kvdbLayerStatesDictionaryId(database.get(), false), made);

  // An erased dictionary counts as none, and is replaced when one is asked for.
  ASSERT_EQ(made.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  EXPECT_TRUE(kvdbLayerStatesDictionaryId(database.get(), false).isNull());
  const KvDbObjectId replaced = kvdbLayerStatesDictionaryId(database.get(), true);
  EXPECT_NE(replaced, made);
  EXPECT_FALSE(replaced.objectErased());
  EXPECT_EQ(kvdbLayerStatesDictionaryId(database.get(), false), replaced);
}

TEST_F(LayerStates, ALayerTableOfAnotherClassIsRefused) {
  struct Case {
    const char* name;
    KvDbObjectId table;
    KvResult expected;
  };
  const Case cases[] = {
      {"no layer table", KvDbObjectId(), eNullObjectId},
      {"not a symbol table", addEmpty(KvDbXrecord::staticClass()), eNotThatKindOfClass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database->databaseImpl()->header_.ids.layerTable = c.table;
    EXPECT_EQ(errorRaisedBy([&] { kvdbLayerStatesDictionaryId(database.get(), true); }),
              c.expected);
  }
  // A layer table whose extension dictionary is some other object.
  const KvSmartPtr<KvDbDatabase> other = newDatabase();
  const KvDbObjectId stray = other->addObject(KvDbXrecord::createInstance().get());
  {
    const KvDbObjectPtr table = other->layerTableId().openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(table.get())->setExtensionDictionary(stray);
  }
  for (bool create : {false, true}) {
    SCOPED_TRACE(create);
    EXPECT_EQ(errorRaisedBy([&] { kvdbLayerStatesDictionaryId(other.get(), create); }),
              eNotThatKindOfClass);
  }
}

TEST_F(LayerStates, SavedStatesTravelThroughDwgAndDxf) {
  const std::vector<LayerSetting> plan = {{"Walls", 1, 5, "Dashed", 25},
                                          {"Doors", 4, -3, "Continuous", -3}};
  const std::vector<LayerSetting> print = {{"Walls", 0, 7, "Continuous", 50}};
  const KvDbObjectId planState = saveState("Plan", stateChain("Walls frozen", plan));
  const KvDbObjectId printState = saveState("Print", stateChain("All on", print));
  const KvDbObjectId states = kvdbLayerStatesDictionaryId(database.get(), false);
  const auto savedEntries = entriesOf(states);
  ASSERT_EQ(savedEntries.size(), 2u);
  EXPECT_EQ(savedEntries[0], std::make_pair(std::string("Plan"), planState));
  EXPECT_EQ(savedEntries[1], std::make_pair(std::string("Print"), printState));
  const Items planItems = itemsOf(planState);
  ASSERT_EQ(planItems.size(), 11u);
  EXPECT_EQ(planItems[1], std::make_pair(8, std::string("Walls")));
  EXPECT_EQ(planItems[8], std::make_pair(62, std::string("-3")));

  struct Route {
    const char* name;
    std::function<void(KvDbObjectId, KvDbObjectId)> trip;
  };
  const Route routes[] = {
      {"DWG 2000", [&](KvDbObjectId a, KvDbObjectId b) { dwgRoundTrip(a, b, KvDb::kDwgAC1015); }},
      {"DWG 2018", [&](KvDbObjectId a, KvDbObjectId b) { dwgRoundTrip(a, b, KvDb::kDwgAC1032); }},
      {"ASCII DXF",
       [&](KvDbObjectId a, KvDbObjectId b) {
         dxfRoundTrip<KvDbAsciiDxfFilerImpl>(a, b, KvDb::kDwgAC1015);
       }},
      {"binary DXF",
       [&](KvDbObjectId a, KvDbObjectId b) {
         dxfRoundTrip<KvDbBinaryDxfFilerImpl>(a, b, KvDb::kDwgAC1032);
       }},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.name);
    const KvDbObjectId dictionaryCopy = addEmpty(KvDbDictionary::staticClass());
    r.trip(states, dictionaryCopy);
    EXPECT_EQ(entriesOf(dictionaryCopy), savedEntries);
    for (const KvDbObjectId& state : {planState, printState}) {
      const KvDbObjectId copy = addEmpty(KvDbXrecord::staticClass());
      r.trip(state, copy);
      EXPECT_EQ(itemsOf(copy), itemsOf(state));
    }
  }
  EXPECT_EQ(itemsOf(planState), planItems);
}

}  // namespace

}  // namespace kvdblayerstatemanagertest
