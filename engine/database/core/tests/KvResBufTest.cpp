#include "KvResBuf.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "KvDbFakeFilers.h"
#include "KvDbLoadedCore.h"
#include "KvDbSelectionClasses.h"
#include "KvDbTestObjects.h"
#include "KvGePoint2d.h"

namespace kvresbuftest {

namespace {

class ResBuf : public KvDbObjectModel {
 protected:
  void SetUp() override {
    KvDbObjectModel::SetUp();
    KvResBuf::registerClass();
  }
  void TearDown() override {
    KvResBuf::unregisterClass();
    KvDbObjectModel::TearDown();
  }
};

// The codes of a chain, in order.
std::vector<int32_t> codesOf(const KvResBufPtr& head) {
  std::vector<int32_t> codes;
  for (KvResBufPtr b = head; b; b = b->nextInChain())
    codes.push_back(b->groupCode());
  return codes;
}

}  // namespace

TEST_F(ResBuf, ChangingTheCodeKeepsBytesOfTheSameStorageOnly) {
  const KvResBufPtr b = KvResBuf::create(70);
  EXPECT_EQ(b->intValue(), 0);
  b->storeInt16(0x3FF0);
  // 70 -> 40: the same eight bytes, now read as a real.
  b->changeTypeCode(40);
  uint64_t expectedBits = 0x3FF0;
  double expected;
  std::memcpy(&expected, &expectedBits, sizeof expected);
  EXPECT_EQ(b->doubleValue(), expected);
  // 40 -> 1: another storage, so an empty text.
  b->changeTypeCode(1);
  EXPECT_EQ(b->stringValue(), KvString());

  // A point survives 10 -> 11 and is gone after 11 -> 1 -> 10.
  b->changeTypeCode(10);
  b->storePoint3d(KvGePoint3d(1, 2, 3));
  b->changeTypeCode(11);
  EXPECT_EQ(b->point3dValue(), KvGePoint3d(1, 2, 3));
  b->changeTypeCode(1);
  b->changeTypeCode(10);
  EXPECT_EQ(b->point3dValue(), KvGePoint3d(0, 0, 0));
}

TEST_F(ResBuf, GettersAcceptTheirKindsAndRefuseOthers) {
  using Getter = std::function<void(const KvResBuf&)>;
  const struct {
    const char* what;
    Getter get;
    std::vector<int32_t> accepted;
    std::vector<int32_t> refused;
    KvResult refusal;
  } cases[] = {
      {"stringValue",
       [](const KvResBuf& b) { b.stringValue(); },
       {6, 1, 1003, 5},
       {70, 290, -1},
       eInvalidResBuf},
      {"boolValue",
       [](const KvResBuf& b) { b.boolValue(); },
       {290, 70, 90},
       {280, 40, 1},
       eInvalidResBuf},
      {"int8Value",
       [](const KvResBuf& b) { b.int8Value(); },
       {280, 70, 90},
       {290, 160},
       eInvalidResBuf},
      {"int16Value",
       [](const KvResBuf& b) { b.int16Value(); },
       {290, 280, 70, 90},
       {160, 40},
       eInvalidResBuf},
      {"intValue",
       [](const KvResBuf& b) { b.intValue(); },
       {280, 70, 90},
       {290, 160},
       eInvalidResBuf},
      {"int64Value",
       [](const KvResBuf& b) { b.int64Value(); },
       {280, 70, 90, 160},
       {290, 40},
       eInvalidResBuf},
      {"doubleValue",
       [](const KvResBuf& b) { b.doubleValue(); },
       {40, 50, 5001},
       {70, 10},
       eInvalidResBuf},
      {"point3dValue",
       [](const KvResBuf& b) { b.point3dValue(); },
       {10, 5002},
       {40, 1},
       eInvalidGroupCode},
      {"byteArrayValue",
       [](const KvResBuf& b) { b.byteArrayValue(); },
       {310, 1004},
       {1, 330},
       eInvalidGroupCode},
      {"handleValue",
       [](const KvResBuf& b) { b.handleValue(); },
       {1, 1003, 5, 320, 330, 360},
       {6, 70, 160},
       eInvalidResBuf},
  };
  for (const auto& c : cases) {
    for (int32_t code : c.accepted) {
      const KvResBufPtr b = KvResBuf::create(code);
      EXPECT_EQ(errorRaisedBy([&] { c.get(*b); }), eOk) << c.what << " of " << code;
    }
    for (int32_t code : c.refused) {
      const KvResBufPtr b = KvResBuf::create(code);
      EXPECT_EQ(errorRaisedBy([&] { c.get(*b); }), c.refusal) << c.what << " of " << code;
    }
  }
}

TEST_F(ResBuf, IntegerWidthsAndSignExtension) {
  const KvResBufPtr b = KvResBuf::createWithInt8(280, -1);
  EXPECT_EQ(b->intValue(), -1);
  EXPECT_EQ(b->int8Value(), 255);
  EXPECT_EQ(b->int64Value(), -1);

  const KvResBufPtr flag = KvResBuf::createWithBool(290, true);
  EXPECT_EQ(flag->int16Value(), 1);
  flag->storeBool(false);
  EXPECT_EQ(flag->int16Value(), 0);

  const KvResBufPtr i32 = KvResBuf::newWithInt32(90, -70000);
  EXPECT_EQ(i32->intValue(), -70000);
  EXPECT_EQ(i32->int64Value(), -70000);
  EXPECT_EQ(i32->int16Value(), int16_t(uint16_t(uint32_t(-70000))));
  EXPECT_TRUE(i32->boolValue());

  EXPECT_EQ(KvResBuf::createWithInt64(160, INT64_MIN)->int64Value(), INT64_MIN);
  EXPECT_EQ(KvResBuf::createWithInt16(70, -2)->int64Value(), -2);
}

TEST_F(ResBuf, SettersRefuseOtherKindsAndLeaveTheValue) {
  const KvResBufPtr b = KvResBuf::createWithInt16(70, 7);
  EXPECT_EQ(errorRaisedBy([&] { b->storeInt32(1); }), eInvalidResBuf);
  EXPECT_EQ(errorRaisedBy([&] { b->storeDouble(1.5); }), eInvalidResBuf);
  EXPECT_EQ(errorRaisedBy([&] { b->storeString(u"x"); }), eInvalidResBuf);
  EXPECT_EQ(b->intValue(), 7);
  // A factory whose setter refuses gives no buffer.
  EXPECT_EQ(errorRaisedBy([] { KvResBuf::createWithReal(1, 2.0); }), eInvalidResBuf);
  EXPECT_EQ(errorRaisedBy([] { KvResBuf::createWithString(70, u"x"); }), eInvalidResBuf);
}

TEST_F(ResBuf, PointTwoDKeepsZ) {
  const KvResBufPtr b = KvResBuf::createWithPoint3d(10, KvGePoint3d(1, 2, 3));
  b->storePoint2d(KvGePoint2d(7, 8));
  EXPECT_EQ(b->point3dValue(), KvGePoint3d(7, 8, 3));
  EXPECT_EQ(KvResBuf::createWithPoint2d(10, KvGePoint2d(4, 5))->point3dValue(),
            KvGePoint3d(4, 5, 0));
}

TEST_F(ResBuf, HandlesFromTextAndNumbers) {
  const struct {
    const char16_t* text;
    uint64_t handle;
  } cases[] = {{u"  1F", 0x1F}, {u"1G", 0}, {u"", 0}, {u"abc", 0xABC}, {u"\t10", 0x10}};
  for (const auto& c : cases) {
    EXPECT_EQ(KvResBuf::createWithString(2, c.text)->handleValue(), KvDbHandle(c.handle))
        << KvString(c.text).toAnsi();
  }
  const KvResBufPtr text = KvResBuf::create(1005);
  text->storeHandle(KvDbHandle(0x2AB));
  EXPECT_EQ(text->stringValue(), KvString(u"2AB"));
  const KvResBufPtr ref = KvResBuf::create(340);
  ref->storeHandle(KvDbHandle(0x1234567890ULL));
  EXPECT_EQ(ref->handleValue(), KvDbHandle(0x1234567890ULL));
  // Text codes of kind 2 read handles but are not given them.
  EXPECT_EQ(errorRaisedBy([] { KvResBuf::create(2)->storeHandle(KvDbHandle(1)); }), eInvalidResBuf);
}

TEST_F(ResBuf, ObjectIdsAndTheirHandles) {
  const KvDbObjectId id = addClosed(KvDbHandle(0x4C));
  // Code 5 keeps the handle's text and needs a database to give an id back.
  const KvResBufPtr text = KvResBuf::createWithObjectId(5, id);
  EXPECT_EQ(text->stringValue(), KvString(u"4C"));
  EXPECT_EQ(errorRaisedBy([&] { text->objectIdValue(nullptr); }), eNoDatabase);
  EXPECT_EQ(text->objectIdValue(database.get()), id);
  // Code -1 holds the id itself.
  const KvResBufPtr own = KvResBuf::createWithObjectId(-1, id);
  EXPECT_EQ(own->objectIdValue(nullptr), id);
  EXPECT_EQ(own->handleValue(), KvDbHandle(0x4C));
  // Reference codes keep the 64-bit handle.
  const KvResBufPtr ref = KvResBuf::createWithObjectId(360, id);
  EXPECT_EQ(ref->handleValue(), KvDbHandle(0x4C));
  EXPECT_EQ(ref->objectIdValue(database.get()), id);
  EXPECT_EQ(errorRaisedBy([&] { KvResBuf::create(70)->objectIdValue(database.get()); }),
            eInvalidResBuf);
}

TEST_F(ResBuf, AssignFromCopiesCodeAndValueButNotTheLink) {
  const KvResBufPtr source = KvResBuf::createWithString(1, u"text");
  source->linkNext(KvResBuf::create(70).get());
  const KvResBufPtr target = KvResBuf::createWithReal(40, 2.5);
  const KvResBufPtr targetNext = KvResBuf::create(90);
  target->linkNext(targetNext.get());
  target->assignFrom(source.get());
  EXPECT_EQ(target->groupCode(), 1);
  EXPECT_EQ(target->stringValue(), KvString(u"text"));
  EXPECT_EQ(target->nextInChain(), targetNext);

  const KvResBufPtr point = KvResBuf::createWithPoint3d(10, KvGePoint3d(1, 2, 3));
  target->assignFrom(point.get());
  EXPECT_EQ(target->point3dValue(), KvGePoint3d(1, 2, 3));

  // A code without a value outside the engine codes is refused and changes nothing.
  const KvResBufPtr noKind = KvResBuf::create(80);
  EXPECT_EQ(errorRaisedBy([&] { target->assignFrom(noKind.get()); }), eInvalidGroupCode);
  EXPECT_EQ(target->groupCode(), 10);
  target->assignFrom(KvResBuf::create(5000).get());
  EXPECT_EQ(target->groupCode(), 5000);
  // Another class is refused.
  EXPECT_EQ(errorRaisedBy([&] { target->assignFrom(database.get()); }), eNotThatKindOfClass);
}

TEST_F(ResBuf, ChainOperations) {
  const KvResBufPtr x = KvResBuf::create(1);
  const KvResBufPtr y = KvResBuf::create(2);
  const KvResBufPtr a = KvResBuf::create(10);
  const KvResBufPtr b = KvResBuf::create(40);
  x->linkNext(y.get());
  a->linkNext(b.get());
  EXPECT_EQ(x->insertChain(a.get()), a);
  EXPECT_EQ(codesOf(x), (std::vector<int32_t>{1, 10, 40, 2}));
  EXPECT_EQ(KvResBuf::lastInChain(x.get()), y);
  EXPECT_EQ(errorRaisedBy([] { KvResBuf::lastInChain(nullptr); }), eNullObjectPointer);
  // Inserting a part of its own chain would make a loop.
  EXPECT_EQ(errorRaisedBy([&] { x->insertChain(b.get()); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { b->insertChain(x.get()); }), eInvalidInput);
  EXPECT_EQ(codesOf(x), (std::vector<int32_t>{1, 10, 40, 2}));
  // Unlinking releases the rest.
  x->linkNext(nullptr);
  EXPECT_EQ(codesOf(x), (std::vector<int32_t>{1}));
  EXPECT_EQ(a->referenceCount(), 1);
}

TEST_F(ResBuf, NestedChains) {
  const KvResBufPtr holder = KvResBuf::create(KvResBufCode::kNestedChain);
  EXPECT_TRUE(holder->nestedChainValue().isNull());
  const KvResBufPtr inner = KvResBuf::createWithInt16(70, 3);
  holder->storeNestedChain(inner.get());
  EXPECT_EQ(holder->nestedChainValue(), inner);
  EXPECT_EQ(errorRaisedBy([] { KvResBuf::create(70)->storeNestedChain(nullptr); }), eInvalidResBuf);
}

TEST_F(ResBuf, AMillionLongChainIsDestroyedWithoutRecursion) {
  constexpr int kLength = 1000000;
  KvResBufPtr head = KvResBuf::createWithInt16(70, 0);
  KvResBufPtr tail = head;
  KvResBufPtr middle;
  for (int i = 1; i < kLength; ++i) {
    KvResBufPtr b = KvResBuf::newWithInt32(90, i);
    tail->linkNext(b.get());
    tail = std::move(b);
    if (i == kLength / 2) middle = tail;
  }
  tail = nullptr;
  head = nullptr;
  // The buffer still held survives with its own rest.
  ASSERT_TRUE(middle);
  EXPECT_EQ(middle->intValue(), kLength / 2);
  int rest = 0;
  for (KvResBufPtr b = middle; b; b = b->nextInChain())
    ++rest;
  EXPECT_EQ(rest, kLength - kLength / 2);
}

TEST(ResBufClass, CreateNeedsTheRegisteredClass) {
  EXPECT_EQ(errorRaisedBy([] { KvResBuf::create(1); }), eNotInitializedYet);
  KvResBuf::registerClass();
  EXPECT_EQ(errorRaisedBy([] { KvResBuf::registerClass(); }), eExtendedError);
  const KvRxObjectPtr plain = KvResBuf::staticClass()->newInstance();
  EXPECT_EQ(KvResBuf::cast(plain.get())->groupCode(), 5000);
  KvResBuf::unregisterClass();
  EXPECT_EQ(errorRaisedBy([] { KvResBuf::unregisterClass(); }), eNotInitializedYet);
}

TEST_F(ResBuf, ColourCodeHoldsAFullColourWithItsNames) {
  const KvResBufPtr b = KvResBuf::create(KvResBufCode::kColor);
  EXPECT_TRUE(b->colorValue().followsLayer());
  KvCmColor sky;
  sky.assignRgb(10, 20, 30);
  ASSERT_TRUE(sky.assignNames(u"Sky", u"BOOK"));
  b->storeColor(sky);
  EXPECT_EQ(b->colorValue(), sky);
  EXPECT_EQ(b->colorValue().bookNameValue(), KvString(u"BOOK"));
  // Copies take the colour; the copy does not follow later changes of the source.
  const KvResBufPtr copy = KvResBuf::create(70);
  copy->assignFrom(b.get());
  b->storeColor(KvCmColor());
  EXPECT_EQ(copy->groupCode(), KvResBufCode::kColor);
  EXPECT_EQ(copy->colorValue(), sky);
  // Another code discards the colour; the way back starts at ByLayer again.
  copy->changeTypeCode(70);
  copy->changeTypeCode(KvResBufCode::kColor);
  EXPECT_EQ(copy->colorValue(), KvCmColor());
  for (int32_t code : {70, 62, 420, 5010}) {
    EXPECT_EQ(errorRaisedBy([&] { KvResBuf::create(code)->colorValue(); }), eInvalidResBuf);
    EXPECT_EQ(errorRaisedBy([&] { KvResBuf::create(code)->storeColor(sky); }), eInvalidResBuf);
  }
}

// The DWG item form as a typed filer holds it: the 16-bit code, then the fields of the code's
// value kind. A read of another width or kind than the one laid out fails, so each case shows
// the very reads the item makes, and a read that stops short or overruns shows as misalignment.
// The DWG form of a buffer: its code as 16 bits, then the fields its code's kind has; the
// handle-text codes 5, 105 and 1005 travel as soft pointers, code 1003 as text.
TEST_F(ResBuf, DwgItemWritesTheFieldsOfItsCodesKind) {
  using Field = KvFakeDwgField;
  const KvDbObjectId target = addClosed(KvDbHandle(0x4D));
  KvBinaryData bytes;
  for (uint8_t v : {7, 8})
    bytes.pushBack(v);
  const KvResBufPtr chunk = KvResBuf::create(1004);
  chunk->storeByteArray(bytes);
  const struct {
    const char* what;
    KvResBufPtr buffer;
    std::vector<Field::Kind> fields;  // after the code
  } cases[] = {
      {"text", KvResBuf::createWithString(1, u"a"), {Field::kString}},
      {"layer name", KvResBuf::createWithString(1003, u"0"), {Field::kString}},
      {"flag", KvResBuf::createWithBool(290, true), {Field::kBool}},
      {"8-bit", KvResBuf::createWithInt8(280, 3), {Field::kInt8}},
      {"16-bit", KvResBuf::createWithInt16(1070, 3), {Field::kInt16}},
      {"32-bit", KvResBuf::newWithInt32(1071, 3), {Field::kInt32}},
      {"real", KvResBuf::createWithReal(1040, 1.5), {Field::kDouble}},
      {"angle", KvResBuf::createWithReal(50, 1.5), {Field::kDouble}},
      {"point", KvResBuf::createWithPoint3d(1010, KvGePoint3d(1, 2, 3)),
       {Field::kDouble, Field::kDouble, Field::kDouble}},
      {"binary chunk", chunk, {Field::kInt32, Field::kBytes}},
      {"handle text 5", KvResBuf::createWithObjectId(5, target), {Field::kSoftPointer}},
      {"handle text 1005", KvResBuf::createWithObjectId(1005, target), {Field::kSoftPointer}},
      {"object reference", KvResBuf::createWithObjectId(320, target), {Field::kHandle}},
      {"soft pointer", KvResBuf::createWithObjectId(330, target), {Field::kSoftPointer}},
      {"id -1", KvResBuf::createWithObjectId(-1, target), {Field::kSoftPointer}},
      {"hard pointer", KvResBuf::createWithObjectId(340, target), {Field::kHardPointer}},
      {"application id", KvResBuf::createWithObjectId(5006, target), {Field::kHardPointer}},
      {"soft owner", KvResBuf::createWithObjectId(350, target), {Field::kSoftOwner}},
      {"hard owner", KvResBuf::createWithObjectId(360, target), {Field::kHardOwner}},
      {"64-bit", KvResBuf::createWithInt64(160, 3), {Field::kInt64}},
      {"no kind", KvResBuf::create(5000), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvFakeDwgFiler filer(KvDb::kDwgAC1032, KvDb::kCopyFiler, database.get());
    kvdbWriteResBufToDwg(filer, *c.buffer);
    ASSERT_FALSE(filer.fields.empty());
    EXPECT_EQ(filer.fields[0].kind, Field::kInt16);
    EXPECT_EQ(filer.fields[0].integer, c.buffer->groupCode());
    std::vector<Field::Kind> after;
    for (size_t i = 1; i < filer.fields.size(); ++i)
      after.push_back(filer.fields[i].kind);
    EXPECT_EQ(after, c.fields);
    for (size_t i = 1; i < filer.fields.size(); ++i) {
      const Field& f = filer.fields[i];
      if (f.kind == Field::kSoftPointer || f.kind == Field::kHardPointer ||
          f.kind == Field::kSoftOwner || f.kind == Field::kHardOwner)
        EXPECT_EQ(f.id, target);
      if (f.kind == Field::kHandle) EXPECT_EQ(f.integer, 0x4D);
    }
  }
}

TEST_F(ResBuf, DwgItemReadsTheFieldsOfItsCodesKind) {
  using F = KvFakeDwgFiler;
  using Field = KvFakeDwgField;
  const KvDbObjectId target = addClosed();
  struct Case {
    int32_t code;
    KvDb::DwgVersion version;
    void (*value)(F&, KvDbObjectId);
    void (*check)(const KvResBuf&, KvDbObjectId);
  };
  const Case cases[] = {
      {1070, KvDb::kDwgAC1032, [](F& f, KvDbObjectId) { f.writeInt16(-5); },
       [](const KvResBuf& b, KvDbObjectId) { EXPECT_EQ(b.int16Value(), -5); }},
      {1071, KvDb::kDwgAC1032, [](F& f, KvDbObjectId) { f.writeInt32(70000); },
       [](const KvResBuf& b, KvDbObjectId) { EXPECT_EQ(b.intValue(), 70000); }},
      {160, KvDb::kDwgAC1032, [](F& f, KvDbObjectId) { f.writeInt64(int64_t(1) << 40); },
       [](const KvResBuf& b, KvDbObjectId) { EXPECT_EQ(b.int64Value(), int64_t(1) << 40); }},
      {290, KvDb::kDwgAC1032, [](F& f, KvDbObjectId) { f.writeBool(true); },
       [](const KvResBuf& b, KvDbObjectId) { EXPECT_TRUE(b.boolValue()); }},
      {280, KvDb::kDwgAC1032, [](F& f, KvDbObjectId) { f.writeInt8(7); },
       [](const KvResBuf& b, KvDbObjectId) { EXPECT_EQ(b.int8Value(), 7); }},
      {5003, KvDb::kDwgAC1032, [](F& f, KvDbObjectId) { f.writeInt16(12); },
       [](const KvResBuf& b, KvDbObjectId) { EXPECT_EQ(b.int16Value(), 12); }},
      {5010, KvDb::kDwgAC1032, [](F& f, KvDbObjectId) { f.writeInt32(-9); },
       [](const KvResBuf& b, KvDbObjectId) { EXPECT_EQ(b.intValue(), -9); }},
      {40, KvDb::kDwgAC1032, [](F& f, KvDbObjectId) { f.writeDouble(2.5); },
       [](const KvResBuf& b, KvDbObjectId) { EXPECT_EQ(b.doubleValue(), 2.5); }},
      {50, KvDb::kDwgAC1032, [](F& f, KvDbObjectId) { f.writeDouble(1.25); },
       [](const KvResBuf& b, KvDbObjectId) { EXPECT_EQ(b.doubleValue(), 1.25); }},
      {10, KvDb::kDwgAC1032, [](F& f, KvDbObjectId) { f.writePoint3d(KvGePoint3d(1, 2, 3)); },
       [](const KvResBuf& b, KvDbObjectId) { EXPECT_EQ(b.point3dValue(), KvGePoint3d(1, 2, 3)); }},
      {1, KvDb::kDwgAC1032, [](F& f, KvDbObjectId) { f.writeString(u"note"); },
       [](const KvResBuf& b, KvDbObjectId) { EXPECT_EQ(b.stringValue(), KvString(u"note")); }},
      {1003, KvDb::kDwgAC1032, [](F& f, KvDbObjectId) { f.writeString(u"WALLS"); },
       [](const KvResBuf& b, KvDbObjectId) { EXPECT_EQ(b.stringValue(), KvString(u"WALLS")); }},
      {1004, KvDb::kDwgAC1032,
       [](F& f, KvDbObjectId) {
         const uint8_t bytes[] = {1, 2, 3};
         f.writeInt32(3);
         f.writeBytes(bytes, 3);
       },
       [](const KvResBuf& b, KvDbObjectId) {
         const KvBinaryData bytes = b.byteArrayValue();
         ASSERT_EQ(bytes.length(), 3);
         EXPECT_EQ(bytes.data()[2], 3);
       }},
      // A length of zero: no bytes field follows, and none may be read.
      {1004, KvDb::kDwgAC1032, [](F& f, KvDbObjectId) { f.writeInt32(0); },
       [](const KvResBuf& b, KvDbObjectId) { EXPECT_EQ(b.byteArrayValue().length(), 0); }},
      {5, KvDb::kDwgAC1032, [](F& f, KvDbObjectId t) { f.writeSoftPointerRef(t); },
       [](const KvResBuf& b, KvDbObjectId t) { EXPECT_EQ(b.handleValue(), t.handle()); }},
      {1005, KvDb::kDwgAC1032, [](F& f, KvDbObjectId t) { f.writeSoftPointerRef(t); },
       [](const KvResBuf& b, KvDbObjectId t) { EXPECT_EQ(b.handleValue(), t.handle()); }},
      {320, KvDb::kDwgAC1032, [](F& f, KvDbObjectId t) { f.writeHandle(t.handle()); },
       [](const KvResBuf& b, KvDbObjectId t) { EXPECT_EQ(b.handleValue(), t.handle()); }},
      {-1, KvDb::kDwgAC1032, [](F& f, KvDbObjectId t) { f.writeSoftPointerRef(t); },
       [](const KvResBuf& b, KvDbObjectId t) { EXPECT_EQ(b.objectIdValue(nullptr), t); }},
      {330, KvDb::kDwgAC1032, [](F& f, KvDbObjectId t) { f.writeSoftPointerRef(t); },
       [](const KvResBuf& b, KvDbObjectId t) { EXPECT_EQ(b.handleValue(), t.handle()); }},
      {-2, KvDb::kDwgAC1032, [](F& f, KvDbObjectId t) { f.writeHardPointerRef(t); },
       [](const KvResBuf& b, KvDbObjectId t) { EXPECT_EQ(b.objectIdValue(nullptr), t); }},
      {5006, KvDb::kDwgAC1032, [](F& f, KvDbObjectId t) { f.writeHardPointerRef(t); },
       [](const KvResBuf& b, KvDbObjectId t) { EXPECT_EQ(b.objectIdValue(nullptr), t); }},
      {340, KvDb::kDwgAC1032, [](F& f, KvDbObjectId t) { f.writeHardPointerRef(t); },
       [](const KvResBuf& b, KvDbObjectId t) { EXPECT_EQ(b.handleValue(), t.handle()); }},
      {350, KvDb::kDwgAC1032, [](F& f, KvDbObjectId t) { f.writeSoftOwnerRef(t); },
       [](const KvResBuf& b, KvDbObjectId t) { EXPECT_EQ(b.handleValue(), t.handle()); }},
      {360, KvDb::kDwgAC1032, [](F& f, KvDbObjectId t) { f.writeHardOwnerRef(t); },
       [](const KvResBuf& b, KvDbObjectId t) { EXPECT_EQ(b.handleValue(), t.handle()); }},
      // The colour in the filer's own form: the full colour from 2004 on, an index before.
      {KvResBufCode::kColor, KvDb::kDwgAC1032,
       [](F& f, KvDbObjectId) {
         KvCmColor c;
         c.assignRgb(10, 20, 30);
         c.writeDwg(f);
       },
       [](const KvResBuf& b, KvDbObjectId) {
         KvCmColor c;
         c.assignRgb(10, 20, 30);
         EXPECT_EQ(b.colorValue(), c);
       }},
      {KvResBufCode::kColor, KvDb::kDwgAC1015, [](F& f, KvDbObjectId) { f.writeInt16(5); },
       [](const KvResBuf& b, KvDbObjectId) { EXPECT_EQ(b.colorValue().indexValue(), 5); }},
      // The markers that carry no value.
      {-3, KvDb::kDwgAC1032, [](F&, KvDbObjectId) {}, [](const KvResBuf&, KvDbObjectId) {}},
      {-5, KvDb::kDwgAC1032, [](F&, KvDbObjectId) {}, [](const KvResBuf&, KvDbObjectId) {}},
      {-6, KvDb::kDwgAC1032, [](F&, KvDbObjectId) {}, [](const KvResBuf&, KvDbObjectId) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << ", version " << int(c.version));
    F filer(c.version, KvDb::kCopyFiler, database.get());
    filer.writeInt16(int16_t(c.code));
    c.value(filer, target);
    // The next item's code, which the read must leave in place.
    filer.writeInt16(70);
    const size_t end = filer.fields.size() - 1;
    const KvResBufPtr b = kvdbReadResBufFromDwg(filer);
    EXPECT_EQ(b->groupCode(), c.code);
    EXPECT_EQ(filer.readPos, end);
    c.check(*b, target);
    EXPECT_EQ(filer.fields[filer.readPos].kind, Field::kInt16);
  }
}

// A code of no listed kind has no known value width, so reading on would take the value as the
// next item's code: the read stops at the code with "Invalid group code".
TEST_F(ResBuf, DwgItemOfAnUnlistedCodeRaisesInvalidGroupCode) {
  for (int32_t code : {80, 89, 103, 150, 159, 180, 209, 229, 480, 998, 1006, 1019, 1069, 1072,
                       4999, 5000, 5007, 5012, 5019, 5021, 5023, 32767, -7, -32768}) {
    SCOPED_TRACE(code);
    KvFakeDwgFiler filer(KvDb::kDwgAC1032, KvDb::kCopyFiler, database.get());
    filer.writeInt16(int16_t(code));
    filer.writeInt32(4);
    KvResult raised = eOk;
    KvString message;
    try {
      kvdbReadResBufFromDwg(filer);
    } catch (const KvError& e) {
      raised = e.resultCode();
      message = e.description();
    }
    EXPECT_EQ(raised, eInvalidGroupCode);
    EXPECT_EQ(message, KvString(u"Invalid group code"));
    EXPECT_EQ(filer.readPos, 1u);
  }
}

}  // namespace kvresbuftest

namespace kvresbuftest {

using ResBufWithCore = KvDbLoadedCore;

// Code 5007 holds a selection set: none at first, the one stored, and an object of another
// class stored there is refused when read back as a selection set.
TEST_F(ResBufWithCore, TheSelectionSetCodeHoldsASelectionSet) {
  const KvResBufPtr b = KvResBuf::create(KvResBufCode::kSelectionSet);
  EXPECT_TRUE(b->selectionSetValue().isNull());
  const KvSmartPtr<KvDbSelectionSet> set(new KvRxObjectImpl<KvDbSelectionSet>(), kvAdopt);
  b->storeSelectionSet(set.get());
  EXPECT_EQ(b->selectionSetValue(), set);
  EXPECT_EQ(set->referenceCount(), 2);
  b->storeSelectionSet(set.get());
  EXPECT_EQ(set->referenceCount(), 2);
  // A copy holds the same set.
  const KvResBufPtr copy = KvResBuf::create(70);
  copy->assignFrom(b.get());
  EXPECT_EQ(copy->selectionSetValue(), set);
  b->storeSelectionSet(KvResBuf::create(70).get());
  EXPECT_EQ(errorRaisedBy([&] { b->selectionSetValue(); }), eNotThatKindOfClass);
  b->storeSelectionSet(nullptr);
  EXPECT_TRUE(b->selectionSetValue().isNull());
  const KvResBufPtr other = KvResBuf::create(70);
  EXPECT_EQ(errorRaisedBy([&] { other->selectionSetValue(); }), eInvalidResBuf);
  EXPECT_EQ(errorRaisedBy([&] { other->storeSelectionSet(set.get()); }), eInvalidResBuf);
  EXPECT_EQ(set->referenceCount(), 2);  // the copy's
}

}  // namespace kvresbuftest
