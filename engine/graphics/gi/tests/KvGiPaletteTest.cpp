#include "KvGiPalette.h"

#include <gtest/gtest.h>

#include <array>

namespace kvgipalettetest {

TEST(KvGiPaletteTest, ClearedPaletteChangesNothingButHandsOverItsAttachments) {
  KvGiPalette destination, cleared;
  destination.installColors(std::array<uint32_t, 256>{}.data(), true, {0, 0, 256});
  destination.setColor(3, 0x123456);
  KvRxObjectPtr attached = kvgiCreateHeapPalette();
  cleared.attach(0, attached);
  ASSERT_TRUE(destination.install(&cleared, false, {0, 0, 256}));
  EXPECT_EQ(destination.color(3), 0x123456u);
  EXPECT_TRUE(destination.isActive(3));
  EXPECT_EQ(destination.attachment(0).get(), attached.get());
  EXPECT_FALSE(cleared.isActive(0));
  EXPECT_EQ(cleared.color(0), 0xCDCDCDCDu);
}

TEST(KvGiPaletteTest, RangesAreCheckedBeforeAnythingChanges) {
  struct Case {
    KvGiPaletteRange range;
    bool accepted;
  };
  const Case cases[] = {{{250, 0, 7}, false}, {{249, 0, 7}, true},   {{0, 250, 7}, false},
                        {{-1, 0, 3}, false},  {{0, -5, 3}, false},   {{0, 0, -1}, false},
                        {{0, 0, 0}, true},    {{0, 10, 5}, true},    {{0, 0, 256}, true}};
  std::array<uint32_t, 256> colors{};
  for (size_t i = 0; i < colors.size(); ++i) colors[i] = uint32_t(i * 3);
  for (const Case& c : cases) {
    KvGiPalette p;
    EXPECT_EQ(p.installColors(colors.data(), false, c.range), c.accepted)
        << c.range.sourceStart << " " << c.range.destinationStart << " " << c.range.count;
    int active = 0;
    for (int32_t i = 0; i < 256; ++i) active += p.isActive(i);
    EXPECT_EQ(active, c.accepted ? c.range.count : 0);
  }
  KvGiPalette p;
  ASSERT_TRUE(p.installColors(colors.data(), false, {0, 10, 5}));
  EXPECT_TRUE(p.isActive(10) && p.isActive(14));
  EXPECT_FALSE(p.isActive(9) || p.isActive(15));
  EXPECT_EQ(p.color(12), 6u);
}

TEST(KvGiPaletteTest, ConflictingActiveEntriesNeedOverride) {
  KvGiPalette red, blue;
  red.setColor(5, 0xFF0000);
  red.setActive(5, true);
  blue.setColor(5, 0x0000FF);
  blue.setActive(5, true);
  EXPECT_FALSE(blue.install(&red, false, {0, 0, 256}));
  EXPECT_EQ(blue.color(5), 0x0000FFu);
  EXPECT_TRUE(blue.install(&red, true, {0, 0, 256}));
  EXPECT_EQ(blue.color(5), 0xFF0000u);
}

TEST(KvGiPaletteTest, CopiesCloneAttachmentsDuplicatesShareThem) {
  KvGiPalette p;
  KvSmartPtr<KvGiPalette> attached = kvgiCreateHeapPalette();
  p.attach(1, attached);
  const KvGiPalette copy(p);
  ASSERT_TRUE(copy.attachment(1));
  EXPECT_NE(copy.attachment(1).get(), attached.get());
  const KvSmartPtr<KvGiPalette> duplicate = KvSmartPtr<KvGiPalette>(
      static_cast<KvGiPalette*>(p.duplicate().get()));
  EXPECT_EQ(duplicate->attachment(1).get(), attached.get());
  EXPECT_TRUE(duplicate->isDynamic());
  EXPECT_FALSE(p.isDynamic());
}

TEST(KvGiPaletteTest, AssignmentReplacesOnlyTheAttachmentsTheSourceHas) {
  KvGiPalette source, target;
  source.setColor(7, 0x00FF00);
  source.setActive(7, true);
  KvSmartPtr<KvGiPalette> sourceFirst = kvgiCreateHeapPalette();
  KvSmartPtr<KvGiPalette> targetFirst = kvgiCreateHeapPalette();
  KvSmartPtr<KvGiPalette> targetSecond = kvgiCreateHeapPalette();
  source.attach(0, sourceFirst);
  target.attach(0, targetFirst);
  target.attach(1, targetSecond);
  target = source;
  EXPECT_EQ(target.color(7), 0x00FF00u);
  EXPECT_TRUE(target.isActive(7));
  ASSERT_TRUE(target.attachment(0));
  EXPECT_NE(target.attachment(0).get(), sourceFirst.get()) << "a clone of the source's";
  EXPECT_NE(target.attachment(0).get(), targetFirst.get());
  EXPECT_EQ(target.attachment(1).get(), targetSecond.get()) << "the source has none: kept";
  // Clearing keeps the attachments.
  target.clear();
  EXPECT_FALSE(target.isActive(7));
  EXPECT_EQ(target.attachment(1).get(), targetSecond.get());
}

TEST(KvGiPaletteTest, ColourArrayConflictsOnlyWithADifferentActiveColour) {
  std::array<uint32_t, 256> colors{};
  colors[5] = 0xFF0000;
  KvGiPalette p;
  p.setColor(5, 0x0000FF);
  p.setActive(5, true);
  p.setColor(6, 0x0000FF);  // inactive: no conflict
  EXPECT_FALSE(p.installColors(colors.data(), false, {0, 0, 8}));
  EXPECT_EQ(p.color(5), 0x0000FFu);
  EXPECT_FALSE(p.isActive(0)) << "nothing changed";
  p.setColor(5, 0xFF0000);
  EXPECT_TRUE(p.installColors(colors.data(), false, {0, 0, 8})) << "the same colour is no conflict";
  EXPECT_EQ(p.color(6), 0u);
  EXPECT_TRUE(p.isActive(7));
  // A source palette: an active entry of the same colour is no conflict either, and a count of
  // 0 still takes over the attachments.
  KvGiPalette source;
  source.setColor(5, 0xFF0000);
  source.setActive(5, true);
  KvSmartPtr<KvGiPalette> attached = kvgiCreateHeapPalette();
  source.attach(1, attached);
  EXPECT_TRUE(p.install(&source, false, {0, 0, 256}));
  KvGiPalette other;
  EXPECT_TRUE(other.install(&source, false, {0, 0, 0}));
  EXPECT_FALSE(other.isActive(5));
  EXPECT_EQ(other.attachment(1).get(), attached.get());
}

}  // namespace kvgipalettetest
