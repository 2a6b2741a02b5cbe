// The multiline style: the standard style of new drawings and CMLSTYLE, names and their repair,
// element order and the audit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbEnsureDefaults.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbMlineStyleTestSupport.h"
#include "KvDbStandardMlineStyle.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdbmlinestyletest {

namespace {

using MlineStyle = KvDbMlineStyleTest;

std::vector<double> offsetsOf(const KvDbMlineStyle& style) {
  std::vector<double> offsets;
  for (const KvDbMlineStyleElement& e : style.mlineStyleImpl()->elements)
    offsets.push_back(e.offset);
  return offsets;
}

KvResult resultOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

TEST_F(MlineStyle, NewDrawingsHoldTheStandardStyleAtItsHandleAndMakeItCurrent) {
  for (int32_t measurement : {0, 1}) {
    const KvSmartPtr<KvDbDatabase> db = newDrawing(measurement);
    const KvDbObjectId styles = stylesOf(db.get());
    ASSERT_FALSE(styles.isNull());
    EXPECT_EQ(styles.handle().value(), 0x17u);
    const KvDbObjectId standard = openDictionary(styles)->idFor(KvString(u"Standard"));
    ASSERT_FALSE(standard.isNull());
    EXPECT_EQ(standard.handle().value(), 0x18u);
    EXPECT_EQ(db->fetchCMLSTYLE(), standard);
    const KvDbMlineStylePtr style = openStyle(standard);
    EXPECT_EQ(style->ownerObjectId(), styles);
    EXPECT_EQ(style->fetchName(), KvString(u"Standard"));
    EXPECT_EQ(offsetsOf(*style), (std::vector<double>{0.5, -0.5}));
    for (const KvDbMlineStyleElement& e : style->mlineStyleImpl()->elements) {
      EXPECT_TRUE(e.color.followsLayer());
      EXPECT_EQ(e.linetype, db->byLayerLinetypeId());
    }
    EXPECT_TRUE(style->fetchFillColor().followsLayer());
    EXPECT_DOUBLE_EQ(style->fetchStartAngle(), 1.5707963267948966);
    EXPECT_DOUBLE_EQ(style->fetchEndAngle(), 1.5707963267948966);
    EXPECT_EQ(style->fetchFlags(), 0);
    EXPECT_TRUE(style->fetchDescription().isEmpty());
    // The ensured defaults find nothing to repair.
    KvMlineStyleAudit audit(true);
    kvdbEnsureDefaultContents(db->databaseImpl(), &audit, true);
    EXPECT_EQ(audit.findings, std::vector<std::string>());
  }
}

TEST_F(MlineStyle, MissingStandardStyleIsRecreatedByTheEnsuredDefaultsAndCurrentFollows) {
  const KvDbObjectId standard = database->fetchCMLSTYLE();
  openStyle(standard, KvDb::openForWriting)->setErased(true);
  {
    KvMlineStyleAudit looking(false);
    kvdbEnsureDefaultContents(database->databaseImpl(), &looking, false);
    EXPECT_EQ(looking.numErrors(), 1);
    EXPECT_TRUE(openDictionary(stylesOf(database.get()))->idFor(KvString(u"Standard")).isNull());
  }
  // Without audit information the current style is repaired here too.
  kvdbEnsureDefaultContents(database->databaseImpl(), nullptr, true);
  const KvDbObjectId made = openDictionary(stylesOf(database.get()))->idFor(KvString(u"Standard"));
  ASSERT_FALSE(made.isNull());
  EXPECT_NE(made, standard);
  EXPECT_EQ(openStyle(made)->elementCount(), 2);
  EXPECT_EQ(database->fetchCMLSTYLE(), made);
}

TEST_F(MlineStyle, CurrentStyleMustBeAnEntryAndItsCheckMakesTheDictionary) {
  const KvDbObjectId other = addStyle(database.get(), KvString(u"Other"), KvString(u"Other"));
  database->assignCMLSTYLE(other);
  EXPECT_EQ(database->fetchCMLSTYLE(), other);
  EXPECT_EQ(resultOf([&] { database->assignCMLSTYLE(KvDbObjectId()); }), eInvalidInput);
  EXPECT_EQ(resultOf([&] { database->assignCMLSTYLE(database->byLayerLinetypeId()); }),
            eInvalidInput);

  // A drawing without the dictionary gets it, with its "Standard" style, from the check, even
  // when the value is refused.
  const KvDbObjectId styles = stylesOf(database.get());
  openDictionary(database->namedObjectsDictionaryId(), KvDb::openForWriting)
      ->removeKey(KvString(u"ACAD_MLINESTYLE"));
  openDictionary(styles, KvDb::openForWriting)->setErased(true);
  EXPECT_EQ(resultOf([&] { database->assignCMLSTYLE(other); }), eInvalidInput);
  const KvDbObjectId made = database->mlineStyleDictionaryId(false);
  ASSERT_FALSE(made.isNull());
  EXPECT_NE(made, styles);
  const KvDbObjectId standard = openDictionary(made)->idFor(KvString(u"Standard"));
  ASSERT_FALSE(standard.isNull());
  database->assignCMLSTYLE(standard);
  EXPECT_EQ(openStyle(standard)->fetchName(), KvString(u"Standard"));
}

TEST_F(MlineStyle, HeaderAuditRepairsTheCurrentStyleWithStandard) {
  const KvDbObjectId standard = database->fetchCMLSTYLE();
  const KvDbObjectId other = addStyle(database.get(), KvString(u"Other"), KvString(u"Other"));
  database->assignCMLSTYLE(other);
  openStyle(other, KvDb::openForWriting)->setErased(true);
  KvMlineStyleAudit audit(true);
  database->auditObject(audit);
  EXPECT_EQ(database->fetchCMLSTYLE(), standard);
  bool reported = false;
  for (const std::string& f : audit.findings)
    reported = reported || f.find("CMLSTYLE") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST_F(MlineStyle, NamesOfThirtyTwoCharactersOrWithSpacesAreRefused) {
  const KvDbMlineStylePtr style = KvDbMlineStyle::createInstance();
  const struct {
    KvString name;
    KvResult result;
  } cases[] = {
      {KvString(u"Walls"), eOk},
      {KvString(u'x', 31), eOk},
      {KvString(u""), eOk},
      {KvString(u'x', 32), eInvalidInput},
      {KvString(u"Two words"), eInvalidInput},
      {KvString(u" Lead"), eInvalidInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toAnsi());
    style->putName(KvString(u"Before"));
    EXPECT_EQ(resultOf([&] { style->putName(c.name); }), c.result);
    EXPECT_EQ(style->fetchName(), c.result == eOk ? c.name : KvString(u"Before"));
  }
}

TEST_F(MlineStyle, ValidNamesAreCutTo31CharactersWithUnderscoresForSpaces) {
  const struct {
    KvString in;
    KvString out;
  } cases[] = {
      {KvString(u"Fine"), KvString(u"Fine")},
      {KvString(u" two  spaces "), KvString(u"_two__spaces_")},
      {KvString(u'a', 31), KvString(u'a', 31)},
      {KvString(u'a', 32), KvString(u'a', 31)},
      {KvString(u"A name of forty characters with  spaces!"),
       KvString(u"A_name_of_forty_characters_with")},
  };
  for (const auto& c : cases) {
    const KvString made = kvdbMakeValidMlineStyleName(c.in, kvCodePageSystem);
    EXPECT_EQ(made, c.out) << c.in.toAnsi();
    EXPECT_TRUE(KvDbMlineStyleImpl::isValidName(made));
  }
}

TEST_F(MlineStyle, ElementsInsertedByOffsetKeepDescendingOrderEqualOffsetsFirst) {
  const KvDbMlineStylePtr style = KvDbMlineStyle::createInstance();
  KvCmColor red, green;
  red.setIndexColor(1);
  green.setIndexColor(3);
  EXPECT_EQ(style->insertElementByOffset(-0.5, red, KvDbObjectId()), 0);
  EXPECT_EQ(style->insertElementByOffset(0.5, red, KvDbObjectId()), 0);
  EXPECT_EQ(style->insertElementByOffset(0.0, red, KvDbObjectId()), 1);
  EXPECT_EQ(style->insertElementByOffset(0.0, green, KvDbObjectId()), 1);
  EXPECT_EQ(style->insertElementByOffset(-7.0, red, KvDbObjectId()), 4);
  EXPECT_EQ(offsetsOf(*style), (std::vector<double>{0.5, 0.0, 0.0, -0.5, -7.0}));
  EXPECT_EQ(style->mlineStyleImpl()->elements[1].color, green);
  // Without ordering the element goes last.
  EXPECT_EQ(style->mlineStyleImpl()->insertElement(3.0, red, KvDbObjectId(), false), 5);
  EXPECT_EQ(style->elementCount(), 6);
}

TEST_F(MlineStyle, NameRepairPicksAFreeKeyAndMovesTheDictionaryEntry) {
  const KvString forty(u"A name of forty characters with  spaces!");
  const KvString cut(u"A_name_of_forty_characters_with");
  const KvString name29(u"Twenty nine characters long..");
  const KvString name30(u"Thirty characters long, really");
  ASSERT_EQ(name29.length(), 29);
  ASSERT_EQ(name30.length(), 30);
  const struct {
    KvString name;
    std::vector<KvString> taken;
    KvString repaired;
  } cases[] = {
      {forty, {}, cut},
      {forty, {cut}, KvString(u"A_name_of_forty_characters_wit0")},
      {forty,
       {cut, KvString(u"A_name_of_forty_characters_wit0")},
       KvString(u"A_name_of_forty_characters_wit1")},
      {name29,
       {KvString(u"Twenty_nine_characters_long..")},
       KvString(u"Twenty_nine_characters_long..0")},
      {name30,
       {KvString(u"Thirty_characters_long,_really")},
       KvString(u"Thirty_characters_long,_reall0")},
  };
  int serial = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repaired.toAnsi());
    const KvSmartPtr<KvDbDatabase> db = newDrawing(0);
    for (const KvString& key : c.taken)
      addStyle(db.get(), key, KvString(u"Taken"));
    const KvString key =
        KvString(u"Entry") + KvString(std::to_string(++serial).c_str(), KvCodePage(0));
    const KvDbObjectId id = addStyle(db.get(), key, c.name);
    KvMlineStyleAudit audit(true);
    const KvDbMlineStylePtr style = openStyle(id, KvDb::openForWriting);
    style->mlineStyleImpl()->repairName(style.get(), &audit);
    EXPECT_EQ(style->fetchName(), c.repaired);
    EXPECT_EQ(audit.numErrors(), 1);
    EXPECT_EQ(audit.numFixes(), 1);
    ASSERT_EQ(audit.findings.size(), 1u);
    EXPECT_NE(audit.findings[0].find("|MLineStyle name \"" + std::string(c.name.toAnsi()) +
                                     "\"|Invalid|Repaired"),
              std::string::npos)
        << audit.findings[0];
    const KvDbDictionaryPtr styles = openDictionary(stylesOf(db.get()));
    EXPECT_EQ(styles->idFor(c.repaired), id);
    EXPECT_FALSE(styles->hasKey(key));
  }
}

TEST_F(MlineStyle, NameRepairWithoutFixingOnlyReportsAndAValidNameIsLeftAlone) {
  const KvDbObjectId id = addStyle(database.get(), KvString(u"Key"), KvString(u"Bad name"));
  const KvDbMlineStylePtr style = openStyle(id, KvDb::openForWriting);
  KvMlineStyleAudit looking(false);
  style->mlineStyleImpl()->repairName(style.get(), &looking);
  EXPECT_EQ(looking.numErrors(), 1);
  EXPECT_EQ(looking.numFixes(), 0);
  EXPECT_EQ(style->fetchName(), KvString(u"Bad name"));
  // Without audit information the name is repaired silently.
  style->mlineStyleImpl()->repairName(style.get(), nullptr);
  EXPECT_EQ(style->fetchName(), KvString(u"Bad_name"));
  EXPECT_EQ(openDictionary(stylesOf(database.get()))->idFor(KvString(u"Bad_name")), id);
  KvMlineStyleAudit again(true);
  style->mlineStyleImpl()->repairName(style.get(), &again);
  EXPECT_EQ(again.numErrors(), 0);
}

TEST_F(MlineStyle, NameRepairRefusesAnOwnerThatIsNoDictionary) {
  const KvDbMlineStylePtr style = KvDbMlineStyle::createInstance();
  style->mlineStyleImpl()->name = KvString(u"Bad name");
  database->addObject(style.get(), database->layerTableId());
  EXPECT_EQ(resultOf([&] { style->mlineStyleImpl()->repairName(style.get(), nullptr); }),
            eNotThatKindOfClass);
}

// --- audit ---------------------------------------------------------------------------------

struct AuditCase {
  const char* what;
  std::function<void(KvDbMlineStyleImpl&, KvDbDatabase*)> damage;
  std::string finding;  // the report, after the object's description
  std::function<void(const KvDbMlineStyleImpl&, KvDbDatabase*)> fixed;
};

TEST_F(MlineStyle, AuditReportsEachDamageAndRepairsItOnlyWhenFixing) {
  const double pi = 3.141592653589793;
  const AuditCase cases[] = {
      {"start angle below 10 degrees",
       [&](KvDbMlineStyleImpl& s, KvDbDatabase*) { s.startAngle = 9.99 * pi / 180.0; },
       "|Start angle 9.99|Not 10.000000..170.000000 degrees|Set to 90.000000 degrees",
       [](const KvDbMlineStyleImpl& s, KvDbDatabase*) {
         EXPECT_DOUBLE_EQ(s.startAngle, 1.5707963267948966);
       }},
      {"end angle above 170 degrees",
       [&](KvDbMlineStyleImpl& s, KvDbDatabase*) { s.endAngle = 171.0 * pi / 180.0; },
       "|End angle 171|Not 10.000000..170.000000 degrees|Set to 90.000000 degrees",
       [](const KvDbMlineStyleImpl& s, KvDbDatabase*) {
         EXPECT_DOUBLE_EQ(s.endAngle, 1.5707963267948966);
       }},
      {"no elements", [](KvDbMlineStyleImpl& s, KvDbDatabase*) { s.elements.clear(); },
       "|Segments amount 0|Not 1..16|Set to 1",
       [](const KvDbMlineStyleImpl& s, KvDbDatabase* db) {
         ASSERT_EQ(s.elements.length(), 1);
         EXPECT_EQ(s.elements[0].offset, 0.0);
         EXPECT_TRUE(s.elements[0].color.followsLayer());
         EXPECT_EQ(s.elements[0].linetype, db->byLayerLinetypeId());
       }},
      {"element linetype that does not open",
       [](KvDbMlineStyleImpl& s, KvDbDatabase*) {
         s.elements.writableAt(1).linetype = KvDbObjectId();
       },
       "|Element(1) lineType Id (0)|Invalid|ByLayer",
       [](const KvDbMlineStyleImpl& s, KvDbDatabase* db) {
         EXPECT_EQ(s.elements[1].linetype, db->byLayerLinetypeId());
       }},
      {"invalid name", [](KvDbMlineStyleImpl& s, KvDbDatabase*) { s.name = KvString(u"A B"); },
       "|MLineStyle name \"A B\"|Invalid|Repaired",
       [](const KvDbMlineStyleImpl& s, KvDbDatabase*) { EXPECT_EQ(s.name, KvString(u"A_B")); }},
  };
  for (const AuditCase& c : cases) {
    for (bool fixing : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (fixing ? " fixing" : " looking"));
      const KvSmartPtr<KvDbDatabase> db = newDrawing(0);
      const KvDbObjectId id = addSample(db.get());
      std::string before;
      {
        const KvDbMlineStylePtr style = openStyle(id, KvDb::openForWriting);
        c.damage(*style->mlineStyleImpl(), db.get());
        before = kvdbObjectDescription(style.get()).toAnsi();
      }
      KvMlineStyleAudit audit(fixing);
      const KvDbMlineStylePtr style =
          openStyle(id, fixing ? KvDb::openForWriting : KvDb::openForReading);
      const KvDbMlineStyleImpl* held = style->mlineStyleImpl();
      const struct {
        KvString name;
        int32_t elements;
        double startAngle;
        KvCmColor fillColor;
      } copy{held->name, held->elements.length(), held->startAngle, held->fillColor};
      style->auditObject(audit);
      ASSERT_EQ(audit.findings, std::vector<std::string>{before + c.finding});
      EXPECT_EQ(audit.numErrors(), 1);
      EXPECT_EQ(audit.numFixes(), fixing ? 1 : 0);
      if (fixing) {
        c.fixed(*style->mlineStyleImpl(), db.get());
        // A second audit finds nothing left.
        KvMlineStyleAudit again(true);
        style->auditObject(again);
        EXPECT_EQ(again.findings, std::vector<std::string>());
      } else {
        EXPECT_EQ(style->mlineStyleImpl()->name, copy.name);
        EXPECT_EQ(style->mlineStyleImpl()->elements.length(), copy.elements);
        EXPECT_EQ(style->mlineStyleImpl()->startAngle, copy.startAngle);
        EXPECT_EQ(style->mlineStyleImpl()->fillColor, copy.fillColor);
      }
    }
  }
}

TEST_F(MlineStyle, AuditAcceptsTheAngleLimitsAndManyElements) {
  const double pi = 3.141592653589793;
  const KvDbObjectId id = addSample(database.get());
  {
    const KvDbMlineStylePtr style = openStyle(id, KvDb::openForWriting);
    style->putStartAngle(10.0 * pi / 180.0);
    style->putEndAngle(170.0 * pi / 180.0);
    for (int i = 0; i < 20; ++i)
      style->insertElementByOffset(i, KvCmColor(), database->byLayerLinetypeId());
  }
  KvMlineStyleAudit audit(true);
  openStyle(id, KvDb::openForWriting)->auditObject(audit);
  EXPECT_EQ(audit.findings, std::vector<std::string>());
  EXPECT_FALSE(openStyle(id)->isChanged());
}

TEST_F(MlineStyle, TheClassIsTheBuiltInEntry73) {
  const KvRxClass* c = KvDbMlineStyle::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c, kvdbBuiltinClass(KvDbBuiltinType::kMlineStyle));
  EXPECT_EQ(c->className(), KvString(u"AcDbMlineStyle"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"MLINESTYLE"));
  EXPECT_TRUE(c->derivesFrom(KvDbObject::staticClass()));
  const KvDbObjectPtr standard = kvdbCreateStandardMlineStyle(database->byLayerLinetypeId());
  ASSERT_TRUE(kvdbIsMlineStyle(standard.get()));
  EXPECT_EQ(KvDbMlineStyle::cast(standard.get())->fetchName(), KvString(u"Standard"));
  EXPECT_FALSE(kvdbIsMlineStyle(KvDbDictionary::createInstance().get()));
}

// Binding an external reference stores a style under "<block>$<n>$<key>"; its name follows that
// key, made valid. Other copies keep the name they came with.
TEST_F(MlineStyle, ABoundStyleTakesAValidNameFromItsNewKey) {
  const KvSmartPtr<KvDbDatabase> other = newDrawing(0);
  // The block of the reference being bound; its name leads the bound keys.
  const KvSmartPtr<KvDbBlockTableRecord> reference = KvDbBlockTableRecord::createInstance();
  reference->putName(KvString(u"Site plan"));
  const KvDbObjectId binding =
      KvDbSymbolTable::cast(other->blockTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(reference.get());
  const struct {
    const KvChar* key;
    const KvChar* name;
    int32_t context;
    const KvChar* taken;  // a key the destination already holds, or null
    const KvChar* placedKey;
    const KvChar* placedName;
  } cases[] = {
      {u"Wall", u"Wall", KvDbCloneContext::kXrefBind, nullptr, u"Site plan$0$Wall",
       u"Site_plan$0$Wall"},
      {u"Wall with two faces and a long name", u"Wall_with_two_faces",
       KvDbCloneContext::kXrefBind, nullptr, u"Site plan$0$Wall with two faces and a long name",
       u"Site_plan$0$Wall_with_two_faces"},
      {u"Gate", u"Gate", KvDbCloneContext::kXrefBind, u"Site plan$0$Gate",
       u"Site plan$1$Gate", u"Site_plan$1$Gate"},
      {u"Fence key", u"Fence", KvDbCloneContext::kCopyToOtherDatabase, nullptr, u"Fence key",
       u"Fence"},
      {u"Hedge key", u"Hedge", KvDbCloneContext::kXrefInsert, nullptr, u"Hedge key", u"Hedge"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KvString(c.key).toAnsi());
    if (c.taken) addStyle(other.get(), KvString(c.taken), KvString(u"Taken"));
    const KvDbObjectId source = addStyle(database.get(), KvString(c.key), KvString(c.name));
    KvStaticRxObject<KvDbIdMappingImpl> map(database.get(), other.get(), c.context);
    if (c.context != KvDbCloneContext::kCopyToOtherDatabase) map.setContextBlockId(binding);
    map.record(KvDbCloneIdPair{stylesOf(database.get()), stylesOf(other.get())});
    openStyle(source)->copyForOtherDatabase(nullptr, map, false);
    KvDbCloneIdPair pair{source, KvDbObjectId()};
    ASSERT_TRUE(map.lookup(pair));
    const KvDbObjectId copy = pair.value;
    {
      const KvDbObjectPtr owner = stylesOf(other.get()).openOrThrow(KvDb::openForWriting);
      openStyle(copy, KvDb::openForWriting)->placeCopyInOwner(pair, owner.get(), map);
    }
    EXPECT_EQ(openDictionary(stylesOf(other.get()))->idFor(KvString(c.placedKey)), copy);
    EXPECT_EQ(openStyle(copy)->fetchName(), KvString(c.placedName));
    EXPECT_TRUE(KvDbMlineStyleImpl::isValidName(openStyle(copy)->fetchName()));
    // The source is not touched.
    EXPECT_EQ(openStyle(source)->fetchName(), KvString(c.name));
  }
}

}  // namespace

}  // namespace kvdbmlinestyletest
