// The CLASSES section both ways and the loader's dictionary from DXF names to classes.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDxfClassDictionary.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDxfTestFiles.h"
#include "KvError.h"
#include "KvProxyClass.h"
#include "KvTestSupport.h"

namespace kvdbdxfclassestest {

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

KvSmartPtr<KvProxyClass> proxyClass(const char16_t* name, const char16_t* dxfName, int32_t flags,
                                    bool entity) {
  const KvSmartPtr<KvProxyClass> c = KvProxyClass::createInstance();
  KvRxClassDescription d;
  d.name = KvString(name);
  d.dxfClassName = KvString(dxfName);
  d.applicationName = KvString(u"MyApp");
  d.proxyFlags = flags;
  c->describe(d);
  c->setEntity(entity);
  return c;
}

Groups groupsOf(const std::string& text) {
  const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(text);
  const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer =
      kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), KvDb::kDwgAC1015);
  Groups groups;
  for (;;) {
    const int code = filer->nextGroupCode();
    std::string value = filer->readStringValue().toAnsi();
    value.erase(0, value.find_first_not_of(' '));
    if (code == 0 && value == "EOF") break;
    groups.emplace_back(code, value);
  }
  return groups;
}

KvSmartPtr<KvDbDatabase> newDatabase() {
  return KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
}

struct EntryCase {
  KvDb::DwgVersion version;
  std::string flags;
  bool count;
};

TEST(DxfClassesSection, EntriesFollowTheVersion) {
  const KvSmartPtr<KvProxyClass> c = proxyClass(u"MyThing", u"MYTHING", 0x8401, true);
  const EntryCase cases[] = {
      {KvDb::kDwgAC1012, std::to_string(0x8401), false},
      {KvDb::kDwgAC1014, std::to_string(0x0401), false},
      {KvDb::kDwgAC1015, std::to_string(0x0401), false},
      {KvDb::kDwgAC1018, std::to_string(0x0401), true},
      {KvDb::kDwgAC1032, std::to_string(0x0401), true},
  };
  for (const EntryCase& e : cases) {
    SCOPED_TRACE(int(e.version));
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    const KvSmartPtr<KvDbAsciiDxfFilerImpl> filer =
        kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), e.version);
    KvDbDxfWriter::writeClassEntry(*filer, c.get());
    filer->writeString(0, KvString(u"EOF"));
    Groups expected = {{0, "CLASS"}, {1, "MYTHING"}, {2, "MyThing"}, {3, "MyApp"}, {90, e.flags}};
    if (e.count) expected.emplace_back(91, std::to_string(c->referenceCount()));
    // No class of that name is registered, and its objects are entities.
    expected.emplace_back(280, "1");
    expected.emplace_back(281, "1");
    EXPECT_EQ(groupsOf(kvTestStreamBytes(*stream)), expected);
  }
}

KvSmartPtr<KvDbDxfLoader> loaderOver(KvDbDatabase* db, const std::string& text,
                                     KvSmartPtr<KvMemoryStream>& stream) {
  stream = kvTestStreamOf(text + "  0\nEOF\n");
  const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
  loader->setStream(stream.get());
  loader->attachDatabase(db, nullptr);
  loader->setVersion(KvDb::kDwgAC1015, 0);
  loader->setFiler(KvDbAsciiDxfFilerImpl::createInstance().get());
  return loader;
}

TEST(DxfClassesSection, EntriesBecomeProxyClassesThatALaterEntryOfTheNameReplaces) {
  const KvSmartPtr<KvDbDatabase> db = newDatabase();
  const std::string text =
      "  0\nCLASS\n  1\nMYTHING\n  2\nFirstThing\n  3\nApp\n 90\n1025\n 91\n7\n280\n1\n281\n1\n"
      "  0\nCLASS\n  1\nMyThing\n  2\nSecondThing\n  3\nApp\n 90\n0\n280\n1\n281\n0\n"
      "  0\nENDSEC\n";
  KvSmartPtr<KvMemoryStream> stream;
  const KvSmartPtr<KvDbDxfLoader> loader = loaderOver(db.get(), text, stream);
  loader->readClassesSection();
  const auto classes = db->drawingClasses();
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(std::string(classes[0]->className().toAnsi()), "FirstThing");
  EXPECT_EQ(std::string(classes[1]->className().toAnsi()), "SecondThing");
  const auto first = KvProxyClass::query(classes[0]);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->proxyBits(), 1025);
  EXPECT_TRUE(first->isEntity());
  EXPECT_EQ(first->wasZombie(), 1);
  EXPECT_FALSE(KvProxyClass::query(classes[1])->isEntity());
  // A DXF entry counts no instances: the class keeps its count of one, so that a declared
  // application may still be loaded for it.
  EXPECT_EQ(KvProxyClass::query(classes[1])->instanceCount(), 1u);
  // The names are one name whatever their case: the later entry holds it.
  EXPECT_EQ(loader->classForDxfName(KvString(u"mything")), classes[1]);
  // Objects of classes this program does not have are proxies, whose classes the I/O module
  // registers; without it the record cannot be kept and says so.
  std::string error;
  try {
    loader->createObjectForDxfName(KvString(u"MYTHING"));
  } catch (const KvError& e) {
    error = e.fullText().toAnsi();
  }
  EXPECT_EQ(error, "KvDbKvDbProxyObjectis not loaded");
}

TEST(DxfClassesSection, AnEntryOfAKnownClassMakesObjectsOfThatClass) {
  const KvSmartPtr<KvDbDatabase> db = newDatabase();
  const std::string text =
      "  0\nCLASS\n  1\nACDBDICTIONARYWDFLT\n  2\nAcDbDictionaryWithDefault\n  3\nApp\n"
      " 90\n0\n280\n0\n281\n0\n  0\nENDSEC\n";
  KvSmartPtr<KvMemoryStream> stream;
  const KvSmartPtr<KvDbDxfLoader> loader = loaderOver(db.get(), text, stream);
  loader->readClassesSection();
  EXPECT_TRUE(KvProxyClass::query(loader->classForDxfName(KvString(u"ACDBDICTIONARYWDFLT"))));
  const KvSmartPtr<KvDbObject> made =
      loader->createObjectForDxfName(KvString(u"ACDBDICTIONARYWDFLT"));
  ASSERT_TRUE(made);
  EXPECT_EQ(std::string(made->dynamicClass()->className().toAnsi()), "AcDbDictionaryWithDefault");
}

TEST(DxfClassesSection, ItemsOtherThanClassesAreErrors) {
  const struct {
    const char* text;
    KvResult expected;
  } cases[] = {
      {"  0\nTABLE\n  0\nENDSEC\n", eBadDxfSequence},
      {"  5\n1F\n  0\nENDSEC\n", eInvalidGroupCode},
      {"  0\nCLASS\n  1\nX\n", eEndOfFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const KvSmartPtr<KvDbDatabase> db = newDatabase();
    KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(c.text);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(db.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1015, 0);
    loader->setFiler(KvDbAsciiDxfFilerImpl::createInstance().get());
    EXPECT_EQ(errorRaisedBy([&] { loader->readClassesSection(); }), c.expected);
  }
}

TEST(DxfClassDictionary, NamesCompareWithoutCaseAndItemsKeepTheirOrder) {
  KvDbDxfClassDictionary dictionary;
  KvRxClass* a = KvDbDatabase::staticClass();
  KvRxClass* b = KvProxyClass::staticClass();
  const char16_t* names[] = {u"LINE", u"ARC", u"circle", u"Zeta", u"aaa"};
  for (const char16_t* n : names)
    dictionary.putAt(KvString(n), a);
  dictionary.putAt(KvString(u"Circle"), b);
  ASSERT_EQ(dictionary.size(), 5u);
  std::vector<std::string> order;
  for (const auto& item : dictionary.items())
    order.push_back(item.key.toAnsi());
  EXPECT_EQ(order, (std::vector<std::string>{"LINE", "ARC", "circle", "Zeta", "aaa"}));
  KvSmartPtr<KvRxClass> found;
  ASSERT_TRUE(dictionary.find(KvString(u"CIRCLE"), found));
  EXPECT_EQ(found.get(), b);
  for (const char16_t* n : {u"line", u"arc", u"ZETA", u"AAA"}) {
    ASSERT_TRUE(dictionary.find(KvString(n), found)) << KvString(n).toAnsi();
    EXPECT_EQ(found.get(), a);
  }
  EXPECT_FALSE(dictionary.find(KvString(u"POINT"), found));
  EXPECT_FALSE(dictionary.find(KvString(u""), found));
}

// The same name asked again at once, the same string or a copy of its text, answers as the
// item is now; other spellings and other names are searched as before.
TEST(DxfClassDictionary, ANameAskedAgainAnswersAsItsItemIsNow) {
  KvDbDxfClassDictionary dictionary;
  KvRxClass* a = KvDbDatabase::staticClass();
  KvRxClass* b = KvProxyClass::staticClass();
  dictionary.putAt(KvString(u"LINE"), a);
  dictionary.putAt(KvString(u"POINT"), b);
  const KvString line(u"LINE");
  KvSmartPtr<KvRxClass> found;
  ASSERT_TRUE(dictionary.find(line, found));
  EXPECT_EQ(found.get(), a);
  const struct {
    const char* what;
    std::function<void()> between;  // done after the last find
    KvString asked;
    KvRxClass* expected;  // null: not found
  } steps[] = {
      {"same string", [] {}, line, a},
      {"copy of its text", [] {}, KvString(u"LINE"), a},
      {"its class replaced", [&] { dictionary.putAt(KvString(u"line"), b); }, line, b},
      {"other spelling", [&] { dictionary.putAt(KvString(u"Line"), a); }, KvString(u"lInE"), a},
      {"other name", [] {}, KvString(u"point"), b},
      {"a name put since before it", [&] { dictionary.putAt(KvString(u"ARC"), a); },
       KvString(u"point"), b},
      {"back to the first", [] {}, line, a},
      {"unknown name", [] {}, KvString(u"LINEX"), nullptr},
      {"the first after a miss", [] {}, KvString(u"LINE"), a},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.between();
    found = nullptr;
    EXPECT_EQ(dictionary.find(step.asked, found), step.expected != nullptr);
    EXPECT_EQ(found.get(), step.expected);
  }
}

// Records taking turns among a few names, fewer and more than the loader keeps at hand, each
// name asked in its own string: every find answers its own item as it is now, also after
// classes are replaced while the turns go on, and names not put stay unknown.
TEST(DxfClassDictionary, NamesTakingTurnsAnswerTheirOwnItems) {
  KvRxClass* const classes[] = {KvDbDatabase::staticClass(), KvProxyClass::staticClass()};
  const char16_t* const names[] = {u"LINE", u"CIRCLE", u"ARC", u"POINT", u"TEXT", u"SOLID"};
  for (size_t turns = 1; turns <= std::size(names); ++turns) {
    SCOPED_TRACE(turns);
    KvDbDxfClassDictionary dictionary;
    // Expected class of name i: classes[(i + flips[i]) % 2].
    size_t flips[std::size(names)] = {};
    for (size_t i = 0; i < std::size(names); ++i)
      dictionary.putAt(KvString(names[i]), classes[i % 2]);
    for (size_t round = 0; round < 12; ++round) {
      for (size_t i = 0; i < turns; ++i) {
        KvSmartPtr<KvRxClass> found;
        ASSERT_TRUE(dictionary.find(KvString(names[i]), found)) << round << " " << i;
        EXPECT_EQ(found.get(), classes[(i + flips[i]) % 2]) << round << " " << i;
      }
      // No name and an unknown one stay unknown among the names kept at hand.
      KvSmartPtr<KvRxClass> none;
      EXPECT_FALSE(dictionary.find(KvString(), none));
      EXPECT_FALSE(dictionary.find(KvString(u"LINES"), none));
      // One name's class replaced each round, named in another case.
      const size_t changed = round % turns;
      ++flips[changed];
      KvString lower(names[changed]);
      lower.toLower();
      dictionary.putAt(lower, classes[(changed + flips[changed]) % 2]);
    }
    EXPECT_EQ(dictionary.size(), std::size(names));
  }
}

// Names found before answer as the items are now: a class put since, a name put since that
// sorts before them.
TEST(DxfClassDictionary, NamesFoundBeforeGiveTheClassesPutSince) {
  KvDbDxfClassDictionary dictionary;
  KvRxClass* a = KvDbDatabase::staticClass();
  KvRxClass* b = KvProxyClass::staticClass();
  dictionary.putAt(KvString(u"LINE"), a);
  dictionary.putAt(KvString(u"TEXT"), a);
  KvSmartPtr<KvRxClass> found;
  for (const char16_t* n : {u"LINE", u"line", u"TEXT"})
    ASSERT_TRUE(dictionary.find(KvString(n), found));
  dictionary.putAt(KvString(u"Line"), b);
  dictionary.putAt(KvString(u"ARC"), b);
  const struct {
    const char16_t* name;
    KvRxClass* c;
  } cases[] = {{u"LINE", b}, {u"line", b}, {u"TEXT", a}, {u"arc", b}, {u"Text", a}};
  for (const auto& c : cases) {
    ASSERT_TRUE(dictionary.find(KvString(c.name), found)) << KvString(c.name).toAnsi();
    EXPECT_EQ(found.get(), c.c) << KvString(c.name).toAnsi();
  }
  EXPECT_FALSE(dictionary.find(KvString(u"POINT"), found));
}

}  // namespace

}  // namespace kvdbdxfclassestest
