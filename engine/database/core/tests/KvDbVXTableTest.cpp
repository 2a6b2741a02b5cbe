#include <gtest/gtest.h>

#include <vector>

#include "KvDbLoadedCore.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbTestFilers.h"
#include "KvDbVXTable.h"
#include "KvTestSupport.h"

namespace kvdbvxtabletest {

namespace {

class VXTable : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    table = database->addObject(KvDbVXTable::createInstance().get());
  }
  KvDbObjectId add(const KvString& name) {
    KvSmartPtr<KvDbVXTableRecord> r = KvDbVXTableRecord::createInstance();
    r->putName(name);
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(r.get());
  }
  static KvSmartPtr<KvDbVXTableRecord> open(KvDbObjectId id,
                                            KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbVXTableRecord::query(id.openOrThrow(mode, true).get());
  }
  void downgrade(int32_t format, KvDb::DwgVersion version) {
    KvDbObjectPtr t = table.openOrThrow(KvDb::openForWriting);
    KvDbObjectImpl::of(t.get())->downgradeForSave(t.get(), format, version);
  }
  KvDbObjectId table;
};

TEST_F(VXTable, TheSecondRecordIsNamedOneAndOthersNeedNoName) {
  const KvDbObjectId blank = add(KvString());
  const KvDbObjectId first = add(KvString(u"Other"));
  const KvDbObjectId second = add(KvString());
  const KvDbObjectId third = add(KvString());
  EXPECT_EQ(open(blank)->fetchName(), KvString());
  EXPECT_EQ(open(first)->fetchName(), KvString(u"1"));
  EXPECT_EQ(open(second)->fetchName(), KvString());
  EXPECT_EQ(KvDbSymbolTable::cast(table.openOrThrow().get())->tableImpl()->items_,
            (std::vector<KvDbObjectId>{blank, first, second, third}));
  // Any character goes, and the name is stored as it is.
  const struct {
    const char* what;
    bool throughBase;  // the record base's putName
    const char16_t* name;
  } kCases[] = {
      {"any character", false, u"*<>|"},
      {"no escape decoded", false, u"\\U+0041"},
      {"an empty name through the base", true, u""},
      {"a taken name through the base", true, u"1"},
      {"any character through the base", true, u"*<>|"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbVXTableRecord> r = open(second, KvDb::openForWriting);
    if (c.throughBase)
      static_cast<KvDbSymbolTableRecord*>(r.get())->putName(KvString(c.name));
    else
      r->putName(KvString(c.name));
    EXPECT_EQ(open(second)->fetchName(), KvString(c.name));
  }
  EXPECT_EQ(open(first)->fetchName(), KvString(u"1"));
}

TEST_F(VXTable, OnlyDwgSavesAfterR2000DropTheTable) {
  const KvDbObjectId blank = add(KvString());
  const KvDbObjectId one = add(KvString());
  const struct {
    int32_t format;
    KvDb::DwgVersion version;
    bool erased;
  } kCases[] = {{0, KvDb::kDwgAC1015, false},
                {1, KvDb::kDwgAC1018, false},
                {2, KvDb::kDwgAC1032, false},
                {0, KvDb::kDwgAC1018, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format * 100 + int(c.version));
    downgrade(c.format, c.version);
    EXPECT_EQ(table.objectErased(), c.erased);
    EXPECT_EQ(blank.objectErased(), c.erased);
    EXPECT_EQ(one.objectErased(), c.erased);
  }
}

TEST_F(VXTable, RecordsFileTheirViewportAndChain) {
  const KvDbObjectId viewport = addDictionary();
  add(KvString());
  const KvDbObjectId one = add(KvString());
  const KvDbObjectId next = add(KvString());
  {
    auto r = open(one, KvDb::openForWriting);
    r->setViewportOn(true);
    r->putViewportId(viewport);
    r->putNextRecordId(next);
  }
  KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1015, database.get());
  open(one)->writeDwgFields(filer);
  open(next, KvDb::openForWriting)->readDwgFields(filer);
  EXPECT_EQ(filer.position, filer.values.size());
  auto copy = open(next);
  EXPECT_TRUE(copy->isViewportOn());
  EXPECT_EQ(copy->fetchViewportId(), viewport);
  EXPECT_EQ(copy->fetchNextRecordId(), next);
  EXPECT_EQ(copy->fetchName(), KvString(u"1"));
}

}  // namespace

}  // namespace kvdbvxtabletest
