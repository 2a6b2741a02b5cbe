#include "KvSysVarTranslators.h"

#include <optional>
#include <variant>

#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLoadedCore.h"
#include "KvDbSymbolTables.h"
#include "KvResBuf.h"
#include "KvSysVarInfo.h"
#include "KvSysvarErrors.h"

namespace kvsysvartranslatorstest {

namespace {

using Translator = void (*)(KvDbDatabase*, KvResBuf*, int);
using Value = std::variant<bool, int16_t, int8_t, KvString>;

KvResBufPtr bufferOf(int32_t code, const Value& value) {
  KvResBufPtr b = KvResBuf::create(code);
  if (const bool* v = std::get_if<bool>(&value)) b->storeBool(*v);
  if (const int16_t* v = std::get_if<int16_t>(&value)) b->storeInt16(*v);
  if (const int8_t* v = std::get_if<int8_t>(&value)) b->storeInt8(*v);
  if (const KvString* v = std::get_if<KvString>(&value)) b->storeString(*v);
  return b;
}

void expectHolds(const KvResBuf& b, const Value& value) {
  if (const bool* v = std::get_if<bool>(&value)) {
    EXPECT_EQ(b.boolValue(), *v);
  } else if (const int16_t* i16 = std::get_if<int16_t>(&value)) {
    EXPECT_EQ(b.int16Value(), *i16);
  } else if (const int8_t* i8 = std::get_if<int8_t>(&value)) {
    EXPECT_EQ(int8_t(b.int8Value()), *i8);
  } else {
    EXPECT_EQ(b.stringValue(), std::get<KvString>(value));
  }
}

using SysVarTranslators = KvDbLoadedCore;

}  // namespace

TEST_F(SysVarTranslators, ValueTranslatorsRewriteCodeAndValue) {
  const struct {
    const char* what;
    Translator translate;
    int direction;
    int32_t code;
    Value in;
    int32_t expectedCode;
    Value expected;
  } cases[] = {
      {"bool 1 to stored", kvdbSysVarBoolTranslator, kSysVarToStored, 5003, int16_t(1), 290, true},
      {"bool 0 to stored", kvdbSysVarBoolTranslator, kSysVarToStored, 5003, int16_t(0), 290, false},
      {"bool true shown", kvdbSysVarBoolTranslator, kSysVarToShown, 290, true, 5003, int16_t(1)},
      {"bool false shown", kvdbSysVarBoolTranslator, kSysVarToShown, 290, false, 5003, int16_t(0)},
      // Any direction other than 1 is towards the shown form.
      {"bool direction 7", kvdbSysVarBoolTranslator, 7, 290, true, 5003, int16_t(1)},
      {"int8 300 to stored", kvdbSysVarInt8Translator, kSysVarToStored, 5003, int16_t(300), 280,
       int8_t(44)},
      {"int8 -1 to stored", kvdbSysVarInt8Translator, kSysVarToStored, 5003, int16_t(-1), 280,
       int8_t(-1)},
      {"int8 44 shown", kvdbSysVarInt8Translator, kSysVarToShown, 280, int8_t(44), 5003,
       int16_t(44)},
      {"int8 high byte shown unsigned", kvdbSysVarInt8Translator, kSysVarToShown, 280, int8_t(-1),
       5003, int16_t(255)},
      {"code page 30 shown", kvdbSysVarCodePageTranslator, kSysVarToShown, 5003, int16_t(30), 5005,
       KvString(u"ANSI_1252")},
      {"code page 0 shown", kvdbSysVarCodePageTranslator, kSysVarToShown, 5003, int16_t(0), 5005,
       KvString(u"UNDEFINED")},
      {"code page name to stored", kvdbSysVarCodePageTranslator, kSysVarToStored, 5005,
       KvString(u"ANSI_1252"), 5003, int16_t(30)},
      {"code page name in lower case", kvdbSysVarCodePageTranslator, kSysVarToStored, 5005,
       KvString(u"ansi_1252"), 5003, int16_t(30)},
      {"unknown code page name", kvdbSysVarCodePageTranslator, kSysVarToStored, 5005,
       KvString(u"klingon"), 5003, int16_t(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvResBufPtr b = bufferOf(c.code, c.in);
    c.translate(database.get(), b.get(), c.direction);
    EXPECT_EQ(b->groupCode(), c.expectedCode);
    expectHolds(*b, c.expected);
  }
}

TEST_F(SysVarTranslators, ShownValuesComeBackToTheSameStoredValue) {
  const struct {
    Translator translate;
    int32_t code;
    Value stored;
  } cases[] = {
      {kvdbSysVarBoolTranslator, 290, true},
      {kvdbSysVarBoolTranslator, 290, false},
      {kvdbSysVarInt8Translator, 280, int8_t(-56)},
      {kvdbSysVarInt8Translator, 280, int8_t(3)},
      {kvdbSysVarCodePageTranslator, 5003, int16_t(30)},
      {kvdbSysVarCodePageTranslator, 5003, int16_t(45)},
      {kvdbSysVarCodePageTranslator, 5003, int16_t(1)},
  };
  for (const auto& c : cases) {
    const KvResBufPtr b = bufferOf(c.code, c.stored);
    c.translate(nullptr, b.get(), kSysVarToShown);
    c.translate(nullptr, b.get(), kSysVarToStored);
    EXPECT_EQ(b->groupCode(), c.code);
    expectHolds(*b, c.stored);
  }
}

TEST_F(SysVarTranslators, RefusedValuesRaiseTheirErrors) {
  const struct {
    const char* what;
    Translator translate;
    int direction;
    int32_t code;
    Value in;
    KvResult error;
  } cases[] = {
      {"bool 2", kvdbSysVarBoolTranslator, kSysVarToStored, 5003, int16_t(2), eInvalidInput},
      {"bool -1", kvdbSysVarBoolTranslator, kSysVarToStored, 5003, int16_t(-1), eInvalidInput},
      {"bool from text", kvdbSysVarBoolTranslator, kSysVarToStored, 5005, KvString(u"1"),
       eInvalidResBuf},
      {"bool shown from text", kvdbSysVarBoolTranslator, kSysVarToShown, 5005, KvString(u"1"),
       eInvalidResBuf},
      {"int8 from text", kvdbSysVarInt8Translator, kSysVarToStored, 5005, KvString(u"1"),
       eInvalidResBuf},
      {"code page past the table", kvdbSysVarCodePageTranslator, kSysVarToShown, 5003, int16_t(46),
       eInvalidInput},
      {"negative code page", kvdbSysVarCodePageTranslator, kSysVarToShown, 5003, int16_t(-1),
       eInvalidInput},
      {"code page from a number", kvdbSysVarCodePageTranslator, kSysVarToStored, 5003, int16_t(30),
       eInvalidResBuf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvResBufPtr b = bufferOf(c.code, c.in);
    EXPECT_EQ(errorRaisedBy([&] { c.translate(database.get(), b.get(), c.direction); }), c.error);
  }
  for (Translator t :
       {kvdbSysVarBoolTranslator, kvdbSysVarInt8Translator, kvdbSysVarCodePageTranslator})
    EXPECT_EQ(errorRaisedBy([&] { t(database.get(), nullptr, kSysVarToShown); }), eInvalidInput);
}

TEST_F(SysVarTranslators, BoolOutOfRangeNamesTheTwoAcceptedValues) {
  const KvResBufPtr b = bufferOf(5003, int16_t(2));
  try {
    kvdbSysVarBoolTranslator(nullptr, b.get(), kSysVarToStored);
    FAIL() << "2 was accepted";
  } catch (const KvError& e) {
    EXPECT_EQ(e.description(), KvString(u"Requires 0 or 1 only."));
    const auto* context = dynamic_cast<const KvInvalidSysvarValueErrCtx*>(e.context().get());
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->name().isEmpty());
  }
}

TEST_F(SysVarTranslators, TransparencyTextFollowsTheMethod) {
  const struct {
    uint32_t packed;
    const char16_t* text;
  } cases[] = {
      {0x00000000, u"ByLayer"}, {0x000000FF, u"ByLayer"}, {0x01000000, u"ByBlock"},
      {0x020000FF, u"0"},       {0x02000000, u"100"},     {0x02000033, u"80"},
      {0x0200007F, u"50"},  // 49.8 rounds to 50
      {0x02000080, u"50"},  // 50.2 rounds to 50
      {0x020000E6, u"10"},      {0x03000000, u"."},       {0x04000000, u""},
      {0xFF000000, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.packed);
    const KvResBufPtr b = bufferOf(5003, int16_t(7));
    kvdbSysVarTransparencyText(KvCmTransparency(c.packed), b.get());
    EXPECT_EQ(b->groupCode(), KvResBufCode::kString);
    EXPECT_EQ(b->stringValue(), KvString(c.text));
  }
}

TEST_F(SysVarTranslators, StyleNamesAndIdsOfAStyleDictionary) {
  const KvDbObjectId styles = addDictionary();
  const KvDbObjectId standard = storeNew(styles, u"Standard");
  const KvDbObjectId fancy = storeNew(styles, u"Fancy");
  const KvDbObjectId elsewhere = storeNew(addDictionary(), u"Standard");
  const KvDbObjectId empty = addDictionary();

  const struct {
    const char* what;
    KvDbObjectId container;
    const char16_t* name;
    const char16_t* defaultName;
    KvDbObjectId id;
  } toStored[] = {
      {"held name", styles, u"Fancy", nullptr, fancy},
      {"held name in another case", styles, u"fANCY", nullptr, fancy},
      {"held default name", styles, u"standard", u"Standard", standard},
      {"empty name", styles, u"", nullptr, KvDbObjectId()},
      {"missing default name", empty, u"Standard", u"Standard", KvDbObjectId()},
  };
  for (const auto& c : toStored) {
    SCOPED_TRACE(c.what);
    const KvResBufPtr b = bufferOf(5005, KvString(c.name));
    kvdbTranslateStyleValue(c.container, b.get(), kSysVarToStored, c.defaultName);
    EXPECT_EQ(b->groupCode(), 330);
    EXPECT_EQ(b->objectIdValue(database.get()), c.id);
  }

  const struct {
    const char* what;
    KvDbObjectId container;
    const char16_t* name;
    const char16_t* defaultName;
  } refused[] = {
      {"unknown name", styles, u"Plain", u"Standard"},
      {"default name in another case", empty, u"standard", u"Standard"},
      {"default name without default", empty, u"Standard", nullptr},
      {"empty default name", empty, u"X", u""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const KvResBufPtr b = bufferOf(5005, KvString(c.name));
    EXPECT_EQ(errorRaisedBy([&] {
                kvdbTranslateStyleValue(c.container, b.get(), kSysVarToStored, c.defaultName);
              }),
              eInvalidInput);
  }

  const struct {
    const char* what;
    KvDbObjectId container;
    KvDbObjectId id;
    const char16_t* defaultName;
    const char16_t* shown;
  } toShown[] = {
      {"held id", styles, fancy, u"Standard", u"Fancy"},
      {"null id with default", styles, KvDbObjectId(), u"Standard", u"Standard"},
      {"null id without default", styles, KvDbObjectId(), nullptr, u""},
      {"id of another dictionary", styles, elsewhere, nullptr, u""},
      {"id of another dictionary with default", styles, elsewhere, u"Metric50", u"Metric50"},
  };
  for (const auto& c : toShown) {
    SCOPED_TRACE(c.what);
    const KvResBufPtr b = KvResBuf::createWithObjectId(330, c.id);
    kvdbTranslateStyleValue(c.container, b.get(), kSysVarToShown, c.defaultName);
    EXPECT_EQ(b->groupCode(), KvResBufCode::kString);
    EXPECT_EQ(b->stringValue(), KvString(c.shown));
  }
}

TEST_F(SysVarTranslators, StyleContainerMustBeADictionary) {
  const KvDbObjectId notADictionary = database->addObject(KvDbTestObject::create().get());
  const KvResBufPtr b = bufferOf(5005, KvString(u"Standard"));
  EXPECT_EQ(errorRaisedBy([&] {
              kvdbTranslateStyleValue(notADictionary, b.get(), kSysVarToStored, u"Standard");
            }),
            eNotThatKindOfClass);
  EXPECT_NE(errorRaisedBy([&] {
              kvdbTranslateStyleValue(KvDbObjectId(), b.get(), kSysVarToStored, nullptr);
            }),
            eOk);
  // An erased container is still read.
  const KvDbObjectId styles = addDictionary();
  database->startUndoStep();  // keeps the erased object in memory
  const KvDbObjectId fancy = storeNew(styles, u"Fancy");
  ASSERT_EQ(styles.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  const KvResBufPtr shown = KvResBuf::createWithObjectId(330, fancy);
  kvdbTranslateStyleValue(styles, shown.get(), kSysVarToShown, nullptr);
  EXPECT_EQ(shown->stringValue(), KvString(u"Fancy"));
}

// A drawing with a layer table ("0", "Walls" and the erased "Gone") and a block table
// ("_ArchTick", "__Twice", "_", "Dot").
class NamedRecords : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
    ids.layerTable = database->addObject(KvDbLayerTable::createInstance().get());
    ids.blockTable = database->addObject(KvDbBlockTable::createInstance().get());
    ids.ucsTable = database->addObject(KvDbUCSTable::createInstance().get());
    layer0 = addNamed(ids.layerTable, KvDbLayerTableRecord::createInstance(), u"0");
    walls = addNamed(ids.layerTable, KvDbLayerTableRecord::createInstance(), u"Walls");
    database->startUndoStep();  // keeps the erased record in memory
    const KvDbObjectId gone =
        addNamed(ids.layerTable, KvDbLayerTableRecord::createInstance(), u"Gone");
    EXPECT_EQ(gone.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    archTick = addNamed(ids.blockTable, KvDbBlockTableRecord::createInstance(), u"_ArchTick");
    twice = addNamed(ids.blockTable, KvDbBlockTableRecord::createInstance(), u"__Twice");
    underscore = addNamed(ids.blockTable, KvDbBlockTableRecord::createInstance(), u"_");
    dot = addNamed(ids.blockTable, KvDbBlockTableRecord::createInstance(), u"Dot");
  }
  template <class Record>
  KvDbObjectId addNamed(KvDbObjectId table, const KvSmartPtr<Record>& record, const KvChar* name) {
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }
  KvDbObjectId layer0, walls, archTick, twice, underscore, dot;
};

TEST_F(NamedRecords, RecordNamesAndIdsThroughTheirTables) {
  const struct {
    const char* what;
    Translator translate;
    const char16_t* typed;
    KvDbObjectId stored;
    const char16_t* shownBack;
  } cases[] = {
      {"CLAYER 0", kvdbSysVarLayerTranslator, u"0", layer0, u"0"},
      {"CLAYER in another case", kvdbSysVarLayerTranslator, u"WALLS", walls, u"Walls"},
      {"DIMBLK dot", kvdbSysVarArrowBlockTranslator, u".", KvDbObjectId(), u"."},
      {"DIMBLK full name", kvdbSysVarArrowBlockTranslator, u"_ArchTick", archTick, u"ArchTick"},
      // The name as it is shown comes back to the same block.
      {"DIMBLK shown name", kvdbSysVarArrowBlockTranslator, u"ArchTick", archTick, u"ArchTick"},
      {"DIMBLK two underscores", kvdbSysVarArrowBlockTranslator, u"__Twice", twice, u"__Twice"},
      {"DIMBLK one character", kvdbSysVarArrowBlockTranslator, u"_", underscore, u"_"},
      {"DIMBLK plain name", kvdbSysVarArrowBlockTranslator, u"Dot", dot, u"Dot"},
      {"UCSBASE world", kvdbSysVarUcsTranslator, u".", KvDbObjectId(), u"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvResBufPtr b = bufferOf(5005, KvString(c.typed));
    c.translate(database.get(), b.get(), kSysVarToStored);
    EXPECT_EQ(b->groupCode(), 330);
    EXPECT_EQ(b->objectIdValue(database.get()), c.stored);
    c.translate(database.get(), b.get(), kSysVarToShown);
    EXPECT_EQ(b->groupCode(), KvResBufCode::kString);
    EXPECT_EQ(b->stringValue(), KvString(c.shownBack));
  }

  const struct {
    const char* what;
    Translator translate;
    const char16_t* typed;
  } refused[] = {
      {"CLAYER unknown", kvdbSysVarLayerTranslator, u"Roof"},
      {"CLAYER erased", kvdbSysVarLayerTranslator, u"Gone"},
      {"CLAYER dot", kvdbSysVarLayerTranslator, u"."},
      {"DIMBLK empty", kvdbSysVarArrowBlockTranslator, u""},
      // Only "." stands for the world UCS.
      {"UCSBASE empty", kvdbSysVarUcsTranslator, u""},
      {"DIMBLK unknown", kvdbSysVarArrowBlockTranslator, u"Oblique"},
      // Only one underscore is ever dropped, so only one is put back.
      {"DIMBLK one of two underscores", kvdbSysVarArrowBlockTranslator, u"_Twice"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const KvResBufPtr b = bufferOf(5005, KvString(c.typed));
    EXPECT_EQ(errorRaisedBy([&] { c.translate(database.get(), b.get(), kSysVarToStored); }),
              eInvalidInput);
  }
  const KvResBufPtr b = bufferOf(5005, KvString(u"0"));
  EXPECT_EQ(errorRaisedBy([&] { kvdbSysVarLayerTranslator(nullptr, b.get(), kSysVarToStored); }),
            eNoDatabase);
}

TEST_F(SysVarTranslators, StyleVariablesUseTheirDictionaryAndDefaultName) {
  database->databaseImpl()->header_.ids.namedObjectsDictionary = addDictionary();
  // No "Standard" entry yet: the default name stands for the null id, in its exact spelling only.
  const KvResBufPtr b = bufferOf(5005, KvString(u"Standard"));
  kvdbSysVarTableStyleTranslator(database.get(), b.get(), kSysVarToStored);
  EXPECT_EQ(b->groupCode(), 330);
  EXPECT_TRUE(b->objectIdValue(database.get()).isNull());
  kvdbSysVarTableStyleTranslator(database.get(), b.get(), kSysVarToShown);
  EXPECT_EQ(b->stringValue(), KvString(u"Standard"));
  const KvResBufPtr lower = bufferOf(5005, KvString(u"standard"));
  EXPECT_EQ(errorRaisedBy([&] {
              kvdbSysVarTableStyleTranslator(database.get(), lower.get(), kSysVarToStored);
            }),
            eInvalidInput);
  // With the entry, any case finds it.
  const KvDbObjectId standard = storeNew(database->tableStyleDictionaryId(false), u"Standard");
  kvdbSysVarTableStyleTranslator(database.get(), lower.get(), kSysVarToStored);
  EXPECT_EQ(lower->objectIdValue(database.get()), standard);

  const struct {
    const char* what;
    Translator translate;
    int32_t measurement;
    const char16_t* shown;
  } nullShown[] = {
      {"CMATERIAL", kvdbSysVarMaterialTranslator, 0, u""},
      {"DRAGVS", kvdbSysVarVisualStyleTranslator, 0, u""},
      {"CMLEADERSTYLE", kvdbSysVarMLeaderStyleTranslator, 0, u"Standard"},
      {"CVIEWDETAILSTYLE imperial", kvdbSysVarDetailViewStyleTranslator, 0, u"Imperial24"},
      {"CVIEWDETAILSTYLE metric", kvdbSysVarDetailViewStyleTranslator, 1, u"Metric50"},
      {"CVIEWSECTIONSTYLE metric", kvdbSysVarSectionViewStyleTranslator, 1, u"Metric50"},
  };
  for (const auto& c : nullShown) {
    SCOPED_TRACE(c.what);
    database->databaseImpl()->header_.vars.MEASUREMENT = c.measurement;
    const KvResBufPtr id = KvResBuf::createWithObjectId(330, KvDbObjectId());
    c.translate(database.get(), id.get(), kSysVarToShown);
    EXPECT_EQ(id->stringValue(), KvString(c.shown));
  }
  // An empty material name is the null id.
  const KvResBufPtr none = bufferOf(5005, KvString());
  kvdbSysVarMaterialTranslator(database.get(), none.get(), kSysVarToStored);
  EXPECT_TRUE(none->objectIdValue(database.get()).isNull());
  // A multiline style name that does not exist is the null id, without an error.
  const KvResBufPtr mline = bufferOf(5005, KvString(u"Nowhere"));
  kvdbSysVarMlineStyleTranslator(database.get(), mline.get(), kSysVarToStored);
  EXPECT_EQ(mline->groupCode(), 330);
  EXPECT_TRUE(mline->objectIdValue(database.get()).isNull());
}

TEST_F(SysVarTranslators, DecimalSeparatorIsExactlyOneCharacter) {
  const struct {
    const char16_t* typed;
    int16_t code;  // 0: refused
  } cases[] = {
      {u",", 44}, {u".", 46},  {u"\\U+00B7", 0xB7}, {u"", 0},
      {u".,", 0}, {u"%%c", 0}, {u"\\U+00B7x", 0},   {u"\\U+00", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.typed).toAnsi());
    const KvResBufPtr b = bufferOf(5005, KvString(c.typed));
    if (c.code == 0) {
      EXPECT_EQ(errorRaisedBy([&] {
                  kvdbSysVarDecimalSeparatorTranslator(database.get(), b.get(), kSysVarToStored);
                }),
                eInvalidInput);
      continue;
    }
    kvdbSysVarDecimalSeparatorTranslator(database.get(), b.get(), kSysVarToStored);
    EXPECT_EQ(b->groupCode(), KvResBufCode::kInt16);
    EXPECT_EQ(b->int16Value(), c.code);
    kvdbSysVarDecimalSeparatorTranslator(database.get(), b.get(), kSysVarToShown);
    EXPECT_EQ(b->groupCode(), KvResBufCode::kString);
    EXPECT_EQ(b->stringValue().length(), 1);
    EXPECT_EQ(b->stringValue()[0], KvChar(c.code));
  }
}

TEST_F(SysVarTranslators, ColoursBetweenTextAndColour) {
  const KvResBufPtr b = bufferOf(5005, KvString(u"bylayer"));
  kvdbSysVarColorTranslator(database.get(), b.get(), kSysVarToStored);
  EXPECT_EQ(b->groupCode(), KvResBufCode::kColor);
  EXPECT_TRUE(b->colorValue().followsLayer());
  kvdbSysVarColorTranslator(database.get(), b.get(), kSysVarToShown);
  EXPECT_EQ(b->stringValue(), KvString(u"BYLAYER"));
  const KvResBufPtr bad = bufferOf(5005, KvString(u"mauve-ish"));
  EXPECT_EQ(
      errorRaisedBy([&] { kvdbSysVarColorTranslator(database.get(), bad.get(), kSysVarToStored); }),
      eInvalidInput);
}

}  // namespace kvsysvartranslatorstest
