#include "KvOleItemHandler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KvDbRootModule.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvFlatMemStream.h"
#include "KvMemoryStream.h"
#include "KvRxRuntime.h"

namespace kvoleitemhandlertest {

namespace {

using Bytes = std::vector<uint8_t>;

class KvOleItemHandlerTest : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {nullptr, nullptr},
  };
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    kvDbRootModuleAcquire();
  }
  void TearDown() override {
    kvDbRootModuleRelease();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvFakeSystemServices services;
};

KvSmartPtr<KvOleItemHandler> newHandler() {
  return KvOleItemHandler::cast(KvOleItemHandler::staticClass()->newInstance().get());
}

Bytes saved(const KvOleItemHandler& handler) {
  const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(64);
  handler.save(*out);
  Bytes bytes(size_t(out->size()));
  out->moveTo(0, KvStreamBuf::kBegin);
  if (!bytes.empty()) out->readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

void load(KvOleItemHandler& handler, Bytes& bytes) {
  const KvSmartPtr<KvFlatMemStream> in = KvFlatMemStream::createNew(bytes.data(), bytes.size(), 0);
  handler.load(*in);
}

Bytes record(std::initializer_list<uint8_t> header, uint32_t size, const Bytes& data) {
  Bytes out(header);
  for (int i = 0; i < 4; ++i)
    out.push_back(uint8_t(size >> (8 * i)));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace

// Without an OLE server module every new handler is the simplest one, and a fresh one writes
// its default header and no data.
TEST_F(KvOleItemHandlerTest, NewHandlersAreTheSimplestAndWriteTheirDefaults) {
  const KvSmartPtr<KvOleItemHandler> handler = newHandler();
  ASSERT_TRUE(handler);
  EXPECT_NE(dynamic_cast<KvOleItemSimplestHandler*>(handler.get()), nullptr);
  EXPECT_EQ(handler->dynamicClass(), KvOleItemHandlerBase::staticClass());
  const Bytes expected = {0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(saved(*handler), expected);
  EXPECT_EQ(handler->dataSize(), 0u);
  EXPECT_TRUE(handler->userType().isEmpty());
  EXPECT_FALSE(handler->serverObject());
  EXPECT_FALSE(handler->embedObject(KvRxObjectPtr()));
}

// An item read is written back byte for byte, header and data alike.
TEST_F(KvOleItemHandlerTest, ItemsComeBackAsTheyWereRead) {
  Bytes data(300);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = uint8_t(i * 7 + 3);
  const Bytes records[] = {
      record({0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 4, 0, 0, 0}, 0, {}),
      record({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 5,
             {0xD0, 0xCF, 0x11, 0xE0, 0xA1}),
      record({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 2, 0, 0, 0, 0xAA, 0x55, 1, 0, 0, 0}, 300, data),
  };
  for (Bytes bytes : records) {
    SCOPED_TRACE(bytes.size());
    KvSmartPtr<KvOleItemHandler> handler = newHandler();
    load(*handler, bytes);
    EXPECT_EQ(handler->dataSize(), bytes.size() - KvOleItemSimplestHandler::kHeaderSize);
    EXPECT_EQ(saved(*handler), bytes);
  }
}

// The item id is the record's second value; the plot quality handed over is the setting that is
// not filed.
TEST_F(KvOleItemHandlerTest, TheItemIdIsTheSecondValueAndThePlotQualityIsNotFiled) {
  Bytes bytes = record({1, 2, 3, 4, 0x2A, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, 1, {7});
  const KvSmartPtr<KvOleItemHandler> handler = newHandler();
  load(*handler, bytes);
  EXPECT_EQ(handler->itemId(), 42);
  handler->setItemId(0x01020304);
  handler->setPlotQuality(2);
  Bytes expected = bytes;
  expected[4] = 4;
  expected[5] = 3;
  expected[6] = 2;
  expected[7] = 1;
  EXPECT_EQ(saved(*handler), expected);
  const auto* simplest = dynamic_cast<KvOleItemSimplestHandler*>(handler.get());
  ASSERT_NE(simplest, nullptr);
  EXPECT_EQ(simplest->setting(), 2u);
}

// A record that ends before its size or its header says is refused before anything is sized,
// and the handler keeps what it had.
TEST_F(KvOleItemHandlerTest, ShortRecordsAreRefusedAndChangeNothing) {
  Bytes good = record({9, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0, 6, 0, 5, 0, 0, 0}, 3, {1, 2, 3});
  KvSmartPtr<KvOleItemHandler> handler = newHandler();
  load(*handler, good);
  const Bytes damaged[] = {
      record({0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 4, 0, 0, 0}, 4, {1, 2, 3}),
      record({0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 4, 0, 0, 0}, 0xFFFFFFFFu, {}),
      Bytes{0, 1, 0, 0, 1, 0, 0},
  };
  for (Bytes bytes : damaged) {
    SCOPED_TRACE(bytes.size());
    try {
      load(*handler, bytes);
      ADD_FAILURE() << "a short record was read";
    } catch (const KvError& error) {
      EXPECT_EQ(error.resultCode(), eEndOfFile);
    }
    EXPECT_EQ(saved(*handler), good);
  }
}

// The classes live with the root module.
TEST_F(KvOleItemHandlerTest, ClassesLiveWithTheRootModule) {
  EXPECT_NE(KvOleItemHandler::staticClass(), nullptr);
  EXPECT_NE(KvOleItemInitStream::staticClass(), nullptr);
  kvDbRootModuleRelease();
  EXPECT_EQ(KvOleItemHandler::staticClass(), nullptr);
  EXPECT_EQ(KvOleItemHandlerBase::staticClass(), nullptr);
  EXPECT_EQ(KvOleItemInitStream::staticClass(), nullptr);
  kvDbRootModuleAcquire();
  EXPECT_TRUE(newHandler());
}

}  // namespace kvoleitemhandlertest
