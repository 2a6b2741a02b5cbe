#include "KvFlatFiler.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "KvDbFilerController.h"
#include "KvDbObjectId.h"
#include "KvError.h"
#include "KvFlatMemStream.h"

namespace kvflatfilertest {

namespace {

using Bytes = std::vector<uint8_t>;

class Controller : public KvDbFilerController {
 public:
  void loadObjectAt(int64_t) override {}
};

KvResult errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// A filer over a block of the test's: reads see its bytes, writes land in it.
struct Flat {
  explicit Flat(Bytes content) : block(std::move(content)) {
    stream = KvFlatMemStream::createNew(block.data(), block.size(), 0);
    filer.attachStream(stream.get(), KvDb::kDwgAC1032);
  }
  Bytes block;
  KvSmartPtr<KvFlatMemStream> stream;
  KvStaticRxObject<KvFlatFiler> filer;
};

Bytes bytesOfDouble(double value) {
  Bytes b(8);
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i)
    b[size_t(i)] = uint8_t(bits >> (8 * i));
  return b;
}

}  // namespace

TEST(KvFlatFiler, WritesEveryValueAtFullWidthLowestByteFirst) {
  Flat f(Bytes(64, 0xEE));
  f.filer.writeInt16(-2);
  f.filer.writeBool(true);
  f.filer.writeInt32(0x01020304);
  f.filer.writeInt64(-1);
  f.filer.writeHandle(KvDbHandle(0x1122334455667788ULL));
  f.filer.writeRawInt32(0x0A0B0C0D);
  f.filer.writeUInt8(0x7F);
  const Bytes expected = {0xFE, 0xFF, 0x01, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22,
                          0x11, 0x0D, 0x0C, 0x0B, 0x0A, 0x7F};
  EXPECT_EQ(Bytes(f.block.begin(), f.block.begin() + ptrdiff_t(expected.size())), expected);
  EXPECT_EQ(f.filer.tell(), int64_t(expected.size()));

  f.filer.seek(0, KvDb::kSeekFromStart);
  EXPECT_EQ(f.filer.readInt16(), -2);
  EXPECT_TRUE(f.filer.readBool());
  EXPECT_EQ(f.filer.readInt32(), 0x01020304);
  EXPECT_EQ(f.filer.readInt64(), -1);
  EXPECT_EQ(f.filer.readHandle().value(), 0x1122334455667788ULL);
  EXPECT_EQ(f.filer.readRawInt32(), 0x0A0B0C0D);
  EXPECT_EQ(f.filer.readUInt8(), 0x7F);
}

TEST(KvFlatFiler, GeometryRoundTripsAndAStoredByteTwoIsTrue) {
  Flat f(Bytes(200, 0));
  f.filer.writePoint3d(KvGePoint3d(1.5, -2.25, 3.0));
  f.filer.writeVector2d(KvGeVector2d(4.0, 5.0));
  f.filer.writeScale3d(KvGeScale3d(2.0, 3.0, 4.0));
  f.filer.writeString(KvString(u"Layer 1"));
  f.filer.writeString(KvString());
  f.filer.writeUInt8(2);
  f.filer.seek(0, KvDb::kSeekFromStart);
  EXPECT_EQ(f.filer.readPoint3d(), KvGePoint3d(1.5, -2.25, 3.0));
  const KvGeVector2d v = f.filer.readVector2d();
  EXPECT_EQ(v.x, 4.0);
  EXPECT_EQ(v.y, 5.0);
  const KvGeScale3d scale = f.filer.readScale3d();
  EXPECT_EQ(scale.sx, 2.0);
  EXPECT_EQ(scale.sy, 3.0);
  EXPECT_EQ(scale.sz, 4.0);
  EXPECT_EQ(f.filer.readString(), KvString(u"Layer 1"));
  const int64_t beforeEmpty = f.filer.tell();
  EXPECT_TRUE(f.filer.readString().isEmpty());
  EXPECT_EQ(f.filer.tell(), beforeEmpty + 2) << "an empty text reads nothing after its length";
  EXPECT_TRUE(f.filer.readBool());
}

TEST(KvFlatFiler, RealsWithoutAFiniteNormalExponentReadAsPositiveZero) {
  struct Case {
    const char* name;
    uint64_t bits;
    double expected;
  };
  const Case cases[] = {
      {"all bytes 0xFF (not a number)", ~uint64_t(0), 0.0},
      {"+infinity", std::bit_cast<uint64_t>(std::numeric_limits<double>::infinity()), 0.0},
      {"subnormal", 1, 0.0},
      {"-0.0", std::bit_cast<uint64_t>(-0.0), 0.0},
      {"1.0", std::bit_cast<uint64_t>(1.0), 1.0},
      {"-123.5", std::bit_cast<uint64_t>(-123.5), -123.5},
  };
  for (const Case& c : cases) {
    Flat f(bytesOfDouble(std::bit_cast<double>(c.bits)));
    const double read = f.filer.readDouble();
    EXPECT_EQ(read, c.expected) << c.name;
    EXPECT_FALSE(std::signbit(read) && read == 0.0) << c.name << " reads as +0.0";
  }
  // One coordinate with exponent 2047 reads as 0, the others as stored.
  Bytes point = bytesOfDouble(7.0);
  const Bytes y = bytesOfDouble(std::numeric_limits<double>::quiet_NaN());
  const Bytes z = bytesOfDouble(9.0);
  point.insert(point.end(), y.begin(), y.end());
  point.insert(point.end(), z.begin(), z.end());
  Flat f(point);
  EXPECT_EQ(f.filer.readPoint3d(), KvGePoint3d(7.0, 0.0, 9.0));
  // Writing stores the value as it stands.
  Flat w(Bytes(8, 0));
  w.filer.writeDouble(std::numeric_limits<double>::infinity());
  EXPECT_EQ(w.block, bytesOfDouble(std::numeric_limits<double>::infinity()));
}

TEST(KvFlatFiler, RefusesWhatHasNoFixedWidthForm) {
  Flat f(Bytes{0xFF, 0xFF, 0x41, 0x42});
  EXPECT_EQ(errorOf([&] { f.filer.readString(); }), eDwgObjectImproperlyRead);
  EXPECT_EQ(f.filer.tell(), 2) << "the stream stands just behind the length";
  KvDbObjectId id;
  EXPECT_EQ(errorOf([&] { f.filer.readSoftOwnerRef(id); }), eNotApplicable);
  EXPECT_EQ(errorOf([&] { f.filer.readHardPointerRef(id); }), eNotApplicable);
  EXPECT_EQ(errorOf([&] { f.filer.writeSoftOwnerRef(id); }), eNotApplicable);
  EXPECT_EQ(errorOf([&] { f.filer.writeHardOwnerRef(id); }), eNotApplicable);
  EXPECT_EQ(errorOf([&] { f.filer.status(); }), eNotApplicable);
  EXPECT_EQ(errorOf([&] { f.filer.setController(nullptr); }), eNotApplicable);
  // Past the end the stream's own error passes through, and nothing is consumed.
  f.filer.seek(2, KvDb::kSeekFromStart);
  EXPECT_EQ(errorOf([&] { f.filer.readInt32(); }), eEndOfFile);
  EXPECT_EQ(f.filer.tell(), 2);
  KvStaticRxObject<KvFlatFiler> unattached;
  EXPECT_EQ(errorOf([&] { unattached.readInt8(); }), eNotApplicable);
}

TEST(KvFlatFiler, AttachingNeedsAStreamAndAControllerAndHoldsOneReference) {
  Bytes block(16, 0);
  KvSmartPtr<KvFlatMemStream> stream = KvFlatMemStream::createNew(block.data(), block.size(), 0);
  KvSmartPtr<KvFlatMemStream> other = KvFlatMemStream::createNew(block.data(), block.size(), 0);
  KvStaticRxObject<Controller> first;
  KvStaticRxObject<Controller> second;
  const int32_t held = stream->referenceCount();
  {
    KvStaticRxObject<KvFlatFiler> filer;
    EXPECT_EQ(errorOf([&] { filer.attachStream(nullptr, &first); }), eInvalidInput);
    EXPECT_EQ(errorOf([&] { filer.attachStream(stream.get(), nullptr); }), eInvalidInput);
    EXPECT_EQ(filer.stream(), nullptr) << "a refused attach leaves the filer as it was";
    filer.attachStream(stream.get(), &first);
    EXPECT_EQ(stream->referenceCount(), held + 1);
    filer.attachStream(stream.get(), &second);
    EXPECT_EQ(stream->referenceCount(), held + 1) << "the same stream is not taken twice";
    EXPECT_EQ(filer.controller(), &second) << "the controller is replaced every time";
    filer.attachStream(other.get(), &second);
    EXPECT_EQ(stream->referenceCount(), held) << "a new stream lets go of the old one";
    filer.attachStream(stream.get(), KvDb::kDwgAC1027, 7);
    int32_t maintenance = 0;
    EXPECT_EQ(filer.dwgVersion(&maintenance), KvDb::kDwgAC1027);
    EXPECT_EQ(maintenance, 7);
    EXPECT_EQ(filer.database(), nullptr);
    EXPECT_EQ(filer.filerKind(), KvDb::kCopyFiler);
  }
  EXPECT_EQ(stream->referenceCount(), held) << "the filer's end releases the stream";
}

}  // namespace kvflatfilertest
