#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbAbstractViewportData.h"
#include "KvDbDatabaseReactor.h"
#include "KvDbLayoutTestSupport.h"
#include "KvDbViewSysVars.h"
#include "KvDbVisualStyle.h"
#include "KvDbVisualStyleSysVars.h"
#include "KvError.h"
#include "KvResBuf.h"
#include "KvSysVarInfo.h"

namespace kvdbvisualstylesysvarstest {

class WillChangeLog : public KvStaticRxObject<KvDbDatabaseReactor> {
 public:
  void variableWillChange(const KvDbDatabase*, const KvString& name) override {
    names.push_back(name.toAnsi());
  }
  std::vector<std::string> names;
};

class VisualStyleSysVars : public KvDbLayoutTest {
 protected:
  void SetUp() override {
    KvDbLayoutTest::SetUp();
    database->addReactor(&log);
  }
  void TearDown() override {
    database->removeReactor(&log);
    KvDbLayoutTest::TearDown();
  }

  static KvResBufPtr int16(int16_t v) { return KvResBuf::createWithInt16(KvResBufCode::kInt16, v); }
  static KvResBufPtr text(const KvChar* t) {
    return KvResBuf::createWithString(KvResBufCode::kString, KvString(t));
  }
  // Through the dictionary, as every reader by name does.
  KvResBufPtr get(const KvChar* name) {
    const KvSysVarInfoPtr entry = kvdbLookupSysVar(KvString(name));
    EXPECT_TRUE(entry) << KvString(name).toAnsi();
    return entry ? entry->getter(database.get()) : nullptr;
  }
  int16_t getInt(const KvChar* name) { return get(name)->int16Value(); }
  std::string getText(const KvChar* name) { return get(name)->stringValue().toAnsi(); }
  void set(const KvChar* name, const KvResBufPtr& value) {
    kvdbLookupSysVar(KvString(name))->setter(database.get(), value.get());
  }
  std::string refusal(const KvChar* name, const KvResBufPtr& value) {
    try {
      set(name, value);
    } catch (const KvError& e) {
      return e.description().toAnsi();
    }
    return {};
  }

  KvDbObjectId styleNamed(const KvChar* name) {
    const auto styles = KvDbDictionary::cast(
        database->visualStyleDictionaryId(true).openOrThrow(KvDb::openForReading).get());
    return styles->idFor(KvString(name));
  }
  KvDbObjectId viewportStyle() {
    const KvDbObjectPtr viewport = kvdbCurrentViewportObject(database.get());
    return kvdbViewportDataOf(viewport.get())->fetchVisualStyle(viewport.get());
  }
  void giveViewportStyle(KvDbObjectId style) {
    const KvDbObjectPtr viewport = kvdbCurrentViewportObject(database.get());
    viewport->upgradeToWrite();
    kvdbViewportDataOf(viewport.get())->putVisualStyle(viewport.get(), style);
  }
  static KvSmartPtr<KvDbVisualStyle> open(KvDbObjectId id) {
    return KvDbVisualStyle::cast(id.openOrThrow(KvDb::openForReading).get());
  }

  WillChangeLog log;
};

TEST_F(VisualStyleSysVars, FirstChangeGivesTheViewportAPrivateCopy) {
  const KvDbObjectId realistic = styleNamed(u"Realistic");
  ASSERT_FALSE(realistic.isNull());
  giveViewportStyle(realistic);
  const int16_t before = getInt(u"VSSILHEDGES");

  set(u"VSSILHEDGES", int16(before ? 0 : 1));
  const KvDbObjectId copy = viewportStyle();
  ASSERT_NE(copy, realistic);
  const KvSmartPtr<KvDbVisualStyle> copied = open(copy);
  const std::string key = copied->name().toAnsi();
  EXPECT_EQ(key.substr(0, 2), "*A");
  EXPECT_TRUE(kvdbIsPrivateVisualStyle(copied.get()));
  EXPECT_EQ(copied->type(), 10);
  EXPECT_EQ(copied->description(), KvString(u"*"));
  EXPECT_EQ(getInt(u"VSSILHEDGES"), before ? 0 : 1);

  // The shared style keeps its look for every other viewport.
  giveViewportStyle(realistic);
  EXPECT_EQ(getInt(u"VSSILHEDGES"), before);
  giveViewportStyle(copy);

  // Later changes go to the same copy.
  set(u"VSSILHWIDTH", int16(9));
  EXPECT_EQ(viewportStyle(), copy);
  EXPECT_EQ(getInt(u"VSSILHWIDTH"), 9);
}

TEST_F(VisualStyleSysVars, AViewportWithoutStyleCopiesTwoDWireframe) {
  giveViewportStyle(KvDbObjectId());
  const KvSmartPtr<KvDbVisualStyle> wireframe = open(styleNamed(u"2dWireframe"));
  ASSERT_EQ(wireframe->type(), 4);
  EXPECT_EQ(getInt(u"VSEDGES"), wireframe->propertyValue(7).intValue());

  set(u"VSISOONTOP", int16(getInt(u"VSISOONTOP") ? 0 : 1));
  const KvSmartPtr<KvDbVisualStyle> copy = open(viewportStyle());
  EXPECT_EQ(copy->type(), 10);
  EXPECT_EQ(copy->propertyValue(0).intValue(), 2);
  EXPECT_NE(copy->propertyValue(14).intValue() & 0x8, 0);
  EXPECT_EQ(copy->propertyValue(21).intValue(), 5);
  EXPECT_NE(getText(u"VSEDGECOLOR"), "BYENTITY");
}

TEST_F(VisualStyleSysVars, ValuesReadBackAsWritten) {
  giveViewportStyle(styleNamed(u"Realistic"));
  const struct {
    const KvChar* name;
    int16_t value;
    int16_t readBack;
  } cases[] = {
      {u"VSEDGEJITTER", -2, -2},        {u"VSEDGEJITTER", 0, 0},        {u"VSEDGEJITTER", 3, 3},
      {u"VSEDGELEX", 40, 40},           {u"VSEDGEOVERHANG", -7, -7},    {u"VSFACEOPACITY", 40, 40},
      {u"VSFACEOPACITY", -40, -40},     {u"VSFACEHIGHLIGHT", -30, -30}, {u"VSFACECOLORMODE", 0, 0},
      {u"VSFACECOLORMODE", 3, 3},       {u"VSLIGHTINGQUALITY", 2, 2},   {u"VSMATERIALMODE", 2, 2},
      {u"VSMATERIALMODE", 1, 1},        {u"VSHALOGAP", 12, 12},         {u"VSHALOGAP", 0, 0},
      {u"VSEDGESMOOTH", 45, 45},        {u"VSSHADOWS", 2, 2},           {u"VSBACKGROUNDS", 0, 0},
      {u"VSINTERSECTIONLTYPE", 11, 11}, {u"VSOBSCUREDLTYPE", 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(KvString(c.name).toAnsi()) + " " + std::to_string(c.value));
    set(c.name, int16(c.value));
    EXPECT_EQ(getInt(c.name), c.readBack);
  }
  const KvSmartPtr<KvDbVisualStyle> style = open(viewportStyle());
  EXPECT_DOUBLE_EQ(style->propertyValue(4).doubleValue(), 0.4);
  EXPECT_EQ(style->propertyValue(3).intValue() & 0x1, 0);
  EXPECT_EQ(style->propertyValue(19).intValue(), 3);
  EXPECT_EQ(style->propertyValue(2).intValue(), 5);
}

TEST_F(VisualStyleSysVars, RefusedValuesMakeNoCopyAndNoNotification) {
  const KvDbObjectId realistic = styleNamed(u"Realistic");
  giveViewportStyle(realistic);
  const struct {
    const KvChar* name;
    KvResBufPtr value;
    const char* error;
  } cases[] = {
      {u"VSEDGEJITTER", int16(4), "Requires an integer between -3 and 3."},
      {u"VSHALOGAP", int16(-1), "Requires an integer between 0 and 100."},
      {u"VSEDGESMOOTH", int16(-1), "Requires an integer between 0 and 180."},
      {u"VSOCCLUDEDLTYPE", int16(12), "Requires an integer between 1 and 11."},
      {u"VSSILHWIDTH", int16(0), "Requires an integer between 1 and 25."},
      {u"VSBACKGROUNDS", int16(2), "Requires 0 or 1 only."},
      {u"VSEDGECOLOR", text(u"0256"), "Cannot set VSEDGECOLOR to that value."},
      {u"VSMONOCOLOR", text(u"no colour"), "Cannot set VSMONOCOLOR to that value."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(refusal(c.name, c.value), c.error);
  }
  EXPECT_TRUE(log.names.empty());
  EXPECT_EQ(viewportStyle(), realistic);
}

TEST_F(VisualStyleSysVars, FaceStyleAndEdgesLockEachOther) {
  giveViewportStyle(styleNamed(u"Realistic"));
  set(u"VSEDGES", int16(0));
  log.names.clear();
  const int16_t faces = getInt(u"VSFACESTYLE");
  EXPECT_EQ(refusal(u"VSFACESTYLE", int16(faces == 2 ? 1 : 2)),
            "Cannot set VSFACESTYLE to that value.");
  EXPECT_TRUE(log.names.empty());
  set(u"VSEDGES", int16(1));
  set(u"VSFACESTYLE", int16(0));
  EXPECT_EQ(refusal(u"VSEDGES", int16(2)), "Cannot set VSEDGES to that value.");
}

TEST_F(VisualStyleSysVars, ColourTexts) {
  giveViewportStyle(styleNamed(u"Realistic"));
  set(u"VSEDGECOLOR", text(u"\"1\""));
  EXPECT_EQ(getText(u"VSEDGECOLOR"), "1");
  EXPECT_NE(open(viewportStyle())->propertyValue(14).intValue() & 0x8, 0);
  set(u"VSEDGECOLOR", text(u"BYENTITY"));
  EXPECT_EQ(getText(u"VSEDGECOLOR"), "BYENTITY");
  EXPECT_EQ(open(viewportStyle())->propertyValue(14).intValue() & 0x8, 0);
  set(u"VSINTERSECTIONCOLOR", text(u"BYBLOCK"));
  EXPECT_EQ(getText(u"VSINTERSECTIONCOLOR"), "BYBLOCK");
  set(u"VSMONOCOLOR", text(u"257"));
  EXPECT_EQ(getText(u"VSMONOCOLOR"), "BYENTITY");
  // The same colour typed in another case is a change: it is written again.
  log.names.clear();
  set(u"VSINTERSECTIONCOLOR", text(u"byblock"));
  EXPECT_EQ(log.names, std::vector<std::string>{"VSINTERSECTIONCOLOR"});
}

TEST_F(VisualStyleSysVars, ObscuredEdgesKeepTheFacesConsistent) {
  giveViewportStyle(styleNamed(u"Realistic"));
  set(u"VSEDGES", int16(1));
  KvSmartPtr<KvDbVisualStyle> style = kvdbCurrentVisualStyleForWrite(database.get());
  style->setPropertyValue(0, 0, 1);
  style->setPropertyValue(2, 0, 1);
  style->setPropertyFlag(8, 0x4, true);
  style = nullptr;
  set(u"VSOBSCUREDEDGES", int16(0));
  style = open(viewportStyle());
  EXPECT_EQ(style->propertyValue(0).intValue(), 1);
  EXPECT_EQ(style->propertyValue(2).intValue(), 2);
  style = nullptr;

  set(u"VSOBSCUREDEDGES", int16(1));
  style = open(viewportStyle());
  EXPECT_EQ(style->propertyValue(0).intValue(), 0);
  EXPECT_EQ(style->propertyValue(2).intValue(), 1);
}

}  // namespace kvdbvisualstylesysvarstest
