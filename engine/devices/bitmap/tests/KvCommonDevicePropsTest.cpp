#include "KvCommonDeviceProps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KvError.h"
#include "KvResult.h"
#include "KvRxDictionary.h"
#include "KvRxPropDesc.h"
#include "KvRxVariant.h"
#include "KvString.h"
#include "KvVariant.h"

namespace kvcommondevicepropstest {

namespace {

struct DictionaryClass {
  DictionaryClass() { KvRxDictionary::registerClass(); }
  ~DictionaryClass() { KvRxDictionary::unregisterClass(); }
};

// A device of no class of its own: the common properties alone, and which virtual setters the
// dictionary went through.
class PlainDevice : public KvCommonDeviceProps {
 public:
  void setBlocksCache(bool on) override {
    setterCalls.push_back("BlocksCache");
    KvCommonDeviceProps::setBlocksCache(on);
  }
  void setMaxRegenThreads(uint16_t count) override {
    setterCalls.push_back("MaxRegenThreads");
    KvCommonDeviceProps::setMaxRegenThreads(count);
  }
  void setDynamicSubEntHlt(bool on) override {
    setterCalls.push_back("DynamicSubEntHlt");
    KvCommonDeviceProps::setDynamicSubEntHlt(on);
  }
  void setMultithreadEnabled(bool on) override {
    setterCalls.push_back("EnableMultithread");
    KvCommonDeviceProps::setMultithreadEnabled(on);
  }
  void setForcePartialUpdate(bool on) override {
    setterCalls.push_back("ForcePartialUpdate");
    KvCommonDeviceProps::setForcePartialUpdate(on);
  }
  void setColorConverter(KvRxObject* converter) override {
    setterCalls.push_back("ColorConverter");
    KvCommonDeviceProps::setColorConverter(converter);
  }
  std::vector<std::string> setterCalls;
};

KvSmartPtr<PlainDevice> newDevice() { return KvRxObjectImpl<PlainDevice>::createObject(); }

class Converter : public KvRxObject {};
KvRxObjectPtr newConverter() { return KvRxObjectImpl<Converter>::createObject(); }

// The property order the devices' map keeps, written out here.
const std::vector<std::string> kCommonNames = {
    "DoubleBufferEnabled", "DrawSelection",     "DrawDragging",       "BlocksCache",
    "DynamicSubEntHlt",    "EnableMultithread", "ForcePartialUpdate", "MaxRegenThreads",
    "ColorConverter",      "Deviation"};

KvString wide(const std::string& s) { return KvString(s.c_str()); }
std::string narrow(const KvString& s) { return s.toAnsi(); }

KvResult codeOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// A property's value as text: its variant type and value, or the object it holds.
std::string describe(const KvRxObjectPtr& value) {
  if (!value) return "null";
  const auto* box = dynamic_cast<const KvRxVariant*>(value.get());
  if (!box) return "object";
  switch (box->type()) {
    case KvVariant::kBool:
      return box->boolValue() ? "bool true" : "bool false";
    case KvVariant::kInt16:
      return "int16 " + std::to_string(box->int16Value());
    case KvVariant::kDouble:
      return "double " + std::to_string(box->doubleValue());
    default:
      return "type " + std::to_string(box->type());
  }
}

// A device class extending the common map, as the offscreen and screen devices do: its own
// properties, each a boolean kept in the device, after the common ones.
template <int Kind>
class ExtendedDevice : public KvCommonDeviceProps {
 public:
  static std::vector<std::string>& ownNames() {
    static std::vector<std::string> names;
    return names;
  }
  KvRxDictionary* descriptorMap() const override {
    static KvRxPropDescMapHolder holder(&ExtendedDevice::fillDescriptorMap);
    return holder.map();
  }
  static void fillDescriptorMap(KvRxDictionary* map) {
    KvCommonDeviceProps::fillDescriptorMap(map);
    for (size_t i = 0; i < ownNames().size(); ++i) {
      KvRxPropDescPtr d = KvRxObjectImpl<OwnDesc>::createObject(wide(ownNames()[i]), i);
      kvrxStorePropDesc(map, d);
    }
  }
  bool own[8] = {};

 private:
  class OwnDesc : public KvRxPropDesc {
   public:
    OwnDesc(KvString name, size_t slot) : name_(std::move(name)), slot_(slot) {}
    KvString propertyName() const override { return name_; }
    KvRxObjectPtr readValue(const KvRxObject* object) const override {
      return KvRxVariant::createBool(dynamic_cast<const ExtendedDevice&>(*object).own[slot_]);
    }
    void writeValue(KvRxObject* object, const KvRxObject* value) const override {
      dynamic_cast<ExtendedDevice&>(*object).own[slot_] = KvRxVariant::unbox(value).boolValue();
    }

   private:
    KvString name_;
    size_t slot_;
  };
};

}  // namespace

TEST(KvCommonDeviceProps, NewDeviceReadsTheDefaults) {
  DictionaryClass registered;
  KvSmartPtr<PlainDevice> device = newDevice();
  const struct {
    const char* name;
    std::string expected;
  } cases[] = {
      {"DoubleBufferEnabled", "bool true"}, {"DrawSelection", "bool false"},
      {"DrawDragging", "bool false"},       {"BlocksCache", "bool false"},
      {"DynamicSubEntHlt", "bool false"},   {"EnableMultithread", "bool false"},
      {"ForcePartialUpdate", "bool false"}, {"MaxRegenThreads", "int16 4"},
      {"ColorConverter", "null"},           {"Deviation", "double " + std::to_string(-1.0)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(describe(device->lookup(wide(c.name))), c.expected) << c.name;
}

TEST(KvCommonDeviceProps, TheDictionaryFaceIsTheDeviceItself) {
  DictionaryClass registered;
  KvSmartPtr<PlainDevice> device = newDevice();
  const int32_t before = device->referenceCount();
  {
    KvRxDictionaryPtr face = KvRxDictionary::cast(device.get());
    EXPECT_EQ(face.get(), static_cast<KvRxDictionary*>(device.get()));
    EXPECT_EQ(device->referenceCount(), before + 1);
  }
  EXPECT_EQ(device->referenceCount(), before);
}

TEST(KvCommonDeviceProps, IndicesAndKeysFollowTheMapOrder) {
  DictionaryClass registered;
  KvSmartPtr<PlainDevice> device = newDevice();
  ASSERT_EQ(device->entryCount(), kCommonNames.size());
  for (uint32_t i = 0; i < kCommonNames.size(); ++i) {
    EXPECT_EQ(narrow(device->keyOfId(i)), kCommonNames[i]);
    EXPECT_EQ(device->idOfKey(wide(kCommonNames[i])), i);
    EXPECT_TRUE(device->containsId(i));
    EXPECT_TRUE(device->containsKey(wide(kCommonNames[i])));
  }
  EXPECT_FALSE(device->containsId(uint32_t(kCommonNames.size())));
  EXPECT_FALSE(device->containsKey(wide("doublebufferenabled")));
  EXPECT_EQ(device->idOfKey(wide("Nothing")), KvRxDictionary::kNoId);
  EXPECT_TRUE(device->caseSensitive());
}

TEST(KvCommonDeviceProps, IteratorsYieldValuesAndKeysInTheMapsOrder) {
  DictionaryClass registered;
  KvSmartPtr<PlainDevice> device = newDevice();
  device->setDeviation(0.25);
  std::vector<std::string> byKey = kCommonNames;
  std::sort(byKey.begin(), byKey.end());
  std::vector<std::string> descending(kCommonNames.rbegin(), kCommonNames.rend());
  const struct {
    int kind;
    const std::vector<std::string>* order;
  } cases[] = {{KvRxDictionary::kKeyOrder, &byKey},
               {KvRxDictionary::kIdOrder, &kCommonNames},
               {KvRxDictionary::kIdOrderDescending, &descending}};
  for (const auto& c : cases) {
    std::vector<std::string> keys;
    for (KvRxDictionaryIteratorPtr it = device->createIterator(c.kind); !it->finished();
         it->advance()) {
      keys.push_back(narrow(it->currentKey()));
      EXPECT_EQ(describe(it->currentObject()), describe(device->lookup(it->currentKey())));
    }
    EXPECT_EQ(keys, *c.order) << "kind " << c.kind;
  }
  EXPECT_FALSE(device->createIterator(7));
}

TEST(KvCommonDeviceProps, AnIteratorKeepsItsDeviceAlive) {
  DictionaryClass registered;
  KvSmartPtr<PlainDevice> device = newDevice();
  const int32_t before = device->referenceCount();
  KvRxDictionaryIteratorPtr it = device->createIterator(KvRxDictionary::kIdOrder);
  EXPECT_EQ(device->referenceCount(), before + 1);
  it = nullptr;
  EXPECT_EQ(device->referenceCount(), before);
}

TEST(KvCommonDeviceProps, StoringReturnsTheValueBeforeAndKeepsTheNewOne) {
  DictionaryClass registered;
  const struct {
    const char* name;
    KvRxObjectPtr value;
    std::string before, after;
  } cases[] = {
      {"DoubleBufferEnabled", KvRxVariant::createBool(false), "bool true", "bool false"},
      {"DrawSelection", KvRxVariant::createBool(true), "bool false", "bool true"},
      {"DrawDragging", KvRxVariant::createBool(true), "bool false", "bool true"},
      {"BlocksCache", KvRxVariant::createBool(true), "bool false", "bool true"},
      {"DynamicSubEntHlt", KvRxVariant::createBool(true), "bool false", "bool true"},
      {"EnableMultithread", KvRxVariant::createBool(true), "bool false", "bool true"},
      {"ForcePartialUpdate", KvRxVariant::createBool(true), "bool false", "bool true"},
      {"MaxRegenThreads", KvRxVariant::createInt16(300), "int16 4", "int16 300"},
      {"MaxRegenThreads", KvRxVariant::createInt8(9), "int16 4", "int16 9"},
      {"MaxRegenThreads", KvRxVariant::createBool(true), "int16 4", "int16 1"},
      {"MaxRegenThreads", KvRxVariant::createInt16(0), "int16 4", "int16 0"},
      {"Deviation", KvRxVariant::createDouble(-7.5), "double " + std::to_string(-1.0),
       "double " + std::to_string(-7.5)},
  };
  for (const auto& c : cases) {
    KvSmartPtr<PlainDevice> device = newDevice();
    uint32_t id = 99;
    EXPECT_EQ(describe(device->store(wide(c.name), c.value.get(), &id)), c.before) << c.name;
    EXPECT_EQ(narrow(device->keyOfId(id)), c.name);
    EXPECT_EQ(describe(device->lookup(wide(c.name))), c.after) << c.name;
    // The index face reaches the same property.
    EXPECT_EQ(describe(device->storeAtId(id, c.value.get())), c.after) << c.name;
  }
}

TEST(KvCommonDeviceProps, FlagBitsAreIndependent) {
  DictionaryClass registered;
  KvSmartPtr<PlainDevice> device = newDevice();
  device->store(wide("ForcePartialUpdate"), KvRxVariant::createBool(true).get());
  EXPECT_TRUE(device->forcePartialUpdate());
  EXPECT_FALSE(device->multithreadEnabled());
  device->store(wide("EnableMultithread"), KvRxVariant::createBool(true).get());
  device->store(wide("ForcePartialUpdate"), KvRxVariant::createBool(false).get());
  EXPECT_TRUE(device->multithreadEnabled());
  EXPECT_FALSE(device->forcePartialUpdate());
}

TEST(KvCommonDeviceProps, WritesGoThroughTheVirtualSetters) {
  DictionaryClass registered;
  KvSmartPtr<PlainDevice> device = newDevice();
  device->store(wide("BlocksCache"), KvRxVariant::createBool(true).get());
  device->store(wide("DrawSelection"), KvRxVariant::createBool(true).get());
  device->storeAtId(device->idOfKey(wide("MaxRegenThreads")), KvRxVariant::createInt16(2).get());
  EXPECT_EQ(device->setterCalls, (std::vector<std::string>{"BlocksCache", "MaxRegenThreads"}));
  EXPECT_TRUE(device->blocksCache());
  EXPECT_EQ(device->maxRegenThreads(), 2);
  // The other properties with a setter of their own reach it too; the plain fields do not.
  const KvRxObjectPtr converter = newConverter();
  const struct {
    const char* name;
    KvRxObjectPtr value;
    bool throughSetter;
  } cases[] = {{"DynamicSubEntHlt", KvRxVariant::createBool(true), true},
               {"EnableMultithread", KvRxVariant::createBool(true), true},
               {"ForcePartialUpdate", KvRxVariant::createBool(true), true},
               {"ColorConverter", converter, true},
               {"DoubleBufferEnabled", KvRxVariant::createBool(false), false},
               {"DrawDragging", KvRxVariant::createBool(true), false},
               {"Deviation", KvRxVariant::createDouble(0.5), false}};
  for (const auto& c : cases) {
    KvSmartPtr<PlainDevice> fresh = newDevice();
    fresh->store(wide(c.name), c.value.get());
    EXPECT_EQ(fresh->setterCalls,
              c.throughSetter ? std::vector<std::string>{c.name} : std::vector<std::string>{})
        << c.name;
  }
}

TEST(KvCommonDeviceProps, AValueOfTheWrongTypeLeavesThePropertyAsItWas) {
  DictionaryClass registered;
  KvRxObjectPtr notAVariant = newConverter();
  const struct {
    const char* name;
    KvRxObjectPtr value;
    KvResult code;
  } cases[] = {
      {"DoubleBufferEnabled", KvRxVariant::createDouble(1.0), eInvalidResBuf},
      {"DoubleBufferEnabled", KvRxVariant::createInt8(0), eInvalidResBuf},
      {"EnableMultithread", KvRxVariant::createInt32(1), eInvalidResBuf},
      {"MaxRegenThreads", KvRxVariant::createInt32(2), eInvalidResBuf},
      {"MaxRegenThreads", KvRxVariant::createInt64(2), eInvalidResBuf},
      {"MaxRegenThreads", KvRxVariant::createDouble(2.0), eInvalidResBuf},
      {"Deviation", KvRxVariant::createInt32(1), eInvalidResBuf},
      {"Deviation", KvRxVariant::createBool(true), eInvalidResBuf},
      {"DrawDragging", notAVariant, eNotThatKindOfClass},
      {"Deviation", nullptr, eNotThatKindOfClass},
  };
  for (const auto& c : cases) {
    KvSmartPtr<PlainDevice> device = newDevice();
    const std::string before = describe(device->lookup(wide(c.name)));
    EXPECT_EQ(codeOf([&] { device->store(wide(c.name), c.value.get()); }), c.code) << c.name;
    EXPECT_EQ(describe(device->lookup(wide(c.name))), before) << c.name;
  }
}

TEST(KvCommonDeviceProps, UnknownNamesAndIndicesAreInvalidInputAndRemovalIsRefused) {
  DictionaryClass registered;
  KvSmartPtr<PlainDevice> device = newDevice();
  KvRxObjectPtr on = KvRxVariant::createBool(true);
  const uint32_t past = uint32_t(kCommonNames.size());
  const struct {
    const char* what;
    std::function<void()> run;
    KvResult code;
  } cases[] = {
      {"read by name", [&] { device->lookup(wide("NoSuchProperty")); }, eInvalidInput},
      {"read by name, other case", [&] { device->lookup(wide("drawselection")); }, eInvalidInput},
      {"store by name", [&] { device->store(wide("NoSuchProperty"), on.get()); }, eInvalidInput},
      {"read past the end", [&] { device->lookupById(past); }, eInvalidInput},
      {"read at no id", [&] { device->lookupById(KvRxDictionary::kNoId); }, eInvalidInput},
      {"store past the end", [&] { device->storeAtId(past, on.get()); }, eInvalidInput},
      {"remove by name", [&] { device->removeByKey(wide("DrawSelection")); }, eNotApplicable},
      {"remove by index", [&] { device->removeById(1); }, eNotApplicable},
      {"rename", [&] { device->renameEntry(1, wide("Other")); }, eNotApplicable},
  };
  for (const auto& c : cases)
    EXPECT_EQ(codeOf(c.run), c.code) << c.what;
  EXPECT_EQ(device->entryCount(), kCommonNames.size());
  EXPECT_FALSE(device->drawSelection());
  device->reserveEntries(100);
  EXPECT_EQ(device->entryCount(), kCommonNames.size());
}

TEST(KvCommonDeviceProps, TheColorConverterIsHeldByOneReference) {
  DictionaryClass registered;
  KvRxObjectPtr first = newConverter(), second = newConverter();
  {
    KvSmartPtr<PlainDevice> device = newDevice();
    EXPECT_FALSE(device->store(wide("ColorConverter"), first.get()));
    EXPECT_EQ(first->referenceCount(), 2);
    // Storing the object held already changes nothing.
    EXPECT_EQ(device->store(wide("ColorConverter"), first.get()).get(), first.get());
    EXPECT_EQ(first->referenceCount(), 2);
    EXPECT_EQ(device->lookup(wide("ColorConverter")).get(), first.get());
    EXPECT_EQ(device->store(wide("ColorConverter"), second.get()).get(), first.get());
    EXPECT_EQ(first->referenceCount(), 1);
    EXPECT_EQ(second->referenceCount(), 2);
  }
  EXPECT_EQ(second->referenceCount(), 1) << "the device gives its converter up when it goes";
}

TEST(KvCommonDeviceProps, DeviceClassesExtendTheCommonMap) {
  DictionaryClass registered;
  using Offscreen = ExtendedDevice<1>;
  using Screen = ExtendedDevice<2>;
  Offscreen::ownNames() = {"RasterImage", "BitPerPixel", "EnableSoftwareHLR", "PrecisionMode"};
  Screen::ownNames() = {"WindowHDC", "WindowHWND", "DPI", "EnableSoftwareHLR", "PrecisionMode"};
  KvSmartPtr<Offscreen> offscreen = KvRxObjectImpl<Offscreen>::createObject();
  KvSmartPtr<Screen> screen = KvRxObjectImpl<Screen>::createObject();
  const struct {
    KvCommonDeviceProps* device;
    const std::vector<std::string>* own;
    size_t count;
  } cases[] = {{offscreen.get(), &Offscreen::ownNames(), 14},
               {screen.get(), &Screen::ownNames(), 15}};
  for (const auto& c : cases) {
    std::vector<std::string> expected = kCommonNames;
    expected.insert(expected.end(), c.own->begin(), c.own->end());
    std::vector<std::string> seen;
    for (KvRxDictionaryIteratorPtr it = c.device->createIterator(KvRxDictionary::kIdOrder);
         !it->finished(); it->advance())
      seen.push_back(narrow(it->currentKey()));
    EXPECT_EQ(seen.size(), c.count);
    EXPECT_EQ(seen, expected);
  }
  // Each class keeps its own map; the common one stays with its ten.
  EXPECT_NE(offscreen->descriptorMap(), screen->descriptorMap());
  EXPECT_EQ(newDevice()->entryCount(), kCommonNames.size());
  // A class's own property is read and written like the common ones.
  EXPECT_EQ(describe(screen->store(wide("DPI"), KvRxVariant::createBool(true).get())),
            "bool false");
  EXPECT_TRUE(screen->own[2]);
  EXPECT_FALSE(offscreen->own[2]);
}

TEST(KvCommonDeviceProps, AMapNeedsTheDictionaryClassAndIsMadeOnce) {
  using Late = ExtendedDevice<3>;
  Late::ownNames() = {"Extra"};
  KvSmartPtr<Late> device = KvRxObjectImpl<Late>::createObject();
  EXPECT_EQ(codeOf([&] { device->entryCount(); }), eNotInitializedYet);
  DictionaryClass registered;
  // Nothing was kept by the failure: the next request makes the map, and every thread asking
  // at once gets that one map.
  std::vector<KvRxDictionary*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = device->descriptorMap(); });
  for (std::thread& t : threads)
    t.join();
  for (KvRxDictionary* map : seen)
    EXPECT_EQ(map, seen[0]);
  EXPECT_EQ(device->entryCount(), kCommonNames.size() + 1);
}

TEST(KvCommonDeviceProps, RegenerationThreadsWithoutADatabase) {
  const struct {
    bool multithread;
    uint16_t maximum;
    bool expectedMultithreaded;
    uint32_t expectedCount;
  } cases[] = {{false, 4, false, 1},
               {false, 9, false, 1},
               {true, 4, true, 4},
               {true, 12, true, 12},
               {true, 0, true, 0}};
  for (const auto& c : cases) {
    KvSmartPtr<PlainDevice> device = newDevice();
    device->setMultithreadEnabled(c.multithread);
    device->KvCommonDeviceProps::setMaxRegenThreads(c.maximum);
    EXPECT_EQ(device->regenMultithreaded(nullptr), c.expectedMultithreaded);
    EXPECT_EQ(device->regenThreadCount(nullptr), c.expectedCount);
  }
}

}  // namespace kvcommondevicepropstest
