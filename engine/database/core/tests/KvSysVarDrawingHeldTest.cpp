#include "KvSysVarDrawingHeld.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "KvDbHeaderSetterFixture.h"
#include "KvGePoint3d.h"
#include "KvResBuf.h"
#include "KvSysVarHostSettings.h"
#include "KvSysVarInfo.h"
#include "KvSysVarTranslators.h"

namespace kvsysvardrawingheldtest {

namespace {

class DrawingHeld : public HeaderSetters {
 protected:
  static KvSysVarInfoPtr entry(const char16_t* name) {
    KvSysVarInfoPtr e = kvdbLookupSysVar(KvString(name));
    EXPECT_TRUE(e) << KvString(name).toAnsi();
    return e;
  }
  void set(const char16_t* name, const KvResBufPtr& value) {
    entry(name)->setter(database.get(), value.get());
  }
  KvResBufPtr read(const char16_t* name) { return database->readSysVar(KvString(name)); }
  static KvResBufPtr text(const char16_t* value) {
    return KvResBuf::createWithString(KvResBufCode::kString, KvString(value));
  }
};

}  // namespace

TEST_F(DrawingHeld, GettersAnswerWithTheCodeOfTheirKind) {
  vars().ANGBASE = 0.5;
  vars().CELWEIGHT = -1;
  vars().MEASUREMENT = 1;
  vars().TILEMODE = true;
  vars().DIMSHO = 1;
  vars().HPORIGIN = KvGePoint2d(2, 3);
  vars().TDINDWG.setJulianDayAndMs(1, 6 * 3600 * 1000);
  vars().LTSCALE = 2.5;
  vars().ANNOTATIVEDWG = 1;
  const struct {
    const char16_t* name;
    int32_t code;
  } codes[] = {
      {u"ANGBASE", 5008},    {u"CELWEIGHT", 5003},      {u"MEASUREMENT", 5003},
      {u"TILEMODE", 5003},   {u"DIMSHO", 290},          {u"HPORIGIN", 5002},
      {u"TDINDWG", 5001},    {u"LTSCALE", 5001},        {u"ANNOTATIVEDWG", 280},
      {u"CECOLOR", 5011},    {u"CLAYER", 330},          {u"UNDOMARKS", 5010},
      {u"USERS1", 5005},     {u"BINDTYPE", 5003},       {u"REQUIREDVERSIONS", 160},
      {u"CANNOSCALE", 5005}, {u"HPTRANSPARENCY", 5005}, {u"VSADRAFTANGLEHIGH", 5001},
  };
  for (const auto& c : codes) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    const KvResBufPtr b = read(c.name);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->groupCode(), c.code);
  }
  EXPECT_EQ(read(u"ANGBASE")->doubleValue(), 0.5);
  EXPECT_EQ(read(u"CELWEIGHT")->int16Value(), -1);
  EXPECT_EQ(read(u"TILEMODE")->int16Value(), 1);
  EXPECT_TRUE(read(u"DIMSHO")->boolValue());
  EXPECT_TRUE(read(u"HPORIGIN")->point3dValue().isEqualTo(KvGePoint3d(2, 3, 0)));
  EXPECT_EQ(read(u"TDINDWG")->doubleValue(), 1.25);
  EXPECT_EQ(read(u"UNDOMARKS")->intValue(), 0);
  // The stored form of CELWEIGHT -1 comes back through its setter as -1, not 65535.
  vars().CELWEIGHT = 25;
  set(u"CELWEIGHT", KvResBuf::createWithInt16(5003, -1));
  EXPECT_EQ(database->fetchCELWEIGHT(), -1);
}

TEST_F(DrawingHeld, ReadOnlyVariablesHaveNoSetter) {
  for (const char16_t* name :
       {u"TDCREATE", u"TDUPDATE", u"TDUCREATE", u"TDUUPDATE", u"TDINDWG", u"TDUSRTIMER",
        u"PSTYLEMODE", u"DWGCODEPAGE", u"REQUIREDVERSIONS", u"UNDOMARKS"}) {
    SCOPED_TRACE(KvString(name).toAnsi());
    const KvSysVarInfoPtr e = entry(name);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->setter, nullptr);
    EXPECT_NE(e->getter, nullptr);
  }
  EXPECT_EQ(entry(u"DWGCODEPAGE")->translator, kvdbSysVarCodePageTranslator);
  EXPECT_EQ(entry(u"CLAYER")->translator, kvdbSysVarLayerTranslator);
  EXPECT_EQ(entry(u"CTABLESTYLE")->translator, kvdbSysVarTableStyleTranslator);
  EXPECT_EQ(entry(u"UCSBASE")->translator, kvdbSysVarUcsTranslator);
  EXPECT_EQ(entry(u"CECOLOR")->translator, kvdbSysVarColorTranslator);
}

TEST_F(DrawingHeld, EveryRowIsRegisteredAndNeedsADatabase) {
  // Five names are registered again by the view-dependent family, whose entries win.
  const std::u16string replaced[] = {u"TEXTSTYLE", u"TEXTSIZE", u"ANNOALLVISIBLE", u"WIPEOUTFRAME",
                                     u"POINTCLOUDCLIPFRAME"};
  size_t count = 0;
  for (const auto rows : {kvdbDrawingHeldRows(), kvdbHostSettingRows(), kvdbDrawingHeldLateRows()})
    for (const KvSysVarRow& row : rows) {
      SCOPED_TRACE(KvString(row.name).toAnsi());
      ++count;
      EXPECT_FALSE(row.getter(nullptr));
      if (row.setter) row.setter(nullptr, nullptr);
      if (std::find(std::begin(replaced), std::end(replaced), std::u16string(row.name)) !=
          std::end(replaced))
        continue;
      const KvSysVarInfoPtr e = entry(row.name);
      ASSERT_TRUE(e);
      EXPECT_EQ(e->getter, row.getter);
      EXPECT_EQ(e->setter, row.setter);
      EXPECT_EQ(e->translator, row.translator);
    }
  EXPECT_EQ(count, 204u + 78u + 22u);
  EXPECT_TRUE(notes.empty());
}

TEST_F(DrawingHeld, TransparencyTexts) {
  const struct {
    const char16_t* typed;
    uint32_t stored;
    const char16_t* shown;
  } accepted[] = {
      {u"  bylayer ", 0x00000000, u"ByLayer"},
      {u"ByBlock", 0x01000000, u"ByBlock"},
      {u"0", 0x020000FF, u"0"},
      {u"90", 0x02000019, u"90"},
      {u"45", 0x0200008C, u"45"},
      {u".", 0x03000000, u"."},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(KvString(c.typed).toAnsi());
    set(u"HPTRANSPARENCY", text(c.typed));
    EXPECT_EQ(database->fetchHPTRANSPARENCY(), KvCmTransparency(c.stored));
    EXPECT_EQ(read(u"HPTRANSPARENCY")->stringValue(), KvString(c.shown));
  }
  // Every percentage comes back as itself.
  for (int percent = 0; percent <= 90; ++percent) {
    KvString typed;
    typed.setFormatted(u"%d", percent);
    set(u"CETRANSPARENCY", text(typed.c_str()));
    EXPECT_EQ(read(u"CETRANSPARENCY")->stringValue(), typed);
  }
  const KvCmTransparency before = database->fetchHPTRANSPARENCY();
  const struct {
    KvResBufPtr value;
    KvResult error;
  } refused[] = {
      {text(u"91"), eOutOfRange},  {text(u"-5"), eOutOfRange},
      {text(u"4.5"), eOutOfRange}, {text(u"5%"), eOutOfRange},
      {text(u""), eInvalidInput},  {KvResBuf::createWithReal(5001, 10.0), eInvalidResBuf},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(errorRaisedBy([&] { set(u"HPTRANSPARENCY", c.value); }), c.error);
    EXPECT_EQ(database->fetchHPTRANSPARENCY(), before);
  }
}

TEST_F(DrawingHeld, ColourIndicesOutsideTheirRangeAreRefused) {
  set(u"CECOLOR", KvResBuf::createWithInt16(5003, 1));
  EXPECT_EQ(database->fetchCECOLOR().indexValue(), 1);
  set(u"CECOLOR", KvResBuf::createWithInt16(5003, 0));
  EXPECT_TRUE(database->fetchCECOLOR().followsBlock());
  notes.clear();
  for (const KvResBufPtr& b :
       {KvResBuf::createWithInt16(5003, 300), KvResBuf::createWithInt16(5003, -1),
        KvResBuf::newWithInt32(5010, 65537)}) {
    EXPECT_EQ(refusal([&] { set(u"CECOLOR", b); }), "Requires an integer between 0 and 257.");
    EXPECT_TRUE(database->fetchCECOLOR().followsBlock());
  }
  EXPECT_TRUE(notes.empty());
}

TEST_F(DrawingHeld, UserTextsAreToldToTheApplicationAndUndone) {
  database->startUndoStep();
  set(u"USERS3", text(u"abc"));
  EXPECT_EQ(read(u"USERS3")->stringValue(), KvString(u"abc"));
  EXPECT_EQ(notes, (Log{"event changing *USERS3", "event changed *USERS3"}));
  notes.clear();
  set(u"USERS3", text(u"abc"));  // unchanged, told again
  EXPECT_EQ(notes, (Log{"event changing *USERS3", "event changed *USERS3"}));
  set(u"BINDTYPE", KvResBuf::createWithBool(290, true));
  EXPECT_EQ(read(u"BINDTYPE")->int16Value(), 1);
  notes.clear();
  database->undo();
  EXPECT_EQ(read(u"USERS3")->stringValue(), KvString());
  EXPECT_EQ(read(u"BINDTYPE")->int16Value(), 0);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(read(u"USERS1")->stringValue(), KvString());
  // The undo recorded what it replaced: a redo gives the values back, still without a word.
  database->redo();
  EXPECT_EQ(read(u"USERS3")->stringValue(), KvString(u"abc"));
  EXPECT_EQ(read(u"BINDTYPE")->int16Value(), 1);
  EXPECT_TRUE(notes.empty());
}

TEST_F(DrawingHeld, BindTypeOutsideZeroToOneChangesNothing) {
  set(u"BINDTYPE", KvResBuf::createWithInt16(5003, 1));
  notes.clear();
  database->startUndoStep();
  for (int16_t v : {int16_t(2), int16_t(-1)}) {
    EXPECT_EQ(refusal([&] { set(u"BINDTYPE", KvResBuf::createWithInt16(5003, v)); }),
              "Requires 0 or 1 only.");
    EXPECT_EQ(read(u"BINDTYPE")->int16Value(), 1);
  }
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(databaseRecords().empty());
  // A text buffer for a user text is refused after the will-change, and nothing is stored.
  EXPECT_EQ(errorRaisedBy([&] { set(u"USERS2", KvResBuf::createWithInt16(5003, 1)); }),
            eInvalidResBuf);
  EXPECT_EQ(notes, (Log{"event changing *USERS2"}));
}

}  // namespace kvsysvardrawingheldtest
