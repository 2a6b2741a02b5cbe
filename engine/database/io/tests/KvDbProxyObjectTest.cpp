// Proxy objects copied through an id map: the class's copy flag, the clone contexts that copy a
// proxy all the same or give nothing, and the refusal that names the proxy and its class.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbIOTestRuntime.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbProxyObject.h"
#include "KvProxyClass.h"
#include "KvProxyStuff.h"

namespace kvdbproxyobjecttest {

namespace {

class ProxyObjectCopy : public KvDbIOLoadedTest {
 protected:
  void SetUp() override {
    KvDbIOLoadedTest::SetUp();
    if (HasFatalFailure()) return;
    other = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  }
  void TearDown() override {
    other = nullptr;
    KvDbIOLoadedTest::TearDown();
  }

  // A proxy of a class with the flags, in the test's database.
  KvSmartPtr<KvDbProxyObject> proxyWithFlags(int32_t flags) {
    const KvSmartPtr<KvProxyClass> original = KvProxyClass::createInstance();
    KvRxClassDescription d;
    d.name = KvString(u"KvTestCopied");
    d.applicationName = KvString(u"KvTestApp");
    d.proxyFlags = flags;
    original->describe(d);
    database->addDrawingClass(original.get(), false);
    const KvSmartPtr<KvDbProxyObject> proxy = KvDbProxyObject::createInstance();
    proxy->proxyData().setOriginalClass(original.get());
    proxy->proxyData().data() = KvBitData{KvArray<uint8_t>(), 0};
    database->addObject(proxy.get());
    return proxy;
  }

  KvSmartPtr<KvDbDatabase> other;
};

// What a copy gave: the copy, nothing, or the code and the description of its error.
struct Outcome {
  bool copied = false;
  KvResult code = eOk;
  std::string description;
};

template <class Copy>
Outcome outcomeOf(Copy&& copy) {
  Outcome o;
  try {
    o.copied = copy() != nullptr;
  } catch (const KvError& e) {
    o.code = e.resultCode();
    o.description = e.description().toAnsi();
  }
  return o;
}

}  // namespace

TEST_F(ProxyObjectCopy, TheCopyFlagAndTheCloneContextDecide) {
  // 7 stands for a context no map of this system marks as one whose proxies may go.
  const struct {
    bool deep;
    int32_t flags;
    int32_t context;
    bool longTransaction;
    bool copied;
    KvResult code;
  } cases[] = {
      {true, 0x80, KvDbCloneContext::kDeepCopy, false, true, eOk},
      {true, 0x81, KvDbCloneContext::kXrefBind, false, true, eOk},
      {true, 0, 0, false, false, eOk},
      {true, 0, KvDbCloneContext::kDeepCopy, false, false, eOk},
      {true, 0, KvDbCloneContext::kCopyObjects, false, false, eOk},
      {true, 0x1, KvDbCloneContext::kXrefBind, false, false, eNotAllowedForThisProxy},
      {true, 0, KvDbCloneContext::kCopyToOtherDatabase, false, false, eNotAllowedForThisProxy},
      {false, 0x80, KvDbCloneContext::kCopyObjectsToOtherDatabase, false, true, eOk},
      {false, 0, KvDbCloneContext::kXrefBind, false, true, eOk},
      {false, 0, KvDbCloneContext::kXrefAttach, false, true, eOk},
      {false, 0, KvDbCloneContext::kWholeDatabase, false, true, eOk},
      {false, 0, KvDbCloneContext::kXrefInsert, false, true, eOk},
      {false, 0, KvDbCloneContext::kObjectMove, false, true, eOk},
      {false, 0, KvDbCloneContext::kCopyObjectsToOtherDatabase, true, true, eOk},
      {false, 0, KvDbCloneContext::kCopyToOtherDatabase, false, false, eNotAllowedForThisProxy},
      {false, 0, KvDbCloneContext::kCopyObjectsToOtherDatabase, false, false,
       eNotAllowedForThisProxy},
      {false, 0, 7, false, false, eNotAllowedForThisProxy},
      {false, 0x100, KvDbCloneContext::kDeepCopy, false, false, eNotAllowedForThisProxy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.deep ? "deep " : "other ") + std::to_string(c.flags) + " " +
                 std::to_string(c.context) + (c.longTransaction ? " long" : ""));
    const KvSmartPtr<KvDbProxyObject> proxy = proxyWithFlags(c.flags);
    const KvSmartPtr<KvDbDictionary> transaction = KvDbDictionary::createInstance();
    if (c.longTransaction) other->setLongTransaction(transaction.get());
    KvStaticRxObject<KvDbIdMappingImpl> map;
    map.setSourceDatabase(database.get());
    map.setDestinationDatabase(c.deep ? database.get() : other.get());
    map.setCloneContext(c.context);
    const Outcome o = outcomeOf([&] {
      return c.deep ? proxy->copyDeep(nullptr, map, false)
                    : proxy->copyForOtherDatabase(nullptr, map, false);
    });
    other->setLongTransaction(nullptr);
    EXPECT_EQ(o.copied, c.copied);
    EXPECT_EQ(o.code, c.code);
    if (c.code == eOk) continue;
    // The description names the proxy's handle and its original application and class.
    EXPECT_NE(o.description.find("KvTestApp - \"KvTestCopied\""), std::string::npos)
        << o.description;
    EXPECT_NE(o.description.find(proxy->objectHandle().toHexText().toAnsi()), std::string::npos)
        << o.description;
  }
}

}  // namespace kvdbproxyobjecttest
