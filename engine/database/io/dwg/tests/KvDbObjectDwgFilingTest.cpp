#include <gtest/gtest.h>

#include <vector>

#include "KvCodePageNames.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryImpl.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbFilerController.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbUndoXlateFiler.h"
#include "KvDwgFileStream.h"
#include "KvDwgTestDatabase.h"
#include "KvFakeSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvdbobjectdwgfilingtest {

namespace {

class DwgObjectFiling : public KvDwgDatabaseTest {
 protected:
  KvDbObjectId addDictionary(uint64_t handle) {
    KvSmartPtr<KvDbDictionary> d = KvDbDictionary::createInstance();
    return database->addObject(d.get(), KvDbObjectId(), KvDbHandle(handle));
  }
  // An object owned by 0x20 with the reactors 0x30 and 0x31 (the second erased) and, when
  // asked, an extension dictionary.
  KvDbObjectId subject(bool withDictionary) {
    owner = add(0x20);
    live = add(0x30);
    erased = add(0x31);
    const KvDbObjectId id = add(0x40);
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    o->assignOwnerId(owner);
    o->attachPersistentReactor(live);
    o->attachPersistentReactor(erased);
    if (withDictionary) o->ensureExtensionDictionary();
    dictionary = o->extensionDictionaryId();
    erased.openOrThrow(KvDb::openForWriting)->setErased(true);
    return id;
  }
  void writeToFile(KvDbObjectId id, KvDb::DwgVersion version, KvArray<uint8_t>& bytes) {
    controller->setVersion(version, 0);
    KvDwgTestFileStream out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
  }

  KvDbObjectId owner, live, erased, dictionary;
};

// What a reference in a raw stream holds: its code and handle.
struct Ref {
  uint8_t code;
  uint64_t handle;
  bool operator==(const Ref&) const = default;
};

Ref readRef(KvDwgTestStream& in) {
  uint8_t code = 0;
  const KvDbHandle h = in.readHandleRef(code);
  return {code, uint64_t(h)};
}

TEST_F(DwgObjectFiling, FileFieldsFollowTheVersionAndLeaveErasedReactorsOut) {
  const struct {
    KvDb::DwgVersion version;
    bool withDictionary;
    bool dictionaryBit;   // the no-extension-dictionary bit is present
    bool dataStorageBit;  // the data-storage bit closes the fields
  } kCases[] = {
      {KvDb::kDwgAC1015, false, false, false}, {KvDb::kDwgAC1015, true, false, false},
      {KvDb::kDwgAC1018, false, true, false},  {KvDb::kDwgAC1018, true, true, false},
      {KvDb::kDwgAC1024, true, true, false},   {KvDb::kDwgAC1027, false, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "version " << int(c.version) << " dictionary " << c.withDictionary);
    TearDown();
    SetUp();
    const KvDbObjectId id = subject(c.withDictionary);
    KvArray<uint8_t> bytes;
    writeToFile(id, c.version, bytes);

    KvDwgTestStream raw;
    raw.attachArrayForRead(bytes);
    EXPECT_EQ(readRef(raw), (Ref{4, 0x20}));
    EXPECT_EQ(raw.readInt32(), 1);
    EXPECT_EQ(readRef(raw), (Ref{4, 0x30}));
    if (c.dictionaryBit) {
      EXPECT_EQ(raw.readBool(), !c.withDictionary);
    }
    if (!c.dictionaryBit || c.withDictionary) {
      EXPECT_EQ(readRef(raw),
                (Ref{3, c.withDictionary ? uint64_t(dictionary.handle()) : uint64_t(0)}));
    }
    if (c.dataStorageBit) {
      EXPECT_FALSE(raw.readBool());
    }
    // The extended data follows: none, a zero length.
    EXPECT_EQ(raw.readInt16(), 0);

    // Read back into another object: the owner, the live reactor and the dictionary return.
    const KvDbObjectId copy = add(0x50);
    KvDwgTestFileStream in;
    in.setController(controller.get());
    in.setCurrentObject(copy);
    in.attachArrayForRead(bytes);
    KvDbObjectPtr o = copy.openOrThrow(KvDb::openForWriting);
    o->readFromDwgFiler(in);
    EXPECT_EQ(in.bitPosition(), raw.bitPosition());
    EXPECT_EQ(o->ownerObjectId(), owner);
    EXPECT_EQ(o->persistentReactorIds().length(), 1);
    EXPECT_TRUE(o->hasPersistentReactor(live));
    EXPECT_EQ(o->extensionDictionaryId(), dictionary);
  }
}

TEST_F(DwgObjectFiling, CopyStreamsCarryErasedReactorsAndNoOwner) {
  const KvDbObjectId id = subject(true);
  KvArray<uint8_t> bytes;
  KvDwgTestStream out;
  out.attachForWrite(bytes);
  id.openOrThrow()->writeToDwgFiler(out);
  out.finishWrite();

  KvDwgTestStream raw;
  raw.attachArrayForRead(bytes);
  EXPECT_EQ(raw.readInt32(), 2);
  KvDbObjectId r;
  raw.readIdRef(r);
  EXPECT_EQ(r, live);
  raw.readIdRef(r);
  EXPECT_EQ(r, erased);
  EXPECT_FALSE(raw.readBool());
  raw.readIdRef(r);
  EXPECT_EQ(r, dictionary);
  EXPECT_FALSE(raw.readBool());

  // Through the copy entry point the object keeps what it had, the erased reactor included.
  KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
  KvDwgTestStream both;
  KvArray<uint8_t> scratch;
  both.attachForWrite(scratch);
  kvdbCopyObjectThroughFiler(both, *o);
  EXPECT_EQ(o->persistentReactorIds().length(), 2);
  EXPECT_EQ(o->ownerObjectId(), owner);
  EXPECT_EQ(o->extensionDictionaryId(), dictionary);
}

TEST_F(DwgObjectFiling, FilesDropNullAndRepeatedReactors) {
  const KvDbObjectId a = add(0x30), b = add(0x31), target = add(0x40);
  KvArray<uint8_t> bytes;
  KvDwgTestStream out;
  out.attachForWrite(bytes);
  out.writeHandleRef(4, KvDbHandle());
  out.writeInt32(4);
  for (uint64_t h : {0x30, 0x0, 0x30, 0x31})
    out.writeHandleRef(4, KvDbHandle(h));
  out.writeHandleRef(3, KvDbHandle());
  out.writeInt16(0);
  out.finishWrite();
  controller->setVersion(KvDb::kDwgAC1015, 0);
  KvDwgTestFileStream in;
  in.setController(controller.get());
  in.attachArrayForRead(bytes);
  KvDbObjectPtr o = target.openOrThrow(KvDb::openForWriting);
  o->readFromDwgFiler(in);
  const KvArray<KvDbObjectId> reactors = o->persistentReactorIds();
  ASSERT_EQ(reactors.length(), 2);
  EXPECT_EQ(reactors[0], a);
  EXPECT_EQ(reactors[1], b);
}

TEST_F(DwgObjectFiling, AReactorCountBeyondTheDataFailsCleanly) {
  const KvDbObjectId target = add(0x40);
  KvArray<uint8_t> bytes;
  KvDwgTestStream out;
  out.attachForWrite(bytes);
  out.writeHandleRef(4, KvDbHandle());
  out.writeInt32(0x7FFFFFFF);
  out.writeHandleRef(4, KvDbHandle(0x40));
  out.finishWrite();
  KvDwgTestFileStream in;
  in.setController(controller.get());
  in.attachArrayForRead(bytes);
  KvDbObjectPtr o = target.openOrThrow(KvDb::openForWriting);
  EXPECT_NE(errorRaisedBy([&] { o->readFromDwgFiler(in); }), eOk);
}

TEST_F(DwgObjectFiling, ReadingNeedsWriteAccessAndWritingAnOpenObject) {
  const KvDbObjectId id = add(0x40);
  KvArray<uint8_t> bytes;
  KvDwgTestStream out;
  out.attachForWrite(bytes);
  id.openOrThrow()->writeToDwgFiler(out);
  out.finishWrite();
  KvDwgTestStream in;
  in.attachArrayForRead(bytes);
  EXPECT_EQ(errorRaisedBy([&] { id.openOrThrow()->readFromDwgFiler(in); }), eNotOpenForWrite);
}

TEST_F(DwgObjectFiling, TheUndoTranslationFilerMapsEveryReferenceKind) {
  const KvDbObjectId id = subject(true);
  const KvDbObjectId newOwner = add(0x60), newLive = add(0x61);
  KvSmartPtr<KvDbUndoXlateFiler> filer = KvDbUndoXlateFiler::create(database.get());
  filer->setTranslation(owner, newOwner);
  filer->setTranslation(live, newLive);
  const KvDbObjectId copy = add(0x50);
  KvDbObjectPtr o = copy.openOrThrow(KvDb::openForWriting);
  id.openOrThrow()->writeToDwgFiler(*filer);
  filer->seek(0, KvDb::kSeekFromStart);
  o->readFromDwgFiler(*filer);
  EXPECT_EQ(filer->tell(), [&] {
    filer->seek(0, KvDb::kSeekFromEnd);
    return filer->tell();
  }());
  EXPECT_EQ(o->ownerObjectId(), newOwner);
  const KvArray<KvDbObjectId> reactors = o->persistentReactorIds();
  ASSERT_EQ(reactors.length(), 2);
  EXPECT_EQ(reactors[0], newLive);
  EXPECT_EQ(reactors[1], erased);  // no entry: the id itself
  EXPECT_EQ(o->extensionDictionaryId(), dictionary);
  // Reading past what was written is an error, not a stray value.
  EXPECT_EQ(errorRaisedBy([&] { filer->readInt32(); }), eDwgObjectImproperlyRead);
}

TEST_F(DwgObjectFiling, OwnerIdUpdateMakesOwnedObjectsPointAtTheOwner) {
  const KvDbObjectId dict = addDictionary(0x10);
  const KvDbObjectId x1 = add(0x21), x2 = add(0x22), stranger = add(0x23);
  {
    KvSmartPtr<KvDbDictionary> d =
        KvDbDictionary::cast(dict.openOrThrow(KvDb::openForWriting).get());
    d->store(KvString(u"A"), x1.openOrThrow(KvDb::openForWriting).get());
    d->store(KvString(u"B"), x2.openOrThrow(KvDb::openForWriting).get());
    d->attachPersistentReactor(stranger);
  }
  for (KvDbObjectId x : {x1, x2, stranger})
    x.stub()->setOwner(KvDbObjectId());
  KvStaticRxObject<OwnerIdUpdateFiler> filer(dict, database.get());
  dict.openOrThrow()->writeToDwgFiler(filer);
  EXPECT_EQ(x1.stub()->owner(), dict);
  EXPECT_EQ(x2.stub()->owner(), dict);
  // Pointers (the reactor) are no ownership.
  EXPECT_TRUE(stranger.stub()->owner().isNull());
}

// Dictionaries --------------------------------------------------------------------------------

TEST_F(DwgObjectFiling, DictionaryFilesCountHolesAndRenumberGeneratedKeys) {
  const KvDbObjectId dict = addDictionary(0x10);
  const KvDbObjectId x1 = add(0x21), x2 = add(0x22), x3 = add(0x23);
  {
    KvSmartPtr<KvDbDictionary> d =
        KvDbDictionary::cast(dict.openOrThrow(KvDb::openForWriting).get());
    d->store(KvString(u"B"), x1.openOrThrow(KvDb::openForWriting).get());
    d->store(KvString(u"*"), x2.openOrThrow(KvDb::openForWriting).get());
    d->store(KvString(u"C"), x3.openOrThrow(KvDb::openForWriting).get());
    d->removeKey(KvString(u"B"));  // leaves a hole
    KvDbDictionaryImpl::of(d.get())->entries_[1].key = KvString(u"*A7");
  }
  KvArray<uint8_t> bytes;
  writeToFile(dict, KvDb::kDwgAC1015, bytes);

  KvDwgTestStream raw;
  raw.attachArrayForRead(bytes);
  readRef(raw);
  EXPECT_EQ(raw.readInt32(), 0);
  readRef(raw);
  EXPECT_EQ(raw.readInt32(), 3);  // holes are counted
  EXPECT_EQ(raw.readInt16(), 1);  // cloning mode
  EXPECT_EQ(raw.readUInt8(), 0);  // soft
  const struct {
    const KvChar* key;
    Ref ref;
  } kEntries[] = {{u"", {2, 0}}, {u"*A7", {2, 0x22}}, {u"C", {2, 0x23}}};
  for (const auto& e : kEntries) {
    EXPECT_EQ(raw.readString(), KvString(e.key));
    EXPECT_EQ(readRef(raw), e.ref);
  }

  // Reading the file drops the hole and numbers generated keys in file order.
  const KvDbObjectId back = addDictionary(0x11);
  KvDwgTestFileStream in;
  in.setController(controller.get());
  in.setCurrentObject(back);
  in.attachArrayForRead(bytes);
  KvSmartPtr<KvDbDictionary> d = KvDbDictionary::cast(back.openOrThrow(KvDb::openForWriting).get());
  d->readFromDwgFiler(in);
  KvDbDictionaryImpl* impl = KvDbDictionaryImpl::of(d.get());
  ASSERT_EQ(impl->entries_.size(), 2u);
  EXPECT_EQ(impl->entries_[0].key, KvString(u"*A1"));
  EXPECT_EQ(d->idFor(KvString(u"C")), x3);
  EXPECT_EQ(d->idFor(KvString(u"*A1")), x2);
}

TEST_F(DwgObjectFiling, DictionaryCopiesKeepHolesTheCounterAndHardOwnership) {
  const KvDbObjectId dict = addDictionary(0x10);
  const KvDbObjectId x1 = add(0x21), x2 = add(0x22);
  {
    KvSmartPtr<KvDbDictionary> d =
        KvDbDictionary::cast(dict.openOrThrow(KvDb::openForWriting).get());
    d->setHardOwnership(true);
    d->setDuplicateRecordCloning(3);
    d->store(KvString(u"*"), x1.openOrThrow(KvDb::openForWriting).get());
    d->store(KvString(u"B"), x2.openOrThrow(KvDb::openForWriting).get());
    d->removeKey(KvString(u"*A1"));
  }
  KvSmartPtr<KvDbDictionary> d = KvDbDictionary::cast(dict.openOrThrow(KvDb::openForWriting).get());
  KvArray<uint8_t> bytes;
  KvDwgTestStream out;
  out.attachForWrite(bytes);
  d->writeToDwgFiler(out);
  out.finishWrite();

  const KvDbObjectId back = addDictionary(0x11);
  KvDwgTestStream in;
  in.attachArrayForRead(bytes);
  KvSmartPtr<KvDbDictionary> e = KvDbDictionary::cast(back.openOrThrow(KvDb::openForWriting).get());
  e->readFromDwgFiler(in);
  const KvDbDictionaryImpl* impl = KvDbDictionaryImpl::of(e.get());
  ASSERT_EQ(impl->entries_.size(), 2u);
  EXPECT_TRUE(impl->entries_[0].isHole());
  EXPECT_EQ(e->idFor(KvString(u"B")), x2);
  EXPECT_EQ(impl->anonymousCounter_, 1);
  EXPECT_TRUE(e->hasHardOwnership());
  EXPECT_EQ(e->duplicateRecordCloning(), 3);
}

TEST_F(DwgObjectFiling, DictionaryHardFlagIsSkippedOnlyForEarlyMaintenanceOfAC1013) {
  const struct {
    KvDb::DwgVersion version;
    int32_t maintenance;
    bool flagPresent;
  } kCases[] = {
      {KvDb::kDwgAC1012, 0, false},
      {KvDb::kDwgAC1013, 4, false},
      {KvDb::kDwgAC1013, 5, true},
      {KvDb::kDwgAC1014, 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << int(c.version) << "." << c.maintenance);
    KvArray<uint8_t> bytes;
    KvDwgTestStream out;
    out.attachForWrite(bytes);
    out.writeHandleRef(4, KvDbHandle());
    out.writeInt32(0);
    out.writeHandleRef(3, KvDbHandle());
    out.writeInt32(0);
    if (c.flagPresent) out.writeUInt8(1);
    out.writeInt16(0);  // no extended data
    const uint64_t end = out.bitPosition();
    out.finishWrite();
    controller->setVersion(c.version, c.maintenance);
    const KvDbObjectId id =
        addDictionary(0x100 + uint64_t(c.version) * 8 + uint64_t(c.maintenance));
    KvDwgTestFileStream in;
    in.setController(controller.get());
    in.attachArrayForRead(bytes);
    KvSmartPtr<KvDbDictionary> d = KvDbDictionary::cast(id.openOrThrow(KvDb::openForWriting).get());
    d->readFromDwgFiler(in);
    EXPECT_EQ(d->hasHardOwnership(), c.flagPresent);
    EXPECT_EQ(in.bitPosition(), end);
  }
}

// Files of Release 13 and 14 hold a dictionary with default in the layout of the class's own
// version, with the cloning mode and the hard flag, and end it with the default entry.
TEST_F(DwgObjectFiling, DictionaryWithDefaultReadsItsClassLayoutAndDefaultFromEveryFile) {
  const KvDbObjectId entry = add(0x22), fallback = add(0x23);
  uint64_t handle = 0x200;
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1012, KvDb::kDwgAC1014, KvDb::kDwgAC1015}) {
    SCOPED_TRACE(int(version));
    KvArray<uint8_t> bytes;
    KvDwgTestStream out;
    out.attachForWrite(bytes);
    out.writeHandleRef(4, KvDbHandle());
    out.writeInt32(0);
    out.writeHandleRef(3, KvDbHandle());
    out.writeInt32(1);
    out.writeInt16(3);  // cloning mode
    out.writeUInt8(1);  // hard
    out.writeString(KvString(u"Normal"));
    out.writeHandleRef(2, KvDbHandle(0x22));
    out.writeHandleRef(5, KvDbHandle(0x23));
    out.writeInt16(0);  // no extended data
    const uint64_t end = out.bitPosition();
    out.finishWrite();

    controller->setVersion(version, 0);
    // A new dictionary with default under the next handle, read from the record.
    const auto read = [&](const KvArray<uint8_t>& record, uint64_t* endBit) {
      const KvDbObjectId id = database->addObject(
          KvDbObject::cast(KvDbDictionaryWithDefault::newInstance().get()).get(), KvDbObjectId(),
          KvDbHandle(handle++));
      KvDwgTestFileStream in;
      in.setController(controller.get());
      in.setCurrentObject(id);
      in.attachArrayForRead(record);
      KvSmartPtr<KvDbDictionaryWithDefault> d =
          KvDbDictionaryWithDefault::cast(id.openOrThrow(KvDb::openForWriting).get());
      d->readFromDwgFiler(in);
      if (endBit) *endBit = in.bitPosition();
      EXPECT_EQ(d->idFor(KvString(u"Normal")), entry);
      EXPECT_EQ(d->duplicateRecordCloning(), 3);
      EXPECT_TRUE(d->hasHardOwnership());
      EXPECT_EQ(d->defaultId(), fallback);
      return id;
    };
    uint64_t readTo = 0;
    const KvDbObjectId id = read(bytes, &readTo);
    EXPECT_EQ(readTo, end);

    // What the writer files for the version reads back the same.
    KvArray<uint8_t> written;
    writeToFile(id, version, written);
    read(written, nullptr);
  }
}

}  // namespace

}  // namespace kvdbobjectdwgfilingtest
