#include <gtest/gtest.h>

#include <cstdint>

#include "KvDbUnderlayNameBox.h"
#include "KvString.h"

namespace kvdbunderlaynameboxtest {

namespace {

TEST(KvDbUnderlayNameBox, StartsEmptyWithTheValueOne) {
  std::unique_ptr<KvDbUnderlayNameBox> box = KvDbUnderlayNameBox::create();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->name().isEmpty());
  EXPECT_EQ(box->value(), 1);
}

TEST(KvDbUnderlayNameBox, CopiesAreRecordsOfTheirOwn) {
  struct Case {
    const char16_t* name;
    int32_t value;
  };
  const Case cases[] = {{u"", 1}, {u"Sheet 1", 0}, {u"Model/\u00e9l\u00e9vation", -7},
                        {u"Page 12", INT32_MAX}, {u"x", INT32_MIN}};
  for (const Case& c : cases) {
    std::unique_ptr<KvDbUnderlayNameBox> box = KvDbUnderlayNameBox::create();
    box->setName(KvString(c.name));
    box->setValue(c.value);
    EXPECT_EQ(box->value(), c.value);
    std::unique_ptr<KvDbUnderlayNameBox> twin = box->copy();
    ASSERT_NE(twin, nullptr);
    EXPECT_NE(twin.get(), box.get());
    EXPECT_TRUE(twin->name() == KvString(c.name)) << c.value;
    EXPECT_EQ(twin->value(), c.value);

    // Changing either afterwards leaves the other as it was.
    twin->setValue(c.value ^ 0x55);
    twin->setName(KvString(u"changed"));
    EXPECT_EQ(box->value(), c.value);
    EXPECT_TRUE(box->name() == KvString(c.name));
    box.reset();
    EXPECT_TRUE(twin->name() == KvString(u"changed"));
    EXPECT_EQ(twin->value(), c.value ^ 0x55);
  }
}

}  // namespace

}  // namespace kvdbunderlaynameboxtest
