// The multileader style: defaults, accessors and names, its DWG and DXF records through the real
// filers, the conversions for older versions, its audit and the database's current style.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDictionary.h"
#include "KvDbField.h"
#include "KvDbHostAppServices.h"
#include "KvDbMLeader.h"
#include "KvDbMLeaderImpl.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMText.h"
#include "KvDbMTextImpl.h"
#include "KvDbRawHeader.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbmleaderstyletest {

namespace {

class KvDbMLeaderStyleTest : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
  }

  KvDbMLeaderStylePtr open(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbMLeaderStyle::cast(id.openOrThrow(mode).get());
  }
  KvDbObjectId addStyle(const KvChar* name, KvDbMLeaderStyle* style = nullptr) {
    const KvDbMLeaderStylePtr made =
        style ? KvDbMLeaderStyle::cast(style) : KvDbMLeaderStyle::createInstance();
    return kvdbAddMLeaderStyle(made.get(), database.get(), KvString(name));
  }

  // Every filed field away from its default.
  void fill(KvDbMLeaderStyleImpl& s) {
    s.description = KvString(u"Callouts \"A\"");
    s.drawMLeaderOrder = 0;
    s.drawLeaderOrder = 1;
    s.contentType = 1;
    s.textLeftAttachment = 3;
    s.textRightAttachment = 4;
    s.textAngleType = 2;
    s.textAlignmentType = 1;
    s.blockConnectionType = 1;
    s.firstSegmentAngle = 0.25;
    s.secondSegmentAngle = 0.5;
    s.maxLeaderPoints = 7;
    s.leaderType = 2;
    s.leaderLinetypeId = database->byBlockLinetypeId();
    s.leaderColor.setIndexColor(5);
    s.leaderLineweight = 35;
    s.doglegEnabled = false;
    s.landingGap = 0.75;
    s.landingEnabled = false;
    s.doglegLength = 1.5;
    s.arrowheadId = database->byLayerLinetypeId();
    s.arrowheadSize = 0.3;
    s.defaultText = KvString(u"Note\\Ptwo");
    s.textStyleId = database->fetchTEXTSTYLE();
    s.textAlignAlwaysLeft = true;
    s.textColor.assignRgb(10, 20, 30);
    s.textHeight = 0.35;
    s.textFrameEnabled = true;
    s.alignSpace = 4.5;
    s.blockId = database->namedObjectsDictionaryId();
    s.blockColor.setIndexColor(3);
    s.blockScale = KvGeScale3d(2.0, 3.0, 4.0);
    s.blockScaleEnabled = false;
    s.blockRotation = 1.25;
    s.blockRotationEnabled = false;
    s.scale = 2.5;
    s.overwritePropertyValue = true;
    s.annotative = true;
    s.breakGapSize = 0.0625;
    s.textAttachmentDirection = 1;
    s.textTopAttachment = 2;
    s.textBottomAttachment = 8;
    s.leaderExtendedToText = true;
  }

  // The filled values that the version holds; the others read back as defaults.
  static void expectRead(const KvDbMLeaderStyleImpl& a, const KvDbMLeaderStyleImpl& b, bool has2010,
                         bool has2013, bool sameDatabase, bool trueColors = true) {
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.drawMLeaderOrder, b.drawMLeaderOrder);
    EXPECT_EQ(a.drawLeaderOrder, b.drawLeaderOrder);
    EXPECT_EQ(a.contentType, b.contentType);
    EXPECT_EQ(a.textLeftAttachment, b.textLeftAttachment);
    EXPECT_EQ(a.textRightAttachment, b.textRightAttachment);
    EXPECT_EQ(a.textAngleType, b.textAngleType);
    EXPECT_EQ(a.textAlignmentType, b.textAlignmentType);
    EXPECT_EQ(a.blockConnectionType, b.blockConnectionType);
    EXPECT_EQ(a.firstSegmentAngle, b.firstSegmentAngle);
    EXPECT_EQ(a.secondSegmentAngle, b.secondSegmentAngle);
    EXPECT_EQ(a.maxLeaderPoints, b.maxLeaderPoints);
    EXPECT_EQ(a.leaderType, b.leaderType);
    EXPECT_EQ(a.leaderColor, b.leaderColor);
    EXPECT_EQ(a.leaderLineweight, b.leaderLineweight);
    EXPECT_EQ(a.doglegEnabled, b.doglegEnabled);
    EXPECT_EQ(a.landingGap, b.landingGap);
    EXPECT_EQ(a.landingEnabled, b.landingEnabled);
    EXPECT_EQ(a.doglegLength, b.doglegLength);
    EXPECT_EQ(a.arrowheadSize, b.arrowheadSize);
    EXPECT_EQ(a.defaultText, b.defaultText);
    EXPECT_EQ(a.textAlignAlwaysLeft, b.textAlignAlwaysLeft);
    // Before Release 2004 a true colour travels as its nearest index.
    if (trueColors) {
      EXPECT_EQ(a.textColor.packedColor(), b.textColor.packedColor());
    } else {
      EXPECT_TRUE(b.textColor.isIndexed());
    }
    EXPECT_EQ(a.textHeight, b.textHeight);
    EXPECT_EQ(a.textFrameEnabled, b.textFrameEnabled);
    EXPECT_EQ(a.alignSpace, b.alignSpace);
    EXPECT_EQ(a.blockColor, b.blockColor);
    EXPECT_EQ(a.blockScale.sx, b.blockScale.sx);
    EXPECT_EQ(a.blockScale.sy, b.blockScale.sy);
    EXPECT_EQ(a.blockScale.sz, b.blockScale.sz);
    EXPECT_EQ(a.blockScaleEnabled, b.blockScaleEnabled);
    EXPECT_EQ(a.blockRotation, b.blockRotation);
    EXPECT_EQ(a.blockRotationEnabled, b.blockRotationEnabled);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.overwritePropertyValue, b.overwritePropertyValue);
    EXPECT_EQ(a.annotative, b.annotative);
    EXPECT_EQ(a.breakGapSize, b.breakGapSize);
    EXPECT_EQ(b.textAttachmentDirection, has2010 ? a.textAttachmentDirection : 0);
    EXPECT_EQ(b.textTopAttachment, has2010 ? a.textTopAttachment : 9);
    EXPECT_EQ(b.textBottomAttachment, has2010 ? a.textBottomAttachment : 9);
    EXPECT_EQ(b.leaderExtendedToText, has2013 ? a.leaderExtendedToText : false);
    const auto sameId = [&](KvDbObjectId x, KvDbObjectId y) {
      if (sameDatabase) {
        EXPECT_EQ(x, y);
      } else {
        EXPECT_EQ(x.handleValue(), y.handleValue());
      }
    };
    sameId(a.leaderLinetypeId, b.leaderLinetypeId);
    sameId(a.arrowheadId, b.arrowheadId);
    sameId(a.textStyleId, b.textStyleId);
    sameId(a.blockId, b.blockId);
  }

  KvArray<uint8_t> writeRecord(KvDbObjectId id, KvDb::DwgVersion version, int32_t maintenance) {
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, maintenance);
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
    return bytes;
  }
  // Read into a new style of the dictionary. stamped: the style carries the version stamp
  // before its fields are read, as a file's object header brings its extended data first.
  KvDbObjectId readRecord(const KvArray<uint8_t>& bytes, KvDb::DwgVersion version,
                          int32_t maintenance, bool stamped) {
    const KvDbObjectId id = addStyle(u"Read");
    if (stamped) {
      database->ensureRegApp(KvString(u"ACAD_MLEADERVER"));
      const KvResBufPtr chain = KvResBuf::createWithString(1001, u"ACAD_MLEADERVER");
      chain->linkNext(KvResBuf::createWithInt16(1070, 2).get());
      open(id, KvDb::openForWriting)->setXData(chain.get());
    }
    const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
    controller->attachDatabase(database.get(), nullptr);
    controller->setVersion(version, maintenance);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    return id;
  }
  void removeRead() {
    const KvDbDictionaryPtr styles = KvDbDictionary::cast(
        database->mleaderStyleDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId id = styles->idFor(KvString(u"Read"));
    if (id.isNull()) return;
    id.openOrThrow(KvDb::openForWriting)->setErased(true);
    styles->removeKey(KvString(u"Read"));
  }

  KvSmartPtr<KvDbDatabase> target() {
    KvSmartPtr<KvDbDatabase> into = newDatabase();
    into->addDrawingClass(KvDbMLeaderStyle::staticClass(), false);
    return into;
  }

  KvDbObjectId filledStyle() {
    const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::createInstance();
    fill(*style->styleImpl());
    return addStyle(u"Filled", style.get());
  }
};

// --- defaults, accessors, names ----------------------------------------------------------------

TEST_F(KvDbMLeaderStyleTest, NewStyleHoldsTheValuesOfAStyleOutsideADatabase) {
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::createInstance();
  const KvDbMLeaderStyleImpl& s = *style->styleImpl();
  EXPECT_EQ(s.contentType, 2);
  EXPECT_EQ(s.leaderType, 1);
  EXPECT_EQ(s.maxLeaderPoints, 2);
  EXPECT_EQ(s.textAngleType, 1);
  EXPECT_EQ(s.drawMLeaderOrder, 1);
  EXPECT_EQ(style->fetchTextAttachmentType(KvDbMLeaderStyle::kSideLeft), 7);
  EXPECT_EQ(style->fetchTextAttachmentType(KvDbMLeaderStyle::kSideRight), 6);
  EXPECT_EQ(style->fetchTextAttachmentType(KvDbMLeaderStyle::kSideTop), 9);
  EXPECT_EQ(style->fetchTextAttachmentType(KvDbMLeaderStyle::kSideBottom), 9);
  EXPECT_EQ(s.landingGap, 0.4);
  EXPECT_EQ(s.doglegLength, 2.0);
  EXPECT_EQ(s.arrowheadSize, 0.18);
  EXPECT_EQ(s.textHeight, 0.2);
  EXPECT_EQ(s.alignSpace, 5.0);
  EXPECT_EQ(s.breakGapSize, 0.125);
  EXPECT_EQ(style->fetchScale(), 1.0);
  EXPECT_FALSE(style->isAnnotative());
  EXPECT_EQ(s.leaderLineweight, -2);
  EXPECT_TRUE(s.leaderColor.followsLayer());
  EXPECT_TRUE(s.textColor.followsLayer());
  EXPECT_TRUE(s.blockColor.followsBlock());
  EXPECT_TRUE(s.leaderLinetypeId.isNull());
  EXPECT_TRUE(s.textStyleId.isNull());
  EXPECT_FALSE(s.propertiesChanged);
}

TEST_F(KvDbMLeaderStyleTest, DatabaseDefaultsFollowTheMeasurement) {
  struct Case {
    int32_t measurement;
    double sizes[6];
  } const cases[] = {
      {0, {0.09, 0.36, 0.18, 0.18, 0.18, 0.125}},
      {1, {2.0, 8.0, 4.0, 4.0, 4.0, 3.75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.measurement);
    newDrawing(c.measurement);
    const KvDbObjectId id = addStyle(u"Sized");
    const KvDbMLeaderStylePtr style = open(id, KvDb::openForWriting);
    style->setDescription(KvString(u"kept"));
    style->setDatabaseDefaults();
    const KvDbMLeaderStyleImpl& s = *style->styleImpl();
    const double got[] = {s.landingGap, s.doglegLength, s.arrowheadSize,
                          s.textHeight, s.alignSpace,   s.breakGapSize};
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(got[i], c.sizes[i]) << i;
    EXPECT_EQ(s.textLeftAttachment, 1);
    EXPECT_TRUE(s.leaderColor.followsBlock());
    EXPECT_TRUE(s.textColor.followsBlock());
    EXPECT_EQ(s.leaderLinetypeId, database->byBlockLinetypeId());
    EXPECT_EQ(s.textStyleId, database->fetchTEXTSTYLE());
    EXPECT_EQ(s.description, KvString(u"kept"));
  }
  const KvDbMLeaderStylePtr loose = KvDbMLeaderStyle::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { loose->setDatabaseDefaults(); }), eNoDatabase);
  // Given a database, a style without id keeps the sizes of a style outside one.
  loose->setDatabaseDefaults(database.get());
  EXPECT_EQ(loose->fetchLandingGap(), 0.4);
  EXPECT_EQ(loose->fetchTextAttachmentType(KvDbMLeaderStyle::kSideLeft), 1);
}

TEST_F(KvDbMLeaderStyleTest, AttachmentSidesReachTheirFields) {
  const KvDbMLeaderStylePtr style = open(addStyle(u"Sides"), KvDb::openForWriting);
  for (int32_t side = 1; side <= 4; ++side)
    style->putTextAttachmentType(int16_t(side * 2), side);
  const KvDbMLeaderStyleImpl& s = *style->styleImpl();
  EXPECT_EQ(s.textLeftAttachment, 2);
  EXPECT_EQ(s.textRightAttachment, 4);
  EXPECT_EQ(s.textTopAttachment, 6);
  EXPECT_EQ(s.textBottomAttachment, 8);
  EXPECT_EQ(style->fetchTextAttachmentType(0), 9);
  for (int32_t side : {-1, 5}) {
    EXPECT_EQ(errorRaisedBy([&] { style->fetchTextAttachmentType(side); }), eInvalidInput);
    EXPECT_EQ(errorRaisedBy([&] { style->putTextAttachmentType(1, side); }), eInvalidInput);
  }
  EXPECT_EQ(errorRaisedBy([&] { style->putTextAttachmentType(1, 0); }), eInvalidInput);
}

TEST_F(KvDbMLeaderStyleTest, StyleChangesAreFlaggedUntilTheModifiedFlagIsCleared) {
  const KvDbMLeaderStylePtr style = open(addStyle(u"Flags"), KvDb::openForWriting);
  KvDbMLeaderStyleImpl* impl = style->styleImpl();
  impl->propertiesChanged = false;
  style->putContentType(1);
  style->setDescription(KvString(u"no style change"));
  EXPECT_FALSE(kvdbMLeaderStylePropertiesChanged(style.get()));
  style->putTextHeight(0.5);
  EXPECT_TRUE(kvdbMLeaderStylePropertiesChanged(style.get()));
  impl->setModified(false);
  EXPECT_FALSE(impl->propertiesChanged);
  EXPECT_FALSE(impl->hasState(KvDbObjectState::kModified));
  EXPECT_FALSE(kvdbMLeaderStylePropertiesChanged(nullptr));
  const KvDbDictionaryPtr notAStyle = KvDbDictionary::createInstance();
  EXPECT_FALSE(kvdbMLeaderStylePropertiesChanged(notAStyle.get()));
}

// Which setters count as a change of the style's properties.
TEST_F(KvDbMLeaderStyleTest, EachSetterFlagsAStyleChangeOrNot) {
  using S = KvDbMLeaderStyle;
  const KvCmColor red = [] {
    KvCmColor c;
    c.setIndexColor(1);
    return c;
  }();
  const KvDbObjectId someId = database->fetchCLAYER();
  const struct {
    const char* name;
    std::function<void(S&)> put;
    bool flags;
  } kSetters[] = {
      {"content type", [](S& s) { s.putContentType(1); }, false},
      {"leader type", [](S& s) { s.putLeaderType(2); }, false},
      {"description", [](S& s) { s.setDescription(KvString(u"d")); }, false},
      {"style flags", [](S& s) { s.putStyleFlags(3); }, false},
      {"leader colour", [&](S& s) { s.putLeaderColor(red); }, true},
      {"leader linetype", [&](S& s) { s.putLeaderLinetypeId(someId); }, true},
      {"leader lineweight", [](S& s) { s.putLeaderLineweight(30); }, true},
      {"landing enabled", [](S& s) { s.putLandingEnabled(false); }, true},
      {"landing gap", [](S& s) { s.putLandingGap(1.0); }, true},
      {"dogleg enabled", [](S& s) { s.putDoglegEnabled(false); }, true},
      {"dogleg length", [](S& s) { s.putDoglegLength(1.0); }, true},
      {"arrowhead", [&](S& s) { s.putArrowheadId(someId); }, true},
      {"arrowhead size", [](S& s) { s.putArrowheadSize(1.0); }, true},
      {"text style", [&](S& s) { s.putTextStyleId(someId); }, true},
      {"attachment", [](S& s) { s.putTextAttachmentType(3, S::kSideTop); }, true},
      {"text angle type", [](S& s) { s.putTextAngleType(2); }, true},
      {"text alignment", [](S& s) { s.putTextAlignmentType(2); }, true},
      {"text colour", [&](S& s) { s.putTextColor(red); }, true},
      {"text height", [](S& s) { s.putTextHeight(1.0); }, true},
      {"text frame", [](S& s) { s.putTextFrameEnabled(true); }, true},
      {"block", [&](S& s) { s.putBlockId(someId); }, true},
      {"block colour", [&](S& s) { s.putBlockColor(red); }, true},
      {"block scale", [](S& s) { s.putBlockScale({2.0, 2.0, 2.0}); }, true},
      {"block rotation", [](S& s) { s.putBlockRotation(1.0); }, true},
      {"block connection", [](S& s) { s.putBlockConnectionType(1); }, true},
      {"scale", [](S& s) { s.putScale(2.0); }, true},
      {"attachment direction", [](S& s) { s.putTextAttachmentDirection(1); }, true},
      {"extended to text", [](S& s) { s.putLeaderExtendedToText(true); }, true},
  };
  const KvDbMLeaderStylePtr style = open(addStyle(u"Setters"), KvDb::openForWriting);
  for (const auto& k : kSetters) {
    SCOPED_TRACE(k.name);
    style->styleImpl()->propertiesChanged = false;
    k.put(*style);
    EXPECT_EQ(kvdbMLeaderStylePropertiesChanged(style.get()), k.flags);
  }
}

TEST_F(KvDbMLeaderStyleTest, AccessorsNeedTheStyleOpen) {
  using S = KvDbMLeaderStyle;
  const KvDbObjectId id = addStyle(u"Closed");
  const struct {
    const char* name;
    std::function<void(S&)> get;
  } kGetters[] = {
      {"text height", [](S& s) { s.fetchTextHeight(); }},
      {"leader colour", [](S& s) { s.fetchLeaderColor(); }},
      {"attachment", [](S& s) { s.fetchTextAttachmentType(S::kSideLeft); }},
      {"description", [](S& s) { s.fetchDescription(); }},
      {"scale", [](S& s) { s.fetchScale(); }},
      {"default text", [](S& s) { s.fetchDefaultMText(); }},
  };
  for (const auto& k : kGetters) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(errorRaisedBy([&] {
                const KvDbMLeaderStylePtr style = open(id);
                KvDbObjectImpl::of(style.get())->applyOpenMode(KvDb::kNotOpen);
                struct Reopen {
                  KvDbObjectImpl* impl;
                  ~Reopen() { impl->applyOpenMode(KvDb::openForReading); }
                } reopen{KvDbObjectImpl::of(style.get())};
                k.get(*style);
              }),
              eNotOpenForRead);
  }
  const KvDbMLeaderStylePtr readOnly = open(id);
  EXPECT_EQ(errorRaisedBy([&] { readOnly->putTextHeight(1.0); }), eNotOpenForWrite);
  EXPECT_EQ(errorRaisedBy([&] { readOnly->putContentType(1); }), eNotOpenForWrite);
  EXPECT_EQ(errorRaisedBy([&] { readOnly->putTextAttachmentType(1, S::kSideLeft); }),
            eNotOpenForWrite);
  EXPECT_EQ(readOnly->fetchTextHeight(), 0.2);
}

TEST_F(KvDbMLeaderStyleTest, RenamingChecksTheNameAndReKeysTheEntry) {
  const KvDbObjectId id = addStyle(u"Old");
  addStyle(u"Taken");
  const KvDbMLeaderStylePtr style = open(id, KvDb::openForWriting);
  EXPECT_EQ(style->fetchName(), KvString(u"Old"));
  std::vector<KvString> refused = {KvString(), KvString(u"Taken"),
                                   KvString(std::u16string(255, u'x').c_str())};
  for (const KvChar c : std::u16string(u"<>/\\\":;*+?|,"))
    refused.push_back(KvString(u"a") + KvString(std::u16string(1, c).c_str()));
  for (const KvString& name : refused) {
    SCOPED_TRACE(name.toAnsi());
    EXPECT_EQ(errorRaisedBy([&] { style->setName(name); }), eInvalidInput);
    EXPECT_EQ(style->fetchName(), KvString(u"Old"));
  }
  style->setName(KvString(std::u16string(254, u'y').c_str()));
  style->setName(KvString(u"New name"));
  EXPECT_EQ(style->fetchName(), KvString(u"New name"));
  const KvDbDictionaryPtr styles =
      KvDbDictionary::cast(database->mleaderStyleDictionaryId(false).openOrThrow().get());
  EXPECT_EQ(styles->idFor(KvString(u"New name")), id);
  EXPECT_FALSE(styles->hasKey(KvString(u"Old")));

  const KvDbMLeaderStylePtr ownerless = KvDbMLeaderStyle::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { ownerless->fetchName(); }), eOwnerNotSet);
  EXPECT_EQ(errorRaisedBy([&] { ownerless->setName(KvString(u"A")); }), eOwnerNotSet);
  const KvDbObjectId inBlock =
      database->addObject(KvDbMLeaderStyle::createInstance().get(), database->fetchCLAYER());
  EXPECT_EQ(errorRaisedBy([&] { open(inBlock)->fetchName(); }), eInvalidOwnerObject);
}

TEST_F(KvDbMLeaderStyleTest, AddingAStyleNeedsANameAndKeepsAnExistingId) {
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::createInstance();
  EXPECT_EQ(errorRaisedBy([&] { kvdbAddMLeaderStyle(style.get(), database.get(), KvString()); }),
            eInvalidInput);
  const KvDbObjectId id = kvdbAddMLeaderStyle(style.get(), database.get(), KvString(u"One"));
  EXPECT_EQ(kvdbAddMLeaderStyle(style.get(), database.get(), KvString(u"Two")), id);
  EXPECT_EQ(open(id)->fetchName(), KvString(u"One"));
}

TEST_F(KvDbMLeaderStyleTest, ClassCarriesItsRegistrationValues) {
  const KvRxClass* c = KvDbMLeaderStyle::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbMLeaderStyle"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"MLEADERSTYLE"));
  EXPECT_EQ(c->applicationName(), KvString(u"ACDB_MLEADERSTYLE_CLASS"));
  EXPECT_EQ(c->proxyBits(), 0xFFF);
  EXPECT_EQ(c->customBits(), 0x180u);
  uint16_t maintenance = 0;
  EXPECT_EQ(c->classVersion(&maintenance), 27);
  EXPECT_EQ(maintenance, 25);
  EXPECT_EQ(errorRaisedBy([] { KvDbMLeaderStyle::registerClass(); }), eExtendedError);
  KvDbMLeaderStyle::unregisterClass();
  EXPECT_EQ(KvDbMLeaderStyle::staticClass(), nullptr);
  EXPECT_EQ(errorRaisedBy([] { KvDbMLeaderStyle::unregisterClass(); }), eNotInitializedYet);
  KvDbMLeaderStyle::registerClass();
  ASSERT_NE(KvDbMLeaderStyle::staticClass(), nullptr);
  EXPECT_NE(KvDbMLeaderStyle::createInstance().get(), nullptr);
}

// --- DWG ---------------------------------------------------------------------------------------

TEST_F(KvDbMLeaderStyleTest, DwgRecordRoundTripsInEveryVersion) {
  const KvDbObjectId source = filledStyle();
  struct Case {
    KvDb::DwgVersion version;
    int32_t maintenance;
    bool stamped;
    bool has2010;
    bool has2013;
  } const cases[] = {
      {KvDb::kDwgAC1015, 0, true, false, false}, {KvDb::kDwgAC1018, 0, true, false, false},
      {KvDb::kDwgAC1021, 0, true, false, false}, {KvDb::kDwgAC1021, 25, false, false, false},
      {KvDb::kDwgAC1024, 0, false, true, false}, {KvDb::kDwgAC1027, 0, false, true, true},
      {KvDb::kDwgAC1032, 0, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.version) * 100 + c.maintenance);
    const KvArray<uint8_t> bytes = writeRecord(source, c.version, c.maintenance);
    const KvDbObjectId copy = readRecord(bytes, c.version, c.maintenance, c.stamped);
    const KvDbMLeaderStylePtr read = open(copy);
    expectRead(*open(source)->styleImpl(), *read->styleImpl(), c.has2010, c.has2013, true,
               c.version > KvDb::kDwgAC1015);
    // Written back, the same bytes.
    EXPECT_EQ(writeRecord(copy, c.version, c.maintenance), bytes);
    removeRead();
  }
}

// Writes the record as early 2007 releases do: without the text angle type and the align-left
// flag.
class ShortRecordStyle : public KvDbMLeaderStyle {
 public:
  void writeDwgFields(KvDbDwgFiler& f) const override {
    KvDbObject::writeDwgFields(f);
    const KvDbMLeaderStyleImpl& s = *styleImpl();
    f.writeInt16(s.contentType);
    f.writeInt16(s.drawMLeaderOrder);
    f.writeInt16(s.drawLeaderOrder);
    f.writeInt32(s.maxLeaderPoints);
    f.writeDouble(s.firstSegmentAngle);
    f.writeDouble(s.secondSegmentAngle);
    f.writeInt16(s.leaderType);
    s.leaderColor.writeDwg(f);
    f.writeHardPointerRef(s.leaderLinetypeId);
    f.writeInt32(s.leaderLineweight);
    f.writeBool(s.landingEnabled);
    f.writeDouble(s.landingGap);
    f.writeBool(s.doglegEnabled);
    f.writeDouble(s.doglegLength);
    f.writeString(s.description);
    f.writeHardPointerRef(s.arrowheadId);
    f.writeDouble(s.arrowheadSize);
    f.writeString(s.defaultText);
    f.writeHardPointerRef(s.textStyleId);
    f.writeInt16(s.textLeftAttachment);
    f.writeInt16(s.textRightAttachment);
    f.writeInt16(s.textAlignmentType);
    s.textColor.writeDwg(f);
    f.writeDouble(s.textHeight);
    f.writeBool(s.textFrameEnabled);
    f.writeDouble(s.alignSpace);
    f.writeHardPointerRef(s.blockId);
    s.blockColor.writeDwg(f);
    f.writeDouble(s.blockScale.sx);
    f.writeDouble(s.blockScale.sy);
    f.writeDouble(s.blockScale.sz);
    f.writeBool(s.blockScaleEnabled);
    f.writeDouble(s.blockRotation);
    f.writeBool(s.blockRotationEnabled);
    f.writeInt16(s.blockConnectionType);
    f.writeDouble(s.scale);
    f.writeBool(s.annotative);
    f.writeBool(s.overwritePropertyValue);
    f.writeDouble(s.breakGapSize);
  }
};

TEST_F(KvDbMLeaderStyleTest, ReadingAFileRecordFlagsTheStyleAsChanged) {
  const KvArray<uint8_t> bytes = writeRecord(filledStyle(), KvDb::kDwgAC1032, 0);
  const KvDbObjectId id = addStyle(u"Held");
  // The flag lives while the style is open: closing clears the modified state with it.
  const KvDbMLeaderStylePtr held = open(id, KvDb::openForWriting);
  EXPECT_FALSE(held->styleImpl()->propertiesChanged);
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  controller->attachDatabase(database.get(), nullptr);
  controller->setVersion(KvDb::kDwgAC1032, 0);
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.setCurrentObject(id);
  in.attachArrayForRead(bytes);
  held->readFromDwgFiler(in);
  EXPECT_TRUE(kvdbMLeaderStylePropertiesChanged(held.get()));
}

TEST_F(KvDbMLeaderStyleTest, ShortVersion27RecordLacksTheAngleTypeAndAlignLeftFlag) {
  const KvSmartPtr<ShortRecordStyle> written(new ShortRecordStyle(), kvAdopt);
  fill(*written->styleImpl());
  const KvDbObjectId source = addStyle(u"Short", written.get());
  for (int32_t maintenance : {0, 21}) {
    SCOPED_TRACE(maintenance);
    const KvDbObjectId read = readRecord(writeRecord(source, KvDb::kDwgAC1021, maintenance),
                                         KvDb::kDwgAC1021, maintenance, false);
    KvDbMLeaderStyleImpl expected;
    fill(expected);
    expected.textAngleType = 1;
    expected.textAlignAlwaysLeft = false;
    expectRead(expected, *open(read)->styleImpl(), false, false, true);
    removeRead();
  }
}

TEST_F(KvDbMLeaderStyleTest, LaterDwgRecordFormatIsRefused) {
  const KvDbObjectId source = filledStyle();
  // A record of another format version: rewrite the first field after the common ones.
  const KvDbMLeaderStylePtr probe = open(source);
  const KvDbObjectId target = addStyle(u"Target");
  const KvSmartPtr<KvEntitiesTestController> controller = KvEntitiesTestController::create();
  controller->attachDatabase(database.get(), nullptr);
  controller->setVersion(KvDb::kDwgAC1032, 0);
  KvStaticRxObject<KvDwgFileStream> out;
  out.setController(controller.get());
  out.setCurrentObject(source);
  KvArray<uint8_t> other;
  out.attachForWrite(other);
  probe->KvDbObject::writeDwgFields(out);
  out.writeInt16(3);
  out.finishWrite();
  KvStaticRxObject<KvDwgFileStream> in;
  in.setController(controller.get());
  in.setCurrentObject(target);
  in.attachArrayForRead(other);
  EXPECT_EQ(errorRaisedBy([&] { open(target, KvDb::openForWriting)->readDwgFields(in); }),
            eMakeMeProxy);
}

TEST_F(KvDbMLeaderStyleTest, TruncatedDwgRecordRaisesAnError) {
  const KvArray<uint8_t> bytes = writeRecord(filledStyle(), KvDb::kDwgAC1032, 0);
  for (int32_t keep : {0, 4, bytes.length() / 2, bytes.length() - 8}) {
    SCOPED_TRACE(keep);
    KvArray<uint8_t> cut;
    for (int32_t i = 0; i < keep; ++i)
      cut.pushBack(bytes[i]);
    EXPECT_NE(errorRaisedBy([&] { readRecord(cut, KvDb::kDwgAC1032, 0, false); }), eOk);
    removeRead();
  }
}

// --- DXF ---------------------------------------------------------------------------------------

TEST_F(KvDbMLeaderStyleTest, DxfRecordCarriesTheGroupsInOrder) {
  const KvDbObjectId source = filledStyle();
  const Groups groups = dxfGroups(writeDxf(source, KvDb::kDwgAC1032), 100, "AcDbMLeaderStyle");
  std::vector<int> codes;
  for (const auto& g : groups)
    codes.push_back(g.first);
  const std::vector<int> expected = {100, 179, 170, 171, 172, 90,  40,  41,  173, 91,  340, 92,
                                     290, 42,  291, 43,  3,   341, 44,  300, 342, 174, 178, 175,
                                     176, 93,  45,  292, 297, 46,  343, 94,  47,  49,  140, 293,
                                     141, 294, 177, 142, 295, 296, 143, 271, 272, 273, 298};
  EXPECT_EQ(codes, expected);
  EXPECT_EQ(groupValue(groups, 179), "2");
  EXPECT_EQ(groupValue(groups, 272), "8");  // bottom
  EXPECT_EQ(groupValue(groups, 273), "2");  // top
  EXPECT_EQ(groupValue(groups, 3), "Callouts \"A\"");
  EXPECT_EQ(groupValue(groups, 91), std::to_string(int32_t(0xC3000005)));

  // R2007 lacks the format version and the 2010 groups, R2010 the leader-extended flag.
  const Groups r2007 = dxfGroups(writeDxf(source, KvDb::kDwgAC1021), 100, "AcDbMLeaderStyle");
  for (int code : {179, 271, 272, 273, 298})
    EXPECT_FALSE(hasGroup(r2007, code)) << code;
  const Groups r2010 = dxfGroups(writeDxf(source, KvDb::kDwgAC1024), 100, "AcDbMLeaderStyle");
  EXPECT_TRUE(hasGroup(r2010, 273));
  EXPECT_FALSE(hasGroup(r2010, 298));
}

TEST_F(KvDbMLeaderStyleTest, DxfRecordRoundTripsInBothForms) {
  const KvDbObjectId source = filledStyle();
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1032}) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(int(version) * 10 + binary);
      const std::string text = writeDxf(source, version, binary);
      const KvSmartPtr<KvDbDatabase> into = target();
      const KvSmartPtr<KvDbObject> loaded = loadDxf(into.get(), text, version, binary);
      const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::cast(loaded.get());
      ASSERT_NE(style.get(), nullptr);
      expectRead(*open(source)->styleImpl(), *style->styleImpl(), version > KvDb::kDwgAC1021,
                 version > KvDb::kDwgAC1024, false);
      EXPECT_TRUE(style->styleImpl()->propertiesChanged);
    }
  }
}

// ASCII DXF text of the groups, ended by "0 EOF".
std::string dxfText(const std::vector<std::pair<int, std::string>>& groups) {
  std::string text;
  for (const auto& g : groups)
    text += std::to_string(g.first) + "\n" + g.second + "\n";
  return text + "0\nEOF\n";
}

TEST_F(KvDbMLeaderStyleTest, DxfReaderTakesKnownColourMethodsAndSkipsUnknownGroups) {
  const Groups groups = dxfGroups(writeDxf(filledStyle(), KvDb::kDwgAC1032));
  const auto withGroup = [&](int code, const std::string& value) {
    Groups changed = groups;
    bool inStyle = false;
    for (auto& g : changed) {
      if (g.first == 100) inStyle = g.second == "AcDbMLeaderStyle";
      if (inStyle && g.first == code) g.second = value;
    }
    return dxfText(changed);
  };
  struct Case {
    uint32_t packed;
    uint32_t expected;
  } const cases[] = {
      {0xC3000007, 0xC3000007}, {0xC1000000, 0xC1000000}, {0xC2102030, 0xC2102030},
      {0xC4000001, 0xC0000000}, {0xC7000000, 0xC0000000}, {0x12345678, 0xC0000000},
      {0xC30003E8, 0xC0000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    const KvSmartPtr<KvDbDatabase> into = target();
    const KvSmartPtr<KvDbObject> loaded =
        loadDxf(into.get(), withGroup(91, std::to_string(int32_t(c.packed))), KvDb::kDwgAC1032);
    const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::cast(loaded.get());
    ASSERT_NE(style.get(), nullptr);
    EXPECT_EQ(style->fetchLeaderColor().packedColor(), c.expected);
  }
  // An unknown group inside the record is passed over.
  Groups extra;
  for (const auto& g : groups) {
    extra.push_back(g);
    if (g.first == 100 && g.second == "AcDbMLeaderStyle") extra.emplace_back(280, "3");
  }
  const KvSmartPtr<KvDbDatabase> into = target();
  const KvDbMLeaderStylePtr style =
      KvDbMLeaderStyle::cast(loadDxf(into.get(), dxfText(extra), KvDb::kDwgAC1032).get());
  ASSERT_NE(style.get(), nullptr);
  EXPECT_EQ(style->fetchMaxLeaderPoints(), 7);
  EXPECT_EQ(style->fetchTextAttachmentType(KvDbMLeaderStyle::kSideTop), 2);
}

// --- conversion --------------------------------------------------------------------------------

class KvDbMLeaderStyleConversionTest : public KvDbMLeaderStyleTest {
 protected:
  void downgrade(KvDbObjectId id, int32_t format, KvDb::DwgVersion version, bool roundTrip) {
    host.assignSAVEROUNDTRIP(roundTrip);
    const KvDbMLeaderStylePtr style = open(id, KvDb::openForWriting);
    style->styleImpl()->downgradeForSave(style.get(), format, version);
  }
  void upgrade(KvDbObjectId id) {
    const KvDbMLeaderStylePtr style = open(id, KvDb::openForWriting);
    style->styleImpl()->upgradeAfterLoad(style.get(), 0, KvDb::kDwgAC1021);
  }
  KvSmartPtr<KvDbXrecord> roundTripRecord(KvDbObjectId id) {
    const KvDbObjectId xdict = open(id)->extensionDictionaryId();
    if (xdict.isNull()) return nullptr;
    const KvDbDictionaryPtr d = KvDbDictionary::cast(xdict.openOrThrow().get());
    return KvSmartPtr<KvDbXrecord>::queryFrom(d->openFor(KvString(u"ACAD_XREC_ROUNDTRIP")).get());
  }
  static std::vector<std::string> items(const KvResBufPtr& chain) {
    std::vector<std::string> out;
    for (KvResBufPtr b = chain; b; b = b->nextInChain()) {
      const int code = b->groupCode();
      out.push_back(std::to_string(code) + " " +
                    (code == 102 ? b->stringValue().toAnsi() : std::to_string(b->int16Value())));
    }
    return out;
  }
};

TEST_F(KvDbMLeaderStyleConversionTest, OlderVersionsDropOrKeepTheStyle) {
  struct Case {
    KvDb::DwgVersion version;
    int32_t format;
    bool roundTrip;
    bool erased;
    bool stamped;
  } const cases[] = {
      {KvDb::kDwgAC1009, 1, true, true, false},  {KvDb::kDwgAC1009, 0, true, true, false},
      {KvDb::kDwgAC1014, 1, false, true, true},  {KvDb::kDwgAC1014, 0, false, true, true},
      {KvDb::kDwgAC1014, 0, true, false, true},  {KvDb::kDwgAC1015, 0, false, false, true},
      {KvDb::kDwgAC1021, 1, true, false, true},  {KvDb::kDwgAC1024, 0, true, false, false},
      {KvDb::kDwgAC1032, 2, false, false, false},
  };
  // A Release 14 DXF save with round-trip data on puts a proxy from the I/O module in the
  // style's place: app/tests/KvDbProxyForSaveTest.cpp saves and reads such files.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.version) * 100 + c.format * 10 + c.roundTrip);
    const KvDbObjectId id = addStyle((std::u16string(u"S") + char16_t(u'a' + n++)).c_str());
    downgrade(id, c.format, c.version, c.roundTrip);
    EXPECT_EQ(id.objectErased(), c.erased);
    if (!c.erased) {
      const KvDbMLeaderStylePtr style = open(id);
      EXPECT_EQ(style->styleImpl()->hasXDataApp(KvString(u"ACAD_MLEADERVER")), c.stamped);
      if (c.stamped) {
        const KvResBufPtr data = style->xDataFor(KvString(u"ACAD_MLEADERVER"));
        ASSERT_NE(data.get(), nullptr);
        ASSERT_NE(data->nextInChain().get(), nullptr);
        EXPECT_EQ(data->nextInChain()->groupCode(), 1070);
        EXPECT_EQ(data->nextInChain()->int16Value(), 2);
      }
    }
  }
}

// A style stamped before keeps a stamp of a later program's value; one of value 1 becomes 2.
TEST_F(KvDbMLeaderStyleConversionTest, AnExistingStampKeepsALaterValue) {
  const struct {
    int16_t before;
    int16_t after;
  } kCases[] = {{1, 2}, {2, 2}, {3, 3}, {7, 7}};
  database->ensureRegApp(KvString(u"ACAD_MLEADERVER"));
  int n = 0;
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.before);
    const KvDbObjectId id = addStyle((std::u16string(u"Stamped") + char16_t(u'a' + n++)).c_str());
    {
      const KvDbMLeaderStylePtr style = open(id, KvDb::openForWriting);
      const KvResBufPtr chain = KvResBuf::createWithString(1001, u"ACAD_MLEADERVER");
      chain->linkNext(KvResBuf::createWithInt16(1070, k.before).get());
      style->setXData(chain.get());
    }
    downgrade(id, 0, KvDb::kDwgAC1018, false);
    const KvResBufPtr data = open(id)->xDataFor(KvString(u"ACAD_MLEADERVER"));
    ASSERT_NE(data.get(), nullptr);
    ASSERT_NE(data->nextInChain().get(), nullptr);
    EXPECT_EQ(data->nextInChain()->groupCode(), 1070);
    EXPECT_EQ(data->nextInChain()->int16Value(), k.after);
    EXPECT_EQ(data->nextInChain()->nextInChain().get(), nullptr);
  }
}

TEST_F(KvDbMLeaderStyleConversionTest, FieldsOlderVersionsLackTravelInTheRoundTripRecord) {
  struct Case {
    const KvChar* name;
    KvDb::DwgVersion version;
    int16_t direction, top, bottom;
    bool extended;
    std::vector<std::string> expected;
  } const cases[] = {
      {u"A",
       KvDb::kDwgAC1021,
       1,
       2,
       9,
       false,
       {"102 ACAD_ROUNDTRIP_2010_MLEADER_STYLE", "272 1", "274 2"}},
      {u"B", KvDb::kDwgAC1021, 0, 9, 9, false, {}},
      {u"C",
       KvDb::kDwgAC1018,
       0,
       9,
       5,
       true,
       {"102 ACAD_ROUNDTRIP_2012_MLEADER_STYLE", "298 1", "102 ACAD_ROUNDTRIP_2010_MLEADER_STYLE",
        "273 5"}},
      {u"D", KvDb::kDwgAC1024, 1, 2, 3, true, {"102 ACAD_ROUNDTRIP_2012_MLEADER_STYLE", "298 1"}},
      {u"E", KvDb::kDwgAC1027, 1, 2, 3, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KvString(c.name).toAnsi());
    const KvDbObjectId id = addStyle(c.name);
    {
      const KvDbMLeaderStylePtr style = open(id, KvDb::openForWriting);
      KvDbMLeaderStyleImpl* s = style->styleImpl();
      s->textAttachmentDirection = c.direction;
      s->textTopAttachment = c.top;
      s->textBottomAttachment = c.bottom;
      s->leaderExtendedToText = c.extended;
    }
    downgrade(id, 0, c.version, true);
    const KvSmartPtr<KvDbXrecord> record = roundTripRecord(id);
    if (c.expected.empty()) {
      EXPECT_EQ(record.get(), nullptr);
      EXPECT_TRUE(open(id)->extensionDictionaryId().isNull());
      continue;
    }
    ASSERT_NE(record.get(), nullptr);
    EXPECT_EQ(items(record->dataChain(database.get())), c.expected);

    // As if read back from the older file: the defaults, then the record restores the values.
    if (c.version <= KvDb::kDwgAC1021) {
      const KvDbMLeaderStylePtr style = open(id, KvDb::openForWriting);
      KvDbMLeaderStyleImpl* s = style->styleImpl();
      s->textAttachmentDirection = 0;
      s->textTopAttachment = 9;
      s->textBottomAttachment = 9;
      s->leaderExtendedToText = false;
    }
    upgrade(id);
    const KvDbMLeaderStylePtr style = open(id);
    EXPECT_EQ(style->fetchTextAttachmentDirection(), c.direction);
    EXPECT_EQ(style->fetchTextAttachmentType(KvDbMLeaderStyle::kSideTop), c.top);
    EXPECT_EQ(style->fetchTextAttachmentType(KvDbMLeaderStyle::kSideBottom), c.bottom);
    EXPECT_EQ(style->fetchLeaderExtendedToText(), c.extended);
    EXPECT_FALSE(style->styleImpl()->hasXDataApp(KvString(u"ACAD_MLEADERVER")));
    EXPECT_TRUE(style->extensionDictionaryId().isNull());
  }
}

TEST_F(KvDbMLeaderStyleConversionTest, RoundTripRecordWithAnUnknownSectionIsLeftAlone) {
  const KvDbObjectId id = addStyle(u"Unknown");
  {
    const KvDbMLeaderStylePtr style = open(id, KvDb::openForWriting);
    const KvSmartPtr<KvDbXrecord> record =
        style->openExtensionXrecord(KvString(u"ACAD_XREC_ROUNDTRIP"), 1);
    const KvResBufPtr chain = KvResBuf::createWithString(102, u"ACAD_ROUNDTRIP_2010_MLEADER_STYLE");
    chain->linkNext(KvResBuf::createWithInt16(272, 1).get())
        ->linkNext(KvResBuf::createWithString(102, u"SOMETHING_ELSE").get())
        ->linkNext(KvResBuf::createWithInt16(272, 7).get());
    record->storeResBufChain(chain.get(), database.get());
  }
  upgrade(id);
  EXPECT_NE(roundTripRecord(id).get(), nullptr);
  // The sections before the unknown one were taken.
  EXPECT_EQ(open(id)->fetchTextAttachmentDirection(), 1);
}

// --- audit -------------------------------------------------------------------------------------

class RecordingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString& name, const KvString& value, const KvString& validation,
                      const KvString& fix) override {
    lines.push_back((name + u"|" + value + u"|" + validation + u"|" + fix).toAnsi());
  }
  std::vector<std::string> lines;
};

TEST_F(KvDbMLeaderStyleTest, AuditChecksTheLeaderPointsAndColours) {
  struct Case {
    int32_t points;
    uint32_t textColor;
    int32_t errors;
    const char* line;
  } const cases[] = {
      {6000, 0xC0000000, 1, "Segments amount 6000|Not 0..5000|Set to 2"},
      {-1, 0xC0000000, 1, "Segments amount -1|Not 0..5000|Set to 2"},
      {5000, 0xC0000000, 0, nullptr},
      {0, 0xC0000000, 0, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (bool fixing : {false, true}) {
      SCOPED_TRACE(std::to_string(c.points) + (fixing ? " fixing" : ""));
      const KvDbObjectId id = addStyle((std::u16string(u"Audit") + char16_t(u'a' + n++)).c_str());
      {
        const KvDbMLeaderStylePtr style = open(id, KvDb::openForWriting);
        style->styleImpl()->maxLeaderPoints = c.points;
        style->styleImpl()->textColor.setPackedColor(c.textColor);
        style->styleImpl()->textStyleId = KvDbMTextImpl::firstTextStyleOf(database.get());
      }
      RecordingAudit info;
      info.setFixErrors(fixing);
      open(id, fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(info);
      EXPECT_EQ(info.numErrors(), c.errors);
      EXPECT_EQ(info.numFixes(), fixing ? c.errors : 0);
      ASSERT_EQ(info.lines.size(), size_t(c.errors));
      if (c.line) {
        EXPECT_NE(info.lines[0].find(c.line), std::string::npos) << info.lines[0];
      }
      const KvDbMLeaderStylePtr style = open(id);
      if (fixing && c.errors) {
        EXPECT_EQ(style->fetchMaxLeaderPoints(), 2);
        EXPECT_TRUE(style->fetchTextColor().followsLayer());
      } else {
        EXPECT_EQ(style->fetchMaxLeaderPoints(), c.points);
      }
    }
  }
}

// A style must name a live text style: a null reference, or one to a record of another table,
// reaches a DXF file as a reference that readers replace on their own.
TEST_F(KvDbMLeaderStyleTest, AuditGivesAStyleWithoutTextStyleTheFirstTextStyle) {
  const KvDbObjectId first = KvDbMTextImpl::firstTextStyleOf(database.get());
  ASSERT_FALSE(first.isNull());
  struct Case {
    const char* name;
    KvDbObjectId textStyle;
  } const cases[] = {
      {"null", KvDbObjectId()},
      {"a linetype", database->byLayerLinetypeId()},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (bool fixing : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (fixing ? " fixing" : ""));
      const KvDbObjectId id = addStyle((std::u16string(u"NoText") + char16_t(u'a' + n++)).c_str());
      open(id, KvDb::openForWriting)->styleImpl()->textStyleId = c.textStyle;
      RecordingAudit info;
      info.setFixErrors(fixing);
      open(id, fixing ? KvDb::openForWriting : KvDb::openForReading)->auditObject(info);
      EXPECT_EQ(info.numErrors(), 1);
      EXPECT_EQ(info.numFixes(), fixing ? 1 : 0);
      ASSERT_EQ(info.lines.size(), 1u);
      EXPECT_NE(info.lines[0].find("TextStyle ("), std::string::npos) << info.lines[0];
      EXPECT_NE(info.lines[0].find("|Invalid|Set to Default"), std::string::npos) << info.lines[0];
      EXPECT_EQ(open(id)->fetchTextStyleId(), fixing ? first : c.textStyle);
    }
  }
}

// --- the current style -------------------------------------------------------------------------

TEST_F(KvDbMLeaderStyleTest, NewDrawingHasACurrentStandardStyle) {
  for (int32_t measurement : {0, 1}) {
    SCOPED_TRACE(measurement);
    newDrawing(measurement);
    const KvDbObjectId current = database->fetchCMLEADERSTYLE();
    ASSERT_FALSE(current.isNull());
    const KvDbMLeaderStylePtr style = open(current);
    ASSERT_NE(style.get(), nullptr);
    EXPECT_EQ(style->fetchName(), KvString(u"Standard"));
    EXPECT_EQ(style->fetchDescription(), KvString(u"Standard"));
    EXPECT_EQ(style->fetchTextHeight(), measurement ? 4.0 : 0.18);
    EXPECT_EQ(style->fetchTextStyleId(), database->fetchTEXTSTYLE());
    EXPECT_EQ(style->fetchLeaderLinetypeId(), database->byBlockLinetypeId());
    EXPECT_TRUE(style->fetchTextColor().followsBlock());
    EXPECT_EQ(database->multileaderStyleIdLoaded(), current);
    EXPECT_EQ(database->fetchMLEADERSCALE(), 1.0);
  }
}

// A multileader without a style in a drawing without a current one: the drawing's first style
// becomes current, and the substitute style copies it.
TEST_F(KvDbMLeaderStyleTest, ASubstituteStyleMakesTheDrawingsCurrentStyleFirst) {
  const KvDbObjectId standard = database->fetchCMLEADERSTYLE();
  ASSERT_FALSE(standard.isNull());
  open(standard, KvDb::openForWriting)->styleImpl()->landingGap = 0.625;
  kvdbRawHeader(database.get()).vars.CMLEADERSTYLE = KvDbObjectId();
  const KvDbMLeaderPtr leader = KvDbMLeader::createInstance();
  database->addObject(leader.get());
  const KvDbMLeaderStylePtr substitute = leader->mleaderImpl()->buildSubstituteStyle(leader.get());
  EXPECT_EQ(database->fetchCMLEADERSTYLE(), standard);
  EXPECT_DOUBLE_EQ(substitute->styleImpl()->landingGap, 0.625);
  EXPECT_FALSE(substitute->hasId());
}

TEST_F(KvDbMLeaderStyleTest, EnsuringTheCurrentStyleTakesALiveStyleOrMakesOne) {
  const KvDbObjectId standard = database->fetchCMLEADERSTYLE();
  const KvDbObjectId second = addStyle(u"Second");
  database->assignCMLEADERSTYLE(second);
  kvdbEnsureCurrentMLeaderStyle(database.get(), nullptr);
  EXPECT_EQ(database->fetchCMLEADERSTYLE(), second);
  // An erased current style gives way to the first live one.
  open(second, KvDb::openForWriting)->setErased(true);
  kvdbEnsureCurrentMLeaderStyle(database.get(), nullptr);
  EXPECT_EQ(database->fetchCMLEADERSTYLE(), standard);
  // None left: a new "Standard" is made and becomes current.
  open(standard, KvDb::openForWriting)->setErased(true);
  kvdbEnsureCurrentMLeaderStyle(database.get(), nullptr);
  const KvDbObjectId made = database->fetchCMLEADERSTYLE();
  EXPECT_NE(made, standard);
  EXPECT_EQ(open(made)->fetchName(), KvString(u"Standard"));
  EXPECT_EQ(open(made)->fetchLandingGap(), 0.09);
}

// The default text goes in and out as an MText: text style, colour, height, contents and the
// "TEXT" field, which each side keeps as its own object.
TEST_F(KvDbMLeaderStyleTest, DefaultTextTravelsAsAnMTextWithItsField) {
  const KvDbObjectId id = addStyle(u"Notes");

  const KvSmartPtr<KvDbMText> given = KvDbMText::createInstance();
  given->applyDatabaseDefaults(database.get());
  given->putTextStyle(database->fetchTEXTSTYLE());
  KvCmColor red;
  red.setIndexColor(1);
  given->setColorValue(red);
  given->putTextHeight(2.5);
  given->putContents(KvString(u"Part \\P No."));
  const KvDbFieldPtr field = KvDbField::createInstance();
  field->putFieldCode(KvString(u"%<\\AcVar Author>%"));
  given->putField(KvString(u"TEXT"), field.get());
  {
    // The change shows while the style is open; its close clears it with the modified flag.
    const KvDbMLeaderStylePtr writable = open(id, KvDb::openForWriting);
    writable->styleImpl()->propertiesChanged = false;
    writable->putDefaultMText(given.get());
    EXPECT_TRUE(kvdbMLeaderStylePropertiesChanged(writable.get()));
  }

  const KvDbMLeaderStylePtr style = open(id);
  EXPECT_EQ(style->fetchTextStyleId(), database->fetchTEXTSTYLE());
  EXPECT_TRUE(style->fetchTextColor() == red);
  EXPECT_EQ(style->fetchTextHeight(), 2.5);
  EXPECT_EQ(style->styleImpl()->defaultText, KvString(u"Part \\P No."));
  const KvDbObjectPtr kept = style->openField(KvString(u"TEXT"), KvDb::openForReading);
  ASSERT_NE(kept.get(), nullptr);
  EXPECT_NE(kept.get(), static_cast<KvDbObject*>(field.get()));
  EXPECT_EQ(KvDbField::cast(kept.get())->fetchFieldCode(), KvString(u"%<\\AcVar Author>%"));

  const KvSmartPtr<KvDbMText> made = style->fetchDefaultMText();
  ASSERT_NE(made.get(), nullptr);
  EXPECT_EQ(made->fetchTextStyle(), database->fetchTEXTSTYLE());
  EXPECT_TRUE(made->colorValue() == red);
  EXPECT_EQ(made->fetchTextHeight(), 2.5);
  EXPECT_EQ(made->fetchContents(), KvString(u"Part \\P No."));
  EXPECT_FALSE(made->layerObjectId().isNull()) << "the database defaults";
  EXPECT_EQ(made->layerObjectId(), given->layerObjectId());
  const KvDbObjectPtr shown = made->openField(KvString(u"TEXT"), KvDb::openForReading);
  ASSERT_NE(shown.get(), nullptr);
  EXPECT_NE(shown.get(), kept.get());
  EXPECT_EQ(KvDbField::cast(shown.get())->fetchFieldCode(), KvString(u"%<\\AcVar Author>%"));

  // An MText without a field leaves the style's field in place; a style without one gives an
  // MText without one.
  const KvSmartPtr<KvDbMText> plain = KvDbMText::createInstance();
  plain->putContents(KvString(u"Plain"));
  open(id, KvDb::openForWriting)->putDefaultMText(plain.get());
  EXPECT_NE(open(id)->openField(KvString(u"TEXT"), KvDb::openForReading).get(), nullptr);
  const KvDbObjectId bare = addStyle(u"Bare");
  const KvSmartPtr<KvDbMText> bareText = open(bare)->fetchDefaultMText();
  EXPECT_EQ(bareText->openField(KvString(u"TEXT"), KvDb::openForReading).get(), nullptr);
  EXPECT_EQ(errorRaisedBy([&] { open(id, KvDb::openForWriting)->putDefaultMText(nullptr); }),
            eNullObjectPointer);

  // Something else under the key is no field of the default text.
  open(id, KvDb::openForWriting)->removeFieldByKey(KvString(u"TEXT"));
  open(id, KvDb::openForWriting)->putField(KvString(u"TEXT"), KvDbXrecord::createInstance().get());
  EXPECT_EQ(errorRaisedBy([&] { open(id)->fetchDefaultMText(); }), eNotThatKindOfClass);
}

TEST_F(KvDbMLeaderStyleTest, ObjectOfAnotherClassInTheStylesPlaceIsReplacedByAnAudit) {
  const KvDbDictionaryPtr styles = KvDbDictionary::cast(
      database->mleaderStyleDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
  const KvDbObjectId wrong = styles->store(KvString(u"Odd"), KvDbXrecord::createInstance().get());
  database->assignCMLEADERSTYLE(wrong);
  EXPECT_EQ(errorRaisedBy([&] { kvdbEnsureCurrentMLeaderStyle(database.get(), nullptr); }),
            eNotThatKindOfClass);

  RecordingAudit info;
  info.setFixErrors(true);
  kvdbEnsureCurrentMLeaderStyle(database.get(), &info);
  EXPECT_EQ(info.lines, std::vector<std::string>{
                            "ACAD_MLEADERSTYLE Dictionary|Entry object Odd|Object of class "
                            "AcDbXrecord can't be cast to AcDbMLeaderStyle.|Repaired"});
  EXPECT_EQ(info.numErrors(), 1);
  EXPECT_EQ(info.numFixes(), 1);
  // The style took the object's id: the entry, CMLEADERSTYLE and whatever named the id reach it.
  const KvDbObjectId current = database->fetchCMLEADERSTYLE();
  EXPECT_EQ(current, wrong);
  EXPECT_EQ(styles->idFor(KvString(u"Odd")), wrong);
  ASSERT_NE(open(current).get(), nullptr);
  EXPECT_EQ(open(current)->fetchName(), KvString(u"Odd"));
  EXPECT_FALSE(wrong.objectErased());
  EXPECT_EQ(open(current)->fetchLandingGap(), 0.09) << "the database defaults";
}

TEST_F(KvDbMLeaderStyleTest, LeaderScaleFollowsTheCurrentStyle) {
  const KvDbObjectId plain = addStyle(u"Plain");
  const KvDbObjectId annotative = addStyle(u"Annotative");
  open(plain, KvDb::openForWriting)->putScale(2.5);
  open(annotative, KvDb::openForWriting)->putAnnotative(true);

  database->assignCurrentMLeaderStyle(plain);
  EXPECT_EQ(database->fetchMLEADERSCALE(), 2.5);
  database->assignMLEADERSCALE(3.0);
  EXPECT_EQ(errorRaisedBy([&] { database->assignMLEADERSCALE(-1.0); }), eInvalidInput);

  database->assignCurrentMLeaderStyle(annotative);
  EXPECT_EQ(database->fetchCMLEADERSTYLE(), annotative);
  EXPECT_EQ(database->fetchMLEADERSCALE(), 0.0);
  EXPECT_EQ(errorRaisedBy([&] { database->assignMLEADERSCALE(2.5); }), eInvalidInput);
  database->assignMLEADERSCALE(0.0);
  EXPECT_EQ(database->fetchMLEADERSCALE(), 0.0);

  // An id that is no style of the dictionary is refused and changes nothing.
  EXPECT_EQ(errorRaisedBy([&] { database->assignCurrentMLeaderStyle(KvDbObjectId()); }),
            eInvalidInput);
  EXPECT_EQ(database->fetchCMLEADERSTYLE(), annotative);
}

}  // namespace

namespace {

TEST_F(KvDbMLeaderStyleTest, UndoPutsTheStyleBack) {
  const KvDbObjectId id = filledStyle();
  database->startUndoStep();
  {
    const KvDbMLeaderStylePtr style = open(id, KvDb::openForWriting);
    style->putTextHeight(9.0);
    style->putTextAttachmentType(1, KvDbMLeaderStyle::kSideTop);
    style->putLeaderExtendedToText(false);
    style->setDescription(KvString(u"changed"));
  }
  database->undo();
  KvDbMLeaderStyleImpl expected;
  fill(expected);
  expectRead(expected, *open(id)->styleImpl(), true, true, true);
}

}  // namespace

}  // namespace kvdbmleaderstyletest
