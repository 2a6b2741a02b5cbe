#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "KvAuditInfo.h"
#include "KvCodePageNames.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbFilerController.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDwgFileSplitStream.h"
#include "KvDwgFileStream.h"
#include "KvDwgTestDatabase.h"
#include "KvFakeSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvdwgreferencetest {

namespace {

class DwgReferences : public KvDwgDatabaseTest {};

using Write = void (KvDbDwgFiler::*)(const KvDbObjectId&);
using Read = void (KvDbDwgFiler::*)(KvDbObjectId&);
const struct {
  Write write;
  Read read;
  KvDb::ReferenceKind kind;
  uint8_t code;
} kReferenceKinds[] = {
    {&KvDbDwgFiler::writeSoftOwnerRef, &KvDbDwgFiler::readSoftOwnerRef, KvDb::kSoftOwnershipRef, 2},
    {&KvDbDwgFiler::writeHardOwnerRef, &KvDbDwgFiler::readHardOwnerRef, KvDb::kHardOwnershipRef, 3},
    {&KvDbDwgFiler::writeSoftPointerRef, &KvDbDwgFiler::readSoftPointerRef,
     KvDb::kSoftPointerReference, 4},
    {&KvDbDwgFiler::writeHardPointerRef, &KvDbDwgFiler::readHardPointerRef,
     KvDb::kHardPointerReference, 5},
};

TEST_F(DwgReferences, CopyStreamsKeepIdsInEightBytes) {
  const KvDbObjectId ids[] = {add(0x10), KvDbObjectId()};
  KvArray<uint8_t> bytes;
  KvDwgTestStream out;
  out.attachForWrite(bytes);
  for (const auto& k : kReferenceKinds)
    for (KvDbObjectId id : ids)
      (out.*k.write)(id);
  EXPECT_EQ(out.bitPosition(), 8u * 66u);
  out.finishWrite();

  KvDwgTestStream in;
  in.attachArrayForRead(bytes);
  for (const auto& k : kReferenceKinds) {
    for (KvDbObjectId id : ids) {
      KvDbObjectId back;
      EXPECT_EQ(in.readIdRef(back), k.kind);
      EXPECT_EQ(back, id);
    }
  }
  in.attachArrayForRead(bytes);
  KvDbObjectId back;
  (in.*kReferenceKinds[1].read)(back);
  EXPECT_EQ(back, ids[0]);
  EXPECT_EQ(in.bitPosition(), 66u);
  // A copy stream reports nothing to any controller: it has none.
  EXPECT_TRUE(controller->queuedReferences().empty());
}

TEST_F(DwgReferences, FileStreamsStoreHandlesAndReadThemBackAsIds) {
  const KvDbObjectId ids[] = {add(0x10), add(0x1234), KvDbObjectId()};
  KvArray<uint8_t> bytes;
  KvDwgTestFileStream out;
  out.setController(controller.get());
  out.attachForWrite(bytes);
  for (const auto& k : kReferenceKinds)
    for (KvDbObjectId id : ids)
      (out.*k.write)(id);
  out.finishWrite();
  // Owner writes ask the writer for the owned objects, once each.
  std::vector<KvDbObjectId> queued;
  for (const KvDbTypedId& t : controller->queuedReferences())
    queued.push_back(t.id);
  EXPECT_EQ(queued, (std::vector<KvDbObjectId>{ids[0], ids[1]}));

  // The stored form: code and byte count, then the handle's bytes, most significant first.
  KvDwgTestStream raw;
  raw.attachArrayForRead(bytes);
  for (const auto& k : kReferenceKinds) {
    for (KvDbObjectId id : ids) {
      uint8_t code = 0;
      EXPECT_EQ(raw.readHandleRef(code), id.isNull() ? KvDbHandle() : id.handle());
      EXPECT_EQ(code, k.code);
    }
  }

  KvDbFilerController::clearFilingMarks(database.get());
  KvSmartPtr<KvDwgTestController> loader = KvDwgTestController::create();
  loader->attachDatabase(database.get(), nullptr);
  KvDwgTestFileStream in;
  in.setController(loader.get());
  in.attachArrayForRead(bytes);
  for (const auto& k : kReferenceKinds) {
    for (KvDbObjectId id : ids) {
      KvDbObjectId back;
      (in.*k.read)(back);
      EXPECT_EQ(back, id);
    }
  }
  // Owner reads queue what they name for loading; pointers do not.
  queued.clear();
  for (const KvDbTypedId& t : loader->queuedReferences())
    queued.push_back(t.id);
  EXPECT_EQ(queued, (std::vector<KvDbObjectId>{ids[0], ids[1]}));
  EXPECT_EQ(in.filerKind(), KvDb::kFileFiler);
  EXPECT_EQ(in.database(), database.get());
}

TEST_F(DwgReferences, RelativeAndUnknownHandles) {
  const KvDbObjectId base = add(0x1200);
  const KvDbObjectId next = add(0x1201);
  const KvDbObjectId previous = add(0x11FF);
  const KvDbObjectId above = add(0x1234);
  const KvDbObjectId below = add(0x1100);
  // dangling: the handle the format check names as one no object of the file has.
  const struct {
    uint8_t code;
    uint64_t value;
    KvDbObjectId expected;
    KvResult error;
    uint64_t dangling;
  } kCases[] = {
      {6, 0, next, eOk, 0},
      {8, 0, previous, eOk, 0},
      {10, 0x34, above, eOk, 0},
      {12, 0x100, below, eOk, 0},
      {4, 0x9999, {}, eOk, 0x9999},
      {10, 0x35, {}, eOk, 0x1235},
      {2, 0, {}, eOk, 0},
      {0, 0x1200, {}, eDwgNeedsRecovery, 0},
      {7, 1, {}, eDwgNeedsRecovery, 0},
      {13, 1, {}, eDwgNeedsRecovery, 0},
      {15, 1, {}, eDwgNeedsRecovery, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "code " << int(c.code));
    KvArray<uint8_t> bytes;
    KvDwgTestStream out;
    out.attachForWrite(bytes);
    out.writeHandleRef(c.code, KvDbHandle(c.value));
    out.finishWrite();
    KvDwgTestFileStream in;
    in.setController(controller.get());
    in.setCurrentObject(base);
    in.attachArrayForRead(bytes);
    KvDbObjectId back;
    if (c.error == eOk) {
      const KvDb::ReferenceKind kind = in.readIdRef(back);
      EXPECT_EQ(back, c.expected);
      EXPECT_EQ(in.danglingHandle(), c.dangling);
      if (c.code >= 6) {
        EXPECT_EQ(kind, KvDb::kSoftPointerReference);
      }
    } else {
      EXPECT_EQ(errorRaisedBy([&] { in.readSoftPointerRef(back); }), c.error);
      EXPECT_EQ(in.bitPosition(), 0u);
    }
  }
  // No stub is made for a handle the object map did not list.
  EXPECT_EQ(database->getObjectIdByHandle(KvDbHandle(0x9999)), KvDbObjectId());
  KvDwgTestFileStream orphan;
  KvArray<uint8_t> bytes;
  KvDwgTestStream out;
  out.attachForWrite(bytes);
  out.writeHandleRef(4, KvDbHandle(0x1200));
  out.finishWrite();
  orphan.attachArrayForRead(bytes);
  KvDbObjectId back;
  EXPECT_EQ(errorRaisedBy([&] { orphan.readSoftPointerRef(back); }), eNoDatabase);
}

// A relative soft pointer of a record (the links of an entity chain) is counted from the record's
// own handle where that costs no more bytes than the target's handle, and reads back as the
// target.
TEST_F(DwgReferences, RelativeSoftPointersCountFromTheBaseHandle) {
  const KvDbObjectId base = add(0x1200);
  const struct {
    uint64_t target;
    std::vector<uint8_t> bytes;
  } kCases[] = {
      {0x1201, {0x60}},
      {0x11FF, {0x80}},
      {0x1234, {0xA1, 0x34}},
      {0x1100, {0xC2, 0x01, 0x00}},
      {0x0010, {0x41, 0x10}},  // the distance would take two bytes, the handle one
      {0x0000, {0x40}},  // null
      {0x12345678, {0xA4, 0x12, 0x34, 0x44, 0x78}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "target " << std::hex << c.target);
    const KvDbObjectId target = c.target ? add(c.target) : KvDbObjectId();
    KvArray<uint8_t> data, handles;
    KvStaticRxObject<KvDwgFileSplitStream> out;
    out.setController(controller.get());
    out.openSplitForWrite(data, handles);
    out.setCurrentObject(base);
    out.writeRelativeHandle(base, target);
    out.finishWrite();
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), c.bytes);
    KvDwgTestFileStream in;
    in.setController(controller.get());
    in.setCurrentObject(base);
    in.attachArrayForRead(data);
    KvDbObjectId back;
    in.readSoftPointerRef(back);
    EXPECT_EQ(back, target);
  }
}

// An owner reference of a record gives an object without owner the record's object; one that
// names an object another object owns is what the format check names.
TEST_F(DwgReferences, OwnerReferencesToObjectsOwnedElsewhereAreNoted) {
  const KvDbObjectId reader = add(0x1300);
  const KvDbObjectId other = add(0x1301);
  const KvDbObjectId free = add(0x1302);
  const KvDbObjectId taken = add(0x1303);
  const KvDbObjectId own = add(0x1304);
  taken.stub()->setOwner(other);
  own.stub()->setOwner(reader);
  const struct {
    KvDbObjectId target;
    uint64_t ownedElsewhere;
    KvDbObjectId ownerAfter;
  } kCases[] = {{free, 0, reader}, {own, 0, reader}, {taken, 0x1303, other}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.target.handle().value());
    KvArray<uint8_t> bytes;
    KvDwgTestStream out;
    out.attachForWrite(bytes);
    out.writeHandleRef(3, c.target.handle());
    out.finishWrite();
    KvStaticRxObject<KvDwgFileSplitStream> in;
    in.setController(controller.get());
    in.openObjectForRead(bytes, uint64_t(bytes.length()) * 8);
    in.setCurrentObject(reader);
    in.clearOwnedElsewhere();
    KvDbObjectId back;
    in.readHardOwnerRef(back);
    EXPECT_EQ(back, c.target);
    EXPECT_EQ(in.ownedElsewhere(), c.ownedElsewhere);
    EXPECT_EQ(c.target.stub()->owner(), c.ownerAfter);
  }
}

// A block record notes its whole list of entities before any of them is written: the notes of
// stubs side by side take a few words a run, they go as the entities follow, and the marks of
// the written ones are cleared from the database's stubs, with no list of them held beside the
// notes. Whatever the order the targets are noted and written in, the records naming an
// unwritten one are found.
TEST_F(DwgReferences, WrittenRecordsLetGoOfNotesAsTheirTargetsAreWritten) {
  constexpr size_t kEntities = 40000;
  std::vector<KvDbStub*> entities;
  for (uint64_t h = 0; h < kEntities; ++h)
    entities.push_back(database->getObjectIdByHandle(KvDbHandle(0x10000 + h), true).stub());
  KvDbStub* block = database->getObjectIdByHandle(KvDbHandle(0x800), true).stub();
  KvDbStub* other = database->getObjectIdByHandle(KvDbHandle(0x900), true).stub();
  const struct {
    const char* what;
    bool backwards;
    size_t step;
    size_t unwritten;  // the one entity left without a record
  } cases[] = {
      {"side by side", false, 1, kEntities - 1},
      {"side by side, one inside left", false, 1, kEntities / 3},
      {"backwards", true, 1, 17},
      {"every other", false, 2, 2 * 777},
  };
  for (const auto& c : cases) {
    std::vector<KvDbStub*> targets;
    for (size_t k = 0; k < kEntities; k += c.step)
      targets.push_back(entities[k]);
    if (c.backwards) std::reverse(targets.begin(), targets.end());
    KvDwgWrittenRecords records;
    records.noteWritten(block);
    for (KvDbStub* target : targets)
      records.noteForward(block, target);
    if (!c.backwards && c.step == 1) EXPECT_LT(records.heldBytes(), kEntities) << c.what;
    const size_t noted = std::max<size_t>(records.heldBytes(), 1);
    for (KvDbStub* target : targets)
      if (target != entities[c.unwritten]) records.noteWritten(target);
    // Below 4096 notes the list is left alone.
    EXPECT_LE(records.heldBytes(), std::max<size_t>(noted / 8, 4096 * 8 + 256)) << c.what;
    records.noteForward(other, block);
    EXPECT_EQ(records.objectsNamingUnwritten(), std::vector<KvDbStub*>{block}) << c.what;
    EXPECT_TRUE(targets.front() == entities[c.unwritten] ||
                targets.front()->hasFlag(KvDbStubFlags::kRecordWritten))
        << c.what;
    EXPECT_TRUE(block->hasFlag(KvDbStubFlags::kRecordWritten)) << c.what;
    EXPECT_FALSE(entities[c.unwritten]->hasFlag(KvDbStubFlags::kRecordWritten)) << c.what;
    records.noteWritten(entities[c.unwritten]);
    EXPECT_TRUE(records.objectsNamingUnwritten().empty()) << c.what;
    records.clear(database.get());
    EXPECT_EQ(records.heldBytes(), 0u) << c.what;
    for (KvDbStub* stub : {targets.front(), targets.back(), entities[c.unwritten], block})
      EXPECT_FALSE(stub->hasFlag(KvDbStubFlags::kRecordWritten)) << c.what;
  }
}

TEST_F(DwgReferences, SevenByteCountsReadSevenBytesOnlyUnderTheLegacyFlag) {
  // Count 7, then seven bytes of 0x11, then the RC 0xAB.
  KvArray<uint8_t> bytes;
  KvDwgTestStream out;
  out.attachForWrite(bytes);
  out.write3B(7);
  for (int i = 0; i < 7; ++i)
    out.writeRC(0x11);
  out.writeRC(0xAB);
  out.finishWrite();

  KvDwgTestStream plain;
  plain.attachArrayForRead(bytes);
  EXPECT_EQ(uint64_t(plain.readInt64()), 0xAB11111111111111u);

  KvDbAuditInfo audit;
  controller->setAuditInfo(&audit);
  for (bool legacy : {false, true}) {
    controller->setLegacyInt64Length(legacy);
    KvDwgTestFileStream in;
    in.setController(controller.get());
    in.attachArrayForRead(bytes);
    if (legacy) {
      EXPECT_EQ(uint64_t(in.readInt64()), 0x11111111111111u);
      EXPECT_EQ(in.readUInt8(), 0xAB);
    } else {
      EXPECT_EQ(uint64_t(in.readInt64()), 0xAB11111111111111u);
    }
  }
  EXPECT_EQ(audit.numErrors(), 1);
  EXPECT_EQ(audit.numFixes(), 1);
}

TEST_F(DwgReferences, TextIsDecodedInTheDrawingsCodePage) {
  const char stored[] = "\xC4\xE0";  // two Cyrillic letters in code page 1251
  KvArray<uint8_t> bytes;
  KvDwgTestStream out;
  out.attachForWrite(bytes);
  out.writeBS(2);
  out.writeBytes(stored, 2);
  out.finishWrite();
  KvDbDatabaseImpl::of(database.get())->header_.vars.DWGCODEPAGE =
      int32_t(kvCodePageFromName(KvString(u"ANSI_1251")));
  KvDwgTestFileStream in;
  in.setController(controller.get());
  in.attachArrayForRead(bytes);
  EXPECT_EQ(in.readString(), KvString(u"\u0414\u0430"));
}

}  // namespace

}  // namespace kvdwgreferencetest
