#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbFilerController.h"
#include "KvDbIdBuffer.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectsTestRuntime.h"
#include "KvDbUndoXlateFiler.h"
#include "KvDwgFileStream.h"
#include "KvDwgStream.h"
#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvTestSupport.h"

namespace kvdbidbuffertest {

namespace {

class Thing : public KvDbObject {
 public:
  Thing() : KvDbObject(new KvDbObjectImpl()) {}
};

class Controller : public KvDbFilerController {
 public:
  static KvSmartPtr<Controller> create(KvDbDatabase* database, KvDb::DwgVersion version) {
    KvSmartPtr<Controller> c(new KvRxObjectImpl<Controller>(), kvAdopt);
    c->attachDatabase(database, nullptr);
    c->setVersion(version, 0);
    return c;
  }
  void loadObjectAt(int64_t) override {}
};

std::string bytesOf(KvStreamBuf& stream) {
  std::string bytes(size_t(stream.size()), '\0');
  stream.moveTo(0, KvStreamBuf::kBegin);
  if (!bytes.empty()) stream.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

KvSmartPtr<KvMemoryStream> streamOf(const std::string& bytes) {
  KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  if (!bytes.empty()) stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  return stream;
}

class IdBuffer : public KvDbObjectsTestRuntime {
 protected:
  void SetUp() override {
    KvDbObjectsTestRuntime::SetUp();
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    other = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  }
  void TearDown() override {
    writer = nullptr;
    loader = nullptr;
    database = nullptr;
    other = nullptr;
    KvDbObjectsTestRuntime::TearDown();
  }
  KvDbObjectId add(KvDbDatabase* db, uint64_t handle) {
    KvSmartPtr<KvDbObject> o(new Thing(), kvAdopt);
    return db->addObject(o.get(), KvDbObjectId(), KvDbHandle(handle));
  }
  KvDbObjectId addBuffer(const std::vector<KvDbObjectId>& ids, uint64_t handle) {
    const KvSmartPtr<KvDbIdBuffer> buffer =
        KvDbIdBuffer::cast(KvDbIdBuffer::staticClass()->newInstance().get());
    const KvDbObjectId id = database->addObject(buffer.get(), KvDbObjectId(), KvDbHandle(handle));
    for (const KvDbObjectId& entry : ids)
      buffer->appendId(entry);
    return id;
  }
  static std::vector<KvDbObjectId> idsOf(KvDbObjectId bufferId) {
    const KvSmartPtr<KvDbIdBuffer> buffer = KvDbIdBuffer::cast(bufferId.openOrThrow().get());
    std::vector<KvDbObjectId> ids;
    for (auto it = buffer->newIterator(); !it->done(); it->next())
      ids.push_back(it->id());
    EXPECT_EQ(buffer->idCount(), ids.size());
    return ids;
  }
  static void erase(KvDbObjectId id) {
    ASSERT_EQ(id.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  }

  // Writes the buffer through a file stream (file kind) or a plain bit stream (copy kind) and
  // reads it into a new buffer.
  template <class Stream>
  KvDbObjectId roundTripDwg(KvDbObjectId source, uint64_t handle) {
    KvSmartPtr<Controller> saver = Controller::create(database.get(), KvDb::kDwgAC1018);
    KvArray<uint8_t> bytes;
    {
      KvStaticRxObject<Stream> out;
      if constexpr (std::is_same_v<Stream, KvDwgFileStream>) {
        out.setController(saver.get());
        out.setCurrentObject(source);
      }
      out.attachForWrite(bytes);
      source.openOrThrow()->writeToDwgFiler(out);
      out.finishWrite();
    }
    const KvDbObjectId copy = addBuffer({}, handle);
    KvDbFilerController::clearFilingMarks(database.get());
    KvSmartPtr<Controller> reader = Controller::create(database.get(), KvDb::kDwgAC1018);
    KvStaticRxObject<Stream> in;
    if constexpr (std::is_same_v<Stream, KvDwgFileStream>) {
      in.setController(reader.get());
      in.setCurrentObject(copy);
    }
    in.attachArrayForRead(bytes);
    copy.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    return copy;
  }

  std::string writeDxf(KvDbObjectId id) {
    KvDbFilerController::clearFilingMarks(database.get());
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(KvDb::kDwgAC1018, 0);
    auto filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(writer.get());
    id.openOrThrow()->writeDxf(*filer);
    filer->writeString(0, KvString(u"EOF"));
    return bytesOf(*stream);
  }
  void readDxf(KvDbObjectId id, const std::string& text) {
    const KvSmartPtr<KvMemoryStream> stream = streamOf(text);
    loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1018, 0);
    loader->setCurrentObjectId(id);
    auto filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(loader.get());
    ASSERT_EQ(filer->nextGroupCode(), 0);
    EXPECT_EQ(filer->readStringValue().toAnsi(), std::string("IDBUFFER"));
    EXPECT_EQ(id.openOrThrow(KvDb::openForWriting)->readDxf(*filer), eOk);
    EXPECT_EQ(filer->nextGroupCode(), 0);
    EXPECT_EQ(filer->readStringValue().toAnsi(), std::string("EOF"));
  }

  KvSmartPtr<KvDbDatabase> database, other;
  KvSmartPtr<KvDbDxfWriter> writer;
  KvSmartPtr<KvDbDxfLoader> loader;
};

TEST_F(IdBuffer, RegistersItsClassWithTheObjectsModule) {
  KvRxClass* c = KvDbIdBuffer::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbIdBuffer"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"IDBUFFER"));
  EXPECT_EQ(c->applicationName(), KvString(u"ObjectDBX Classes"));
  EXPECT_EQ(c->parentClass(), KvDbObject::staticClass());
  uint16_t maintenance = 7;
  EXPECT_EQ(c->classVersion(&maintenance), 20);
  EXPECT_EQ(maintenance, 0);
  EXPECT_EQ(c->proxyBits(), 0x8000);
  EXPECT_EQ(c->customBits(), 384u);
  EXPECT_NE(KvDbIdBufferIterator::staticClass(), nullptr);
}

TEST_F(IdBuffer, DwgFilesKeepLiveIdsOnlyAndCopiesKeepEveryIdInPlace) {
  const KvDbObjectId a = add(database.get(), 0x20);
  const KvDbObjectId erased = add(database.get(), 0x21);
  const KvDbObjectId c = add(database.get(), 0x22);
  // An id of another database has a handle this one does not know: it reads back as null.
  const KvDbObjectId foreign = add(other.get(), 0x7777);
  erase(erased);
  const KvDbObjectId source = addBuffer({a, erased, KvDbObjectId(), foreign, c}, 0x40);

  // The file drops the erased id and the null one; reading drops the reference that resolves
  // to null.
  EXPECT_EQ(idsOf(roundTripDwg<KvDwgFileStream>(source, 0x50)), (std::vector<KvDbObjectId>{a, c}));
  // A copy keeps erased and null ids where they were.
  EXPECT_EQ(idsOf(roundTripDwg<KvDwgStream>(source, 0x51)),
            (std::vector<KvDbObjectId>{a, erased, KvDbObjectId(), foreign, c}));
}

TEST_F(IdBuffer, DxfKeepsErasedIds) {
  const KvDbObjectId a = add(database.get(), 0x20);
  const KvDbObjectId erased = add(database.get(), 0x21);
  erase(erased);
  const KvDbObjectId source = addBuffer({a, erased}, 0x40);
  const std::string text = writeDxf(source);
  EXPECT_NE(text.find("AcDbIdBuffer"), std::string::npos);
  const KvDbObjectId copy = addBuffer({}, 0x41);
  readDxf(copy, text);
  EXPECT_EQ(idsOf(copy), (std::vector<KvDbObjectId>{a, erased}));
}

TEST_F(IdBuffer, DxfReadingPassesOverGroupsOtherThanIds) {
  const KvDbObjectId a = add(database.get(), 0x20), b = add(database.get(), 0x21);
  std::string text = writeDxf(addBuffer({a, b}, 0x40));
  const size_t marker = text.find("AcDbIdBuffer");
  ASSERT_NE(marker, std::string::npos);
  const std::string eol = text.compare(marker + 12, 2, "\r\n") == 0 ? "\r\n" : "\n";
  const size_t second = text.find("330" + eol, text.find("330" + eol, marker) + 1);
  ASSERT_NE(second, std::string::npos);
  text.insert(second, " 90" + eol + "7" + eol);
  const KvDbObjectId copy = addBuffer({}, 0x41);
  readDxf(copy, text);
  EXPECT_EQ(idsOf(copy), (std::vector<KvDbObjectId>{a, b}));
}

TEST_F(IdBuffer, ItsOneByteValueTravelsWithTheIds) {
  const KvDbObjectId a = add(database.get(), 0x20);
  const KvDbObjectId source = addBuffer({a}, 0x40);
  const KvSmartPtr<KvDbUndoXlateFiler> out = KvDbUndoXlateFiler::create(database.get());
  source.openOrThrow()->writeDwgFields(*out);
  // The value comes before the count (4 bytes) and the one reference (8 bytes).
  const int64_t at = out->tell() - 13;
  out->seek(at, KvDb::kSeekFromStart);
  EXPECT_EQ(out->readUInt8(), 0);
  out->seek(at, KvDb::kSeekFromStart);
  out->writeUInt8(7);
  out->seek(0, KvDb::kSeekFromStart);
  const KvDbObjectId copy = addBuffer({}, 0x41);
  copy.openOrThrow(KvDb::openForWriting)->readDwgFields(*out);
  EXPECT_EQ(idsOf(copy), (std::vector<KvDbObjectId>{a}));
  const KvSmartPtr<KvDbUndoXlateFiler> again = KvDbUndoXlateFiler::create(database.get());
  copy.openOrThrow()->writeDwgFields(*again);
  ASSERT_EQ(again->tell(), at + 13);
  again->seek(at, KvDb::kSeekFromStart);
  EXPECT_EQ(again->readUInt8(), 7);
}

TEST_F(IdBuffer, IteratorSeeksAndRemovesAcrossChunks) {
  // 300 ids fill two chunks of 128 and part of a third.
  std::vector<KvDbObjectId> ids;
  for (uint64_t h = 0; h < 300; ++h)
    ids.push_back(add(database.get(), 0x100 + h));
  const KvDbObjectId bufferId = addBuffer(ids, 0x40);
  const KvSmartPtr<KvDbIdBuffer> buffer =
      KvDbIdBuffer::cast(bufferId.openOrThrow(KvDb::openForWriting).get());
  const auto it = buffer->newIterator();

  // Seeking answers false when the id is there and leaves the iterator on it.
  for (size_t i : {size_t(0), size_t(127), size_t(128), size_t(299)}) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(it->seek(ids[i]));
    EXPECT_EQ(it->id(), ids[i]);
  }
  EXPECT_TRUE(it->seek(bufferId));
  EXPECT_TRUE(it->done());
  EXPECT_EQ(errorRaisedBy([&] { it->id(); }), eInvalidIndex);

  // Removing moves onto the following id, also from the last id of a chunk.
  EXPECT_FALSE(it->seek(ids[127]));
  it->removeCurrent();
  EXPECT_EQ(it->id(), ids[128]);
  EXPECT_FALSE(it->seek(ids[299]));
  it->removeCurrent();
  EXPECT_TRUE(it->done());
  ids.erase(ids.begin() + 299);
  ids.erase(ids.begin() + 127);
  EXPECT_EQ(buffer->idCount(), 298u);
  std::vector<KvDbObjectId> walked;
  for (it->start(); !it->done(); it->next())
    walked.push_back(it->id());
  EXPECT_EQ(walked, ids);
}

TEST_F(IdBuffer, RemovingNeedsTheBufferOpenForWrite) {
  const KvDbObjectId a = add(database.get(), 0x20);
  const KvDbObjectId bufferId = addBuffer({a}, 0x40);
  const auto buffer = KvDbIdBuffer::cast(bufferId.openOrThrow(KvDb::openForReading).get());
  const auto it = buffer->newIterator();
  EXPECT_EQ(errorRaisedBy([&] { it->removeCurrent(); }), eNotOpenForWrite);
  EXPECT_EQ(buffer->idCount(), 1u);
}

}  // namespace

}  // namespace kvdbidbuffertest
