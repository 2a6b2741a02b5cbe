#include <string>

#include "KvDbEvalWatcherPE.h"
#include "KvDbLoadedCore.h"

namespace kvdbevalwatcherpetest {

namespace {

using EvalWatcher = KvDbLoadedCore;

// A test object of a class of its own, so that an extension can be attached to its class alone;
// like a dimension, it hands its persistent-reactor notices to the watcher extension.
class WatchingObject : public KvDbTestObject {
 public:
  explicit WatchingObject(KvRxClass* c) : class_(c) {}
  KvRxClass* dynamicClass() const override { return class_; }
  KvRxObject* extensionFor(const KvRxClass* requested) const override {
    if (!requested) return nullptr;
    if (KvRxObject* own = kvrxOwnExtension(this, requested, class_)) return own;
    return KvDbTestObject::extensionFor(requested);
  }
  void reactToChanged(const KvDbObject* object) override {
    requireOpenForNotify();
    kvdbNotifyEvalWatcherChanged(this, object);
  }
  void reactToFirstChange(const KvDbObject* object) override {
    requireOpenForNotify();
    kvdbNotifyEvalWatcherFirstChange(this, object);
  }

 private:
  KvRxClass* class_;
};

// Records each call with the value of the object it names.
class RecordingWatcherPE : public KvStaticRxObject<KvDbEvalWatcherPE> {
 public:
  explicit RecordingWatcherPE(Log& log) : log_(log) {}
  void onWatchedChanged(KvDbObject* watcher, const KvDbObject* changed) override {
    log_.push_back("changed " + std::to_string(valueOf(watcher)) + " by " +
                   std::to_string(valueOf(changed)));
  }
  void onWatchedFirstChange(KvDbObject* watcher, const KvDbObject* object) override {
    log_.push_back("first change " + std::to_string(valueOf(watcher)) + " by " +
                   std::to_string(valueOf(object)));
  }

 private:
  static int32_t valueOf(const KvDbObject* o) {
    return static_cast<const KvDbTestObject*>(o)->value();
  }
  Log& log_;
};

// Implements only what the interface requires.
class PlainWatcherPE : public KvStaticRxObject<KvDbEvalWatcherPE> {
 public:
  explicit PlainWatcherPE(Log& log) : log_(log) {}
  void onWatchedChanged(KvDbObject*, const KvDbObject*) override { log_.push_back("changed"); }

 private:
  Log& log_;
};

class WatcherClass {
 public:
  explicit WatcherClass(const char16_t* name) {
    KvRxClassDescription d;
    d.name = KvString(name);
    d.parent = KvDbObject::staticClass();
    class_ = kvrxRegisterClass(d);
  }
  ~WatcherClass() { kvrxUnregisterClass(class_); }
  KvRxClass* get() const { return class_; }
  KvSmartPtr<WatchingObject> newObject(int32_t value) const {
    KvSmartPtr<WatchingObject> o(new WatchingObject(class_), kvAdopt);
    o->setValue(value);
    return o;
  }

 private:
  KvRxClass* class_;
};

}  // namespace

TEST_F(EvalWatcher, IsRegisteredWithTheCoreModuleUnderItsNameWithoutConstructor) {
  KvRxClass* c = KvDbEvalWatcherPE::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"KvDbEvalWatcherPE"));
  EXPECT_EQ(c->parentClass(), KvRxObject::staticClass());
  EXPECT_EQ(errorRaisedBy([&] { c->newInstance(); }), eNotApplicable);
  EXPECT_EQ(errorRaisedBy([] { KvDbEvalWatcherPE::registerClass(); }), eExtendedError);
}

TEST_F(EvalWatcher, DispatchReachesOnlyWatchersWhoseClassHasTheExtension) {
  WatcherClass withExtension(u"TestWatcherWithPE");
  WatcherClass withPlainExtension(u"TestWatcherWithPlainPE");
  WatcherClass withoutExtension(u"TestWatcherWithoutPE");
  RecordingWatcherPE recording(log);
  PlainWatcherPE plain(log);
  withExtension.get()->addExtension(KvDbEvalWatcherPE::staticClass(), &recording);
  withPlainExtension.get()->addExtension(KvDbEvalWatcherPE::staticClass(), &plain);
  KvSmartPtr<KvDbTestObject> watched = KvDbTestObject::create();
  watched->setValue(9);

  const struct {
    const WatcherClass& watcherClass;
    bool firstChange;
    Log expected;
  } cases[] = {
      {withExtension, false, {"changed 1 by 9"}},
      {withExtension, true, {"first change 1 by 9"}},
      // The base reaction to a first change does nothing.
      {withPlainExtension, false, {"changed"}},
      {withPlainExtension, true, {}},
      {withoutExtension, false, {}},
      {withoutExtension, true, {}},
  };
  for (const auto& c : cases) {
    log.clear();
    KvSmartPtr<WatchingObject> watcher = c.watcherClass.newObject(1);
    if (c.firstChange)
      kvdbNotifyEvalWatcherFirstChange(watcher.get(), watched.get());
    else
      kvdbNotifyEvalWatcherChanged(watcher.get(), watched.get());
    EXPECT_EQ(log, c.expected) << c.watcherClass.get()->className().toAnsi() << c.firstChange;
  }
  log.clear();
  kvdbNotifyEvalWatcherChanged(nullptr, watched.get());
  EXPECT_TRUE(log.empty());
  withExtension.get()->removeExtension(KvDbEvalWatcherPE::staticClass());
  withPlainExtension.get()->removeExtension(KvDbEvalWatcherPE::staticClass());
}

TEST_F(EvalWatcher, APersistentReactorHearsTheChangesOfTheObjectItWatches) {
  WatcherClass withExtension(u"TestWatcherWithPE");
  WatcherClass withoutExtension(u"TestWatcherWithoutPE");
  RecordingWatcherPE recording(log);
  withExtension.get()->addExtension(KvDbEvalWatcherPE::staticClass(), &recording);

  const KvDbObjectId watcherId = database->addObject(withExtension.newObject(7).get());
  const KvDbObjectId ignoringId = database->addObject(withoutExtension.newObject(8).get());
  const KvDbObjectId watchedId = database->addObject(KvDbTestObject::create().get());
  {
    KvSmartPtr<KvDbTestObject> watched = openTest(watchedId, KvDb::openForWriting);
    watched->attachPersistentReactor(watcherId);
    watched->attachPersistentReactor(ignoringId);
  }
  log.clear();
  openTest(watchedId, KvDb::openForWriting)->setValue(3);
  EXPECT_EQ(log, (Log{"first change 7 by 0", "changed 7 by 3"}));
  withExtension.get()->removeExtension(KvDbEvalWatcherPE::staticClass());
}

}  // namespace kvdbevalwatcherpetest
