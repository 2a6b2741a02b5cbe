#ifndef KV_DB_TEST_OBJECTS_H
#define KV_DB_TEST_OBJECTS_H

// Small database objects and reactors made for the object-model tests, and a fixture that runs
// the runtime with the database classes registered.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectReactor.h"
#include "KvDbUndoFiler.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvRxEvent.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

using Log = std::vector<std::string>;

// An object with one value, changed by a setter that lets the undo filer copy the whole object
// and by one that writes its own partial record (class tag, code 40, the old value).
class KvDbTestObject : public KvDbObject {
 public:
  KvDbTestObject() : KvDbObject(new KvDbObjectImpl()) {}
  static KvSmartPtr<KvDbTestObject> create() {
    return KvSmartPtr<KvDbTestObject>(new KvDbTestObject(), kvAdopt);
  }
  void setValue(int32_t v) {
    requireOpenForWrite(true, true);
    value_ = v;
  }
  void setValuePartially(int32_t v) {
    requireOpenForWrite(false, true);
    if (KvDbUndoFiler* recorder = undoRecorder()) {
      recorder->writeClassTag(KvDbObject::staticClass());
      recorder->writeInt16(40);
      recorder->writeInt32(value_);
    }
    value_ = v;
  }
  int32_t value() const {
    requireOpenForRead();
    return value_;
  }
  KvResult openHook(KvDb::OpenMode mode) override {
    if (mode != KvDb::openForWriting) return eOk;
    ++writeOpens;
    return writeHookResult;
  }
  void ownedObjectModified(KvDbObject*) override {
    if (log) log->push_back("owner notice");
  }
  void reactToChanged(const KvDbObject*) override {
    if (log) log->push_back("persistent changed");
  }

  KvResult writeHookResult = eOk;
  int32_t writeOpens = 0;
  Log* log = nullptr;

 private:
  int32_t value_ = 0;
};

class RecordingObjectReactor : public KvRxObjectImpl<KvDbObjectReactor> {
 public:
  RecordingObjectReactor(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  void onFirstChange(const KvDbObject*) override { note("first change"); }
  void onChanged(const KvDbObject*) override { note("changed"); }
  void onEraseChanged(const KvDbObject*, bool erased) override {
    note(erased ? "erase changed true" : "erase changed false");
  }
  void onClosed(KvDbObjectId) override { note("closed"); }
  void onDeleted(const KvDbObject*) override { note("deleted"); }

 private:
  void note(const std::string& what) { log_.push_back(name_.empty() ? what : name_ + " " + what); }
  Log& log_;
  std::string name_;
};

class RecordingDatabaseReactor : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  explicit RecordingDatabaseReactor(Log& log) : log_(log) {}
  void objectAdded(const KvDbDatabase*, const KvDbObject*) override { log_.push_back("db added"); }
  void objectAboutToChange(const KvDbDatabase*, const KvDbObject*) override {
    log_.push_back("db first change");
  }
  void objectChanged(const KvDbDatabase*, const KvDbObject*) override {
    log_.push_back("db changed");
  }
  void objectEraseChanged(const KvDbDatabase*, const KvDbObject*, bool erased) override {
    log_.push_back(erased ? "db erase changed true" : "db erase changed false");
  }
  void databaseGoingAway(const KvDbDatabase*) override { log_.push_back("db goodbye"); }

 private:
  Log& log_;
};

class KvDbObjectModel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services));
    KvDbObject::registerClass();
    KvDbDatabase::registerClass();
    KvDbObjectReactor::registerClass();
    KvDbDatabaseReactor::registerClass();
    KvDbTransactionReactor::registerClass();
    kvrxRegisterEventClasses();
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  }
  void TearDown() override {
    database = nullptr;
    kvrxUnregisterEventClasses();
    KvDbTransactionReactor::unregisterClass();
    KvDbDatabaseReactor::unregisterClass();
    KvDbObjectReactor::unregisterClass();
    KvDbDatabase::unregisterClass();
    KvDbObject::unregisterClass();
    kvrxStopRuntime();
  }
  // A new object made resident (handle 0: the next free one) and closed again.
  KvDbObjectId addClosed(KvDbHandle handle = KvDbHandle(), KvDbObjectId owner = KvDbObjectId()) {
    KvSmartPtr<KvDbTestObject> o = KvDbTestObject::create();
    return database->addObject(o.get(), owner, handle);
  }
  static KvSmartPtr<KvDbTestObject> openTest(KvDbObjectId id, KvDb::OpenMode mode) {
    KvSmartPtr<KvDbObject> o = id.openOrThrow(mode);
    return KvSmartPtr<KvDbTestObject>(static_cast<KvDbTestObject*>(o.get()));
  }
  static uint32_t stateOf(const KvDbObject* o) { return KvDbObjectImpl::of(o)->state_; }

  KvFakeSystemServices services;
  // Outlives the database, whose objects may still tell their reactors that they go.
  Log log;
  KvSmartPtr<KvDbDatabase> database;
};

#endif  // KV_DB_TEST_OBJECTS_H
