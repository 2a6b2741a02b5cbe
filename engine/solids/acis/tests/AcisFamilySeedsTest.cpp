#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "../fuzz/AcisDocumentFuzzSupport.h"
#include "AcisFile.h"

namespace acisfamilyseedstest {

// Each family's seed document must be read through its classes, not kept as tokens: otherwise
// the fuzzer that starts from it never reaches them.
TEST(AcisFamilySeeds, EachFamilyReadsThroughItsClassesInBothForms) {
  const auto& texts = acisfuzz::seedTexts();
  ASSERT_GE(texts.size(), 4u);
  for (size_t i = 1; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    ACIS::File file;
    file.clock = acisfuzz::fixedClock;
    ASSERT_TRUE(file.readFromBytes(reinterpret_cast<const uint8_t*>(texts[i].data()),
                                   texts[i].size(), nullptr, 1, nullptr, false));
    EXPECT_TRUE(file.subtypesUnderstood());
    EXPECT_GE(file.recordCount(), 5);
    std::string binary;
    file.writeToBytes(binary, ACIS::kWordBinary, 1, nullptr);
    ACIS::File fromBinary;
    fromBinary.clock = acisfuzz::fixedClock;
    ASSERT_TRUE(fromBinary.readFromBytes(reinterpret_cast<const uint8_t*>(binary.data()),
                                         binary.size(), nullptr, 1, nullptr, false));
    EXPECT_TRUE(fromBinary.subtypesUnderstood());
    std::string text;
    fromBinary.writeToBytes(text, 0, 1, nullptr);
    ACIS::File fromText;
    fromText.clock = acisfuzz::fixedClock;
    ASSERT_TRUE(fromText.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                       nullptr, 1, nullptr, false));
    std::string binaryAgain;
    fromText.writeToBytes(binaryAgain, ACIS::kWordBinary, 1, nullptr);
    EXPECT_EQ(binaryAgain, binary);
    // What the fuzz targets do with it: they abort on any difference.
    acisfuzz::roundTrip(reinterpret_cast<const uint8_t*>(texts[i].data()), texts[i].size(), 0);
    acisfuzz::roundTrip(reinterpret_cast<const uint8_t*>(binary.data()), binary.size(),
                        ACIS::kWordBinary);
  }
}

}  // namespace acisfamilyseedstest
