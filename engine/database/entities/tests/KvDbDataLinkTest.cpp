#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KvDbDataLink.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgVersion.h"
#include "KvDbEntitiesTestSupport.h"
#include "KvDbFileType.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbScaleTestSupport.h"
#include "KvError.h"

namespace kvdbdatalinktest {

namespace {

KvValue textValue(const char16_t* text) {
  KvValue v;
  v.assignString(KvString(text));
  return v;
}

KvValue longValue(int32_t n) {
  KvValue v;
  v.assignLong(n);
  return v;
}

std::string payloadOf(const KvValue& v) {
  std::string out = std::to_string(v.dataType()) + ":";
  KvString s;
  int32_t n = 0;
  if (v.fetchString(s)) return out + s.toAnsi();
  if (v.fetchLong(n)) return out + std::to_string(n);
  return out + std::to_string(v.doubleValue());
}

KvResult resultOf(const std::function<void()>& f) {
  try {
    f();
    return eOk;
  } catch (const KvError& e) {
    return e.resultCode();
  }
}

// A link record whose dependent count promises far more ids than the record holds.
class HugeCountLink : public KvDbDataLink {
 public:
  void writeDwgFields(KvDbDwgFiler& filer) const override {
    KvDbObject::writeDwgFields(filer);
    for (int i = 0; i < 4; ++i)
      filer.writeString(KvString());
    for (int i = 0; i < 3; ++i)
      filer.writeInt32(0);
    for (int i = 0; i < 8; ++i)
      filer.writeInt16(0);
    filer.writeInt32(0);
    filer.writeString(KvString());
    filer.writeInt32(0x7fffffff);
  }
};

class DataLink : public KvDbEntitiesTest {
 protected:
  static KvSmartPtr<KvDbDataLink> open(KvDbObjectId id,
                                       KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbDataLinkPtr::queryFrom(id.openOrThrow(mode).get());
  }

  // A link with every field set apart from its default, two dependents and three named values.
  KvDbObjectId addFullLink() {
    const auto link = KvDbDataLink::createInstance();
    link->setDataAdapterId(KvString(u"AcExcel"));
    link->setDescription(KvString(u"prices"));
    link->setToolTip(KvString(u"from the sheet"));
    link->setConnectionString(KvString(u"C:\\data\\prices.xlsx!Sheet1!A1:C9"));
    link->setOption(0x13);
    link->setUpdateOption(0x100001);
    link->setPathOption(2);
    link->setLastUpdateTime({2024, 11, 30, 23, 59, 58, 999});
    link->setCustomData(KvString(u"text"), textValue(u"a value"));
    link->setCustomData(KvString(u"count"), longValue(-42));
    link->setCustomData(KvString(u"ratio"), KvValue(2.5));
    const KvDbObjectId id = database->addObject(link.get());
    open(id, KvDb::openForWriting)->addDependent(drawing->walls);
    open(id, KvDb::openForWriting)->addDependent(drawing->layer0);
    open(id, KvDb::openForWriting)->setContentId(drawing->hidden);
    return id;
  }

  static void expectSameLink(KvDbObjectId a, KvDbObjectId b) {
    const auto x = open(a);
    const auto y = open(b);
    EXPECT_EQ(x->dataAdapterId(), y->dataAdapterId());
    EXPECT_EQ(x->description(), y->description());
    EXPECT_EQ(x->toolTip(), y->toolTip());
    EXPECT_EQ(x->connectionString(), y->connectionString());
    EXPECT_EQ(x->option(), y->option());
    EXPECT_EQ(x->updateOption(), y->updateOption());
    EXPECT_EQ(x->updateDirection(), y->updateDirection());
    EXPECT_EQ(x->lastUpdateStatus(), y->lastUpdateStatus());
    EXPECT_EQ(x->updateStatusText(), y->updateStatusText());
    EXPECT_EQ(x->pathOption(), y->pathOption());
    EXPECT_EQ(x->lastUpdateTime(), y->lastUpdateTime());
    // References as the handles a file keeps (the drawings may differ).
    const auto handles = [](const KvArray<KvDbObjectId>& ids) {
      std::string out;
      for (const KvDbObjectId& id : ids) out += std::string(id.handleText().toAnsi()) + ",";
      return out;
    };
    EXPECT_EQ(handles(x->dependentIds()), handles(y->dependentIds()));
    EXPECT_EQ(x->contentId().handleText(), y->contentId().handleText());
    ASSERT_EQ(x->customDataCount(), y->customDataCount());
    for (int32_t i = 0; i < x->customDataCount(); ++i) {
      EXPECT_EQ(x->customDataAt(i).key, y->customDataAt(i).key);
      // Files before 2007 carry only a value's type and payload.
      EXPECT_EQ(payloadOf(x->customDataAt(i).value), payloadOf(y->customDataAt(i).value)) << i;
    }
  }

  void TearDown() override {
    loadedInto.clear();
    KvDbEntitiesTest::TearDown();
  }
  std::vector<KvSmartPtr<KvDbDatabase>> loadedInto;

  // Reads DXF text of a DATALINK record into a new link of this drawing.
  KvResult readDxf(const std::string& text, KvDb::DwgVersion version, bool binary,
                   KvDbObjectId& id, bool expectRefusal = false) {
    KvSmartPtr<KvDbObject> loaded;
    try {
      loaded = loadDxf(database.get(), text, version, binary);
    } catch (const KvError& e) {
      // The loader leaves out a record its class could not read, and says so.
      if (!expectRefusal) ADD_FAILURE() << e.fullText().toAnsi();
      return e.resultCode();
    }
    if (!loaded) return eMakeMeProxy;
    id = loaded->id();
    return KvDbDataLinkPtr::queryFrom(loaded.get()) ? eOk : eWrongObjectType;
  }
};

TEST_F(DataLink, RoundTripsThroughDwgFieldByField) {
  const KvDbObjectId source = addFullLink();
  for (const KvDb::DwgVersion version :
       {KvDb::kDwgAC1015, KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(int(version));
    const KvArray<uint8_t> bytes = writeDwg(source, version);
    const KvDbObjectId read = readDwg(KvDbDataLink::staticClass(), bytes, version);
    expectSameLink(source, read);
    // The in-memory bit 0x8 travels with the custom data, not on its own.
    EXPECT_EQ(open(read)->option(), 0x13 | KvDbDataLink::kHasCustomData);
    EXPECT_EQ(writeDwg(read, version), bytes);
  }
}

TEST_F(DataLink, RoundTripsThroughDxfFieldByField) {
  const KvDbObjectId source = addFullLink();
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1021, KvDb::kDwgAC1027, KvDb::kDwgAC1032}) {
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(std::to_string(int(version)) + (binary ? " binary" : " ascii"));
      const std::string text = writeDxf(source, version, binary);
      KvDbObjectId read;
      ASSERT_EQ(readDxf(text, version, binary, read), eOk);
      expectSameLink(source, read);
      // Written again the record is the same but for its own handle (the copy is a new object
      // of this drawing).
      if (binary) continue;
      const auto withoutHandle = [](Groups groups) {
        std::erase_if(groups, [](const auto& g) { return g.first == 5; });
        return groups;
      };
      EXPECT_EQ(withoutHandle(dxfGroups(writeDxf(read, version, binary))),
                withoutHandle(dxfGroups(text)));
    }
  }
}

TEST_F(DataLink, DxfWritesTheGroupsInOrderAndAnEmptyMap) {
  KvDbObjectId id;
  {
    const auto link = KvDbDataLink::createInstance();
    link->setConnectionString(KvString(u"src"));
    link->setOption(KvDbDataLink::kHasCustomData | 1);
    id = database->addObject(link.get());
  }
  std::string written;
  try {
    written = writeDxf(id, KvDb::kDwgAC1032);
  } catch (const KvError& e) {
    FAIL() << e.fullText().toAnsi();
  }
  const Groups groups = dxfGroups(written, 100, "AcDbDataLink");
  const Groups expected = {{100, "AcDbDataLink"}, {1, ""},     {300, ""},
                           {301, ""},             {302, "src"}, {90, "1"},
                           {91, "0"},             {92, "0"},   {170, "0"},
                           {171, "0"},            {172, "0"},  {173, "0"},
                           {174, "0"},            {175, "0"},  {176, "0"},
                           {177, "0"},            {93, "0"},   {304, ""},
                           {94, "0"},             {360, "0"},  {305, "CUSTOMDATA"},
                           {1, "DATAMAP_BEGIN"},  {90, "0"},   {309, "DATAMAP_END"}};
  EXPECT_EQ(groups, expected);
}

TEST_F(DataLink, DwgLeavesTheMapOutWithoutCustomData) {
  const auto empty = KvDbDataLink::createInstance();
  empty->setOption(KvDbDataLink::kHasCustomData);
  const KvDbObjectId emptyId = database->addObject(empty.get());
  const auto one = KvDbDataLink::createInstance();
  one->setCustomData(KvString(u"k"), longValue(1));
  const KvDbObjectId oneId = database->addObject(one.get());
  EXPECT_EQ(open(emptyId)->option(), 0);
  EXPECT_EQ(open(oneId)->option(), KvDbDataLink::kHasCustomData);
  const KvArray<uint8_t> emptyBytes = writeDwg(emptyId, KvDb::kDwgAC1032);
  const KvArray<uint8_t> oneBytes = writeDwg(oneId, KvDb::kDwgAC1032);
  EXPECT_LT(emptyBytes.length(), oneBytes.length());
  const KvDbObjectId read = readDwg(KvDbDataLink::staticClass(), emptyBytes, KvDb::kDwgAC1032);
  EXPECT_EQ(open(read)->customDataCount(), 0);
  EXPECT_EQ(open(read)->option(), 0);
}

TEST_F(DataLink, CustomDataIsReplacedRemovedOrAppendedByExactKey) {
  const struct {
    const char16_t* key;
    bool withValue;
    std::vector<std::u16string> keysAfter;
  } kCases[] = {
      {u"B", true, {u"A", u"B"}},          // replaced in place
      {u"B", false, {u"A"}},               // removed
      {u"C", false, {u"A", u"B"}},         // absent and no value: nothing
      {u"C", true, {u"A", u"B", u"C"}},    // appended
      {u"b", true, {u"A", u"B", u"b"}},    // keys compare exactly
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(KvString(c.key).toAnsi());
    const auto link = KvDbDataLink::createInstance();
    link->setCustomData(KvString(u"A"), longValue(1));
    link->setCustomData(KvString(u"B"), longValue(2));
    link->setCustomData(KvString(c.key),
                        c.withValue ? std::optional<KvValue>(longValue(9)) : std::nullopt);
    ASSERT_EQ(size_t(link->customDataCount()), c.keysAfter.size());
    for (size_t i = 0; i < c.keysAfter.size(); ++i)
      EXPECT_EQ(link->customDataAt(int32_t(i)).key, KvString(c.keysAfter[i].c_str()));
    if (c.withValue) {
      const KvValue* v = link->customData(KvString(c.key));
      ASSERT_NE(v, nullptr);
      int32_t n = 0;
      EXPECT_TRUE(v->fetchLong(n));
      EXPECT_EQ(n, 9);
    }
  }
}

TEST_F(DataLink, UpdateWithoutAdapterRecordsItAndStampsTheCustomData) {
  const auto link = KvDbDataLink::createInstance();
  link->setConnectionString(KvString(u"book.xlsx"));
  EXPECT_EQ(link->update(1, 0x20), eDataLinkAdapterNotFound);
  EXPECT_EQ(link->lastUpdateStatus(), int32_t(eDataLinkAdapterNotFound));
  EXPECT_EQ(link->updateStatusText(), KvString(u"DataLink adapter not found"));
  EXPECT_EQ(link->updateDirection(), 1);
  EXPECT_EQ(link->updateOption(), 0x20);
  EXPECT_GE(link->lastUpdateTime()[0], 2020);
  int32_t option = 0;
  ASSERT_NE(link->customData(KvString(u"ACEXCEL_UPDATEOPTIONS")), nullptr);
  EXPECT_TRUE(link->customData(KvString(u"ACEXCEL_UPDATEOPTIONS"))->fetchLong(option));
  EXPECT_EQ(option, 0x20);
  KvString connection;
  ASSERT_NE(link->customData(KvString(u"ACEXCEL_CONNECTION_STRING")), nullptr);
  EXPECT_TRUE(link->customData(KvString(u"ACEXCEL_CONNECTION_STRING"))->fetchString(connection));
  EXPECT_EQ(connection, KvString(u"book.xlsx"));
  const KvValue* date = link->customData(KvString(u"ACEXCEL_SOURCEDATE"));
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->dataType(), KvValue::dtDate);
  // A second update replaces the three entries rather than adding more.
  link->update(0, 1);
  EXPECT_EQ(link->customDataCount(), 3);
}

// An adapter attached to the link class does the update: it is asked with the direction and the
// option, its answer is the result, and no adapter-missing status is recorded.
class RecordingAdapter : public KvStaticRxObject<KvDbDataLinkUpdatePE> {
 public:
  KvResult updateDataLink(KvDbDataLink* link, int32_t direction, int32_t option) override {
    calls.push_back({link, direction, option});
    return answer;
  }
  struct Call {
    KvDbDataLink* link;
    int32_t direction, option;
  };
  std::vector<Call> calls;
  KvResult answer = eOk;
};

TEST_F(DataLink, AnAttachedAdapterPerformsTheUpdate) {
  RecordingAdapter adapter;
  adapter.answer = eInvalidInput;
  KvDbDataLink::staticClass()->addExtension(KvDbDataLinkUpdatePE::staticClass(), &adapter);
  const auto link = KvDbDataLink::createInstance();
  link->setConnectionString(KvString(u"book.xlsx"));
  const KvResult result = link->update(2, 0x40);
  KvDbDataLink::staticClass()->removeExtension(KvDbDataLinkUpdatePE::staticClass());
  EXPECT_EQ(result, eInvalidInput);
  ASSERT_EQ(adapter.calls.size(), 1u);
  EXPECT_EQ(adapter.calls[0].link, link.get());
  EXPECT_EQ(adapter.calls[0].direction, 2);
  EXPECT_EQ(adapter.calls[0].option, 0x40);
  EXPECT_EQ(link->lastUpdateStatus(), 0);
  EXPECT_TRUE(link->updateStatusText().isEmpty());
  EXPECT_EQ(link->updateDirection(), 2);
  EXPECT_EQ(link->updateOption(), 0x40);
  EXPECT_EQ(link->customDataCount(), 3);
}

// Links copied into another drawing land in its "ACAD_DATALINK" under their name; a name the
// destination already gives to a link of another source takes "_" and the entry count.
class DataLinkCopy : public KvDbDrawingTest {
 protected:
  static KvSmartPtr<KvDbDataLink> open(KvDbObjectId id) {
    return KvDbDataLinkPtr::queryFrom(id.openOrThrow().get());
  }
};

TEST_F(DataLinkCopy, ACopyIntoAnotherDrawingKeepsItsNameUnlessTheSourcesDiffer) {
  const KvString sheet(u"C:\\data\\prices.xlsx!Sheet1");
  const struct {
    const char* what;
    const char16_t* heldName;  // null: the destination holds no link
    const char16_t* heldConnection;
    const char* copyKey;  // the key the copy is stored under; the count is that after storing
  } cases[] = {
      {"no link of that name", nullptr, nullptr, "Prices"},
      {"same name, same source", u"Prices", u"C:\\data\\prices.xlsx!Sheet1", "Prices"},
      {"same name, another source", u"Prices", u"D:\\other.xlsx", "Prices_2"},
      {"another name", u"Costs", u"D:\\other.xlsx", "Prices"},
      // "Prices_3" is taken: the copy must not push that link out of the dictionary.
      {"same name, another source, numbered key taken", u"Prices", u"D:\\other.xlsx",
       "Prices_4"},
  };
  const auto wholeDrawing = [this] {
    const KvSmartPtr<KvDbDatabase> made = newDatabase();
    made->createDefaultObjects(0);
    return made;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KvSmartPtr<KvDbDatabase> source = wholeDrawing();
    const KvSmartPtr<KvDbDatabase> destination = wholeDrawing();
    const auto storeLink = [](KvDbDatabase* db, const KvString& name, const KvString& connection) {
      const auto link = KvDbDataLink::createInstance();
      link->setConnectionString(connection);
      return db->dataLinkDictionary(KvDb::openForWriting)->store(name, link.get());
    };
    const KvDbObjectId link = storeLink(source.get(), KvString(u"Prices"), sheet);
    KvDbObjectId held;
    if (c.heldName)
      held = storeLink(destination.get(), KvString(c.heldName), KvString(c.heldConnection));
    KvDbObjectId numbered;
    if (std::string(c.copyKey) == "Prices_4")
      numbered = storeLink(destination.get(), KvString(u"Prices_3"), KvString(u"E:\\third.xlsx"));
    KvStaticRxObject<KvDbIdMappingImpl> map;
    // The link finds its dictionary itself, making it where the destination has none.
    source->copyObjectsForOtherDatabase({link}, destination->namedObjectsDictionaryId(), map, 1);
    const KvDbObjectId copy = kvdbCloneIdOf(map, link);
    ASSERT_FALSE(copy.isNull());
    ASSERT_EQ(copy.database(), destination.get());
    const auto links = destination->dataLinkDictionary(KvDb::openForReading);
    EXPECT_EQ(open(copy)->ownerObjectId(), links->id());
    EXPECT_EQ(links->keyOfId(copy).toAnsi(), std::string(c.copyKey));
    EXPECT_EQ(open(copy)->name().toAnsi(), std::string(c.copyKey));
    EXPECT_EQ(open(copy)->connectionString(), sheet);
    // The destination's own link keeps its name; one of the same name and source stands for the
    // copy (the map ignores duplicates).
    if (!held.isNull()) {
      EXPECT_EQ(links->idFor(KvString(c.heldName)), held);
      EXPECT_FALSE(held.objectErased());
      EXPECT_EQ(copy == held, std::string(c.what) == "same name, same source");
    }
    if (!numbered.isNull()) {
      EXPECT_EQ(links->idFor(KvString(u"Prices_3")), numbered);
      EXPECT_FALSE(numbered.objectErased());
    }
  }
}

TEST_F(DataLink, DependentsAreListedOnceAndTheNameComesFromTheOwner) {
  const auto link = KvDbDataLink::createInstance();
  link->setName(KvString(u"stored"));
  link->addDependent(drawing->walls);
  link->addDependent(drawing->walls);
  link->addDependent(drawing->layer0);
  EXPECT_EQ(link->dependentIds().length(), 2);
  EXPECT_EQ(link->name(), KvString(u"stored"));
  const auto links = KvDbDictionary::createInstance();
  const KvDbObjectId dictionary = database->addObject(links.get());
  const KvDbObjectId id =
      KvDbDictionary::cast(dictionary.openOrThrow(KvDb::openForWriting).get())
          ->store(KvString(u"Prices"), link.get());
  EXPECT_EQ(open(id)->name(), KvString(u"Prices"));
}

// The content that holds the fetched data is made on first demand, owned by the link.
TEST_F(DataLink, TheContentIsMadeOnceWhenTheLinkHasADrawing) {
  const auto loose = KvDbDataLink::createInstance();
  EXPECT_TRUE(loose->contentId().isNull()) << "no drawing to add it to";
  const KvDbObjectId id = database->addObject(KvDbDataLink::createInstance().get());
  const KvDbObjectId content = open(id, KvDb::openForWriting)->contentId();
  ASSERT_FALSE(content.isNull());
  const KvDbObjectPtr object = content.openOrThrow();
  EXPECT_EQ(object->dynamicClass()->className(), KvString(u"AcDbTableContent"));
  EXPECT_EQ(object->ownerObjectId(), id);
  EXPECT_EQ(open(id, KvDb::openForWriting)->contentId(), content);
}

TEST_F(DataLink, MalformedDxfDataMapIsABadSequence) {
  const KvDbObjectId source = database->addObject(KvDbDataLink::createInstance().get());
  open(source, KvDb::openForWriting)->setCustomData(KvString(u"k"), longValue(5));
  const Groups whole = dxfGroups(writeDxf(source, KvDb::kDwgAC1032));
  const auto edited = [&](const std::function<void(Groups&)>& change) {
    Groups g = whole;
    change(g);
    return g;
  };
  const auto find = [](Groups& g, int code, const std::string& value) {
    for (auto& item : g)
      if (item.first == code && item.second == value) return &item;
    ADD_FAILURE() << code << " " << value;
    return &g.front();
  };
  const struct {
    const char* what;
    std::function<void(Groups&)> change;
  } kCases[] = {
      {"no begin", [&](Groups& g) { find(g, 1, "DATAMAP_BEGIN")->second = "OTHER"; }},
      {"count too small", [&](Groups& g) { find(g, 300, "k")[-1].second = "0"; }},
      {"count too large", [&](Groups& g) { find(g, 300, "k")[-1].second = "2"; }},
      {"no value marker", [&](Groups& g) { find(g, 301, "DATAMAP_VALUE")->second = "X"; }},
      {"no end", [&](Groups& g) { find(g, 309, "DATAMAP_END")->first = 302; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const Groups groups = edited(c.change);
    std::string text;
    for (const auto& [code, value] : groups)
      text += std::to_string(code) + "\n" + value + "\n";
    text += "0\nEOF\n";
    KvDbObjectId read;
    EXPECT_EQ(readDxf(text, KvDb::kDwgAC1032, false, read, true), eBadDxfFile);
  }
}

TEST_F(DataLink, DwgCountBeyondTheRecordFailsWithoutSizingAnything) {
  const KvDbObjectId huge =
      database->addObject(KvSmartPtr<KvDbDataLink>(new HugeCountLink(), kvAdopt).get());
  const KvArray<uint8_t> bytes = writeDwg(huge, KvDb::kDwgAC1032);
  EXPECT_EQ(resultOf([&] { readDwg(KvDbDataLink::staticClass(), bytes, KvDb::kDwgAC1032); }),
            eDwgObjectImproperlyRead);
}

TEST_F(DataLink, OlderFilesKeepOrEraseTheLinkByVersionKindAndRoundTrip) {
  const struct {
    KvDb::DwgVersion version;
    int32_t format;
    bool roundTrip;
    bool kept;
  } kCases[] = {
      {KvDb::kDwgAC1032, kFileTypeAsciiDxf, false, true},
      {KvDb::kDwgAC1015, kFileTypeBinaryDxf, false, true},
      {KvDb::kDwgAC1015, kFileTypeDwg, false, true},
      {KvDb::kDwgAC1014, kFileTypeDwg, true, true},
      {KvDb::kDwgAC1014, kFileTypeDwg, false, false},
      {KvDb::kDwgAC1014, kFileTypeAsciiDxf, true, false},
      {KvDb::kDwgAC1012, kFileTypeDwg, true, true},
      {KvDb::kDwgAC1012, kFileTypeBinaryDxf, true, false},
      {KvDb::kDwgAC1009, kFileTypeDwg, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(int(c.version)) + " " + std::to_string(c.format));
    host.assignSAVEROUNDTRIP(c.roundTrip);
    const KvDbObjectId id = database->addObject(KvDbDataLink::createInstance().get());
    {
      const auto link = open(id, KvDb::openForWriting);
      KvDbObjectImpl::of(link.get())->downgradeForSave(link.get(), c.format, c.version);
    }
    // Without undo an erase is for good: the id then leads to no object.
    EXPECT_EQ(!id.objectErased(), c.kept);
  }
}

}  // namespace

}  // namespace kvdbdatalinktest
