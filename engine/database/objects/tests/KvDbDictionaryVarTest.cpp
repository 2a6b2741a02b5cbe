#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>

#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbObjectsFilingTest.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvSysvarErrors.h"
#include "KvTestSupport.h"

namespace kvdbdictionaryvartest {

namespace {

using VarPtr = KvSmartPtr<KvDbDictionaryVar>;

KvString wide(const std::string& s) { return KvString(std::u16string(s.begin(), s.end())); }

class DictionaryVar : public KvDbObjectsFilingTest {
 protected:
  // A variable stored under name in "AcDbVariableDictionary" of the named-objects dictionary.
  KvDbObjectId addVariable(const KvString& name, const KvString& text, uint8_t schema = 0) {
    KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
    if (ids.namedObjectsDictionary.isNull())
      ids.namedObjectsDictionary = database->addObject(KvDbDictionary::createInstance().get());
    auto named =
        KvDbDictionary::cast(ids.namedObjectsDictionary.openOrThrow(KvDb::openForWriting).get());
    KvDbObjectId variables = named->idFor(KvString(u"AcDbVariableDictionary"));
    if (variables.isNull())
      variables =
          named->store(KvString(u"AcDbVariableDictionary"), KvDbDictionary::createInstance().get());
    named = nullptr;
    const VarPtr v = newVar();
    v->setValueText(text);
    v->setSchema(schema);
    return KvDbDictionary::cast(variables.openOrThrow(KvDb::openForWriting).get())
        ->store(name, v.get());
  }
  static VarPtr newVar() {
    return KvDbDictionaryVar::cast(KvDbDictionaryVar::staticClass()->newInstance().get());
  }
  static VarPtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbDictionaryVar::cast(id.openOrThrow(mode).get());
  }
  // A resident variable holding text, for the readers.
  KvDbObjectId withText(const std::string& text) {
    const VarPtr v = newVar();
    const KvDbObjectId id = database->addObject(v.get());
    v->setValueText(wide(text));
    return id;
  }
};

TEST_F(DictionaryVar, RegistersWithTheCoreByName) {
  KvRxClass* c = KvDbDictionaryVar::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbDictionaryVar"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"DICTIONARYVAR"));
  EXPECT_EQ(c->applicationName(), KvString(u"ObjectDBX Classes"));
  EXPECT_EQ(c->parentClass(), KvDbObject::staticClass());
  uint16_t maintenance = 9;
  EXPECT_EQ(c->classVersion(&maintenance), 20);
  EXPECT_EQ(maintenance, 0);
  EXPECT_EQ(c->proxyBits(), 0);
  EXPECT_EQ(c->customBits(), 0x180u);
  EXPECT_EQ(errorRaisedBy([] { KvDbDictionaryVar::registerClass(); }), eExtendedError);
  const VarPtr v = newVar();
  EXPECT_EQ(v->valueText(), KvString());
  EXPECT_EQ(v->schema(), 0);
}

TEST_F(DictionaryVar, CreatesANewVariableOnlyThroughItsRegisteredClass) {
  const VarPtr made = KvDbDictionaryVar::createInstance();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->dynamicClass(), KvDbDictionaryVar::staticClass());
  EXPECT_TRUE(made->id().isNull());
  EXPECT_EQ(made->valueText(), KvString());

  KvDbDictionaryVar::unregisterClass();
  ASSERT_EQ(KvDbDictionaryVar::staticClass(), nullptr);
  EXPECT_EQ(errorRaisedBy([] { KvDbDictionaryVar::createInstance(); }), eNotInitializedYet);
  EXPECT_EQ(errorRaisedBy([] { KvDbDictionaryVar::unregisterClass(); }), eNotInitializedYet);
  KvDbDictionaryVar::registerClass();
  EXPECT_TRUE(KvDbDictionaryVar::createInstance());
}

TEST_F(DictionaryVar, ReadsItsTextAsItStandsAndIsFoundOnlyAmongVariables) {
  for (const char* text : {"", "abc", " 12 "}) {
    SCOPED_TRACE(text);
    const VarPtr v = KvDbDictionaryVar::createInstance();
    v->setValueText(wide(text));
    KvString read(u"left over");
    EXPECT_TRUE(v->readString(read));
    EXPECT_EQ(read, wide(text));
    EXPECT_EQ(KvDbDictionaryVarPtr::queryFrom(v.get()).get(), v.get());
  }
  EXPECT_FALSE(KvDbDictionaryVarPtr::queryFrom(KvDbXrecord::createInstance().get()));
  EXPECT_FALSE(KvDbDictionaryVarPtr::queryFrom(nullptr));
}

TEST_F(DictionaryVar, TypedWritersStoreTheirTexts) {
  const struct {
    const char* what;
    std::function<void(KvDbDictionaryVar&)> write;
    std::string text;
  } cases[] = {
      {"int -5", [](auto& v) { v.writeInt(-5); }, "-5"},
      {"int max", [](auto& v) { v.writeInt(2147483647); }, "2147483647"},
      {"bool true", [](auto& v) { v.writeBool(true); }, "1"},
      {"bool false", [](auto& v) { v.writeBool(false); }, "0"},
      {"double 0.1", [](auto& v) { v.writeDouble(0.1); }, "0.100000"},
      {"double -2.5", [](auto& v) { v.writeDouble(-2.5); }, "-2.500000"},
      {"double rounds", [](auto& v) { v.writeDouble(1.0000005); }, "1.000001"},
      {"point", [](auto& v) { v.writePoint2d(KvGePoint2d(1, 2)); }, "1.000000;2.000000"},
      {"point negative", [](auto& v) { v.writePoint2d(KvGePoint2d(-0.25, 3)); },
       "-0.250000;3.000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const VarPtr v = newVar();
    c.write(*v);
    EXPECT_EQ(ascii(v->valueText()), c.text);
  }
  // Just below the limit the whole fixed-point text is kept: 100 digits and six decimals.
  const VarPtr big = newVar();
  big->writeDouble(9.9e99);
  const std::string text = ascii(big->valueText());
  EXPECT_EQ(text.size(), 100u + 7u);
  EXPECT_EQ(text.substr(0, 2), "99");
  EXPECT_EQ(text.substr(text.size() - 7), ".000000");
}

TEST_F(DictionaryVar, HugeValuesAreRefusedNamingTheVariable) {
  const KvDbObjectId id = addVariable(KvString(u"MYSCALE"), KvString(u"keep"));
  for (double bad : {1e100, -1e100, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    const VarPtr v = open(id, KvDb::openForWriting);
    try {
      v->writeDouble(bad);
      ADD_FAILURE() << "no error";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput);
      const auto* context = dynamic_cast<const KvInvalidSysvarValueDefErrCtx*>(e.context().get());
      ASSERT_NE(context, nullptr);
      EXPECT_EQ(context->name(), KvString(u"MYSCALE"));
    }
    EXPECT_EQ(errorRaisedBy([&] { v->writePoint2d(KvGePoint2d(0, bad)); }), eInvalidInput);
    EXPECT_EQ(v->valueText(), KvString(u"keep"));
  }
  // Just below the limit the number is written out in full.
  {
    const VarPtr v = open(id, KvDb::openForWriting);
    v->writeDouble(9.9e99);
    // A hundred digits before the point, six after it.
    const std::string text = v->valueText().toAnsi();
    ASSERT_EQ(text.size(), 107u) << text;
    EXPECT_EQ(text.substr(0, 2), "99");
    EXPECT_EQ(text.substr(100), ".000000");
  }
  // The range is tested before write access is asked for.
  EXPECT_EQ(errorRaisedBy([&] { open(id, KvDb::openForReading)->writeDouble(1e100); }),
            eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { open(id, KvDb::openForReading)->writeDouble(1.0); }),
            eNotOpenForWrite);
  // A variable outside any database has no key to name.
  const VarPtr loose = newVar();
  EXPECT_EQ(errorRaisedBy([&] { loose->writeDouble(1e100); }), eInvalidInput);
  EXPECT_EQ(loose->valueText(), KvString());
}

TEST_F(DictionaryVar, TypedReadersInterpretLeadingNumbers) {
  const struct {
    std::string text;
    bool intRead;
    int32_t intValue;
    bool boolValue;
    double doubleValue;
  } cases[] = {
      // Empty text reads nothing: the out values keep their presets (-7, 7.5) and bool false.
      {"", false, -7, false, 7.5},
      {"  12abc", true, 12, true, 12},
      {"abc", true, 0, false, 0},
      {"-5", true, -5, true, -5},
      {"+3.75", true, 3, true, 3.75},
      {"0", true, 0, false, 0},
      {"99999999999", true, 2147483647, true, 99999999999.0},
      {"-99999999999", true, -2147483647 - 1, true, -99999999999.0},
      {"1.5e3", true, 1, true, 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const VarPtr v = open(withText(c.text));
    int32_t i = -7;
    EXPECT_EQ(v->readInt(i), c.intRead);
    EXPECT_EQ(i, c.intValue);
    bool b = true;
    EXPECT_EQ(v->readBool(b), c.intRead);
    EXPECT_EQ(b, c.boolValue);
    double d = 7.5;
    EXPECT_EQ(v->readDouble(d), c.intRead);
    EXPECT_EQ(d, c.doubleValue);
  }
}

TEST_F(DictionaryVar, PointsTakeAnySeparator) {
  const struct {
    std::string text;
    bool read;
    double x, y;
  } cases[] = {
      {"1.500000;2.000000", true, 1.5, 2.0},
      {"1.5,2", true, 1.5, 2.0},
      {"3.5,4.5", true, 3.5, 4.5},
      // Each coordinate is stored as soon as its conversion ran, a number or not.
      {"7;", false, 7, 0},
      {"7", false, 7, 0},
      {"", false, 0, -1},
      {"x;1", false, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    KvGePoint2d p(-1, -1);
    EXPECT_EQ(open(withText(c.text))->readPoint2d(p), c.read);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
  // Written points read back exactly as their six-decimal texts.
  const KvDbObjectId id = withText("");
  open(id, KvDb::openForWriting)->writePoint2d(KvGePoint2d(-12.125, 0.5));
  KvGePoint2d back;
  EXPECT_TRUE(open(id)->readPoint2d(back));
  EXPECT_EQ(back, KvGePoint2d(-12.125, 0.5));
}

TEST_F(DictionaryVar, AccessNeedsTheRightOpenMode) {
  const KvDbObjectId id = withText("5");
  const VarPtr reading = open(id);
  for (const auto& write : std::initializer_list<std::function<void()>>{
           [&] { reading->writeInt(1); }, [&] { reading->writeBool(true); },
           [&] { reading->writeDouble(1); }, [&] { reading->writePoint2d(KvGePoint2d()); },
           [&] { reading->setValueText(KvString(u"x")); }})
    EXPECT_EQ(errorRaisedBy(write), eNotOpenForWrite);
  EXPECT_EQ(reading->valueText(), KvString(u"5"));
}

TEST_F(DictionaryVar, DwgRoundTripInEveryVersion) {
  const KvDbObjectId source =
      addVariable(KvString(u"PSTYLE"), KvString(u"R\u00e9sum\u00e9 1;2"), 3);
  for (KvDb::DwgVersion version : dwgVersions()) {
    SCOPED_TRACE(int(version));
    const KvDbObjectId copy =
        readDwg(KvDbDictionaryVar::staticClass(), writeDwg(source, version), version);
    EXPECT_EQ(open(copy)->valueText(), open(source)->valueText());
    EXPECT_EQ(open(copy)->schema(), 3);
  }
}

TEST_F(DictionaryVar, DxfRoundTripAsciiAndBinary) {
  const KvDbObjectId source = addVariable(KvString(u"V"), KvString(u"1.250000;-3.000000"), 7);
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::to_string(int(version)) + (binary ? " binary" : " ascii"));
      const std::string text = writeDxf(source, version, binary);
      if (!binary) {
        EXPECT_EQ(subclassGroups(dxfGroups(text), "DictionaryVariables"),
                  (Groups{{100, "DictionaryVariables"}, {280, "7"}, {1, "1.250000;-3.000000"}}));
      }
      const KvSmartPtr<KvDbObject> loaded =
          loadDxf(text, version, binary, KvDbDictionaryVar::staticClass());
      const VarPtr v = KvDbDictionaryVar::cast(loaded.get());
      ASSERT_NE(v.get(), nullptr);
      EXPECT_EQ(v->valueText(), KvString(u"1.250000;-3.000000"));
      EXPECT_EQ(v->schema(), 7);
    }
  }
}

TEST_F(DictionaryVar, DxfReadingToleratesOrderAndUnknownGroups) {
  const struct {
    const char* what;
    Groups groups;
    std::string value;
    int schema;
  } cases[] = {
      {"reversed", {{100, "DictionaryVariables"}, {1, "abc"}, {999, "note"}, {280, "2"}}, "abc", 2},
      {"schema low byte", {{100, "DictionaryVariables"}, {280, "1"}, {1, "x"}}, "x", 1},
      {"no marker keeps fields", {{280, "9"}, {1, "ignored"}}, "old", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = withText("old");
    open(id, KvDb::openForWriting)->setSchema(4);
    Groups all{{0, "DICTIONARYVAR"}};
    all.insert(all.end(), c.groups.begin(), c.groups.end());
    EXPECT_EQ(readDxfInto(id, dxfText(all), KvDb::kDwgAC1018), eOk);
    EXPECT_EQ(ascii(open(id)->valueText()), c.value);
    EXPECT_EQ(open(id)->schema(), c.schema);
  }
}

TEST_F(DictionaryVar, ReleaseTwelveDxfHasNoVariable) {
  const KvDbObjectId id = withText("5");
  const std::string text = writeDxf(id, KvDb::kDwgAC1009);
  EXPECT_EQ(text.find("DictionaryVariables"), std::string::npos);
  EXPECT_EQ(text.find("\n5\n"), std::string::npos);
}

TEST_F(DictionaryVar, UndoRestoresTheText) {
  const KvDbObjectId id = addVariable(KvString(u"U"), KvString(u"before"));
  database->startUndoStep();
  open(id, KvDb::openForWriting)->writeInt(42);
  EXPECT_EQ(open(id)->valueText(), KvString(u"42"));
  database->undo();
  EXPECT_EQ(open(id)->valueText(), KvString(u"before"));
}

}  // namespace

}  // namespace kvdbdictionaryvartest
