// What the solid-model entities do before a save for a file version and after a load from one:
// the change GUID as "ACAD_OBJECT_CHANGE_GUID" extended data of Release 13 to 2010 files, the
// 3D solid's history link in the round-trip xrecord of files before the 2007 format, and the
// data-storage record of 2013-and-later files after a change.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KvDb3dSolid.h"
#include "KvDbDictionary.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbExtensionRecords.h"
#include "KvDbFileType.h"
#include "KvDbFilerController.h"
#include "KvDbLine.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerGeometryImpl.h"
#include "KvDbModelerTestData.h"
#include "KvDbObjectImpl.h"
#include "KvDbXrecord.h"
#include "KvDsRecordIndex.h"
#include "KvResBuf.h"

namespace kvdbmodelerconversiontest {

namespace {

const KvString kGuidApp(u"ACAD_OBJECT_CHANGE_GUID");
const KvString kRoundTrip(u"ACAD_XREC_ROUNDTRIP");

// The items of a chain as (code, value) with integers and texts alike as text.
using Items = std::vector<std::pair<int32_t, std::string>>;

Items itemsOf(const KvResBufPtr& chain) {
  Items items;
  for (KvResBufPtr item = chain; item && items.size() < 64; item = item->nextInChain()) {
    const int32_t code = item->groupCode();
    std::string value;
    if (code == 1001 || code == 102)
      value = item->stringValue().toAnsi();
    else if (code == 1071 || code == 90)
      value = std::to_string(item->intValue());
    else if (code == 1070)
      value = std::to_string(item->int16Value());
    items.emplace_back(code, value);
  }
  return items;
}

// The extended data a GUID becomes, from its stored bytes: the flag, the 32-bit field and the
// two 16-bit fields read little-endian, then the eight final bytes.
Items guidItems(const KvGuid& guid, bool set) {
  const uint8_t* b = guid.bytes();
  const int32_t data1 =
      int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  Items items = {{1001, kGuidApp.toAnsi()},
                 {1070, set ? "1" : "0"},
                 {1071, std::to_string(data1)},
                 {1070, std::to_string(int16_t(b[4] | b[5] << 8))},
                 {1070, std::to_string(int16_t(b[6] | b[7] << 8))}};
  for (int i = 8; i < 16; ++i)
    items.emplace_back(1070, std::to_string(b[i]));
  return items;
}

KvResBufPtr chainOf(const Items& items) {
  KvResBufPtr head, tail;
  for (const auto& [code, value] : items) {
    KvResBufPtr item;
    if (code == 1001 || code == 102)
      item = KvResBuf::createWithString(code, KvString(value.c_str()));
    else if (code == 1071 || code == 90)
      item = KvResBuf::newWithInt32(code, std::stoi(value));
    else
      item = KvResBuf::createWithInt16(code, int16_t(std::stoi(value)));
    tail = kvdbAppendItem(head, tail, item);
  }
  return head;
}

KvDbModelerGeometryImpl& modelerImplOf(KvDbObject* object) {
  return dynamic_cast<KvDbModelerGeometryImpl&>(*KvDbObjectImpl::of(object));
}

class ModelerConversion : public KvDbEntitiesTest {
 protected:
  // A solid of the drawing, open for write, with a GUID of its own.
  KvSmartPtr<KvDb3dSolid> solidWithGuid() {
    const auto solid = KvDb3dSolid::createInstance();
    add(solid.get());
    modelerImplOf(solid.get()).renewChangeGuid();
    return solid;
  }
};

TEST_F(ModelerConversion, TheChangeGuidTravelsAsExtendedDataFromRelease13ToThe2010Format) {
  const struct {
    int version;
    bool carried;
  } cases[] = {{16, false}, {19, true},  {21, true},  {25, true}, {27, true},
               {29, true},  {30, false}, {31, false}, {33, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const auto solid = solidWithGuid();
    KvDbModelerGeometryImpl& impl = modelerImplOf(solid.get());
    const KvGuid guid = impl.changeGuid_;
    impl.downgradeForSave(solid.get(), 0, KvDb::DwgVersion(c.version));
    const KvResBufPtr data = solid->xDataFor(kGuidApp);
    EXPECT_EQ(bool(data), c.carried);
    if (!c.carried) continue;
    const Items items = itemsOf(data);
    EXPECT_EQ(items.size(), 13u) << "the name and twelve items";
    EXPECT_EQ(items, guidItems(guid, true));
    // The load takes the GUID back and removes the data.
    impl.changeGuid_ = KvGuid();
    impl.changeGuidSet_ = false;
    impl.upgradeAfterLoad(solid.get(), 0, KvDb::DwgVersion(c.version));
    EXPECT_TRUE(impl.changeGuid_ == guid);
    EXPECT_TRUE(impl.changeGuidSet_);
    EXPECT_FALSE(solid->xDataFor(kGuidApp));
    // Data of the application already there are replaced, not added to.
    solid->setXData(chainOf({{1001, "ACAD_OBJECT_CHANGE_GUID"}, {1070, "7"}}).get());
    impl.downgradeForSave(solid.get(), 0, KvDb::DwgVersion(c.version));
    EXPECT_EQ(itemsOf(solid->xDataFor(kGuidApp)), guidItems(guid, true));
  }
}

// Data of another form stay as they are and leave the GUID null; the flag item decides
// whether a well-formed GUID counts as set.
TEST_F(ModelerConversion, ExtendedDataOfAnotherFormAreLeftAlone) {
  const auto solid = solidWithGuid();
  KvDbModelerGeometryImpl& impl = modelerImplOf(solid.get());
  const Items whole = guidItems(impl.changeGuid_, true);
  Items eleven = whole;
  eleven.pop_back();
  Items wrongKind = whole;
  wrongKind[3].first = 1071;
  Items unset = whole;
  unset[1].second = "0";
  const struct {
    const char* name;
    Items items;
    int version;
    bool read;
    bool set;
  } cases[] = {{"eleven items", eleven, 29, false, false},
               {"a 32-bit second field", wrongKind, 29, false, false},
               {"the flag 0", unset, 29, true, false},
               {"a 2013 file", whole, 31, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    solid->setXData(chainOf(c.items).get());
    impl.changeGuid_ = KvGuid();
    impl.changeGuidSet_ = false;
    impl.upgradeAfterLoad(solid.get(), 0, KvDb::DwgVersion(c.version));
    EXPECT_EQ(impl.changeGuidSet_, c.set);
    EXPECT_EQ(impl.changeGuid_.isNull(), !c.read);
    EXPECT_EQ(itemsOf(solid->xDataFor(kGuidApp)), c.read ? Items() : c.items);
  }
}

// Files before the 2007 format have no history field: the link goes into the round-trip
// xrecord, which the load takes back and removes with the dictionary it leaves empty.
TEST_F(ModelerConversion, TheHistoryLinkTravelsThroughOlderFilesInTheRoundTripRecord) {
  const KvDbObjectId history = add(KvDbLine::createInstance().get());
  const struct {
    int version;
    bool kept;
  } cases[] = {{16, false}, {19, true}, {23, true}, {25, true}, {26, false}, {29, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const auto solid = KvDb3dSolid::createInstance();
    const KvDbObjectId id = add(solid.get());
    solid->setHistoryId(history);
    KvDbObjectImpl::of(solid.get())->downgradeForSave(solid.get(), 0, KvDb::DwgVersion(c.version));
    const KvSmartPtr<KvDbXrecord> record = kvdbExtensionRecord(solid.get(), kRoundTrip, false);
    EXPECT_EQ(bool(record), c.kept);
    if (!record) continue;
    const KvResBufPtr chain = record->dataChain(database.get());
    const Items expected = {
        {102, "ACAD_SOLID_HIST"},  {360, ""},
        {102, "ACAD_SOLID_HIST1"}, {90, "0"},
        {102, "ACAD_SOLID_HIST2"}, {90, std::to_string(int32_t(id.handleValue().value()))}};
    EXPECT_EQ(itemsOf(chain), expected);
    EXPECT_EQ(chain->nextInChain()->objectIdValue(database.get()), history);
    solid->setHistoryId(KvDbObjectId());
    KvDbObjectImpl::of(solid.get())->upgradeAfterLoad(solid.get(), 0, KvDb::DwgVersion(c.version));
    EXPECT_EQ(solid->historyId(), history);
    EXPECT_FALSE(kvdbExtensionRecord(solid.get(), kRoundTrip, false));
    EXPECT_TRUE(solid->extensionDictionaryId().isNull()) << "the emptied dictionary goes too";
  }
}

// The history a DWG load restores from the round-trip record is queued with that load as an
// owned object, so that the load reads it with the solid; a DXF load or no load queues nothing.
TEST_F(ModelerConversion, TheRestoredHistoryIsQueuedAsOwnedWithTheDwgLoad) {
  const struct Case {
    const char* what;
    int32_t format;
    bool loading, queued;
  } cases[] = {
      {"DWG load", kFileTypeDwg, true, true},
      {"DXF load", kFileTypeAsciiDxf, true, false},
      {"no load", kFileTypeDwg, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId history = database->addObject(KvDbXrecord::createInstance().get(),
                                                     database->namedObjectsDictionaryId());
    const auto solid = KvDb3dSolid::createInstance();
    add(solid.get());
    solid->setHistoryId(history);
    KvDbObjectImpl::of(solid.get())->downgradeForSave(solid.get(), 0, KvDb::kDwgAC1018);
    solid->setHistoryId(KvDbObjectId());
    // The filing marks of the save go with it, as they do when a save ends.
    KvDbFilerController::clearFilingMarks(database.get());
    std::vector<KvDbTypedId> queued;
    const auto read = [&] {
      KvDbFilerController* loader = database->filerController();
      const size_t before = loader ? loader->queuedReferences().size() : 0;
      KvDbObjectImpl::of(solid.get())->upgradeAfterLoad(solid.get(), c.format, KvDb::kDwgAC1018);
      if (loader)
        for (size_t k = before; k < loader->queuedReferences().size(); ++k)
          queued.push_back(loader->queuedReferences()[k]);
    };
    KvEntitiesStepLoader::run(database.get(), c.loading, read);
    EXPECT_EQ(solid->historyId(), history);
    ASSERT_EQ(queued.size(), c.queued ? 1u : 0u);
    if (c.queued) {
      EXPECT_EQ(queued[0].id, history);
      EXPECT_EQ(queued[0].kind, KvDb::kHardOwnershipRef);
    }
  }
}

// A record whose handle names another solid (copied with it, say) is removed without a link: the
// low word must match and the high word of the solid's handle be 0.
TEST_F(ModelerConversion, ARoundTripRecordOfAnotherSolidGivesNoLink) {
  const KvDbObjectId history = add(KvDbLine::createInstance().get());
  for (const bool highWord : {false, true}) {
    SCOPED_TRACE(highWord ? "handle above 32 bits" : "another low word");
    if (highWord)
      database->assignHANDSEED(KvDbHandle(database->fetchHANDSEED().value() + (uint64_t(1) << 32)));
    const auto solid = KvDb3dSolid::createInstance();
    const KvDbObjectId id = add(solid.get());
    ASSERT_EQ(id.handleValue().value() >> 32 != 0, highWord);
    solid->setHistoryId(history);
    KvDbObjectImpl::of(solid.get())->downgradeForSave(solid.get(), 0, KvDb::kDwgAC1018);
    const KvSmartPtr<KvDbXrecord> record = kvdbExtensionRecord(solid.get(), kRoundTrip, false);
    ASSERT_TRUE(record);
    if (!highWord) {
      KvResBufPtr chain = record->dataChain(database.get());
      KvResBufPtr last = KvResBuf::lastInChain(chain.get());
      last->storeInt32(int32_t(id.handleValue().value()) + 1);
      record->upgradeToWrite();
      record->storeResBufChain(chain.get(), database.get());
    }
    solid->setHistoryId(KvDbObjectId());
    KvDbObjectImpl::of(solid.get())->upgradeAfterLoad(solid.get(), 0, KvDb::kDwgAC1018);
    EXPECT_TRUE(solid->historyId().isNull());
    EXPECT_FALSE(kvdbExtensionRecord(solid.get(), kRoundTrip, false));
  }
}

// Only the six items in their order make a link; a record of any other form is removed without
// one. A host that keeps no round-trip data gets no record at all.
TEST_F(ModelerConversion, OnlyAWellFormedRoundTripRecordGivesALink) {
  const KvDbObjectId history = add(KvDbLine::createInstance().get());
  enum Change { kNone, kFirstText, kNoReference, kSecondText, kShortNumber, kCut, kThirdText };
  const struct {
    const char* what;
    Change change;
  } cases[] = {{"as written", kNone},
               {"another first text", kFirstText},
               {"a number in place of the reference", kNoReference},
               {"another second text", kSecondText},
               {"a 16-bit number", kShortNumber},
               {"no last number", kCut},
               {"another third text", kThirdText}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto solid = KvDb3dSolid::createInstance();
    const KvDbObjectId id = add(solid.get());
    const int32_t owner = int32_t(uint32_t(id.handleValue().value()));
    KvResBufPtr head, tail;
    tail =
        kvdbAppendItem(head, tail,
                       KvResBuf::createWithString(
                           102, c.change == kFirstText ? u"ACAD_SOLID_HISTX" : u"ACAD_SOLID_HIST"));
    tail = kvdbAppendItem(head, tail,
                          c.change == kNoReference ? KvResBuf::newWithInt32(90, 0)
                                                   : KvResBuf::createWithObjectId(360, history));
    tail = kvdbAppendItem(
        head, tail,
        KvResBuf::createWithString(
            102, c.change == kSecondText ? u"ACAD_SOLID_HIST" : u"ACAD_SOLID_HIST1"));
    tail = kvdbAppendItem(head, tail,
                          c.change == kShortNumber ? KvResBuf::createWithInt16(70, 0)
                                                   : KvResBuf::newWithInt32(90, 0));
    tail = kvdbAppendItem(
        head, tail,
        KvResBuf::createWithString(
            102, c.change == kThirdText ? u"acad_solid_hist2" : u"ACAD_SOLID_HIST2"));
    if (c.change != kCut) tail = kvdbAppendItem(head, tail, KvResBuf::newWithInt32(90, owner));
    kvdbExtensionRecord(solid.get(), kRoundTrip, true)
        ->storeResBufChain(head.get(), database.get());
    KvDbObjectImpl::of(solid.get())->upgradeAfterLoad(solid.get(), 0, KvDb::kDwgAC1018);
    EXPECT_EQ(solid->historyId(), c.change == kNone ? history : KvDbObjectId());
    EXPECT_FALSE(kvdbExtensionRecord(solid.get(), kRoundTrip, false));
  }
  host.assignSAVEROUNDTRIP(false);
  const auto solid = KvDb3dSolid::createInstance();
  add(solid.get());
  solid->setHistoryId(history);
  KvDbObjectImpl::of(solid.get())->downgradeForSave(solid.get(), 0, KvDb::kDwgAC1018);
  EXPECT_FALSE(kvdbExtensionRecord(solid.get(), kRoundTrip, false));
  EXPECT_EQ(solid->historyId(), history);
  host.assignSAVEROUNDTRIP(true);
}

// A change drops the record a save handed the data-storage index, so the next save writes the
// new data rather than finding the old ones there.
TEST_F(ModelerConversion, AChangeDropsTheDataStorageRecordOfTheLastSave) {
  const std::vector<uint8_t> first = kvSampleSab(21800, 3);
  const std::vector<uint8_t> second = kvSampleSab(21800, 5);
  const auto solid = KvDb3dSolid::createInstance();
  kvdbSetModelerData(*solid, first);
  const KvDbObjectId id = add(solid.get());
  KvDbModelerGeometryImpl& impl = modelerImplOf(solid.get());
  KvDsRecordIndex& index = kvdsRecordIndexOf(database.get());
  impl.downgradeForSave(solid.get(), 0, KvDb::kDwgAC1032);
  ASSERT_TRUE(index.contains(KvDsRecordIndex::kSolidSchema, id.handleValue()));
  kvdbSetModelerData(*solid, second);
  EXPECT_FALSE(index.contains(KvDsRecordIndex::kSolidSchema, id.handleValue()));
  impl.downgradeForSave(solid.get(), 0, KvDb::kDwgAC1032);
  EXPECT_EQ(index.take(KvDsRecordIndex::kSolidSchema, id.handleValue()),
            std::optional<std::vector<uint8_t>>(second));
  // A colour change is a change too.
  impl.downgradeForSave(solid.get(), 0, KvDb::kDwgAC1032);
  solid->putColorIndex(2, false);
  EXPECT_FALSE(index.contains(KvDsRecordIndex::kSolidSchema, id.handleValue()));
}

}  // namespace

}  // namespace kvdbmodelerconversiontest
