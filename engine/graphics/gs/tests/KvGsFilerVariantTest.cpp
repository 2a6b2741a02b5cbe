// Graphics variants in cache files: every type's byte image, tables nested and read back equal,
// unknown types and absent variants, and tables nested or counted past what a file may hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvError.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiVariant.h"
#include "KvGsFiler.h"
#include "KvGsFilerV100Impl.h"
#include "KvGsFilerVariant.h"
#include "KvMemoryStream.h"
#include "KvString.h"

namespace kvgsfilervarianttest {

namespace {

using VariantBytes = std::vector<uint8_t>;

VariantBytes le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

VariantBytes joined(std::initializer_list<VariantBytes> parts) {
  VariantBytes all;
  for (const VariantBytes& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

class GsFilerVariant : public ::testing::Test {
 protected:
  // The graphics interface's classes (the variant's among them) come with the runtime's start,
  // as they do for every other suite of this binary, so the order the suites run in is free.
  void SetUp() override { ASSERT_TRUE(runtime_.started()); }
  // The bytes a variant is saved as, without the file's header.
  VariantBytes saved(const KvGiVariant* variant) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(64);
    const auto filer = newFiler();
    filer->setWriteSection(0, false);
    filer->setStream(stream.get(), true);
    kvgsSaveVariant(*filer, variant);
    VariantBytes bytes(size_t(stream->size()));
    stream->toStart();
    if (!bytes.empty()) stream->readBytes(bytes.data(), uint32_t(bytes.size()));
    return bytes;
  }
  KvSmartPtr<KvGiVariant> loaded(const VariantBytes& bytes) {
    stream_ = KvMemoryStream::createNew(64);
    if (!bytes.empty()) stream_->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream_->toStart();
    reader_ = newFiler();
    reader_->setReadSection(0, false);
    reader_->setStream(stream_.get(), false);
    return kvgsLoadVariant(*reader_);
  }
  static KvSmartPtr<KvGsFiler> newFiler() {
    return KvSmartPtr<KvGsFiler>(KvRxObjectImpl<KvGsFilerV100Impl>::createObject());
  }
  kvgi_pipeline_test::Runtime runtime_;
  KvSmartPtr<KvMemoryStream> stream_;
  KvSmartPtr<KvGsFiler> reader_;
};

TEST_F(GsFilerVariant, EachTypeHasItsByteImageAndReadsBackEqual) {
  KvSmartPtr<KvGiVariant> table = KvGiVariant::createInstance();
  table->assignTableValue(KvString(u"a"), *KvGiVariant::createFromInt(-2));
  const struct {
    const char* name;
    KvSmartPtr<KvGiVariant> variant;
    VariantBytes bytes;
  } cases[] = {
      {"bool", KvGiVariant::createFromBool(true), joined({{1}, le32(1), {1}})},
      {"int", KvGiVariant::createFromInt(-5), joined({{1}, le32(2), le32(uint32_t(-5))})},
      {"double", KvGiVariant::createFromDouble(1.0),
       joined({{1}, le32(3), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}})},
      {"colour", KvGiVariant::createFromColor(KvCmEntityColor(0xC2010203)),
       joined({{1}, le32(4), le32(0xC2010203)})},
      {"string", KvGiVariant::createFromString(KvString(u"x")),
       joined({{1}, le32(5), le32(1), {'x', 0}})},
      {"table", table,
       joined({{1}, le32(6), le32(1), le32(1), {'a', 0}, {1}, le32(2), le32(uint32_t(-2))})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(saved(c.variant.get()), c.bytes);
    const KvSmartPtr<KvGiVariant> back = loaded(c.bytes);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(*c.variant));
    EXPECT_EQ(reader_->bytesLeft(), 0u);
  }
}

TEST_F(GsFilerVariant, AbsentAndUnknownVariantsReadAsNull) {
  EXPECT_EQ(saved(nullptr), VariantBytes{0});
  EXPECT_FALSE(loaded({0}));
  const KvSmartPtr<KvGiVariant> undefined = KvGiVariant::createInstance();
  EXPECT_EQ(saved(undefined.get()), joined({{1}, le32(0)}));
  EXPECT_FALSE(loaded(joined({{1}, le32(77)})));
  EXPECT_EQ(reader_->bytesLeft(), 0u);
  // An empty table stays a table.
  const KvSmartPtr<KvGiVariant> empty = loaded(joined({{1}, le32(6), le32(0)}));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->type(), KvGiVariant::kTable);
  EXPECT_EQ(empty->tableSize(), 0);
}

TEST_F(GsFilerVariant, NestingAndCountsAreBounded) {
  // Tables inside tables, one entry each, as deep as the limit allows and one deeper.
  const auto nested = [](int32_t depth) {
    VariantBytes bytes;
    for (int32_t i = 0; i < depth; ++i)
      bytes = joined({bytes, {1}, le32(6), le32(1), le32(1), {'n', 0}});
    return joined({bytes, {1}, le32(2), le32(9)});
  };
  const KvSmartPtr<KvGiVariant> deepest = loaded(nested(kKvGsVariantNestingLimit));
  ASSERT_TRUE(deepest);
  const KvGiVariant* walk = deepest.get();
  for (int32_t i = 0; i < kKvGsVariantNestingLimit; ++i) {
    ASSERT_EQ(walk->type(), KvGiVariant::kTable);
    walk = walk->tableValue(KvString(u"n"));
    ASSERT_NE(walk, nullptr);
  }
  EXPECT_EQ(walk->intValue(), 9);
  const struct {
    const char* name;
    VariantBytes bytes;
  } refused[] = {
      {"one table deeper", nested(kKvGsVariantNestingLimit + 1)},
      {"negative count", joined({{1}, le32(6), le32(0xFFFFFFFF)})},
      {"count beyond the bytes", joined({{1}, le32(6), le32(1000), le32(0)})},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    try {
      loaded(c.bytes);
      ADD_FAILURE() << "read";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput);
    }
  }
}

}  // namespace

}  // namespace kvgsfilervarianttest
