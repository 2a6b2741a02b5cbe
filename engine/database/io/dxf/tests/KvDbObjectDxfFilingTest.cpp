#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbHostAppServices.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDxfTestFiles.h"
#include "KvTestSupport.h"

namespace kvdbobjectdxffilingtest {

namespace {

class Thing : public KvDbObject {
 public:
  Thing() : KvDbObject(new KvDbObjectImpl()) {}
};

using Groups = std::vector<std::pair<int, std::string>>;

std::string narrow(const KvString& s) {
  std::string out;
  for (int32_t i = 0; i < s.length(); ++i)
    out += char(s.charAt(i));
  return out;
}

class DxfObjectFiling : public ::testing::Test {
 public:
  // The runtime and the core module run for the whole test program (KvDxfTestFiles.cpp).
  void SetUp() override {
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  }
  KvDbObjectId add(uint64_t handle) {
    KvSmartPtr<KvDbObject> o(new Thing(), kvAdopt);
    return database->addObject(o.get(), KvDbObjectId(), KvDbHandle(handle));
  }
  KvDbObjectId addDictionary(uint64_t handle) {
    KvSmartPtr<KvDbDictionary> d = KvDbDictionary::createInstance();
    return database->addObject(d.get(), KvDbObjectId(), KvDbHandle(handle));
  }

  // A file filer writing through a DXF writer of the database.
  KvSmartPtr<KvDbAsciiDxfFilerImpl> writerFiler(KvStreamBuf* stream,
                                                KvDb::DwgVersion version = KvDb::kDwgAC1015) {
    writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream);
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(version, 0);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(writer.get());
    return filer;
  }
  KvSmartPtr<KvDbAsciiDxfFilerImpl> writerFilerFor(KvStreamBuf* stream) {
    return writerFiler(stream);
  }
  KvSmartPtr<KvDbAsciiDxfFilerImpl> loaderFiler(KvStreamBuf* stream, KvDbObjectId current) {
    loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream);
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1015, 0);
    loader->setCurrentObjectId(current);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(loader.get());
    return filer;
  }
  // The groups of an ASCII text, each value as its text.
  Groups groupsOf(const std::string& text) {
    const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(text);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer =
        kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), KvDb::kDwgAC1015);
    Groups groups;
    do {
      const int code = filer->nextGroupCode();
      KvString value;
      filer->readString(value);
      std::string text = narrow(value);
      text.erase(0, text.find_first_not_of(' '));
      groups.emplace_back(code, text);
    } while (!filer->atEndOfObject());
    return groups;
  }
  std::string write(KvDbObjectId id, KvDb::DwgVersion version = KvDb::kDwgAC1015) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = writerFiler(stream.get(), version);
    id.openOrThrow()->writeDxf(*filer);
    filer->writeString(0, KvString(u"EOF"));
    return kvTestStreamBytes(*stream);
  }
  // Reads the text as the record of the object (the leading group 0 already consumed).
  KvResult read(KvDbObjectId id, const std::string& text) {
    const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(text + "  0\nEOF\n");
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = loaderFiler(stream.get(), id);
    return id.openOrThrow(KvDb::openForWriting)->readDxf(*filer);
  }

  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvDbDxfWriter> writer;
  KvSmartPtr<KvDbDxfLoader> loader;
};

TEST_F(DxfObjectFiling, CommonGroupsComeInOrderWithoutErasedReactors) {
  const KvDbObjectId owner = add(0x20), r1 = add(0x30), r2 = add(0x31), id = add(0x40);
  {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    o->assignOwnerId(owner);
    o->attachPersistentReactor(r1);
    o->attachPersistentReactor(r2);
    o->ensureExtensionDictionary();
  }
  r2.openOrThrow(KvDb::openForWriting)->setErased(true);
  const std::string dict = narrow(id.openOrThrow()->extensionDictionaryId().handle().toHexText());
  const Groups groups = groupsOf(write(id));
  const Groups expected = {
      {0, narrow(id.openOrThrow()->dynamicClass()->dxfClassName())},
      {5, "40"},
      {102, "{ACAD_REACTORS"},
      {330, "30"},
      {102, "}"},
      {102, "{ACAD_XDICTIONARY"},
      {360, dict},
      {102, "}"},
      {330, "20"},
  };
  EXPECT_EQ(groups, expected);
  // The ownership group queued the dictionary for the OBJECTS section.
  ASSERT_EQ(writer->objectQueue().size(), 1u);
}

TEST_F(DxfObjectFiling, PlainObjectsWriteOnlyHandleAndOwner) {
  const KvDbObjectId id = add(0x40);
  const Groups groups = groupsOf(write(id));
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[1], (std::pair<int, std::string>{5, "40"}));
  EXPECT_EQ(groups[2], (std::pair<int, std::string>{330, "0"}));
}

TEST_F(DxfObjectFiling, ReadingDropsNullAndRepeatedReactorsAndFindsTheOwner) {
  const KvDbObjectId owner = add(0x20), r1 = add(0x30), r2 = add(0x31), dict = addDictionary(0x50);
  const struct {
    const char* name;
    std::string text;
    std::vector<KvDbObjectId> reactors;
    KvDbObjectId owner, dictionary;
  } kCases[] = {
      {"null and repeated",
       "  5\n40\n102\n{ACAD_REACTORS\n330\n0\n330\n30\n330\n30\n330\n31\n102\n}\n330\n20\n",
       {r1, r2},
       owner,
       {}},
      {"owner inside another 102 group", "  5\n40\n102\n{BLAH\n330\n20\n102\n}\n", {}, owner, {}},
      {"nested braces and other groups inside",
       "102\n{ACAD_REACTORS\n102\n{X\n330\n31\n102\n}\n 70\n5\n330\n30\n102\n}\n"
       "102\n{ACAD_XDICTIONARY\n360\n50\n102\n}\n330\n20\n",
       {r2, r1},
       owner,
       dict},
      {"unclosed reactor group ends at the object's end",
       "102\n{ACAD_REACTORS\n330\n30\n",
       {r1},
       {},
       {}},
      {"unclosed dictionary group ends at the object's end",
       "330\n20\n102\n{ACAD_XDICTIONARY\n360\n50\n",
       {},
       owner,
       dict},
  };
  uint64_t handle = 0x100;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId id = add(++handle);
    EXPECT_EQ(read(id, c.text), eOk);
    KvDbObjectPtr o = id.openOrThrow();
    const KvArray<KvDbObjectId> reactors = o->persistentReactorIds();
    EXPECT_EQ(std::vector<KvDbObjectId>(reactors.begin(), reactors.end()), c.reactors);
    EXPECT_EQ(o->ownerObjectId(), c.owner);
    EXPECT_EQ(o->extensionDictionaryId(), c.dictionary);
  }
}

TEST_F(DxfObjectFiling, UnclosedGroupsDoNotSwallowTheNextObject) {
  const KvDbObjectId id = add(0x40);
  const KvSmartPtr<KvMemoryStream> stream =
      kvTestStreamOf("102\n{ACAD_REACTORS\n330\n30\n  0\nNEXT\n  5\n41\n  0\nEOF\n");
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = loaderFiler(stream.get(), id);
  EXPECT_EQ(id.openOrThrow(KvDb::openForWriting)->readDxf(*filer), eOk);
  EXPECT_EQ(filer->nextGroupCode(), 0);
  EXPECT_EQ(narrow(filer->readStringValue()), "NEXT");
}

TEST_F(DxfObjectFiling, FileWritesRefuseOpenObjectsAndRepeatedWrites) {
  const KvDbObjectId id = add(0x40);
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = writerFiler(stream.get());
  {
    KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    o->assignOwnerId(add(0x20));  // modified and still open for write
    EXPECT_EQ(errorRaisedBy([&] { o->writeDxf(*filer); }), eWasOpenForWrite);
  }
  const size_t before = kvTestStreamBytes(*stream).size();
  id.openOrThrow()->writeDxf(*filer);
  const size_t once = kvTestStreamBytes(*stream).size();
  EXPECT_GT(once, before);
  // The second write of an ordinary object in one save is skipped.
  id.openOrThrow()->writeDxf(*filer);
  EXPECT_EQ(kvTestStreamBytes(*stream).size(), once);
}

// An object whose class reads group 70 of the object base's section itself and notes when it
// is asked to get ready for a DXF write, with the bytes the filer had written then.
class HookedImpl : public KvDbObjectImpl {
 public:
  bool readUnknownDxfGroup(KvDbDxfFiler& filer, int32_t code) override {
    if (code != 70) return false;
    value = filer.readInt16();
    return true;
  }
  void beforeWriteDxf(const KvDbObject*, KvDbDxfFiler&) const override {
    writtenBeforeHook.push_back(stream ? kvTestStreamBytes(*stream).size() : size_t(-1));
  }
  int16_t value = 0;
  KvMemoryStream* stream = nullptr;
  mutable std::vector<size_t> writtenBeforeHook;
};

class Hooked : public KvDbObject {
 public:
  Hooked() : KvDbObject(new HookedImpl()) {}
  HookedImpl* hooks() const { return static_cast<HookedImpl*>(KvDbObjectImpl::of(this)); }
};

TEST_F(DxfObjectFiling, ClassesReadTheirOwnBaseGroupsAndPrepareBeforeGroupZero) {
  KvSmartPtr<Hooked> o(new Hooked(), kvAdopt);
  const KvDbObjectId id = database->addObject(o.get(), KvDbObjectId(), KvDbHandle(0x40));
  const KvDbObjectId owner = add(0x20);
  HookedImpl* hooks = o->hooks();
  o = nullptr;  // the database's stub keeps the object
  EXPECT_EQ(read(id, "  5\n40\n 70\n7\n330\n20\n"), eOk);
  EXPECT_EQ(hooks->value, 7);
  EXPECT_EQ(id.openOrThrow()->ownerObjectId(), owner);

  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  hooks->stream = stream.get();
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = writerFiler(stream.get());
  {
    KvDbObjectPtr open = id.openOrThrow(KvDb::openForWriting);
    open->assignOwnerId(add(0x21));
    // Refused while modified and open: no class is asked to get ready.
    EXPECT_EQ(errorRaisedBy([&] { open->writeDxf(*filer); }), eWasOpenForWrite);
  }
  id.openOrThrow()->writeDxf(*filer);
  // A repeated write in one save is skipped before the class is asked again.
  id.openOrThrow()->writeDxf(*filer);
  EXPECT_EQ(hooks->writtenBeforeHook, std::vector<size_t>{0});
  hooks->stream = nullptr;
}

// An object of the built-in class of a DWG object type.
template <uint16_t kNumber>
class Builtin : public KvDbObject {
 public:
  Builtin() : KvDbObject(new KvDbObjectImpl()) {}
  KvRxClass* dynamicClass() const override { return kvdbBuiltinClass(kNumber); }
};

template <uint16_t kNumber>
void expectSecondWriteNeedsRecovery(DxfObjectFiling& test, KvDbDatabase* database,
                                    uint64_t handle) {
  SCOPED_TRACE(kNumber);
  // Classes the core module provides already are used as they are.
  const bool standIn = kvdbBuiltinClass(kNumber) == nullptr;
  if (standIn) kvdbRegisterBuiltinClass(kNumber, nullptr, KvDbObject::staticClass());
  {
    KvSmartPtr<KvDbObject> o(new Builtin<kNumber>(), kvAdopt);
    const KvDbObjectId id = database->addObject(o.get(), KvDbObjectId(), KvDbHandle(handle));
    o = nullptr;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = test.writerFilerFor(stream.get());
    id.openOrThrow()->writeDxf(*filer);
    EXPECT_EQ(errorRaisedBy([&] { id.openOrThrow()->writeDxf(*filer); }), eDwgNeedsRecovery);
  }
  if (standIn) kvdbUnregisterBuiltinClass(kNumber);
}

TEST_F(DxfObjectFiling, BlockBeginEndAndSequenceEndMayNotBeWrittenTwice) {
  expectSecondWriteNeedsRecovery<4>(*this, database.get(), 0x70);
  expectSecondWriteNeedsRecovery<5>(*this, database.get(), 0x71);
  expectSecondWriteNeedsRecovery<6>(*this, database.get(), 0x72);
}

TEST_F(DxfObjectFiling, DictionaryGroupsChooseTheirCodesByOwnership) {
  const KvDbObjectId dict = addDictionary(0x10);
  const KvDbObjectId a = add(0x21), b = add(0x22);
  {
    KvSmartPtr<KvDbDictionary> d =
        KvDbDictionary::cast(dict.openOrThrow(KvDb::openForWriting).get());
    d->store(KvString(u"SPATIAL"), a.openOrThrow(KvDb::openForWriting).get());
    d->store(KvString(u"OTHER"), b.openOrThrow(KvDb::openForWriting).get());
  }
  const std::string text = write(dict);
  const Groups groups = groupsOf(text);
  const Groups tail(groups.end() - 6, groups.end());
  const Groups expected = {
      {100, "AcDbDictionary"}, {281, "1"}, {3, "OTHER"}, {350, "22"}, {3, "SPATIAL"}, {360, "21"},
  };
  EXPECT_EQ(tail, expected);

  // Read back (without the record's leading group 0) into a fresh dictionary.
  const KvDbObjectId back = addDictionary(0x11);
  const size_t start = text.find('\n', text.find('\n') + 1) + 1;
  EXPECT_EQ(read(back, text.substr(start, text.rfind("  0\nEOF") - start)), eOk);
  KvSmartPtr<KvDbDictionary> d = KvDbDictionary::cast(back.openOrThrow().get());
  EXPECT_EQ(d->entryCount(), 2);
  EXPECT_EQ(d->idFor(KvString(u"SPATIAL")), a);
  EXPECT_EQ(d->idFor(KvString(u"OTHER")), b);
}

TEST_F(DxfObjectFiling, HardDictionariesWriteTheFlagAndCloningMode) {
  const KvDbObjectId dict = addDictionary(0x10);
  {
    KvSmartPtr<KvDbDictionary> d =
        KvDbDictionary::cast(dict.openOrThrow(KvDb::openForWriting).get());
    d->setHardOwnership(true);
    d->setDuplicateRecordCloning(2);
  }
  const Groups groups = groupsOf(write(dict));
  const Groups tail(groups.end() - 3, groups.end());
  const Groups expected = {{100, "AcDbDictionary"}, {280, "1"}, {281, "2"}};
  EXPECT_EQ(tail, expected);
}

// The groups of the dictionary's section follow the save version of the object: a dictionary
// with default is filed at least at its class's version, so an older file gets its cloning mode.
TEST_F(DxfObjectFiling, DictionaryGroupsFollowTheObjectsSaveVersion) {
  // Held only while it is added: the stub keeps it, and a reference here would keep it open.
  const KvDbObjectId defaulted = database->addObject(
      KvDbDictionaryWithDefault::cast(KvDbDictionaryWithDefault::staticClass()->newInstance().get())
          .get(),
      KvDbObjectId(), KvDbHandle(0x11));
  const KvDbObjectId plain = addDictionary(0x12);
  const struct {
    const char* name;
    KvDbObjectId id;
    KvDb::DwgVersion version;
    bool cloningMode;
  } kCases[] = {
      {"plain, Release 14", plain, KvDb::kDwgAC1014, false},
      {"plain, 2000 format", plain, KvDb::kDwgAC1015, true},
      {"with default, Release 14", defaulted, KvDb::kDwgAC1014, true},
      {"with default, 2000 format", defaulted, KvDb::kDwgAC1015, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Groups groups = groupsOf(write(c.id, c.version));
    const bool has281 = std::find(groups.begin(), groups.end(),
                                  std::pair<int, std::string>{281, "1"}) != groups.end();
    EXPECT_EQ(has281, c.cloningMode);
  }
}

// The default id follows the dictionary's own groups under its subclass marker; a file without
// that marker still gives the dictionary its entries, with no default.
TEST_F(DxfObjectFiling, DictionaryWithDefaultFilesItsDefaultAfterItsOwnMarker) {
  const auto addDefaulted = [&](uint64_t handle) {
    return database->addObject(KvDbDictionaryWithDefault::cast(
                                   KvDbDictionaryWithDefault::staticClass()->newInstance().get())
                                   .get(),
                               KvDbObjectId(), KvDbHandle(handle));
  };
  const KvDbObjectId fresh = addDefaulted(0x10);
  const Groups freshGroups = groupsOf(write(fresh));
  const Groups freshTail(freshGroups.end() - 2, freshGroups.end());
  const Groups freshExpected = {{100, "AcDbDictionaryWithDefault"}, {340, "0"}};
  EXPECT_EQ(freshTail, freshExpected);

  const KvDbObjectId dict = addDefaulted(0x11);
  const KvDbObjectId entry = add(0x21);
  {
    KvSmartPtr<KvDbDictionaryWithDefault> d =
        KvDbDictionaryWithDefault::cast(dict.openOrThrow(KvDb::openForWriting).get());
    d->store(KvString(u"NORMAL"), entry.openOrThrow(KvDb::openForWriting).get());
    d->setDefaultId(entry);
  }
  const std::string text = write(dict);
  const size_t start = text.find('\n', text.find('\n') + 1) + 1;
  const std::string record = text.substr(start, text.rfind("  0\nEOF") - start);
  const size_t markerValue = record.find("AcDbDictionaryWithDefault");
  ASSERT_NE(markerValue, std::string::npos);
  // The marker's group code is the line before its value.
  const size_t marker = record.rfind('\n', markerValue - 2) + 1;
  const struct {
    const char* name;
    std::string text;
    bool hasDefault;
  } kCases[] = {
      {"whole record", record, true},
      {"own marker missing", record.substr(0, marker), false},
  };
  uint64_t handle = 0x30;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const KvDbObjectId back = addDefaulted(handle++);
    EXPECT_EQ(read(back, c.text), eOk);
    KvSmartPtr<KvDbDictionaryWithDefault> d =
        KvDbDictionaryWithDefault::cast(back.openOrThrow().get());
    EXPECT_EQ(d->entryCount(), 1);
    EXPECT_EQ(d->idFor(KvString(u"NORMAL")), entry);
    EXPECT_EQ(d->defaultId(), c.hasDefault ? entry : KvDbObjectId());
  }
}

}  // namespace

}  // namespace kvdbobjectdxffilingtest
