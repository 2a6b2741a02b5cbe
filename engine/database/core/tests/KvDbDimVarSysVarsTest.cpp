#include "KvDbDimVarSysVars.h"

#include <functional>
#include <string>
#include <type_traits>

#include "KvCmColor.h"
#include "KvDbLoadedCore.h"
#include "KvResBuf.h"
#include "KvSysVarInfo.h"
#include "KvSysVarTranslators.h"
#include "KvSysvarErrors.h"
#include "KvTestSupport.h"

namespace kvdbdimvarsysvarstest {

namespace {

using DimVarCallbacks = KvDbLoadedCore;

// The callbacks go into the system-variable dictionary's entries as they are.
static_assert(std::is_same_v<decltype(&kvdbSysVarSetDIMSCALE), KvSysVarSetterFn>);
static_assert(std::is_same_v<decltype(&kvdbSysVarSetDIMADECChecked), KvSysVarSetterFn>);

KvResBufPtr colorBuffer(const KvCmColor& color) {
  KvResBufPtr b = KvResBuf::create(KvResBufCode::kColor);
  b->storeColor(color);
  return b;
}

}  // namespace

TEST_F(DimVarCallbacks, EachReadsTheBufferInItsVariablesKind) {
  KvCmColor rgb;
  rgb.assignRgb(7, 8, 9);
  rgb.assignNames(KvString(u"Mine"), KvString());
  const struct {
    std::string what;
    std::function<void()> set;
    std::function<bool()> holds;
  } cases[] = {
      {"real",
       [&] { kvdbSysVarSetDIMSCALE(database.get(), KvResBuf::createWithReal(40, 2.5).get()); },
       [&] { return database->fetchDIMSCALE() == 2.5; }},
      {"int16",
       [&] { kvdbSysVarSetDIMTAD(database.get(), KvResBuf::createWithInt16(70, 3).get()); },
       [&] { return database->fetchDIMTAD() == 3; }},
      {"negative lineweight",
       [&] { kvdbSysVarSetDIMLWD(database.get(), KvResBuf::createWithInt16(70, -3).get()); },
       [&] { return database->fetchDIMLWD() == -3; }},
      {"wide lineweight",
       [&] { kvdbSysVarSetDIMLWE(database.get(), KvResBuf::createWithInt16(70, 211).get()); },
       [&] { return database->fetchDIMLWE() == 211; }},
      {"flag",
       [&] { kvdbSysVarSetDIMSAH(database.get(), KvResBuf::createWithBool(290, true).get()); },
       [&] { return database->fetchDIMSAH() == 1; }},
      {"int8",
       [&] { kvdbSysVarSetDIMZIN(database.get(), KvResBuf::createWithInt8(280, 12).get()); },
       [&] { return database->fetchDIMZIN() == 12; }},
      {"text",
       [&] { kvdbSysVarSetDIMPOST(database.get(), KvResBuf::createWithString(1, u"<> mm").get()); },
       [&] { return database->fetchDIMPOST() == KvString(u"<> mm"); }},
      {"whole colour", [&] { kvdbSysVarSetDIMCLRD(database.get(), colorBuffer(rgb).get()); },
       [&] { return database->fetchDIMCLRD() == rgb; }},
      {"colour index",
       [&] { kvdbSysVarSetDIMCLRE(database.get(), KvResBuf::createWithInt16(62, 3).get()); },
       [&] {
         return database->fetchDIMCLRE().isIndexed() && database->fetchDIMCLRE().indexValue() == 3;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    EXPECT_TRUE(c.holds());
  }
}

TEST_F(DimVarCallbacks, BadBuffersAndRefusedValuesRaise) {
  EXPECT_EQ(errorRaisedBy([&] {
              kvdbSysVarSetDIMSCALE(database.get(), KvResBuf::createWithString(1, u"2").get());
            }),
            eInvalidResBuf);
  EXPECT_EQ(errorRaisedBy([&] { kvdbSysVarSetDIMSCALE(database.get(), nullptr); }), eInvalidResBuf);
  EXPECT_EQ(errorRaisedBy([&] {
              kvdbSysVarSetDIMCLRD(database.get(), KvResBuf::createWithReal(40, 1.0).get());
            }),
            eInvalidResBuf);
  // A colour index outside 0 to 257 is refused, not taken as ByBlock.
  const KvCmColor before = database->fetchDIMCLRT();
  EXPECT_EQ(errorRaisedBy([&] {
              kvdbSysVarSetDIMCLRT(database.get(), KvResBuf::createWithInt16(62, 300).get());
            }),
            eInvalidInput);
  EXPECT_EQ(database->fetchDIMCLRT(), before);
  EXPECT_EQ(errorRaisedBy([&] {
              kvdbSysVarSetDIMTAD(database.get(), KvResBuf::createWithInt16(70, 5).get());
            }),
            eInvalidInput);
  EXPECT_EQ(database->fetchDIMSCALE(), 1.0);
  EXPECT_EQ(database->fetchDIMTAD(), 0);
  // No database: nothing to set, and nothing read.
  EXPECT_EQ(errorRaisedBy([&] { kvdbSysVarSetDIMSCALE(nullptr, nullptr); }), eOk);
  EXPECT_EQ(errorRaisedBy([&] { kvdbSysVarSetDIMADECChecked(nullptr, nullptr); }), eOk);
}

// Through the dictionary entry by name: -1 stands for the current DIMDEC, 0 to 8 are taken as
// they are, and a value outside -1 to 8 is refused naming "dimadec" with DIMADEC unchanged.
TEST_F(DimVarCallbacks, CheckedDimadecTakesMinusOneAsTheCurrentDimdec) {
  const KvSysVarInfoPtr entry = kvdbLookupSysVar(KvString(u"DIMADEC"));
  ASSERT_NE(entry.get(), nullptr);
  ASSERT_NE(entry->setter, nullptr);
  const struct {
    int16_t dimdec;
    int16_t given;
    int16_t expected;  // -100: refused
  } cases[] = {
      {3, -1, 3}, {6, -1, 6}, {3, 0, 0}, {3, 8, 8}, {0, 5, 5},
      {3, 9, -100}, {3, -2, -100}, {3, 32767, -100}, {3, -32768, -100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dimdec) + " " + std::to_string(c.given));
    database->assignDIMDEC(c.dimdec);
    database->assignDIMADEC(2);
    try {
      entry->setter(database.get(), KvResBuf::createWithInt16(70, c.given).get());
      EXPECT_EQ(database->fetchDIMADEC(), c.expected);
    } catch (const KvError& e) {
      EXPECT_EQ(c.expected, -100) << "refused";
      EXPECT_EQ(e.description(), KvString(u"Requires an integer between -1 and 8."));
      const auto* context = dynamic_cast<const KvInvalidSysvarValueErrCtx*>(e.context().get());
      ASSERT_NE(context, nullptr);
      EXPECT_EQ(context->name(), KvString(u"dimadec"));
      EXPECT_EQ(database->fetchDIMADEC(), 2);
    }
    EXPECT_EQ(database->fetchDIMDEC(), c.dimdec);
  }
}

TEST_F(DimVarCallbacks, EveryDimensionVariableHasAnEntryByName) {
  // Type code of the stored form and the translator by kind.
  const struct {
    const char16_t* name;
    int32_t code;
    KvSysVarTranslatorFn translator;
  } cases[] = {
      {u"DIMSCALE", KvResBufCode::kReal, nullptr},
      {u"DIMJOGANG", 5008, nullptr},
      {u"DIMALT", 290, kvdbSysVarBoolTranslator},
      {u"DIMZIN", 280, kvdbSysVarInt8Translator},
      {u"DIMTAD", KvResBufCode::kInt16, nullptr},
      {u"DIMLWD", KvResBufCode::kInt16, nullptr},
      {u"DIMDSEP", KvResBufCode::kInt16, kvdbSysVarDecimalSeparatorTranslator},
      {u"DIMPOST", KvResBufCode::kString, nullptr},
      {u"DIMCLRD", KvResBufCode::kColor, kvdbSysVarColorTranslator},
      {u"DIMBLK", 330, kvdbSysVarArrowBlockTranslator},
      {u"DIMLDRBLK", 330, kvdbSysVarArrowBlockTranslator},
      {u"DIMTXSTY", 330, kvdbSysVarTextStyleTranslator},
      {u"DIMLTEX2", 330, kvdbSysVarLinetypeTranslator},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    const KvSysVarInfoPtr entry = kvdbLookupSysVar(KvString(c.name));
    ASSERT_NE(entry.get(), nullptr);
    ASSERT_NE(entry->setter, nullptr);
    EXPECT_EQ(entry->translator, c.translator);
    EXPECT_EQ(entry->getter(nullptr).get(), nullptr);
    const KvResBufPtr value = entry->getter(database.get());
    ASSERT_NE(value.get(), nullptr);
    EXPECT_EQ(value->groupCode(), c.code);
  }
  EXPECT_EQ(kvdbLookupSysVar(KvString(u"DIMADEC"))->setter, kvdbSysVarSetDIMADECChecked);

  // Set by name and read back: the angle in radians, a negative lineweight, no arrow block.
  const auto set = [&](const char16_t* name, const KvResBufPtr& value) {
    kvdbLookupSysVar(KvString(name))->setter(database.get(), value.get());
    return kvdbLookupSysVar(KvString(name))->getter(database.get());
  };
  EXPECT_EQ(set(u"DIMJOGANG", KvResBuf::createWithReal(5008, 0.5))->doubleValue(), 0.5);
  EXPECT_EQ(set(u"DIMLWD", KvResBuf::createWithInt16(KvResBufCode::kInt16, -3))->int16Value(), -3);
  EXPECT_EQ(database->fetchDIMLWD(), -3);
  EXPECT_EQ(set(u"DIMDEC", KvResBuf::createWithBool(290, true))->int16Value(), 1);
  const KvResBufPtr noBlock = KvResBuf::create(330);
  noBlock->storeHandle(KvDbHandle());
  EXPECT_TRUE(set(u"DIMBLK", noBlock)->objectIdValue(database.get()).isNull());
  EXPECT_TRUE(database->fetchDIMBLK().isNull());
}

}  // namespace kvdbdimvarsysvarstest
