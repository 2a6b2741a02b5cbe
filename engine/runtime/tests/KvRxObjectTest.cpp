#include "KvRxObject.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvRxChainExtension.h"
#include "KvRxClass.h"
#include "KvString.h"

namespace kvobjecttest {

class Widget : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(Widget)
 public:
  Widget() { ++constructed; }
  ~Widget() override { ++destroyed; }
  static inline int constructed = 0;
  static inline int destroyed = 0;
};

class FancyWidget : public Widget {
  KV_RX_DECLARE_MEMBERS(FancyWidget)
};

class Gadget : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(Gadget)
};

// Copies its state on assignFrom, so that duplicate works.
class Note : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(Note)
 public:
  void assignFrom(const KvRxObject* source) override { text = Note::cast(source)->text; }
  KvString text;
};

// Registered by the tests that need it, without a constructor function.
class Shapeless : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(Shapeless)
};

// Registered and unregistered by the registration tests alone.
class Lonely : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(Lonely)
};

KvRxObjectPtr newWidget() { return KvRxObjectImpl<Widget>::createObject(); }
KvRxObjectPtr newFancyWidget() { return KvRxObjectImpl<FancyWidget>::createObject(); }
KvRxObjectPtr newGadget() { return KvRxObjectImpl<Gadget>::createObject(); }
KvRxObjectPtr newNote() { return KvRxObjectImpl<Note>::createObject(); }
KvRxObjectPtr newLonely() { return KvRxObjectImpl<Lonely>::createObject(); }

KV_RX_DEFINE_MEMBERS(Widget, KvRxObject, newWidget)
KV_RX_DEFINE_MEMBERS(FancyWidget, Widget, newFancyWidget)
KV_RX_DEFINE_MEMBERS(Gadget, KvRxObject, newGadget)
KV_RX_DEFINE_MEMBERS(Note, KvRxObject, newNote)
KV_RX_DEFINE_MEMBERS(Shapeless, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(Lonely, KvRxObject, newLonely)

// A runtime object without a class of its own.
class Plain : public KvRxObject {};

std::u16string textOf(const KvString& s) { return std::u16string(s.view()); }
std::string ascii(std::u16string_view s) { return std::string(s.begin(), s.end()); }
std::string nameOf(const KvRxClass* c) { return c ? ascii(c->className().view()) : "null"; }

class KvRxObjectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Widget::registerClass();
    FancyWidget::registerClass();
    Gadget::registerClass();
    Note::registerClass();
  }
  static void TearDownTestSuite() {
    Note::unregisterClass();
    Gadget::unregisterClass();
    FancyWidget::unregisterClass();
    Widget::unregisterClass();
  }
  void SetUp() override { Widget::constructed = Widget::destroyed = 0; }
};

// --- reference counting and smart pointers -----------------------------------------------

TEST_F(KvRxObjectTest, CreatedObjectHasOneReferenceAndIsDestroyedExactlyOnce) {
  {
    KvSmartPtr<Widget> first = KvRxObjectImpl<Widget>::createObject();
    EXPECT_EQ(first->referenceCount(), 1);
    KvSmartPtr<Widget> second = first;
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(first->referenceCount(), 2);
  }
  EXPECT_EQ(Widget::constructed, 1);
  EXPECT_EQ(Widget::destroyed, 1);
}

TEST_F(KvRxObjectTest, SmartPointerOperationsAddAndDropReferencesAsDocumented) {
  Widget* raw = KvRxObjectImpl<Widget>::createObject().detach();  // our reference
  ASSERT_EQ(raw->referenceCount(), 1);
  {
    KvSmartPtr<Widget> held(raw);
    EXPECT_EQ(raw->referenceCount(), 2) << "construction from a pointer adds";
    KvSmartPtr<Widget> adopted;
    adopted.attach(raw);
    EXPECT_EQ(raw->referenceCount(), 2) << "attach takes our reference over";
    KvSmartPtr<Widget> copy(held);
    EXPECT_EQ(raw->referenceCount(), 3);
    KvSmartPtr<Widget> moved(std::move(copy));
    EXPECT_EQ(raw->referenceCount(), 3);
    EXPECT_TRUE(copy.isNull());
    Widget* detached = moved.detach();
    EXPECT_EQ(raw->referenceCount(), 3) << "detach hands the reference over";
    EXPECT_TRUE(moved.isNull());
    KvSmartPtr<Widget> retaken(detached, kvAdopt);
    retaken.release();
    EXPECT_TRUE(retaken.isNull());
    EXPECT_EQ(raw->referenceCount(), 2);

    KvSmartPtr<Widget> other = KvRxObjectImpl<Widget>::createObject();
    held = other;
    EXPECT_EQ(raw->referenceCount(), 1) << "assigning another object releases the old one";
    EXPECT_EQ(other->referenceCount(), 2);
    held = nullptr;
    EXPECT_EQ(other->referenceCount(), 1);
    EXPECT_EQ(Widget::destroyed, 0);
  }
  EXPECT_EQ(Widget::constructed, 2);
  EXPECT_EQ(Widget::destroyed, 2);
}

TEST_F(KvRxObjectTest, AssigningASmartPointerItsOwnSoleObjectKeepsItAlive) {
  KvSmartPtr<Widget> p = KvRxObjectImpl<Widget>::createObject();
  Widget* raw = p.get();
  p = raw;
  EXPECT_EQ(p.get(), raw);
  EXPECT_EQ(raw->referenceCount(), 1);
  const KvSmartPtr<Widget>& alias = p;
  p = alias;
  EXPECT_EQ(raw->referenceCount(), 1);
  p.assign(raw);
  EXPECT_EQ(raw->referenceCount(), 1);
  KvSmartPtr<Widget> twin = p;
  p = twin;
  EXPECT_EQ(raw->referenceCount(), 2);
  EXPECT_EQ(Widget::destroyed, 0);
}

TEST_F(KvRxObjectTest, StaticObjectIsNeverDestroyedByReleases) {
  {
    KvStaticRxObject<Widget> fixed;
    fixed.release();
    fixed.release();
    EXPECT_EQ(fixed.referenceCount(), 1);
    fixed.addReference();
    EXPECT_EQ(fixed.referenceCount(), 1);
    {
      KvSmartPtr<Widget> a(&fixed);
      KvSmartPtr<Widget> b = a;
      EXPECT_EQ(fixed.referenceCount(), 1);
    }
    EXPECT_EQ(Widget::destroyed, 0);
  }
  EXPECT_EQ(Widget::destroyed, 1) << "the static object dies with its storage, once";
}

TEST_F(KvRxObjectTest, LastReleaseOnAnyThreadDestroysTheObjectOnce) {
  KvSmartPtr<Widget> p = KvRxObjectImpl<Widget>::createObject();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([shared = p] {
      for (int i = 0; i < 20000; ++i)
        KvSmartPtr<Widget> copy(shared);
    });
  }
  p.release();
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(Widget::destroyed, 1);
}

TEST(KvSharedPtrTest, CountsItsCopiesAndDestroysThePointeeOnceAtZero) {
  struct Payload {
    int* destroyed;
    ~Payload() { ++*destroyed; }
  };
  int destroyed = 0;
  {
    KvSharedPtr<Payload> a(new Payload{&destroyed});
    EXPECT_EQ(a.useCount(), 1);
    KvSharedPtr<Payload> b = a;
    EXPECT_EQ(a.useCount(), 2);
    EXPECT_EQ(b.get(), a.get());
    b = a;
    EXPECT_EQ(a.useCount(), 2);
    a.reset();
    EXPECT_EQ(a.useCount(), 0);
    EXPECT_FALSE(a);
    EXPECT_EQ(b.useCount(), 1);
    EXPECT_EQ(destroyed, 0);
    KvSharedPtr<Payload> c(std::move(b));
    EXPECT_EQ(c.useCount(), 1);
    EXPECT_FALSE(b);
  }
  EXPECT_EQ(destroyed, 1);
  KvSharedPtr<Payload> none;
  EXPECT_EQ(none.useCount(), 0);
}

// --- extensions and casts -----------------------------------------------------------------

TEST_F(KvRxObjectTest, ExtensionForTheRootClassReturnsTheObjectWithOneMoreReference) {
  std::vector<KvRxObjectPtr> objects = {newWidget(), newFancyWidget(), newGadget(),
                                        KvRxObjectImpl<Plain>::createObject()};
  for (const KvRxObjectPtr& o : objects) {
    SCOPED_TRACE(nameOf(o->dynamicClass()));
    KvRxObject* self = o->extensionFor(KvRxObject::staticClass());
    EXPECT_EQ(self, o.get());
    EXPECT_EQ(o->referenceCount(), 2);
    if (self) self->release();
    EXPECT_EQ(o->referenceCount(), 1);
  }
  KvRxObjectPtr fancy = newFancyWidget();
  KvRxObject* asWidget = fancy->extensionFor(Widget::staticClass());
  EXPECT_EQ(asWidget, fancy.get());
  EXPECT_EQ(fancy->referenceCount(), 2);
  if (asWidget) asWidget->release();
  EXPECT_EQ(fancy->extensionFor(Gadget::staticClass()), nullptr);
  EXPECT_EQ(fancy->extensionFor(nullptr), nullptr);
  EXPECT_EQ(fancy->referenceCount(), 1);
}

TEST_F(KvRxObjectTest, RequireExtensionOfNullClassRaisesInvalidInput) {
  KvRxObjectPtr w = newWidget();
  try {
    w->requireExtension(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
  EXPECT_EQ(w->referenceCount(), 1);
}

TEST_F(KvRxObjectTest, RequireExtensionOfAForeignClassNamesBothClasses) {
  KvRxObjectPtr w = newWidget();
  try {
    w->requireExtension(Gadget::staticClass());
    ADD_FAILURE() << "no error";
  } catch (const KvError_NotThatKindOfClass& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
    EXPECT_EQ(textOf(e.fullText()), u"Object of class Widget can't be cast to Gadget.");
  }
  EXPECT_EQ(w->referenceCount(), 1);
  KvRxObjectPtr same = w->requireExtension(Widget::staticClass());
  EXPECT_EQ(same.get(), w.get());
  EXPECT_EQ(w->referenceCount(), 2);
}

TEST_F(KvRxObjectTest, ClassCheckedCastToAnotherClassRaisesNotThatKindOfClass) {
  struct Case {
    KvRxObjectPtr object;
    bool (*cast)(const KvRxObject*);
    const char16_t* text;
  };
  const Case cases[] = {
      {newWidget(), [](const KvRxObject* o) { return !KvSmartPtr<Gadget>::fromObject(o); },
       u"Object of class Widget can't be cast to Gadget."},
      {newWidget(), [](const KvRxObject* o) { return !FancyWidget::cast(o); },
       u"Object of class Widget can't be cast to FancyWidget."},
      {newGadget(), [](const KvRxObject* o) { return !Note::cast(o); },
       u"Object of class Gadget can't be cast to Note."},
      {KvRxObjectImpl<Plain>::createObject(), [](const KvRxObject* o) { return !Widget::cast(o); },
       u"Object of class KvRxObject can't be cast to Widget."},
      {newWidget(), [](const KvRxObject* o) { return !Lonely::cast(o); },
       u"Object of class Widget can't be cast to uninitialized class."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ascii(c.text));
    try {
      c.cast(c.object.get());
      ADD_FAILURE() << "no error";
    } catch (const KvError_NotThatKindOfClass& e) {
      EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
      EXPECT_EQ(textOf(e.fullText()), c.text);
    }
    EXPECT_EQ(c.object->referenceCount(), 1);
  }
}

TEST_F(KvRxObjectTest, CastOfAnObjectOfAnUnregisteredClassNamesItUninitialized) {
  KvRxObjectPtr lonely = newLonely();
  try {
    Gadget::cast(lonely.get());
    ADD_FAILURE() << "no error";
  } catch (const KvError_NotThatKindOfClass& e) {
    EXPECT_EQ(textOf(e.fullText()),
              u"Object of class uninitialized class can't be cast to Gadget.");
  }
}

TEST_F(KvRxObjectTest, QueryFromGivesNullOnAMismatchAndTheObjectOnAMatch) {
  KvRxObjectPtr fancy = newFancyWidget();
  EXPECT_TRUE(KvSmartPtr<Gadget>::queryFrom(fancy.get()).isNull());
  EXPECT_TRUE(KvSmartPtr<Gadget>::queryFrom(nullptr).isNull());
  EXPECT_TRUE(KvSmartPtr<Gadget>::fromObject(nullptr).isNull());
  EXPECT_EQ(fancy->referenceCount(), 1);
  {
    KvSmartPtr<Widget> asWidget = KvSmartPtr<Widget>::queryFrom(fancy.get());
    EXPECT_EQ(asWidget.get(), fancy.get());
    KvSmartPtr<Widget> cast = Widget::cast(fancy.get());
    EXPECT_EQ(cast.get(), fancy.get());
    EXPECT_EQ(fancy->referenceCount(), 3);
  }
  EXPECT_EQ(fancy->referenceCount(), 1);
}

TEST_F(KvRxObjectTest, AddExtensionReplacesAndRemovesTheExtensionOfAClass) {
  KvRxClass* host = Widget::staticClass();
  const KvRxClass* key = Gadget::staticClass();
  KvRxObjectPtr e1 = newGadget();
  KvRxObjectPtr e2 = newGadget();
  const int32_t keyReferences = key->referenceCount();

  EXPECT_TRUE(host->addExtension(key, e1.get()).isNull());
  EXPECT_EQ(e1->referenceCount(), 2);
  EXPECT_EQ(key->referenceCount(), keyReferences + 1);
  EXPECT_EQ(host->addExtension(key, e1.get()).get(), e1.get());
  EXPECT_EQ(e1->referenceCount(), 2) << "the same object again adds no reference";

  EXPECT_EQ(host->addExtension(key, e2.get()).get(), e1.get());
  EXPECT_EQ(e1->referenceCount(), 1);
  EXPECT_EQ(e2->referenceCount(), 2);
  EXPECT_EQ(host->getExtension(key).get(), e2.get());
  EXPECT_EQ(key->referenceCount(), keyReferences + 1);

  {
    // Objects of the class and of its derived classes now reach the extension.
    KvRxObjectPtr w = newWidget();
    KvRxObjectPtr fancy = newFancyWidget();
    EXPECT_EQ(Gadget::cast(w.get()).get(), e2.get());
    KvSmartPtr<Gadget> viaParent = Gadget::query(fancy.get());
    EXPECT_EQ(viaParent.get(), e2.get());
    EXPECT_EQ(e2->referenceCount(), 3);
    EXPECT_TRUE(Gadget::query(newNote().get()).isNull());
  }

  EXPECT_EQ(host->addExtension(key, nullptr).get(), e2.get());
  EXPECT_EQ(e2->referenceCount(), 1);
  EXPECT_EQ(key->referenceCount(), keyReferences);
  EXPECT_TRUE(host->getExtension(key).isNull());
  EXPECT_TRUE(host->removeExtension(key).isNull());
  EXPECT_TRUE(Gadget::query(newWidget().get()).isNull());
}

TEST_F(KvRxObjectTest, ExtensionsForSeveralClassesAreKeptApartAndReleasedWithTheirClass) {
  KvRxObjectPtr first = newWidget();
  KvRxObjectPtr second = newNote();
  const KvRxClass* firstKey = Widget::staticClass();
  const KvRxClass* secondKey = Note::staticClass();
  const int32_t firstKeyReferences = firstKey->referenceCount();
  {
    KvSmartPtr<KvRxClass> host = KvRxObjectImpl<KvRxClass>::createObject();
    host->addExtension(firstKey, first.get());
    host->addExtension(secondKey, second.get());
    EXPECT_EQ(host->getExtension(firstKey).get(), first.get());
    EXPECT_EQ(host->getExtension(secondKey).get(), second.get());
    EXPECT_EQ(host->removeExtension(firstKey).get(), first.get());
    EXPECT_TRUE(host->getExtension(firstKey).isNull());
    EXPECT_EQ(host->getExtension(secondKey).get(), second.get());
    EXPECT_EQ(first->referenceCount(), 1);
    host->addExtension(firstKey, first.get());
    EXPECT_EQ(first->referenceCount(), 2);
    EXPECT_EQ(second->referenceCount(), 2);
    EXPECT_EQ(firstKey->referenceCount(), firstKeyReferences + 1);
  }
  EXPECT_EQ(first->referenceCount(), 1);
  EXPECT_EQ(second->referenceCount(), 1);
  EXPECT_EQ(firstKey->referenceCount(), firstKeyReferences);
}

TEST_F(KvRxObjectTest, ExtensionOnTheRootClassServesObjectsOfEveryClass) {
  KvRxClass* root = KvRxObject::staticClass();
  KvRxObjectPtr extension = newNote();
  root->addExtension(Note::staticClass(), extension.get());
  KvRxObjectPtr w = newWidget();
  KvRxObjectPtr plain = KvRxObjectImpl<Plain>::createObject();
  EXPECT_EQ(Note::query(w.get()).get(), extension.get());
  EXPECT_EQ(Note::query(plain.get()).get(), extension.get());
  EXPECT_EQ(root->removeExtension(Note::staticClass()).get(), extension.get());
  EXPECT_TRUE(Note::query(w.get()).isNull());
  EXPECT_EQ(extension->referenceCount(), 1);
}

// The remembered chain answer against the classes' own level-by-level lookup, asked first so
// that every answer after a change comes from a memo made before it.
TEST_F(KvRxObjectTest, ChainAnswersFollowEveryChangeOfTheExtensionsAfterTheyWereRemembered) {
  KvRxObjectPtr fancy = newFancyWidget();
  const KvRxObjectPtr onWidget = newNote();
  const KvRxObjectPtr onFancy = newNote();
  const KvRxObjectPtr onRoot = newGadget();
  KvRxClass* widget = Widget::staticClass();
  KvRxClass* fancyClass = FancyWidget::staticClass();
  KvRxClass* root = KvRxObject::staticClass();
  const KvRxClass* asked[] = {Note::staticClass(), Gadget::staticClass(), widget, fancyClass, root};
  struct Step {
    const char* what;
    void (*change)(KvRxClass* widget, KvRxClass* fancy, KvRxClass* root, KvRxObject* onWidget,
                   KvRxObject* onFancy, KvRxObject* onRoot);
  };
  const Step steps[] = {
      {"nothing registered",
       [](KvRxClass*, KvRxClass*, KvRxClass*, KvRxObject*, KvRxObject*, KvRxObject*) {}},
      {"a note on the parent", [](KvRxClass* w, KvRxClass*, KvRxClass*, KvRxObject* n, KvRxObject*,
                                  KvRxObject*) { w->addExtension(Note::staticClass(), n); }},
      {"a nearer note on the class itself",
       [](KvRxClass*, KvRxClass* f, KvRxClass*, KvRxObject*, KvRxObject* n, KvRxObject*) {
         f->addExtension(Note::staticClass(), n);
       }},
      {"the parent's note replaced by the class's",
       [](KvRxClass* w, KvRxClass*, KvRxClass*, KvRxObject*, KvRxObject* n, KvRxObject*) {
         w->addExtension(Note::staticClass(), n);
       }},
      {"the class's note removed",
       [](KvRxClass*, KvRxClass* f, KvRxClass*, KvRxObject*, KvRxObject*, KvRxObject*) {
         f->removeExtension(Note::staticClass());
       }},
      {"a gadget on the root", [](KvRxClass*, KvRxClass*, KvRxClass* r, KvRxObject*, KvRxObject*,
                                  KvRxObject* g) { r->addExtension(Gadget::staticClass(), g); }},
      {"all removed",
       [](KvRxClass* w, KvRxClass*, KvRxClass* r, KvRxObject*, KvRxObject*, KvRxObject*) {
         w->removeExtension(Note::staticClass());
         r->removeExtension(Gadget::staticClass());
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(widget, fancyClass, root, onWidget.get(), onFancy.get(), onRoot.get());
    for (const KvRxClass* requested : asked) {
      SCOPED_TRACE(nameOf(requested));
      for (int time = 0; time < 2; ++time) {  // the second answer is the remembered one
        KvRxObject* answer = reinterpret_cast<KvRxObject*>(&fancy);  // never a real answer
        ASSERT_TRUE(kvrxChainExtension(fancy.get(), requested, fancyClass, answer));
        const KvRxObjectPtr remembered(answer, kvAdopt);
        const KvRxObjectPtr walked(fancy->extensionFor(requested), kvAdopt);
        EXPECT_EQ(remembered.get(), walked.get());
      }
    }
  }
  EXPECT_EQ(fancy->referenceCount(), 1);
  EXPECT_EQ(onWidget->referenceCount(), 1);
  EXPECT_EQ(onFancy->referenceCount(), 1);
  EXPECT_EQ(onRoot->referenceCount(), 1);
}

TEST_F(KvRxObjectTest, AChainWhoseParentsEndBeforeTheRootIsNotAnswered) {
  KvRxObjectPtr w = newWidget();
  const KvRxObjectPtr orphan = KvRxObjectImpl<KvRxClass>::createObject();  // no parent at all
  KvRxObject* answer = nullptr;
  EXPECT_FALSE(kvrxChainExtension(w.get(), Note::staticClass(),
                                  KvSmartPtr<KvRxClass>::queryFrom(orphan.get()).get(), answer));
  EXPECT_FALSE(kvrxChainExtension(w.get(), nullptr, Widget::staticClass(), answer));
  EXPECT_EQ(answer, nullptr);
}

TEST_F(KvRxObjectTest, ChainAnswersOnManyThreadsAgreeWhileAnotherClassChanges) {
  KvRxObjectPtr fancy = newFancyWidget();
  const KvRxObjectPtr note = newNote();
  Widget::staticClass()->addExtension(Note::staticClass(), note.get());
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        KvRxObject* answer = nullptr;
        const KvRxClass* requested = (i & 1) ? Note::staticClass() : Gadget::staticClass();
        if (!kvrxChainExtension(fancy.get(), requested, FancyWidget::staticClass(), answer)) {
          ++wrong[t];
          continue;
        }
        const KvRxObjectPtr held(answer, kvAdopt);
        if (held.get() != ((i & 1) ? note.get() : nullptr)) ++wrong[t];
      }
    });
  // Changes elsewhere make every memo stale over and over while the threads ask.
  const KvRxObjectPtr other = newNote();
  for (int i = 0; i < 2000; ++i) {
    Gadget::staticClass()->addExtension(Note::staticClass(), other.get());
    Gadget::staticClass()->removeExtension(Note::staticClass());
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(wrong[t], 0) << "thread " << t;
  Widget::staticClass()->removeExtension(Note::staticClass());
  EXPECT_EQ(note->referenceCount(), 1);
}

// --- default bodies -----------------------------------------------------------------------------

TEST_F(KvRxObjectTest, DuplicateWithoutAssignFromRaisesNotApplicableAndReleasesTheNewObject) {
  KvRxObjectPtr w = newWidget();
  try {
    w->duplicate();
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotApplicable);
  }
  EXPECT_EQ(Widget::constructed, 2) << "the copy is made before assignFrom fails";
  EXPECT_EQ(Widget::destroyed, 1);
  EXPECT_EQ(w->referenceCount(), 1);
}

TEST_F(KvRxObjectTest, DuplicateMakesANewObjectOfTheSameClassWithACopiedState) {
  KvSmartPtr<Note> original = KvRxObjectImpl<Note>::createObject();
  original->text = KvString(u"margin note");
  KvRxObjectPtr copy = original->duplicate();
  ASSERT_FALSE(copy.isNull());
  EXPECT_NE(copy.get(), original.get());
  EXPECT_EQ(copy->referenceCount(), 1);
  EXPECT_EQ(copy->dynamicClass(), Note::staticClass());
  EXPECT_EQ(textOf(Note::cast(copy.get())->text), u"margin note");
  EXPECT_FALSE(copy->isEqualTo(original.get()));
}

TEST_F(KvRxObjectTest, AssignFromOfAClassWithoutItRaisesNotApplicable) {
  KvRxObjectPtr a = newWidget();
  KvRxObjectPtr b = newWidget();
  try {
    a->assignFrom(b.get());
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotApplicable);
  }
}

TEST_F(KvRxObjectTest, CompareWithIsNotOrderableAndIsEqualToHoldsOnlyForTheSameObject) {
  KvRxObjectPtr a = newWidget();
  KvRxObjectPtr b = newWidget();
  EXPECT_EQ(a->compareWith(b.get()), 2);
  EXPECT_EQ(a->compareWith(a.get()), 2);
  EXPECT_EQ(a->compareWith(nullptr), 2);
  EXPECT_TRUE(a->isEqualTo(a.get()));
  EXPECT_FALSE(a->isEqualTo(b.get()));
  EXPECT_FALSE(a->isEqualTo(nullptr));
}

// --- classes ----------------------------------------------------------------------------------

TEST_F(KvRxObjectTest, ObjectsReportTheirRegisteredClass) {
  EXPECT_EQ(newWidget()->dynamicClass(), Widget::staticClass());
  EXPECT_EQ(newFancyWidget()->dynamicClass(), FancyWidget::staticClass());
  EXPECT_EQ(KvRxObjectImpl<Plain>::createObject()->dynamicClass(), KvRxObject::staticClass());
  EXPECT_EQ(textOf(Widget::staticClass()->className()), u"Widget");
  EXPECT_EQ(Widget::staticClass()->parentClass(), KvRxObject::staticClass());
  EXPECT_EQ(FancyWidget::staticClass()->parentClass(), Widget::staticClass());

  KvRxClass* root = KvRxObject::staticClass();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(textOf(root->className()), u"KvRxObject");
  EXPECT_EQ(root->parentClass(), nullptr);
  EXPECT_EQ(root->referenceCount(), 1);
  root->release();
  EXPECT_EQ(textOf(root->className()), u"KvRxObject") << "the root class is not counted";
}

TEST_F(KvRxObjectTest, DerivesFromWalksTheParentChain) {
  KvRxClass* root = KvRxObject::staticClass();
  struct Case {
    const KvRxClass* c;
    const KvRxClass* other;
    bool expected;
  };
  const Case cases[] = {
      {FancyWidget::staticClass(), Widget::staticClass(), true},
      {FancyWidget::staticClass(), FancyWidget::staticClass(), true},
      {FancyWidget::staticClass(), root, true},
      {Widget::staticClass(), FancyWidget::staticClass(), false},
      {Gadget::staticClass(), Widget::staticClass(), false},
      {Widget::staticClass(), nullptr, false},
      {root, root, true},
      {root, Widget::staticClass(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nameOf(c.c) + " / " + nameOf(c.other));
    EXPECT_EQ(c.c->derivesFrom(c.other), c.expected);
  }
}

namespace {

KvRxClass* registerNamed(const char16_t* name, KvRxClass* parent) {
  KvRxClassDescription d;
  d.name = KvString(name);
  d.parent = parent;
  return kvrxRegisterClass(d);
}

struct Derivation {
  const KvRxClass* c;
  const KvRxClass* other;
  bool expected;
};

void expectDerivations(const char* step, std::initializer_list<Derivation> cases) {
  for (const Derivation& d : cases) {
    SCOPED_TRACE(std::string(step) + ": " + nameOf(d.c) + " / " + nameOf(d.other));
    EXPECT_EQ(d.c->derivesFrom(d.other), d.expected);
    EXPECT_EQ(d.c->descendsFrom(d.other), d.expected);
  }
}

}  // namespace

TEST_F(KvRxObjectTest, DerivationFollowsClassesRegisteredAndChangedAtRunTime) {
  KvRxClass* root = KvRxObject::staticClass();
  KvRxClass* widget = Widget::staticClass();
  KvRxClass* base = registerNamed(u"RunTimeBase", root);
  // Asked about before any class derives from it.
  expectDerivations("alone", {{base, root, true}, {base, widget, false}, {base, base, true}});

  KvRxClass* middle = registerNamed(u"RunTimeMiddle", base);
  KvRxClass* leaf = registerNamed(u"RunTimeLeaf", middle);
  expectDerivations("registered below", {{leaf, middle, true},
                                         {leaf, base, true},
                                         {leaf, root, true},
                                         {middle, leaf, false},
                                         {base, leaf, false},
                                         {leaf, widget, false},
                                         {widget, middle, false}});

  // Described again with another parent: the classes below it follow.
  KvRxClassDescription again;
  again.name = KvString(u"RunTimeMiddle");
  again.parent = widget;
  kvrxInitializeClass(*middle, again);
  EXPECT_EQ(middle->parentClass(), widget);
  expectDerivations("moved", {{leaf, widget, true},
                              {leaf, root, true},
                              {leaf, base, false},
                              {middle, base, false},
                              {FancyWidget::staticClass(), middle, false}});

  // A class added below a parent asked about since, beside one already there.
  KvRxClass* sibling = registerNamed(u"RunTimeSibling", middle);
  expectDerivations("sibling",
                    {{sibling, widget, true}, {sibling, leaf, false}, {leaf, sibling, false}});

  kvrxUnregisterClass(sibling);
  kvrxUnregisterClass(leaf);
  kvrxUnregisterClass(middle);
  kvrxUnregisterClass(base);
}

TEST_F(KvRxObjectTest, AClassWhoseParentIsDestroyedStandsAlone) {
  KvRxClass* root = KvRxObject::staticClass();
  KvRxClass* base = registerNamed(u"GoingBase", root);
  KvRxClass* child = registerNamed(u"StayingChild", base);
  KvRxClass* grandchild = registerNamed(u"StayingGrandchild", child);
  ASSERT_TRUE(grandchild->derivesFrom(base));
  kvrxUnregisterClass(base);  // nothing else holds it: destroyed
  EXPECT_EQ(child->parentClass(), nullptr) << "no pointer to a class that is gone";
  expectDerivations("parent gone", {{child, child, true},
                                    {child, root, false},
                                    {grandchild, child, true},
                                    {grandchild, root, false}});
  kvrxUnregisterClass(grandchild);
  kvrxUnregisterClass(child);
}

TEST_F(KvRxObjectTest, AParentThatDerivesFromTheClassIsRefused) {
  KvRxClass* root = KvRxObject::staticClass();
  KvRxClass* base = registerNamed(u"CycleBase", root);
  KvRxClass* child = registerNamed(u"CycleChild", base);
  for (KvRxClass* parent : {base, child}) {
    SCOPED_TRACE(nameOf(parent));
    KvRxClassDescription d;
    d.name = KvString(u"CycleBase");
    d.parent = parent;
    try {
      kvrxInitializeClass(*base, d);
      ADD_FAILURE() << "must raise";
      d.parent = root;  // undone, so that no walk up the chain runs forever
      kvrxInitializeClass(*base, d);
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eSelfReference);
    }
    EXPECT_EQ(base->parentClass(), root) << "the class is left as it was";
    expectDerivations("refused", {{child, root, true}, {base, child, false}});
  }
  kvrxUnregisterClass(child);
  kvrxUnregisterClass(base);
}

TEST_F(KvRxObjectTest, AClassKeepsItsOwnAttributesAndReleasesThemWithIt) {
  KvRxObjectPtr first = newWidget();
  KvRxObjectPtr second = newNote();
  {
    KvSmartPtr<KvRxClass> host = KvRxObjectImpl<KvRxClass>::createObject();
    EXPECT_TRUE(host->attributes().isEmpty()) << "a new class has no attributes";
    host->attributes().pushBack(first);
    host->attributes().pushBack(second);
    const KvRxClass& reader = *host;
    ASSERT_EQ(reader.attributes().length(), 2);
    EXPECT_EQ(reader.attributes()[1].get(), second.get());
    EXPECT_EQ(first->referenceCount(), 2);
    // Another class's list is its own.
    KvSmartPtr<KvRxClass> other = KvRxObjectImpl<KvRxClass>::createObject();
    EXPECT_TRUE(other->attributes().isEmpty());
  }
  EXPECT_EQ(first->referenceCount(), 1) << "the class released its attributes";
  EXPECT_EQ(second->referenceCount(), 1);
}

TEST_F(KvRxObjectTest, TheClassOfClassesDerivesFromTheRootAndMakesBlankClasses) {
  const bool registeredHere = KvRxClass::staticClass() == nullptr;
  if (registeredHere) KvRxClass::registerClass();
  KvRxClass* classOfClasses = KvRxClass::staticClass();
  ASSERT_NE(classOfClasses, nullptr);
  EXPECT_TRUE(classOfClasses->derivesFrom(KvRxObject::staticClass()));
  EXPECT_EQ(Widget::staticClass()->dynamicClass(), classOfClasses);
  KvRxObjectPtr blank = classOfClasses->newInstance();
  ASSERT_FALSE(blank.isNull());
  EXPECT_EQ(blank->referenceCount(), 1);
  KvSmartPtr<KvRxClass> asClass = KvSmartPtr<KvRxClass>::fromObject(blank.get());
  EXPECT_TRUE(asClass->className().isEmpty());
  EXPECT_EQ(asClass->parentClass(), nullptr);
  EXPECT_TRUE(asClass->newInstance().isNull()) << "a blank class constructs nothing";
  if (registeredHere) KvRxClass::unregisterClass();
}

TEST_F(KvRxObjectTest, NewInstanceUsesTheConstructorFunctionOfTheClass) {
  KvRxObjectPtr made = Widget::staticClass()->newInstance();
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(made->dynamicClass(), Widget::staticClass());
  EXPECT_EQ(made->referenceCount(), 1);

  Shapeless::registerClass();
  try {
    Shapeless::staticClass()->newInstance();
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotApplicable);
  }
  Shapeless::staticClass()->assignConstructor(nullptr);
  EXPECT_TRUE(Shapeless::staticClass()->newInstance().isNull());
  Shapeless::staticClass()->assignConstructor(newGadget);
  EXPECT_EQ(Shapeless::staticClass()->newInstance()->dynamicClass(), Gadget::staticClass());
  Shapeless::unregisterClass();
}

TEST_F(KvRxObjectTest, RegisteringTwiceRaisesExtendedErrorAndKeepsTheFirstClass) {
  try {
    Lonely::unregisterClass();
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotInitializedYet);
    EXPECT_EQ(int(e.resultCode()), 255);
  }
  EXPECT_EQ(Lonely::staticClass(), nullptr);

  Lonely::registerClass();
  KvRxClass* first = Lonely::staticClass();
  ASSERT_NE(first, nullptr);
  try {
    Lonely::registerClass();
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eExtendedError);
    EXPECT_EQ(int(e.resultCode()), 313);
  }
  EXPECT_EQ(Lonely::staticClass(), first);
  EXPECT_EQ(textOf(first->className()), u"Lonely");

  // A holder outlives the unregistration.
  KvSmartPtr<KvRxClass> kept(first);
  Lonely::unregisterClass();
  EXPECT_EQ(Lonely::staticClass(), nullptr);
  EXPECT_EQ(textOf(kept->className()), u"Lonely");
  EXPECT_EQ(kept->referenceCount(), 1);
  EXPECT_THROW(Lonely::unregisterClass(), KvError);
}

}  // namespace kvobjecttest
