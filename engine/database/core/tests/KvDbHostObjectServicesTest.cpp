// The host services that name, describe and keep database objects: generated audit names,
// warnings about objects, the audit's object-id reports, and the layout manager and plot settings
// validator the host makes once and holds.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDictionary.h"
#include "KvDbHostAppServices.h"
#include "KvDbLoadedCore.h"
#include "KvDbRecordingHost.h"
#include "KvError.h"
#include "KvRxClass.h"
#include "KvTestSupport.h"

namespace kvdbhostobjectservicestest {

namespace {

// The warnings a host reports, each as "group|text".
class GroupRecordingHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char* group, const KvString& text) override {
    warnings.push_back(std::string(group ? group : "(none)") + "|" + text.toAnsi());
  }
  std::vector<std::string> warnings;
};

// A class registered under a name the host asks for, whose constructor takes its time so that
// several first requests overlap, and counts how often it ran.
struct NamedTestClass {
  KvRxClass* registered = nullptr;
  std::atomic<int> constructed{0};
};
NamedTestClass gLayoutManagerClass;
NamedTestClass gValidatorClass;

template <NamedTestClass& Slot>
class SlowObject : public KvRxObject {
 public:
  KvRxClass* dynamicClass() const override { return Slot.registered; }
  static KvRxObjectPtr construct() {
    ++Slot.constructed;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return KvRxObjectImpl<SlowObject>::createObject();
  }
};

// An object of no registered class, made by a constructor registered under a host's name.
KvRxObjectPtr constructStranger() { return KvDbDictionary::createInstance(); }

class KvDbHostObjectServices : public KvDbLoadedCore {
 protected:
  void TearDown() override {
    for (NamedTestClass* c : {&gLayoutManagerClass, &gValidatorClass}) {
      kvrxUnregisterClass(c->registered);
      c->registered = nullptr;
      c->constructed = 0;
    }
    KvDbLoadedCore::TearDown();
  }
  static void registerAs(NamedTestClass& slot, const char16_t* name,
                         KvPseudoConstructor constructor) {
    KvRxClassDescription d;
    d.name = KvString(name);
    d.parent = KvRxObject::staticClass();
    d.constructor = constructor;
    slot.registered = kvrxRegisterClass(d);
  }
  // The description of an object: its class name and its handle in parentheses.
  static std::string describedAs(KvDbObjectId id) {
    return std::string(id.objectClass()->className().toAnsi()) + id.handleText().toAnsi();
  }
};

}  // namespace

TEST_F(KvDbHostObjectServices, AuditGeneratedNamesEndInTheObjectsHandle) {
  KvTestHostAppServices host;
  const KvDbObjectId id = addDictionary();
  const KvDbObjectPtr object = id.openOrThrow(KvDb::openForReading);
  EXPECT_EQ(host.auditGeneratedName(object.get()),
            KvString(u"$VZ_AUDIT_GENERATED_") + id.handleText());
  EXPECT_EQ(host.auditGeneratedName(nullptr), KvString(u"$VZ_AUDIT_GENERATED_(0)"));
  EXPECT_NE(id.handleText(), KvString(u"(0)"));
}

TEST_F(KvDbHostObjectServices, ObjectWarningsNameTheObject) {
  const KvDbObjectId live = addDictionary();
  const KvDbObjectId erased = addDictionary();
  database->getObjectIdByHandle(KvDbHandle(0x7777), true);  // a handle with no object
  const KvDbObjectId empty = database->getObjectIdByHandle(KvDbHandle(0x7777));
  KvDbDictionary::cast(erased.openOrThrow(KvDb::openForWriting).get())->setErased();
  const std::string code = std::string(GroupRecordingHost().messageText(eInvalidInput).toAnsi());
  ASSERT_FALSE(code.empty());
  const struct {
    const char* group;
    KvDbObjectId id;
    std::string expected;
  } cases[] = {
      {"audit", live, "audit|" + code + "\n" + describedAs(live)},
      {nullptr, live, "(none)|" + code + "\n" + describedAs(live)},
      {"load", KvDbObjectId(), "load|" + code},
      // Objects that cannot be opened for reading are named by their handle alone.
      {"load", erased, "load|" + code + "\n" + std::string(erased.handleText().toAnsi())},
      {"load", empty, "load|" + code + "\n(7777)"},
  };
  for (const auto& c : cases) {
    GroupRecordingHost host;
    if (c.group)
      host.reportObjectWarningInGroup(c.group, eInvalidInput, c.id);
    else
      host.reportObjectWarning(eInvalidInput, c.id);
    EXPECT_EQ(host.warnings, std::vector<std::string>{c.expected}) << c.expected;
  }
}

TEST_F(KvDbHostObjectServices, AuditErrorsByIdCarryTheObjectsDescription) {
  const KvDbObjectId live = addDictionary();
  const KvDbObjectId erased = addDictionary();
  KvDbDictionary::cast(erased.openOrThrow(KvDb::openForWriting).get())->setErased();
  // An object open for writing while the audit reports it is still described.
  const KvDbObjectPtr held = live.openOrThrow(KvDb::openForWriting);
  KvDbRecordingAudit audit;
  audit.printError(live, KvString(u"v"), KvString(u"check"), KvString(u"d"));
  audit.printError(KvDbObjectId(), KvString(u"v"), KvString(u"check"), KvString(u"d"));
  audit.printError(erased, KvString(u"v"), KvString(u"check"), KvString(u"d"));
  // The object form still names the class alone.
  audit.printError(held.get(), KvString(u"v"), KvString(u"check"), KvString(u"d"));
  const std::string className = std::string(held->dynamicClass()->className().toAnsi());
  EXPECT_EQ(audit.errors,
            (std::vector<std::string>{describedAs(live) + "|v|check|d", "Null|v|check|d",
                                      "Null|v|check|d", className + "|v|check|d"}));
}

TEST_F(KvDbHostObjectServices, WithoutTheirClassesTheManagerAndValidatorAreNotInitialised) {
  KvTestHostAppServices host;
  EXPECT_EQ(errorRaisedBy([&] { host.layoutManager(); }), eNotInitializedYet);
  EXPECT_EQ(errorRaisedBy([&] { host.plotSettingsValidator(); }), eNotInitializedYet);
}

TEST_F(KvDbHostObjectServices, AConstructorOfAnotherKindIsRefused) {
  registerAs(gLayoutManagerClass, u"KvDbLayoutManager", constructStranger);
  registerAs(gValidatorClass, u"KvDbPlotSettingsValidator", constructStranger);
  KvTestHostAppServices host;
  EXPECT_EQ(errorRaisedBy([&] { host.layoutManager(); }), eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { host.plotSettingsValidator(); }), eNotThatKindOfClass);
}

TEST_F(KvDbHostObjectServices, TheManagerAndValidatorAreMadeOnceEvenWhenFirstAskedTogether) {
  registerAs(gLayoutManagerClass, u"KvDbLayoutManager", SlowObject<gLayoutManagerClass>::construct);
  registerAs(gValidatorClass, u"KvDbPlotSettingsValidator", SlowObject<gValidatorClass>::construct);
  KvTestHostAppServices host;
  constexpr int kThreads = 6;
  std::vector<KvRxObject*> managers(kThreads);
  std::vector<KvRxObject*> validators(kThreads);
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        managers[size_t(i)] = host.layoutManager().get();
        validators[size_t(i)] = host.plotSettingsValidator();
      });
    for (std::thread& t : threads)
      t.join();
  }
  EXPECT_EQ(gLayoutManagerClass.constructed.load(), 1);
  EXPECT_EQ(gValidatorClass.constructed.load(), 1);
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(managers[size_t(i)], managers[0]);
    EXPECT_EQ(validators[size_t(i)], validators[0]);
  }
  ASSERT_NE(managers[0], nullptr);
  EXPECT_TRUE(managers[0]->isKindOf(gLayoutManagerClass.registered));
  EXPECT_TRUE(validators[0]->isKindOf(gValidatorClass.registered));
  // The host holds its own reference to each for as long as it lives.
  EXPECT_EQ(host.layoutManager().get(), managers[0]);
  EXPECT_GE(validators[0]->referenceCount(), 1);
}

}  // namespace kvdbhostobjectservicestest
