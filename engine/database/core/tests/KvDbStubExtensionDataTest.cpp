// Values a stub carries besides its object, and the annotation-scale reference an object keeps in
// an xrecord of its extension dictionary.
#include <cstdint>

#include "KvDbAnnotationScaleReference.h"
#include "KvDbDictionary.h"
#include "KvDbLoadedCore.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvResBuf.h"

namespace kvdbstubextensiondatatest {

namespace {

using StubExtensionData = KvDbLoadedCore;

int a = 0, b = 0, c = 0, d = 0;

}  // namespace

TEST_F(StubExtensionData, KindsShareTheDataWordUntilASecondArrives) {
  const KvDbObjectId id = database->addObject(KvDbTestObject::create().get());
  KvDbStub* stub = id.stub();
  const uint32_t before = stub->flags();

  // One value: in the data word, with the single-value flag.
  KvDbObjectId::setStubExtensionData(stub, 0x20000, &a);
  EXPECT_EQ(stub->flags() & 0xFF0000u, 0x20000u | 0x800000u);
  EXPECT_EQ(stub->attachedValue(0x20000), &a);

  // A second, lower kind: two nodes, the lower kind first; neither value is lost.
  KvDbObjectId::setStubExtensionData(stub, 0x10000, &b);
  EXPECT_EQ(stub->flags() & 0xFF0000u, 0x30000u);
  EXPECT_EQ(stub->attachedValue(0x10000), &b);
  EXPECT_EQ(stub->attachedValue(0x20000), &a);

  // Setting a kind again replaces its value and adds no node; a third kind goes last.
  KvDbObjectId::setStubExtensionData(stub, 0x20000, &c);
  KvDbObjectId::setStubExtensionData(stub, 0x40000, &d);
  EXPECT_EQ(stub->attachedValue(0x10000), &b);
  EXPECT_EQ(stub->attachedValue(0x20000), &c);
  EXPECT_EQ(stub->attachedValue(0x40000), &d);
  stub->removeAttachedValue(0x20000);
  EXPECT_EQ(stub->attachedValue(0x10000), &b);
  EXPECT_EQ(stub->attachedValue(0x20000), nullptr);
  EXPECT_EQ(stub->attachedValue(0x40000), &d);

  // The other flags of the stub are left alone.
  EXPECT_EQ(stub->flags() & ~0xFF0000u, before & ~0xFF0000u);

  for (uint32_t bad : {0u, 0x80000u, 0x30000u, 0x100u})
    EXPECT_THROW(KvDbObjectId::setStubExtensionData(stub, bad, &a), KvError) << std::hex << bad;
  EXPECT_THROW(KvDbObjectId::setStubExtensionData(nullptr, 0x10000, &a), KvError);
  stub->removeAttachedValue(0x10000);
  stub->removeAttachedValue(0x40000);
}

TEST_F(StubExtensionData, AnnotationScaleReferenceOnlyReads) {
  const KvDbObjectId scaleA = database->addObject(KvDbTestObject::create().get());
  const KvDbObjectId scaleB = database->addObject(KvDbTestObject::create().get());
  struct Case {
    const char* what;
    bool xrecord;
    KvDbObjectId first, second;
    bool erased;
    KvDbObjectId expected, expectedSecond;
    bool framed = false;  // a 70 item before and after the ids, as per-scale layers keep them
  };
  const Case cases[] = {
      {"no xrecord", false, {}, {}, false, {}, {}},
      {"two ids", true, scaleA, scaleB, false, scaleA, scaleB},
      {"one id", true, scaleB, {}, false, scaleB, {}},
      {"erased owner", true, scaleA, {}, true, scaleA, {}},
      // A null first item is no reference; the erased object stays erased.
      {"null id, erased", true, {}, scaleB, true, {}, {}},
      {"framed ids", true, scaleA, scaleB, false, scaleA, scaleB, true},
      {"framed, one id", true, scaleB, {}, false, scaleB, {}, true},
  };
  database->startUndoStep();  // erasing keeps the objects in memory
  for (const Case& k : cases)
    try {
      SCOPED_TRACE(k.what);
      const KvDbObjectId id = database->addObject(KvDbTestObject::create().get());
      {
        const KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
        if (k.xrecord) {
          const KvSmartPtr<KvDbXrecord> x =
              o->openExtensionXrecord(KvString(u"ASDK_XREC_ANNO_SCALE_INFO"), 1);
          const KvResBufPtr ids = KvResBuf::createWithObjectId(340, k.first);
          ids->linkNext(KvResBuf::createWithObjectId(340, k.second).get());
          KvResBufPtr chain = ids;
          if (k.framed) {
            chain = KvResBuf::createWithInt16(70, 1);
            chain->linkNext(ids.get());
            KvResBuf::lastInChain(chain.get())->linkNext(KvResBuf::createWithInt16(70, -1).get());
          }
          x->storeResBufChain(chain.get(), database.get());
        }
        if (k.erased) o->setErased(true);
      }
      const KvDbObjectId dictionary =
          id.openOrThrow(KvDb::openForReading, true)->extensionDictionaryId();
      EXPECT_EQ(dictionary.isNull(), !k.xrecord);
      log.clear();
      RecordingDatabaseReactor reactor(log);
      database->addReactor(&reactor);
      KvDbObjectId second = scaleA;
      EXPECT_EQ(kvdbAnnotationScaleReference(id, &second), k.expected);
      EXPECT_EQ(second, k.expectedSecond);
      EXPECT_EQ(kvdbAnnotationScaleReference(id), k.expected);
      database->removeReactor(&reactor);
      // Nothing changed: erased stays erased, and no object was opened for write.
      EXPECT_EQ(id.objectErased(), k.erased);
      EXPECT_TRUE(log.empty()) << log.front();
    } catch (const KvError& e) {
      ADD_FAILURE() << k.what << ": " << e.fullText().toAnsi();
    }
}

TEST_F(StubExtensionData, AnEntryOfAnotherClassIsRefused) {
  const KvDbObjectId id = database->addObject(KvDbTestObject::create().get());
  {
    const KvDbObjectPtr o = id.openOrThrow(KvDb::openForWriting);
    o->ensureExtensionDictionary();
    const KvDbDictionaryPtr extension =
        KvDbDictionary::cast(o->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
    extension->store(KvString(u"ASDK_XREC_ANNO_SCALE_INFO"),
                     KvDbDictionary::createInstance().get());
  }
  EXPECT_THROW(kvdbAnnotationScaleReference(id), KvError);
}

}  // namespace kvdbstubextensiondatatest
