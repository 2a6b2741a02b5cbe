#include <initializer_list>
#include <string>
#include <vector>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbDwgClassMap.h"
#include "KvDbLoadedCore.h"

namespace kvdbdrawingclassestest {

namespace {

using DrawingClasses = KvDbLoadedCore;

std::string text(const KvString& s) { return s.toAnsi(); }

// An object whose class is the built-in proxy object class, which cannot say what it stands for.
class UnnamedProxy : public KvDbTestObject {
 public:
  KvRxClass* dynamicClass() const override {
    return kvdbBuiltinClass(KvDbBuiltinType::kProxyObject);
  }
};

// Runtime classes of those names, registered for the test.
std::vector<KvRxClass*> registeredClasses(std::initializer_list<const char16_t*> names) {
  std::vector<KvRxClass*> made;
  for (const char16_t* name : names) {
    KvRxClassDescription d;
    d.name = KvString(name);
    made.push_back(kvrxRegisterClass(d));
  }
  return made;
}

std::vector<std::string> namesOf(const KvRxClassesDictionaryImpl& classes) {
  std::vector<std::string> names;
  for (int32_t p = 0; p < classes.count(); ++p)
    names.push_back(text(classes.nameAt(p)));
  return names;
}

}  // namespace

TEST_F(DrawingClasses, AddingAnObjectListsItsClassOnceUnlessItHasAFixedNumber) {
  const KvRxClassesDictionaryImpl& classes = database->databaseImpl()->classDictionary_;
  database->addObject(KvDbTestObject::create().get());
  database->addObject(KvDbTestObject::create().get());
  database->addObject(KvDbDictionary::createInstance().get());
  database->addObject(
      KvDbDictionaryWithDefault::cast(KvDbDictionaryWithDefault::newInstance().get()).get());
  EXPECT_EQ(namesOf(classes),
            (std::vector<std::string>{"AcDbObject", "AcDbDictionaryWithDefault"}));
  EXPECT_EQ(classes.itemAt(1).get(), KvDbDictionaryWithDefault::staticClass());
  EXPECT_EQ(classes.indexOf(u"acdbobject"), -1);  // names are case-sensitive

  kvdbRegisterBuiltinClass(KvDbBuiltinType::kProxyObject, &KvDbDictionary::newInstance,
                           KvDbObject::staticClass());
  KvSmartPtr<UnnamedProxy> proxy(new UnnamedProxy(), kvAdopt);
  EXPECT_EQ(errorRaisedBy([&] { database->addObject(proxy.get()); }), eNoClassId);
  EXPECT_EQ(classes.count(), 2);
  kvdbUnregisterBuiltinClass(KvDbBuiltinType::kProxyObject);
}

TEST_F(DrawingClasses, PlacingAtANumberKeepsEveryOtherNumberAndLeavesGapsUnused) {
  const std::vector<KvRxClass*> made = registeredClasses({u"TestClassA", u"TestClassB", u"TestClassC"});
  KvRxClass* a = made[0];
  KvRxClass* b = made[1];
  KvRxClass* c = made[2];
  const KvRxClassesDictionaryImpl& classes = database->databaseImpl()->classDictionary_;

  const struct {
    int32_t number;
    KvRxClass* c;
    KvResult result;
    std::vector<std::string> after;  // "" for a number left unused
  } steps[] = {
      {502, a, eOk, {"", "", "TestClassA"}},
      {500, b, eOk, {"TestClassB", "", "TestClassA"}},
      {504, a, eOk, {"TestClassB", "", "TestClassA", "", "TestClassA"}},
      {502, c, eOk, {"TestClassB", "", "TestClassC", "", "TestClassA"}},
      {499, c, eInvalidInput, {"TestClassB", "", "TestClassC", "", "TestClassA"}},
      {0x10000, c, eInvalidInput, {"TestClassB", "", "TestClassC", "", "TestClassA"}},
      {600, nullptr, eInvalidInput, {"TestClassB", "", "TestClassC", "", "TestClassA"}},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(errorRaisedBy([&] { database->placeClassAtNumber(s.number, s.c); }), s.result)
        << s.number;
    EXPECT_EQ(namesOf(classes), s.after) << s.number;
  }
  EXPECT_EQ(database->drawingClassAt(1), nullptr);
  EXPECT_EQ(database->drawingClassAt(2), c);
  EXPECT_EQ(classes.indexOf(u"TestClassA"), 4);
  EXPECT_EQ(classes.indexOf(u"TestClassB"), 0);

  database->addDrawingClass(b, false);
  EXPECT_EQ(classes.indexOf(u"TestClassB"), 0);
  database->addDrawingClass(b, true);
  EXPECT_EQ(classes.indexOf(u"TestClassB"), 4);
  EXPECT_EQ(classes.count(), 5);

  database = nullptr;  // the database's list holds the classes until it goes
  for (KvRxClass* r : made)
    kvrxUnregisterClass(r);
}

// A save numbers the classes that files list first 500 and on and puts the drawing's own list
// back afterwards, gaps and all.
TEST_F(DrawingClasses, PuttingClassesFirstKeepsTheOthersInOrderAndTheListComesBack) {
  const std::vector<KvRxClass*> made = registeredClasses({u"TestClassA", u"TestClassB", u"TestClassC", u"TestClassD"});
  KvRxClass* a = made[0];
  KvRxClass* b = made[1];
  KvRxClass* c = made[2];
  KvRxClass* d = made[3];
  KvRxClassesDictionaryImpl& classes = database->databaseImpl()->classDictionary_;
  database->placeClassAtNumber(500, b);
  database->placeClassAtNumber(502, a);
  database->placeClassAtNumber(503, c);
  const KvRxClassesDictionaryImpl::Items own = classes.items();

  const struct {
    std::vector<KvRxClass*> leading;
    std::vector<std::string> after;  // "" for a number left unused
  } steps[] = {
      {{b}, {"TestClassB", "", "TestClassA", "TestClassC"}},  // already first: nothing moves
      {{c, a, nullptr, d}, {"TestClassC", "TestClassA", "TestClassD", "TestClassB"}},
      {{c, a, d}, {"TestClassC", "TestClassA", "TestClassD", "TestClassB"}},
      {{b, c}, {"TestClassB", "TestClassC", "TestClassA", "TestClassD"}},
  };
  for (const auto& s : steps) {
    classes.putFirst(s.leading);
    EXPECT_EQ(namesOf(classes), s.after);
    for (int32_t p = 0; p < classes.count(); ++p)
      if (!s.after[size_t(p)].empty())
        EXPECT_EQ(classes.indexOf(classes.nameAt(p)), p) << s.after[size_t(p)];
  }
  EXPECT_EQ(database->drawingClassAt(3), d);

  classes.assign(own);
  EXPECT_EQ(namesOf(classes),
            (std::vector<std::string>{"TestClassB", "", "TestClassA", "TestClassC"}));
  EXPECT_EQ(database->drawingClassAt(1), nullptr);
  EXPECT_EQ(database->drawingClassIndex(u"TestClassD"), -1);
  EXPECT_EQ(database->drawingClassAt(3), c);

  database = nullptr;  // the list and the copy taken of it hold the classes until they go
  for (KvRxClass* r : made)
    kvrxUnregisterClass(r);
}

TEST_F(DrawingClasses, TheListHoldsEachClassAtEachOfItsNumbersUntilTheDatabaseGoes) {
  KvRxClassDescription d;
  d.name = KvString(u"TestClassHeld");
  KvRxClass* held = kvrxRegisterClass(d);
  const int32_t before = held->referenceCount();
  database->placeClassAtNumber(501, held);
  database->addDrawingClass(held, false);  // listed already: no second entry
  database->placeClassAtNumber(503, held);
  EXPECT_EQ(held->referenceCount(), before + 2);
  EXPECT_EQ(database->drawingClassIndex(u"TestClassHeld"), 1);
  EXPECT_EQ(database->drawingClassAt(3), held);
  EXPECT_EQ(database->drawingClasses().size(), 4u);
  database = nullptr;
  EXPECT_EQ(held->referenceCount(), before);
  kvrxUnregisterClass(held);
}

}  // namespace kvdbdrawingclassestest
