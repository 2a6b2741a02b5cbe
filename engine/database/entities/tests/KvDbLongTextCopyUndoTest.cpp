#include <gtest/gtest.h>

#include <string>

#include "KvDbDimStyleTestSupport.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbMText.h"

namespace kvdblongtextcopyundotest {

namespace {

// Longer than a 16-bit count can hold: the private streams of undo and copies carry it whole.
constexpr size_t kUnits = 100000;

class LongTextCopyUndo : public KvDbDimStyleTest {
 protected:
  static KvString longText(char16_t first) {
    std::u16string text(kUnits, u'x');
    for (size_t i = 0; i < kUnits; ++i)
      text[i] = char16_t(first + i % 23);
    return KvString(text.c_str(), int32_t(text.size()));
  }
  KvDbObjectId addMText(const KvString& contents) {
    const KvSmartPtr<KvDbMText> text(new KvDbMText(), kvAdopt);
    text->putContents(contents);
    return KvDbBlockTableRecord::query(
               database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
        ->addEntity(text.get());
  }
  static KvString contentsOf(KvDbObjectId id) {
    return KvSmartPtr<KvDbMText>::queryFrom(id.openOrThrow().get())->fetchContents();
  }
};

TEST_F(LongTextCopyUndo, ALongTextComesBackWholeFromAnUndoStep) {
  const KvString original = longText(u'a');
  ASSERT_EQ(size_t(original.length()), kUnits);
  const KvDbObjectId id = addMText(original);
  database->startUndoStep();
  KvSmartPtr<KvDbMText>::queryFrom(id.openOrThrow(KvDb::openForWriting).get())
      ->putContents(longText(u'A'));
  ASSERT_NE(contentsOf(id), original);
  database->undo();
  EXPECT_EQ(contentsOf(id), original);
}

TEST_F(LongTextCopyUndo, ALongTextTravelsWholeThroughCopies) {
  const KvString original = longText(u'a');
  const KvDbObjectId id = addMText(original);
  KvStaticRxObject<KvDbIdMappingImpl> deep;
  database->copyObjectsDeep({id}, database->modelSpaceBlockId(), deep);
  const KvDbObjectId copy = kvdbCloneIdOf(deep, id);
  ASSERT_FALSE(copy.isNull());
  EXPECT_EQ(contentsOf(copy), original);

  const KvSmartPtr<KvDbDatabase> other = newDrawing(0);
  KvStaticRxObject<KvDbIdMappingImpl> across;
  database->copyObjectsForOtherDatabase({id}, other->modelSpaceBlockId(), across, 1);
  const KvDbObjectId there = kvdbCloneIdOf(across, id);
  ASSERT_FALSE(there.isNull());
  EXPECT_EQ(there.database(), other.get());
  EXPECT_EQ(contentsOf(there), original);
}

}  // namespace

}  // namespace kvdblongtextcopyundotest
