#include "KvDwgStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvRxObject.h"
#include "KvTestSupport.h"

namespace kvdwgstreamtest {

namespace {

std::vector<uint8_t> bytesOf(const KvArray<uint8_t>& a) { return {a.begin(), a.end()}; }

// Writes with f into a fresh array and returns the bit count and the finished bytes.
struct Written {
  uint64_t bits;
  std::vector<uint8_t> bytes;
  KvArray<uint8_t> array;
};
template <class Stream = KvStaticRxObject<KvDwgStream>, class F>
Written writeWith(F f) {
  Stream s;
  KvArray<uint8_t> a;
  s.attachForWrite(a);
  f(s);
  const uint64_t bits = s.bitPosition();
  s.finishWrite();
  return {bits, bytesOf(a), a};
}

KvBitData bitsOf(const std::vector<uint8_t>& bytes, uint64_t bitCount) {
  KvBitData d;
  d.bytes.resize(int32_t(bytes.size()));
  if (!bytes.empty()) std::memcpy(d.bytes.writableData(), bytes.data(), bytes.size());
  d.bitCount = bitCount;
  return d;
}

// The same bits in an array whose spare capacity, which a stream may load from, holds set
// bits: a read must still end where the data ends.
KvBitData withSetBitsInSpareCapacity(KvBitData d) {
  const int32_t n = d.bytes.length();
  d.bytes.resize(n + KvDwgStream::kReadSlack, uint8_t(0xFF));
  d.bytes.resize(n);
  return d;
}

// A stream that files as another version would, as the file streams do.
class VersionedStream : public KvStaticRxObject<KvDwgStream> {
 public:
  explicit VersionedStream(KvDb::DwgVersion v) : version_(v) {}
  KvDb::DwgVersion dwgVersion(int32_t* = nullptr) const override { return version_; }

 private:
  KvDb::DwgVersion version_;
};

}  // namespace

TEST(KvDwgStream, BitSizesOfTheBitCodedForms) {
  const struct {
    const char* what;
    std::function<void(KvDwgStream&)> write;
    uint64_t bits;
  } cases[] = {
      {"BS 0", [](KvDwgStream& s) { s.writeInt16(0); }, 2},
      {"BS 200", [](KvDwgStream& s) { s.writeInt16(200); }, 10},
      {"BS 256", [](KvDwgStream& s) { s.writeInt16(256); }, 2},
      {"BS 300", [](KvDwgStream& s) { s.writeInt16(300); }, 18},
      {"BS -1", [](KvDwgStream& s) { s.writeInt16(-1); }, 18},
      {"BL 0", [](KvDwgStream& s) { s.writeInt32(0); }, 2},
      {"BL 255", [](KvDwgStream& s) { s.writeInt32(255); }, 10},
      {"BL 256", [](KvDwgStream& s) { s.writeInt32(256); }, 34},
      {"BL -1", [](KvDwgStream& s) { s.writeInt32(-1); }, 34},
      {"BD 0", [](KvDwgStream& s) { s.writeDouble(0.0); }, 2},
      {"BD -0", [](KvDwgStream& s) { s.writeDouble(-0.0); }, 2},
      {"BD 1", [](KvDwgStream& s) { s.writeDouble(1.0); }, 2},
      {"BD 0.5", [](KvDwgStream& s) { s.writeDouble(0.5); }, 66},
      {"BLL 0", [](KvDwgStream& s) { s.writeInt64(0); }, 3},
      {"BLL 255", [](KvDwgStream& s) { s.writeInt64(255); }, 11},
      {"BLL 2^48-1", [](KvDwgStream& s) { s.writeInt64((int64_t(1) << 48) - 1); }, 3 + 48},
      {"BLL 2^48", [](KvDwgStream& s) { s.writeInt64(int64_t(1) << 48); }, 3 + 64},
      {"BLL -1", [](KvDwgStream& s) { s.writeInt64(-1); }, 3 + 64},
      {"H 0", [](KvDwgStream& s) { s.writeHandle(0); }, 8},
      {"H 0x1F", [](KvDwgStream& s) { s.writeHandle(0x1F); }, 16},
      {"H 0x100", [](KvDwgStream& s) { s.writeHandle(0x100); }, 24},
      {"H max", [](KvDwgStream& s) { s.writeHandle(~uint64_t(0)); }, 72},
      {"B", [](KvDwgStream& s) { s.writeBool(true); }, 1},
      {"RC", [](KvDwgStream& s) { s.writeUInt8(7); }, 8},
      {"RL", [](KvDwgStream& s) { s.writeRawInt32(7); }, 32},
      {"2RD",
       [](KvDwgStream& s) {
         s.writePoint2d({0, 0});
       },
       128},
  };
  for (const auto& c : cases)
    EXPECT_EQ(writeWith(c.write).bits, c.bits) << c.what;
}

TEST(KvDwgStream, BitsAreStoredMostSignificantFirstAndLowByteFirst) {
  const struct {
    const char* what;
    std::function<void(KvDwgStream&)> write;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // Code 00, then RS 0x012C as 0x2C 0x01.
      {"BS 300", [](KvDwgStream& s) { s.writeInt16(300); }, {0x0B, 0x00, 0x40}},
      {"B then RC",
       [](KvDwgStream& s) {
         s.writeBool(true);
         s.writeUInt8(0xFF);
       },
       {0xFF, 0x80}},
      {"H code 4 handle 0", [](KvDwgStream& s) { s.writeHandleRef(4, 0); }, {0x40}},
      {"H code 5 handle 0x1F", [](KvDwgStream& s) { s.writeHandleRef(5, 0x1F); }, {0x51, 0x1F}},
      {"H 0x1234", [](KvDwgStream& s) { s.writeHandle(0x1234); }, {0x02, 0x12, 0x34}},
      // Six value bytes and seven, after one bit: the code byte and the bytes shift alike.
      {"B then H of 6 bytes",
       [](KvDwgStream& s) {
         s.writeBool(true);
         s.writeHandleRef(3, 0x0102030405A6);
       },
       {0x9B, 0x00, 0x81, 0x01, 0x82, 0x02, 0xD3, 0x00}},
      {"B then H of 7 bytes",
       [](KvDwgStream& s) {
         s.writeBool(true);
         s.writeHandleRef(3, 0x0102030405A6B7);
       },
       {0x9B, 0x80, 0x81, 0x01, 0x82, 0x02, 0xD3, 0x5B, 0x80}},
      {"RL", [](KvDwgStream& s) { s.writeRawInt32(0x11223344); }, {0x44, 0x33, 0x22, 0x11}},
      {"BL 1", [](KvDwgStream& s) { s.writeInt32(1); }, {0x40, 0x40}},
      {"BLL 0x0201", [](KvDwgStream& s) { s.writeInt64(0x0201); }, {0x40, 0x20, 0x40}},
      {"T", [](KvDwgStream& s) { s.writeString(KvString(u"AB")); }, {0x40, 0x90, 0x50, 0x80}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(writeWith(c.write).bytes, c.bytes) << c.what;
}

TEST(KvDwgStream, RandomValuesOfEveryFormRoundTrip) {
  std::mt19937_64 rng(104);
  struct Value {
    int kind;
    uint64_t bits;
    double d[6];
    std::u16string text;
    std::vector<uint8_t> raw;
  };
  auto anyDouble = [&]() {
    switch (rng() % 5) {
      case 0:
        return 0.0;
      case 1:
        return 1.0;
      case 2:
        return double(int64_t(rng() % 2000) - 1000);
      default: {
        double v;
        do {
          const uint64_t b = rng();
          std::memcpy(&v, &b, 8);
        } while (!std::isfinite(v) || std::fpclassify(v) == FP_SUBNORMAL || std::fabs(v) > 1e100 ||
                 v == 0.0);
        return v;
      }
    }
  };
  std::vector<Value> values(4000);
  for (Value& v : values) {
    v.kind = int(rng() % 17);
    const int shift = int(rng() % 64);
    v.bits = rng() >> shift;  // small and large magnitudes alike
    for (double& d : v.d)
      d = anyDouble();
    if (v.kind == 11 && rng() % 2) v.d[1] = v.d[0] + 1e-300 * double(rng() % 3);
    const size_t n = rng() % 12;
    for (size_t i = 0; i < n; ++i)
      v.text.push_back(char16_t(1 + rng() % 126));
    v.raw.resize(rng() % 20);
    for (uint8_t& b : v.raw)
      b = uint8_t(rng());
  }
  auto write = [&](KvDwgStream& s) {
    for (const Value& v : values) {
      switch (v.kind) {
        case 0:
          s.writeBool(v.bits & 1);
          break;
        case 1:
          s.writeInt8(int8_t(v.bits));
          break;
        case 2:
          s.writeInt16(int16_t(v.bits));
          break;
        case 3:
          s.writeInt32(int32_t(v.bits));
          break;
        case 4:
          s.writeInt64(int64_t(v.bits));
          break;
        case 5:
          s.writeRawInt32(int32_t(v.bits));
          break;
        case 6:
          s.writeDouble(v.d[0]);
          break;
        case 7:
          s.writeHandleRef(uint8_t(v.bits & 15), KvDbHandle(v.bits >> 4));
          break;
        case 8:
          s.writePoint3d({v.d[0], v.d[1], v.d[2]});
          break;
        case 9:
          s.writePoint2d({v.d[0], v.d[1]});
          break;
        case 10:
          s.writeString(KvString(v.text));
          break;
        case 11:
          s.writeDoubleWithDefault(v.d[0], v.d[1]);
          break;
        case 12:
          s.writeLineEndpoints({v.d[0], v.d[1], v.d[2]}, {v.d[3], v.d[4], v.d[5]});
          break;
        case 13:
          s.writeBytes(v.raw.data(), uint32_t(v.raw.size()));
          break;
        case 14:
          s.writeThickness(v.d[0]);
          break;
        case 15:
          s.writeScale3d({v.d[0], v.d[1], v.d[2]});
          break;
        default:
          s.writeRawDouble(v.d[0]);
          break;
      }
    }
  };
  const Written w = writeWith(write);
  KvStaticRxObject<KvDwgStream> r;
  r.attachForRead(bitsOf(w.bytes, w.bits));
  for (size_t i = 0; i < values.size(); ++i) {
    const Value& v = values[i];
    SCOPED_TRACE(testing::Message() << "value " << i << " kind " << v.kind);
    switch (v.kind) {
      case 0:
        EXPECT_EQ(r.readBool(), bool(v.bits & 1));
        break;
      case 1:
        EXPECT_EQ(r.readInt8(), int8_t(v.bits));
        break;
      case 2:
        EXPECT_EQ(r.readInt16(), int16_t(v.bits));
        break;
      case 3:
        EXPECT_EQ(r.readInt32(), int32_t(v.bits));
        break;
      case 4:
        EXPECT_EQ(r.readInt64(), int64_t(v.bits));
        break;
      case 5:
        EXPECT_EQ(r.readRawInt32(), int32_t(v.bits));
        break;
      case 6:
        EXPECT_EQ(r.readDouble(), v.d[0]);
        break;
      case 7: {
        uint8_t code = 99;
        EXPECT_EQ(r.readHandleRef(code).value(), v.bits >> 4);
        EXPECT_EQ(code, v.bits & 15);
        break;
      }
      case 8: {
        const KvGePoint3d p = r.readPoint3d();
        EXPECT_EQ(p.x, v.d[0]);
        EXPECT_EQ(p.y, v.d[1]);
        EXPECT_EQ(p.z, v.d[2]);
        break;
      }
      case 9: {
        const KvGePoint2d p = r.readPoint2d();
        EXPECT_EQ(p.x, v.d[0]);
        EXPECT_EQ(p.y, v.d[1]);
        break;
      }
      case 10:
        EXPECT_EQ(r.readString(), KvString(v.text));
        break;
      case 11:
        EXPECT_EQ(r.readDoubleWithDefault(v.d[0]), v.d[1]);
        break;
      case 12: {
        KvGePoint3d a, b;
        r.readLineEndpoints(a, b);
        EXPECT_EQ(a.x, v.d[0]);
        EXPECT_EQ(a.y, v.d[1]);
        EXPECT_EQ(a.z, v.d[2]);
        EXPECT_EQ(b.x, v.d[3]);
        EXPECT_EQ(b.y, v.d[4]);
        EXPECT_EQ(b.z, v.d[5]);
        break;
      }
      case 13: {
        std::vector<uint8_t> back(v.raw.size());
        r.readBytes(back.data(), uint32_t(back.size()));
        EXPECT_EQ(back, v.raw);
        break;
      }
      case 14:
        EXPECT_EQ(r.readThickness(), std::fabs(v.d[0]) <= 1e-10 ? 0.0 : v.d[0]);
        break;
      case 15: {
        const KvGeScale3d s = r.readScale3d();
        EXPECT_EQ(s.sx, v.d[0]);
        EXPECT_EQ(s.sy, v.d[1]);
        EXPECT_EQ(s.sz, v.d[2]);
        break;
      }
      default:
        EXPECT_EQ(r.readRawDouble(), v.d[0]);
        break;
    }
  }
  EXPECT_EQ(r.bitPosition(), r.endOfData());
}

// The bytes a buffer grows by are zeroed, so all of them are resident: a large record (a block
// record's list of a million entities) held up to twice its size while it was written.
TEST(KvDwgStream, ALargeRecordsBufferGrowsLittlePastWhatItHolds) {
  std::vector<uint8_t> run(3 << 20);
  for (size_t k = 0; k < run.size(); ++k)
    run[k] = uint8_t(k * 7 + 1);
  const struct {
    const char* what;
    bool unaligned;
    uint32_t piece;
  } cases[] = {
      {"one unaligned run", true, uint32_t(run.size())},
      {"aligned pieces", false, 1000},
      {"unaligned pieces", true, 1000},
  };
  for (const auto& c : cases) {
    KvStaticRxObject<KvDwgStream> s;
    KvArray<uint8_t> a;
    s.attachForWrite(a);
    if (c.unaligned) s.writeB(true);
    size_t peak = 0;
    for (size_t at = 0; at < run.size(); at += c.piece) {
      s.writeBytes(run.data() + at, uint32_t(std::min<size_t>(c.piece, run.size() - at)));
      peak = std::max(peak, size_t(a.length()));
    }
    EXPECT_LE(peak, run.size() + run.size() / 4 + 64) << c.what;
    const uint64_t bits = s.bitPosition();
    s.finishWrite();
    ASSERT_EQ(bits, 8 * run.size() + (c.unaligned ? 1 : 0)) << c.what;
    // What went in comes back, shifted by the leading bit where there is one.
    const std::vector<uint8_t> bytes = bytesOf(a);
    const size_t probes[] = {0, 1, 4095, 1 << 20, run.size() - 1};
    for (size_t k : probes) {
      const uint8_t got = c.unaligned ? uint8_t(bytes[k] << 1 | bytes[k + 1] >> 7) : bytes[k];
      EXPECT_EQ(got, run[k]) << c.what << " byte " << k;
    }
  }
}

TEST(KvDwgStream, DoubleWithDefaultStoresOnlyTheBytesThatDiffer) {
  auto with = [](uint64_t pattern) {
    double v;
    std::memcpy(&v, &pattern, 8);
    return v;
  };
  const double base = with(0x4059123456789ABCull);
  const struct {
    double value;
    uint64_t bits;
  } cases[] = {
      {base, 2},
      {with(0x4059123400000001ull), 34},  // low four bytes differ
      {with(0x4059FFFF56789ABCull), 50},  // bits 32-47 differ
      {with(0x4159123456789ABCull), 66},  // top bits differ
  };
  for (const auto& c : cases) {
    const Written w = writeWith([&](KvDwgStream& s) { s.writeDoubleWithDefault(base, c.value); });
    EXPECT_EQ(w.bits, c.bits) << c.value;
    KvStaticRxObject<KvDwgStream> r;
    r.attachForRead(bitsOf(w.bytes, w.bits));
    EXPECT_EQ(r.readDoubleWithDefault(base), c.value);
  }
  // Line end points with both z at 0 leave the z values out.
  const Written flat = writeWith([](KvDwgStream& s) {
    s.writeLineEndpoints({1, 2, 0}, {1, 2, 0});
  });
  EXPECT_EQ(flat.bits, 1u + 64 + 2 + 64 + 2);
}

TEST(KvDwgStream, ReservedCodesAndShortDataRaiseImproperlyReadWithoutMoving) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    uint64_t bitCount;
    std::function<void(KvDwgStream&)> read;
  } cases[] = {
      {"BL code 3", {0xC0}, 8, [](KvDwgStream& s) { s.readInt32(); }},
      {"BD code 3", {0xC0}, 8, [](KvDwgStream& s) { s.readDouble(); }},
      {"bit at the end", {0xFF}, 0, [](KvDwgStream& s) { s.readBool(); }},
      {"RC short by one bit", {0xFF}, 7, [](KvDwgStream& s) { s.readUInt8(); }},
      {"BS code 0 without its RS", {0x00, 0x00}, 16, [](KvDwgStream& s) { s.readInt16(); }},
      {"BL code 0 without its RL", {0x00, 0, 0, 0}, 32, [](KvDwgStream& s) { s.readInt32(); }},
      {"BD code 0 without its RD",
       {0, 0, 0, 0, 0, 0, 0, 0},
       64,
       [](KvDwgStream& s) { s.readDouble(); }},
      {"BLL count 7 reads eight bytes",
       {0xE0, 0, 0, 0, 0, 0, 0, 0},
       64,
       [](KvDwgStream& s) { s.readInt64(); }},
      {"H count above 8",
       {0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       88,
       [](KvDwgStream& s) { s.readHandle(); }},
      {"H bytes missing", {0x02, 0x01}, 16, [](KvDwgStream& s) { s.readHandle(); }},
      {"T longer than the data", {0x40, 0xA0}, 16, [](KvDwgStream& s) { s.readString(); }},
      {"raw bytes",
       {1, 2, 3},
       24,
       [](KvDwgStream& s) {
         uint8_t b[4];
         s.readBytes(b, 4);
       }},
      {"point 3d short in z", {0xA8}, 5, [](KvDwgStream& s) { s.readPoint3d(); }},
      {"DD code 2 short", {0x80, 0, 0, 0}, 32, [](KvDwgStream& s) { s.readDoubleWithDefault(1); }},
  };
  for (const auto& c : cases) {
    for (uint64_t lead : {0, 3}) {
      // The same data behind a few leading bits, so that unaligned reads fail the same way.
      std::vector<uint8_t> shifted(c.bytes.size() + 1, 0);
      for (size_t i = 0; i < c.bytes.size(); ++i) {
        shifted[i] |= uint8_t(c.bytes[i] >> lead);
        shifted[i + 1] |= uint8_t(c.bytes[i] << (8 - lead));
      }
      for (const bool spare : {false, true}) {
        const KvBitData bits = bitsOf(lead ? shifted : c.bytes, lead + c.bitCount);
        KvStaticRxObject<KvDwgStream> s;
        s.attachForRead(spare ? withSetBitsInSpareCapacity(bits) : bits);
        if (lead) s.seek(int64_t(lead), KvDb::kSeekFromStart);
        EXPECT_EQ(errorRaisedBy([&] { c.read(s); }), eDwgObjectImproperlyRead)
            << c.what << " after " << lead << (spare ? ", set bits in spare capacity" : "");
        EXPECT_EQ(s.bitPosition(), lead) << c.what;
      }
    }
  }
}

TEST(KvDwgStream, NonFiniteAndSubnormalRawDoublesReadAsZero) {
  const double values[] = {
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()};
  for (double v : values) {
    const Written w = writeWith([&](KvDwgStream& s) {
      s.writeRawDouble(v);
      s.writeDouble(v);
    });
    KvStaticRxObject<KvDwgStream> r;
    r.attachForRead(bitsOf(w.bytes, w.bits));
    EXPECT_EQ(r.readRawDouble(), 0.0) << v;
    EXPECT_EQ(r.readDouble(), 0.0) << v;
  }
}

TEST(KvDwgStream, CoordinatesOfPointsAndVectorsAreClamped) {
  const Written w = writeWith([](KvDwgStream& s) {
    s.writePoint3d({1e120, -1e120, 5});
    s.writePoint2d({1e101, -1e300});
    s.writeVector3d({-1e200, 1e100, 1e120});
    s.writeScale3d({1e120, 1, 1});
  });
  KvStaticRxObject<KvDwgStream> r;
  r.attachForRead(bitsOf(w.bytes, w.bits));
  const KvGePoint3d p = r.readPoint3d();
  EXPECT_EQ(p.x, 1e100);
  EXPECT_EQ(p.y, -1e100);
  EXPECT_EQ(p.z, 5);
  const KvGePoint2d q = r.readPoint2d();
  EXPECT_EQ(q.x, 1e100);
  EXPECT_EQ(q.y, -1e100);
  const KvGeVector3d v = r.readVector3d();
  EXPECT_EQ(v.x, -1e100);
  EXPECT_EQ(v.y, 1e100);
  EXPECT_EQ(v.z, 1e100);
  EXPECT_EQ(r.readScale3d().sx, 1e120);
}

TEST(KvDwgStream, NormalsAlongTheZAxisBecomeUnitVectors) {
  const struct {
    KvGeVector3d in, out;
  } cases[] = {{{0, 0, 0}, {0, 0, -1}},
               {{0, 0, 2}, {0, 0, 1}},
               {{0, 0, -0.5}, {0, 0, -1}},
               {{0.1, 0, 2}, {0.1, 0, 2}},
               {{0, 1e-300, 3}, {0, 1e-300, 3}}};
  for (const auto& c : cases) {
    for (KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1021}) {
      KvArray<uint8_t> a;
      VersionedStream s(version);
      s.attachForWrite(a);
      kvdbDwgWriteNormal(s, c.in);
      s.writeExtrusion(c.in);
      const uint64_t bits = s.bitPosition();
      s.seek(0, KvDb::kSeekFromStart);
      // Written as the normal it reads back as, so the stored z is exact.
      for (const KvGeVector3d& back : {kvdbDwgReadNormal(s), s.readExtrusion()}) {
        EXPECT_EQ(back.x, c.out.x);
        EXPECT_EQ(back.y, c.out.y);
        EXPECT_EQ(back.z, c.out.z) << c.in.z << " at " << version;
      }
      EXPECT_EQ(s.bitPosition(), bits);
    }
  }
}

TEST(KvDwgStream, ThicknessAndExtrusionDependOnTheVersion) {
  const struct {
    KvDb::DwgVersion version;
    double thickness;
    uint64_t thicknessBits;
    double readBack;
    KvGeVector3d extrusion;
    uint64_t extrusionBits;
  } cases[] = {
      {KvDb::kDwgAC1021, 1e-11, 1, 0.0, {0, 0, 1}, 1},
      {KvDb::kDwgAC1021, -1e-10, 1, 0.0, {0, 0, -1}, 1 + 2 + 2 + 66},
      {KvDb::kDwgAC1021, 2.5, 1 + 66, 2.5, {0.5, 0, 1}, 1 + 66 + 2 + 2},
      {KvDb::kDwgAC1014, 1e-11, 66, 1e-11, {0, 0, 1}, 2 + 2 + 2},
      {KvDb::kDwgAC1014, 0.0, 2, 0.0, {0, 0, -1}, 2 + 2 + 66},
  };
  for (const auto& c : cases) {
    KvArray<uint8_t> a;
    VersionedStream s(c.version);
    s.attachForWrite(a);
    s.writeThickness(c.thickness);
    EXPECT_EQ(s.bitPosition(), c.thicknessBits) << c.thickness << " at " << c.version;
    s.writeExtrusion(c.extrusion);
    EXPECT_EQ(s.bitPosition(), c.thicknessBits + c.extrusionBits) << c.version;
    s.seek(0, KvDb::kSeekFromStart);
    EXPECT_EQ(s.readThickness(), c.readBack);
    const KvGeVector3d e = s.readExtrusion();
    EXPECT_EQ(e.x, c.extrusion.x);
    EXPECT_EQ(e.z, c.extrusion.z);
  }
}

TEST(KvDwgStream, SeekStaysWithinTheData) {
  const Written w = writeWith([](KvDwgStream& s) {
    for (int i = 0; i < 5; ++i)
      s.writeUInt8(uint8_t(i));
  });
  KvStaticRxObject<KvDwgStream> s;
  s.attachArrayForRead(w.array);
  ASSERT_EQ(s.endOfData(), 40u);
  const struct {
    int64_t offset;
    KvDb::FilerSeekOrigin origin;
    int64_t expected;  // -1: eOutOfRange
  } cases[] = {{0, KvDb::kSeekFromStart, 0},
               {40, KvDb::kSeekFromStart, 40},
               {41, KvDb::kSeekFromStart, -1},
               {-1, KvDb::kSeekFromStart, -1},
               {-8, KvDb::kSeekFromEnd, 32},
               {1, KvDb::kSeekFromEnd, -1},
               {-41, KvDb::kSeekFromEnd, -1},
               {std::numeric_limits<int64_t>::max(), KvDb::kSeekFromEnd, -1}};
  for (const auto& c : cases) {
    s.seek(8, KvDb::kSeekFromStart);
    if (c.expected < 0) {
      EXPECT_EQ(errorRaisedBy([&] { s.seek(c.offset, c.origin); }), eOutOfRange) << c.offset;
      EXPECT_EQ(s.tell(), 8);
    } else {
      s.seek(c.offset, c.origin);
      EXPECT_EQ(s.tell(), c.expected);
    }
  }
  s.seek(16, KvDb::kSeekFromStart);
  s.seek(-8, KvDb::kSeekFromCurrent);
  EXPECT_EQ(s.readUInt8(), 1);
}

TEST(KvDwgStream, WritesChangeOnlyTheBitsTheyStore) {
  KvArray<uint8_t> a;
  KvStaticRxObject<KvDwgStream> s;
  s.attachForWrite(a);
  for (int i = 0; i < 4; ++i)
    s.writeUInt8(0xFF);
  s.seek(5, KvDb::kSeekFromStart);
  s.writeRawInt32(0);  // bits 5 to 36
  s.seek(0, KvDb::kSeekFromEnd);
  EXPECT_EQ(s.bitPosition(), 37u);
  s.finishWrite();
  EXPECT_EQ(bytesOf(a), (std::vector<uint8_t>{0xF8, 0x00, 0x00, 0x00, 0x00}));
}

// A buffer written again after a longer write keeps its bytes; the bits after the last one
// written this time are padding and come out clear, whatever the earlier write left there.
TEST(KvDwgStream, FinishingClearsTheBitsAfterTheLastOneWritten) {
  const struct {
    int bits;
    std::vector<uint8_t> expected;
  } cases[] = {{3, {0xA0}}, {8, {0xAA}}, {11, {0xAA, 0xA0}}, {15, {0xAA, 0xAA}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    KvArray<uint8_t> a;
    KvStaticRxObject<KvDwgStream> s;
    s.attachForWrite(a);
    for (int i = 0; i < 4; ++i)
      s.writeUInt8(0xFF);
    s.finishWrite();
    s.attachForWrite(a);
    for (int i = 0; i < c.bits; ++i)
      s.writeBool(i % 2 == 0);
    s.finishWrite();
    EXPECT_EQ(bytesOf(a), c.expected);
  }
}

TEST(KvDwgStream, BitRunsRoundTripWithTheirPartialLastByte) {
  for (uint64_t lead : {0, 5}) {
    const KvBitData in = bitsOf({0xA5, 0xB7}, 13);
    KvArray<uint8_t> a;
    KvStaticRxObject<KvDwgStream> s;
    s.attachForWrite(a);
    for (uint64_t i = 0; i < lead; ++i)
      s.writeBool(true);
    EXPECT_EQ(s.writeBits(in), 13u);
    s.seek(int64_t(lead), KvDb::kSeekFromStart);
    KvBitData out;
    EXPECT_EQ(s.readRemainingBits(out), 13u);
    EXPECT_EQ(out.bitCount, 13u);
    EXPECT_EQ(bytesOf(out.bytes), (std::vector<uint8_t>{0xA5, 0xB0})) << lead;
  }
  KvStaticRxObject<KvDwgStream> s;
  KvArray<uint8_t> a;
  s.attachForWrite(a);
  EXPECT_EQ(errorRaisedBy([&] { s.writeBits(bitsOf({1}, 9)); }), eInvalidInput);
}

// Bytes read at every bit offset, in runs that end on the data's last bit, where the stored
// bytes hold nothing after the run.
TEST(KvDwgStream, UnalignedByteRunsReadToTheLastBit) {
  for (uint32_t count = 1; count <= 17; ++count) {
    std::vector<uint8_t> want(count);
    for (uint32_t i = 0; i < count; ++i)
      want[i] = uint8_t(0x3B * i + 0xC5);
    for (unsigned lead = 1; lead < 8; ++lead) {
      SCOPED_TRACE(testing::Message() << count << " bytes after " << lead << " bits");
      // The lead bits are ones; storage ends with the byte that holds the run's last bits.
      std::vector<uint8_t> stored(count + 1, 0);
      stored[0] = uint8_t(0xFF << (8 - lead));
      for (uint32_t i = 0; i < count; ++i) {
        stored[i] |= uint8_t(want[i] >> lead);
        stored[i + 1] |= uint8_t(want[i] << (8 - lead));
      }
      KvStaticRxObject<KvDwgStream> r;
      r.attachForRead(bitsOf(stored, lead + 8 * uint64_t(count)));
      for (unsigned i = 0; i < lead; ++i)
        EXPECT_TRUE(r.readBool());
      std::vector<uint8_t> got(count);
      r.readBytes(got.data(), count);
      EXPECT_EQ(got, want);
      EXPECT_EQ(errorRaisedBy([&] { r.readBool(); }), eDwgObjectImproperlyRead);
    }
  }
}

TEST(KvDwgStream, TextEndingInZeroDropsIt) {
  const Written w = writeWith([](KvDwgStream& s) {
    s.writeBool(true);  // unaligned text takes the copying path
    s.writeInt16(3);
    s.writeBytes("ab\0", 3);
    s.writeInt16(0);
    s.writeInt16(2);
    s.writeBytes("a\0", 2);
  });
  KvStaticRxObject<KvDwgStream> r;
  r.attachForRead(bitsOf(w.bytes, w.bits));
  r.readBool();
  EXPECT_EQ(r.readString(), KvString(u"ab"));
  EXPECT_EQ(r.readString(), KvString(u""));
  EXPECT_EQ(r.readString(), KvString(u"a"));
}

TEST(KvDwgStream, WideTextOfTheLaterStreamRoundTrips) {
  const KvString texts[] = {KvString(u""), KvString(u"x"), KvString(u"\u00e9\u4e2d\U0001F600")};
  const Written w = writeWith<KvStaticRxObject<KvDwgR21Stream>>([&](KvDwgStream& s) {
    for (const KvString& t : texts)
      s.writeString(t);
  });
  // Count BS then two bytes per unit: "x" is 10 + 16 bits.
  KvStaticRxObject<KvDwgR21Stream> r;
  r.attachForRead(bitsOf(w.bytes, w.bits));
  for (const KvString& t : texts)
    EXPECT_EQ(r.readString(), t);
  EXPECT_EQ(w.bits, 2u + (10 + 16) + (10 + 16 * 4));
}

// The handles of a record close its data: a handle read there takes its bytes alone, whether
// the array ends with it or holds bytes after the end of data.
TEST(KvDwgStream, AHandleClosingTheDataTakesNoBitAfterIt) {
  const uint64_t values[] = {0,        0x5A,           0x1234,           0xABCDEF,
                             0x1020304050, 0xFEDCBA9876, 0x0102030405A6B7, 0xF1E2D3C4B5A69788};
  for (const uint64_t value : values) {
    for (unsigned lead = 0; lead < 8; ++lead) {
      const Written w = writeWith([&](KvDwgStream& s) {
        for (unsigned k = 0; k < lead; ++k)
          s.writeB(k % 2 == 0);
        s.writeHandleRef(7, KvDbHandle(value));
      });
      for (const size_t after : {size_t(0), size_t(3), size_t(12)}) {
        SCOPED_TRACE(testing::Message() << std::hex << value << std::dec << " after " << lead
                                        << " bits, " << after << " bytes follow");
        // Every bit after the handle is set, in its last byte, in the bytes that follow and in
        // the array's spare capacity.
        std::vector<uint8_t> bytes = w.bytes;
        if (const unsigned used = unsigned(w.bits % 8)) bytes.back() |= uint8_t(0xFF >> used);
        bytes.insert(bytes.end(), after, 0xFF);
        KvStaticRxObject<KvDwgStream> r;
        r.attachForRead(withSetBitsInSpareCapacity(bitsOf(bytes, w.bits)));
        r.seek(int64_t(lead), KvDb::kSeekFromStart);
        uint8_t code = 0;
        EXPECT_EQ(r.readHandleRef(code).value(), value);
        EXPECT_EQ(code, 7);
        EXPECT_EQ(r.bitPosition(), w.bits);
      }
    }
  }
}

TEST(KvDwgStream, EndOfDataFollowsTheArray) {
  const Written w = writeWith([](KvDwgStream& s) { s.writeRawInt32(-1); });
  KvStaticRxObject<KvDwgStream> s;
  // A count beyond the bytes is cut to them.
  KvBitData bits{w.array, 1000};
  s.attachForRead(bits);
  EXPECT_EQ(s.endOfData(), 32u);
  s.seek(20, KvDb::kSeekFromStart);
  EXPECT_EQ(s.trySetEndOfData(33), 32u);
  EXPECT_EQ(s.endOfData(), 32u);
  EXPECT_EQ(s.trySetEndOfData(10), 32u);
  EXPECT_EQ(s.endOfData(), 10u);
  EXPECT_EQ(s.tell(), 10);
  EXPECT_EQ(s.trySetEndOfData(32), 32u);
  EXPECT_EQ(s.endOfData(), 32u);
}

TEST(KvDwgStream, WritingGrowsTheArrayAndFinishingTrimsIt) {
  KvArray<uint8_t> a;
  KvStaticRxObject<KvDwgStream> s;
  s.attachForWrite(a);
  EXPECT_EQ(a.length(), 4096);
  EXPECT_EQ(a.growLength(), -100);
  std::vector<uint8_t> expected;
  s.writeBool(true);
  for (int i = 0; i < 10000; ++i)
    s.writeUInt8(uint8_t(i * 7));
  EXPECT_EQ(s.bitPosition(), 80001u);
  s.finishWrite();
  EXPECT_EQ(a.length(), 10001);
  EXPECT_EQ(a[0], 0x80);
  EXPECT_EQ(a[10000], uint8_t((9999 * 7) << 7));
  // A finished stream is detached: it neither reads nor writes.
  EXPECT_EQ(errorRaisedBy([&] { s.readBool(); }), eDwgObjectImproperlyRead);
  EXPECT_EQ(errorRaisedBy([&] { s.writeBool(true); }), eInvalidFiler);
}

TEST(KvDwgStream, CopyStreamAnswersTheBaseOperations) {
  KvStaticRxObject<KvDwgStream> s;
  EXPECT_EQ(s.filerKind(), KvDb::kCopyFiler);
  int32_t maintenance = 0;
  EXPECT_EQ(s.dwgVersion(&maintenance), 33);
  EXPECT_EQ(maintenance, 55);
  EXPECT_EQ(s.controller(), nullptr);
  EXPECT_EQ(s.database(), nullptr);
  EXPECT_TRUE(s.isDwgFiler());
  EXPECT_FALSE(s.usesSplitStreams());
  EXPECT_EQ(errorRaisedBy([&] { s.status(); }), eNotApplicable);
  EXPECT_EQ(errorRaisedBy([&] { s.clearStatus(); }), eNotApplicable);
  EXPECT_EQ(errorRaisedBy([&] { s.setController(nullptr); }), eNotApplicable);
  KvArray<uint8_t> readOnly{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  s.attachArrayForRead(readOnly);
  EXPECT_EQ(errorRaisedBy([&] { s.writeBool(true); }), eInvalidFiler);
  EXPECT_EQ(errorRaisedBy([&] { s.writeBytes("x", 1); }), eInvalidFiler);
  EXPECT_EQ(readOnly[0], 1);
  EXPECT_EQ(errorRaisedBy([&] { s.writeHandleRef(16, 1); }), eInvalidInput);
}

}  // namespace kvdwgstreamtest
