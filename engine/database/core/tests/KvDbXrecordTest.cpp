#include "KvDbXrecord.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "KvCollectingAudit.h"
#include "KvDbHostAppServices.h"
#include "KvDbTestFilers.h"
#include "KvDbTestObjects.h"
#include "KvDbXrecordImpl.h"
#include "KvDbXrecordIteratorEx.h"
#include "KvPwdCache.h"

namespace kvdbxrecordtest {

namespace {

using KvDb::DwgVersion;

class WarningHost : public KvDbHostAppServices2 {
 public:
  void addReference() const override {}
  void release() const override {}
  KvString findFile(const KvString&, const KvDbBaseDatabase*, int32_t) override { return {}; }
  KvDbHostAppProgressMeter* progressMeter() override { return nullptr; }
  KvString substituteFontName(const KvString&, int32_t) override { return {}; }
  KvSmartPtr<KvPwdCache> passwordCache() override { return nullptr; }
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

class Xrecord : public KvDbObjectModel {
 protected:
  void SetUp() override {
    KvDbObjectModel::SetUp();
    KvResBuf::registerClass();
    database->databaseImpl()->hostServices_ = &host;
  }
  void TearDown() override {
    database = nullptr;
    KvResBuf::unregisterClass();
    KvDbObjectModel::TearDown();
  }
  // A new xrecord holding the chain, resident in the database and open for write.
  KvSmartPtr<KvDbXrecord> make(const KvResBufPtr& chain, KvResult expected = eOk) {
    KvSmartPtr<KvDbXrecord> x(static_cast<KvDbXrecord*>(KvDbXrecord::newInstance().detach()),
                              kvAdopt);
    database->addObject(x.get());
    EXPECT_EQ(x->storeResBufChain(chain.get()), expected);
    return x;
  }
  // The data bytes a DWG writer of the version gets.
  static std::vector<uint8_t> dwgData(const KvDbXrecord& x, DwgVersion version) {
    KvRecordingDwgFiler filer(KvDb::kCopyFiler, version, nullptr);
    x.writeDwgFields(filer);
    // The object base's common fields come first; the data is the only byte block.
    for (const auto& v : filer.values)
      if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&v)) return *bytes;
    ADD_FAILURE() << "no data block";
    return {};
  }
  // How many values the object base's common fields of an xrecord take in such a filer.
  size_t commonFieldCount(KvDb::FilerKind kind, DwgVersion version) {
    KvRecordingDwgFiler filer(kind, version, database.get());
    make(nullptr)->KvDbObject::writeDwgFields(filer);
    return filer.values.size();
  }

  // An xrecord read through the filer from stored data bytes, after the object base's fields.
  KvSmartPtr<KvDbXrecord> readStored(KvRecordingDwgFiler& filer,
                                     const std::vector<uint8_t>& bytes) {
    make(nullptr)->KvDbObject::writeDwgFields(filer);
    filer.writeInt32(int32_t(bytes.size()));
    filer.writeBytes(bytes.data(), uint32_t(bytes.size()));
    filer.writeInt16(1);
    KvSmartPtr<KvDbXrecord> y = make(nullptr);
    y->readDwgFields(filer);
    return y;
  }

  WarningHost host;
};

KvResBufPtr chainOf(std::initializer_list<KvResBufPtr> buffers) {
  KvResBufPtr head;
  KvResBufPtr tail;
  for (const KvResBufPtr& b : buffers) {
    if (tail)
      tail->linkNext(b.get());
    else
      head = b;
    tail = b;
  }
  return head;
}

KvResBufPtr sampleChain() {
  return chainOf({KvResBuf::createWithString(1, u"abc"), KvResBuf::createWithInt16(70, 5),
                  KvResBuf::createWithPoint3d(10, KvGePoint3d(1, 2, 3))});
}

// Items in the stored layouts, byte by byte.
using Bytes = std::vector<uint8_t>;
Bytes le(uint64_t v, int n) {
  Bytes b;
  for (int i = 0; i < n; ++i)
    b.push_back(uint8_t(v >> (8 * i)));
  return b;
}
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}
Bytes code(int32_t c) { return le(uint16_t(c), 2); }
Bytes real(double d) { return le(std::bit_cast<uint64_t>(d), 8); }

std::vector<int32_t> codesOf(const KvResBufPtr& head) {
  std::vector<int32_t> codes;
  for (KvResBufPtr b = head; b; b = b->nextInChain())
    codes.push_back(b->groupCode());
  return codes;
}

}  // namespace

TEST_F(Xrecord, NewXrecordDefaults) {
  KvSmartPtr<KvDbXrecord> x = make(nullptr);
  EXPECT_EQ(x->cloningMode(), 1);
  EXPECT_TRUE(x->translatesReferences());
  EXPECT_TRUE(x->dataChain(database.get()).isNull());
  x->setCloningMode(3);
  x->setTranslatesReferences(false);
  EXPECT_EQ(x->cloningMode(), 3);
  EXPECT_FALSE(x->translatesReferences());
  x->setTranslatesReferences(true);
  EXPECT_EQ(x->cloningMode(), 3);
}

TEST_F(Xrecord, ItemSizesOfBothLayoutsAndTheirRoundTrip) {
  KvSmartPtr<KvDbXrecord> x = make(sampleChain());
  // R21: 2+2+6, 2+2 and 2+24 bytes; R15: the text takes 2+3+3.
  EXPECT_EQ(dwgData(*x, KvDb::kDwgAC1032).size(), 40u);
  EXPECT_EQ(dwgData(*x, KvDb::kDwgAC1021).size(), 40u);
  EXPECT_EQ(dwgData(*x, KvDb::kDwgAC1018).size(), 38u);
  EXPECT_EQ(dwgData(*x, KvDb::kDwgAC1015).size(), 38u);

  // Written as Release 2004, read back: held in the R21 layout with the same items.
  KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1018, database.get());
  x->setCloningMode(4);
  x->writeDwgFields(filer);
  // size, bytes, cloning mode
  EXPECT_EQ(filer.values.size(), commonFieldCount(KvDb::kFileFiler, KvDb::kDwgAC1018) + 3u);
  KvSmartPtr<KvDbXrecord> y = make(nullptr);
  y->readDwgFields(filer);
  EXPECT_EQ(y->cloningMode(), 4);
  EXPECT_EQ(dwgData(*y, KvDb::kDwgAC1032).size(), 40u);
  EXPECT_FALSE(static_cast<KvDbXrecordImpl*>(y->impl())->r15Layout_);
  const KvResBufPtr back = y->dataChain(database.get());
  EXPECT_EQ(codesOf(back), (std::vector<int32_t>{1, 70, 10}));
  EXPECT_EQ(back->stringValue(), KvString(u"abc"));
  EXPECT_EQ(back->nextInChain()->intValue(), 5);
  EXPECT_EQ(back->nextInChain()->nextInChain()->point3dValue(), KvGePoint3d(1, 2, 3));
  // Written back as Release 2004 it is in the R15 layout again.
  EXPECT_EQ(dwgData(*y, KvDb::kDwgAC1018), dwgData(*x, KvDb::kDwgAC1018));

  // Files older than the cloning mode field read mode 1.
  KvRecordingDwgFiler old(KvDb::kFileFiler, KvDb::kDwgAC1014, database.get());
  x->writeDwgFields(old);
  EXPECT_EQ(old.values.size(), commonFieldCount(KvDb::kFileFiler, KvDb::kDwgAC1014) + 2u);
  y->readDwgFields(old);
  EXPECT_EQ(y->cloningMode(), 1);
}

TEST_F(Xrecord, StoredItemsAndRefusedItems) {
  const struct {
    const char* what;
    KvResBufPtr chain;
    KvResult result;
    std::vector<int32_t> stored;
  } cases[] = {
      {"engine code 5000 leaves no item",
       chainOf({KvResBuf::create(5000), KvResBuf::createWithInt16(70, 1)}),
       eOk,
       {70}},
      {"code 0 is stored and reported",
       chainOf({KvResBuf::createWithString(0, u"X")}),
       eInvalidGroupCode,
       {0}},
      {"a code of no kind leaves nothing",
       chainOf({KvResBuf::create(80), KvResBuf::create(90)}),
       eInvalidGroupCode,
       {90}},
      {"a reference above 4999 is skipped",
       chainOf({KvResBuf::create(5006), KvResBuf::create(290)}),
       eInvalidGroupCode,
       {290}},
      {"a text over 65535 units is refused, the rest kept",
       chainOf({KvResBuf::createWithString(1, KvString(u'a', 65536)),
                KvResBuf::createWithString(1, KvString(u'b', 65535))}),
       eStringTooLong,
       {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvSmartPtr<KvDbXrecord> x = make(c.chain, c.result);
    KvResult status = eOk;
    EXPECT_EQ(codesOf(x->dataChain(database.get(), &status)), c.stored);
    EXPECT_EQ(status, eOk);
  }
}

TEST_F(Xrecord, SpecialDoublesReadAsZero) {
  KvSmartPtr<KvDbXrecord> x =
      make(chainOf({KvResBuf::createWithReal(40, INFINITY), KvResBuf::createWithReal(41, NAN),
                    KvResBuf::createWithReal(42, 5e-324), KvResBuf::createWithReal(43, -2.5)}));
  std::vector<double> values;
  for (KvResBufPtr b = x->dataChain(nullptr); b; b = b->nextInChain())
    values.push_back(b->doubleValue());
  EXPECT_EQ(values, (std::vector<double>{0.0, 0.0, 0.0, -2.5}));
}

TEST_F(Xrecord, CorruptDataGivesTheDecodedPartAndAnError) {
  KvSmartPtr<KvDbXrecord> x = make(sampleChain());
  const std::vector<uint8_t> good = dwgData(*x, KvDb::kDwgAC1032);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> decoded;
  } cases[] = {
      {"point cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), {1, 70}},
      {"odd byte after the last item",
       [&] {
         auto b = good;
         b.push_back(7);
         return b;
       }(),
       {1, 70, 10}},
      {"code without a kind", {80, 0, 1, 0}, {}},
      {"text longer than the data is cut", {1, 0, 200, 0, 'h', 0, 'i', 0}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
    KvSmartPtr<KvDbXrecord> y = readStored(filer, c.bytes);
    KvResult status = eOk;
    const KvResBufPtr chain = y->dataChain(database.get(), &status);
    EXPECT_EQ(codesOf(chain), c.decoded);
    if (c.decoded.size() == 1 && c.decoded[0] == 1) {
      EXPECT_EQ(status, eOk);
      EXPECT_EQ(chain->stringValue(), KvString(u"hi"));
    } else if (c.decoded.size() < 3) {
      EXPECT_NE(status, eOk);
    }
    if (status != eOk) {
      EXPECT_EQ(errorRaisedBy([&] { y->dataChain(database.get()); }), status);
    }
  }
  // A size that is negative or larger than the data is an error, not a large buffer.
  for (int32_t size : {-1, 0x7FFFFFFF}) {
    KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
    make(nullptr)->KvDbObject::writeDwgFields(filer);
    filer.writeInt32(size);
    filer.writeBytes(good.data(), uint32_t(good.size()));
    KvSmartPtr<KvDbXrecord> y = make(nullptr);
    EXPECT_EQ(errorRaisedBy([&] { y->readDwgFields(filer); }), eDwgObjectImproperlyRead);
  }
}

// Damaged data as recovery hands it on: zeroed bytes read as items of group 0, and the data
// stops decoding somewhere after them. The audit keeps what the writers can take and reports
// the rest; without fixing it only reports.
TEST_F(Xrecord, AuditKeepsTheItemsTheWritersTake) {
  const Bytes text = join({code(1), le(2, 2), {'h', 0, 'i', 0}});
  const Bytes int16 = join({code(70), le(5, 2)});
  const Bytes zeroed(8, 0);  // two items of group 0 with empty texts
  const struct {
    const char* what;
    Bytes bytes;
    std::vector<int32_t> kept;
    std::vector<std::string> reported;  // each a part of one finding's value
  } cases[] = {
      {"sound data", join({text, int16}), {1, 70}, {}},
      {"zeroed items among good ones",
       join({text, zeroed, int16}),
       {1, 70},
       {"XRecord contains invalid groupcode 0 (2 items)"}},
      {"zeroed items, then a code of no kind",
       join({text, zeroed, int16, {80, 0, 1, 0}, int16}),
       {1, 70},
       {"XRecord contains invalid groupcode", "XRecord contains invalid groupcode 0 (2 items)"}},
      {"a point cut short", join({int16, code(10), real(1)}), {70}, {"Invalid index"}},
      {"an id code", join({code(-1), le(0x1F, 8), int16}), {70},
       {"XRecord contains invalid groupcode -1"}},
  };
  for (const bool fix : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (fix ? ", fixing" : ", checking"));
      KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
      KvSmartPtr<KvDbXrecord> y = readStored(filer, c.bytes);
      KvCollectingAudit info;
      info.setFixErrors(fix);
      y->auditObject(info);
      ASSERT_EQ(info.findings.size(), c.reported.size());
      for (size_t i = 0; i < c.reported.size(); ++i) {
        EXPECT_NE(info.findings[i].find("|" + c.reported[i] + "|Invalid|Removed"),
                  std::string::npos)
            << info.findings[i];
      }
      EXPECT_EQ(info.numErrors(), int32_t(c.reported.size()));
      EXPECT_EQ(info.numFixes(), fix ? int32_t(c.reported.size()) : 0);
      const std::vector<uint8_t> after = dwgData(*y, KvDb::kDwgAC1032);
      if (!fix || c.reported.empty()) {
        EXPECT_EQ(after, c.bytes);
        continue;
      }
      // What is kept is the good items byte for byte, and the DXF writer takes all of it.
      EXPECT_EQ(codesOf(y->dataChain(database.get())), c.kept);
      KvRecordingDxfFiler dxf(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
      y->writeDxfFields(dxf);
      std::vector<int32_t> written;
      for (size_t i = 4; i < dxf.items.size(); ++i)
        written.push_back(dxf.items[i]->groupCode());
      EXPECT_EQ(written, c.kept);
    }
  }
  // Data of the older layout, whose texts carry their code page, is mended into the newer one,
  // as data that decodes is after a read.
  KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1015, database.get());
  KvSmartPtr<KvDbXrecord> y =
      readStored(filer, join({code(1), le(2, 2), {30, 'h', 'i'}, Bytes(10, 0), int16, {80, 0}}));
  KvCollectingAudit info;
  info.setFixErrors(true);
  y->auditObject(info);
  EXPECT_EQ(info.findings.size(), 2u);
  EXPECT_FALSE(static_cast<KvDbXrecordImpl*>(y->impl())->r15Layout_);
  EXPECT_EQ(dwgData(*y, KvDb::kDwgAC1032), join({text, int16}));
}

// R15 data read from a file is held in the R21 layout, each item as its result buffer would
// encode it; data that layout cannot hold, or that does not decode, is kept as read. Data that
// reads alike in both layouts is converted when first needed, not at the read, and its values
// read the same before and after.
TEST_F(Xrecord, R15DataFromAFileIsHeldInTheR21LayoutItemForItem) {
  addClosed(KvDbHandle(0x51));
  const Bytes longText = [&] {
    Bytes b = join({code(1), le(0x10000 - 1, 2), {uint8_t(kvCodePageUtf8)}});
    // 65535 bytes, one unit each, then two bytes that are no group code: the length is taken to
    // have wrapped, and the text, cut to what remains, holds 65537 units, more than the R21
    // layout can count.
    b.insert(b.end(), 0xFFFF, 'x');
    b.push_back(80);
    b.push_back(0);
    return b;
  }();
  const struct {
    const char* what;
    Bytes r15;
    Bytes r21;            // empty: kept in the R15 layout as read
    bool pending = true;  // converted when first needed
  } cases[] = {
      {"texts of one and of several bytes a unit",
       join({code(1), le(3, 2), {uint8_t(kvCodePageUtf8)}, {'a', 'b', 'c'}, code(3), le(7, 2),
             {uint8_t(kvCodePageUtf8)}, {0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80, 'z'}}),
       join({code(1), le(3, 2), le('a', 2), le('b', 2), le('c', 2), code(3), le(4, 2),
             le(0xE9, 2), le(0xD83D, 2), le(0xDE00, 2), le('z', 2)})},
      {"escapes, a code page's own bytes and a zero byte read as the code page reads them",
       join({code(1), le(9, 2), {uint8_t(kvCodePageAnsi1252)},
             {'\\', 'U', '+', '0', '1', '0', '0', 'q', 0xE9}, code(1), le(3, 2),
             {uint8_t(kvCodePageAnsi1252)}, {'a', 0, 'b'}, code(1), le(2, 2),
             {uint8_t(kvCodePageAnsi1252)}, {'\\', 'n'}}),
       join({code(1), le(3, 2), le(0x100, 2), le('q', 2), le(0xE9, 2), code(1), le(1, 2),
             le('a', 2), code(1), le(2, 2), le('\\', 2), le('n', 2)})},
      {"a flag other than 1 reads as 1; bytes, shorts, longs and 64-bit values as they are",
       join({code(290), {7}, code(280), {0xFE}, code(70), le(0x1234, 2), code(90),
             le(0x89ABCDEF, 4), code(160), le(0x0102030405060708, 8)}),
       join({code(290), {1}, code(280), {0xFE}, code(70), le(0x1234, 2), code(90),
             le(0x89ABCDEF, 4), code(160), le(0x0102030405060708, 8)})},
      {"special doubles become zero, in reals, angles and points",
       join({code(40), real(NAN), code(50), real(-2.5), code(10), real(1), real(INFINITY),
             real(5e-324)}),
       join({code(40), real(0), code(50), real(-2.5), code(10), real(1), real(0), real(0)})},
      {"a binary chunk",
       join({code(310), {3, 0xAA, 0xBB, 0xCC}}), join({code(310), {3, 0xAA, 0xBB, 0xCC}})},
      {"references keep their handles; an id code keeps only one the drawing has",
       join({code(330), le(0x77, 8), code(-1), le(0x51, 8), code(-2), le(0x999, 8)}),
       join({code(330), le(0x77, 8), code(-1), le(0x51, 8), code(-2), le(0, 8)}), false},
      {"a reference of the result-type codes is left out",
       join({code(KvResBufCode::kObjectId), le(0x51, 8), code(70), le(9, 2)}),
       join({code(70), le(9, 2)}), false},
      {"a code without a kind", join({code(70), le(9, 2), code(80), le(0, 2)}), {}, false},
      {"an item cut short", join({code(70), le(9, 2), code(40), le(0, 4)}), {}, false},
      {"a text too long for the R21 layout", longText, {}, false},
  };
  const auto valuesOf = [](const KvDbXrecord& x) {
    std::vector<std::tuple<int32_t, std::u16string, int32_t, double>> values;
    KvDbXrecordIteratorEx items = KvDbXrecordIteratorEx::forValues(x);
    for (KvDbXrecordItem item; items.read(item);)
      values.emplace_back(item.groupCode, item.text, item.integer, item.real);
    return values;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1015, database.get());
    KvSmartPtr<KvDbXrecord> y = readStored(filer, c.r15);
    KvDbXrecordImpl* held = static_cast<KvDbXrecordImpl*>(y->impl());
    EXPECT_EQ(held->layoutPending_, c.pending);
    EXPECT_EQ(held->r15Layout_, c.pending || c.r21.empty());
    const auto asRead = c.pending ? valuesOf(*y) : decltype(valuesOf(*y)){};
    held->settleLayout();
    if (c.pending) EXPECT_EQ(valuesOf(*y), asRead);
    const Bytes data(held->data_.begin(), held->data_.end());
    if (c.r21.empty()) {
      EXPECT_TRUE(held->r15Layout_);
      EXPECT_EQ(data, c.r15);
    } else {
      EXPECT_FALSE(held->r15Layout_);
      EXPECT_EQ(data, c.r21);
    }
  }
}

// A file read tells the filer of the owned objects whether or not the R15 data can be held in
// the R21 layout: when it cannot, the owned items up to the first item the walk cannot pass.
TEST_F(Xrecord, R15DataFromAFileTellsItsOwnedObjects) {
  const KvDbObjectId hard = addClosed(KvDbHandle(0x51));
  const KvDbObjectId soft = addClosed(KvDbHandle(0x52));
  using Told = std::vector<std::pair<KvDbObjectId, KvDb::ReferenceKind>>;
  const Told both = {{hard, KvDb::kHardOwnershipRef}, {soft, KvDb::kSoftOwnershipRef}};
  const Bytes owners = join({code(360), le(0x51, 8), code(340), le(0x51, 8), code(360),
                             le(0x999, 8), code(350), le(0x52, 8)});
  const struct {
    const char* what;
    Bytes r15;
    bool heldAsR21;
    Told told;
  } cases[] = {
      {"held in the R21 layout", join({owners, code(70), le(9, 2)}), true, both},
      {"an item without a kind, which the walk passes",
       join({code(360), le(0x51, 8), code(80), code(350), le(0x52, 8)}), false, both},
      {"an item cut short ends the data", join({owners, code(40), le(0, 4)}), false, both},
      {"an owned item cut short", join({code(360), le(0x51, 8), code(350), le(0x52, 4)}), false,
       {{hard, KvDb::kHardOwnershipRef}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvRecordingDwgFiler filer(KvDb::kFileFiler, KvDb::kDwgAC1015, database.get());
    KvSmartPtr<KvDbXrecord> y = readStored(filer, c.r15);
    Told told;
    for (const auto& r : filer.references)
      if (r.first == hard || r.first == soft) told.push_back(r);
    EXPECT_EQ(told, c.told);
    KvDbXrecordImpl* held = static_cast<KvDbXrecordImpl*>(y->impl());
    held->settleLayout();
    EXPECT_EQ(!held->r15Layout_, c.heldAsR21);
  }
}

TEST_F(Xrecord, IteratorWalksTheItems) {
  KvSmartPtr<KvDbXrecord> x = make(sampleChain());
  KvSmartPtr<KvDbXrecordIterator> it = x->newIterator();
  std::vector<int32_t> codes;
  for (; !it->done(); it->next())
    codes.push_back(it->currentAsResBuf()->groupCode());
  EXPECT_EQ(codes, (std::vector<int32_t>{1, 70, 10}));
  EXPECT_EQ(errorRaisedBy([&] { it->groupCode(); }), eInvalidIndex);
}

TEST_F(Xrecord, ReferencesThroughTheFilers) {
  const KvDbObjectId target = addClosed(KvDbHandle(0x51));
  KvSmartPtr<KvDbXrecord> x = make(
      chainOf({KvResBuf::createWithObjectId(340, target), KvResBuf::createWithObjectId(360, target),
               KvResBuf::createWithObjectId(350, KvDbObjectId())}));
  // A file filer hears of the owned object that exists.
  KvRecordingDwgFiler file(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
  x->writeDwgFields(file);
  ASSERT_EQ(file.references.size(), 1u);
  EXPECT_EQ(file.references[0].first, target);
  EXPECT_EQ(file.references[0].second, KvDb::kHardOwnershipRef);

  // Id-translating filers get the items as result buffers ending in -1.
  KvRecordingDwgFiler translating(KvDb::kIdTranslationFiler, KvDb::kDwgAC1032, database.get());
  x->writeDwgFields(translating);
  KvSmartPtr<KvDbXrecord> y = make(nullptr);
  y->readDwgFields(translating);
  EXPECT_EQ(translating.position, translating.values.size());
  EXPECT_EQ(y->dataChain(database.get())->objectIdValue(database.get()), target);

  // DXF leaves out the owner reference to nothing and keeps the others.
  KvRecordingDxfFiler dxf(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
  x->writeDxfFields(dxf);
  std::vector<int32_t> codes;
  for (const KvResBufPtr& b : dxf.items)
    codes.push_back(b->groupCode());
  // The object base's handle and owner come first.
  EXPECT_EQ(codes, (std::vector<int32_t>{5, 330, 100, 280, 340, 360}));
  KvSmartPtr<KvDbXrecord> z = make(nullptr);
  EXPECT_EQ(z->readDxfFields(dxf), eOk);
  const KvResBufPtr back = z->dataChain(database.get());
  EXPECT_EQ(codesOf(back), (std::vector<int32_t>{340, 360}));
  EXPECT_EQ(back->objectIdValue(database.get()), target);
}

// An id filer gets only the references of the data, each made a result buffer alone; they must
// be the very reference writes the whole chain makes, in its order, ending with the chain's -1.
// The chain a value-keeping filer records is the oracle. Data that does not decode raises the
// same error in both before any of its references is written.
TEST_F(Xrecord, IdFilersGetTheReferencesTheWholeChainWrites) {
  const KvDbObjectId target = addClosed(KvDbHandle(0x51));
  const KvDbObjectId other = addClosed(KvDbHandle(0x52));
  KvBinaryData chunk;
  for (uint8_t b : {1, 2, 3})
    chunk.pushBack(b);
  const KvResBufPtr binary = KvResBuf::create(310);
  binary->storeByteArray(chunk);
  const KvResBufPtr mixed = chainOf(
      {KvResBuf::createWithString(1, u"label"), KvResBuf::createWithObjectId(330, target),
       KvResBuf::createWithReal(40, 2.5), KvResBuf::createWithObjectId(340, other),
       KvResBuf::createWithPoint3d(10, KvGePoint3d(1, 2, 3)),
       KvResBuf::createWithObjectId(350, KvDbObjectId()), KvResBuf::createWithInt16(70, 9),
       KvResBuf::createWithObjectId(360, target), binary});
  const std::vector<uint8_t> good = dwgData(*make(mixed), KvDb::kDwgAC1032);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t references;  // besides the closing -1; SIZE_MAX when the data does not decode
  } cases[] = {
      {"texts, numbers and four references", good, 4},
      {"no data", {}, 0},
      {"cut short in the last item", std::vector<uint8_t>(good.begin(), good.end() - 1),
       SIZE_MAX},
      {"a code without a kind after a reference", {0x4a, 0x01, 0x51, 0, 0, 0, 0, 0, 0, 0, 80, 0},
       SIZE_MAX},
  };
  const size_t common = commonFieldCount(KvDb::kIdScanFiler, KvDb::kDwgAC1032);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The bytes go in as a file gives them, so that damaged data stays as it is.
    KvSmartPtr<KvDbXrecord> x = make(nullptr);
    if (!c.bytes.empty()) {
      KvRecordingDwgFiler file(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
      make(nullptr)->KvDbObject::writeDwgFields(file);
      file.writeInt32(int32_t(c.bytes.size()));
      file.writeBytes(c.bytes.data(), uint32_t(c.bytes.size()));
      file.writeInt16(1);
      x->readDwgFields(file);
    }

    KvRecordingDwgFiler recorded(KvDb::kIdScanFiler, KvDb::kDwgAC1032, database.get());
    KvStaticRxObject<KvReferenceLog> scanned(database.get());
    const KvResult chainError = errorRaisedBy([&] { x->writeDwgFields(recorded); });
    const KvResult scanError = errorRaisedBy([&] { x->writeDwgFields(scanned); });
    EXPECT_EQ(scanError, chainError);
    // The object base's own references come first in both.
    KvStaticRxObject<KvReferenceLog> base(database.get());
    make(nullptr)->KvDbObject::writeDwgFields(base);
    std::vector<std::string> expected = base.entries;
    if (c.references == SIZE_MAX) {
      EXPECT_NE(chainError, eOk);
      EXPECT_EQ(scanned.entries, expected);
      continue;
    }
    ASSERT_EQ(chainError, eOk);
    recorded.seek(int64_t(common), KvDb::kSeekFromStart);
    size_t references = 0;
    for (;;) {
      const KvResBufPtr item = kvdbReadResBufFromDwg(recorded);
      const int32_t code = item->groupCode();
      switch (kvdbGroupCodeKind(code)) {
        case KvDb::kHardPointerRef:
          expected.push_back(KvReferenceLog::named("hard", item->objectIdValue(database.get())));
          break;
        case KvDb::kSoftPointerRef:
          expected.push_back(KvReferenceLog::named("soft", item->objectIdValue(database.get())));
          break;
        case KvDb::kSoftOwnerRef:
          expected.push_back(
              KvReferenceLog::named("soft owner", item->objectIdValue(database.get())));
          break;
        case KvDb::kHardOwnerRef:
          expected.push_back(
              KvReferenceLog::named("hard owner", item->objectIdValue(database.get())));
          break;
        default:
          continue;
      }
      if (code == -1) break;
      ++references;
    }
    EXPECT_EQ(references, c.references);
    EXPECT_EQ(scanned.entries, expected);
  }
}

TEST_F(Xrecord, LongDxfTextsAreSplitWithOneWarning) {
  KvString text;
  for (int i = 0; i < 3000; ++i)
    text += KvChar(u'A' + i % 26);
  KvSmartPtr<KvDbXrecord> x = make(chainOf(
      {KvResBuf::createWithString(1, text), KvResBuf::createWithString(2, KvString(u'z', 2047))}));
  KvRecordingDxfFiler dxf(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
  x->writeDxfFields(dxf);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_NE(host.warnings[0].find("String too long"), std::string::npos) << host.warnings[0];
  // 5 and 330 of the object base, 100, 280, twelve groups of 1 (11 of 255 and one of 195), one
  // of 2.
  ASSERT_EQ(dxf.items.size(), 4u + 12u + 1u);
  KvString joined;
  for (size_t i = 4; i < 16; ++i) {
    EXPECT_EQ(dxf.items[i]->groupCode(), 1);
    EXPECT_EQ(dxf.items[i]->stringValue().length(), i < 15 ? 255 : 3000 - 11 * 255);
    joined += dxf.items[i]->stringValue();
  }
  EXPECT_EQ(joined, text);
  EXPECT_EQ(dxf.items[16]->stringValue().length(), 2047);
}

TEST_F(Xrecord, DxfCloningModeByVersion) {
  const struct {
    DwgVersion version;
    bool with280;
    int32_t mode;
  } cases[] = {
      {KvDb::kDwgAC1014, false, 4},  // no such group before the 2000 format: kept
      {KvDb::kDwgAC1015, false, 1},
      {KvDb::kDwgAC1018, true, 2},
  };
  for (const auto& c : cases) {
    KvRecordingDxfFiler dxf(KvDb::kFileFiler, c.version, database.get());
    dxf.writeSubclassMarker(KvString(u"AcDbXrecord"));
    if (c.with280) dxf.writeInt8(280, 2);
    dxf.writeInt16(70, 9);
    KvSmartPtr<KvDbXrecord> x = make(nullptr);
    x->setCloningMode(4);
    EXPECT_EQ(x->readDxfFields(dxf), eOk);
    EXPECT_EQ(x->cloningMode(), c.mode) << c.version;
    EXPECT_EQ(x->dataChain(nullptr)->intValue(), 9);
  }
}

TEST_F(Xrecord, SaveConversionToOlderVersions) {
  const struct {
    const char* what;
    int32_t code;
    DwgVersion version;
    bool roundTrip;
    KvResult result;
    bool erased;
  } cases[] = {
      {"Release 12 drops every xrecord", 70, KvDb::kDwgAC1009, true, eOk, true},
      {"a code Release 14 holds", 70, KvDb::kDwgAC1014, false, eOk, false},
      {"290 in Release 14 without round trip", 290, KvDb::kDwgAC1014, false, eOk, true},
      {"290 in Release 14 with round trip", 290, KvDb::kDwgAC1014, true, eMakeMeProxy, false},
      {"290 in the 2000 format", 290, KvDb::kDwgAC1015, false, eOk, false},
      {"420 in the 2000 format", 420, KvDb::kDwgAC1015, false, eOk, true},
      {"160 before the 2010 format", 160, KvDb::kDwgAC1021, false, eOk, true},
      {"160 in the 2010 format", 160, KvDb::kDwgAC1024, false, eOk, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.assignSAVEROUNDTRIP(c.roundTrip);
    const KvResBufPtr b = KvResBuf::create(c.code);
    KvSmartPtr<KvDbXrecord> x = make(b);
    auto* impl = static_cast<KvDbXrecordImpl*>(x->impl());
    const KvDbObjectId id = x->id();
    EXPECT_EQ(impl->downgradeForSave(x.get(), 1, c.version), c.result);
    EXPECT_EQ(id.objectErased(), c.erased);
  }
  // A conversion for format 0 leaves every xrecord as it is.
  host.assignSAVEROUNDTRIP(false);
  KvSmartPtr<KvDbXrecord> x = make(KvResBuf::create(290));
  const KvDbObjectId id = x->id();
  EXPECT_EQ(static_cast<KvDbXrecordImpl*>(x->impl())->downgradeForSave(x.get(), 0, KvDb::kDwgAC1014),
            eOk);
  EXPECT_FALSE(id.objectErased());
}

}  // namespace kvdbxrecordtest
