// The object streams of 2007 and later records: texts in a string part that closes the data,
// its length words and presence bit, the end of data of 2010 records and their object types.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KvDwgR21FileSplitStream.h"
#include "KvDwgTestDatabase.h"
#include "KvError.h"

namespace kvdwgr21splitstreamtest {

namespace {

KvResult errorOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

std::vector<uint8_t> bytesOf(const KvArray<uint8_t>& a) {
  return std::vector<uint8_t>(a.data(), a.data() + a.length());
}

KvString textOfUnits(int32_t units) {
  std::u16string t;
  for (int32_t k = 0; k < units; ++k)
    t.push_back(char16_t(u'a' + k % 26));
  return KvString(std::u16string_view(t));
}

class R21SplitStream : public KvDwgDatabaseTest {
 protected:
  void SetUp() override {
    KvDwgDatabaseTest::SetUp();
    for (uint64_t handle = 0x40; handle <= 0x44; ++handle)
      add(handle);
  }
  KvDbObjectId id(uint64_t handle) const {
    return database->getObjectIdByHandle(KvDbHandle(handle));
  }

  // A record as the writers of the version assemble it: the type, the 2007 end-of-data raw
  // long, the own handle, then fields with texts and references.
  struct Written {
    KvArray<uint8_t> bytes;
    uint64_t dataEnd = 0;
  };
  Written writeRecord(KvDb::DwgVersion version, uint16_t type, bool withTexts) {
    controller->setVersion(version, 0);
    Written w;
    KvArray<uint8_t> handles, strings;
    KvStaticRxObject<KvDwgR24FileSplitStream> r24;
    KvStaticRxObject<KvDwgR21FileSplitStream> r21;
    KvDwgR21FileSplitStream& out = version > KvDb::kDwgAC1021 ? static_cast<KvDwgR21FileSplitStream&>(r24) : r21;
    out.setController(controller.get());
    out.openSplitForWrite(w.bytes, handles, strings);
    out.setCurrentObject(id(0x42));
    out.writeObjectType(type);
    if (version <= KvDb::kDwgAC1021) out.beginSizePlaceholder();
    out.writeHandle(KvDbHandle(0x42));
    out.writeInt32(70000);
    if (withTexts) out.writeString(KvString(u"R\u00e4ume \u4e2d"));
    out.writeHardOwnerRef(id(0x43));
    out.writeDouble(2.5);
    if (withTexts) out.writeString(KvString());
    out.writeSoftPointerRef(id(0x41));
    if (withTexts) out.writeString(KvString(u"zwei"));
    out.writeInt16(-3);
    out.finishWrite();
    w.dataEnd = out.writtenDataEnd();
    return w;
  }
  // Reads the record back field by field; the stream must end each part exactly.
  void readRecord(KvDb::DwgVersion version, const Written& w, uint16_t type, bool withTexts) {
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgR24FileSplitStream> r24;
    KvStaticRxObject<KvDwgR21FileSplitStream> r21;
    KvDwgR21FileSplitStream& in = version > KvDb::kDwgAC1021 ? static_cast<KvDwgR21FileSplitStream&>(r24) : r21;
    in.setController(controller.get());
    readRecordWith(in, version, w.bytes, w.dataEnd, type, withTexts);
  }
  // The same through a stream of the caller's, which may have read other records before.
  void readRecordWith(KvDwgR21FileSplitStream& in, KvDb::DwgVersion version,
                      const KvArray<uint8_t>& bytes, uint64_t dataEnd, uint16_t type,
                      bool withTexts) {
    in.openObjectForRead(bytes, uint64_t(bytes.length()) * 8);
    if (version > KvDb::kDwgAC1021)
      static_cast<KvDwgR24FileSplitStream&>(in).setRecordEndOfData(dataEnd);
    EXPECT_EQ(in.readObjectType(), type);
    in.seekHandleStream();
    EXPECT_EQ(in.endOfData() + (withTexts ? 0 : 1) <= dataEnd, true);
    EXPECT_EQ(in.readHandle().value(), 0x42u);
    in.setCurrentObject(id(0x42));
    EXPECT_EQ(in.readInt32(), 70000);
    if (withTexts) {
      EXPECT_EQ(in.readString(), KvString(u"R\u00e4ume \u4e2d"));
    }
    KvDbObjectId owned, pointed;
    in.readHardOwnerRef(owned);
    EXPECT_EQ(owned, id(0x43));
    EXPECT_EQ(in.readDouble(), 2.5);
    if (withTexts) {
      EXPECT_EQ(in.readString(), KvString());
    }
    in.readSoftPointerRef(pointed);
    EXPECT_EQ(pointed, id(0x41));
    if (withTexts) {
      EXPECT_EQ(in.readString(), KvString(u"zwei"));
    }
    EXPECT_EQ(in.readInt16(), -3);
    EXPECT_EQ(in.bitPosition(), in.endOfData());
    EXPECT_TRUE(in.stringsFullyRead());
    EXPECT_LT(in.handleBitsLeft(), 8u);
  }
};

TEST_F(R21SplitStream, RoundTripsRecordsOfEveryVersionAndTypeRange) {
  const KvDb::DwgVersion versions[] = {KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1027,
                                       KvDb::kDwgAC1032};
  const uint16_t types[] = {1, 0x22, 495, 496, 500, 751, 752, 0x1234};
  for (KvDb::DwgVersion version : versions) {
    for (uint16_t type : types) {
      for (bool texts : {true, false}) {
        SCOPED_TRACE(testing::Message() << "version " << int(version) << " type " << type
                                        << (texts ? " with texts" : " without texts"));
        const Written w = writeRecord(version, type, texts);
        readRecord(version, w, type, texts);
      }
    }
  }
}

// One stream reads record after record, as the loader's does. The handle and string parts read
// the bytes the stream holds, with no share of their own, so each record is shared once by the
// stream; and a part never reads the record before.
TEST_F(R21SplitStream, ARecordsPartsReadItsBytesThroughTheStreamsOneShare) {
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(testing::Message() << "version " << int(version));
    Written first = writeRecord(version, 0x22, true);
    const Written second = writeRecord(version, 500, false);
    controller->setVersion(version, 0);
    KvStaticRxObject<KvDwgR24FileSplitStream> r24;
    KvStaticRxObject<KvDwgR21FileSplitStream> r21;
    KvDwgR21FileSplitStream& in =
        version > KvDb::kDwgAC1021 ? static_cast<KvDwgR21FileSplitStream&>(r24) : r21;
    in.setController(controller.get());
    {
      const KvArray<uint8_t> bytes = first.bytes;
      first.bytes = KvArray<uint8_t>();
      in.openObjectForRead(bytes, uint64_t(bytes.length()) * 8);
      EXPECT_EQ(bytes.bufferReferenceCount(), 2);
    }
    // The caller's copy is gone: the stream's share alone keeps the first record.
    if (version > KvDb::kDwgAC1021) r24.setRecordEndOfData(first.dataEnd);
    EXPECT_EQ(in.readObjectType(), 0x22);
    in.seekHandleStream();
    EXPECT_EQ(in.readHandle().value(), 0x42u);
    in.setCurrentObject(id(0x42));
    EXPECT_EQ(in.readInt32(), 70000);
    EXPECT_EQ(in.readString(), KvString(u"R\u00e4ume \u4e2d"));
    KvDbObjectId owned;
    in.readHardOwnerRef(owned);
    EXPECT_EQ(owned, id(0x43));
    // The next record replaces it in every part.
    readRecordWith(in, version, second.bytes, second.dataEnd, 500, false);
    EXPECT_EQ(second.bytes.bufferReferenceCount(), 2);
  }
}

TEST_F(R21SplitStream, RecordWithoutTextsEndsItsDataWithOneZeroBit) {
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
    const Written w = writeRecord(version, 0x22, false);
    const uint64_t bit = w.dataEnd - 1;
    EXPECT_EQ((w.bytes[int32_t(bit / 8)] >> (7 - bit % 8)) & 1, 0) << int(version);
  }
}

TEST_F(R21SplitStream, WritesTheObjectTypeOf2010RecordsInItsOwnForm) {
  struct Case {
    uint16_t type;
    std::vector<uint8_t> bits;  // the leading bits, first bit first
  };
  const Case cases[] = {
      {0x22, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0}},
      {500, {0, 1, 0, 0, 0, 0, 0, 1, 0, 0}},
      {751, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      // 752 = 0x02F0, low byte first.
      {752, {1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
  };
  controller->setVersion(KvDb::kDwgAC1024, 0);
  for (const Case& c : cases) {
    KvArray<uint8_t> bytes;
    KvStaticRxObject<KvDwgR24FileSplitStream> out;
    out.setController(controller.get());
    out.openObjectForWrite(bytes);
    out.writeObjectType(c.type);
    out.finishWrite();
    for (size_t k = 0; k < c.bits.size(); ++k)
      EXPECT_EQ((bytes[int32_t(k / 8)] >> (7 - k % 8)) & 1, c.bits[k])
          << "type " << c.type << " bit " << k;
  }
}

// Hand-laid records: a string part of one text, then the given length words and the presence
// bit; the writer must lay out the same bits and the reader find the text.
TEST_F(R21SplitStream, ReadsAndWritesTheShortAndLongLengthWords) {
  struct Case {
    KvDb::DwgVersion version;
    int32_t units;
  };
  // 2046 units take 32754 bits (one length word), 2047 take 32770 (two words).
  const Case cases[] = {{KvDb::kDwgAC1021, 3},    {KvDb::kDwgAC1021, 2047},
                        {KvDb::kDwgAC1024, 2046}, {KvDb::kDwgAC1032, 2047},
                        {KvDb::kDwgAC1032, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << int(c.version) << " units " << c.units);
    controller->setVersion(c.version, 0);
    const KvString text = textOfUnits(c.units);
    // A bit short of the count (10 bits below 256, else 18) and the units.
    const uint64_t length = (c.units < 256 ? 10 : 18) + 16 * uint64_t(c.units);
    // By hand.
    KvArray<uint8_t> hand;
    {
      KvDwgTestStream s;
      s.attachForWrite(hand);
      if (c.version <= KvDb::kDwgAC1021) s.writeRL(0);
      s.writeRC(0x5A);
      KvStaticRxObject<KvDwgR21Stream> t;
      KvArray<uint8_t> tb;
      t.attachForWrite(tb);
      t.writeString(text);
      t.finishWrite();
      KvBitData bits;
      bits.bytes = tb;
      bits.bitCount = length;
      s.writeBits(bits);
      if (length >> 15) {
        s.writeRS(uint16_t(length >> 15));
        s.writeRS(uint16_t(0x8000 | (length & 0x7FFF)));
      } else {
        s.writeRS(uint16_t(length));
      }
      s.writeB(true);
      const uint64_t end = s.bitPosition();
      s.writeHandleRef(5, KvDbHandle(0x41));
      if (c.version <= KvDb::kDwgAC1021) {
        s.seek(0, KvDb::kSeekFromStart);
        s.writeRL(uint32_t(end));
        s.seek(int64_t(end) + 16, KvDb::kSeekFromStart);
      }
      s.finishWrite();
    }
    // By the writer.
    KvArray<uint8_t> written, handles, strings;
    {
      KvStaticRxObject<KvDwgR24FileSplitStream> out;
      out.setController(controller.get());
      out.openSplitForWrite(written, handles, strings);
      if (c.version <= KvDb::kDwgAC1021) out.beginSizePlaceholder();
      out.writeRC(0x5A);
      out.writeString(text);
      out.writeHardPointerRef(id(0x41));
      out.finishWrite();
    }
    ASSERT_EQ(written.length(), hand.length());
    EXPECT_EQ(std::memcmp(written.data(), hand.data(), size_t(hand.length())), 0);
    // Read back.
    KvStaticRxObject<KvDwgR24FileSplitStream> r24;
    KvStaticRxObject<KvDwgR21FileSplitStream> r21;
    KvDwgR21FileSplitStream& in = c.version > KvDb::kDwgAC1021 ? static_cast<KvDwgR21FileSplitStream&>(r24) : r21;
    in.setController(controller.get());
    in.openObjectForRead(hand, uint64_t(hand.length()) * 8);
    if (c.version > KvDb::kDwgAC1021)
      r24.setRecordEndOfData(8 + length + 16 * ((length >> 15) ? 2 : 1) + 1);
    in.seekHandleStream();
    EXPECT_EQ(in.readRC(), 0x5A);
    EXPECT_EQ(in.readString(), text);
    KvDbObjectId pointed;
    in.readHardPointerRef(pointed);
    EXPECT_EQ(pointed, id(0x41));
    EXPECT_EQ(in.bitPosition(), in.endOfData());
  }
}

TEST_F(R21SplitStream, RefusesLengthsThatDoNotFitTheRecord) {
  struct Case {
    const char* what;
    KvDb::DwgVersion version;
    std::vector<uint16_t> words;  // nearest the presence bit first
    uint64_t dataEnd;             // in bits; 0: where the words and the presence bit end
    KvResult expected;
  };
  const Case cases[] = {
      {"longer than what precedes", KvDb::kDwgAC1024, {0x0100}, 0, eDwgObjectImproperlyRead},
      {"second word beyond the start", KvDb::kDwgAC1021, {0x8001}, 0, eDwgObjectImproperlyRead},
      {"end of data beyond the record", KvDb::kDwgAC1024, {0x0001}, 4096,
       eDwgObjectImproperlyRead},
      {"beyond the 2018 limit", KvDb::kDwgAC1032, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0,
       eDataTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    controller->setVersion(c.version, 0);
    KvArray<uint8_t> bytes;
    KvDwgTestStream s;
    s.attachForWrite(bytes);
    if (c.version <= KvDb::kDwgAC1021) s.writeRL(0);
    s.writeRC(0x11);
    for (size_t k = c.words.size(); k-- > 0;)
      s.writeRS(c.words[k]);
    s.writeB(true);
    const uint64_t end = c.dataEnd ? c.dataEnd : s.bitPosition();
    if (c.version <= KvDb::kDwgAC1021) {
      const uint64_t at = s.bitPosition();
      s.seek(0, KvDb::kSeekFromStart);
      s.writeRL(uint32_t(end));
      s.seek(int64_t(at), KvDb::kSeekFromStart);
    }
    s.finishWrite();
    KvStaticRxObject<KvDwgR24FileSplitStream> r24;
    KvStaticRxObject<KvDwgR21FileSplitStream> r21;
    KvDwgR21FileSplitStream& in = c.version > KvDb::kDwgAC1021 ? static_cast<KvDwgR21FileSplitStream&>(r24) : r21;
    in.setController(controller.get());
    in.openObjectForRead(bytes, uint64_t(bytes.length()) * 8);
    if (c.version > KvDb::kDwgAC1021) r24.setRecordEndOfData(end);
    EXPECT_EQ(errorOf([&] { in.seekHandleStream(); }), c.expected);
  }
}

// A record's string part kept apart (as proxies keep it) and joined again: the bits a record's
// writer lays down, and back.
TEST_F(R21SplitStream, SplitsAndJoinsTheStringPartAsRecordsLayItDown) {
  const struct {
    KvDb::DwgVersion version;
    int32_t units;  // -1: no texts
  } cases[] = {{KvDb::kDwgAC1024, -1},
               {KvDb::kDwgAC1024, 3},
               {KvDb::kDwgAC1032, 2047},
               {KvDb::kDwgAC1021, 2047}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << int(c.version) << " units " << c.units);
    controller->setVersion(c.version, 0);
    // The writer's record: five bits of data, the texts.
    KvArray<uint8_t> written, handles, texts;
    KvStaticRxObject<KvDwgR24FileSplitStream> out;
    out.setController(controller.get());
    out.openSplitForWrite(written, handles, texts);
    out.write3B(5);
    out.writeBB(2);
    if (c.units >= 0) out.writeString(textOfUnits(c.units));
    out.finishWrite();
    // The same data and texts apart.
    KvBitData data;
    KvDwgTestStream d;
    d.attachForWrite(data.bytes);
    d.write3B(5);
    d.writeBB(2);
    data.bitCount = d.bitPosition();
    d.finishWrite();
    KvBitData strings;
    KvStaticRxObject<KvDwgR21Stream> t;
    t.attachForWrite(strings.bytes);
    if (c.units >= 0) t.writeString(textOfUnits(c.units));
    strings.bitCount = t.bitPosition();
    t.finishWrite();

    KvBitData joined = data;
    kvdbJoinStringPart(joined, strings, c.version);
    EXPECT_EQ(joined.bitCount, out.writtenDataEnd());
    ASSERT_EQ(joined.bytes.length(), written.length());
    EXPECT_EQ(std::memcmp(joined.bytes.data(), written.data(), size_t(written.length())), 0);
    const KvBitData split = kvdbSplitStringPart(joined, c.version);
    EXPECT_EQ(joined.bitCount, data.bitCount);
    EXPECT_EQ(joined.bytes, data.bytes);
    EXPECT_EQ(split.bitCount, strings.bitCount);
    EXPECT_EQ(split.bytes, strings.bytes);
  }
  // Bits that hold no string part of theirs.
  KvBitData none;
  EXPECT_EQ(errorOf([&] { kvdbSplitStringPart(none, KvDb::kDwgAC1024); }),
            eDwgObjectImproperlyRead);
  KvBitData tooLong;
  tooLong.bytes.pushBack(uint8_t(0x01));  // length word 0x8001: a word before it, yet none fits
  tooLong.bytes.pushBack(uint8_t(0x80));
  tooLong.bytes.pushBack(uint8_t(0x80));
  tooLong.bitCount = 17;
  EXPECT_EQ(errorOf([&] { kvdbSplitStringPart(tooLong, KvDb::kDwgAC1024); }),
            eDwgObjectImproperlyRead);
}

// A writer keeps one stream and its data, handle and string buffers for all its records: a
// short record after a long one must come out as it does from fresh buffers, nothing of the
// long one's handles or texts left in it.
TEST_F(R21SplitStream, RecordAfterALongerOneInTheSameBuffersIsWrittenAsFromFreshOnes) {
  struct Shape {
    int references;
    int texts;
    int32_t textUnits;
  };
  const auto write = [&](KvDwgR21FileSplitStream& out, KvArray<uint8_t>& data,
                         KvArray<uint8_t>& handles, KvArray<uint8_t>& strings, const Shape& shape,
                         bool placeholder) {
    out.setController(controller.get());
    out.openSplitForWrite(data, handles, strings);
    out.setCurrentObject(id(0x42));
    out.writeObjectType(0x22);
    if (placeholder) out.beginSizePlaceholder();
    out.writeHandle(KvDbHandle(0x42));
    for (int k = 0; k < shape.references; ++k) {
      out.writeBool(k % 2 == 0);
      out.writeHardPointerRef(id(0x40 + uint64_t(k % 5)));
    }
    for (int k = 0; k < shape.texts; ++k)
      out.writeString(textOfUnits(shape.textUnits));
    out.writeInt16(-3);
    out.finishWrite();
    return out.writtenDataEnd();
  };
  const Shape longRecord{40, 3, 300};
  const Shape shortRecords[] = {{1, 1, 2}, {0, 0, 0}, {3, 0, 0}, {0, 2, 1}};
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1021, KvDb::kDwgAC1024, KvDb::kDwgAC1032}) {
    controller->setVersion(version, 0);
    const bool placeholder = version <= KvDb::kDwgAC1021;
    for (const Shape& shape : shortRecords) {
      SCOPED_TRACE(testing::Message() << "version " << int(version) << ", " << shape.references
                                      << " references, " << shape.texts << " texts");
      KvStaticRxObject<KvDwgR24FileSplitStream> r24;
      KvStaticRxObject<KvDwgR21FileSplitStream> r21;
      KvDwgR21FileSplitStream& kept =
          version > KvDb::kDwgAC1021 ? static_cast<KvDwgR21FileSplitStream&>(r24) : r21;
      KvArray<uint8_t> data, handles, strings;
      write(kept, data, handles, strings, longRecord, placeholder);
      const uint64_t end = write(kept, data, handles, strings, shape, placeholder);

      KvStaticRxObject<KvDwgR24FileSplitStream> fresh24;
      KvStaticRxObject<KvDwgR21FileSplitStream> fresh21;
      KvDwgR21FileSplitStream& fresh =
          version > KvDb::kDwgAC1021 ? static_cast<KvDwgR21FileSplitStream&>(fresh24) : fresh21;
      KvArray<uint8_t> freshData, freshHandles, freshStrings;
      const uint64_t freshEnd =
          write(fresh, freshData, freshHandles, freshStrings, shape, placeholder);
      EXPECT_EQ(end, freshEnd);
      ASSERT_EQ(data.length(), freshData.length());
      // The handles follow the data and texts, each reference two bytes here: its code and
      // count, then a one-byte handle. The bits after them that fill the last byte are no part
      // of the record.
      const uint64_t bits = end + 16 * uint64_t(shape.references);
      ASSERT_EQ(uint64_t(data.length()), (bits + 7) / 8);
      EXPECT_EQ(0, std::memcmp(data.data(), freshData.data(), size_t(bits / 8)));
      if (const unsigned rest = unsigned(bits % 8)) {
        const uint8_t mask = uint8_t(0xFF00 >> rest);
        EXPECT_EQ(data[int32_t(bits / 8)] & mask, freshData[int32_t(bits / 8)] & mask);
      }
      // And it reads back whole, every part ending where it should.
      KvStaticRxObject<KvDwgR24FileSplitStream> in24;
      KvStaticRxObject<KvDwgR21FileSplitStream> in21;
      KvDwgR21FileSplitStream& in =
          version > KvDb::kDwgAC1021 ? static_cast<KvDwgR21FileSplitStream&>(in24) : in21;
      in.setController(controller.get());
      in.openObjectForRead(data, uint64_t(data.length()) * 8);
      if (version > KvDb::kDwgAC1021) in24.setRecordEndOfData(end);
      EXPECT_EQ(in.readObjectType(), 0x22);
      in.seekHandleStream();
      EXPECT_EQ(in.readHandle().value(), 0x42u);
      in.setCurrentObject(id(0x42));
      for (int k = 0; k < shape.references; ++k) {
        EXPECT_EQ(in.readBool(), k % 2 == 0);
        KvDbObjectId pointed;
        in.readHardPointerRef(pointed);
        EXPECT_EQ(pointed, id(0x40 + uint64_t(k % 5)));
      }
      for (int k = 0; k < shape.texts; ++k)
        EXPECT_EQ(in.readString(), textOfUnits(shape.textUnits));
      EXPECT_EQ(in.readInt16(), -3);
      EXPECT_EQ(in.bitPosition(), in.endOfData());
      EXPECT_TRUE(in.stringsFullyRead());
      EXPECT_LT(in.handleBitsLeft(), 8u);
    }
  }
}

// A handle part past the stream's bound stays in its buffer instead of being joined to the data,
// which holds the data alone; joined back in pieces it gives the bytes of the whole record,
// whatever bit the data ends on.
TEST_F(R21SplitStream, AHandlePartLeftApartJoinsBackToTheWholeRecord) {
  constexpr uint32_t kApartFrom = 64;
  const KvDb::DwgVersion versions[] = {KvDb::kDwgAC1015, KvDb::kDwgAC1021, KvDb::kDwgAC1032};
  for (KvDb::DwgVersion version : versions) {
    for (int lead = 0; lead < 8; ++lead) {
      // 20 references stay under the bound, 3000 (over 4 kB of handles) go past it.
      for (int references : {20, 3000}) {
        SCOPED_TRACE(testing::Message() << "version " << int(version) << " lead " << lead
                                        << " references " << references);
        controller->setVersion(version, 0);
        struct Record {
          KvArray<uint8_t> data, handles, strings;
          KvStaticRxObject<KvDwgFileSplitStream> r15;
          KvStaticRxObject<KvDwgR21FileSplitStream> r21;
          KvStaticRxObject<KvDwgR24FileSplitStream> r24;
        };
        Record joined, apart;
        const auto write = [&](Record& r, uint32_t apartFrom) -> KvDwgFileSplitStream& {
          KvDwgFileSplitStream& out =
              version <= KvDb::kDwgAC1015   ? static_cast<KvDwgFileSplitStream&>(r.r15)
              : version <= KvDb::kDwgAC1021 ? static_cast<KvDwgFileSplitStream&>(r.r21)
                                            : static_cast<KvDwgFileSplitStream&>(r.r24);
          out.setController(controller.get());
          // Left over from an earlier record, a bound is dropped by the next opening.
          out.setHandlesApartFrom(1);
          if (version <= KvDb::kDwgAC1015)
            r.r15.openSplitForWrite(r.data, r.handles);
          else
            static_cast<KvDwgR21FileSplitStream&>(out).openSplitForWrite(r.data, r.handles,
                                                                         r.strings);
          out.setHandlesApartFrom(apartFrom);
          out.setCurrentObject(id(0x42));
          out.writeObjectType(0x31);
          if (version <= KvDb::kDwgAC1021) out.beginSizePlaceholder();
          out.writeHandle(KvDbHandle(0x42));
          for (int k = 0; k < lead; ++k)
            out.writeB(k % 2 == 0);
          out.writeString(KvString(u"Modell"));
          out.writeInt32(references);
          out.writeHardOwnerRef(id(0x43));
          for (int k = 0; k < references; ++k)
            out.writeSoftPointerRef(id(k % 2 ? 0x41 : 0x44));
          out.finishWrite();
          return out;
        };
        const KvDwgFileSplitStream& whole = write(joined, 0);
        ASSERT_EQ(whole.handlesApart(), 0u);
        const KvDwgFileSplitStream& part = write(apart, kApartFrom);
        EXPECT_EQ(part.writtenDataEnd(), whole.writtenDataEnd());
        const std::vector<uint8_t> expected = bytesOf(joined.data);
        EXPECT_EQ(part.writtenRecordBytes(uint64_t(apart.data.length())), expected.size());
        if (references < 100) {
          EXPECT_EQ(part.handlesApart(), 0u);
          EXPECT_EQ(bytesOf(apart.data), expected);
          continue;
        }
        EXPECT_GE(part.handlesApart(), kApartFrom);
        EXPECT_EQ(uint64_t(apart.data.length()), (part.writtenDataEnd() + 7) / 8);
        std::vector<uint8_t> rejoined(apart.data.data(),
                                      apart.data.data() + part.writtenDataEnd() / 8);
        const bool aligned = part.writtenDataEnd() % 8 == 0;
        size_t pieces = 0;
        part.joinHandlesApart(apart.data, [&](const uint8_t* bytes, uint32_t count) {
          // Unaligned, the bytes are shifted through a piece of 4 kB; aligned, they are the
          // handle buffer's own.
          if (aligned)
            EXPECT_EQ(bytes, part.handlesApartData());
          else
            EXPECT_LE(count, 4096u);
          rejoined.insert(rejoined.end(), bytes, bytes + count);
          ++pieces;
        });
        EXPECT_EQ(pieces, aligned ? 1u : 2u);
        EXPECT_EQ(rejoined, expected);
      }
    }
  }
}

TEST_F(R21SplitStream, ObjectTypeCutShortRaisesImproperlyRead) {
  controller->setVersion(KvDb::kDwgAC1032, 0);
  KvArray<uint8_t> bytes;
  bytes.pushBack(uint8_t(0x80));  // form 2, but only six bits follow
  KvStaticRxObject<KvDwgR24FileSplitStream> in;
  in.setController(controller.get());
  in.openObjectForRead(bytes, 8);
  EXPECT_EQ(errorOf([&] { in.readObjectType(); }), eDwgObjectImproperlyRead);
}

}  // namespace

}  // namespace kvdwgr21splitstreamtest
