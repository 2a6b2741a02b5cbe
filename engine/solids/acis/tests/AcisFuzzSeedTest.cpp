#include <gtest/gtest.h>

#include <string>

#include "../fuzz/AcisDocumentFuzzSupport.h"

namespace acisfuzzseedtest {

// The fuzz targets start from the seed document: a seed that no longer reads would leave every
// record reader behind it unreached, without a word.
TEST(AcisFuzzSeed, TheSeedReadsAndWritesBackInBothForms) {
  const std::string& seed = acisfuzz::seedText();
  for (const int32_t form : {0, ACIS::kWordBinary}) {
    SCOPED_TRACE(form);
    ACIS::File file;
    file.clock = acisfuzz::fixedClock;
    ASSERT_TRUE(file.readFromBytes(reinterpret_cast<const uint8_t*>(seed.data()), seed.size(),
                                   nullptr, 1, nullptr, false));
    // Every subtype of the seed is read as an object, so that its writer is reached.
    EXPECT_TRUE(file.subtypesUnderstood());
    std::string first;
    file.writeToBytes(first, form, 1, nullptr);
    ACIS::File back;
    back.clock = acisfuzz::fixedClock;
    ASSERT_TRUE(back.readFromBytes(reinterpret_cast<const uint8_t*>(first.data()), first.size(),
                                   nullptr, 1, nullptr, false));
    EXPECT_EQ(back.recordCount(), file.recordCount());
    std::string second;
    back.writeToBytes(second, form, 1, nullptr);
    EXPECT_EQ(second, first);
  }
}

}  // namespace acisfuzzseedtest
