#include <string>
#include <vector>

#include "KvDbAnnotationScaleReactorMgr.h"
#include "KvDbLoadedCore.h"
#include "KvRxDictionary.h"
#include "KvTestSupport.h"

namespace kvdbannotationscalereactormgrtest {

namespace {

using AnnotationScaleReactors = KvDbLoadedCore;

// Logs its calls; may remove or add a reactor, or fail, when called.
class Listener : public KvDbAnnotationScaleReactor {
 public:
  Listener(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void annotationScaleChanged(KvDbDatabase* database, KvDbObject* object,
                              const KvDbAnnotationScale* scale, bool initial) override {
    log_.push_back(name_);
    seen = {database, object, scale, initial};
    if (toRemove) manager->removeReactor(toRemove);
    if (toAdd) manager->addReactor(toAdd);
    if (fail) throw KvError(eInvalidInput);
  }
  struct Seen {
    KvDbDatabase* database = nullptr;
    KvDbObject* object = nullptr;
    const KvDbAnnotationScale* scale = nullptr;
    bool initial = false;
  } seen;
  KvDbAnnotationScaleReactorMgr* manager = nullptr;
  KvDbAnnotationScaleReactor* toRemove = nullptr;
  KvDbAnnotationScaleReactor* toAdd = nullptr;
  bool fail = false;

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

TEST_F(AnnotationScaleReactors, TheCoreModuleListsOneManager) {
  const KvSmartPtr<KvDbAnnotationScaleReactorMgr> manager = kvdbAnnotationScaleReactorMgr();
  ASSERT_NE(manager.get(), nullptr);
  EXPECT_EQ(kvdbAnnotationScaleReactorMgr().get(), manager.get());
  EXPECT_EQ(kvdbAnnotationScaleReactorManager(), manager.get());
}

TEST_F(AnnotationScaleReactors, TheCoreModuleRegistersTheReactorClassOnce) {
  const KvRxObjectPtr entry =
      kvrxClassDictionary()->lookup(KvString(u"KvDbAnnotationScaleReactor"));
  ASSERT_TRUE(entry);
  const KvRxClass* found = static_cast<const KvRxClass*>(entry.get());
  EXPECT_EQ(found, KvDbAnnotationScaleReactor::staticClass());
  EXPECT_EQ(found->parentClass(), KvRxObject::staticClass());
  EXPECT_EQ(errorRaisedBy([&] { found->newInstance(); }), eNotApplicable);
  EXPECT_EQ(errorRaisedBy([] { KvDbAnnotationScaleReactor::registerClass(); }), eExtendedError);

  // The module's removal takes the class away with the manager.
  kvdbRemoveAnnotationScaleReactorMgr();
  EXPECT_EQ(KvDbAnnotationScaleReactor::staticClass(), nullptr);
  EXPECT_FALSE(kvrxClassDictionary()->lookup(KvString(u"KvDbAnnotationScaleReactor")));
  EXPECT_FALSE(kvdbAnnotationScaleReactorMgr());
  EXPECT_EQ(kvdbAnnotationScaleReactorManager(), nullptr);
  EXPECT_EQ(errorRaisedBy([] { KvDbAnnotationScaleReactor::unregisterClass(); }),
            eNotInitializedYet);
  kvdbRegisterAnnotationScaleReactorMgr();
  EXPECT_NE(KvDbAnnotationScaleReactor::staticClass(), nullptr);
  EXPECT_TRUE(kvdbAnnotationScaleReactorMgr());
}

TEST_F(AnnotationScaleReactors, BroadcastWalksTheListAsItStoodAndStopsQuietlyAtAnError) {
  struct Case {
    const char* what;
    int removerRemoves;  // index of the reactor that the first one removes, -1 none
    bool firstAddsExtra;
    int failing;  // index of the reactor that throws, -1 none
    std::vector<std::string> called;
  };
  const Case cases[] = {
      {"plain", -1, false, -1, {"a", "b", "c"}},
      {"a removes c", 2, false, -1, {"a", "b"}},
      {"a removes itself", 0, false, -1, {"a", "b", "c"}},
      {"a adds x", -1, true, -1, {"a", "b", "c"}},
      {"b fails", -1, false, 1, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbAnnotationScaleReactorMgr> manager =
        KvDbAnnotationScaleReactorMgr::createInstance();
    std::vector<std::string> log;
    Listener a(log, "a"), b(log, "b"), cc(log, "c"), extra(log, "x");
    Listener* listeners[] = {&a, &b, &cc};
    for (Listener* l : listeners) {
      l->manager = manager.get();
      manager->addReactor(l);
    }
    if (c.removerRemoves >= 0) a.toRemove = listeners[c.removerRemoves];
    if (c.firstAddsExtra) a.toAdd = &extra;
    if (c.failing >= 0) listeners[c.failing]->fail = true;

    const KvDbAnnotationScale* scale = reinterpret_cast<const KvDbAnnotationScale*>(&log);
    KvDbObject* object = database.get();
    manager->fireAnnotationScaleChanged(database.get(), object, scale, true);
    EXPECT_EQ(log, c.called);
    EXPECT_EQ(a.seen.database, database.get());
    EXPECT_EQ(a.seen.object, object);
    EXPECT_EQ(a.seen.scale, scale);
    EXPECT_TRUE(a.seen.initial);
    if (c.firstAddsExtra) {
      // Listed now, so the next broadcast reaches it.
      log.clear();
      a.toAdd = nullptr;
      manager->fireAnnotationScaleChanged(database.get(), nullptr, nullptr, false);
      EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "x"}));
      EXPECT_FALSE(extra.seen.initial);
      EXPECT_EQ(extra.seen.object, nullptr);
    }
  }
}

}  // namespace

}  // namespace kvdbannotationscalereactormgrtest
