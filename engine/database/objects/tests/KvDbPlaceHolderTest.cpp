#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CAseDLPNTableRecord.h"
#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDwgClassMap.h"
#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvDbFilerController.h"
#include "KvDbGraph.h"
#include "KvDbInterfaceClasses.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectsTestRuntime.h"
#include "KvDbPlaceHolder.h"
#include "KvDbUnderlayHost.h"
#include "KvDwgFileStream.h"
#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"
#include "KvTestSupport.h"

namespace kvdbplaceholdertest {

namespace {

class Thing : public KvDbObject {
 public:
  Thing() : KvDbObject(new KvDbObjectImpl()) {}
};

// A controller that loads nothing on demand.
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

using FileStream = KvStaticRxObject<KvDwgFileStream>;
using Groups = std::vector<std::pair<int, std::string>>;

std::string narrow(const KvString& s) { return s.toAnsi(); }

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

class ObjectFiling : public KvDbObjectsTestRuntime {
 protected:
  void SetUp() override {
    KvDbObjectsTestRuntime::SetUp();
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    owner = add(0x20);
    reactor = add(0x30);
  }
  void TearDown() override {
    // The controllers walk the database's stubs when they die.
    writer = nullptr;
    loader = nullptr;
    database = nullptr;
    KvDbObjectsTestRuntime::TearDown();
  }
  KvDbObjectId add(uint64_t handle) {
    KvSmartPtr<KvDbObject> o(new Thing(), kvAdopt);
    return database->addObject(o.get(), KvDbObjectId(), KvDbHandle(handle));
  }
  // A resident object of the class with an owner, a persistent reactor and, when asked, an
  // extension dictionary.
  KvDbObjectId addSubject(KvRxClass* c, uint64_t handle, bool withDictionary) {
    const KvRxObjectPtr made = c->newInstance();
    KvDbObjectPtr object = KvDbObject::cast(made.get());
    const KvDbObjectId id = database->addObject(object.get(), KvDbObjectId(), KvDbHandle(handle));
    object->assignOwnerId(owner);
    object->attachPersistentReactor(reactor);
    if (withDictionary) object->ensureExtensionDictionary();
    return id;
  }
  // A resident, empty object of the class.
  KvDbObjectId addEmpty(KvRxClass* c, uint64_t handle) {
    const KvRxObjectPtr made = c->newInstance();
    return database->addObject(KvDbObject::cast(made.get()).get(), KvDbObjectId(),
                               KvDbHandle(handle));
  }
  static void expectSameCommonFields(KvDbObjectId copy, KvDbObjectId source) {
    KvDbObjectPtr a = copy.openOrThrow();
    KvDbObjectPtr b = source.openOrThrow();
    EXPECT_EQ(a->dynamicClass(), b->dynamicClass());
    EXPECT_EQ(a->ownerObjectId(), b->ownerObjectId());
    const KvArray<KvDbObjectId> ra = a->persistentReactorIds(), rb = b->persistentReactorIds();
    EXPECT_EQ(std::vector<KvDbObjectId>(ra.begin(), ra.end()),
              std::vector<KvDbObjectId>(rb.begin(), rb.end()));
    EXPECT_EQ(a->extensionDictionaryId(), b->extensionDictionaryId());
  }

  // DWG: the object written through a file stream of the version, and its bit length.
  KvArray<uint8_t> writeDwg(KvDbObjectId id, KvDb::DwgVersion version, uint64_t* bits) {
    KvSmartPtr<Controller> saver = Controller::create(database.get(), version);
    KvArray<uint8_t> bytes;
    FileStream out;
    out.setController(saver.get());
    out.setCurrentObject(id);
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    *bits = out.bitPosition();
    out.finishWrite();
    return bytes;
  }
  uint64_t readDwg(KvDbObjectId id, KvDb::DwgVersion version, const KvArray<uint8_t>& bytes) {
    KvDbFilerController::clearFilingMarks(database.get());
    KvSmartPtr<Controller> loader = Controller::create(database.get(), version);
    FileStream in;
    in.setController(loader.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    return in.bitPosition();
  }

  // DXF: a file filer of a writer or loader of the database.
  template <class Filer>
  KvSmartPtr<Filer> writerFiler(KvStreamBuf* stream, KvDb::DwgVersion version) {
    writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream);
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(version, 0);
    KvSmartPtr<Filer> filer = Filer::createInstance();
    filer->setController(writer.get());
    return filer;
  }
  template <class Filer>
  KvSmartPtr<Filer> loaderFiler(KvStreamBuf* stream, KvDb::DwgVersion version,
                                KvDbObjectId current) {
    loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream);
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(version, 0);
    loader->setCurrentObjectId(current);
    KvSmartPtr<Filer> filer = Filer::createInstance();
    filer->setController(loader.get());
    return filer;
  }
  template <class Filer>
  std::string writeDxf(KvDbObjectId id, KvDb::DwgVersion version) {
    KvDbFilerController::clearFilingMarks(database.get());
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    KvSmartPtr<Filer> filer = writerFiler<Filer>(stream.get(), version);
    id.openOrThrow()->writeDxf(*filer);
    filer->writeString(0, KvString(u"EOF"));
    return bytesOf(*stream);
  }
  // Reads a record written by writeDxf into the object: the record's group 0 first.
  template <class Filer>
  KvResult readDxf(KvDbObjectId id, KvDb::DwgVersion version, const std::string& bytes,
                   std::string* recordName = nullptr) {
    const KvSmartPtr<KvMemoryStream> stream = streamOf(bytes);
    KvSmartPtr<Filer> filer = loaderFiler<Filer>(stream.get(), version, id);
    EXPECT_EQ(filer->nextGroupCode(), 0);
    const std::string name = narrow(filer->readStringValue());
    if (recordName) *recordName = name;
    const KvResult result = id.openOrThrow(KvDb::openForWriting)->readDxf(*filer);
    // The record was read up to the next one.
    EXPECT_EQ(filer->nextGroupCode(), 0);
    EXPECT_EQ(narrow(filer->readStringValue()), "EOF");
    return result;
  }
  // The groups of an ASCII text, each value as its text.
  Groups groupsOf(const std::string& text) {
    const KvSmartPtr<KvMemoryStream> stream = streamOf(text);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer =
        loaderFiler<KvDbAsciiDxfFilerImpl>(stream.get(), KvDb::kDwgAC1015, KvDbObjectId());
    Groups groups;
    for (;;) {
      const int code = filer->nextGroupCode();
      std::string value = narrow(filer->readStringValue());
      value.erase(0, value.find_first_not_of(' '));
      if (code == 0 && value == "EOF") break;
      groups.emplace_back(code, value);
    }
    return groups;
  }

  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvDbDxfWriter> writer;
  KvSmartPtr<KvDbDxfLoader> loader;
  KvDbObjectId owner, reactor;
};

// --- the placeholder ---------------------------------------------------------------------------

TEST_F(ObjectFiling, PlaceholderIsTheClassOfDwgType80) {
  KvRxClass* c = KvDbPlaceHolder::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder), c);
  EXPECT_EQ(c->className(), KvString(u"AcDbPlaceHolder"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"ACDBPLACEHOLDER"));
  EXPECT_EQ(c->applicationName(), KvString(u"ObjectDBX Classes"));
  EXPECT_EQ(c->parentClass(), KvDbObject::staticClass());
  uint16_t maintenance = 0;
  EXPECT_EQ(c->classVersion(&maintenance), 22);
  EXPECT_EQ(maintenance, 42);
  EXPECT_EQ(c->proxyBits(), 0);
  EXPECT_EQ(c->customBits(), 0x183u);
  const KvDbDwgTypeContext context;
  EXPECT_EQ(kvdbDwgClassMap()->resolveObjectType(80, context), c);

  const KvSmartPtr<KvDbPlaceHolder> made = KvDbPlaceHolder::createInstance();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->referenceCount(), 1);
  EXPECT_EQ(made->dynamicClass(), c);
  KvRxObject* own = made->extensionFor(c);
  EXPECT_EQ(own, made.get());
  if (own) own->release();
  EXPECT_EQ(errorRaisedBy(KvDbPlaceHolder::registerClass), eDuplicateKey);
}

TEST_F(ObjectFiling, PlaceholderDwgFilingIsTheCommonFieldsOnly) {
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1032}) {
    for (bool withDictionary : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "version " << int(version) << " dictionary " << withDictionary);
      TearDown();
      SetUp();
      const KvDbObjectId source = addSubject(KvDbPlaceHolder::staticClass(), 0x40, withDictionary);
      uint64_t bits = 0;
      const KvArray<uint8_t> bytes = writeDwg(source, version, &bits);
      // A plain object with the same common fields writes the same bits.
      const KvDbObjectId plain = add(0x80);
      {
        KvDbObjectPtr o = plain.openOrThrow(KvDb::openForWriting);
        o->assignOwnerId(owner);
        o->attachPersistentReactor(reactor);
      }
      uint64_t plainBits = 0;
      const KvArray<uint8_t> plainBytes = writeDwg(plain, version, &plainBits);
      if (!withDictionary) {
        EXPECT_EQ(bits, plainBits);
      }

      const KvDbObjectId copy = addEmpty(kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder), 0x90);
      EXPECT_EQ(readDwg(copy, version, bytes), bits);
      expectSameCommonFields(copy, source);
    }
  }
}

TEST_F(ObjectFiling, PlaceholderDxfMarkerOnlyUpToAC1014) {
  const KvDbObjectId source = addSubject(KvDbPlaceHolder::staticClass(), 0x40, true);
  const std::string dictionary =
      narrow(source.openOrThrow()->extensionDictionaryId().handle().toHexText());
  const Groups common = {
      {0, "ACDBPLACEHOLDER"},
      {5, "40"},
      {102, "{ACAD_REACTORS"},
      {330, "30"},
      {102, "}"},
      {102, "{ACAD_XDICTIONARY"},
      {360, dictionary},
      {102, "}"},
      {330, "20"},
  };
  const struct {
    KvDb::DwgVersion version;
    bool marker;
  } kCases[] = {
      {KvDb::kDwgAC1012, true},  {KvDb::kDwgAC1014, true},  {KvDb::kDwgAC1015, false},
      {KvDb::kDwgAC1018, false}, {KvDb::kDwgAC1032, false},
  };
  uint64_t handle = 0x100;
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "version " << int(c.version));
    const std::string text = writeDxf<KvDbAsciiDxfFilerImpl>(source, c.version);
    Groups expected = common;
    if (c.marker) expected.emplace_back(100, "AcDbPlaceHolder");
    EXPECT_EQ(groupsOf(text), expected);

    // Read back through the class the record names.
    const KvDbObjectId copy = addEmpty(kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder), ++handle);
    std::string name;
    EXPECT_EQ(readDxf<KvDbAsciiDxfFilerImpl>(copy, c.version, text, &name), eOk);
    EXPECT_EQ(name, "ACDBPLACEHOLDER");
    expectSameCommonFields(copy, source);
  }
}

TEST_F(ObjectFiling, PlaceholderBinaryDxfRoundTrip) {
  const KvDbObjectId source = addSubject(KvDbPlaceHolder::staticClass(), 0x40, false);
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(testing::Message() << "version " << int(version));
    const std::string bytes = writeDxf<KvDbBinaryDxfFilerImpl>(source, version);
    const KvDbObjectId copy =
        addEmpty(kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder), 0x60 + uint64_t(version));
    EXPECT_EQ(readDxf<KvDbBinaryDxfFilerImpl>(copy, version, bytes), eOk);
    expectSameCommonFields(copy, source);
  }
}

TEST_F(ObjectFiling, PlaceholderSkipsUnknownGroupsAfterItsMarker) {
  const struct {
    const char* name;
    std::string groups;
    int next;  // the code the skipping stops at
  } kCases[] = {
      {"unknown groups", "100\nAcDbPlaceHolder\n 70\n5\n  1\nstray\n 10\n1.5\n", 0},
      {"unknown groups, then extended data",
       "100\nAcDbPlaceHolder\n 40\n2.0\n330\n30\n1001\nAPP\n1000\nkept\n", 1001},
      {"another subclass marker", "100\nAcDbPlaceHolder\n 70\n1\n100\nAcDbOther\n 70\n2\n", 100},
      {"no marker", " 70\n1\n", 0},
  };
  uint64_t handle = 0x200;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string text = "  5\n201\n330\n20\n" + c.groups + "  0\nEOF\n";
    for (bool whole : {false, true}) {
      const KvDbObjectId copy = addEmpty(kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder), ++handle);
      const KvSmartPtr<KvMemoryStream> stream = streamOf(text);
      KvSmartPtr<KvDbAsciiDxfFilerImpl> filer =
          loaderFiler<KvDbAsciiDxfFilerImpl>(stream.get(), KvDb::kDwgAC1015, copy);
      KvDbObjectPtr o = copy.openOrThrow(KvDb::openForWriting);
      if (whole) {
        // With the extended data after it, the whole record reads cleanly.
        EXPECT_EQ(o->readDxf(*filer), eOk);
        const KvSmartPtr<KvResBuf> xdata = o->xDataFor(KvString(u"APP"));
        EXPECT_EQ(xdata != nullptr, c.next == 1001);
        if (xdata && xdata->nextInChain()) {
          EXPECT_EQ(xdata->nextInChain()->stringValue(), KvString(u"kept"));
        }
      } else {
        EXPECT_EQ(o->readDxfFields(*filer), eOk);
        EXPECT_EQ(filer->nextGroupCode(), c.next);
      }
      EXPECT_EQ(o->ownerObjectId(), owner);
    }
  }
}

TEST_F(ObjectFiling, PlaceholderIsNotPartOfRelease12Dxf) {
  const KvDbObjectId id = addSubject(KvDbPlaceHolder::staticClass(), 0x40, false);
  const Groups groups = groupsOf(writeDxf<KvDbAsciiDxfFilerImpl>(id, KvDb::kDwgAC1009));
  // Only the record's start, which the object base writes for every object.
  EXPECT_EQ(groups, (Groups{{0, "ACDBPLACEHOLDER"}}));
  const KvSmartPtr<KvMemoryStream> stream = streamOf("  5\n40\n  0\nEOF\n");
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer =
      loaderFiler<KvDbAsciiDxfFilerImpl>(stream.get(), KvDb::kDwgAC1009, id);
  EXPECT_EQ(id.openOrThrow(KvDb::openForWriting)->readDxf(*filer), eNotApplicable);
}

TEST_F(ObjectFiling, PlaceholderNeedsItsModule) {
  unloadModule();
  EXPECT_EQ(KvDbPlaceHolder::staticClass(), nullptr);
  try {
    KvDbPlaceHolder::createInstance();
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.fullText(), KvString(u"KvDbKvDbPlaceHolderis not loaded"));
  }
  // Loaded again, the module registers everything once more.
  ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
  EXPECT_NE(KvDbPlaceHolder::staticClass(), nullptr);
  EXPECT_NE(CAseDLPNTableRecord::staticClass(), nullptr);
}

// --- the ASE table record ---------------------------------------------------------------------

TEST_F(ObjectFiling, AseTableRecordRegistration) {
  KvRxClass* c = CAseDLPNTableRecord::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"CAseDLPNTableRecord"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"OBJECT_PTR"));
  EXPECT_EQ(c->applicationName(), KvString(u"ASE-LPNTableRecord"));
  EXPECT_EQ(c->parentClass(), KvDbObject::staticClass());
  uint16_t maintenance = 7;
  EXPECT_EQ(c->classVersion(&maintenance), 19);
  EXPECT_EQ(maintenance, 0);
  EXPECT_EQ(c->proxyBits(), 1);
  EXPECT_EQ(c->customBits(), 0x180u);
  const KvRxObjectPtr made = c->newInstance();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->referenceCount(), 1);
  EXPECT_TRUE(CAseDLPNTableRecord::cast(made.get()));

  EXPECT_EQ(errorRaisedBy(CAseDLPNTableRecord::registerClass), eExtendedError);
  CAseDLPNTableRecord::unregisterClass();
  EXPECT_EQ(errorRaisedBy(CAseDLPNTableRecord::unregisterClass), eNotInitializedYet);
  CAseDLPNTableRecord::registerClass();
}

TEST_F(ObjectFiling, AseTableRecordSurvivesDwgAndDxfRoundTrips) {
  KvRxClass* c = CAseDLPNTableRecord::staticClass();
  const KvDbObjectId source = addSubject(c, 0x40, true);
  uint64_t handle = 0x300;
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(testing::Message() << "DWG version " << int(version));
    uint64_t bits = 0;
    const KvArray<uint8_t> bytes = writeDwg(source, version, &bits);
    const KvDbObjectId copy = addEmpty(c, ++handle);
    EXPECT_EQ(readDwg(copy, version, bytes), bits);
    expectSameCommonFields(copy, source);
  }
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1032}) {
    SCOPED_TRACE(testing::Message() << "DXF version " << int(version));
    const std::string text = writeDxf<KvDbAsciiDxfFilerImpl>(source, version);
    const Groups groups = groupsOf(text);
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups.front(), (std::pair<int, std::string>{0, "OBJECT_PTR"}));
    // No subclass marker of its own: the owner closes the record.
    EXPECT_EQ(groups.back(), (std::pair<int, std::string>{330, "20"}));
    const KvDbObjectId copy = addEmpty(c, ++handle);
    EXPECT_EQ(readDxf<KvDbAsciiDxfFilerImpl>(copy, version, text), eOk);
    expectSameCommonFields(copy, source);
  }
}

// --- the interface classes and the module -------------------------------------------------------

TEST_F(ObjectFiling, InterfaceClassesAreRegisteredWithoutConstructors) {
  for (KvRxClass* c : {KvDbJoinEntityPE::staticClass(), KvDbUnderlayFile::staticClass(),
                       KvDbUnderlayHostPE::staticClass()}) {
    ASSERT_NE(c, nullptr);
    SCOPED_TRACE(narrow(c->className()));
    EXPECT_EQ(c->parentClass(), KvRxObject::staticClass());
    EXPECT_TRUE(c->dxfClassName().isEmpty());
    EXPECT_EQ(errorRaisedBy([c] { c->newInstance(); }), eNotApplicable);
  }
  // The DGN item is an item of its own kind, made by its host module only.
  KvRxClass* dgn = KvDbDgnUnderlayItem::staticClass();
  ASSERT_NE(dgn, nullptr);
  EXPECT_EQ(dgn->className(), KvString(u"KvDbDgnUnderlayItem"));
  EXPECT_EQ(dgn->parentClass(), KvDbUnderlayItem::staticClass());
  EXPECT_EQ(errorRaisedBy([dgn] { dgn->newInstance(); }), eNotApplicable);
  EXPECT_EQ(KvDbJoinEntityPE::staticClass()->className(), KvString(u"KvDbJoinEntityPE"));
  EXPECT_EQ(errorRaisedBy(KvDbUnderlayHostPE::registerClass), eExtendedError);
}

TEST_F(ObjectFiling, AFailedLoadTakesBackWhatItRegistered) {
  unloadModule();
  // A class of the module registered by someone else makes the load fail half-way.
  ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
  KvDbJoinEntityPE::registerClass();
  EXPECT_EQ(errorRaisedBy([] { kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)); }),
            eExtendedError);
  EXPECT_EQ(kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder), nullptr);
  EXPECT_EQ(KvDbGraphNode::staticClass(), nullptr);
  EXPECT_EQ(CAseDLPNTableRecord::staticClass(), nullptr);
  KvDbJoinEntityPE::unregisterClass();
  ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
  EXPECT_NE(kvdbBuiltinClass(KvDbBuiltinType::kPlaceHolder), nullptr);
}

}  // namespace

}  // namespace kvdbplaceholdertest
