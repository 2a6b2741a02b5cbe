#include "KvRxProtocolReactor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvRxClass.h"
#include "KvTestSupport.h"

namespace kvreactortest {

class ShapeReactor : public KvRxProtocolReactor {
  KV_RX_DECLARE_MEMBERS(ShapeReactor)
};

class ArcReactor : public ShapeReactor {
  KV_RX_DECLARE_MEMBERS(ArcReactor)
};

class LayerReactor : public KvRxProtocolReactor {
  KV_RX_DECLARE_MEMBERS(LayerReactor)
};

// Never registered: its objects have no class.
class StrayReactor : public KvRxProtocolReactor {
  KV_RX_DECLARE_MEMBERS(StrayReactor)
};

KV_RX_DEFINE_MEMBERS(ShapeReactor, KvRxProtocolReactor, nullptr)
KV_RX_DEFINE_MEMBERS(ArcReactor, ShapeReactor, nullptr)
KV_RX_DEFINE_MEMBERS(LayerReactor, KvRxProtocolReactor, nullptr)
KV_RX_DEFINE_MEMBERS(StrayReactor, KvRxProtocolReactor, nullptr)

std::string nameOf(const KvRxClass* c) {
  if (!c) return "null";
  std::u16string_view s = c->className().view();
  return std::string(s.begin(), s.end());
}

using Reactors = std::vector<KvRxProtocolReactor*>;

// Walks the list with a fresh iterator, checking that advance agrees with atEnd on the way.
Reactors contentsOf(const KvRxProtocolReactorList* list) {
  Reactors out;
  KvSmartPtr<KvRxProtocolReactorIterator> it = list->createIterator();
  while (!it->atEnd()) {
    out.push_back(it->currentReactor());
    const bool more = it->advance();
    EXPECT_EQ(more, !it->atEnd());
  }
  EXPECT_EQ(it->currentReactor(), nullptr);
  return out;
}

std::vector<KvRxClass*> listedClassesOf(const KvRxProtocolReactorManager* manager) {
  std::vector<KvRxClass*> out;
  KvSmartPtr<KvRxProtocolReactorListIterator> it = manager->createListIterator();
  while (!it->atEnd()) {
    out.push_back(it->currentList()->listedClass());
    const bool more = it->advance();
    EXPECT_EQ(more, !it->atEnd());
  }
  EXPECT_EQ(it->currentList(), nullptr);
  return out;
}

// The six classes of the manager, in the order the start-up registers them.
struct ManagerClass {
  const char* name;
  KvRxClass* (*staticClass)();
  void (*registerClass)();
  void (*unregisterClass)();
};

#define KV_MANAGER_CLASS(C) \
  ManagerClass { #C, &C::staticClass, &C::registerClass, &C::unregisterClass }
const ManagerClass kManagerClasses[] = {
    KV_MANAGER_CLASS(KvRxProtocolReactor),
    KV_MANAGER_CLASS(KvRxProtocolReactorIterator),
    KV_MANAGER_CLASS(KvRxProtocolReactorList),
    KV_MANAGER_CLASS(KvRxProtocolReactorListIterator),
    KV_MANAGER_CLASS(KvRxProtocolReactorManager),
    KV_MANAGER_CLASS(KvRxProtocolReactorManagerFactory),
};
#undef KV_MANAGER_CLASS

void unregisterWhatIsLeft() {
  for (const ManagerClass& m : kManagerClasses)
    if (m.staticClass()) m.unregisterClass();
}

class KvRxProtocolReactorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvrxRegisterProtocolReactorClasses();
    ShapeReactor::registerClass();
    ArcReactor::registerClass();
    LayerReactor::registerClass();
  }
  void TearDown() override {
    LayerReactor::unregisterClass();
    ArcReactor::unregisterClass();
    ShapeReactor::unregisterClass();
    kvrxUnregisterProtocolReactorClasses();
  }

  template <class T>
  static KvSmartPtr<T> newReactor() {
    return KvRxObjectImpl<T>::createObject();
  }

  // A fresh class per test, so that its manager dies with the test.
  KvSmartPtr<KvRxClass> observed = KvRxObjectImpl<KvRxClass>::createObject();
  KvSmartPtr<KvRxProtocolReactorManagerFactory> factory =
      KvRxObjectImpl<KvRxProtocolReactorManagerFactoryImpl>::createObject();
};

// --- registration -----------------------------------------------------------------------------

TEST(KvRxProtocolReactorClassesTest, RegisterAndUnregisterTheSixClassesUnderTheRootClass) {
  kvrxRegisterProtocolReactorClasses();
  for (const ManagerClass& m : kManagerClasses) {
    SCOPED_TRACE(m.name);
    ASSERT_NE(m.staticClass(), nullptr);
    EXPECT_EQ(nameOf(m.staticClass()), m.name);
    EXPECT_EQ(m.staticClass()->parentClass(), KvRxObject::staticClass());
    EXPECT_EQ(errorRaisedBy([&] { m.staticClass()->newInstance(); }), eNotApplicable);
  }
  EXPECT_EQ(errorRaisedBy(kvrxRegisterProtocolReactorClasses), eExtendedError);
  kvrxUnregisterProtocolReactorClasses();
  for (const ManagerClass& m : kManagerClasses)
    EXPECT_EQ(m.staticClass(), nullptr) << m.name;
  EXPECT_EQ(errorRaisedBy(kvrxUnregisterProtocolReactorClasses), eNotInitializedYet);
}

TEST(KvRxProtocolReactorClassesTest, RegistrationStopsAtTheFirstClassAlreadyRegistered) {
  const int n = int(std::size(kManagerClasses));
  for (int k = 0; k < n; ++k) {
    SCOPED_TRACE(kManagerClasses[k].name);
    kManagerClasses[k].registerClass();
    EXPECT_EQ(errorRaisedBy(kvrxRegisterProtocolReactorClasses), eExtendedError);
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(kManagerClasses[i].staticClass() != nullptr, i <= k) << kManagerClasses[i].name;
    unregisterWhatIsLeft();
  }
}

TEST(KvRxProtocolReactorClassesTest, UnregistrationStopsAtTheFirstClassNotRegistered) {
  const int n = int(std::size(kManagerClasses));
  for (int k = 0; k < n; ++k) {
    SCOPED_TRACE(kManagerClasses[k].name);
    kvrxRegisterProtocolReactorClasses();
    kManagerClasses[k].unregisterClass();
    EXPECT_EQ(errorRaisedBy(kvrxUnregisterProtocolReactorClasses), eNotInitializedYet);
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(kManagerClasses[i].staticClass() != nullptr, i > k) << kManagerClasses[i].name;
    unregisterWhatIsLeft();
  }
}

TEST(KvRxProtocolReactorClassesTest, ManagerForRaisesNotThatKindOfClassWhileClassesAreMissing) {
  KvSmartPtr<KvRxClass> observed = KvRxObjectImpl<KvRxClass>::createObject();
  KvSmartPtr<KvRxProtocolReactorManagerFactory> factory =
      KvRxObjectImpl<KvRxProtocolReactorManagerFactoryImpl>::createObject();
  EXPECT_EQ(errorRaisedBy([&] { factory->managerFor(observed.get()); }), eNotThatKindOfClass);
}

TEST_F(KvRxProtocolReactorTest, EveryObjectAnswersToItsInterfaceClass) {
  KvRxProtocolReactorManager* manager = factory->managerFor(observed.get());
  KvRxProtocolReactorList* list = manager->listFor(ShapeReactor::staticClass());
  KvSmartPtr<KvRxProtocolReactorIterator> reactors = list->createIterator();
  KvSmartPtr<KvRxProtocolReactorListIterator> lists = manager->createListIterator();
  struct Case {
    const KvRxObject* object;
    KvRxClass* expected;
  };
  const Case cases[] = {
      {factory.get(), KvRxProtocolReactorManagerFactory::staticClass()},
      {manager, KvRxProtocolReactorManager::staticClass()},
      {list, KvRxProtocolReactorList::staticClass()},
      {reactors.get(), KvRxProtocolReactorIterator::staticClass()},
      {lists.get(), KvRxProtocolReactorListIterator::staticClass()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nameOf(c.expected));
    EXPECT_EQ(c.object->dynamicClass(), c.expected);
    KvRxObjectPtr self(c.object->extensionFor(c.expected), kvAdopt);
    EXPECT_EQ(self.get(), c.object);
    EXPECT_TRUE(c.object->isKindOf(KvRxObject::staticClass()));
    EXPECT_EQ(KvRxObjectPtr(c.object->extensionFor(ShapeReactor::staticClass()), kvAdopt).get(),
              nullptr);
  }
}

// --- managers ---------------------------------------------------------------------------------

TEST_F(KvRxProtocolReactorTest, ManagerForTheSameClassTwiceIsTheSameManagerHeldByTheClass) {
  KvRxProtocolReactorManager* first = factory->managerFor(observed.get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(factory->managerFor(observed.get()), first);
  KvSmartPtr<KvRxProtocolReactorManagerFactory> otherFactory =
      KvRxObjectImpl<KvRxProtocolReactorManagerFactoryImpl>::createObject();
  EXPECT_EQ(otherFactory->managerFor(observed.get()), first);
  EXPECT_EQ(observed->getExtension(KvRxProtocolReactorManager::staticClass()).get(), first);
  EXPECT_EQ(first->referenceCount(), 1) << "the class holds the only reference";

  KvSmartPtr<KvRxClass> another = KvRxObjectImpl<KvRxClass>::createObject();
  EXPECT_NE(factory->managerFor(another.get()), first);
}

TEST_F(KvRxProtocolReactorTest, ManagerGoesAwayWithTheClassAndItsLists) {
  KvSmartPtr<KvRxProtocolReactorManager> manager(factory->managerFor(observed.get()));
  KvSmartPtr<KvRxProtocolReactorList> list(manager->listFor(ShapeReactor::staticClass()));
  ASSERT_EQ(manager->referenceCount(), 2);
  ASSERT_EQ(list->referenceCount(), 2);
  observed = nullptr;
  EXPECT_EQ(manager->referenceCount(), 1);
  manager = nullptr;
  EXPECT_EQ(list->referenceCount(), 1);
}

TEST_F(KvRxProtocolReactorTest, RemovingTheExtensionMakesTheNextRequestCreateANewManager) {
  KvSmartPtr<KvRxProtocolReactorManager> old(factory->managerFor(observed.get()));
  observed->removeExtension(KvRxProtocolReactorManager::staticClass());
  EXPECT_EQ(old->referenceCount(), 1);
  KvRxProtocolReactorManager* fresh = factory->managerFor(observed.get());
  EXPECT_NE(fresh, old.get());
  EXPECT_EQ(factory->managerFor(observed.get()), fresh);
}

TEST_F(KvRxProtocolReactorTest, ManagerForRaisesWhenTheClassExtensionIsNotAManager) {
  KvSmartPtr<ShapeReactor> imposter = newReactor<ShapeReactor>();
  observed->addExtension(KvRxProtocolReactorManager::staticClass(), imposter.get());
  EXPECT_EQ(errorRaisedBy([&] { factory->managerFor(observed.get()); }), eNotThatKindOfClass);
  EXPECT_EQ(observed->getExtension(KvRxProtocolReactorManager::staticClass()).get(),
            imposter.get());
}

TEST_F(KvRxProtocolReactorTest, ListForTheSameReactorClassTwiceIsTheSameListHeldByTheManager) {
  KvRxProtocolReactorManager* manager = factory->managerFor(observed.get());
  KvRxProtocolReactorList* shapes = manager->listFor(ShapeReactor::staticClass());
  ASSERT_NE(shapes, nullptr);
  EXPECT_EQ(manager->listFor(ShapeReactor::staticClass()), shapes);
  EXPECT_EQ(shapes->listedClass(), ShapeReactor::staticClass());
  EXPECT_EQ(shapes->referenceCount(), 1);
  KvRxProtocolReactorList* layers = manager->listFor(LayerReactor::staticClass());
  EXPECT_NE(layers, shapes);
  EXPECT_EQ(layers->listedClass(), LayerReactor::staticClass());

  KvSmartPtr<KvRxClass> another = KvRxObjectImpl<KvRxClass>::createObject();
  EXPECT_NE(factory->managerFor(another.get())->listFor(ShapeReactor::staticClass()), shapes)
      << "each observed class has lists of its own";
}

TEST_F(KvRxProtocolReactorTest, ListIteratorWalksTheListsInAddressOrderOfTheirClasses) {
  std::vector<KvRxClass*> classes = {ShapeReactor::staticClass(), ArcReactor::staticClass(),
                                     LayerReactor::staticClass()};
  std::vector<KvRxClass*> ascending = classes;
  std::sort(ascending.begin(), ascending.end(), std::less<KvRxClass*>());

  KvRxProtocolReactorManager* manager = factory->managerFor(observed.get());
  for (auto c = ascending.rbegin(); c != ascending.rend(); ++c)
    manager->listFor(*c);
  EXPECT_EQ(listedClassesOf(manager), ascending);

  KvSmartPtr<KvRxProtocolReactorListIterator> it = manager->createListIterator();
  while (it->advance()) {
  }
  EXPECT_TRUE(it->atEnd());
  EXPECT_FALSE(it->advance()) << "advancing at the end stays there";
  EXPECT_TRUE(it->atEnd());
  it->rewind();
  ASSERT_FALSE(it->atEnd());
  EXPECT_EQ(it->currentList()->listedClass(), ascending.front());
}

TEST_F(KvRxProtocolReactorTest, ListIteratorSeesListsAddedWhileItWalks) {
  std::vector<KvRxClass*> ascending = {ShapeReactor::staticClass(), ArcReactor::staticClass(),
                                       LayerReactor::staticClass()};
  std::sort(ascending.begin(), ascending.end(), std::less<KvRxClass*>());
  KvRxProtocolReactorManager* manager = factory->managerFor(observed.get());

  KvSmartPtr<KvRxProtocolReactorListIterator> overEmpty = manager->createListIterator();
  EXPECT_TRUE(overEmpty->atEnd());
  EXPECT_EQ(overEmpty->currentList(), nullptr);
  EXPECT_FALSE(overEmpty->advance());

  KvRxProtocolReactorList* first = manager->listFor(ascending[0]);
  overEmpty->rewind();
  EXPECT_EQ(overEmpty->currentList(), first);

  KvSmartPtr<KvRxProtocolReactorListIterator> it = manager->createListIterator();
  ASSERT_EQ(it->currentList(), first);
  KvRxProtocolReactorList* second = manager->listFor(ascending[1]);
  KvRxProtocolReactorList* third = manager->listFor(ascending[2]);
  EXPECT_TRUE(it->advance());
  EXPECT_EQ(it->currentList(), second);
  EXPECT_TRUE(it->advance());
  EXPECT_EQ(it->currentList(), third);
  EXPECT_FALSE(it->advance());
}

TEST_F(KvRxProtocolReactorTest, IteratorsStayUsableAfterTheClassAndManagerAreGone) {
  KvRxProtocolReactorManager* manager = factory->managerFor(observed.get());
  KvRxProtocolReactorList* list = manager->listFor(ShapeReactor::staticClass());
  KvSmartPtr<ShapeReactor> reactor = newReactor<ShapeReactor>();
  list->attachReactor(reactor.get());
  KvSmartPtr<KvRxProtocolReactorListIterator> lists = manager->createListIterator();
  KvSmartPtr<KvRxProtocolReactorIterator> reactors = list->createIterator();
  observed = nullptr;
  ASSERT_FALSE(lists->atEnd());
  EXPECT_EQ(lists->currentList()->listedClass(), ShapeReactor::staticClass());
  EXPECT_FALSE(lists->advance());
  EXPECT_EQ(reactors->currentReactor(), reactor.get());
  EXPECT_EQ(reactors->listedClass(), ShapeReactor::staticClass());
}

// --- lists ------------------------------------------------------------------------------------

TEST_F(KvRxProtocolReactorTest, AttachReactorAcceptsOnlyReactorsOfTheListedClassOrDerived) {
  KvSmartPtr<ShapeReactor> shape = newReactor<ShapeReactor>();
  KvSmartPtr<ArcReactor> arc = newReactor<ArcReactor>();
  KvSmartPtr<LayerReactor> layer = newReactor<LayerReactor>();
  KvSmartPtr<KvRxProtocolReactor> base = newReactor<KvRxProtocolReactor>();
  KvSmartPtr<StrayReactor> stray = newReactor<StrayReactor>();
  struct Case {
    KvRxClass* listed;
    KvRxProtocolReactor* reactor;
    bool accepted;
  };
  const Case cases[] = {
      {ShapeReactor::staticClass(), shape.get(), true},
      {ShapeReactor::staticClass(), arc.get(), true},
      {ShapeReactor::staticClass(), layer.get(), false},
      {ShapeReactor::staticClass(), base.get(), false},
      {ShapeReactor::staticClass(), stray.get(), false},
      {ShapeReactor::staticClass(), nullptr, false},
      {ArcReactor::staticClass(), shape.get(), false},
      {ArcReactor::staticClass(), arc.get(), true},
      {KvRxProtocolReactor::staticClass(), layer.get(), true},
      {KvRxProtocolReactor::staticClass(), arc.get(), true},
      {KvRxProtocolReactor::staticClass(), base.get(), true},
      {KvRxProtocolReactor::staticClass(), stray.get(), false},
  };
  KvRxProtocolReactorManager* manager = factory->managerFor(observed.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(nameOf(c.listed) + " <- " + (c.reactor ? nameOf(c.reactor->dynamicClass()) : ""));
    EXPECT_EQ(manager->listFor(c.listed)->attachReactor(c.reactor), c.accepted);
  }
  for (KvRxClass* listed : {ShapeReactor::staticClass(), ArcReactor::staticClass(),
                            KvRxProtocolReactor::staticClass()}) {
    SCOPED_TRACE(nameOf(listed));
    Reactors accepted;
    for (const Case& c : cases)
      if (c.listed == listed && c.accepted) accepted.push_back(c.reactor);
    EXPECT_EQ(contentsOf(manager->listFor(listed)), accepted);
  }
}

TEST_F(KvRxProtocolReactorTest, AttachKeepsDuplicatesAndDetachRemovesTheFirstOccurrence) {
  KvSmartPtr<ShapeReactor> a = newReactor<ShapeReactor>();
  KvSmartPtr<ShapeReactor> b = newReactor<ShapeReactor>();
  KvSmartPtr<ShapeReactor> absent = newReactor<ShapeReactor>();
  KvRxProtocolReactorList* list =
      factory->managerFor(observed.get())->listFor(ShapeReactor::staticClass());
  struct Step {
    bool attach;
    KvRxProtocolReactor* reactor;
    Reactors after;
  };
  const Step steps[] = {
      {true, a.get(), {a.get()}},
      {true, b.get(), {a.get(), b.get()}},
      {true, a.get(), {a.get(), b.get(), a.get()}},
      {false, absent.get(), {a.get(), b.get(), a.get()}},
      {false, a.get(), {b.get(), a.get()}},
      {false, nullptr, {b.get(), a.get()}},
      {false, a.get(), {b.get()}},
      {false, a.get(), {b.get()}},
      {false, b.get(), {}},
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    if (s.attach) {
      EXPECT_TRUE(list->attachReactor(s.reactor));
    } else {
      list->detachReactor(s.reactor);
    }
    EXPECT_EQ(contentsOf(list), s.after);
  }
  EXPECT_EQ(a->referenceCount(), 1) << "lists hold no references to their reactors";
  EXPECT_EQ(b->referenceCount(), 1);
}

TEST_F(KvRxProtocolReactorTest, IteratorOverAnEmptyListIsAtEndAtOnce) {
  KvRxProtocolReactorList* list =
      factory->managerFor(observed.get())->listFor(LayerReactor::staticClass());
  KvSmartPtr<KvRxProtocolReactorIterator> it = list->createIterator();
  EXPECT_TRUE(it->atEnd());
  EXPECT_EQ(it->currentReactor(), nullptr);
  EXPECT_EQ(it->listedClass(), LayerReactor::staticClass());
  EXPECT_FALSE(it->advance());
  EXPECT_TRUE(it->atEnd());
  EXPECT_EQ(it->currentReactor(), nullptr);
}

TEST_F(KvRxProtocolReactorTest, IteratorSeesReactorsAttachedAndDetachedWhileItWalks) {
  KvSmartPtr<ShapeReactor> a = newReactor<ShapeReactor>();
  KvSmartPtr<ShapeReactor> b = newReactor<ShapeReactor>();
  KvSmartPtr<ShapeReactor> c = newReactor<ShapeReactor>();
  KvRxProtocolReactorList* list =
      factory->managerFor(observed.get())->listFor(ShapeReactor::staticClass());
  list->attachReactor(a.get());
  KvSmartPtr<KvRxProtocolReactorIterator> it = list->createIterator();
  ASSERT_EQ(it->currentReactor(), a.get()) << "a new iterator starts at the first reactor";

  list->attachReactor(b.get());
  list->attachReactor(c.get());
  EXPECT_TRUE(it->advance());
  EXPECT_EQ(it->currentReactor(), b.get());

  list->detachReactor(a.get());  // c moves under the iterator's index
  EXPECT_EQ(it->currentReactor(), c.get());
  EXPECT_FALSE(it->advance());
  EXPECT_TRUE(it->atEnd());

  it->rewind();
  EXPECT_EQ(it->currentReactor(), b.get());
}

TEST_F(KvRxProtocolReactorTest, IteratorLeftBeyondAShrunkListIsAtEnd) {
  KvSmartPtr<ShapeReactor> a = newReactor<ShapeReactor>();
  KvSmartPtr<ShapeReactor> b = newReactor<ShapeReactor>();
  KvRxProtocolReactorList* list =
      factory->managerFor(observed.get())->listFor(ShapeReactor::staticClass());
  list->attachReactor(a.get());
  list->attachReactor(b.get());
  KvSmartPtr<KvRxProtocolReactorIterator> it = list->createIterator();
  ASSERT_TRUE(it->advance());
  ASSERT_EQ(it->currentReactor(), b.get());

  // What a notifier meets when the reactor it is calling detaches itself and another one.
  list->detachReactor(b.get());
  list->detachReactor(a.get());
  EXPECT_TRUE(it->atEnd());
  EXPECT_EQ(it->currentReactor(), nullptr);
  EXPECT_FALSE(it->advance());
  EXPECT_TRUE(it->atEnd());
}

}  // namespace kvreactortest
