#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KvCodePageTable.h"
#include "KvDbLoadedCore.h"
#include "KvDbRegAppTable.h"
#include "KvDwgR12TestXDataTables.h"
#include "KvTestSupport.h"
#include "KvXDataIterator.h"
#include "KvXDataIteratorImpl.h"
#include "KvXDataStore.h"

namespace kvxdatatest {

namespace {

enum Form { kR12, kR13, kR21 };
const char* formName(Form f) { return f == kR12 ? "R12" : (f == kR13 ? "R13" : "R2007"); }

const KvDwgR12TestXDataTables kTables;

std::unique_ptr<KvXDataIteratorImpl> iteratorOver(Form form, KvArray<uint8_t>& items) {
  switch (form) {
    case kR12:
      return std::make_unique<KvDwgR12XDataIteratorImpl>(items, &kTables, kTables.codePage());
    case kR13:
      return std::make_unique<KvXDataIteratorImpl>(items);
    default:
      return std::make_unique<KvXDataR21IteratorImpl>(items);
  }
}

std::vector<uint8_t> bytesOf(const KvArray<uint8_t>& a) { return {a.begin(), a.end()}; }

KvArray<uint8_t> arrayOf(const std::vector<uint8_t>& v) {
  KvArray<uint8_t> a;
  for (uint8_t b : v)
    a.pushBack(b);
  return a;
}

// Sets the system code page and restores it however the test ends.
struct SystemCodePage {
  KvCodePage saved = kvrxSystemCodePage();
  explicit SystemCodePage(KvCodePage cp) { kvrxSetSystemCodePage(cp); }
  ~SystemCodePage() { kvrxSetSystemCodePage(saved); }
};

void writeInt16(KvXDataIteratorImpl& it, int16_t v) {
  uint8_t* p = it.makeRoom(2);
  p[0] = uint8_t(v);
  p[1] = uint8_t(uint16_t(v) >> 8);
  it.setGroupCode(1070);
}

}  // namespace

TEST(KvXDataItems, ItemBytesOfEachForm) {
  using Bytes = std::vector<uint8_t>;
  const struct {
    const char* what;
    std::function<void(KvXDataIteratorImpl&)> write;
    Bytes r12, r13, r21;
  } cases[] = {
      {"1070 5",
       [](KvXDataIteratorImpl& it) { writeInt16(it, 5); },
       {0x46, 0x05, 0x00},
       {0x46, 0x05, 0x00},
       {0x46, 0x05, 0x00}},
      {"1002 }",
       [](KvXDataIteratorImpl& it) { it.writeText(1002, KvString(u"}")); },
       {0x02, 0x01},
       {0x02, 0x01},
       {0x02, 0x01}},
      {"1002 {",
       [](KvXDataIteratorImpl& it) { it.writeText(1002, KvString(u"{")); },
       {0x02, 0x00},
       {0x02, 0x00},
       {0x02, 0x00}},
      {"1000 empty",
       [](KvXDataIteratorImpl& it) { it.writeText(1000, KvString()); },
       {0x00, 0x00},
       {0x00, 0x00, 0x00, 30},
       {0x00, 0x00, 0x00}},
      {"1000 AB",
       [](KvXDataIteratorImpl& it) { it.writeText(1000, KvString(u"AB")); },
       {0x00, 0x02, 'A', 'B'},
       {0x00, 0x02, 0x00, 30, 'A', 'B'},
       {0x00, 0x02, 0x00, 'A', 0x00, 'B', 0x00}},
      {"1000 e-acute",
       [](KvXDataIteratorImpl& it) { it.writeText(1000, KvString(u"\u00e9")); },
       {0x00, 0x01, 0xE9},
       {0x00, 0x01, 0x00, 30, 0xE9},
       {0x00, 0x01, 0x00, 0xE9, 0x00}},
      {"1001 QM_APP",
       [](KvXDataIteratorImpl& it) { it.writeText(1001, KvString(u"QM_APP")); },
       {0x01, 0x01, 0x00},
       {0x01, 0x06, 0x00, 30, 'Q', 'M', '_', 'A', 'P', 'P'},
       {0x01, 0x06, 0x00, 'Q', 0, 'M', 0, '_', 0, 'A', 0, 'P', 0, 'P', 0}},
      {"1005 0x1234",
       [](KvXDataIteratorImpl& it) { it.writeHandle(1005, KvDbHandle(0x1234)); },
       {0x05, 0, 0, 0, 0, 0, 0, 0x12, 0x34},
       {0x05, 0, 0, 0, 0, 0, 0, 0x12, 0x34},
       {0x05, 0, 0, 0, 0, 0, 0, 0x12, 0x34}},
      {"1003 layer 0x2A",
       [](KvXDataIteratorImpl& it) { it.writeHandle(1003, KvDbHandle(0x2A)); },
       {0x03, 0x01, 0x00},
       {0x03, 0, 0, 0, 0, 0, 0, 0, 0x2A},
       {0x03, 0, 0, 0, 0, 0, 0, 0, 0x2A}},
  };
  for (const auto& c : cases) {
    for (Form form : {kR12, kR13, kR21}) {
      SCOPED_TRACE(testing::Message() << c.what << " in " << formName(form));
      KvArray<uint8_t> items;
      auto it = iteratorOver(form, items);
      c.write(*it);
      const Bytes& expected = form == kR12 ? c.r12 : (form == kR13 ? c.r13 : c.r21);
      EXPECT_EQ(bytesOf(items), expected);

      // Read back from the bytes alone.
      auto back = iteratorOver(form, items);
      EXPECT_EQ(back->itemSize() + back->headerSize(), int32_t(expected.size()));
      const int32_t code = back->groupCode();
      if (code == 1003 || code == 1005) {
        EXPECT_EQ(back->readHandle().value(), code == 1003 ? 0x2Au : 0x1234u);
      } else if (code != 1070) {
        KvArray<uint8_t> again;
        auto rewrite = iteratorOver(form, again);
        rewrite->writeText(code, back->readText());
        EXPECT_EQ(bytesOf(again), expected);
      }
      back->next();
      EXPECT_TRUE(back->done());
    }
  }
}

TEST(KvXDataItems, ReleaseTwelveTextIsCutTo255BytesOfWholeCharacters) {
  const KvCodePage ansi1252 = KvCodePage(30), ansi932 = KvCodePage(38);
  const std::u16string xs254(254, u'x');
  // The system's code page is always another one: the drawing's alone decides.
  const struct {
    const char* what;
    KvCodePage drawingCodePage;
    KvCodePage systemCodePage;
    std::u16string text;
    std::u16string kept;
  } cases[] = {
      {"300 single bytes", ansi1252, ansi932, std::u16string(300, u'x'),
       std::u16string(255, u'x')},
      {"single-byte character as the 255th byte", ansi1252, ansi932, xs254 + u"\u00e9\u00e9",
       xs254 + u"\u00e9"},
      {"double-byte character across byte 255", ansi932, ansi1252, xs254 + u"\u3042", xs254},
      {"double-byte character ending at byte 255", ansi932, ansi1252,
       xs254.substr(1) + u"\u3042\u3042", xs254.substr(1) + u"\u3042"},
      // A character the code page lacks is stored as a 7-byte escape and goes whole.
      {"escape across byte 255", ansi1252, ansi932, std::u16string(250, u'x') + u"\u4E2D",
       std::u16string(250, u'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SystemCodePage systemCodePage(c.systemCodePage);
    KvArray<uint8_t> items;
    KvDwgR12XDataIteratorImpl it(items, &kTables, c.drawingCodePage);
    it.writeText(1000, KvString(c.text));
    it.start();
    EXPECT_LE(items.length(), 1 + 1 + 255);
    EXPECT_EQ(it.itemSize() + 1, items.length());
    EXPECT_EQ(it.readText(), KvString(c.kept));
  }

  // The other forms keep the whole text.
  const std::u16string longText(300, u'x');
  KvArray<uint8_t> wide;
  KvXDataR21IteratorImpl r21(wide);
  r21.writeText(1000, KvString(longText));
  r21.start();
  EXPECT_EQ(r21.readText(), KvString(longText));
}

// A text of a drawing whose DWGCODEPAGE is not the system's is stored in the drawing's code page
// and read back from it, through the item iterator and through the public iterator alike.
TEST(KvXDataItems, ReleaseTwelveTextsUseTheDrawingsCodePage) {
  const KvCodePage ansi1251 = KvCodePage(29), ansi932 = KvCodePage(38);
  const KvString wall(u"\u0421\u0442\u0435\u043d\u0430 7");  // "Stena 7" in Cyrillic
  const std::vector<uint8_t> stored = {0, 7, 0xD1, 0xF2, 0xE5, 0xED, 0xE0, ' ', '7'};
  const SystemCodePage systemCodePage(ansi932);

  KvArray<uint8_t> items;
  KvDwgR12XDataIteratorImpl it(items, &kTables, ansi1251);
  it.writeText(1000, wall);
  EXPECT_EQ(bytesOf(items), stored);
  it.start();
  EXPECT_EQ(it.readText(), wall);

  const KvDwgR12TestXDataTables cyrillic(ansi1251);
  const KvArray<uint8_t> file = arrayOf(stored);
  const KvSmartPtr<KvXDataIterator> reader =
      kvdbNewXDataIterator(file, KvXDataLayout::kR12, &cyrillic);
  EXPECT_EQ(reader->currentGroupCode(), 1000);
  EXPECT_EQ(reader->readText(), wall);
}

TEST(KvXDataItems, BadCodesAndShortDataAreErrors) {
  using Bytes = std::vector<uint8_t>;
  const struct {
    const char* what;
    Form form;
    Bytes items;
    std::function<void(KvXDataIteratorImpl&)> act;
    KvResult expected;
  } cases[] = {
      {"code below 1000",
       kR13,
       {},
       [](KvXDataIteratorImpl& it) { it.writeText(999, KvString()); },
       eInvalidGroupCode},
      {"set code 999",
       kR13,
       {0x46, 0x05, 0x00},
       [](KvXDataIteratorImpl& it) { it.setGroupCode(999); },
       eInvalidGroupCode},
      {"set code 1256",
       kR13,
       {0x46, 0x05, 0x00},
       [](KvXDataIteratorImpl& it) { it.setGroupCode(1256); },
       eInvalidGroupCode},
      {"code without kind",
       kR13,
       {0x06, 0x00},
       [](KvXDataIteratorImpl& it) { it.itemSize(); },
       eInvalidGroupCode},
      {"code 1072",
       kR21,
       {72, 0x00},
       [](KvXDataIteratorImpl& it) { it.next(); },
       eInvalidGroupCode},
      {"code past the end",
       kR13,
       {},
       [](KvXDataIteratorImpl& it) { it.groupCode(); },
       eInvalidIndex},
      {"handle of an empty store",
       kR13,
       {},
       [](KvXDataIteratorImpl& it) { it.readHandle(); },
       eInvalidIndex},
      {"text longer than the data",
       kR13,
       {0x00, 0x05, 0x00, 30, 'a'},
       [](KvXDataIteratorImpl& it) { it.readText(); },
       eInvalidGroupCode},
      {"text length cut off",
       kR13,
       {0x00, 0x05},
       [](KvXDataIteratorImpl& it) { it.next(); },
       eInvalidGroupCode},
      {"wide text longer than the data",
       kR21,
       {0x00, 0x02, 0x00, 'a', 0},
       [](KvXDataIteratorImpl& it) { it.readText(); },
       eInvalidGroupCode},
      {"short text of R12 too long",
       kR12,
       {0x00, 0x09, 'a'},
       [](KvXDataIteratorImpl& it) { it.itemSize(); },
       eInvalidGroupCode},
      {"handle with 7 bytes",
       kR13,
       {0x05, 1, 2, 3, 4, 5, 6, 7},
       [](KvXDataIteratorImpl& it) { it.readHandle(); },
       eInvalidGroupCode},
      {"binary chunk past the end",
       kR13,
       {0x04, 0x03, 1, 2},
       [](KvXDataIteratorImpl& it) { it.next(); },
       eInvalidGroupCode},
      {"application index beyond the table",
       kR12,
       {0x01, 0x02, 0x00},
       [](KvXDataIteratorImpl& it) { it.readText(); },
       eInvalidIndex},
  };
  for (const auto& c : cases) {
    KvArray<uint8_t> items = arrayOf(c.items);
    auto it = iteratorOver(c.form, items);
    EXPECT_EQ(errorRaisedBy([&] { c.act(*it); }), c.expected) << c.what;
    EXPECT_EQ(bytesOf(items), c.items) << c.what;  // nothing written by a failed operation
  }
}

TEST(KvXDataItems, ReplacingAnItemKeepsTheOthers) {
  for (Form form : {kR12, kR13, kR21}) {
    SCOPED_TRACE(formName(form));
    KvArray<uint8_t> items;
    auto it = iteratorOver(form, items);
    it->writeText(1000, KvString(u"short"));
    it->next();
    writeInt16(*it, -2);
    it->next();
    it->writeHandle(1005, KvDbHandle(0xABC));
    it->start();
    it->writeText(1000, KvString(u"a longer text"));
    it->next();
    it->next();
    it->start();
    EXPECT_EQ(it->readText(), KvString(u"a longer text"));
    it->next();
    ASSERT_EQ(it->groupCode(), 1070);
    EXPECT_EQ(it->value()[0], 0xFE);
    it->writeText(1002, KvString(u"{"));  // a value of another size and kind
    it->next();
    EXPECT_EQ(it->readHandle().value(), 0xABCu);
    it->start();
    it->writeText(1000, KvString(u"x"));
    it->next();
    EXPECT_EQ(it->readText(), KvString(u"{"));
    it->next();
    EXPECT_EQ(it->groupCode(), 1005);
    it->next();
    EXPECT_TRUE(it->done());
  }
}

namespace {

class Applications : public KvXDataApplications {
 public:
  uint32_t keyOf(const KvString& name) const override {
    return name == KvString(u"ACAD") ? 7 : (name == KvString(u"QM_APP") ? 9 : 0);
  }
  KvString nameOf(uint32_t key) const override {
    return KvString(key == 7 ? u"ACAD" : (key == 9 ? u"QM_APP" : u""));
  }
  uint32_t registerApplication(const KvString& name) override { return keyOf(name); }
  KvDbObjectId recordOf(uint32_t) const override { return KvDbObjectId(); }
  uint32_t keyOfRecord(KvDbObjectId) const override { return 0; }
  KvDbHandle layerHandleOf(const KvString&) const override { return KvDbHandle(); }
  KvString layerNameOf(KvDbHandle) const override { return KvString(); }
};

}  // namespace

TEST(KvXDataStore, BlocksRoundTripInBothKeyForms) {
  const Applications apps;
  const uint8_t acadItems[] = {0x46, 0x05, 0x00};
  const uint8_t appItems[] = {0x02, 0x00, 0x02, 0x01};
  for (const KvXDataApplications* resolver : {static_cast<const KvXDataApplications*>(&apps),
                                              static_cast<const KvXDataApplications*>(nullptr)}) {
    KvXDataStore store;
    int32_t pos = 0;
    KvXDataBlockEntry acad;
    acad.applicationName = KvString(u"ACAD");
    acad.dataSize = 3;
    acad.data = acadItems;
    store.writeBlock(pos, acad, resolver);
    KvXDataBlockEntry app;
    app.applicationKey = resolver ? 9 : 0;
    app.applicationName = resolver ? KvString() : KvString(u"QM_APP");
    app.dataSize = 4;
    app.data = appItems;
    store.writeBlock(pos, app, resolver);
    EXPECT_EQ(store.usesKeyForm(), resolver != nullptr);
    const std::vector<uint8_t> expected =
        resolver ? std::vector<uint8_t>{7, 0, 0, 0, 3, 0, 0x46, 5, 0, 9, 0, 0, 0, 4, 0, 2, 0, 2, 1}
                 : std::vector<uint8_t>{4,   0,   'A', 'C', 'A', 'D', 3, 0, 0x46, 5, 0, 6, 0,
                                        'Q', 'M', '_', 'A', 'P', 'P', 4, 0, 2,    0, 2, 1};
    EXPECT_EQ(bytesOf(store.bytes()), expected);
    EXPECT_EQ(pos, int32_t(expected.size()));

    KvXDataBlockEntry e;
    int32_t next = 0;
    ASSERT_TRUE(store.readBlock(0, e, next));
    EXPECT_EQ(e.dataSize, 3);
    EXPECT_EQ(std::memcmp(e.data, acadItems, 3), 0);
    if (resolver)
      EXPECT_EQ(e.applicationKey, 7u);
    else
      EXPECT_EQ(e.applicationName, KvString(u"ACAD"));
    EXPECT_EQ(store.blockSize(0), next);
    ASSERT_TRUE(store.readBlock(next, e, next));
    EXPECT_EQ(e.dataSize, 4);
    EXPECT_FALSE(store.readBlock(next, e, next));

    // An empty block is removed: the second block moves to the front.
    pos = 0;
    KvXDataBlockEntry empty;
    empty.applicationName = KvString(u"ACAD");
    store.writeBlock(pos, empty, resolver);
    ASSERT_TRUE(store.readBlock(0, e, next));
    EXPECT_EQ(e.dataSize, 4);
    EXPECT_EQ(next, store.bytes().length());
  }
}

TEST(KvXDataStore, UnknownApplicationsAndCorruptBlocksAreErrors) {
  const Applications apps;
  const uint8_t items[] = {0x46, 0x05, 0x00};
  KvXDataStore keyed;
  int32_t pos = 0;
  KvXDataBlockEntry unknown;
  unknown.applicationName = KvString(u"NOBODY");
  unknown.dataSize = 3;
  unknown.data = items;
  EXPECT_EQ(errorRaisedBy([&] { keyed.writeBlock(pos, unknown, &apps); }), eRegappIdNotFound);
  KvXDataStore named;
  KvXDataBlockEntry nameless;
  nameless.dataSize = 3;
  nameless.data = items;
  EXPECT_EQ(errorRaisedBy([&] { named.writeBlock(pos, nameless, nullptr); }), eRegappIdNotFound);
  EXPECT_EQ(pos, 0);
  EXPECT_TRUE(named.bytes().isEmpty());

  const std::vector<std::vector<uint8_t>> corrupt = {
      {4, 0, 'A', 'C'},                     // name runs past the store
      {4, 0, 'A', 'C', 'A', 'D', 9, 0, 1},  // data size beyond the store
      {0},                                  // name length cut off
  };
  for (const auto& bytes : corrupt) {
    KvXDataStore store;
    store.assign(arrayOf(bytes), false);
    KvXDataBlockEntry e;
    int32_t next;
    EXPECT_EQ(errorRaisedBy([&] { store.readBlock(0, e, next); }), eInvalidInput);
  }
}

TEST(KvXDataStore, WritingGetsTheAddressForItemsGivenLater) {
  KvXDataStore store;
  int32_t pos = 0;
  KvXDataBlockEntry e;
  e.applicationName = KvString(u"ACAD");
  e.dataSize = 3;
  store.writeBlock(pos, e, nullptr);
  ASSERT_NE(e.writableData, nullptr);
  EXPECT_EQ(e.writableData[0], 0xCD);
  e.writableData[0] = 0x46;
  e.writableData[1] = 0x05;
  e.writableData[2] = 0x00;
  KvXDataBlockEntry back;
  int32_t next;
  ASSERT_TRUE(store.readBlock(0, back, next));
  KvArray<uint8_t> items;
  for (int i = 0; i < back.dataSize; ++i)
    items.pushBack(back.data[i]);
  KvXDataIteratorImpl it(items);
  EXPECT_EQ(it.groupCode(), 1070);
}

TEST(KvXDataStore, ApplicationIteratorReadsTheBlockInTheStoresLayout) {
  // The same items in each text layout; read back through the layout the store declares.
  for (const bool wide : {false, true}) {
    const KvXDataLayout layout = wide ? KvXDataLayout::kR21 : KvXDataLayout::kR15;
    const KvSmartPtr<KvXDataIterator> writer = kvdbNewXDataIterator(KvArray<uint8_t>(), layout);
    writer->writeText(1000, KvString(u"Wand \u00e4"));
    writer->next();
    writer->writeInt16(1070, -7);
    writer->next();
    const KvArray<uint8_t> items = writer->items();
    const uint8_t first[] = {0x46, 0x05, 0x00};

    KvXDataStore store;
    store.setWideText(wide);
    int32_t pos = 0;
    KvXDataBlockEntry acad;
    acad.applicationName = KvString(u"ACAD");
    acad.dataSize = 3;
    acad.data = first;
    store.writeBlock(pos, acad, nullptr);
    KvXDataBlockEntry app;
    app.applicationName = KvString(u"QM_APP");
    app.dataSize = items.length();
    app.data = items.data();
    store.writeBlock(pos, app, nullptr);

    KvXDataBlockEntry e;
    int32_t next = 0;
    ASSERT_TRUE(store.readBlock(0, e, next));
    const KvSmartPtr<KvXDataIterator> head = store.openApplicationIterator(e);
    EXPECT_EQ(head->layout(), layout);
    EXPECT_EQ(head->currentGroupCode(), 1070);
    EXPECT_EQ(head->readInt16(), 5);
    ASSERT_TRUE(store.readBlock(next, e, next));
    const KvSmartPtr<KvXDataIterator> it = store.openApplicationIterator(e);
    EXPECT_EQ(it->position(), 0);
    EXPECT_EQ(it->currentGroupCode(), 1000);
    EXPECT_EQ(it->readText(), KvString(u"Wand \u00e4")) << wide;
    it->next();
    EXPECT_EQ(it->readInt16(), -7);
    EXPECT_FALSE(it->advance());
    // The iterator works on its own copy: a change leaves the store as it was.
    it->rewind();
    it->writeInt16(1070, 1);
    EXPECT_EQ(bytesOf(store.openApplicationIterator(e)->items()), bytesOf(items));
  }
  KvXDataBlockEntry empty;
  KvXDataStore store;
  EXPECT_TRUE(store.openApplicationIterator(empty)->atEnd());
}

using XDataReadItem = KvDbLoadedCore;

// Doubles that extended data cannot carry read as zero, and an item whose code has no value ends
// the walk at that item: what follows it is not taken for items.
TEST_F(XDataReadItem, UnusableDoublesReadAsZeroAndACodeWithoutValueEndsTheWalk) {
  std::vector<uint8_t> bytes = {0x46, 0x05, 0x00};  // 1070 5
  const auto addDouble = [&](uint64_t bits) {
    bytes.push_back(40);  // 1040
    for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(bits >> (8 * i)));
  };
  addDouble(0x7FF0000000000000ull);  // infinity
  addDouble(0x0000000000000001ull);  // denormal
  addDouble(0x3FF8000000000000ull);  // 1.5
  bytes.push_back(0x06);             // 1006: no value kind
  bytes.insert(bytes.end(), {0x46, 0x07, 0x00});
  const KvSmartPtr<KvXDataIterator> it =
      kvdbNewXDataIterator(arrayOf(bytes), KvXDataLayout::kR15);
  EXPECT_EQ(it->readItem(nullptr)->int16Value(), 5);
  for (const double expected : {0.0, 0.0, 1.5})
    EXPECT_EQ(it->readItem(nullptr)->doubleValue(), expected);
  const KvSmartPtr<KvResBuf> last = it->readItem(nullptr);
  EXPECT_EQ(last->groupCode(), 1006);
  EXPECT_TRUE(it->atEnd());
}

using ApplicationRecords = KvDbLoadedCore;

TEST_F(ApplicationRecords, AreFoundByNameAndGiveTheirNames) {
  EXPECT_TRUE(KvXDataStore::findApplicationId(database.get(), u"ACAD").isNull());  // no table
  const KvDbObjectId table = database->addObject(KvDbRegAppTable::createInstance().get());
  database->databaseImpl()->header_.ids.regAppTable = table;
  KvDbObjectId records[2];
  const KvChar* names[2] = {u"ACAD", u"QM_APP"};
  for (int i = 0; i < 2; ++i) {
    const KvSmartPtr<KvDbRegAppTableRecord> r = KvDbRegAppTableRecord::createInstance();
    r->putName(names[i]);
    records[i] = KvDbSymbolTable::cast(table.openOrThrow(KvDb::openForWriting).get())
                     ->addRecord(r.get());
  }
  const KvDbObjectId other = database->addObject(KvDbTestObject::create().get());

  const struct {
    const char* what;
    KvDbDatabase* database;
    const KvChar* name;
    KvDbObjectId expected;
  } finds[] = {
      {"exact name", database.get(), u"QM_APP", records[1]},
      {"name of another case", database.get(), u"acad", records[0]},
      {"unknown name", database.get(), u"NOBODY", KvDbObjectId()},
      {"empty name", database.get(), u"", KvDbObjectId()},
      {"no database", nullptr, u"ACAD", KvDbObjectId()},
  };
  for (const auto& c : finds)
    EXPECT_EQ(KvXDataStore::findApplicationId(c.database, c.name), c.expected) << c.what;

  EXPECT_EQ(KvXDataStore::applicationName(records[0]), KvString(u"ACAD"));
  EXPECT_EQ(KvXDataStore::applicationName(records[1]), KvString(u"QM_APP"));
  EXPECT_TRUE(KvXDataStore::applicationName(other).isEmpty());
  EXPECT_TRUE(KvXDataStore::applicationName(KvDbObjectId()).isEmpty());
}

}  // namespace kvxdatatest
