// The I/O module's operations beyond reading and writing whole drawings: proxy restoration and
// proxy graphics, and the objects that are a DXF filer and its controller at once.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "KvAuditInfo.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbIOTestRuntime.h"
#include "KvDbProxyObject.h"
#include "KvFakeSystemServices.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestStreams.h"
#include "KvTestSupport.h"

namespace kvdbiomoduleslotstest {

namespace {

class Thing : public KvDbEntity {
 public:
  Thing() : KvDbEntity(new KvDbEntityImpl()) {}
};

KvSmartPtr<KvMemoryStream> streamOf(const std::string& bytes) {
  const KvSmartPtr<KvMemoryStream> s = KvMemoryStream::createNew(1024);
  if (!bytes.empty()) s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

class IOModuleSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kKvDbIOTestModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    io = kvdbLoadIOModule();
    ASSERT_TRUE(io);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  }
  void TearDown() override {
    database = nullptr;
    io = nullptr;
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvFakeSystemServices services;
  KvSmartPtr<KvDbIOModule> io;
  KvSmartPtr<KvDbDatabase> database;
};

}  // namespace

TEST_F(IOModuleSlots, RestoringThroughTheModuleLeavesAProxyOfAnUnknownClass) {
  EXPECT_EQ(errorRaisedBy([&] { io->restoreFromProxy(nullptr, nullptr); }), eNullObjectPointer);
  const KvSmartPtr<KvDbProxyObject> proxy = KvDbProxyObject::createInstance();
  proxy->proxyData().setOriginalClass(KvDbDictionary::staticClass());
  proxy->proxyData().setFormatVersion(KvDb::DwgVersion(34), 0);
  const KvDbObjectId id = database->addObject(proxy.get());
  EXPECT_EQ(io->restoreFromProxy(id.openOrThrow(KvDb::openForWriting).get(), nullptr), eOk);
  EXPECT_TRUE(KvDbProxyObject::cast(id.openOrThrow().get()));
}

TEST_F(IOModuleSlots, ProxyGraphicsOfAnEntityThatDrawsNothingAreTheEmptyStream) {
  const KvSmartPtr<Thing> thing(new Thing(), kvAdopt);
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1015}) {
    KvArray<uint8_t> bytes;
    bytes.append(0xEE);
    io->saveProxyGraphics(thing.get(), bytes, version);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("\x08\0\0\0\0\0\0\0", 8));
  }
  KvArray<uint8_t> untouched;
  EXPECT_EQ(errorRaisedBy([&] { io->saveProxyGraphics(nullptr, untouched, KvDb::kDwgAC1015); }),
            eNullObjectPointer);
  EXPECT_TRUE(untouched.isEmpty());
}

TEST_F(IOModuleSlots, AnAsciiFilerWithoutController) {
  const KvSmartPtr<KvDbDxfFiler> filer = io->createAsciiDxfFiler();
  ASSERT_TRUE(filer);
  EXPECT_TRUE(KvDbAsciiDxfFilerImpl::query(filer.get()));
  EXPECT_EQ(filer->controller(), nullptr);
  EXPECT_EQ(filer->precision(), 16);
}

TEST_F(IOModuleSlots, TheCombinedLoaderReadsItsStreamThroughItsOwnFilerFace) {
  const KvSmartPtr<KvMemoryStream> stream =
      streamOf("  0\r\nSECTION\r\n  2\r\nHEADER\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
  const int32_t streamRefs = stream->referenceCount();
  {
    const KvSmartPtr<KvDbFilerController> controller =
        io->createDxfLoader(database.get(), stream.get());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->dynamicClass(), KvDbDxfLoader::staticClass());
    int32_t maintenance = -1;
    EXPECT_EQ(controller->version(&maintenance), KvDb::DwgVersion(25));
    EXPECT_EQ(maintenance, 0);
    EXPECT_EQ(controller->database(), database.get());
    EXPECT_EQ(controller->stream(), stream.get());
    KvDbDxfLoader* loader = controller->asDxfLoader();
    ASSERT_NE(loader, nullptr);
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbDxfFiler::query(controller.get());
    ASSERT_TRUE(filer);
    EXPECT_EQ(loader->filer(), filer.get());
    EXPECT_EQ(filer->controller(), controller.get());
    // One count for both faces: the caller's two pointers and the self-reference.
    EXPECT_EQ(controller->referenceCount(), 3);
    EXPECT_EQ(filer->referenceCount(), 3);
    KvString name;
    ASSERT_TRUE(loader->nextSection(name));
    EXPECT_EQ(name, KvString(u"HEADER"));
  }
  // Releasing the last outside reference destroyed the object, which let go of the stream.
  EXPECT_EQ(stream->referenceCount(), streamRefs);
}

// The combined loader's filer face answers the end of its stream as the end of the data of any
// subclass, where a plain filer would read on for a group code line that is not there; before the
// end, the items themselves decide.
TEST_F(IOModuleSlots, TheCombinedLoaderEndsSubclassDataAtTheEndOfItsStream) {
  const struct {
    const char* bytes;
    int itemsTaken;  // group codes read before the question
    bool atEnd;
  } cases[] = {
      {"", 0, true},
      {"  0\r\nEOF\r\n", 1, true},
      {" 10\r\n1.0\r\n", 1, true},
      {" 10\r\n1.0\r\n 20\r\n2.0\r\n", 1, false},
      {" 10\r\n1.0\r\n  0\r\nLINE\r\n", 1, true},
      {" 10\r\n1.0\r\n100\r\nAcDbLine\r\n", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const KvSmartPtr<KvMemoryStream> stream = streamOf(c.bytes);
    const KvSmartPtr<KvDbFilerController> controller =
        io->createDxfLoader(database.get(), stream.get());
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbDxfFiler::query(controller.get());
    ASSERT_TRUE(filer);
    for (int k = 0; k < c.itemsTaken; ++k) {
      filer->nextGroupCode();
      KvString value;
      filer->readString(value);
    }
    EXPECT_EQ(filer->atSubclassDataEnd(), c.atEnd);
  }
}

TEST_F(IOModuleSlots, TheCombinedWriterWritesThroughItsFilerFaceAndGoesOnce) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(1024);
  const int32_t streamRefs = stream->referenceCount();
  {
    KvSmartPtr<KvDbFilerController> controller = io->createDxfWriter(database.get(), stream.get());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->dynamicClass(), KvDbDxfWriter::staticClass());
    EXPECT_EQ(controller->version(), KvDb::DwgVersion(25));
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::query(controller.get());
    ASSERT_TRUE(writer);
    KvDbDxfFiler* filer = writer->filer();
    ASSERT_NE(filer, nullptr);
    EXPECT_EQ(filer->dwgVersion(), KvDb::DwgVersion(25));
    filer->writeString(0, KvString(u"EOF"));
    // The object outlives the pointer it was handed out in while another one holds it.
    controller = nullptr;
    EXPECT_EQ(writer->referenceCount(), 2);
  }
  EXPECT_EQ(kvTestContentsOf(stream.get()), "  0\r\nEOF\r\n");
  EXPECT_EQ(stream->referenceCount(), streamRefs);
}

// The combined objects carry fields without references: a reference reads as none, whatever
// its kind, and is not written at all.
TEST_F(IOModuleSlots, TheCombinedObjectsKeepNoReferences) {
  const KvDbObjectId known = database->addObject(KvSmartPtr<KvDbEntity>(new Thing(), kvAdopt).get(),
                                                 KvDbObjectId(), KvDbHandle(0x2F));
  for (const auto& [file, code] : {std::pair{"330\r\n2F\r\n", 330}, std::pair{"360\r\n2F\r\n", 360},
                                   std::pair{"340\r\n2F\r\n  8\r\n0\r\n", 340}}) {
    SCOPED_TRACE(file);
    const KvSmartPtr<KvMemoryStream> stream = streamOf(file);
    const KvSmartPtr<KvDbFilerController> controller =
        io->createDxfLoader(database.get(), stream.get());
    const KvSmartPtr<KvDbDxfFiler> filer = KvDbDxfFiler::query(controller.get());
    ASSERT_TRUE(filer);
    ASSERT_EQ(filer->nextGroupCode(), code);
    KvDbObjectId id = known;
    filer->readObjectId(id);
    EXPECT_TRUE(id.isNull());
  }

  const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(1024);
  const KvSmartPtr<KvDbDxfWriter> writer =
      KvDbDxfWriter::query(io->createDxfWriter(database.get(), out.get()).get());
  ASSERT_TRUE(writer);
  KvDbDxfFiler* filer = writer->filer();
  filer->writeObjectId(330, known);
  filer->writeObjectId(360, known);
  filer->writeString(0, KvString(u"EOF"));
  EXPECT_EQ(kvTestContentsOf(out.get()), "  0\r\nEOF\r\n");
  EXPECT_TRUE(writer->objectQueue().empty());
}

}  // namespace kvdbiomoduleslotstest
