#pragma once

// A loaded core with one database whose header-variable notifications are recorded: database
// reactor calls as "will NAME", "own will NAME", "changed NAME", "own changed NAME", and the
// application event's as "event changing NAME" and "event changed NAME".

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbLoadedCore.h"
#include "KvDbObjectImpl.h"
#include "KvDbUndoFiler.h"
#include "KvError.h"
#include "KvRxDynamicLinker.h"
#include "KvRxEvent.h"
#include "KvSysvarErrors.h"
#include "KvTestSupport.h"

class HeaderVariableLog : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  explicit HeaderVariableLog(Log& log) : log_(log) {}
  void variableWillChange(const KvDbDatabase*, const KvString& name) override {
    log_.push_back(std::string("will ") + name.toAnsi());
  }
  void variableChanged(const KvDbDatabase*, const KvString& name) override {
    log_.push_back(std::string("changed ") + name.toAnsi());
  }
#define KV_DB_HEADER_VAR(name)                                                               \
  void willChange##name(const KvDbDatabase*) override { log_.push_back("own will " #name); } \
  void changed##name(const KvDbDatabase*) override { log_.push_back("own changed " #name); }
#define KV_DB_RESERVED_CHANGED(number)
#include "KvDbHeaderVariableList.inc"

 private:
  Log& log_;
};

class EventLog : public KvStaticRxObject<KvEditorReactor> {
 public:
  explicit EventLog(Log& log) : log_(log) {}
  void onVariableChanging(KvDbDatabase*, const KvString& name) override {
    log_.push_back(std::string("event changing ") + name.toAnsi());
  }
  void onVariableChanged(KvDbDatabase*, const KvString& name) override {
    log_.push_back(std::string("event changed ") + name.toAnsi());
  }

 private:
  Log& log_;
};

class HeaderSetters : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    events = KvRxEventImpl::query(kvrxEventService().get());
    ASSERT_TRUE(events);
    events->addReactor(&eventLog);
    database->addReactor(&reactor);
  }
  void TearDown() override {
    database->removeReactor(&reactor);
    events->removeReactor(&eventLog);
    events = nullptr;
    KvDbLoadedCore::TearDown();
  }

  KvDbDatabaseImpl* db() const { return database->databaseImpl(); }
  KvDbHeader::Variables& vars() const { return db()->header_.vars; }

  // The description of the error that the call raises; empty when it raises none.
  template <class F>
  static std::string refusal(F&& f) {
    try {
      f();
    } catch (const KvError& e) {
      return e.description().toAnsi();
    }
    return {};
  }

  // The operands of the database's undo records, after the class tag.
  std::vector<std::vector<KvDbUndoFiler::Value>> databaseRecords() const {
    return recordsTagged(KvDbDatabase::staticClass());
  }
  static int64_t integer(const KvDbUndoFiler::Value& v) { return std::get<int64_t>(v); }

  // A record made resident under the owner and closed again.
  KvDbObjectId addRecord(KvDbObjectId owner, KvDbDatabase* into = nullptr) {
    KvSmartPtr<KvDbTestObject> o = KvDbTestObject::create();
    return (into ? into : database.get())->addObject(o.get(), owner);
  }

  KvSmartPtr<KvRxEventImpl> events;
  Log notes;
  HeaderVariableLog reactor{notes};
  EventLog eventLog{notes};
};

// The full sequence of one change of a variable with notifications of its own.
inline Log fullChange(const std::string& name) {
  return {"will " + name,    "own will " + name,    "event changing " + name,
          "changed " + name, "own changed " + name, "event changed " + name};
}
