#include "KvDbCommonDxfFilerImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbFilerController.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDxfTestFiles.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeScale3d.h"
#include "KvGeVector3d.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdbcommondxffilertest {

namespace {

enum class Encoding { kAscii, kBinary };

struct File {
  File(Encoding encoding, KvDb::DwgVersion version) : stream(KvMemoryStream::createNew(4096)) {
    if (encoding == Encoding::kAscii)
      filer = kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), version);
    else
      filer = kvTestFiler<KvDbBinaryDxfFilerImpl>(stream.get(), version);
  }
  // The same stream read from its start by a new filer of the same kind.
  KvSmartPtr<KvDbCommonDxfFilerImpl> reader(Encoding encoding, KvDb::DwgVersion version) {
    stream->moveTo(0, KvStreamBuf::kBegin);
    if (encoding == Encoding::kAscii)
      return kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), version);
    return kvTestFiler<KvDbBinaryDxfFilerImpl>(stream.get(), version);
  }
  KvSmartPtr<KvMemoryStream> stream;
  KvSmartPtr<KvDbCommonDxfFilerImpl> filer;
};

const struct {
  Encoding encoding;
  KvDb::DwgVersion version;
} kFiles[] = {
    {Encoding::kAscii, KvDb::kDwgAC1009},  {Encoding::kAscii, KvDb::kDwgAC1015},
    {Encoding::kAscii, KvDb::kDwgAC1032},  {Encoding::kBinary, KvDb::kDwgAC1009},
    {Encoding::kBinary, KvDb::kDwgAC1015}, {Encoding::kBinary, KvDb::kDwgAC1032},
};

// Release 12 binary files hold no codes from 255 to 999, so no references and no binary data.
bool holdsAllCodes(Encoding encoding, KvDb::DwgVersion version) {
  return encoding == Encoding::kAscii || version > KvDb::kDwgAC1009;
}

TEST(KvDbCommonDxfFilerTest, EveryKindSurvivesARoundTrip) {
  KvBinaryData chunk;
  for (int i = 0; i < 200; ++i)
    chunk.pushBack(uint8_t(255 - i));
  const double angle = 1.2345;
  for (const auto& f : kFiles) {
    if (!holdsAllCodes(f.encoding, f.version)) continue;
    SCOPED_TRACE(testing::Message()
                 << "binary " << (f.encoding == Encoding::kBinary) << " version " << f.version);
    File file(f.encoding, f.version);
    KvDbDxfFiler& w = *file.filer;
    w.writeTagString(0, KvString(u"LINE"));
    w.writeHandle(5, KvDbHandle(0x2F));
    w.writeSubclassMarker(KvString(u"AcDbEntity"));
    w.writeString(1, KvString(u"caf\u00E9 ^ \t end"));
    w.writeBool(290, true);
    w.writeInt8(280, -5);
    w.writeInt16(70, -12345);
    w.writeInt32(90, -123456789);
    w.writeInt64(160, -1234567890123456789);
    w.writeUInt16(71, 54321);
    w.writeDouble(40, -0.125);
    w.writeDouble(41, 6.02214076e23);
    w.writeAngle(50, angle);
    w.writePoint3d(10, KvGePoint3d(1.5, -2.25, 1e-3));
    w.writePoint2d(11, KvGePoint2d(3, 4));
    w.writeVector3d(210, KvGeVector3d(0, 0.6, 0.8));
    w.writeScale3d(12, KvGeScale3d(2, 3, 4));
    w.writeBinaryChunk(310, chunk);
    w.writeHandle(330, KvDbHandle(0xABCDEF0123));
    w.writeTagString(0, KvString(u"EOF"));

    KvSmartPtr<KvDbCommonDxfFilerImpl> reader = file.reader(f.encoding, f.version);
    KvDbDxfFiler& r = *reader;
    ASSERT_EQ(r.nextGroupCode(), 0);
    EXPECT_EQ(r.readStringValue(), KvString(u"LINE"));
    ASSERT_EQ(r.nextGroupCode(), 5);
    EXPECT_EQ(r.readHandle(), KvDbHandle(0x2F));
    EXPECT_TRUE(r.atSubclassMarker(KvString(u"AcDbEntity")));
    ASSERT_EQ(r.nextGroupCode(), 1);
    EXPECT_EQ(r.readStringValue(), KvString(u"caf\u00E9 ^ \t end"));
    ASSERT_EQ(r.nextGroupCode(), 290);
    EXPECT_TRUE(r.readBool());
    ASSERT_EQ(r.nextGroupCode(), 280);
    EXPECT_EQ(r.readInt8(), -5);
    ASSERT_EQ(r.nextGroupCode(), 70);
    EXPECT_EQ(r.readInt16(), -12345);
    ASSERT_EQ(r.nextGroupCode(), 90);
    EXPECT_EQ(r.readInt32(), -123456789);
    ASSERT_EQ(r.nextGroupCode(), 160);
    EXPECT_EQ(r.readInt64(), -1234567890123456789);
    ASSERT_EQ(r.nextGroupCode(), 71);
    EXPECT_EQ(r.readUInt16(), 54321);
    ASSERT_EQ(r.nextGroupCode(), 40);
    EXPECT_EQ(r.readDouble(), -0.125);
    ASSERT_EQ(r.nextGroupCode(), 41);
    EXPECT_EQ(r.readDouble(), 6.02214076e23);
    ASSERT_EQ(r.nextGroupCode(), 50);
    EXPECT_NEAR(r.readAngle(), angle, 1e-15);
    ASSERT_EQ(r.nextGroupCode(), 10);
    KvGePoint3d p;
    r.readPoint3d(p);
    EXPECT_EQ(p, KvGePoint3d(1.5, -2.25, 1e-3));
    ASSERT_EQ(r.nextGroupCode(), 11);
    KvGePoint2d q;
    r.readPoint2d(q);
    EXPECT_EQ(q, KvGePoint2d(3, 4));
    ASSERT_EQ(r.nextGroupCode(), 210);
    KvGeVector3d v;
    r.readVector3d(v);
    EXPECT_EQ(v.y, 0.6);
    EXPECT_EQ(v.z, 0.8);
    ASSERT_EQ(r.nextGroupCode(), 12);
    KvGeScale3d s;
    r.readScale3d(s);
    EXPECT_EQ(s.sy, 3);
    EXPECT_EQ(s.sz, 4);
    KvBinaryData back;
    for (int slice = 0; slice < 2; ++slice) {
      ASSERT_EQ(r.nextGroupCode(), 310);
      KvBinaryData part;
      r.readBinaryChunk(part);
      back.appendArray(part);
    }
    ASSERT_EQ(back.length(), chunk.length());
    for (int i = 0; i < chunk.length(); ++i)
      ASSERT_EQ(back[i], chunk[i]);
    ASSERT_EQ(r.nextGroupCode(), 330);
    EXPECT_EQ(r.readHandle(), KvDbHandle(0xABCDEF0123));
    EXPECT_TRUE(r.atEndOfObject());
    ASSERT_EQ(r.nextGroupCode(), 0);
    EXPECT_EQ(r.readStringValue(), KvString(u"EOF"));
    EXPECT_EQ(errorRaisedBy([&] { r.nextGroupCode(); }), eEndOfFile);
  }
}

TEST(KvDbCommonDxfFilerTest, DefaultValuesAreLeftOut) {
  for (const auto& f : kFiles) {
    File file(f.encoding, f.version);
    KvDbDxfFiler& w = *file.filer;
    w.writeInt16IfNotDefault(70, 0, 0);
    w.writeVector3dIfNotDefault(210, KvGeVector3d(0, 0, 1 + 1e-11), KvGeVector3d(0, 0, 1));
    w.writeDoubleIfNotDefault(40, 1.0, 1.0);
    w.writePoint3dIfNotDefault(10, KvGePoint3d(1, 2, 3), KvGePoint3d(1, 2, 3 + 1e-12));
    w.writeStringIfNotEmpty(1, KvString());
    w.writeBoolIfNotDefault(290, false, false);
    EXPECT_EQ(w.tell(), 0);

    w.writeInt16IfNotDefault(70, 1, 0);
    w.writeVector3dIfNotDefault(210, KvGeVector3d(0, 0, 1 + 1e-9), KvGeVector3d(0, 0, 1));
    KvSmartPtr<KvDbCommonDxfFilerImpl> reader = file.reader(f.encoding, f.version);
    ASSERT_EQ(reader->nextGroupCode(), 70);
    EXPECT_EQ(reader->readInt16(), 1);
    EXPECT_EQ(reader->nextGroupCode(), 210);
  }
}

class Thing : public KvDbObject {
 public:
  Thing() : KvDbObject(new KvDbObjectImpl()) {}
};

// A database with resident objects, and filers over one memory stream controlled by a DXF loader
// or writer of that database.
class Drawing {
 public:
  Drawing() : database(KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get())) {}
  KvDbObjectId add(uint64_t handle) {
    KvSmartPtr<KvDbObject> o(new Thing(), kvAdopt);
    return database->addObject(o.get(), KvDbObjectId(), KvDbHandle(handle));
  }
  template <class Controller>
  KvSmartPtr<KvDbCommonDxfFilerImpl> filer(Encoding encoding, KvDb::DwgVersion version,
                                           KvSmartPtr<Controller>& controller) {
    controller = Controller::createInstance();
    controller->setStream(stream.get());
    controller->setVersion(version, 0);
    controller->attachDatabase(database.get(), nullptr);
    KvSmartPtr<KvDbCommonDxfFilerImpl> f;
    if (encoding == Encoding::kAscii)
      f = KvDbAsciiDxfFilerImpl::createInstance();
    else
      f = KvDbBinaryDxfFilerImpl::createInstance();
    f->setController(controller.get());
    return f;
  }
  void rewind() { stream->moveTo(0, KvStreamBuf::kBegin); }
  std::string contents() {
    std::string bytes(size_t(stream->size()), '\0');
    rewind();
    if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
    return bytes;
  }

  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  KvSmartPtr<KvDbDatabase> database;
};

// A text that is not Unicode (surrogates without partners, as a damaged record gives) is never
// written as it is: each bad unit becomes U+FFFD, and the host hears the record and the group.
TEST(KvDbCommonDxfFilerTest, TextThatIsNotUnicodeIsWrittenWithReplacementsAndTold) {
  for (const Encoding encoding : {Encoding::kAscii, Encoding::kBinary}) {
    SCOPED_TRACE(testing::Message() << "binary " << (encoding == Encoding::kBinary));
    Drawing drawing;
    KvWarningRecordingHost host;
    drawing.database->databaseImpl()->hostServices_ = &host;
    KvSmartPtr<KvDbDxfWriter> writer;
    KvSmartPtr<KvDbCommonDxfFilerImpl> w = drawing.filer(encoding, KvDb::kDwgAC1032, writer);
    w->writeString(0, KvString(u"XRECORD"));
    w->writeHandle(5, KvDbHandle(0x2F));
    w->writeString(1, KvString(u"a\xDE00\xDE00"
                               u"b\xD83D\xDE00"));
    w->writeString(1, KvString(u"fine"));
    EXPECT_EQ(host.warnings,
              std::vector<std::string>{
                  "XRECORD 2F: group 1 is not valid text; 2 units written as U+FFFD"});
    const std::string bytes = drawing.contents();
    EXPECT_NE(bytes.find("a\xEF\xBF\xBD\xEF\xBF\xBD"
                         "b\xF0\x9F\x98\x80"),
              std::string::npos);
    EXPECT_EQ(bytes.find("\xED"), std::string::npos);
  }
}

// The message names the record being written, whatever its name: short ASCII names are kept
// apart from the others, and a record's name replaces the one before it in either form.
TEST(KvDbCommonDxfFilerTest, TheReplacementMessageNamesEachRecordAsWritten) {
  const std::u16string longName(40, u'N');
  const KvString names[] = {KvString(u"LINE"), KvString(std::u16string_view(longName)),
                            KvString(u"\u00c4NDERUNG"), KvString(u"CIRCLE"), KvString()};
  for (const Encoding encoding : {Encoding::kAscii, Encoding::kBinary}) {
    SCOPED_TRACE(testing::Message() << "binary " << (encoding == Encoding::kBinary));
    Drawing drawing;
    KvWarningRecordingHost host;
    drawing.database->databaseImpl()->hostServices_ = &host;
    KvSmartPtr<KvDbDxfWriter> writer;
    KvSmartPtr<KvDbCommonDxfFilerImpl> w = drawing.filer(encoding, KvDb::kDwgAC1032, writer);
    std::vector<std::string> expected;
    uint64_t handle = 0x30;
    for (const KvString& name : names) {
      w->writeString(0, name);
      w->writeHandle(5, KvDbHandle(handle));
      w->writeString(1, KvString(u"x\xDE00"));
      const std::string named = std::string(name.toAnsi()) + " ";
      expected.push_back(named + KvDbHandle(handle).toHexText().toAnsi() +
                         ": group 1 is not valid text; 1 units written as U+FFFD");
      ++handle;
    }
    EXPECT_EQ(host.warnings, expected);
  }
}

TEST(KvDbCommonDxfFilerTest, ObjectIdsSurviveARoundTripThroughTheDatabase) {
  for (const auto& f : kFiles) {
    if (!holdsAllCodes(f.encoding, f.version)) continue;
    SCOPED_TRACE(testing::Message() << "binary " << (f.encoding == Encoding::kBinary));
    Drawing drawing;
    const KvDbObjectId known = drawing.add(0x2A);
    KvSmartPtr<KvDbDxfWriter> writer;
    KvSmartPtr<KvDbCommonDxfFilerImpl> w = drawing.filer(f.encoding, f.version, writer);
    EXPECT_EQ(w->database(), drawing.database.get());
    w->writeObjectId(340, known);
    w->writeObjectId(330, KvDbObjectId());
    w->writeObjectIdIfNotNull(331, KvDbObjectId());
    w->writeObjectIdIfNotNull(332, known);
    w->writeHandle(360, KvDbHandle(0x7777));  // an object that comes later in the file
    w->writeObjectId(5, known);               // not a reference code: read back as its handle

    drawing.rewind();
    KvSmartPtr<KvDbDxfLoader> loader;
    KvSmartPtr<KvDbCommonDxfFilerImpl> r = drawing.filer(f.encoding, f.version, loader);
    const int32_t stubsBefore = drawing.database->handleTreeCount();
    KvDbObjectId id;
    ASSERT_EQ(r->nextGroupCode(), 340);
    r->readObjectId(id);
    EXPECT_EQ(id, known);
    ASSERT_EQ(r->nextGroupCode(), 330);
    r->readObjectId(id);
    EXPECT_TRUE(id.isNull());
    ASSERT_EQ(r->nextGroupCode(), 332);
    r->readObjectId(id);
    EXPECT_EQ(id, known);
    ASSERT_EQ(r->nextGroupCode(), 360);
    r->readObjectId(id);
    ASSERT_FALSE(id.isNull());
    EXPECT_EQ(id.handle(), KvDbHandle(0x7777));
    EXPECT_EQ(id.database(), drawing.database.get());
    EXPECT_EQ(drawing.database->handleTreeCount(), stubsBefore + 1);
    ASSERT_EQ(r->nextGroupCode(), 5);
    EXPECT_EQ(r->readHandle(), KvDbHandle(0x2A));
  }
}

TEST(KvDbCommonDxfFilerTest, OwnershipReferencesMakeTheObjectBeingReadTheOwner) {
  for (const auto& f : kFiles) {
    if (!holdsAllCodes(f.encoding, f.version)) continue;
    Drawing drawing;
    const KvDbObjectId first = drawing.add(0x2F);
    const KvDbObjectId second = drawing.add(0x30);
    KvSmartPtr<KvDbDxfWriter> writer;
    KvSmartPtr<KvDbCommonDxfFilerImpl> w = drawing.filer(f.encoding, f.version, writer);
    w->writeHandle(350, KvDbHandle(0x1A));
    w->writeHandle(350, KvDbHandle(0x1A));
    w->writeHandle(330, KvDbHandle(0x1B));
    w->writeHandle(360, KvDbHandle(0));
    w->writeHandle(360, KvDbHandle(0x1C));
    w->writeHandle(360, KvDbHandle(0x1D));

    drawing.rewind();
    KvSmartPtr<KvDbDxfLoader> loader;
    KvSmartPtr<KvDbCommonDxfFilerImpl> r = drawing.filer(f.encoding, f.version, loader);
    const auto read = [&](KvDbObjectId current) {
      loader->setCurrentObjectId(current);
      r->nextGroupCode();
      KvDbObjectId id;
      r->readObjectId(id);
      return id;
    };
    const KvDbObjectId a = read(first);
    EXPECT_EQ(read(second), a);  // 1A keeps its first owner
    const KvDbObjectId pointer = read(second);
    EXPECT_TRUE(read(second).isNull());
    const KvDbObjectId between = read(KvDbObjectId());
    const KvDbObjectId plain = [&] {
      // Under a controller that is not a DXF loader nobody is being read.
      KvSmartPtr<KvDbDxfWriter> other;
      const int64_t at = r->tell();
      KvSmartPtr<KvDbCommonDxfFilerImpl> r2 = drawing.filer(f.encoding, f.version, other);
      r2->seek(at, 0);
      r2->nextGroupCode();
      KvDbObjectId id;
      r2->readObjectId(id);
      return id;
    }();
    EXPECT_EQ(a.stub()->owner(), first);
    EXPECT_TRUE(pointer.stub()->owner().isNull());  // 330 owns nothing
    EXPECT_TRUE(between.stub()->owner().isNull());
    EXPECT_EQ(plain.handle(), KvDbHandle(0x1D));
    EXPECT_TRUE(plain.stub()->owner().isNull());
  }
}

TEST(KvDbCommonDxfFilerTest, WritingOwnershipReferencesQueuesTheOwnedObjects) {
  for (const auto& f : kFiles) {
    if (!holdsAllCodes(f.encoding, f.version)) continue;
    Drawing drawing;
    const KvDbObjectId a = drawing.add(0x44);
    const KvDbObjectId b = drawing.add(0x45);
    const KvDbObjectId c = drawing.add(0x46);
    KvSmartPtr<KvDbDxfWriter> writer;
    KvSmartPtr<KvDbCommonDxfFilerImpl> w = drawing.filer(f.encoding, f.version, writer);
    w->writeObjectId(360, a);
    w->writeObjectId(350, KvDbObjectId());
    w->writeObjectId(330, b);
    w->writeObjectId(340, b);
    w->writeObjectId(350, c);
    w->writeObjectId(360, a);  // a second owner reference does not queue it again
    EXPECT_EQ(writer->objectQueue(), (std::vector<KvDbObjectId>{a, c}));

    // Under a controller that is not a DXF writer only the handle is written.
    Drawing plain;
    const KvDbObjectId d = plain.add(0x44);
    KvSmartPtr<KvDbDxfLoader> loader;
    KvSmartPtr<KvDbCommonDxfFilerImpl> w2 = plain.filer(f.encoding, f.version, loader);
    w2->writeObjectId(360, d);
    plain.rewind();
    KvSmartPtr<KvDbCommonDxfFilerImpl> r = plain.filer(f.encoding, f.version, loader);
    ASSERT_EQ(r->nextGroupCode(), 360);
    EXPECT_EQ(r->readHandle(), KvDbHandle(0x44));
  }
}

TEST(KvDbCommonDxfFilerTest, ObjectIdsNeedADatabase) {
  File file(Encoding::kAscii, KvDb::kDwgAC1032);
  file.filer->writeHandle(340, KvDbHandle(0x12));
  file.filer->writeHandle(340, KvDbHandle(0));
  KvSmartPtr<KvDbCommonDxfFilerImpl> r = file.reader(Encoding::kAscii, KvDb::kDwgAC1032);
  KvDbObjectId id;
  r->nextGroupCode();
  EXPECT_EQ(errorRaisedBy([&] { r->readObjectId(id); }), eNoDatabase);
  r->nextGroupCode();
  r->readObjectId(id);
  EXPECT_TRUE(id.isNull());
}

TEST(KvDbCommonDxfFilerTest, CopiedReferencesKeepTheirObjectsAndQueueOwnedOnes) {
  for (const auto& from : kFiles) {
    for (const auto& to : kFiles) {
      if (!holdsAllCodes(from.encoding, from.version) || !holdsAllCodes(to.encoding, to.version))
        continue;
      Drawing drawing;
      const KvDbObjectId a = drawing.add(0x51);
      const KvDbObjectId b = drawing.add(0x52);
      KvSmartPtr<KvDbDxfWriter> writer;
      KvSmartPtr<KvDbCommonDxfFilerImpl> w = drawing.filer(from.encoding, from.version, writer);
      w->writeObjectId(360, a);
      w->writeObjectId(340, b);
      drawing.rewind();
      KvSmartPtr<KvDbDxfLoader> loader;
      KvSmartPtr<KvDbCommonDxfFilerImpl> in = drawing.filer(from.encoding, from.version, loader);

      Drawing target;
      target.database = drawing.database;
      KvSmartPtr<KvDbDxfWriter> targetWriter;
      KvSmartPtr<KvDbCommonDxfFilerImpl> out = target.filer(to.encoding, to.version, targetWriter);
      out->copyItemFrom(*in);
      out->copyItemFrom(*in);
      EXPECT_EQ(targetWriter->objectQueue(), (std::vector<KvDbObjectId>{a}));
      target.rewind();
      KvSmartPtr<KvDbCommonDxfFilerImpl> r = target.filer(to.encoding, to.version, loader);
      KvDbObjectId id;
      ASSERT_EQ(r->nextGroupCode(), 360);
      r->readObjectId(id);
      EXPECT_EQ(id, a);
      ASSERT_EQ(r->nextGroupCode(), 340);
      r->readObjectId(id);
      EXPECT_EQ(id, b);
    }
  }
}

// Records of the common kinds, enough of them to fill several output blocks.
void writeRecords(KvDbDxfFiler& w, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    w.writeTagString(0, KvString(u"LINE"));
    w.writeHandle(5, KvDbHandle(uint64_t(0x100 + i)));
    w.writeSubclassMarker(KvString(u"AcDbEntity"));
    w.writeString(8, KvString(u"Walls"));
    w.writeInt16(70, int16_t(i));
    w.writePoint3d(10, KvGePoint3d(i * 0.25, -i, 1.5));
    w.writeDouble(40, i / 3.0);
    w.writeAngle(50, i * 0.01);
  }
}

std::string description(Encoding encoding, KvDb::DwgVersion version, bool gathered) {
  return std::string(encoding == Encoding::kBinary ? "binary" : "ascii") + " version " +
         std::to_string(int(version)) + (gathered ? " gathered" : " item by item");
}

TEST(KvDbCommonDxfFilerTest, GatheredItemsReachTheStreamInBlocksAsTheSameBytes) {
  constexpr int kRecords = 4000;
  for (const auto& f : kFiles) {
    SCOPED_TRACE(description(f.encoding, f.version, true));
    File direct(f.encoding, f.version);
    writeRecords(*direct.filer, 0, kRecords);
    const std::string expected = kvTestStreamBytes(*direct.stream);
    ASSERT_GT(expected.size(), 3 * KvDbCommonDxfFilerImpl::kOutputBlockBytes);

    File gathered(f.encoding, f.version);
    gathered.filer->gatherOutput(true);
    writeRecords(*gathered.filer, 0, kRecords);
    // Full blocks have gone, the rest waits in the filer; the filer's position counts it in.
    const uint64_t sent = gathered.stream->size();
    EXPECT_GE(sent, 3 * KvDbCommonDxfFilerImpl::kOutputBlockBytes);
    EXPECT_LT(sent, expected.size());
    EXPECT_EQ(uint64_t(gathered.filer->tell()), expected.size());
    gathered.filer->gatherOutput(false);
    EXPECT_EQ(kvTestStreamBytes(*gathered.stream), expected);
  }
}

// A stream that takes so many bytes and then refuses more with a code that fails no file.
class RefusingStream : public KvStreamBuf {
 public:
  explicit RefusingStream(uint64_t limit) : limit_(limit) {}
  uint64_t position() override { return at_; }
  uint64_t size() override { return bytes_.size(); }
  void truncateHere() override { bytes_.resize(at_); }
  uint64_t moveTo(int64_t offset, SeekOrigin origin) override {
    const uint64_t base = origin == kBegin ? 0 : origin == kCurrent ? at_ : bytes_.size();
    const uint64_t target = base + static_cast<uint64_t>(offset);
    if (target > bytes_.size()) kvThrowError(eEndOfFile);
    return at_ = target;
  }
  void writeBytes(const void* buffer, uint32_t count) override {
    if (at_ + count > limit_) kvThrowError(eInvalidInput);
    bytes_.resize(std::max<uint64_t>(bytes_.size(), at_ + count));
    std::memcpy(bytes_.data() + at_, buffer, count);
    at_ += count;
  }

 private:
  uint64_t limit_;
  std::string bytes_;
  uint64_t at_ = 0;
};

TEST(KvDbCommonDxfFilerTest, AStreamThatRefusesAGatheredBlockFailsTheWholeFile) {
  for (const auto& f : kFiles) {
    SCOPED_TRACE(description(f.encoding, f.version, true));
    KvStaticRxObject<RefusingStream> stream(KvDbCommonDxfFilerImpl::kOutputBlockBytes / 2);
    KvSmartPtr<KvDbCommonDxfFilerImpl> filer;
    if (f.encoding == Encoding::kAscii)
      filer = kvTestFiler<KvDbAsciiDxfFilerImpl>(&stream, f.version);
    else
      filer = kvTestFiler<KvDbBinaryDxfFilerImpl>(&stream, f.version);
    filer->gatherOutput(true);
    // The refusal comes with whichever item fills the block: no object may be left out for it.
    const KvResult raised = errorRaisedBy([&] { writeRecords(*filer, 0, 4000); });
    EXPECT_EQ(raised, eFileWriteError);
    EXPECT_TRUE(kvdbFailsTheWholeFile(raised));
  }
}

TEST(KvDbCommonDxfFilerTest, AnItemThatFailsPartwayLeavesNothingOfItself) {
  for (const auto& f : kFiles) {
    for (const bool gather : {false, true}) {
      SCOPED_TRACE(description(f.encoding, f.version, gather));
      File expected(f.encoding, f.version);
      writeRecords(*expected.filer, 0, 2);
      writeRecords(*expected.filer, 2, 1);

      File file(f.encoding, f.version);
      file.filer->gatherOutput(gather);
      writeRecords(*file.filer, 0, 2);
      // The X item fits a group code, the Y and Z items after it do not.
      EXPECT_EQ(errorRaisedBy([&] { file.filer->writePoint3d(32760, KvGePoint3d(1, 2, 3)); }),
                eInvalidGroupCode);
      // Text files check the count of places after the code line is made.
      if (f.encoding == Encoding::kAscii)
        EXPECT_EQ(errorRaisedBy([&] { file.filer->writeDouble(40, 1.0, -2); }), eInvalidInput);
      writeRecords(*file.filer, 2, 1);
      file.filer->gatherOutput(false);
      EXPECT_EQ(kvTestStreamBytes(*file.stream), kvTestStreamBytes(*expected.stream));
    }
  }
}

TEST(KvDbCommonDxfFilerTest, CuttingBackTakesOutWhatWasWrittenSinceThePlace) {
  // Items still gathered, and items of blocks sent already.
  for (const int cut : {3, 4000}) {
    for (const auto& f : kFiles) {
      for (const bool gather : {false, true}) {
        SCOPED_TRACE(description(f.encoding, f.version, gather) + " cut " + std::to_string(cut));
        File expected(f.encoding, f.version);
        writeRecords(*expected.filer, 0, 5);
        writeRecords(*expected.filer, 9000, 2);

        File file(f.encoding, f.version);
        file.filer->gatherOutput(gather);
        writeRecords(*file.filer, 0, 5);
        const uint64_t place = file.filer->outputPosition();
        writeRecords(*file.filer, 5, cut);
        file.filer->cutOutputBack(place);
        EXPECT_EQ(file.filer->outputPosition(), place);
        EXPECT_LE(file.stream->size(), place);
        writeRecords(*file.filer, 9000, 2);
        file.filer->gatherOutput(false);
        EXPECT_EQ(kvTestStreamBytes(*file.stream), kvTestStreamBytes(*expected.stream));
      }
    }
  }
}

TEST(KvDbCommonDxfFilerTest, ReadingWhileGatheringFindsTheItemsWritten) {
  for (const auto& f : kFiles) {
    SCOPED_TRACE(description(f.encoding, f.version, true));
    File file(f.encoding, f.version);
    file.filer->gatherOutput(true);
    writeRecords(*file.filer, 0, 3);
    const int64_t end = file.filer->tell();
    file.filer->seek(0, KvDb::kSeekFromStart);
    EXPECT_EQ(int64_t(file.stream->size()), end);
    EXPECT_EQ(file.filer->bytesLeft(), uint64_t(end));
    ASSERT_EQ(file.filer->nextGroupCode(), 0);
    EXPECT_EQ(file.filer->readStringValue(), KvString(u"LINE"));
    ASSERT_EQ(file.filer->nextGroupCode(), 5);
    EXPECT_EQ(file.filer->readHandle(), KvDbHandle(0x100));
    // Writing again while the reader stands in the file sends each item at once, where the
    // reading stopped.
    file.filer->seek(end, KvDb::kSeekFromStart);
    file.filer->writeTagString(0, KvString(u"EOF"));
    EXPECT_EQ(file.filer->tell(), int64_t(file.stream->size()));
  }
}

TEST(KvDbCommonDxfFilerTest, CopyItemKeepsTheValue) {
  for (const auto& from : kFiles) {
    for (const auto& to : kFiles) {
      File source(from.encoding, from.version);
      source.filer->writeAngle(50, std::numbers::pi / 3);
      source.filer->writeString(1, KvString(u"text"));
      source.filer->writeInt32(90, 77);
      KvSmartPtr<KvDbCommonDxfFilerImpl> in = source.reader(from.encoding, from.version);
      File target(to.encoding, to.version);
      for (int i = 0; i < 3; ++i)
        target.filer->copyItemFrom(*in);
      KvSmartPtr<KvDbCommonDxfFilerImpl> r = target.reader(to.encoding, to.version);
      ASSERT_EQ(r->nextGroupCode(), 50);
      EXPECT_NEAR(r->readAngle(), std::numbers::pi / 3, 1e-15);
      ASSERT_EQ(r->nextGroupCode(), 1);
      EXPECT_EQ(r->readStringValue(), KvString(u"text"));
      ASSERT_EQ(r->nextGroupCode(), 90);
      EXPECT_EQ(r->readInt32(), 77);
    }
  }
}

}  // namespace

}  // namespace kvdbcommondxffilertest
