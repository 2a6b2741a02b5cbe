#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbRegAppTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDxfTestFiles.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdbsymboltabledxftest {

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

class RecordingHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

std::string narrow(const KvString& s) { return s.toAnsi(); }

class SymbolTableDxf : public ::testing::Test {
 protected:
  // The runtime and the core module run for the whole test program (KvDxfTestFiles.cpp).
  void SetUp() override {
    database = newDatabase();
    table = database->addObject(KvDbRegAppTable::createInstance().get(), KvDbObjectId(),
                                KvDbHandle(0x10));
  }
  KvSmartPtr<KvDbDatabase> newDatabase() {
    KvSmartPtr<KvDbDatabase> d =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    d->databaseImpl()->hostServices_ = &host;
    return d;
  }
  KvDbObjectId addApp(const KvString& name, uint8_t flags = 0) {
    const KvSmartPtr<KvDbRegAppTableRecord> r = KvDbRegAppTableRecord::createInstance();
    r->putName(name);
    r->recordImpl()->flags_ = flags;
    return KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())->addRecord(r.get());
  }
  std::string write(KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(version, 0);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(writer.get());
    table.openOrThrow()->writeDxf(*filer);
    filer->writeString(0, KvString(u"EOF"));
    return kvTestStreamBytes(*stream);
  }
  Groups groupsOf(const std::string& text, size_t limit = SIZE_MAX) {
    const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(text);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer =
        kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), KvDb::kDwgAC1015);
    Groups groups;
    for (;;) {
      const int code = filer->nextGroupCode();
      KvString value;
      filer->readString(value);
      std::string t = narrow(value);
      t.erase(0, t.find_first_not_of(' '));
      if (code == 0 && t == "EOF") break;
      groups.emplace_back(code, t);
      if (groups.size() == limit) break;
    }
    return groups;
  }
  // Reads the table from the text (its group 0 "TABLE" already taken) into the table of the
  // database.
  KvResult read(KvDbDatabase* into, KvDbObjectId into_table, const std::string& text,
                KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(text + "  0\nEOF\n");
    loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(into, nullptr);
    loader->setVersion(version, 0);
    loader->setCurrentObjectId(into_table);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(loader.get());
    return into_table.openOrThrow(KvDb::openForWriting)->readDxf(*filer);
  }
  std::vector<std::string> names(KvDbObjectId t) {
    std::vector<std::string> out;
    auto it = KvDbSymbolTable::cast(t.openOrThrow().get())->newIterator();
    for (; !it->done(); it->step())
      out.push_back(narrow(kvdbRecordNameOf(it->recordId())));
    return out;
  }
  uint8_t flagsOf(KvDbObjectId t, const KvChar* name) {
    const KvDbSymbolTableRecordPtr r =
        KvDbSymbolTable::cast(t.openOrThrow().get())->openRecord(KvString(name));
    return r ? r->recordImpl()->flags_ : 0xFF;
  }

  RecordingHost host;
  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvDbDxfWriter> writer;
  KvSmartPtr<KvDbDxfLoader> loader;
  KvDbObjectId table;
};

TEST_F(SymbolTableDxf, FileTablesListTheirRecordsAndEndWithEndtab) {
  database->databaseImpl()->header_.vars.VISRETAIN = false;
  addApp(KvString(u"ACAD"));
  addApp(KvString(u"MyApp"), 0x41);
  addApp(KvString(u"X|Dep"), 0x10);
  const Groups expected = {
      {0, "TABLE"},
      {2, "APPID"},
      {5, "10"},
      {330, "0"},
      {100, "AcDbSymbolTable"},
      {70, "2"},
      {0, "APPID"},
      {5, "11"},
      {330, "10"},
      {100, "AcDbSymbolTableRecord"},
      {100, "AcDbRegAppTableRecord"},
      {2, "ACAD"},
      {70, "0"},
      {0, "APPID"},
      {5, "12"},
      {330, "10"},
      {100, "AcDbSymbolTableRecord"},
      {100, "AcDbRegAppTableRecord"},
      {2, "MyApp"},
      {70, "1"},
      {0, "ENDTAB"},
  };
  EXPECT_EQ(groupsOf(write(KvDb::kDwgAC1015)), expected);
}

TEST_F(SymbolTableDxf, Release12TablesWriteNameAndCountOnly) {
  addApp(KvString(u"ACAD"));
  addApp(KvString(u"MyApp"), 0x40);
  const Groups expected = {
      {0, "TABLE"}, {2, "APPID"}, {70, "2"},    {0, "APPID"}, {2, "ACAD"},
      {70, "0"},    {0, "APPID"}, {2, "MyApp"}, {70, "0"},    {0, "ENDTAB"},
  };
  EXPECT_EQ(groupsOf(write(KvDb::kDwgAC1009)), expected);
}

TEST_F(SymbolTableDxf, VisretainListsDependentRecords) {
  database->databaseImpl()->header_.vars.VISRETAIN = true;
  addApp(KvString(u"ACAD"));
  addApp(KvString(u"X|Dep"), 0x10);
  const Groups groups = groupsOf(write(KvDb::kDwgAC1015));
  ASSERT_GE(groups.size(), 6u);
  EXPECT_EQ(groups[5], (std::pair<int, std::string>{70, "2"}));
  EXPECT_EQ(std::count(groups.begin(), groups.end(), std::pair<int, std::string>{2, "X|Dep"}), 1);
}

TEST_F(SymbolTableDxf, CountsBeyondSixteenBitsAreCapped) {
  const KvDbObjectId id = addApp(KvString(u"ACAD"));
  KvDbSymbolTablePtr t = KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get());
  // The Release 12 count is the size of the name index, whatever its entries hold.
  for (int i = 0; i < 40000; ++i)
    t->tableImpl()->appendLoadedItem(id);
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer =
      kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), KvDb::kDwgAC1009);
  t->writeR12DxfFields(*filer);
  filer->writeString(0, KvString(u"EOF"));
  const Groups expected = {{2, "APPID"}, {70, "32767"}};
  EXPECT_EQ(groupsOf(kvTestStreamBytes(*stream)), expected);
}

TEST_F(SymbolTableDxf, EmptyNamesCannotBeWritten) {
  const KvDbObjectId id = addApp(KvString(u"Named"));
  KvDbSymbolTableRecord::cast(id.openOrThrow(KvDb::openForWriting).get())
      ->recordImpl()
      ->assignName(KvString());
  EXPECT_EQ(errorRaisedBy([&] { write(KvDb::kDwgAC1015); }), eInvalidSymbolTableName);
}

TEST_F(SymbolTableDxf, WrittenTablesReadBackRecordByRecord) {
  addApp(KvString(u"ACAD"));
  addApp(KvString(u"MyApp"), 0x21);
  addApp(KvString(u"Other"));
  const std::string text = write(KvDb::kDwgAC1015);
  const std::string body = text.substr(text.find("APPID"));
  // Past "  0\nTABLE\n  2\n": the reader's part starts at the table's group 2.
  const std::string afterTable = "  2\n" + body.substr(0, body.rfind("  0\nEOF"));

  KvSmartPtr<KvDbDatabase> other = newDatabase();
  const KvDbObjectId copy =
      other->addObject(KvDbRegAppTable::createInstance().get(), KvDbObjectId(), KvDbHandle(0x10));
  ASSERT_EQ(read(other.get(), copy, afterTable, KvDb::kDwgAC1015), eOk);
  EXPECT_EQ(names(copy), (std::vector<std::string>{"ACAD", "MyApp", "Other"}));
  EXPECT_EQ(flagsOf(copy, u"myapp"), 0x21);
  EXPECT_EQ(KvDbSymbolTable::cast(copy.openOrThrow().get())->fetchRecordId(KvString(u"OTHER")),
            other->getObjectIdByHandle(KvDbHandle(0x13)));
  EXPECT_TRUE(host.warnings.empty());
}

const char kDuplicateR2000[] =
    "  2\nAPPID\n  5\n10\n330\n0\n100\nAcDbSymbolTable\n 70\n2\n"
    "  0\nAPPID\n  5\n20\n330\n10\n100\nAcDbSymbolTableRecord\n100\nAcDbRegAppTableRecord\n"
    "  2\nMyApp\n 70\n0\n"
    "  0\nAPPID\n  5\n21\n330\n10\n100\nAcDbSymbolTableRecord\n100\nAcDbRegAppTableRecord\n"
    "  2\nMYAPP\n 70\n64\n"
    "  0\nENDTAB\n";

const char kDuplicateR12[] =
    "  2\nAPPID\n 70\n2\n"
    "  0\nAPPID\n  2\nMyApp\n 70\n0\n"
    "  0\nAPPID\n  2\nMYAPP\n 70\n64\n"
    "  0\nENDTAB\n";

TEST_F(SymbolTableDxf, LaterDuplicatesAreReportedAndLeftOut) {
  ASSERT_EQ(read(database.get(), table, kDuplicateR2000, KvDb::kDwgAC1015), eOk);
  EXPECT_EQ(names(table), (std::vector<std::string>{"MyApp"}));
  EXPECT_EQ(flagsOf(table, u"MYAPP"), 0);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_EQ(host.warnings[0],
            "AcDbRegAppTableRecord(21):Duplicate record name \"MYAPP\" - Ignored");
  EXPECT_TRUE(database->getObjectIdByHandle(KvDbHandle(0x21)).objectErased());
}

TEST_F(SymbolTableDxf, Release12DuplicatesMergeIntoTheFirstRecord) {
  ASSERT_EQ(read(database.get(), table, kDuplicateR12, KvDb::kDwgAC1009), eOk);
  EXPECT_EQ(names(table), (std::vector<std::string>{"MYAPP"}));
  EXPECT_EQ(flagsOf(table, u"myapp"), 64);
  EXPECT_TRUE(host.warnings.empty());
}

TEST_F(SymbolTableDxf, TablesTakeOnlyRecords) {
  const std::string text =
      "  2\nAPPID\n 70\n1\n  0\nDICTIONARY\n  5\n30\n330\n10\n100\nAcDbDictionary\n"
      "  0\nENDTAB\n";
  // An object of another class is no record: it is left out and named, and the table reads on
  // rather than failing the whole file.
  host.warnings.clear();
  EXPECT_EQ(errorRaisedBy([&] { read(database.get(), table, text, KvDb::kDwgAC1015); }), eOk);
  EXPECT_TRUE(names(table).empty());
  // The table's own fragment lacks its subclass marker, which has a warning of its own.
  ASSERT_EQ(host.warnings.size(), 2u);
  EXPECT_EQ(host.warnings[1], "AcDbDictionary(30): no record of table APPID - Ignored");
  EXPECT_TRUE(database->getObjectIdByHandle(KvDbHandle(0x30)).objectErased());
  const std::string unknown = "  2\nAPPID\n 70\n1\n  0\nNO_SUCH_THING\n  0\nENDTAB\n";
  EXPECT_EQ(errorRaisedBy([&] { read(database.get(), table, unknown, KvDb::kDwgAC1015); }),
            eBadDxfFile);
  // A file that ends inside the table fails instead of running on.
  const std::string cut = "  2\nAPPID\n 70\n1\n  0\nAPPID\n  2\nCut\n";
  EXPECT_NE(errorRaisedBy([&] { read(database.get(), table, cut, KvDb::kDwgAC1015); }), eOk);
}

}  // namespace

}  // namespace kvdbsymboltabledxftest
