#ifndef KV_DB_HEADER_SETTER_FIXTURE_H
#define KV_DB_HEADER_SETTER_FIXTURE_H

// A loaded core with one database whose header-variable notifications are recorded: database
// reactor calls as "will NAME", "own will NAME", "changed NAME", "own changed NAME", and the
// application event's as "event changing NAME" and "event changed NAME".

#include <gtest/gtest.h>

#include <functional>
#include <limits>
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

// One value given to one setter: accepted when error is empty (and the getter must then give the
// value back), else refused with exactly that description. `what` starts with the variable's name.
struct SetterCase {
  std::string what;
  std::function<void(KvDbDatabase&)> set;
  // Null for a refused value.
  std::function<bool(const KvDbDatabase&)> stored;
  std::string error;
};

// clang-format off
#define SETTER_ACCEPTS(NAME, VALUE)                                                \
  SetterCase{#NAME " " #VALUE, [](KvDbDatabase& d) { d.assign##NAME(VALUE); },     \
             [](const KvDbDatabase& d) { return d.fetch##NAME() == (VALUE); }, ""}
#define SETTER_REFUSES(NAME, VALUE, TEXT)                                          \
  SetterCase{#NAME " " #VALUE, [](KvDbDatabase& d) { d.assign##NAME(VALUE); },     \
             nullptr, TEXT}
// clang-format on

// The refusal texts of the checks.
inline std::string between(int lower, int upper) {
  return "Requires an integer between " + std::to_string(lower) + " and " + std::to_string(upper) +
         ".";
}
inline std::string either(int lower, int upper) {
  return "Requires " + std::to_string(lower) + " or " + std::to_string(upper) + " only.";
}
inline std::string cannot(const std::string& name) {
  return "Cannot set " + name + " to that value.";
}

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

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

  // Every case in one undo step: a refused value raises an invalid-input error naming the
  // variable before anything else, so it notifies nobody and records nothing; an accepted one is
  // stored.
  void runCases(const std::vector<SetterCase>& cases) {
    database->startUndoStep();
    for (const SetterCase& c : cases) {
      SCOPED_TRACE(c.what);
      notes.clear();
      const size_t records = databaseRecords().size();
      std::string error;
      try {
        c.set(*database);
      } catch (const KvError& e) {
        error = e.description().toAnsi();
        EXPECT_EQ(e.resultCode(), eInvalidInput);
        EXPECT_EQ(sysvarNameOf(e), c.what.substr(0, c.what.find(' ')));
      }
      EXPECT_EQ(error, c.error);
      if (c.stored) {
        EXPECT_TRUE(c.stored(*database));
      } else {
        EXPECT_TRUE(notes.empty());
        EXPECT_EQ(databaseRecords().size(), records);
      }
    }
  }

  // The variable an invalid-value error names; empty when it carries no such context.
  static std::string sysvarNameOf(const KvError& e) {
    if (const auto* c = dynamic_cast<const KvInvalidSysvarValueErrCtx*>(e.context().get()))
      return c->name().toAnsi();
    if (const auto* c = dynamic_cast<const KvInvalidSysvarValueDefErrCtx*>(e.context().get()))
      return c->name().toAnsi();
    return {};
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

#endif  // KV_DB_HEADER_SETTER_FIXTURE_H
