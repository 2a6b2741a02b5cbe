// Saving a drawing back into the 2004-family file it was read from: when the save appends
// instead of rewriting, what it keeps and writes again, and what a failed save leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbEngineTest.h"
#include "KvDbLine.h"
#include "KvDwgFileTestSupport.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18FileInfo.h"
#include "KvDwgR18Format.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR18SmallSections.h"

namespace kvdwgr18incrementalsavetest {

using kvdwgfiletest::ObjectState;
using kvdwgfiletest::stateOf;

// A file of the file system as the engine sees it: named, and able to fail once a number of
// bytes has been written, as a full disk does.
class TestFile : public kvdwgfiletest::NamedStream {
 public:
  void writeBytes(const void* buffer, uint32_t count) override {
    if (failAfter >= 0 && written + int64_t(count) > failAfter) kvThrowError(eFileWriteError);
    written += count;
    NamedStream::writeBytes(buffer, count);
  }
  void writeByte(uint8_t value) override { writeBytes(&value, 1); }
  int64_t failAfter = -1;
  int64_t written = 0;
};

KvSmartPtr<TestFile> fileWith(const std::string& bytes, const char16_t* name = u"plan.dwg") {
  KvSmartPtr<TestFile> f(new KvRxObjectImpl<TestFile>(), kvAdopt);
  f->name = KvString(name);
  if (!bytes.empty()) f->NamedStream::writeBytes(bytes.data(), uint32_t(bytes.size()));
  f->moveTo(0, KvStreamBuf::kBegin);
  return f;
}

// What the container of a file says about it.
struct Layout {
  uint32_t gapCount = 0;
  int32_t pageMapNumber = 0;
  int32_t sectionMapNumber = 0;
  // Page number and file offset of every stored page of a section.
  std::map<std::string, std::vector<std::pair<int32_t, uint64_t>>> pages;
  // None for a section without stored pages.
  std::vector<std::pair<int32_t, uint64_t>> pagesOf(const char* name) const {
    const auto found = pages.find(name);
    return found == pages.end() ? std::vector<std::pair<int32_t, uint64_t>>() : found->second;
  }
};

Layout layoutOf(const std::string& bytes) {
  const auto file = fileWith(bytes);
  KvDwgR18FileController c;
  c.openContainer(file.get());
  Layout out;
  const KvDwgR18FileInfo& info = *c.fileInfo();
  out.gapCount = info.gapCount;
  out.pageMapNumber = info.pageMapNumber;
  out.sectionMapNumber = info.sectionMapNumber;
  for (size_t k = 0; k < info.sections.size(); ++k) {
    const KvDwgR18FileSection& s = *info.sections.at(k);
    for (const auto& r : s.records())
      if (r.number != 0) out.pages[s.name()].emplace_back(r.number, c.pageFileOffset(r.number));
  }
  return out;
}

struct Version {
  KvDb::DwgVersion version;
  const char* name;
};
const Version kVersions[] = {{KvDb::kDwgAC1018, "2004"}, {KvDb::kDwgAC1024, "2010"}};

class KvDwgR18IncrementalSave : public KvDbEngineTest<> {
 protected:
  void TearDown() override {
    made.clear();
    drawing = nullptr;
    KvDbEngineTest::TearDown();
  }

  // The sample drawing saved whole as a file of the version; `made` and `expected` describe it.
  std::string sampleFile(KvDb::DwgVersion version) {
    const KvSmartPtr<KvDbDatabase> source = newDatabase();
    source->createDefaultObjects(0);
    const std::map<std::string, KvDbObjectId> ids = kvdwgfiletest::makeSampleDrawing(source.get());
    const auto file = fileWith("", u"first.dwg");
    source->saveToStream(file.get(), 0, version, false, 16);
    made.clear();
    for (const auto& [name, id] : ids) {
      made[name] = id.handle().value();
      expected[id.handle().value()] = stateOf(source.get(), id.openOrThrow().get());
    }
    return kvdwgfiletest::contentOf(file.get());
  }

  // The drawing read from the file, which it keeps the record of.
  KvSmartPtr<KvDbDatabase> read(TestFile* file) {
    KvSmartPtr<KvDbDatabase> d = newDatabase();
    file->moveTo(0, KvStreamBuf::kBegin);
    d->loadFromStream(file, false, nullptr, KvString(), false);
    return d;
  }

  void save(KvDbDatabase* d, TestFile* file, KvDb::DwgVersion version) {
    d->saveToStream(file, 0, version, false, 16);
  }

  // Every object of `expected` in the drawing read from the bytes, field by field, and none of
  // `gone`.
  void expectDrawing(const std::string& bytes, const std::vector<uint64_t>& gone = {}) {
    const auto file = fileWith(bytes);
    KvSmartPtr<KvDbDatabase> d;
    try {
      d = read(file.get());
    } catch (const KvError& e) {
      FAIL() << "the file does not read: " << e.fullText().toAnsi();
    }
    for (const auto& [handle, state] : expected) {
      const KvSmartPtr<KvDbObject> object = d->getObjectIdByHandle(KvDbHandle(handle)).open();
      ASSERT_TRUE(object) << std::hex << handle << " " << state.className;
      EXPECT_EQ(stateOf(d.get(), object.get()), state) << std::hex << handle;
    }
    for (uint64_t handle : gone)
      EXPECT_FALSE(d->getObjectIdByHandle(KvDbHandle(handle)).open()) << std::hex << handle;
  }

  // Handle values of the sample drawing's objects by name.
  std::map<std::string, uint64_t> made;
  std::map<uint64_t, ObjectState> expected;
  KvSmartPtr<KvDbDatabase> drawing;
};

TEST_F(KvDwgR18IncrementalSave, UnchangedDrawingKeepsItsObjectPages) {
  for (const Version& v : kVersions) {
    SCOPED_TRACE(v.name);
    const std::string original = sampleFile(v.version);
    const auto file = fileWith(original);
    host.assignISAVEPERCENT(100);
    drawing = read(file.get());
    save(drawing.get(), file.get(), v.version);
    const std::string after = kvdwgfiletest::contentOf(file.get());
    const Layout was = layoutOf(original);
    const Layout now = layoutOf(after);
    // Appended: the pages it replaced are gaps now, the object records and their map are where
    // they were, and their bytes untouched.
    EXPECT_GT(now.gapCount, 0u);
    // The records stay where they were (objects the save's own conversion makes follow them).
    const auto oldObjects = was.pagesOf(KvDwgR18::kObjectsSection);
    const auto newObjects = now.pagesOf(KvDwgR18::kObjectsSection);
    ASSERT_GE(newObjects.size(), oldObjects.size());
    EXPECT_TRUE(std::equal(oldObjects.begin(), oldObjects.end(), newObjects.begin()));
    for (const char* name : {KvDwgR18::kObjectsSection, KvDwgR18::kClassesSection,
                             KvDwgR18::kFileDepListSection}) {
      if (std::string(name) != KvDwgR18::kObjectsSection)
        EXPECT_EQ(now.pagesOf(name), was.pagesOf(name)) << name;
      for (const auto& [number, offset] : was.pagesOf(name))
        EXPECT_EQ(after.substr(offset, 32), original.substr(offset, 32)) << name << " " << number;
    }
    EXPECT_NE(now.pagesOf(KvDwgR18::kHeaderSection), was.pagesOf(KvDwgR18::kHeaderSection));
    EXPECT_EQ(now.sectionMapNumber, now.pageMapNumber - 2);
    expectDrawing(after);
    // Saved again, the file still reads.
    save(drawing.get(), file.get(), v.version);
    expectDrawing(kvdwgfiletest::contentOf(file.get()));
    drawing = nullptr;
    expected.clear();
  }
}

// The signature record the drawing keeps is written again by an incremental save, numbered
// after every other section, and a read of the file keeps it again.
TEST_F(KvDwgR18IncrementalSave, TheKeptSignatureIsWrittenAgain) {
  KvDwgSignatureRecord record;
  record.sections = {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  record.signature = {0x30, 0x82, 0x02, 0x10, 0x06, 0x09};
  for (const Version& v : kVersions) {
    SCOPED_TRACE(v.name);
    const auto file = fileWith(sampleFile(v.version));
    host.assignISAVEPERCENT(100);
    drawing = read(file.get());
    EXPECT_FALSE(kvdbKeptSignature(drawing.get()));
    kvdbKeptSignature(drawing.get()) = std::make_shared<const KvDwgSignatureRecord>(record);
    save(drawing.get(), file.get(), v.version);
    const std::string after = kvdwgfiletest::contentOf(file.get());
    // Saved into the file in place: its first pages stand where they stood.
    EXPECT_GT(layoutOf(after).gapCount, 0u);
    const auto again = fileWith(after);
    KvDwgR18FileController c;
    c.openContainer(again.get());
    KvDwgR18FileSection* signature = c.findSection(KvDwgR18::kSignatureSection);
    ASSERT_NE(signature, nullptr);
    int32_t highest = -1;
    for (size_t k = 0; k < c.fileInfo()->sections.size(); ++k)
      if (c.fileInfo()->sections.at(k) != signature)
        highest = std::max(highest, c.fileInfo()->sections.at(k)->sectionNumber());
    // Appended to the descriptions the file kept (readers keep no empty-named one), with the
    // number of those before it.
    EXPECT_EQ(signature->sectionNumber(), int32_t(c.fileInfo()->sections.size()) - 1);
    EXPECT_GT(signature->sectionNumber(), highest);
    const KvSmartPtr<KvDbDatabase> back = read(again.get());
    const std::shared_ptr<const KvDwgSignatureRecord> kept = kvdbKeptSignature(back.get());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->sections, record.sections);
    EXPECT_EQ(kept->signature, record.signature);
    drawing = nullptr;
    expected.clear();
  }
}

TEST_F(KvDwgR18IncrementalSave, NewChangedAndErasedObjectsReadBackRight) {
  for (const Version& v : kVersions) {
    SCOPED_TRACE(v.name);
    const std::string original = sampleFile(v.version);
    const auto file = fileWith(original);
    host.assignISAVEPERCENT(100);
    drawing = read(file.get());
    const uint64_t line = made.at("line");
    const uint64_t circle = made.at("circle");
    // Made since the file was written: no record of it exists yet.
    const auto added = KvDbCircle::createInstance();
    added->putCenter(KvGePoint3d(-7, 8.5, 0));
    added->putRadius(0.75);
    const KvDbObjectId addedId =
        openAs<KvDbBlockTableRecord>(drawing->modelSpaceBlockId())->addEntity(added.get());
    openAs<KvDbCircle>(drawing->getObjectIdByHandle(KvDbHandle(circle)))->putRadius(9.5);
    openAs<KvDbLine>(drawing->getObjectIdByHandle(KvDbHandle(line)))->setErased(true);
    for (uint64_t handle : {circle, addedId.handle().value()})
      expected[handle] = stateOf(drawing.get(), drawing->getObjectIdByHandle(KvDbHandle(handle))
                                                    .openOrThrow()
                                                    .get());
    expected.erase(line);
    const std::string before = kvdwgfiletest::contentOf(file.get());
    save(drawing.get(), file.get(), v.version);
    const std::string after = kvdwgfiletest::contentOf(file.get());
    EXPECT_GT(layoutOf(after).gapCount, 0u);
    // The old records stay; the new ones follow them.
    const auto oldPages = layoutOf(before).pagesOf(KvDwgR18::kObjectsSection);
    const auto newPages = layoutOf(after).pagesOf(KvDwgR18::kObjectsSection);
    ASSERT_GT(newPages.size(), oldPages.size());
    EXPECT_TRUE(std::equal(oldPages.begin(), oldPages.end(), newPages.begin()));
    expectDrawing(after, {line});
    // The record is kept up to date: a second change saved into the file reads back as well.
    openAs<KvDbCircle>(addedId)->putRadius(1.25);
    expected[addedId.handle().value()] = stateOf(drawing.get(), addedId.openOrThrow().get());
    save(drawing.get(), file.get(), v.version);
    expectDrawing(kvdwgfiletest::contentOf(file.get()), {line});
    drawing = nullptr;
    expected.clear();
  }
}

// A file that calls the watcher before each read, which is when a page of a section loads.
class WatchedFile : public TestFile {
 public:
  void readBytes(void* buffer, uint32_t count) override {
    if (watch) watch();
    TestFile::readBytes(buffer, count);
  }
  std::function<void()> watch;
};

size_t loadedPages(const KvDwgR18FileSection& section) {
  size_t loaded = 0;
  for (const auto& r : section.records())
    loaded += r.buffer != nullptr;
  return loaded;
}

// Records read out of the file's order (those of changed lines appended at the end of the
// section) read right, and a load holds only the pages whose records it has still to read.
TEST_F(KvDwgR18IncrementalSave, ALoadDropsThePagesItHasReadWhateverTheOrder) {
  const KvDb::DwgVersion version = KvDb::kDwgAC1024;
  const KvSmartPtr<KvDbDatabase> source = newDatabase();
  source->createDefaultObjects(0);
  std::vector<uint64_t> lines;
  {
    const auto space = openAs<KvDbBlockTableRecord>(source->modelSpaceBlockId());
    for (int k = 0; k < 6000; ++k) {
      const auto line = KvDbLine::createInstance();
      line->putStartPoint(KvGePoint3d(k, k / 3.0, 0));
      line->putEndPoint(KvGePoint3d(k + 1.5, -k / 7.0, 1));
      lines.push_back(space->addEntity(line.get()).handle().value());
    }
  }
  const auto file = fileWith("", u"lines.dwg");
  source->saveToStream(file.get(), 0, version, false, 16);
  host.assignISAVEPERCENT(100);
  drawing = read(file.get());
  for (size_t k = 0; k < lines.size(); k += 7)
    openAs<KvDbLine>(drawing->getObjectIdByHandle(KvDbHandle(lines[k])))
        ->putEndPoint(KvGePoint3d(-double(k), 2.5, 3));
  for (uint64_t handle : lines)
    expected[handle] = stateOf(
        drawing.get(), drawing->getObjectIdByHandle(KvDbHandle(handle)).openOrThrow().get());
  save(drawing.get(), file.get(), version);
  drawing = nullptr;
  const std::string after = kvdwgfiletest::contentOf(file.get());
  ASSERT_GT(layoutOf(after).gapCount, 0u);

  KvSmartPtr<WatchedFile> again(new KvRxObjectImpl<WatchedFile>(), kvAdopt);
  again->name = KvString(u"lines.dwg");
  again->NamedStream::writeBytes(after.data(), uint32_t(after.size()));
  const KvSmartPtr<KvDbDatabase> d = newDatabase();
  size_t mostLoaded = 0;
  size_t pages = 0;
  again->watch = [&] {
    const std::shared_ptr<KvDwgR18FileInfo>& info = kvdbKeptPagedFileInfo(d.get());
    const KvDwgR18FileSection* objects =
        info ? info->sections.find(KvDwgR18::kObjectsSection) : nullptr;
    if (!objects) return;
    pages = objects->records().size();
    mostLoaded = std::max(mostLoaded, loadedPages(*objects));
  };
  again->moveTo(0, KvStreamBuf::kBegin);
  d->loadFromStream(again.get(), false, nullptr, KvString(), false);
  again->watch = nullptr;
  ASSERT_GT(pages, 8u);
  // The page being read, the one before it, and the appended pages of the changed lines.
  EXPECT_LE(mostLoaded, 5u) << "of " << pages;
  for (const auto& [handle, state] : expected) {
    const KvSmartPtr<KvDbObject> object = d->getObjectIdByHandle(KvDbHandle(handle)).open();
    ASSERT_TRUE(object) << std::hex << handle;
    EXPECT_EQ(stateOf(d.get(), object.get()), state) << std::hex << handle;
  }
}

// Each case leaves the drawing's record of the file as it is and changes one condition; the
// save then rewrites the file whole, which leaves no gap.
// 2013 and 2018 files are not appended to yet: saved back into themselves they are written whole.
TEST_F(KvDwgR18IncrementalSave, NewerFormatsAreSavedWhole) {
  const std::string original = sampleFile(KvDb::kDwgAC1032);
  auto file = fileWith(original);
  host.assignISAVEPERCENT(100);
  drawing = read(file.get());
  save(drawing.get(), file.get(), KvDb::kDwgAC1032);
  const std::string after = kvdwgfiletest::contentOf(file.get());
  EXPECT_EQ(layoutOf(after).gapCount, 0u);
  expectDrawing(after);
}

TEST_F(KvDwgR18IncrementalSave, SavesWholeWhenAnIncrementalSaveIsRefused) {
  struct Case {
    const char* what;
    int16_t percent;
    KvDb::DwgVersion version;
    bool emptyStream;
    bool otherName;
    bool failedBefore;
    bool wasted;
  };
  const Case cases[] = {
      {"ISAVEPERCENT 0", 0, KvDb::kDwgAC1018, false, false, false, false},
      {"another version", 100, KvDb::kDwgAC1024, false, false, false, false},
      {"a failed save before", 100, KvDb::kDwgAC1018, false, false, true, false},
      {"more wasted than the percentage", 10, KvDb::kDwgAC1018, false, false, false, true},
      {"an empty stream", 100, KvDb::kDwgAC1018, true, false, false, false},
      {"another file", 100, KvDb::kDwgAC1018, false, true, false, false},
  };
  const std::string original = sampleFile(KvDb::kDwgAC1018);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = fileWith(original);
    host.assignISAVEPERCENT(c.percent);
    drawing = read(file.get());
    const std::shared_ptr<KvDwgR18FileInfo> kept = kvdbKeptPagedFileInfo(drawing.get());
    ASSERT_TRUE(kept);
    if (c.failedBefore) {
      file->failAfter = 0;
      EXPECT_THROW(save(drawing.get(), file.get(), c.version), KvError);
      file->failAfter = -1;
      EXPECT_TRUE(kept->saveFailed);
    }
    if (c.wasted) kept->abandonedObjectBytes = original.size() / 5;
    if (c.emptyStream) file = fileWith("");
    if (c.otherName) file = fileWith(original, u"copy of plan.dwg");
    save(drawing.get(), file.get(), c.version);
    const std::string after = kvdwgfiletest::contentOf(file.get());
    if (c.version == KvDb::kDwgAC1018) {
      EXPECT_EQ(layoutOf(after).gapCount, 0u);
    } else {
      EXPECT_EQ(after.substr(0, 6), "AC1024");
    }
    expectDrawing(after);
    // The drawing now keeps the record of the file just written.
    EXPECT_FALSE(kvdbKeptPagedFileInfo(drawing.get())->saveFailed);
    drawing = nullptr;
  }
  // A 10 % limit with nothing wasted still appends.
  const auto file = fileWith(original);
  host.assignISAVEPERCENT(10);
  drawing = read(file.get());
  save(drawing.get(), file.get(), KvDb::kDwgAC1018);
  EXPECT_GT(layoutOf(kvdwgfiletest::contentOf(file.get())).gapCount, 0u);
}

TEST_F(KvDwgR18IncrementalSave, InterruptedSaveLeavesTheOldDrawingReadable) {
  const std::string original = sampleFile(KvDb::kDwgAC1018);
  host.assignISAVEPERCENT(100);
  // How many bytes a whole incremental save of the change writes.
  auto change = [&](KvDbDatabase* d) {
    const auto added = KvDbCircle::createInstance();
    added->putRadius(3);
    openAs<KvDbBlockTableRecord>(d->modelSpaceBlockId())->addEntity(added.get());
    openAs<KvDbCircle>(d->getObjectIdByHandle(KvDbHandle(made.at("circle"))))->putRadius(4.5);
  };
  int64_t total = 0;
  {
    const auto file = fileWith(original);
    drawing = read(file.get());
    change(drawing.get());
    file->written = 0;
    save(drawing.get(), file.get(), KvDb::kDwgAC1018);
    total = file->written;
    ASSERT_GT(layoutOf(kvdwgfiletest::contentOf(file.get())).gapCount, 0u);
  }
  // The file header takes the last few hundred bytes; every failure before it leaves the file
  // as it was read.
  for (const int64_t failAfter : {int64_t(0), int64_t(1), total / 3, total / 2, total - 600}) {
    SCOPED_TRACE(failAfter);
    const auto file = fileWith(original);
    drawing = read(file.get());
    change(drawing.get());
    file->written = 0;
    file->failAfter = failAfter;
    EXPECT_THROW(save(drawing.get(), file.get(), KvDb::kDwgAC1018), KvError);
    file->failAfter = -1;
    expectDrawing(kvdwgfiletest::contentOf(file.get()));
    // The next save writes the file whole, with the change.
    save(drawing.get(), file.get(), KvDb::kDwgAC1018);
    const std::string after = kvdwgfiletest::contentOf(file.get());
    EXPECT_EQ(layoutOf(after).gapCount, 0u);
    const auto reread = fileWith(after);
    const KvSmartPtr<KvDbDatabase> d = read(reread.get());
    EXPECT_EQ(KvSmartPtr<KvDbCircle>::queryFrom(
                  d->getObjectIdByHandle(KvDbHandle(made.at("circle"))).openOrThrow().get())
                  ->fetchRadius(),
              4.5);
    drawing = nullptr;
  }
}

}  // namespace kvdwgr18incrementalsavetest
