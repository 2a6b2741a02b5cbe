// The application event object: its classes, its reactor list and its broadcasts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KvDbTestObjects.h"
#include "KvRxEvent.h"
#include "KvTestSupport.h"

namespace kvrxeventtest {

namespace {

using Events = KvDbObjectModel;

// A reactor of the runtime's interface only: it hears the database events, not the variables.
class PlainReactor : public KvRxObjectImpl<KvRxEventReactor> {
 public:
  PlainReactor(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  void onDatabaseCreated(KvDbDatabase*) override { log_.push_back(name_ + " created"); }

 private:
  Log& log_;
  std::string name_;
};

class EditorReactor : public KvRxObjectImpl<KvEditorReactor> {
 public:
  EditorReactor(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  void onDatabaseCreated(KvDbDatabase*) override {
    log_.push_back(name_ + " created");
    if (events && toAdd) events->addReactor(std::exchange(toAdd, nullptr));
    if (events && fireInside) {
      fireInside = false;
      events->notifyVariableChanged(nullptr, KvString(u"INSIDE"));
    }
    if (raise) kvThrowError(eInvalidInput);
  }
  void onVariableChanging(KvDbDatabase*, const KvString& name) override {
    log_.push_back(name_ + " changing " + std::string(name.toAnsi()));
  }
  void onVariableChanged(KvDbDatabase*, const KvString& name) override {
    log_.push_back(name_ + " changed " + std::string(name.toAnsi()));
  }
  KvRxEventImpl* events = nullptr;
  KvRxEventReactor* toAdd = nullptr;
  bool fireInside = false;
  bool raise = false;

 private:
  Log& log_;
  std::string name_;
};

KvSmartPtr<KvRxEventImpl> newEvents() {
  return KvRxEventImpl::cast(KvEditorImpl::staticClass()->newInstance().get());
}

}  // namespace

// The event object answers for each of its classes with itself, and the services find it only
// under their own keys of the root dictionary.
TEST_F(Events, TheObjectIsFoundUnderItsKeysAndAnswersForItsClasses) {
  const KvSmartPtr<KvRxEventImpl> events = newEvents();
  ASSERT_TRUE(events);
  EXPECT_EQ(events->referenceCount(), 1);
  for (KvRxClass* c : {KvEditorImpl::staticClass(), KvRxEventImpl::staticClass(),
                       KvEditor::staticClass(), KvRxEvent::staticClass(),
                       KvRxObject::staticClass()})
    EXPECT_EQ(KvRxObjectPtr(events->extensionFor(c), kvAdopt).get(),
              static_cast<KvRxObject*>(events.get()))
        << c->className().toAnsi();
  EXPECT_EQ(errorRaisedBy([] { KvRxEvent::staticClass()->newInstance(); }), eNotApplicable);
  EXPECT_EQ(errorRaisedBy([] { KvEditorReactor::registerClass(); }), eExtendedError);
  EXPECT_FALSE(kvrxEventService());
  EXPECT_FALSE(kvrxEditorService());
  kvrxRootDictionary()->store(KvString(u"KvEditor"), events.get());
  EXPECT_FALSE(kvrxEventService());
  EXPECT_EQ(static_cast<KvRxObject*>(kvrxEditorService().get()), events.get());
  kvrxRootDictionary()->store(KvString(u"KvRxEvent"), events.get());
  EXPECT_EQ(static_cast<KvRxObject*>(kvrxEventService().get()), events.get());
  // An entry of another kind is no event object.
  kvrxRootDictionary()->store(KvString(u"KvRxEvent"), database.get());
  EXPECT_FALSE(kvrxEventService());
  kvrxRootDictionary()->removeByKey(KvString(u"KvRxEvent"));
  kvrxRootDictionary()->removeByKey(KvString(u"KvEditor"));
}

// Variable notifications reach only reactors of the editor's interface; a reactor added inside a
// broadcast is heard from the next one on; one removal removes a reactor listed once.
TEST_F(Events, BroadcastsReachTheReactorsOfTheirInterfaceInOrder) {
  const KvSmartPtr<KvRxEventImpl> events = newEvents();
  KvSmartPtr<PlainReactor> plain(new PlainReactor(log, "plain"), kvAdopt);
  KvSmartPtr<EditorReactor> editor(new EditorReactor(log, "editor"), kvAdopt);
  KvSmartPtr<EditorReactor> late(new EditorReactor(log, "late"), kvAdopt);
  events->addReactor(plain.get());
  events->addReactor(editor.get());
  events->addReactor(editor.get());
  editor->events = events.get();
  editor->toAdd = late.get();

  events->notifyDatabaseCreated(nullptr);
  EXPECT_EQ(log, (Log{"plain created", "editor created"}));
  log.clear();
  events->notifyVariableChanging(nullptr, KvString(u"ORTHOMODE"));
  events->notifyVariableChanged(nullptr, KvString(u"ORTHOMODE"));
  EXPECT_EQ(log, (Log{"editor changing ORTHOMODE", "late changing ORTHOMODE",
                      "editor changed ORTHOMODE", "late changed ORTHOMODE"}));

  log.clear();
  events->removeReactor(editor.get());
  events->removeReactor(plain.get());
  events->notifyDatabaseCreated(nullptr);
  EXPECT_EQ(log, (Log{"late created"}));
  events->removeReactor(late.get());
}

// A reactor may fire a further event from inside a notification; one that raises ends the
// broadcast, the error reaches the caller and the object takes the next broadcast.
TEST_F(Events, AReactorMayFireInsideAndItsErrorReachesTheCaller) {
  const KvSmartPtr<KvRxEventImpl> events = newEvents();
  KvSmartPtr<EditorReactor> first(new EditorReactor(log, "first"), kvAdopt);
  KvSmartPtr<EditorReactor> second(new EditorReactor(log, "second"), kvAdopt);
  events->addReactor(first.get());
  events->addReactor(second.get());
  first->events = events.get();
  first->fireInside = true;
  events->notifyDatabaseCreated(nullptr);
  EXPECT_EQ(log, (Log{"first created", "first changed INSIDE", "second changed INSIDE",
                      "second created"}));
  log.clear();
  first->raise = true;
  EXPECT_EQ(errorRaisedBy([&] { events->notifyDatabaseCreated(nullptr); }), eInvalidInput);
  EXPECT_EQ(log, (Log{"first created"}));
  first->raise = false;
  log.clear();
  events->notifyDatabaseCreated(nullptr);
  EXPECT_EQ(log, (Log{"first created", "second created"}));
  events->removeReactor(first.get());
  events->removeReactor(second.get());
}

}  // namespace kvrxeventtest
