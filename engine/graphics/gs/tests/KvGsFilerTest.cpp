// The graphics-cache filer: the header section, framed and nested sections, the byte image of
// every typed value, ids through a database link, class instances by name, and the refusal of
// wrong modes and of forged counts, lengths and section sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KvAnsiString.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"
#include "KvGsFiler.h"
#include "KvGsFilerV100Impl.h"
#include "KvGsInterfaces.h"
#include "KvMemoryStream.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxObject.h"
#include "KvRxRuntime.h"
#include "KvString.h"

namespace kvgsfilertest {

// A stand-in drawing: handles are the stub pointers' values plus one, its hash its name's bytes.
class FakeDrawing : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(FakeDrawing)
 public:
  std::string name;
};

class FakeDrawingLink : public KvStaticRxObject<KvGsFilerDbLinkPE> {
 public:
  KvBinaryData databaseHash(const KvRxObject* database) const override {
    KvBinaryData bytes;
    if (const auto* d = dynamic_cast<const FakeDrawing*>(database))
      for (char c : d->name)
        bytes.pushBack(uint8_t(c));
    return bytes;
  }
  uint64_t handleOfId(KvDbStub* id) const override { return uint64_t(uintptr_t(id)) + 1; }
  KvDbStub* idOfHandle(const KvRxObject*, uint64_t handle) const override {
    return reinterpret_cast<KvDbStub*>(uintptr_t(handle - 1));
  }
  KvRxObjectPtr forward(const KvRxObject*, KvRxObject*) const override { return {}; }
};

// Classes a file may name: one creatable under the filer's own base, one elsewhere.
class CachedThing : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(CachedThing)
};
class OtherThing : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(OtherThing)
};

}  // namespace kvgsfilertest

using kvgsfilertest::CachedThing;
using kvgsfilertest::FakeDrawing;
using kvgsfilertest::OtherThing;
KV_RX_DEFINE_MEMBERS(FakeDrawing, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(CachedThing, KvRxObject, kvrxConstructPlain<CachedThing>)
KV_RX_DEFINE_MEMBERS(OtherThing, KvRxObject, kvrxConstructPlain<OtherThing>)

namespace kvgsfilertest {

namespace {

using Bytes = std::vector<uint8_t>;

KvResult filerErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

Bytes bytesOfStream(KvStreamBuf& stream) {
  Bytes bytes(size_t(stream.size()));
  stream.toStart();
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

KvSmartPtr<KvMemoryStream> streamOfBytes(const Bytes& bytes) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->toStart();
  return stream;
}

KvSmartPtr<KvGsFiler> newFiler() {
  return KvSmartPtr<KvGsFiler>(KvRxObjectImpl<KvGsFilerV100Impl>::createObject());
}

// Little-endian words as a reader of the format would spell them.
Bytes words(std::initializer_list<uint32_t> values) {
  Bytes bytes;
  for (uint32_t v : values)
    for (int i = 0; i < 4; ++i)
      bytes.push_back(uint8_t(v >> (8 * i)));
  return bytes;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

const Bytes kHeader = {0,   0,   0,    0, 0x0C, 0, 0,    0,    'V',  'G',
                       'S', 'S', 0xC8, 0, 0,    0, 0xFF, 0xFF, 0xFF, 0xFF};

class GsCacheFiler : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&system_));
    KvGsFiler::registerClass();
    KvGsFilerDbLinkPE::registerClass();
    FakeDrawing::registerClass();
    CachedThing::registerClass();
    OtherThing::registerClass();
    FakeDrawing::staticClass()->addExtension(KvGsFilerDbLinkPE::staticClass(), &link_);
  }
  void TearDown() override {
    FakeDrawing::staticClass()->removeExtension(KvGsFilerDbLinkPE::staticClass());
    OtherThing::unregisterClass();
    CachedThing::unregisterClass();
    FakeDrawing::unregisterClass();
    KvGsFilerDbLinkPE::unregisterClass();
    KvGsFiler::unregisterClass();
    kvrxStopRuntime();
  }
  // A filer writing on a fresh stream, header included.
  KvSmartPtr<KvGsFiler> writer(KvSmartPtr<KvMemoryStream>& stream) {
    stream = KvMemoryStream::createNew(64);
    auto filer = kvgsFilerCreator().createFiler(stream.get(), true, nullptr);
    EXPECT_TRUE(filer);
    return filer;
  }
  // The bytes written after the header.
  Bytes payloadOf(KvMemoryStream& stream) {
    const Bytes all = bytesOfStream(stream);
    return Bytes(all.begin() + int(kHeader.size()), all.end());
  }
  KvSmartPtr<KvGsFiler> reader(const Bytes& bytes) {
    return kvgsFilerCreator().createFiler(streamOfBytes(bytes).get(), false, nullptr);
  }

  KvFakeSystemServices system_;
  FakeDrawingLink link_;
};

TEST_F(GsCacheFiler, WritesTheHeaderSectionOnAFreshStream) {
  KvSmartPtr<KvMemoryStream> stream;
  const auto filer = writer(stream);
  EXPECT_EQ(bytesOfStream(*stream), kHeader);
  EXPECT_EQ(filer->version(), 200u);
  // Read back: the version is taken from the file.
  Bytes other = kHeader;
  other[12] = 0x2A;
  const auto back = reader(other);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->version(), 0x2Au);
  EXPECT_EQ(back->readSection(), -1);
}

TEST_F(GsCacheFiler, RefusesStreamsThatDoNotOpenWithTheHeader) {
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"cut inside the header", Bytes(kHeader.begin(), kHeader.begin() + 13)},
      {"another section first", cat({words({3, 12, KvGsFiler::kSignature, 200, 0xFFFFFFFF})})},
      {"another signature", cat({words({0, 12, 0x4B564753, 200, 0xFFFFFFFF})})},
      {"no end mark", cat({words({0, 12, KvGsFiler::kSignature, 200, 7})})},
      {"size beyond the stream", cat({words({0, 40, KvGsFiler::kSignature, 200, 0xFFFFFFFF})})},
      {"size too small to count itself", cat({words({0, 2, KvGsFiler::kSignature})})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(reader(c.bytes));
  }
  EXPECT_TRUE(reader(kHeader));
}

TEST_F(GsCacheFiler, HeaderMaskBitsLeaveTheHeaderOut) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
  const auto filer = newFiler();
  filer->setWriteSection(0, false);
  ASSERT_TRUE(filer->setStream(stream.get(), true));
  EXPECT_EQ(stream->size(), 0u);
  // Read mode without bit 0: nothing is read, even from bytes that are no header.
  const auto in = streamOfBytes(words({9, 8, 1, 0xFFFFFFFF}));
  const auto reading = newFiler();
  reading->setReadSection(0, false);
  ASSERT_TRUE(reading->setStream(in.get(), false));
  EXPECT_EQ(in->position(), 0u);
  EXPECT_EQ(reading->readSection(), 9);
}

// Section type t is bit t of the masks; types outside 0 to 63 never count as enabled. A null
// stream detaches the filer and leaves its mode as it was.
TEST_F(GsCacheFiler, SectionBitsCoverTypesUpTo63AndANullStreamKeepsTheMode) {
  const auto filer = newFiler();
  filer->setWriteSections(0);
  filer->setReadSections(0);
  const struct {
    int32_t type;
    bool hasBit;
  } cases[] = {{0, true}, {1, true}, {31, true}, {32, true}, {63, true},
               {64, false}, {65, false}, {-1, false}, {INT32_MIN, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    filer->setWriteSection(c.type, true);
    filer->setReadSection(c.type, true);
    EXPECT_EQ(filer->isWriteSection(c.type), c.hasBit);
    EXPECT_EQ(filer->isReadSection(c.type), c.hasBit);
    filer->setWriteSection(c.type, false);
    filer->setReadSection(c.type, false);
    EXPECT_FALSE(filer->isWriteSection(c.type));
    EXPECT_FALSE(filer->isReadSection(c.type));
  }
  filer->setWriteSections(uint64_t(1) << 40);
  filer->setReadSections(~(uint64_t(1) << 7));
  EXPECT_TRUE(filer->isWriteSection(40));
  EXPECT_FALSE(filer->isWriteSection(39));
  EXPECT_FALSE(filer->isReadSection(7));
  EXPECT_TRUE(filer->isReadSection(8));
  EXPECT_FALSE(filer->isWriteSection(104));
  EXPECT_FALSE(filer->isReadSection(71));

  KvSmartPtr<KvMemoryStream> stream;
  const auto writing = writer(stream);
  EXPECT_TRUE(writing->setStream(nullptr, false));
  EXPECT_FALSE(writing->stream());
  EXPECT_EQ(filerErrorOf([&] { writing->readSection(); }), eNotOpenForRead);
}

TEST_F(GsCacheFiler, NestedSectionsCarryTheirSizesAndEndMarks) {
  KvSmartPtr<KvMemoryStream> stream;
  const auto filer = writer(stream);
  filer->beginWriteSection(5);
  filer->beginWriteSection(6);
  filer->writeInt32(0x11223344);
  filer->endWriteSection(6);
  filer->endWriteSection(5);
  const Bytes expected = words({5, 0x14, 6, 8, 0x11223344, 0xFFFFFFFF, 0xFFFFFFFF});
  EXPECT_EQ(payloadOf(*stream), expected);
  // A closed section leaves its size as the current one.
  EXPECT_EQ(filer->currentSection(), -1);
  // Closing with nothing open is refused, and the written bytes stay as they are.
  EXPECT_EQ(filerErrorOf([&] { filer->endWriteSection(); }), eInvalidInput);
  EXPECT_EQ(payloadOf(*stream), expected);

  const auto back = reader(cat({kHeader, expected}));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->readSection(), 5);
  ASSERT_EQ(back->readSection(), 6);
  EXPECT_EQ(back->readInt32(), 0x11223344);
  EXPECT_TRUE(back->readSectionEnd());
  EXPECT_TRUE(back->readSectionEnd());
  EXPECT_EQ(back->readSection(), -1);
  EXPECT_EQ(back->currentSection(), -1);
}

TEST_F(GsCacheFiler, DisabledSectionsAreSkippedWholeWithWhatTheyHold) {
  // Section 3 holds section 4 and a value; then section 8 with one value.
  const Bytes file = cat({kHeader, words({3, 0x18, 4, 8, 0xAAAA, 0xFFFFFFFF, 0xBBBB, 0xFFFFFFFF}),
                          words({8, 8, 0xCCCC, 0xFFFFFFFF})});
  const auto filer = reader(file);
  ASSERT_TRUE(filer);
  filer->setReadSection(3, false);
  ASSERT_EQ(filer->readSection(), 8);
  EXPECT_EQ(filer->readUInt32(), 0xCCCCu);
  EXPECT_TRUE(filer->readSectionEnd());
  EXPECT_EQ(filer->readSection(), -1);

  // Read in full, an inner section's end mark ends the inner list, and unreadEndMark gives it
  // back to the next reader.
  const auto whole = reader(file);
  ASSERT_EQ(whole->readSection(), 3);
  ASSERT_EQ(whole->readSection(), 4);
  EXPECT_EQ(whole->readUInt32(), 0xAAAAu);
  EXPECT_EQ(whole->readSection(), -1);
  whole->unreadEndMark();
  EXPECT_TRUE(whole->readSectionEnd());
  EXPECT_EQ(whole->readUInt32(), 0xBBBBu);
  // Anything but the end mark where it is due.
  const auto early = reader(file);
  ASSERT_EQ(early->readSection(), 3);
  EXPECT_EQ(filerErrorOf([&] { early->readSectionEnd(); }), eInvalidInput);
}

TEST_F(GsCacheFiler, AnOptionalSectionOfARecordIsOpenedOrPassedOverAloneNeverReadOn) {
  // Where a record holds its optional section 10 or the lone end mark for it, followed by the
  // record's own field 0x5151.
  const uint32_t kField = 0x5151;
  struct Case {
    const char* what;
    Bytes record;
    bool readable;  // section 10 enabled for reading
    bool opened;
  } const cases[] = {
      {"the section", words({10, 8, 0xAAAA, 0xFFFFFFFF, kField}), true, true},
      {"the lone end mark", words({0xFFFFFFFF, kField}), true, false},
      {"the section disabled", words({10, 8, 0xAAAA, 0xFFFFFFFF, kField}), false, false},
      {"the end mark, section disabled", words({0xFFFFFFFF, kField}), false, false},
      {"another section", words({12, 0xC, 1, 2, 0xFFFFFFFF, kField}), true, false},
      {"another section disabled", words({13, 4, 0xFFFFFFFF, kField}), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto filer = reader(cat({kHeader, c.record}));
    ASSERT_TRUE(filer);
    filer->setReadSection(10, c.readable);
    filer->setReadSection(13, false);
    ASSERT_EQ(kvgsReadOptionalSection(*filer, 10), c.opened);
    if (c.opened) {
      EXPECT_EQ(filer->readUInt32(), 0xAAAAu);
      EXPECT_TRUE(filer->readSectionEnd());
    }
    EXPECT_EQ(filer->readUInt32(), kField);
  }
  // A size beyond the stream, a head cut short, and the write mode are refused.
  EXPECT_EQ(filerErrorOf([&] {
              kvgsReadOptionalSection(*reader(cat({kHeader, words({12, 0x40, kField})})), 10);
            }),
            eInvalidInput);
  EXPECT_EQ(filerErrorOf([&] {
              kvgsReadOptionalSection(*reader(cat({kHeader, Bytes{10, 0}})), 10);
            }),
            eInvalidInput);
  KvSmartPtr<KvMemoryStream> stream;
  const auto filer = writer(stream);
  EXPECT_EQ(filerErrorOf([&] { kvgsReadOptionalSection(*filer, 10); }), eNotOpenForRead);
  // At the end of the stream there is nothing to open.
  EXPECT_FALSE(kvgsReadOptionalSection(*reader(kHeader), 10));
}

TEST_F(GsCacheFiler, ValuesHaveTheirByteImages) {
  KvSmartPtr<KvMemoryStream> stream;
  const auto filer = writer(stream);
  const double d = -2.5;
  uint64_t dBits;
  std::memcpy(&dBits, &d, 8);
  const float f = 0.75f;
  uint32_t fBits;
  std::memcpy(&fBits, &f, 4);
  const struct {
    const char* name;
    std::function<void()> write;
    Bytes bytes;
  } cases[] = {
      {"bool", [&] { filer->writeBool(true); }, {1}},
      {"int8", [&] { filer->writeInt8(-2); }, {0xFE}},
      {"int16", [&] { filer->writeInt16(-2); }, {0xFE, 0xFF}},
      {"uint16", [&] { filer->writeUInt16(0x1234); }, {0x34, 0x12}},
      {"int", [&] { filer->writeInt(-3); }, words({0xFFFFFFFD})},
      {"uint32", [&] { filer->writeUInt32(0x01020304); }, {4, 3, 2, 1}},
      {"int64", [&] { filer->writeInt64(-1); }, Bytes(8, 0xFF)},
      {"uint64", [&] { filer->writeUInt64(0x0102030405060708ull); }, {8, 7, 6, 5, 4, 3, 2, 1}},
      {"float", [&] { filer->writeFloat(f); }, words({fBits})},
      {"double", [&] { filer->writeDouble(d); }, words({uint32_t(dBits), uint32_t(dBits >> 32)})},
      {"intptr", [&] { filer->writeIntPtr(-7); }, words({uint32_t(-7)})},
      {"empty string", [&] { filer->writeString(KvString()); }, words({0})},
      {"two characters", [&] { filer->writeString(KvString(u"A\u00e9")); },
       cat({words({2}), {0x41, 0, 0xE9, 0}})},
      {"narrow string", [&] { filer->writeAnsiString(KvAnsiString("ab")); },
       cat({words({2}), {'a', 'b'}})},
      {"byte array",
       [&] {
         KvBinaryData b;
         b.pushBack(9);
         b.pushBack(8);
         filer->writeUInt8Array(b);
       },
       cat({words({2}), {9, 8}})},
      {"id without a database", [&] { filer->writeId(reinterpret_cast<KvDbStub*>(64)); },
       Bytes(8, 0)},
      {"counted int16 run",
       [&] {
         const int16_t run[2] = {1, -1};
         filer->writeInt16Data(2, run);
       },
       {1, 0, 0xFF, 0xFF}},
      {"empty counted run", [&] { filer->writeInt32Data(0, nullptr); }, {}},
      {"list end", [&] { filer->writeSectionListEnd(); }, words({0xFFFFFFFF})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = stream->size();
    c.write();
    const Bytes all = bytesOfStream(*stream);
    EXPECT_EQ(Bytes(all.begin() + int64_t(before), all.end()), c.bytes);
    stream->moveTo(0, KvStreamBuf::kEnd);
  }
}

TEST_F(GsCacheFiler, EveryTypedValueReadsBackAsWritten) {
  KvSmartPtr<KvMemoryStream> stream;
  const auto filer = writer(stream);
  KvGeMatrix3d m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      m.entry[r][c] = r * 4 + c + 0.5;
  const KvGeExtents3d box(KvGePoint3d(-1, -2, -3), KvGePoint3d(4, 5, 6));
  KvArray<int16_t> shorts;
  shorts.pushBack(-300);
  KvArray<int64_t> longs;
  longs.pushBack(int64_t(1) << 40);
  longs.pushBack(-9);
  KvArray<uint32_t> unsigneds;
  unsigneds.pushBack(0xF0F0F0F0);
  KvArray<intptr_t> ptrs;
  ptrs.pushBack(-70000);
  KvArray<KvGePoint2d> points2;
  points2.pushBack(KvGePoint2d(1.25, -8));
  KvArray<KvGePoint3d> points3;
  points3.pushBack(KvGePoint3d(3, 2, 1));
  points3.pushBack(KvGePoint3d(-1e300, 0, 7));
  KvVector<int32_t> vector32;
  vector32.pushBack(5);
  vector32.pushBack(-6);
  KvVector<int64_t> vector64;
  uint8_t block16[16], block32[32];
  for (int i = 0; i < 32; ++i)
    (i < 16 ? block16[i] : block32[i - 16]) = uint8_t(i * 7);
  for (int i = 16; i < 32; ++i)
    block32[i] = uint8_t(255 - i);

  filer->writeUInt(77u);
  filer->writeUInt8(200);
  filer->writePoint2d(KvGePoint2d(0.5, 1.5));
  filer->writeVector2d(KvGeVector2d(-0.5, 2));
  filer->writePoint3d(KvGePoint3d(1, 2, 3));
  filer->writeVector3d(KvGeVector3d(0, 0, -1));
  filer->writeMatrix3d(m);
  filer->writeExtents3d(box);
  filer->writeInt16Array(shorts);
  filer->writeInt64Array(longs);
  filer->writeUInt32Array(unsigneds);
  filer->writeIntPtrArray(ptrs);
  filer->writePoint2dArray(points2);
  filer->writePoint3dArray(points3);
  filer->writeInt32Vector(vector32);
  filer->writeInt64Vector(vector64);
  filer->writeBytes16(block16);
  filer->writeBytes32(block32);
  // Sizes of the images above, added up from the format's table.
  const uint64_t expectedSize = 4 + 1 + 16 + 16 + 24 + 24 + 128 + 48 + (4 + 2) + (4 + 16) +
                                (4 + 4) + (4 + 4) + (4 + 16) + (4 + 48) + (4 + 8) + 4 + 16 + 32;
  EXPECT_EQ(payloadOf(*stream).size(), expectedSize);

  const auto back = reader(bytesOfStream(*stream));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->readUInt(), 77u);
  EXPECT_EQ(back->readUInt8(), 200);
  KvGePoint2d p2;
  back->readPoint2d(p2);
  EXPECT_EQ(p2.x, 0.5);
  EXPECT_EQ(p2.y, 1.5);
  KvGeVector2d v2;
  back->readVector2d(v2);
  EXPECT_EQ(v2.x, -0.5);
  EXPECT_EQ(v2.y, 2);
  KvGePoint3d p3;
  back->readPoint3d(p3);
  EXPECT_EQ(p3.z, 3);
  KvGeVector3d v3;
  back->readVector3d(v3);
  EXPECT_EQ(v3.z, -1);
  KvGeMatrix3d mBack;
  back->readMatrix3d(mBack);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(mBack.entry[r][c], m.entry[r][c]);
  KvGeExtents3d boxBack;
  back->readExtents3d(boxBack);
  EXPECT_EQ(boxBack.minPoint.y, -2);
  EXPECT_EQ(boxBack.maxPoint.z, 6);
  KvArray<int16_t> shortsBack;
  back->readInt16Array(shortsBack);
  ASSERT_EQ(shortsBack.length(), 1);
  EXPECT_EQ(shortsBack[0], -300);
  KvArray<int64_t> longsBack;
  back->readInt64Array(longsBack);
  ASSERT_EQ(longsBack.length(), 2);
  EXPECT_EQ(longsBack[0], int64_t(1) << 40);
  EXPECT_EQ(longsBack[1], -9);
  KvArray<uint32_t> unsignedsBack;
  back->readUInt32Array(unsignedsBack);
  EXPECT_EQ(unsignedsBack[0], 0xF0F0F0F0u);
  KvArray<intptr_t> ptrsBack;
  back->readIntPtrArray(ptrsBack);
  EXPECT_EQ(ptrsBack[0], -70000);
  KvArray<KvGePoint2d> points2Back;
  back->readPoint2dArray(points2Back);
  EXPECT_EQ(points2Back[0].y, -8);
  KvArray<KvGePoint3d> points3Back;
  back->readPoint3dArray(points3Back);
  ASSERT_EQ(points3Back.length(), 2);
  EXPECT_EQ(points3Back[1].x, -1e300);
  KvVector<int32_t> vector32Back;
  back->readInt32Vector(vector32Back);
  ASSERT_EQ(vector32Back.length(), 2);
  EXPECT_EQ(vector32Back[1], -6);
  KvVector<int64_t> vector64Back;
  vector64Back.pushBack(3);
  back->readInt64Vector(vector64Back);
  EXPECT_EQ(vector64Back.length(), 0);
  uint8_t b16[16], b32[32];
  back->readBytes16(b16);
  back->readBytes32(b32);
  EXPECT_EQ(std::memcmp(b16, block16, 16), 0);
  EXPECT_EQ(std::memcmp(b32, block32, 32), 0);
  EXPECT_EQ(back->bytesLeft(), 0u);
}

TEST_F(GsCacheFiler, ModesAreEnforced) {
  KvSmartPtr<KvMemoryStream> stream;
  const auto writing = writer(stream);
  const auto readingFiler = reader(kHeader);
  ASSERT_TRUE(readingFiler);
  KvGsFiler* reading = readingFiler.get();
  const struct {
    const char* name;
    std::function<void()> action;
    KvResult expected;
  } cases[] = {
      {"write in read mode", [&] { reading->writeUInt32(1); }, eNotOpenForWrite},
      {"section in read mode", [&] { reading->beginWriteSection(2); }, eNotOpenForWrite},
      {"list end in read mode", [&] { reading->writeSectionListEnd(); }, eNotOpenForWrite},
      {"hash in read mode", [&] { reading->writeDatabaseHash(nullptr); }, eNotOpenForWrite},
      {"read in write mode", [&] { writing->readUInt32(); }, eNotOpenForRead},
      {"section read in write mode", [&] { writing->readSection(); }, eNotOpenForRead},
      {"skip in write mode", [&] { writing->skipSection(); }, eNotOpenForRead},
      {"unread in write mode", [&] { writing->unreadEndMark(); }, eNotOpenForRead},
      {"hash check in write mode", [&] { writing->checkDatabaseHash(nullptr); }, eNotOpenForRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(filerErrorOf(c.action), c.expected);
  }
  EXPECT_EQ(bytesOfStream(*stream), kHeader);
}

TEST_F(GsCacheFiler, ForgedLengthsAndCountsAreRefused) {
  const struct {
    const char* name;
    Bytes payload;
    std::function<void(KvGsFiler&)> read;
  } cases[] = {
      {"negative string length", words({0xFFFFFFFE}),
       [](KvGsFiler& f) {
         KvString s;
         f.readString(s);
       }},
      {"string longer than the stream", cat({words({3}), {'a', 0, 'b', 0}}),
       [](KvGsFiler& f) {
         KvString s;
         f.readString(s);
       }},
      {"negative narrow length", words({0x80000000}),
       [](KvGsFiler& f) {
         KvAnsiString s;
         f.readAnsiString(s);
       }},
      {"array count beyond the bytes", cat({words({0x40000000}), Bytes(16, 1)}),
       [](KvGsFiler& f) {
         KvArray<KvGePoint3d> a;
         f.readPoint3dArray(a);
       }},
      {"id count beyond the bytes", cat({words({3}), Bytes(16, 0)}),
       [](KvGsFiler& f) {
         KvArray<KvDbStub*> a;
         f.readIdArray(a);
       }},
      {"vector count above int32", words({0xFFFFFFFF}),
       [](KvGsFiler& f) {
         KvVector<int32_t> v;
         f.readInt32Vector(v);
       }},
      {"hash longer than the stream", words({9, 1}),
       [](KvGsFiler& f) { f.checkDatabaseHash(nullptr); }},
      {"head cut inside the size", cat({words({5}), {9}}), [](KvGsFiler& f) { f.readSection(); }},
      {"head cut inside the type", {5, 0}, [](KvGsFiler& f) { f.readSection(); }},
      {"section larger than the stream", words({4, 400, 1}), [](KvGsFiler& f) { f.readSection(); }},
      {"skipped section larger than the stream", words({4, 400, 1}),
       [](KvGsFiler& f) {
         f.setReadSection(4, false);
         f.readSection();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto filer = reader(cat({kHeader, c.payload}));
    ASSERT_TRUE(filer);
    EXPECT_EQ(filerErrorOf([&] { c.read(*filer); }), eInvalidInput);
  }
  // At the stream's end the list ends.
  const auto atEnd = reader(kHeader);
  EXPECT_EQ(atEnd->readSection(), -1);
  EXPECT_EQ(atEnd->currentSection(), -1);
}

TEST_F(GsCacheFiler, IdsTravelAsHandlesOfTheLinkedDatabase) {
  KvStaticRxObject<FakeDrawing> drawing;
  drawing.name = "one";
  KvStaticRxObject<FakeDrawing> same;
  same.name = "one";
  KvStaticRxObject<FakeDrawing> other;
  other.name = "two";
  KvStaticRxObject<FakeDrawing> longer;
  longer.name = "three";
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, &drawing);
  ASSERT_TRUE(filer);
  EXPECT_EQ(filer->database().get(), &drawing);
  filer->writeDatabaseHash(&drawing);
  filer->writeId(reinterpret_cast<KvDbStub*>(uintptr_t(0x40)));
  filer->writeId(nullptr);
  KvArray<KvDbStub*> ids;
  ids.pushBack(reinterpret_cast<KvDbStub*>(uintptr_t(0x80)));
  filer->writeIdArray(ids);
  const Bytes all = bytesOfStream(*stream);
  const Bytes expected =
      cat({words({3}), {'o', 'n', 'e'}, words({0x41, 0}), Bytes(8, 0), words({1, 0x81, 0})});
  EXPECT_EQ(Bytes(all.begin() + 20, all.end()), expected);

  const struct {
    const char* name;
    const KvRxObject* database;
    bool matches;
  } cases[] = {
      {"the same drawing", &drawing, true},
      {"an equal hash", &same, true},
      {"same length, other bytes", &other, false},
      {"another length", &longer, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto back = kvgsFilerCreator().createFiler(streamOfBytes(all).get(), false, c.database);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->checkDatabaseHash(c.database), c.matches);
    // The hash is consumed either way.
    EXPECT_EQ(back->readId(), reinterpret_cast<KvDbStub*>(uintptr_t(0x40)));
  }
  // Without a database: no hash to compare, no ids, eight bytes consumed per id.
  const auto bare = kvgsFilerCreator().createFiler(streamOfBytes(all).get(), false, nullptr);
  EXPECT_TRUE(bare->checkDatabaseHash(&drawing));
  EXPECT_EQ(bare->readId(), nullptr);
  EXPECT_EQ(bare->readId(), nullptr);
  EXPECT_EQ(bare->bytesLeft(), 12u);
  filer->setDatabase(nullptr);
  EXPECT_FALSE(filer->database());
}

TEST_F(GsCacheFiler, ADatabaseWithoutTheLinkGivesNoHandlesAndAnEmptyHash) {
  KvStaticRxObject<CachedThing> unlinked;
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
  const auto filer = kvgsFilerCreator().createFiler(stream.get(), true, &unlinked);
  ASSERT_TRUE(filer);
  EXPECT_EQ(filer->database().get(), &unlinked);
  filer->writeDatabaseHash(&unlinked);
  filer->writeId(reinterpret_cast<KvDbStub*>(uintptr_t(0x40)));
  const Bytes all = bytesOfStream(*stream);
  EXPECT_EQ(Bytes(all.begin() + 20, all.end()), cat({words({0}), Bytes(8, 0)}));
  // Linked, a stored empty hash matches and a stored non-empty one does not.
  const struct {
    const char* name;
    Bytes stored;
    bool matches;
  } cases[] = {
      {"empty", words({0}), true},
      {"one byte", cat({words({1}), {7}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto back = kvgsFilerCreator().createFiler(streamOfBytes(cat({kHeader, c.stored})).get(),
                                                     false, &unlinked);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->checkDatabaseHash(&unlinked), c.matches);
    EXPECT_EQ(back->bytesLeft(), 0u);
  }
}

TEST_F(GsCacheFiler, DevicesHandOutFilersThroughTheirClassExtension) {
  KvGsFilerCreatorPE::registerClass();
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
  EXPECT_FALSE(kvgsCreateGsFilerForDevice(stream.get(), true, nullptr));
  KvGsDevice::staticClass()->addExtension(KvGsFilerCreatorPE::staticClass(), &kvgsFilerCreator());
  const auto filer = kvgsCreateGsFilerForDevice(stream.get(), true, nullptr);
  ASSERT_TRUE(filer);
  EXPECT_EQ(bytesOfStream(*stream), kHeader);
  EXPECT_TRUE(kvgsCreateGsFilerForDevice(streamOfBytes(kHeader).get(), false, nullptr));
  EXPECT_FALSE(kvgsCreateGsFilerForDevice(streamOfBytes(words({1, 2})).get(), false, nullptr));
  KvGsDevice::staticClass()->removeExtension(KvGsFilerCreatorPE::staticClass());
  KvGsFilerCreatorPE::unregisterClass();
}

TEST_F(GsCacheFiler, PointersAreWrittenAsKeysOfTheFiler) {
  KvSmartPtr<KvMemoryStream> stream;
  const auto filer = writer(stream);
  int a = 0, b = 0;
  filer->writePointer(&a);
  filer->writePointer(nullptr);
  filer->writePointer(&b);
  filer->writePointer(&a);
  EXPECT_EQ(payloadOf(*stream), words({1, 0, 2, 1}));
  const auto back = reader(bytesOfStream(*stream));
  EXPECT_EQ(back->readPointer(), 1u);
  EXPECT_EQ(back->readPointer(), 0u);
  EXPECT_EQ(back->readPointer(), 2u);
  // A pointer-sized value that needs more than 4 bytes is refused rather than cut.
  if (sizeof(intptr_t) > 4)
    EXPECT_EQ(filerErrorOf([&] { filer->writeIntPtr(intptr_t(INT64_C(1) << 40)); }), eInvalidInput);
}

TEST_F(GsCacheFiler, ClassInstancesAreMadeOnlyOfTheRequiredKind) {
  KvSmartPtr<KvMemoryStream> stream;
  const auto filer = writer(stream);
  KvStaticRxObject<CachedThing> thing;
  filer->writeClassName(&thing);
  filer->writeClassName(&thing);
  filer->writeClassName(&thing);
  filer->writeString(KvString(u"NoSuchClass"));
  filer->writeString(KvString(u"KvGsFiler"));
  const auto back = reader(bytesOfStream(*stream));
  const KvRxObjectPtr any = back->readClassInstance(nullptr);
  ASSERT_TRUE(any);
  EXPECT_EQ(any->dynamicClass(), CachedThing::staticClass());
  EXPECT_TRUE(back->readClassInstance(CachedThing::staticClass()));
  EXPECT_FALSE(back->readClassInstance(OtherThing::staticClass()));
  EXPECT_FALSE(back->readClassInstance(nullptr));
  // A registered class without a constructor makes nothing.
  EXPECT_FALSE(back->readClassInstance(nullptr));

  // A name whose entry in the class dictionary is no runtime class is refused as such.
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  ASSERT_TRUE(classes);
  const KvSmartPtr<CachedThing> notAClass(KvRxObjectImpl<CachedThing>::createObject());
  classes->store(KvString(u"NotAClass"), notAClass.get());
  KvSmartPtr<KvMemoryStream> named;
  const auto nameWriter = writer(named);
  nameWriter->writeString(KvString(u"NotAClass"));
  const auto nameReader = reader(bytesOfStream(*named));
  EXPECT_EQ(filerErrorOf([&] { (void)nameReader->readClassInstance(nullptr); }),
            eNotThatKindOfClass);
  classes->removeByKey(KvString(u"NotAClass"));
}

TEST_F(GsCacheFiler, SharedDataAndRegisteredPointers) {
  const auto filer = newFiler();
  KvSmartPtr<CachedThing> first(KvRxObjectImpl<CachedThing>::createObject());
  KvSmartPtr<CachedThing> second(KvRxObjectImpl<CachedThing>::createObject());
  filer->setSharedData(KvString(u"k"), first.get());
  EXPECT_EQ(first->referenceCount(), 2);
  filer->setSharedData(KvString(u"k"), second.get());
  EXPECT_EQ(first->referenceCount(), 1);
  EXPECT_EQ(filer->sharedData(KvString(u"k")).get(), second.get());
  filer->setSharedData(KvString(u"k"), nullptr);
  EXPECT_FALSE(filer->hasSharedData(KvString(u"k")));
  EXPECT_EQ(second->referenceCount(), 1);
  int x = 0;
  filer->registerPointer(&x);
  EXPECT_TRUE(filer->isPointerRegistered(&x));
  filer->unregisterPointer(&x);
  EXPECT_FALSE(filer->isPointerRegistered(&x));
}

}  // namespace

}  // namespace kvgsfilertest
