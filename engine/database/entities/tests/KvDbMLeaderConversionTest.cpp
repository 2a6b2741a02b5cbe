#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvAuditInfo.h"
#include "KvDbBlockReference.h"
#include "KvDbConversionScope.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbDictionary.h"
#include "KvDbField.h"
#include "KvDbMLeaderStyle.h"
#include "KvDbMLeaderTestSupport.h"
#include "KvDbMText.h"
#include "KvDbRawHeader.h"
#include "KvDbXrecord.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbSymbolTables.h"
#include "KvResBuf.h"

namespace kvdbmleaderconversiontest {

namespace {

using namespace kvdbmleadertestsupport;
using MLeaderConversionTest = KvDbEntitiesTest;

// One item of a chain as text: code and value.
std::string itemText(const KvResBuf& item) {
  const int32_t code = item.groupCode();
  std::string value;
  if (code == 102 || code == 1001)
    value = std::string(item.stringValue().toAnsi());
  else if (code == 40 || code == 41)
    value = std::to_string(item.doubleValue());
  else if (code == 91 || code == 92 || code == 93)
    value = std::to_string(item.intValue());
  else if (code == 295)
    value = std::to_string(int(item.boolValue()));
  else if (code == 340 || code == 341)
    value = "id";
  else
    value = std::to_string(item.int16Value());
  return std::to_string(code) + " " + value;
}

std::vector<std::string> roundTripItems(const KvDbObject& object, KvDbDatabase* database) {
  std::vector<std::string> items;
  if (object.extensionDictionaryId().isNull()) return items;
  const KvDbDictionaryPtr dictionary =
      KvDbDictionary::cast(object.extensionDictionaryId().openOrThrow().get());
  if (!dictionary->hasKey(KvString(u"ACAD_XREC_ROUNDTRIP"))) return items;
  const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::cast(
      dictionary->openFor(KvString(u"ACAD_XREC_ROUNDTRIP"), KvDb::openForReading).get());
  for (KvResBufPtr item = x->dataChain(database); item; item = item->nextInChain())
    items.push_back(itemText(*item));
  return items;
}

std::vector<std::string> stampItems(const KvDbObject& object) {
  std::vector<std::string> items;
  for (KvResBufPtr item = object.xDataFor(KvString(u"ACAD_MLEADERVER")); item;
       item = item->nextInChain())
    items.push_back(itemText(*item));
  return items;
}

// Three roots of two lines each, overrides only on the third root's second line.
KvDbMLeaderPtr threeRootLeader(const KvDbTestDrawing& d) {
  const KvDbMLeaderPtr m = KvDbMLeader::createInstance();
  KvDbMLeaderAnnotContextImpl& c = m->mleaderImpl()->contextData;
  for (int32_t r = 0; r < 3; ++r) {
    MLeaderRoot root = kvdbmleadertestsupport::root(r, 10.0 * r, d.dashed);
    root.attachmentDirection = 0;
    for (int32_t l = 0; l < 2; ++l)
      root.lines.writableAt(l).overrideFlags = (r == 2 && l == 1) ? 0x3u : 0u;
    c.appendRoot(root);
  }
  return m;
}

// Text without font codes: these tests have no font services to lay out others.
// The multileader is made resident in a block record, which the exploded block reference that
// replaces it needs as its owner.
KvDbObjectId addPlainTextLeader(KvDbDatabase* db, const KvDbTestDrawing& d) {
  const KvDbMLeaderPtr m = fullLeader(d, false);
  m->mleaderImpl()->contextData.textContent()->text = u"Plain text";
  static int32_t owners = 0;
  const std::string name = "Owner" + std::to_string(++owners);
  const KvDbObjectId owner = addBlock(db, KvString(std::u16string(name.begin(), name.end())).c_str(), 0);
  return KvDbBlockTableRecord::query(owner.openOrThrow(KvDb::openForWriting).get())
      ->addEntity(m.get());
}

void downgrade(KvDbObjectId id, int32_t format, int32_t version) {
  const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
  id.stub()->clearFlags(KvDbStubFlags::kConvertedForSave);
  KvDbObjectImpl::of(m.get())->downgradeForSave(m.get(), format, KvDb::DwgVersion(version));
}

void upgrade(KvDbObjectId id, int32_t format, int32_t version) {
  const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
  KvDbObjectImpl::of(m.get())->upgradeAfterLoad(m.get(), format, KvDb::DwgVersion(version));
}

TEST_F(MLeaderConversionTest, OneLeaderlineSectionCountsLinesOverAllRoots) {
  const KvDbObjectId id = add(threeRootLeader(*drawing).get());
  downgrade(id, 0, KvDb::kDwgAC1021);
  const KvDbMLeaderPtr m = KvDbMLeader::cast(id.openOrThrow().get());
  EXPECT_EQ(roundTripItems(*m, database.get()),
            (std::vector<std::string>{"102 Leaderline0", "91 5", "170 2",
                                      "92 " + std::to_string(int32_t(rgb(10, 20, 30).packedColor())),
                                      "93 3"}));
  EXPECT_EQ(stampItems(*m), (std::vector<std::string>{"1001 ACAD_MLEADERVER", "1070 2"}));
}

TEST_F(MLeaderConversionTest, VersionsDecideWhatASaveWrites) {
  const struct {
    int32_t version;
    bool roundTrip;
    bool erased;
    bool stamped;
    std::vector<std::string> sections;
  } kCases[] = {
      // R2013 and later: nothing.
      {KvDb::kDwgAC1027, true, false, false, {}},
      // R2010: only the leader extension.
      {KvDb::kDwgAC1024, true, false, false, {"102 ACAD_ROUNDTRIP_2012_MLEADER"}},
      {KvDb::kDwgAC1021,
       true,
       false,
       true,
       {"102 ACAD_ROUNDTRIP_2012_MLEADER", "102 ROUNDTRIP_MLCONTEXT", "102 Leaderline0",
        "102 Leaderline1", "102 ACAD_ROUNDTRIP_2010_MLEADER"}},
      {KvDb::kDwgAC1015,
       true,
       false,
       true,
       {"102 ACAD_ROUNDTRIP_2012_MLEADER", "102 ROUNDTRIP_MLCONTEXT", "102 Leaderline0",
        "102 Leaderline1", "102 ACAD_ROUNDTRIP_2010_MLEADER"}},
      // Without round-trip data: the stamp alone.
      {KvDb::kDwgAC1021, false, false, true, {}},
      // Release 14 DWG keeps the multileader untouched with round-trip data; without, its
      // exploded parts take its place.
      {KvDb::kDwgAC1014, true, false, true, {}},
      {KvDb::kDwgAC1014, false, true, true, {}},
      // Release 13 and older: exploded into a block.
      {KvDb::kDwgAC1012, true, true, false, {}},
      {KvDb::kDwgAC1009, true, true, false, {}},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(std::to_string(k.version) + (k.roundTrip ? " round trip" : ""));
    host.assignSAVEROUNDTRIP(k.roundTrip);
    host.warnings.clear();
    const KvDbObjectId id = addPlainTextLeader(database.get(), *drawing);
    downgrade(id, 0, k.version);
    // "erased": replaced by a reference to a block of its parts, under the same id.
    const KvDbObjectPtr object = id.openOrThrow();
    ASSERT_FALSE(id.isErasedOrOwnerErased());
    EXPECT_EQ(KvDbMLeader::query(object.get()).get() == nullptr, k.erased);
    if (k.erased) {
      const KvSmartPtr<KvDbBlockReference> reference = KvDbBlockReference::query(object.get());
      ASSERT_TRUE(reference);
      const KvDbBlockTableRecordPtr block =
          KvDbBlockTableRecord::query(reference->blockRecordId().openOrThrow().get());
      ASSERT_TRUE(block);
      EXPECT_FALSE(block->nextEntityId(KvDbObjectId()).isNull());
      // Nothing is left out, so the save has nothing to report.
      EXPECT_TRUE(host.warnings.empty());
      kvdbReportLeftOutForSave(database.get(), KvDb::DwgVersion(k.version), 0);
      EXPECT_TRUE(host.warnings.empty());
      continue;
    }
    const KvDbMLeaderPtr m = KvDbMLeader::cast(id.openOrThrow().get());
    std::vector<std::string> sections;
    for (const std::string& item : roundTripItems(*m, database.get()))
      if (item.rfind("102 ", 0) == 0) sections.push_back(item);
    EXPECT_EQ(sections, k.sections);
    EXPECT_EQ(!stampItems(*m).empty(), k.stamped);
  }
  host.assignSAVEROUNDTRIP(true);
}

// A save's conversion is no edit: a multileader that stays one leaves it with no graphics change
// pending, whichever older version it was for, so that the close announces none.
TEST_F(MLeaderConversionTest, ConversionsThatKeepTheMultileaderLeaveNoChangePending) {
  const struct {
    int32_t format;
    int32_t version;
    bool roundTrip;
  } kCases[] = {
      {0, KvDb::kDwgAC1027, true}, {0, KvDb::kDwgAC1024, true},
      {0, KvDb::kDwgAC1021, true}, {0, KvDb::kDwgAC1021, false}, {1, KvDb::kDwgAC1015, true},
      {0, KvDb::kDwgAC1014, true},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(std::to_string(k.format) + "/" + std::to_string(k.version) +
                 (k.roundTrip ? " round trip" : ""));
    host.assignSAVEROUNDTRIP(k.roundTrip);
    const KvDbObjectId id = addPlainTextLeader(database.get(), *drawing);
    const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl* impl = KvDbObjectImpl::of(m.get());
    impl->setState(KvDbObjectState::kGraphicsModified);
    id.stub()->clearFlags(KvDbStubFlags::kConvertedForSave);
    impl->downgradeForSave(m.get(), k.format, KvDb::DwgVersion(k.version));
    ASSERT_NE(KvDbMLeader::query(m.get()).get(), nullptr);
    EXPECT_FALSE(impl->hasState(KvDbObjectState::kGraphicsModified));
  }
  host.assignSAVEROUNDTRIP(true);
}

// A multileader every older version holds whole (no line overrides, horizontal attachment, top
// and bottom attachment 9, no leader extension) gets no round-trip record, nor an extension
// dictionary to hold one; one value of the later releases is enough for a record.
TEST_F(MLeaderConversionTest, OnlyValuesOlderFilesLackMakeARoundTripRecord) {
  const struct {
    const char* name;
    std::function<void(KvDbMLeaderImpl&)> change;
    std::vector<std::string> sections;
  } kCases[] = {
      {"nothing of the later releases", [](KvDbMLeaderImpl&) {}, {}},
      {"a bottom attachment",
       [](KvDbMLeaderImpl& m) { m.contextData.textBottomAttachment = 10; },
       {"102 ACAD_ROUNDTRIP_2010_MLEADER"}},
      {"the leader extension",
       [](KvDbMLeaderImpl& m) { m.leaderExtendedToText = true; },
       {"102 ACAD_ROUNDTRIP_2012_MLEADER"}},
      {"a line override",
       [](KvDbMLeaderImpl& m) {
         m.contextData.leaderRoots.writableAt(1).lines.writableAt(0).overrideFlags = 0x1;
       },
       {"102 Leaderline0"}},
  };
  for (const int32_t version : {int32_t(KvDb::kDwgAC1015), int32_t(KvDb::kDwgAC1021)}) {
    for (const auto& k : kCases) {
      SCOPED_TRACE(std::to_string(version) + " " + k.name);
      const KvDbMLeaderPtr made = threeRootLeader(*drawing);
      KvDbMLeaderImpl* impl = made->mleaderImpl();
      impl->contextData.leaderRoots.writableAt(2).lines.writableAt(1).overrideFlags = 0;
      impl->layoutFlags = KvDbMLeaderImpl::kLayoutSkip;
      k.change(*impl);
      const KvDbObjectId id = add(made.get());
      downgrade(id, 0, version);
      const KvDbMLeaderPtr m = KvDbMLeader::cast(id.openOrThrow().get());
      std::vector<std::string> sections;
      for (const std::string& item : roundTripItems(*m, database.get()))
        if (item.rfind("102 ", 0) == 0) sections.push_back(item);
      EXPECT_EQ(sections, k.sections);
      EXPECT_EQ(m->extensionDictionaryId().isNull(), k.sections.empty());
      EXPECT_FALSE(stampItems(*m).empty());
    }
  }
}

TEST_F(MLeaderConversionTest, ReleaseThirteenDwgSaveCountsOnlyWhatCannotBeExploded) {
  // A multileader that draws nothing cannot be exploded: it is left out and counted, and the
  // save reports the count once.
  for (int32_t i = 0; i < 3; ++i) {
    const KvDbObjectId id = add(KvDbMLeader::createInstance().get());
    downgrade(id, 0, KvDb::kDwgAC1012);
    EXPECT_TRUE(id.isErasedOrOwnerErased());
  }
  // One that draws is exploded in its place and not counted.
  const KvDbObjectId drawn = addPlainTextLeader(database.get(), *drawing);
  downgrade(drawn, 0, KvDb::kDwgAC1012);
  EXPECT_FALSE(drawn.isErasedOrOwnerErased());
  host.warnings.clear();
  host.leftOut.clear();
  kvdbReportLeftOutForSave(database.get(), KvDb::kDwgAC1012, 0);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0], "Release 13 DWG has no MULTILEADER: 3 left out");
  // The count goes to the host by class as well, for the total of what a conversion lost.
  EXPECT_EQ(host.leftOut, std::vector<std::string>{"3 MULTILEADER"});
  // The report starts the tally again.
  host.warnings.clear();
  kvdbReportLeftOutForSave(database.get(), KvDb::kDwgAC1012, 0);
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(MLeaderConversionTest, AnExistingStampOfOneBecomesTwo) {
  const KvDbObjectId id = add(KvDbMLeader::createInstance().get());
  {
    const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
    database->ensureRegApp(KvString(u"ACAD_MLEADERVER"));
    const KvResBufPtr chain = KvResBuf::createWithString(1001, u"ACAD_MLEADERVER");
    chain->linkNext(KvResBuf::createWithInt16(1070, 1).get());
    m->setXData(chain.get());
  }
  downgrade(id, 0, KvDb::kDwgAC1018);
  EXPECT_EQ(stampItems(*id.openOrThrow()),
            (std::vector<std::string>{"1001 ACAD_MLEADERVER", "1070 2"}));
  // A plain multileader needs no xrecord.
  EXPECT_TRUE(id.openOrThrow()->extensionDictionaryId().isNull());
}

TEST_F(MLeaderConversionTest, OlderSavesComeBackWhole) {
  for (const int32_t version : {int32_t(KvDb::kDwgAC1018), int32_t(KvDb::kDwgAC1021)}) {
    for (const bool block : {false, true}) {
      SCOPED_TRACE(std::to_string(version) + (block ? " block" : " text"));
      // The save and the load convert: nothing is laid out again on the way.
      const KvDbConversionScope converting(database.get());
      const KvDbMLeaderPtr expected = fullLeader(*drawing, block);
      expected->mleaderImpl()->contextData.textTopAttachment = 9;
      expected->mleaderImpl()->contextData.textBottomAttachment = 8;
      const KvDbObjectId id = add(fullLeader(*drawing, block).get());
      {
        const KvDbMLeaderPtr m = KvDbMLeader::cast(id.openOrThrow(KvDb::openForWriting).get());
        m->mleaderImpl()->contextData.textTopAttachment = 9;
        m->mleaderImpl()->contextData.textBottomAttachment = 8;
      }
      downgrade(id, 0, version);
      // What the older file holds comes back through its record; the rest through the xrecord.
      const KvArray<uint8_t> bytes = writeDwg(id, KvDb::DwgVersion(version));
      const KvDbObjectId back = readDwg(KvDbMLeader::staticClass(), bytes, KvDb::DwgVersion(version));
      {
        const KvDbObjectPtr source = id.openOrThrow();
        const KvDbObjectPtr target = back.openOrThrow(KvDb::openForWriting);
        // The extension dictionary travels with the object's common fields: share it.
        target->setXData(source->xDataFor().get());
        KvDbObjectImpl::of(target.get())->setExtensionDictionary(source->extensionDictionaryId());
      }
      upgrade(back, 0, version);
      const KvDbMLeaderPtr b = KvDbMLeader::cast(back.openOrThrow().get());
      // The loaded multileader gains the override bits of disabled landing and dogleg, and
      // keeps the right-attachment bit of the rewrite; the connection points the rewrite moved
      // to the ends of the doglegs come back with the doglegs. Line properties travel only
      // where their bit is set.
      KvDbMLeaderImpl* e = expected->mleaderImpl();
      e->overrideFlags |= 0x10 | 0x40 | (block ? 0u : 0x2000000u);
      e->blockAttributes = {};
      for (int32_t r = 0; r < e->contextData.leaderRoots.length(); ++r) {
        MLeaderRoot& root = e->contextData.leaderRoots.writableAt(r);
        for (int32_t l = 0; l < root.lines.length(); ++l) {
          MLeaderLine& line = root.lines.writableAt(l);
          const MLeaderLine plain;
          const uint32_t f = line.overrideFlags;
          if (!(f & 0x1)) line.leaderType = plain.leaderType;
          if (!(f & 0x2)) line.color = plain.color;
          if (!(f & 0x4)) line.linetypeId = plain.linetypeId;
          if (!(f & 0x8)) line.lineweight = plain.lineweight;
          if (!(f & 0x10)) line.arrowheadSize = plain.arrowheadSize;
          if (!(f & 0x20)) line.arrowheadId = plain.arrowheadId;
        }
      }
      Fields fields;
      fields.rootBreaks = true;
      expectSameLeader(*expected, *b, fields);
      EXPECT_TRUE(stampItems(*b).empty());
      EXPECT_TRUE(roundTripItems(*b, database.get()).empty());
    }
  }
}

TEST_F(MLeaderConversionTest, DamagedRoundTripSectionsAreSkipped) {
  const KvDbObjectId id = add(threeRootLeader(*drawing).get());
  {
    const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
    const KvResBufPtr chain = KvResBuf::createWithString(102, u"Leaderline0");
    KvResBufPtr tail = chain;
    for (const KvResBufPtr& item :
         {KvResBuf::newWithInt32(91, -1), KvResBuf::createWithInt16(170, 2),
          KvResBuf::createWithString(102, u"Leaderline1"), KvResBuf::newWithInt32(91, 3),
          KvResBuf::createWithInt16(170, 0),
          KvResBuf::createWithString(102, u"ACAD_ROUNDTRIP_2010_MLEADER"),
          KvResBuf::createWithInt16(272, 1)})
      tail = tail->linkNext(item.get());
    const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
    m->ensureExtensionDictionary();
    KvDbDictionary::cast(m->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(u"ACAD_XREC_ROUNDTRIP"), x.get());
    x->storeResBufChain(chain.get(), nullptr);
  }
  upgrade(id, 0, KvDb::kDwgAC1021);
  const KvDbMLeaderPtr m = KvDbMLeader::cast(id.openOrThrow().get());
  const KvDbMLeaderImpl* impl = m->mleaderImpl();
  // Running position 3 is the second line of the second root.
  EXPECT_EQ(impl->contextData.leaderRoots[1].lines[1].leaderType, 0);
  EXPECT_EQ(impl->contextData.leaderRoots[0].lines[0].leaderType, 2);
  EXPECT_EQ(impl->textAttachmentDirection, 1);
  EXPECT_TRUE(roundTripItems(*m, database.get()).empty());
}

TEST_F(MLeaderConversionTest, AnUnknownSectionOfALaterProgramKeepsTheRecord) {
  const KvDbObjectId id = add(threeRootLeader(*drawing).get());
  {
    const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
    const KvResBufPtr chain = KvResBuf::createWithString(102, u"ACAD_ROUNDTRIP_2030_MLEADER");
    chain->linkNext(KvResBuf::createWithInt16(70, 1).get());
    const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
    m->ensureExtensionDictionary();
    KvDbDictionary::cast(m->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(u"ACAD_XREC_ROUNDTRIP"), x.get());
    x->storeResBufChain(chain.get(), nullptr);
  }
  upgrade(id, 0, KvDb::kDwgAC1021);
  EXPECT_EQ(roundTripItems(*id.openOrThrow(), database.get()).size(), 2u);
}

TEST_F(MLeaderConversionTest, VerticalAttachmentIsRewrittenAndRestored) {
  // The frame is the content MText's bounding box, top left first: a root nearer its bottom
  // middle keeps the right attachment at the top of the top line, roots at the top take the
  // underlined one and lift the content by the landing's text height.
  const struct {
    int16_t top, bottom;
    double rootY;  // along the text's up direction
    int16_t left, right;
  } kCases[] = {{10, 9, -50.0, 4, 0}, {10, 9, 50.0, 4, 6},  {9, 10, -50.0, 5, 0},
                {9, 10, 50.0, 5, 0},  {10, 10, 50.0, 5, 6}, {10, 10, -50.0, 5, 0},
                {1, 2, 50.0, 4, 0}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(std::to_string(k.top) + "/" + std::to_string(k.bottom) + " at " +
                 std::to_string(k.rootY));
    const KvDbMLeaderPtr m = fullLeader(*drawing, false);
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    KvDbMLeaderAnnotContextImpl& c = impl->contextData;
    c.textTopAttachment = k.top;
    c.textBottomAttachment = k.bottom;
    c.textContent()->text = u"Plain text";
    KvArray<KvGePoint3d> frame;
    impl->mtextContentEntity(nullptr, c, false)->fetchBoundingPoints(frame);
    ASSERT_EQ(frame.length(), 4);
    // Far above the frame's top (positive) or below its bottom (negative), over its middle.
    const KvGePoint3d top = frame[0] + (frame[1] - frame[0]) * 0.5;
    const KvGePoint3d bottom = frame[2] + (frame[3] - frame[2]) * 0.5;
    const KvGeVector3d up = (top - bottom).unitCopy();
    for (int32_t r = 0; r < c.leaderRoots.length(); ++r)
      c.leaderRoots.writableAt(r).connectionPoint = (k.rootY > 0 ? top : bottom) + up * k.rootY;
    const double width = frame[0].distanceTo(frame[1]);
    ASSERT_GT(width, 1e-6);
    ASSERT_GT(std::fabs(width - c.textContent()->boundaryWidth), 1e-3);
    const KvGePoint3d base = c.contentBasePoint;
    impl->overrideFlags = 0;
    impl->convertVerticalContextForSave(c);
    EXPECT_EQ(c.textLeftAttachment, k.left);
    EXPECT_EQ(c.textRightAttachment, k.right);
    EXPECT_EQ(impl->overrideFlags, 0x1000u | 0x2000000u);
    EXPECT_DOUBLE_EQ(impl->doglegLength, 0.0);
    EXPECT_DOUBLE_EQ(c.leaderRoots[0].doglegLength, 0.0);
    const bool moved = k.top == 10 || k.bottom == 10;
    const KvGeVector3d along = (frame[1] - frame[0]).unitCopy();
    const KvGeVector3d down = (frame[2] - frame[0]).unitCopy();
    const KvGeVector3d shift = c.contentBasePoint - base;
    EXPECT_NEAR(shift.dotProduct(along), moved ? -(width / 2.0 + c.landingGap) : 0.0, 1e-9);
    EXPECT_NEAR(shift.dotProduct(down), k.right == 6 ? -1.2 * c.textHeight : 0.0, 1e-9);
    impl->restoreVerticalContextAfterLoad(c);
    EXPECT_TRUE(c.contentBasePoint.isEqualTo(base, KvGeTolerance{1e-9, 1e-9}));
  }
}

// --- audit -----------------------------------------------------------------------------------

class RecordingAudit : public KvDbAuditInfo {
 public:
  void printError(const KvRxObject*, const KvString& value, const KvString& validation,
                  const KvString& fix) override {
    lines.push_back(std::string(value.toAnsi()) + "|" + validation.toAnsi() + "|" + fix.toAnsi());
  }
  std::vector<std::string> lines;
};

TEST_F(MLeaderConversionTest, AuditRepairsLinetypeAndContent) {
  const KvDbMLeaderPtr made = fullLeader(*drawing, false);
  made->mleaderImpl()->leaderLinetypeId = KvDbObjectId();
  made->mleaderImpl()->styleId = KvDbObjectId();
  made->mleaderImpl()->contextData.setContentType(1);
  const KvDbObjectId id = add(made.get());
  RecordingAudit audit;
  audit.setFixErrors(true);
  {
    const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(m.get())->audit(m.get(), audit);
  }
  ASSERT_FALSE(audit.lines.empty());
  EXPECT_EQ(audit.lines[0], "LineType Id (0)|Invalid|Set to default LineType \"ByLayer\"");
  const KvDbMLeaderPtr m = KvDbMLeader::cast(id.openOrThrow().get());
  EXPECT_EQ(m->mleaderImpl()->leaderLinetypeId, drawing->byLayer);
  // Text wanted, block held: content type none.
  EXPECT_EQ(m->mleaderImpl()->contentType, 0);
  // The attribute record names a layer, no attribute definition: dropped.
  EXPECT_TRUE(m->mleaderImpl()->blockAttributes.isEmpty());
}

// A style id that is null, erased or of another class becomes the drawing's current style; a
// drawing whose current style does not open leaves it as reported.
TEST_F(MLeaderConversionTest, AuditGivesAMultileaderWithoutAStyleTheCurrentOne) {
  const KvDbMLeaderStylePtr current = KvDbMLeaderStyle::createInstance();
  const KvDbObjectId currentId = database->addObject(current.get());
  current->downgradeToRead();
  const KvDbMLeaderStylePtr gone = KvDbMLeaderStyle::createInstance();
  const KvDbObjectId goneId = database->addObject(gone.get());
  gone->setErased(true);
  gone->downgradeToRead();
  const struct {
    const char* name;
    KvDbObjectId style;
    bool currentOpens;
    bool reported;
    bool replaced;
  } kCases[] = {
      {"null", KvDbObjectId(), true, true, true},
      {"erased", goneId, true, true, true},
      {"a layer", drawing->walls, true, true, true},
      {"a style", currentId, true, false, false},
      {"no current style", KvDbObjectId(), false, true, false},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    kvdbRawHeader(database.get()).vars.CMLEADERSTYLE = k.currentOpens ? currentId : KvDbObjectId();
    const KvDbMLeaderPtr made = fullLeader(*drawing, false);
    made->mleaderImpl()->styleId = k.style;
    const KvDbObjectId id = add(made.get());
    RecordingAudit audit;
    audit.setFixErrors(true);
    {
      const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
      KvDbObjectImpl::of(m.get())->audit(m.get(), audit);
    }
    bool reported = false;
    for (const std::string& line : audit.lines)
      reported = reported || line.starts_with("MLeaderStyle Id ");
    EXPECT_EQ(reported, k.reported) << ::testing::PrintToString(audit.lines);
    const KvDbMLeaderPtr m = KvDbMLeader::cast(id.openOrThrow().get());
    EXPECT_EQ(m->mleaderImpl()->styleId, k.replaced ? currentId : k.style);
  }
}

TEST_F(MLeaderConversionTest, AuditReplacesAMissingTextStyle) {
  const KvDbMLeaderPtr made = fullLeader(*drawing, false);
  made->mleaderImpl()->blockAttributes = {};
  const KvDbObjectId id = add(made.get());
  RecordingAudit audit;
  audit.setFixErrors(false);
  {
    const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(m.get())->audit(m.get(), audit);
  }
  bool reported = false;
  for (const std::string& line : audit.lines)
    if (line == "TextStyle (" + std::string(id.handle().toHexText().toAnsi()) +
                    ")|Invalid|Set to Default")
      reported = true;
  EXPECT_TRUE(reported);
  // Without fixing nothing changes.
  EXPECT_EQ(KvDbMLeader::cast(id.openOrThrow().get())->mleaderImpl()->contextData.textContent()
                ->textStyleId,
            drawing->walls);
}

// The text check runs only where the multileader says MText: a text style that does not open
// as one becomes the drawing's first live text style (none: the null id), and a context that
// holds no text is one error without a message, repaired by dropping the content type.
TEST_F(MLeaderConversionTest, AuditChecksTheTextStyleOnlyOfMTextContent) {
  KvDbHeader::DatabaseIds& ids = database->databaseImpl()->header_.ids;
  ids.textStyleTable = database->addObject(KvDbTextStyleTable::createInstance().get());
  auto addStyle = [&](const KvChar* name) {
    const KvSmartPtr<KvDbTextStyleTableRecord> record = KvDbTextStyleTableRecord::createInstance();
    record->putName(KvString(name));
    return KvDbSymbolTable::cast(ids.textStyleTable.openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  };
  const KvDbObjectId old = addStyle(u"Old");
  const KvDbObjectId standard = addStyle(u"Standard");
  // A drawing read from a file may hold an erased first record, which an edit cannot make.
  old.stub()->setFlags(KvDbStubFlags::kErased);
  enum Held { kText, kBlock, kNone };
  const struct {
    const char* name;
    int16_t leaderContent;
    Held held;
    KvDbObjectId style;
    bool noStylesLeft;
    int32_t errors;
    bool message;
    KvDbObjectId styleAfter;
    int16_t contentAfter;
  } kCases[] = {
      {"a live style", 2, kText, standard, false, 0, false, standard, 2},
      {"a layer", 2, kText, drawing->walls, false, 1, true, standard, 2},
      {"an erased style", 2, kText, old, false, 1, true, standard, 2},
      {"a null style", 2, kText, KvDbObjectId(), false, 1, true, standard, 2},
      {"block content says so", 1, kText, drawing->walls, false, 0, false, drawing->walls, 1},
      {"text said, block held", 2, kBlock, KvDbObjectId(), false, 1, false, KvDbObjectId(), 0},
      {"text said, nothing held", 2, kNone, KvDbObjectId(), false, 1, false, KvDbObjectId(), 0},
      {"no text style left", 2, kText, drawing->walls, true, 1, true, KvDbObjectId(), 2},
  };
  int32_t baseline = -1;
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    if (k.noStylesLeft) standard.stub()->setFlags(KvDbStubFlags::kErased);
    const KvDbMLeaderPtr made = fullLeader(*drawing, k.held == kBlock);
    KvDbMLeaderImpl* impl = made->mleaderImpl();
    impl->blockAttributes = {};
    impl->contentType = k.leaderContent;
    if (k.held == kNone) impl->contextData.setContentType(0);
    if (MLContent_Text* text = impl->contextData.textContent()) text->textStyleId = k.style;
    const KvDbObjectId id = add(made.get());
    RecordingAudit audit;
    audit.setFixErrors(true);
    {
      const KvDbObjectPtr m = id.openOrThrow(KvDb::openForWriting);
      KvDbObjectImpl::of(m.get())->audit(m.get(), audit);
    }
    if (baseline < 0) baseline = audit.numErrors();
    EXPECT_EQ(audit.numErrors() - baseline, k.errors);
    bool reported = false;
    for (const std::string& line : audit.lines)
      reported = reported || line.starts_with("TextStyle (");
    EXPECT_EQ(reported, k.message) << ::testing::PrintToString(audit.lines);
    const KvDbMLeaderPtr m = KvDbMLeader::cast(id.openOrThrow().get());
    EXPECT_EQ(m->mleaderImpl()->contentType, k.contentAfter);
    if (k.held == kText)
      EXPECT_EQ(m->mleaderImpl()->contextData.textContent()->textStyleId, k.styleAfter);
  }
}

TEST_F(MLeaderConversionTest, AttributeRecordsFollowTheirDefinitionsByIndex) {
  std::vector<KvDbObjectId> definitions;
  const KvDbObjectId block = addBlock(database.get(), u"TAG", 2, &definitions);
  const KvDbMLeaderPtr m = fullLeader(*drawing, true, block);
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  auto record = [](int16_t index, const KvChar* text) {
    MLeaderBlockAttribute a;
    a.index = index;
    a.text = KvString(text);
    return a;
  };
  impl->blockAttributes = {record(1, u"one"), record(5, u"five"), record(2, u"two")};
  impl->resolveBlockAttributeIds();
  ASSERT_EQ(impl->blockAttributes.length(), 2);
  EXPECT_EQ(impl->blockAttributes[0].attributeDefinitionId, definitions[0]);
  EXPECT_EQ(impl->blockAttributes[1].attributeDefinitionId, definitions[1]);
  EXPECT_EQ(impl->blockAttributes[1].text, KvString(u"two"));

  impl->rebuildBlockAttributes(block);
  ASSERT_EQ(impl->blockAttributes.length(), 2);
  EXPECT_EQ(impl->blockAttributes[1].index, 2);
  EXPECT_EQ(impl->blockAttributes[1].text, KvString(u"v2"));
  EXPECT_EQ(impl->blockAttributes[1].attributeDefinitionId, definitions[1]);

  // After a load, a record whose definition is gone is relinked by its index, or removed.
  impl->blockAttributes = {record(2, u"two"), record(3, u"three")};
  const KvDbObjectId id = add(m.get());
  (void)id;
  {
    const KvDbObjectPtr open = id.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(open.get())->upgradeAfterLoad(open.get(), 0, KvDb::kDwgAC1021);
  }
  const KvDbMLeaderPtr back = KvDbMLeader::cast(id.openOrThrow().get());
  ASSERT_EQ(back->mleaderImpl()->blockAttributes.length(), 1);
  EXPECT_EQ(back->mleaderImpl()->blockAttributes[0].attributeDefinitionId, definitions[1]);
}

// After a load a record keeps a definition that opens; one whose definition is erased or of
// another class is relinked to the block's definition of its index, erased definitions not
// counted, or removed when the index finds none.
TEST_F(MLeaderConversionTest, LoadedAttributeRecordsRelinkByIndexPastErasedDefinitions) {
  std::vector<KvDbObjectId> definitions;
  const KvDbObjectId block = addBlock(database.get(), u"FOURTAGS", 4, &definitions);
  // Live in block order after this: the second, third and fourth.
  definitions[0].openOrThrow(KvDb::openForWriting)->setErased(true);
  const struct {
    const char* what;
    int32_t definition;  // -1: the block record, no definition at all
    int16_t index;
    int32_t expected;  // the definition the record ends on; -2: removed
  } kCases[] = {
      {"a live definition stays, whatever its index", 2, 7, 2},
      {"the erased first, index 1: the first live one", 0, 1, 1},
      {"the erased first, index 3: the third live one", 0, 3, 3},
      {"the erased first, index 4: none", 0, 4, -2},
      {"no definition, index 2", -1, 2, 2},
      {"no definition, index 0", -1, 0, -2},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.what);
    const KvDbMLeaderPtr m = fullLeader(*drawing, true, block);
    MLeaderBlockAttribute record;
    record.attributeDefinitionId = k.definition >= 0 ? definitions[k.definition] : block;
    record.index = k.index;
    record.text = KvString(u"kept");
    MLeaderBlockAttribute after;
    after.attributeDefinitionId = definitions[3];
    after.index = 3;
    m->mleaderImpl()->blockAttributes = {record, after};
    const KvDbObjectId id = add(m.get());
    upgrade(id, 0, KvDb::kDwgAC1021);
    const KvDbMLeaderPtr back = KvDbMLeader::cast(id.openOrThrow().get());
    const KvArray<MLeaderBlockAttribute>& got = back->mleaderImpl()->blockAttributes;
    if (k.expected == -2) {
      ASSERT_EQ(got.length(), 1);
      EXPECT_EQ(got[0].attributeDefinitionId, definitions[3]) << "the next record moves up";
      continue;
    }
    ASSERT_EQ(got.length(), 2);
    EXPECT_EQ(got[0].attributeDefinitionId, definitions[k.expected]);
    EXPECT_EQ(got[0].text, KvString(u"kept"));
    EXPECT_EQ(got[1].attributeDefinitionId, definitions[3]);
  }
}

// --- content entities ------------------------------------------------------------------------

TEST_F(MLeaderConversionTest, BlockContentScalesFollowTheRules) {
  const KvDbMLeaderPtr m = fullLeader(*drawing, true, addBlock(database.get(), u"TAG", 0));
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::createInstance();
  style->styleImpl()->blockScale = {2.0, 2.0, 2.0};
  style->styleImpl()->blockRotation = 0.3;
  impl->overrideFlags = 0;
  impl->scaleFactor = 3.0;
  MLContent_Block* block = impl->contextData.blockContent();
  const struct {
    const char* name;
    KvGeScale3d content;
    KvGeScale3d styleScale;
    uint32_t overrides;
    double x;
  } kCases[] = {
      {"content invalid: style times factor", {0, 1, 1}, {2, 2, 2}, 0, 6.0},
      {"both invalid: the factor", {0, 1, 1}, {0, 2, 2}, 0, 3.0},
      {"block scale override keeps it", {5, 1, 1}, {2, 2, 2}, 0x200000, 5.0},
      {"valid but not overridden", {5, 1, 1}, {2, 2, 2}, 0, 6.0},
      {"content type and block", {5, 1, 1}, {2, 2, 2}, 0x400 | 0x80000, 5.0},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    block->scale = k.content;
    style->styleImpl()->blockScale = k.styleScale;
    impl->overrideFlags = k.overrides;
    const KvSmartPtr<KvDbBlockReference> r =
        impl->blockContentReference(impl->contextData, style.get());
    ASSERT_NE(r.get(), nullptr);
    EXPECT_DOUBLE_EQ(r->fetchScaleFactors()[0], k.x);
  }
  block->rotation = 1e-11;
  impl->overrideFlags = 0;
  EXPECT_DOUBLE_EQ(impl->blockContentReference(impl->contextData, style.get())->fetchRotation(),
                   0.3);
}

// The MText of a text content takes the content's colour where the text colour is overridden,
// else the style's; a colour by layer or by block gives the multileader's own unless that is
// "none", and "none" gives colour 256.
TEST_F(MLeaderConversionTest, ContentTextColourFollowsTheRules) {
  const KvDbMLeaderStylePtr style = KvDbMLeaderStyle::createInstance();
  style->styleImpl()->textColor = indexed(5);
  const KvDbObjectId styleId = database->addObject(style.get());
  style->downgradeToRead();
  const KvCmColor byBlock(KvCmEntityColor::kByBlock);
  const KvCmColor byLayer(KvCmEntityColor::kByLayer);
  const KvCmColor none(KvCmEntityColor::kNone);
  const struct {
    const char* name;
    KvCmColor content;
    uint32_t overrides;
    KvCmColor own;
    KvCmColor expected;
  } kCases[] = {
      {"by block, overridden, red multileader", byBlock, 0x8000, indexed(1), indexed(1)},
      {"by layer, overridden, red multileader", byLayer, 0x8000, indexed(1), indexed(1)},
      {"by block, overridden, multileader of colour none", byBlock, 0x8000, none, byBlock},
      {"none, overridden", none, 0x8000, indexed(1), byLayer},
      {"an index, overridden", indexed(7), 0x8000, indexed(1), indexed(7)},
      {"not overridden: the style's", indexed(7), 0, indexed(1), indexed(5)},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    const KvDbMLeaderPtr m = fullLeader(*drawing, false);
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    impl->styleId = styleId;
    impl->overrideFlags = k.overrides;
    impl->contextData.textContent()->color = k.content;
    m->setColorValue(k.own);
    ASSERT_EQ(m->colorValue(), k.own);
    const KvSmartPtr<KvDbMText> mtext = impl->mtextContentEntity(nullptr, impl->contextData, false);
    ASSERT_NE(mtext.get(), nullptr);
    EXPECT_EQ(mtext->colorValue(), k.expected);
  }
}

// The multileader's field "TEXT" reaches the MText of its content as a field of the MText's own,
// which replaces one the MText had; the multileader keeps its field. Without a multileader, or
// without a field, the MText has none.
TEST_F(MLeaderConversionTest, ContentTextTakesTheMultileadersTextField) {
  database->databaseImpl()->header_.ids.namedObjectsDictionary =
      database->addObject(KvDbDictionary::createInstance().get());
  for (const bool withField : {true, false}) {
    SCOPED_TRACE(withField ? "with a field" : "without");
    const KvDbMLeaderPtr made = fullLeader(*drawing, false);
    const KvDbObjectId id = add(made.get());
    const KvDbMLeaderPtr m = KvDbMLeader::cast(id.openOrThrow(KvDb::openForWriting).get());
    KvDbObjectId fieldId;
    if (withField) {
      const KvDbFieldPtr field = KvDbField::createInstance();
      field->putFieldCode(KvString(u"%<\\AcVar Author>%"));
      fieldId = m->putField(KvString(u"TEXT"), field.get());
      ASSERT_FALSE(fieldId.isNull());
    }
    KvDbMLeaderImpl* impl = m->mleaderImpl();
    for (const bool giveLeader : {true, false}) {
      const KvSmartPtr<KvDbMText> mtext =
          impl->mtextContentEntity(giveLeader ? m.get() : nullptr, impl->contextData, false);
      ASSERT_NE(mtext.get(), nullptr);
      const KvDbObjectPtr got = mtext->openField(KvString(u"TEXT"), KvDb::openForReading);
      EXPECT_EQ(got != nullptr, withField && giveLeader);
      if (!got) continue;
      EXPECT_NE(got->id(), fieldId);
      EXPECT_EQ(KvDbField::cast(got.get())->fetchFieldCode(), KvString(u"%<\\AcVar Author>%"));
    }
    EXPECT_EQ(m->fieldId(KvString(u"TEXT")), fieldId);
    // A field the target had is replaced.
    if (withField) {
      const KvSmartPtr<KvDbMText> target = KvDbMText::createInstance();
      const KvDbFieldPtr old = KvDbField::createInstance();
      old->putFieldCode(KvString(u"old"));
      target->putField(KvString(u"TEXT"), old.get());
      KvDbMLeaderImpl::transferTextField(m.get(), target.get(), true);
      const KvDbObjectPtr got = target->openField(KvString(u"TEXT"), KvDb::openForReading);
      ASSERT_NE(got, nullptr);
      EXPECT_NE(got.get(), old.get());
    }
  }
}

// The text field handed to a content MText is a copy of its own, child fields included: the
// copy never shares the multileader's children.
TEST_F(MLeaderConversionTest, TheHandedTextFieldCopiesItsChildren) {
  database->databaseImpl()->header_.ids.namedObjectsDictionary =
      database->addObject(KvDbDictionary::createInstance().get());
  const KvDbMLeaderPtr made = fullLeader(*drawing, false);
  const KvDbObjectId id = add(made.get());
  const KvDbMLeaderPtr m = KvDbMLeader::cast(id.openOrThrow(KvDb::openForWriting).get());
  const KvDbFieldPtr field = KvDbField::createInstance();
  field->putFieldCode(KvString(u"%<\\_FldIdx 0>%"));
  const KvDbObjectId fieldId = m->putField(KvString(u"TEXT"), field.get());
  ASSERT_FALSE(fieldId.isNull());
  const KvDbFieldPtr child = KvDbField::createInstance();
  child->putFieldCode(KvString(u"%<\\AcVar Author>%"));
  const KvDbFieldPtr parent = KvDbField::cast(fieldId.openOrThrow(KvDb::openForWriting).get());
  const KvDbObjectId childId = parent->putField(KvString(), child.get());
  ASSERT_FALSE(childId.isNull());
  for (const bool copy : {true, false}) {
    SCOPED_TRACE(copy);
    const KvSmartPtr<KvDbMText> target = KvDbMText::createInstance();
    KvDbMLeaderImpl::transferTextField(m.get(), target.get(), copy);
    const KvDbFieldPtr handed =
        KvDbField::cast(target->openField(KvString(u"TEXT"), KvDb::openForReading).get());
    ASSERT_TRUE(handed);
    ASSERT_EQ(handed->childCount(), 1);
    EXPECT_NE(handed->childIdAt(0), childId);
    const KvDbFieldPtr handedChild = handed->openChildAt(0, KvDb::openForReading);
    ASSERT_TRUE(handedChild);
    EXPECT_NE(handedChild.get(), child.get());
    EXPECT_EQ(handedChild->fetchFieldCode(), KvString(u"%<\\AcVar Author>%"));
  }
  EXPECT_EQ(parent->childIdAt(0), childId);
}

TEST_F(MLeaderConversionTest, UnderlinedAttachmentAddsTheCodeOnce) {
  const KvDbMLeaderPtr m = fullLeader(*drawing, false);
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->textAttachmentDirection = 0;
  impl->contextData.textLeftAttachment = 8;
  MLContent_Text* text = impl->contextData.textContent();
  // Values out of the MText's ranges are brought into them.
  text->lineSpacingFactor = 9.0;
  text->flowDirection = 4;
  text->lineSpacingStyle = 7;
  const struct {
    const KvChar* contents;
    bool underline;
    const char* expected;
  } kCases[] = {{u"Note", true, "\\LNote"},
                {u"\\LNote", true, "\\LNote"},
                {u"", true, ""},
                {u"Note", false, "Note"}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.expected);
    text->text = KvString(k.contents);
    const KvSmartPtr<KvDbMText> mtext = impl->mtextContentEntity(nullptr, impl->contextData,
                                                                 k.underline);
    ASSERT_NE(mtext.get(), nullptr);
    EXPECT_EQ(std::string(mtext->fetchContents().toAnsi()), k.expected);
    EXPECT_DOUBLE_EQ(mtext->fetchLineSpacingFactor(), 4.0);
    EXPECT_EQ(mtext->fetchFlowDirection(), 5);
  }
}

}  // namespace

// The substitute style a multileader without a style of its own draws with: the drawing's
// current style, with each overridden property taken from the multileader (unscaled where the
// context holds a scaled value).
TEST_F(MLeaderConversionTest, SubstituteStyleTakesOnlyTheOverriddenValues) {
  const KvDbMLeaderStylePtr current = KvDbMLeaderStyle::createInstance();
  current->styleImpl()->landingGap = 3.5;
  current->styleImpl()->textHeight = 0.2;
  current->styleImpl()->scale = 7.0;
  current->styleImpl()->doglegLength = 9.0;
  // This drawing has no style dictionary for the setter to check against.
  kvdbRawHeader(database.get()).vars.CMLEADERSTYLE = database->addObject(current.get());
  current->downgradeToRead();
  const KvDbMLeaderPtr m = fullLeader(*drawing, false);
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->contextData.contentScale = 2.0;
  impl->contextData.landingGap = 4.0;
  impl->contextData.textHeight = 0.5;
  impl->contextData.leaderRoots.writableAt(0).doglegLength = 3.0;
  impl->scaleFactor = 5.0;
  add(m.get());
  const struct {
    const char* name;
    uint32_t overrides;
    bool annotative;
    int16_t attachmentDirection;
    double landingGap, textHeight, scale, doglegLength;
  } kCases[] = {
      {"no overrides: the current style", 0, false, 0, 3.5, 0.2, 7.0, 9.0},
      {"landing gap unscaled", 0x20, false, 0, 2.0, 0.2, 7.0, 9.0},
      {"text height unscaled", 0x10000, false, 0, 3.5, 0.25, 7.0, 9.0},
      {"scale of a plain multileader", 0x1000000, false, 0, 3.5, 0.2, 5.0, 9.0},
      {"scale of an annotative multileader", 0x1000000, true, 0, 3.5, 0.2, 0.0, 9.0},
      {"dogleg of the first root, unscaled", 0x80, false, 0, 3.5, 0.2, 7.0, 1.5},
      {"no dogleg with vertical attachment", 0x80, false, 1, 3.5, 0.2, 7.0, 0.0},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    impl->overrideFlags = k.overrides;
    impl->annotationScaleEnabled = k.annotative;
    impl->textAttachmentDirection = k.attachmentDirection;
    const KvDbMLeaderStylePtr s = impl->buildSubstituteStyle(m.get());
    ASSERT_FALSE(s->hasId());
    EXPECT_DOUBLE_EQ(s->styleImpl()->landingGap, k.landingGap);
    EXPECT_DOUBLE_EQ(s->styleImpl()->textHeight, k.textHeight);
    EXPECT_DOUBLE_EQ(s->styleImpl()->scale, k.scale);
    EXPECT_DOUBLE_EQ(s->styleImpl()->doglegLength, k.doglegLength);
  }
}

// The overrides that read the context: the dogleg only with horizontal attachment, the content
// type of the context or the entity's own when the context lacks that content, and the block's
// colour, unscaled scale and rotation where the context holds block content.
TEST_F(MLeaderConversionTest, SubstituteStyleTakesTheContextsContentValues) {
  const KvDbMLeaderStylePtr current = KvDbMLeaderStyle::createInstance();
  kvdbRawHeader(database.get()).vars.CMLEADERSTYLE = database->addObject(current.get());
  current->downgradeToRead();
  const KvDbObjectId block = addBlock(database.get(), u"Mark", 0);
  const KvDbMLeaderPtr m = fullLeader(*drawing, true, block);
  KvDbMLeaderImpl* impl = m->mleaderImpl();
  impl->blockColor = indexed(7);
  impl->blockScale = KvGeScale3d(6.0, 6.0, 6.0);
  impl->doglegEnabled = true;
  add(m.get());
  KvDbMLeaderAnnotContextImpl& c = impl->contextData;
  const struct {
    const char* name;
    uint32_t overrides;
    bool annotative;
    int16_t attachmentDirection;
    int16_t contextContent;  // 1 keeps the block, 0 drops it
    int16_t entityContent;
    int16_t connection;
    bool doglegEnabled;
    int16_t contentType;
    int16_t blockColorIndex;
    double scaleX, rotation;
  } kCases[] = {
      {"nothing overridden", 0, false, 0, 1, 1, 0, true, 2, 0, 1.0, 0.0},
      {"dogleg, horizontal", 0x40, false, 0, 1, 1, 0, true, 2, 0, 1.0, 0.0},
      {"dogleg, vertical", 0x40, false, 1, 1, 1, 0, false, 2, 0, 1.0, 0.0},
      {"content type of the context", 0x400, false, 0, 1, 2, 0, true, 1, 0, 1.0, 0.0},
      {"content type the context lacks", 0x400, false, 0, 0, 2, 0, true, 2, 0, 1.0, 0.0},
      {"block colour of the content", 0x100000, false, 0, 1, 1, 0, true, 2, 5, 1.0, 0.0},
      {"block colour without content", 0x100000, false, 0, 0, 1, 0, true, 2, 7, 1.0, 0.0},
      {"block scale unscaled", 0x200000, false, 0, 1, 1, 0, true, 2, 0, 1.0, 0.0},
      {"block scale, annotative", 0x200000, true, 0, 1, 1, 0, true, 2, 0, 6.0, 0.0},
      {"block rotation", 0x400000, false, 0, 1, 1, 0, true, 2, 0, 1.0, 0.5},
      {"block rotation, connected by extents", 0x400000, false, 0, 1, 1, 1, true, 2, 0, 1.0,
       0.0},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    impl->overrideFlags = k.overrides;
    impl->annotationScaleEnabled = k.annotative;
    impl->textAttachmentDirection = k.attachmentDirection;
    impl->contentType = k.entityContent;
    c.contentType = k.contextContent;
    c.hasBlockContent = k.contextContent == 1;
    c.hasTextContent = false;
    c.blockConnectionType = k.connection;
    const KvDbMLeaderStylePtr s = impl->buildSubstituteStyle(m.get());
    EXPECT_EQ(s->styleImpl()->doglegEnabled, k.doglegEnabled);
    EXPECT_EQ(s->styleImpl()->contentType, k.contentType);
    if (k.blockColorIndex != 0)
      EXPECT_EQ(s->styleImpl()->blockColor.indexValue(), k.blockColorIndex);
    // The content's scale (2, 3, 4) at a content scale of 2.
    EXPECT_DOUBLE_EQ(s->styleImpl()->blockScale.sx,
                     k.overrides == 0x200000 && !k.annotative ? 1.0 : k.scaleX);
    EXPECT_DOUBLE_EQ(s->styleImpl()->blockRotation, k.rotation);
  }
}

// A current style of another class cannot stand in for a missing style.
TEST_F(MLeaderConversionTest, SubstituteStyleRaisesForACurrentStyleOfAnotherClass) {
  kvdbRawHeader(database.get()).vars.CMLEADERSTYLE = drawing->walls;
  const KvDbMLeaderPtr m = fullLeader(*drawing, false);
  add(m.get());
  try {
    m->mleaderImpl()->buildSubstituteStyle(m.get());
    ADD_FAILURE() << "no error raised";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
  }
}

}  // namespace kvdbmleaderconversiontest
