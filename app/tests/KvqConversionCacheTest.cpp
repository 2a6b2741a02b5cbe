// The conversions the corpus suites share within a test run (KvqConversionCache.h): one made by
// another test process is taken from its record without running the program again, an input of
// other bytes or other arguments is converted anew, and a record whose output went is made again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbLoadTestSupport.h"
#include "KvqCommandLine.h"
#include "KvqConversionCache.h"

namespace kvqconversioncachetest {

namespace {

class KvqConversionCache : public testing::Test {
 protected:
  void SetUp() override { write(10); }
  void write(int entities) {
    const std::string text = kvdbloadtestsupport::drawingText(entities);
    writeWholeFile(input, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // As another test process of the run asks: nothing of this process's own memory.
  static const CorpusConversion& askedAfresh(const std::string& path, const char* version,
                                             const char* extension) {
    kvqconversioncache::cachedConversions().clear();
    return cachedConversion(path, version, extension);
  }
  static std::filesystem::file_time_type madeAt(const std::string& path) {
    return std::filesystem::last_write_time(path);
  }

  KvTempFolder temp;
  const std::string input = temp.path("drawing.dxf");
};

}  // namespace

TEST_F(KvqConversionCache, AConversionMadeOnceIsTakenFromItsRecordAfterwards) {
  const CorpusConversion first = cachedConversion(input, "acad2018", "dwg");
  ASSERT_EQ(first.run.status, kExitConverted) << first.run.err;
  ASSERT_TRUE(std::filesystem::exists(first.output));
  // Asked again in this process, the same conversion.
  EXPECT_EQ(&cachedConversion(input, "acad2018", "dwg"),
            &kvqconversioncache::cachedConversions().at(first.key));
  const auto made = madeAt(first.output);
  std::filesystem::last_write_time(first.output, made - std::chrono::hours(1));
  const CorpusConversion again = askedAfresh(input, "acad2018", "dwg");
  EXPECT_EQ(again.output, first.output);
  EXPECT_EQ(again.run.status, first.run.status);
  EXPECT_EQ(again.run.err, first.run.err);
  EXPECT_EQ(madeAt(again.output), made - std::chrono::hours(1)) << "the program ran again";
}

TEST_F(KvqConversionCache, OtherBytesOrOtherArgumentsAreConvertedAnew) {
  const CorpusConversion first = cachedConversion(input, "acad2018", "dxf");
  ASSERT_EQ(first.run.status, kExitConverted) << first.run.err;
  const CorpusConversion older = cachedConversion(input, "acad2000", "dxf");
  EXPECT_NE(older.key, first.key);
  EXPECT_NE(older.output, first.output);
  write(20);
  const CorpusConversion changed = askedAfresh(input, "acad2018", "dxf");
  EXPECT_NE(changed.key, first.key);
  ASSERT_EQ(changed.run.status, kExitConverted) << changed.run.err;
  EXPECT_NE(textOf(changed.output).size(), textOf(first.output).size());
}

TEST_F(KvqConversionCache, ARecordWhoseOutputWentIsMadeAgain) {
  const CorpusConversion first = cachedConversion(input, "acad12", "dxf");
  ASSERT_EQ(first.run.status, kExitConverted) << first.run.err;
  dropCachedConversion(first);
  EXPECT_FALSE(std::filesystem::exists(first.output));
  const CorpusConversion again = askedAfresh(input, "acad12", "dxf");
  EXPECT_EQ(again.run.status, kExitConverted) << again.run.err;
  EXPECT_TRUE(std::filesystem::exists(again.output));
  std::filesystem::remove(again.output);
  const CorpusConversion third = askedAfresh(input, "acad12", "dxf");
  EXPECT_TRUE(std::filesystem::exists(third.output));
}

}  // namespace kvqconversioncachetest
