#include "KvFontMapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvFakeSystemServices.h"
#include "KvFlatMemStream.h"
#include "KvRxRuntime.h"

namespace kvfontmappertest {

namespace {

class KvFontMapperTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&services)); }
  void TearDown() override { kvrxStopRuntime(); }

  KvSmartPtr<KvFontMapper> mapper(std::string text) {
    files.push_back(std::move(text));
    std::string& bytes = files.back();
    const KvSmartPtr<KvFlatMemStream> stream = KvFlatMemStream::createNew(bytes.data(), bytes.size(), 0);
    KvSmartPtr<KvFontMapper> m = KvRxObjectImpl<KvFontMapper>::createObject();
    m->load(stream.get());
    return m;
  }

  KvFakeSystemServices services;
  std::vector<std::string> files;
};

}  // namespace

TEST_F(KvFontMapperTest, ResolvesNamesAsTheMapFileSays) {
  const KvSmartPtr<KvFontMapper> m = mapper(
      "TXT;SIMPLEX\n"
      "arial;arial.TTF\r\n"
      "isocp;romans.shx\n"
      "romans.shx;romanc.shx\n"
      "self;self\n"
      "a.shx;b.shx\n"
      "b.shx;a.shx\n"
      "no separator\n"
      "empty;\n"
      "first;one\n"
      "first;two\n"
      "last;");
  const struct {
    const char16_t* name;
    const char16_t* resolved;
  } cases[] = {
      {u"txt.shx", u"SIMPLEX"},      // by the base name before the extension
      {u"txt", u"SIMPLEX"},          // directly: SIMPLEX and SIMPLEX.SHX map to nothing
      {u"ARIAL", u"arial.TTF"},      // a .TTF value stays as it is
      {u"isocp", u"romanc.shx"},     // a .SHX value maps further
      {u"C:\\fonts\\txt", u"SIMPLEX"},  // a path by its file name
      {u"txt__.shx", u"SIMPLEX"},    // underscores before the extension do not count
      {u"self", u"self"},            // a value that maps to itself ends there
      {u"unknown", u""},
      {u"empty", u""},               // an empty value resolves to nothing
      {u"first", u"one"},            // the first entry of a key stays
      {u"last", u""},                // a last line without a value and line break is dropped
      {u"no separator", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(m->resolve(c.name), KvString(c.resolved)) << KvString(c.name).toAnsi();
  // A cycle ends.
  const KvString cycle = m->resolve(u"a.shx");
  EXPECT_TRUE(cycle == u"a.shx" || cycle == u"b.shx");
  EXPECT_EQ(m->lookup(u"Empty"), KvString());
  EXPECT_TRUE(m->isLoaded());
}

TEST_F(KvFontMapperTest, UnloadedMapperAndEmptyFileMapNothing) {
  const KvSmartPtr<KvFontMapper> fresh = KvRxObjectImpl<KvFontMapper>::createObject();
  EXPECT_FALSE(fresh->isLoaded());
  EXPECT_EQ(fresh->resolve(u"txt"), KvString());
  const KvSmartPtr<KvFontMapper> empty = mapper("");
  EXPECT_TRUE(empty->isLoaded());
  EXPECT_EQ(empty->resolve(u"txt"), KvString());
  // Without a host nothing is read and nothing maps.
  EXPECT_EQ(kvMapFontName(u"txt", nullptr), KvString());
}

}  // namespace kvfontmappertest
