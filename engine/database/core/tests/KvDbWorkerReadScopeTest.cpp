// What a record read on a worker thread of a multi-threaded load is refused: every way to the
// state the database shares raises eWrongObjectType inside the worker's scope and is marked
// there, and nothing changes outside one.
#include <gtest/gtest.h>

#include <functional>

#include "KvDbFileDependencyRef.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLoadedCore.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTables.h"
#include "KvDbWorkerReadScope.h"
#include "KvError.h"
#include "KvFileDependencyManager.h"

namespace kvdbworkerreadscopetest {

namespace {

class KvDbWorkerReadScopeTest : public KvDbLoadedCore {};

TEST_F(KvDbWorkerReadScopeTest, EveryWayToWhatTheDatabaseSharesIsRefusedInsideAScopeOnly) {
  const KvDbObjectId dictionary = addDictionary();
  KvDbFileDependencyRef font(KvString(u"Acad:Text"));
  const KvSmartPtr<KvDbLayerTable> layers = KvDbLayerTable::createInstance();
  database->addObject(layers.get());
  const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
  layer->putName(KvString(u"WALLS"));
  layers->addRecord(layer.get());
  struct Case {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"opening an object", [&] { dictionary.open(); }},
      {"opening an object that raises", [&] { dictionary.openOrThrow(); }},
      {"asking the database for its host", [&] { database->hostServices(); }},
      {"listing a file the drawing depends on",
       [&] { font.setFileName(KvString(u"romans.shx"), database.get()); }},
      {"a reader's own call before a shared change", [] { kvdbRequireSharedState(); }},
      // The table's stub may be changing on the thread that reads the table.
      {"a table record telling its table it is out of order",
       [&] { layer->recordImpl()->markOwnerUnsorted(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KvDbWorkerReadScope::current(), nullptr);
    {
      const KvDbWorkerReadScope scope;
      EXPECT_EQ(KvDbWorkerReadScope::current(), &scope);
      EXPECT_FALSE(scope.refused());
      try {
        c.act();
        ADD_FAILURE() << "not refused";
      } catch (const KvError& e) {
        EXPECT_EQ(e.resultCode(), eWrongObjectType);
      }
      // A reader that caught the error and went on still loses its record.
      EXPECT_TRUE(scope.refused());
    }
    EXPECT_EQ(KvDbWorkerReadScope::current(), nullptr);
    EXPECT_NO_THROW(c.act()) << "outside a scope nothing is refused";
  }
  // The listing refused inside the scope did not happen; the one outside did, once.
  EXPECT_TRUE(font.holdsEntry());
  EXPECT_EQ(database->databaseImpl()->fileDependencies_.registrationCount(KvString(u"Acad:Text"),
                                                                          KvString(u"romans.shx")),
            1);
}

// A worker that lets go of an object does not close it: closing notifies its owner and its
// reactors, which other threads share. Outside a scope the last user's release closes it.
TEST_F(KvDbWorkerReadScopeTest, LettingGoOfAnObjectInsideAScopeLeavesItOpen) {
  for (const bool inScope : {true, false}) {
    SCOPED_TRACE(inScope ? "inside a scope" : "outside");
    const KvDbObjectId id = addDictionary();
    KvSmartPtr<KvDbObject> object = id.openOrThrow(KvDb::openForWriting);
    const KvDbObjectImpl* impl = KvDbObjectImpl::of(object.get());
    ASSERT_EQ(object->referenceCount(), 2) << "the user's and the stub's";
    if (inScope) {
      const KvDbWorkerReadScope scope;
      object = nullptr;
    } else {
      object = nullptr;
    }
    // The stub keeps the object alive either way.
    EXPECT_EQ(impl->currentOpenMode(), inScope ? 1 : -1);
  }
}

}  // namespace

}  // namespace kvdbworkerreadscopetest
