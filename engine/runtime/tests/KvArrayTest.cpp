#include "KvArray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KvError.h"
#include "KvRxObject.h"
#include "KvString.h"

namespace kvarraytest {

namespace {

// A counted object that knows how many of its kind are alive, so that a leaked or doubly
// released element shows as a wrong count (and a double release as an ASan report).
class Tracked : public KvRxObject {
 public:
  explicit Tracked(int v) : value(v) { ++live; }
  ~Tracked() override { --live; }
  int value;
  static inline int live = 0;
};

KvRxObjectPtr makeTracked(int v) { return KvRxObjectImpl<Tracked>::createObject(v); }
int valueOf(const KvRxObjectPtr& p) { return static_cast<const Tracked*>(p.get())->value; }

int32_t emptyBufferCount() { return KvArrayBuffer::empty.refs.read(); }

// Long enough that every string owns a heap representation: a read through a dangling element
// then shows under ASan.
constexpr std::u16string_view kTextPrefix = u"a string long enough to live on the heap #";

KvString textFor(int i) {
  std::u16string s(kTextPrefix);
  for (char c : std::to_string(i))
    s += char16_t(c);
  return KvString(s);
}

// How each element kind is made from a number and read back, for the tests that must hold for
// plain values and for elements with reference semantics alike.
template <class T>
struct Elements;

template <>
struct Elements<int32_t> {
  static int32_t make(int i) { return 1000 + i; }
  static int read(int32_t v) { return v - 1000; }
};

template <>
struct Elements<double> {
  static double make(int i) { return i + 0.25; }
  static int read(double v) { return int(v - 0.25); }
};

template <>
struct Elements<KvString> {
  static KvString make(int i) { return textFor(i); }
  static int read(const KvString& s) {
    const std::u16string_view v = s.view();
    if (v.substr(0, kTextPrefix.size()) != kTextPrefix || v.size() == kTextPrefix.size()) return -1;
    int n = 0;
    for (char16_t c : v.substr(kTextPrefix.size()))
      n = n * 10 + (c - u'0');
    return n;
  }
};

template <>
struct Elements<KvRxObjectPtr> {
  static KvRxObjectPtr make(int i) { return makeTracked(i); }
  static int read(const KvRxObjectPtr& p) { return p ? valueOf(p) : -1; }
};

template <>
struct Elements<KvArray<int32_t>> {
  static KvArray<int32_t> make(int i) { return KvArray<int32_t>{i, i + 1}; }
  static int read(const KvArray<int32_t>& a) { return a.length() == 2 ? a[0] : -1; }
};

template <class T>
class KvArrayElementTest : public ::testing::Test {
 protected:
  using E = Elements<T>;
  void TearDown() override { EXPECT_EQ(Tracked::live, 0) << "an element was leaked"; }

  // An array with count elements 0..count-1 whose buffer is exactly full.
  static KvArray<T> full(int count) {
    KvArray<T> a = KvArray<T>::constructWithCapacity(count);
    for (int i = 0; i < count; ++i)
      a.pushBack(E::make(i));
    return a;
  }
  static std::vector<int> contents(const KvArray<T>& a) {
    std::vector<int> v;
    for (const T& x : a)
      v.push_back(E::read(x));
    return v;
  }
};

struct ElementNames {
  template <class T>
  static std::string GetName(int) {
    if constexpr (std::is_same_v<T, int32_t>) return "Int32";
    if constexpr (std::is_same_v<T, double>) return "Double";
    if constexpr (std::is_same_v<T, KvString>) return "String";
    if constexpr (std::is_same_v<T, KvRxObjectPtr>) return "SmartPointer";
    return "NestedArray";
  }
};

using ElementKinds = ::testing::Types<int32_t, double, KvString, KvRxObjectPtr, KvArray<int32_t>>;
TYPED_TEST_SUITE(KvArrayElementTest, ElementKinds, ElementNames);

TYPED_TEST(KvArrayElementTest, AppendingToADefaultArrayTriplesThePhysicalLength) {
  using E = Elements<TypeParam>;
  KvArray<TypeParam> a;
  EXPECT_EQ(a.growLength(), -200);
  std::vector<int32_t> physical;
  for (int i = 0; i < 28; ++i) {
    a.pushBack(E::make(i));
    if (physical.empty() || physical.back() != a.physicalLength())
      physical.push_back(a.physicalLength());
  }
  EXPECT_EQ(physical, (std::vector<int32_t>{1, 3, 9, 27, 81}));
  std::vector<int> expected(28);
  for (int i = 0; i < 28; ++i)
    expected[i] = i;
  EXPECT_EQ(this->contents(a), expected);
}

struct GrowCase {
  int32_t grow;
  int32_t logical;  // elements in a buffer that is exactly full
  int32_t wanted;
  int32_t physical;
};

const GrowCase kGrowCases[] = {
    {8, 0, 9, 16},   {8, 0, 16, 16},  {8, 0, 1, 8},      {8, 8, 9, 16},
    {8, 3, 17, 24},  {1, 2, 7, 7},    {-50, 10, 11, 15}, {-50, 10, 20, 20},
    {-50, 1, 2, 2},  {-50, 3, 4, 4},  {-100, 4, 5, 8},   {-200, 0, 1, 1},
    {-200, 1, 2, 3}, {-200, 3, 4, 9}, {-200, 5, 20, 20}, {0, 4, 5, 5},
};

TYPED_TEST(KvArrayElementTest, GrowLengthDecidesThePhysicalLengthOfAGrownBuffer) {
  using E = Elements<TypeParam>;
  for (const GrowCase& c : kGrowCases) {
    SCOPED_TRACE(::testing::Message()
                 << "grow " << c.grow << ", logical " << c.logical << ", wanted " << c.wanted);
    KvArray<TypeParam> a = KvArray<TypeParam>::constructWithCapacity(c.logical, c.grow);
    for (int i = 0; i < c.logical; ++i)
      a.pushBack(E::make(i));
    ASSERT_EQ(a.physicalLength(), c.logical);
    a.resize(c.wanted);
    EXPECT_EQ(a.physicalLength(), c.physical);
    EXPECT_EQ(a.length(), c.wanted);
    EXPECT_EQ(a.growLength(), c.grow);
    for (int i = 0; i < c.logical; ++i)
      EXPECT_EQ(E::read(a[i]), i);

    if (c.wanted == c.logical + 1) {
      KvArray<TypeParam> b = KvArray<TypeParam>::constructWithCapacity(c.logical, c.grow);
      for (int i = 0; i <= c.logical; ++i)
        b.pushBack(E::make(i));
      EXPECT_EQ(b.physicalLength(), c.physical) << "by appending";
    }
  }
}

TYPED_TEST(KvArrayElementTest, AppendingAnOwnElementToAFullBufferStoresItsValue) {
  using E = Elements<TypeParam>;
  KvArray<TypeParam> a = this->full(3);
  a.pushBack(a[0]);
  EXPECT_EQ(this->contents(a), (std::vector<int>{0, 1, 2, 0}));
  while (a.length() < a.physicalLength())
    a.pushBack(E::make(7));
  const int32_t full = a.length();
  a.pushBack(a[1]);
  ASSERT_EQ(a.length(), full + 1);
  EXPECT_GT(a.physicalLength(), full);
  EXPECT_EQ(E::read(a[full]), 1);
}

TYPED_TEST(KvArrayElementTest, AppendingAnOwnElementToASharedBufferLeavesTheSharerIntact) {
  KvArray<TypeParam> a = this->full(3);
  KvArray<TypeParam> b = a;
  b.pushBack(b[2]);
  EXPECT_EQ(this->contents(b), (std::vector<int>{0, 1, 2, 2}));
  EXPECT_EQ(this->contents(a), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(a.bufferReferenceCount(), 1);
  EXPECT_EQ(b.bufferReferenceCount(), 1);
}

TYPED_TEST(KvArrayElementTest, AppendingToASharedBufferWithRoomDoesNotWriteIntoIt) {
  using E = Elements<TypeParam>;
  KvArray<TypeParam> a = KvArray<TypeParam>::constructWithCapacity(8);
  a.pushBack(E::make(0));
  KvArray<TypeParam> b = a;
  b.pushBack(E::make(1));
  EXPECT_EQ(a.length(), 1);
  EXPECT_EQ(this->contents(b), (std::vector<int>{0, 1}));
  EXPECT_FALSE(a.sharesBufferWith(b));
}

TYPED_TEST(KvArrayElementTest, WritingThroughACopyCopiesTheBufferAndFreesTheOriginalShare) {
  using E = Elements<TypeParam>;
  KvArray<TypeParam> a = KvArray<TypeParam>::constructWithCapacity(5);
  for (int i = 0; i < 3; ++i)
    a.pushBack(E::make(i));
  KvArray<TypeParam> b = a;
  EXPECT_TRUE(b.sharesBufferWith(a));
  EXPECT_EQ(a.bufferReferenceCount(), 2);

  b.writableAt(1) = E::make(42);

  EXPECT_FALSE(b.sharesBufferWith(a));
  EXPECT_EQ(a.bufferReferenceCount(), 1);
  EXPECT_EQ(b.bufferReferenceCount(), 1);
  EXPECT_EQ(b.physicalLength(), a.physicalLength());
  EXPECT_EQ(this->contents(a), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(this->contents(b), (std::vector<int>{0, 42, 2}));
}

TYPED_TEST(KvArrayElementTest, ResizeWithAnOwnElementFillsEveryNewElementWithIt) {
  KvArray<TypeParam> a = this->full(3);
  a.resize(20, a[1]);  // the buffer must move
  std::vector<int> expected(20, 1);
  expected[0] = 0;
  expected[2] = 2;
  EXPECT_EQ(this->contents(a), expected);

  a.resize(a.physicalLength() - 1);
  a.resize(a.physicalLength(), a[2]);  // the buffer has room
  EXPECT_EQ(Elements<TypeParam>::read(a[a.length() - 1]), 2);

  KvArray<TypeParam> b = a;
  b.resize(b.physicalLength() + 5, b[0]);  // the buffer is shared
  EXPECT_EQ(Elements<TypeParam>::read(b[b.length() - 1]), 0);
  EXPECT_EQ(a.length(), 20);
  EXPECT_EQ(Elements<TypeParam>::read(a[19]), 2);
}

TYPED_TEST(KvArrayElementTest, ShrinkingACopyLeavesTheSharerIntact) {
  KvArray<TypeParam> a = this->full(4);
  KvArray<TypeParam> b = a;
  b.resize(1);
  EXPECT_EQ(this->contents(b), (std::vector<int>{0}));
  EXPECT_EQ(this->contents(a), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(a.bufferReferenceCount(), 1);
}

TYPED_TEST(KvArrayElementTest, InsertingAndAppendingFromTheArrayItselfCopiesTheSourceFirst) {
  KvArray<TypeParam> a = this->full(3);
  a.insertRange(1, a.begin(), a.end());
  EXPECT_EQ(this->contents(a), (std::vector<int>{0, 0, 1, 2, 1, 2}));
  a.insertAtIndex(0, a[5]);
  EXPECT_EQ(this->contents(a), (std::vector<int>{2, 0, 0, 1, 2, 1, 2}));
  a.appendArray(a);
  EXPECT_EQ(this->contents(a), (std::vector<int>{2, 0, 0, 1, 2, 1, 2, 2, 0, 0, 1, 2, 1, 2}));
}

TYPED_TEST(KvArrayElementTest, InsertRemoveAndEraseKeepTheOrder) {
  using E = Elements<TypeParam>;
  KvArray<TypeParam> a = this->full(5);
  a.insertAtIndex(5, E::make(5));
  a.insertAtIndex(0, E::make(9));
  a.insertAtIndex(3, E::make(8));
  EXPECT_EQ(this->contents(a), (std::vector<int>{9, 0, 1, 8, 2, 3, 4, 5}));
  a.removeAt(0);
  EXPECT_EQ(this->contents(a), (std::vector<int>{0, 1, 8, 2, 3, 4, 5}));
  a.eraseRange(2, 5);
  EXPECT_EQ(this->contents(a), (std::vector<int>{0, 1, 4, 5}));
  a.removeAt(3);
  EXPECT_EQ(this->contents(a), (std::vector<int>{0, 1, 4}));

  KvArray<TypeParam> b = a;
  b.removeAt(1);
  EXPECT_EQ(this->contents(a), (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(this->contents(b), (std::vector<int>{0, 4}));
  KvArray<TypeParam> c = a;
  c.insertAtIndex(1, E::make(6));
  EXPECT_EQ(this->contents(a), (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(this->contents(c), (std::vector<int>{0, 6, 1, 4}));
}

TYPED_TEST(KvArrayElementTest, IndexOutsideTheElementsRaisesInvalidIndexAndChangesNothing) {
  KvArray<TypeParam> a = this->full(3);
  const KvArray<TypeParam> sharer = a;
  for (int32_t i : {-1, 3, 4, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(i);
    EXPECT_THROW(a.writableAt(i), KvError_InvalidIndex);
    EXPECT_THROW(a.checkedAt(i), KvError_InvalidIndex);
    if (i != INT32_MAX) {
      EXPECT_THROW(a.removeAt(i), KvError_InvalidIndex);
    }
  }
  try {
    a.writableAt(3);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
  EXPECT_TRUE(a.sharesBufferWith(sharer)) << "a failed write must not make the buffer private";
  EXPECT_EQ(this->contents(a), (std::vector<int>{0, 1, 2}));

  KvArray<TypeParam> empty;
  EXPECT_THROW(empty.writableAt(0), KvError_InvalidIndex);
  EXPECT_THROW(empty.lastWritable(), KvError_InvalidIndex);
  EXPECT_THROW(empty.removeAt(0), KvError_InvalidIndex);
}

// The index check must not compute past the largest index (UBSan reports the overflow).
TEST(KvArrayTest, RemoveAtTheLargestIndexRaisesInvalidIndex) {
  KvArray<int32_t> a{1, 2, 3};
  EXPECT_THROW(a.removeAt(INT32_MAX), KvError_InvalidIndex);
  EXPECT_EQ(a.length(), 3);
}

TEST(KvArrayTest, FindFromSearchesFromTheStartIndexOn) {
  const KvArray<uint64_t> handles{0x1F, 0x2A, 0x30, 0x2A};
  const struct {
    uint64_t value;
    int32_t start;
    bool found;
    int32_t index;
  } cases[] = {
      {0x2A, 0, true, 1},   {0x2A, 1, true, 1},   {0x2A, 2, true, 3},
      {0x1F, 1, false, -7}, {0x99, 0, false, -7}, {0x2A, 3, true, 3},
  };
  for (const auto& c : cases) {
    int32_t index = -7;
    EXPECT_EQ(handles.findFrom(c.value, index, c.start), c.found) << c.value << " from " << c.start;
    EXPECT_EQ(index, c.index) << c.value << " from " << c.start;
  }
  // A start past the last element of a non-empty array is the caller's mistake; an empty array
  // simply holds nothing.
  int32_t index = -7;
  for (int32_t start : {4, 5, -1})
    EXPECT_THROW(handles.findFrom(uint64_t(0x1F), index, start), KvError_InvalidIndex) << start;
  EXPECT_FALSE(KvArray<uint64_t>().findFrom(uint64_t(0x1F), index, 0));
  EXPECT_FALSE(KvArray<uint64_t>().findFrom(uint64_t(0x1F), index, 3));
  EXPECT_EQ(index, -7);
}

TYPED_TEST(KvArrayElementTest, InsertPositionPastTheEndRaisesInvalidInput) {
  using E = Elements<TypeParam>;
  KvArray<TypeParam> a = this->full(2);
  for (int32_t i : {3, -1}) {
    try {
      a.insertAtIndex(i, E::make(5));
      ADD_FAILURE() << "no error for position " << i;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput) << "position " << i;
    }
  }
  EXPECT_EQ(this->contents(a), (std::vector<int>{0, 1}));
}

TYPED_TEST(KvArrayElementTest, SetCapacityReallocatesToExactlyTheRequestedLength) {
  KvArray<TypeParam> a = this->full(3);
  a.setCapacity(10);
  EXPECT_EQ(a.physicalLength(), 10);
  EXPECT_EQ(this->contents(a), (std::vector<int>{0, 1, 2}));
  a.setCapacity(2);
  EXPECT_EQ(a.physicalLength(), 2);
  EXPECT_EQ(this->contents(a), (std::vector<int>{0, 1}));

  KvArray<TypeParam> b = a;
  b.setCapacity(a.physicalLength());
  EXPECT_TRUE(b.sharesBufferWith(a)) << "the same capacity changes nothing";
  b.setCapacity(7);
  EXPECT_EQ(b.physicalLength(), 7);
  EXPECT_EQ(a.physicalLength(), 2);
  EXPECT_EQ(this->contents(a), this->contents(b));
}

TYPED_TEST(KvArrayElementTest, SetCapacityZeroSharesTheEmptyBuffer) {
  KvArray<TypeParam> a = this->full(4);
  const int32_t before = emptyBufferCount();
  a.setCapacity(0);
  EXPECT_EQ(emptyBufferCount(), before + 1);
  EXPECT_TRUE(a.sharesBufferWith(KvArray<TypeParam>()));
  EXPECT_TRUE(a.isEmpty());
  EXPECT_EQ(a.physicalLength(), 0);
  EXPECT_EQ(a.growLength(), -200);

  KvArray<TypeParam> b = this->full(2);
  const KvArray<TypeParam> keeper = b;
  b.setCapacity(0);
  EXPECT_EQ(this->contents(keeper), (std::vector<int>{0, 1}));
  EXPECT_EQ(keeper.bufferReferenceCount(), 1);
}

TYPED_TEST(KvArrayElementTest, ClearKeepsTheBufferAndSparesASharer) {
  KvArray<TypeParam> a = this->full(5);
  const KvArray<TypeParam> sharer = a;
  a.clear();
  EXPECT_TRUE(a.isEmpty());
  EXPECT_EQ(a.physicalLength(), 5);
  EXPECT_EQ(this->contents(sharer), (std::vector<int>{0, 1, 2, 3, 4}));
  a.pushBack(Elements<TypeParam>::make(3));
  EXPECT_EQ(this->contents(a), (std::vector<int>{3}));
  a.clear();
  EXPECT_EQ(a.physicalLength(), 5);
  EXPECT_TRUE(a.isEmpty());
}

// --- the shared empty buffer ----------------------------------------------------------------

TEST(KvArrayTest, EveryEmptyArrayHoldsACountedReferenceOnTheSharedEmptyBuffer) {
  const int32_t start = emptyBufferCount();
  EXPECT_GE(start, 10000);
  {
    KvArray<int32_t> a;
    KvArray<KvString> b;
    EXPECT_EQ(emptyBufferCount(), start + 2);
    KvArray<int32_t> c = a;
    EXPECT_EQ(emptyBufferCount(), start + 3);
    EXPECT_TRUE(a.sharesBufferWith(c));
    EXPECT_EQ(a.length(), 0);
    EXPECT_EQ(a.physicalLength(), 0);
    EXPECT_EQ(a.growLength(), -200);
    EXPECT_EQ(a.writableData(), nullptr);
  }
  EXPECT_EQ(emptyBufferCount(), start);
}

TEST(KvArrayTest, TheSharedEmptyBufferIsNeverWrittenNorFreed) {
  const int32_t start = emptyBufferCount();
  for (int round = 0; round < 3; ++round) {
    KvArray<int32_t> a;
    a.pushBack(round);
    a.setCapacity(0);
    a.resize(0);
    a.clear();
  }
  {
    KvArray<KvArray<int32_t>> nested;
    nested.resize(6);  // the outer array leaves the empty buffer; six empty inner arrays join it
    EXPECT_EQ(emptyBufferCount(), start + 6);
    for (const KvArray<int32_t>& inner : nested)
      EXPECT_TRUE(inner.isEmpty());
  }
  EXPECT_EQ(emptyBufferCount(), start);
  EXPECT_EQ(KvArrayBuffer::empty.physicalLength, 0);
  EXPECT_EQ(KvArrayBuffer::empty.logicalLength, 0);
  EXPECT_EQ(KvArrayBuffer::empty.growLength, -200);
}

TEST(KvArrayTest, ConstructWithCapacityGivesAPrivateBufferOfThatSize) {
  KvArray<int32_t> a = KvArray<int32_t>::constructWithCapacity(12, 5);
  EXPECT_EQ(a.physicalLength(), 12);
  EXPECT_EQ(a.length(), 0);
  EXPECT_EQ(a.growLength(), 5);
  EXPECT_EQ(a.bufferReferenceCount(), 1);
  EXPECT_FALSE(a.sharesBufferWith(KvArray<int32_t>()));
}

extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

// A private buffer without room for elements (an empty array given a grow length of its own)
// is still reachable through the array for the leak check, which reports what is not.
TEST(KvArrayTest, AnEmptyPrivateBufferIsReachableThroughItsArray) {
  if (!__lsan_do_recoverable_leak_check) GTEST_SKIP() << "needs LeakSanitizer";
  ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leaks before the check itself";
  struct Holder {
    KvArray<int32_t> values;
    KvArray<KvString> names;
  };
  auto held = std::make_unique<Holder>();
  held->values.setGrowLength(-200);
  held->names.setGrowLength(8);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  EXPECT_EQ(held->values.physicalLength(), 0);
  EXPECT_EQ(held->values.bufferReferenceCount(), 1);
  EXPECT_EQ(held->names.growLength(), 8);
  held->values.pushBack(7);
  held->names.pushBack(KvString(u"a"));
  EXPECT_EQ(held->values[0], 7);
  EXPECT_EQ(held->names[0], KvString(u"a"));
}

TEST(KvArrayTest, WritableDataMakesTheBufferPrivate) {
  KvArray<int32_t> a{1, 2, 3};
  KvArray<int32_t> b = a;
  int32_t* p = b.writableData();
  ASSERT_NE(p, nullptr);
  p[0] = 9;
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(b[0], 9);
  EXPECT_EQ(a.bufferReferenceCount(), 1);
}

TEST(KvArrayTest, AppendingBytesToASharedByteArrayLeavesTheSharerIntact) {
  KvBinaryData target{1, 2};
  const KvBinaryData sharer = target;
  const KvBinaryData tail{3, 4, 5};
  target.appendArray(tail);
  EXPECT_EQ(target, (KvBinaryData{1, 2, 3, 4, 5}));
  EXPECT_EQ(sharer, (KvBinaryData{1, 2}));
  EXPECT_EQ(sharer.bufferReferenceCount(), 1);
  EXPECT_EQ(tail.bufferReferenceCount(), 1);
}

// --- reference-counted elements ---------------------------------------------------------------

TEST(KvArrayTest, SmartPointerElementsHoldExactlyOneReferenceEach) {
  std::vector<KvRxObjectPtr> objects;
  for (int i = 0; i < 5; ++i)
    objects.push_back(makeTracked(i));
  auto counts = [&] {
    std::vector<int32_t> c;
    for (const KvRxObjectPtr& p : objects)
      c.push_back(p->referenceCount());
    return c;
  };
  {
    KvArray<KvRxObjectPtr> a;
    for (const KvRxObjectPtr& p : objects)
      a.pushBack(p);  // grows three times, moving the elements each time
    EXPECT_EQ(counts(), (std::vector<int32_t>{2, 2, 2, 2, 2}));

    a.insertAtIndex(2, objects[4]);
    a.insertAtIndex(0, objects[4]);
    EXPECT_EQ(counts(), (std::vector<int32_t>{2, 2, 2, 2, 4}));
    a.removeAt(1);  // objects[0]
    EXPECT_EQ(counts(), (std::vector<int32_t>{1, 2, 2, 2, 4}));
    EXPECT_TRUE(a.remove(objects[4]));
    EXPECT_EQ(counts(), (std::vector<int32_t>{1, 2, 2, 2, 3}));
    a.eraseRange(0, 2);
    EXPECT_EQ(a.length(), 3);
    EXPECT_EQ(counts(), (std::vector<int32_t>{1, 1, 2, 2, 2}));

    {
      KvArray<KvRxObjectPtr> b = a;  // sharing adds no element reference
      EXPECT_EQ(counts(), (std::vector<int32_t>{1, 1, 2, 2, 2}));
      b.writableAt(0) = objects[0];  // the copy adds one to each element
      EXPECT_EQ(counts(), (std::vector<int32_t>{2, 1, 2, 3, 3}));
    }
    EXPECT_EQ(counts(), (std::vector<int32_t>{1, 1, 2, 2, 2}));

    a.resize(6);
    EXPECT_TRUE(a[5].isNull());
    a.resize(1);
    EXPECT_EQ(counts(), (std::vector<int32_t>{1, 1, 2, 1, 1}));
    a.resize(3, objects[1]);
    EXPECT_EQ(counts(), (std::vector<int32_t>{1, 3, 2, 1, 1}));
    a.setCapacity(2);
    EXPECT_EQ(counts(), (std::vector<int32_t>{1, 2, 2, 1, 1}));
  }
  EXPECT_EQ(counts(), (std::vector<int32_t>{1, 1, 1, 1, 1}));
  objects.clear();
  EXPECT_EQ(Tracked::live, 0);
}

TEST(KvArrayTest, DestroyingTheLastSharerReleasesEveryElementOnce) {
  {
    KvArray<KvRxObjectPtr> a;
    for (int i = 0; i < 10; ++i)
      a.pushBack(makeTracked(i));
    KvArray<KvRxObjectPtr> b = a;
    KvArray<KvRxObjectPtr> c;
    c = b;
    EXPECT_EQ(Tracked::live, 10);
    a.setCapacity(0);
    b.clear();
    EXPECT_EQ(Tracked::live, 10);
    EXPECT_EQ(valueOf(c[9]), 9);
    EXPECT_EQ(c[9]->referenceCount(), 1);
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(KvArrayTest, NestedArraysHoldOneReferenceOnEachInnerBuffer) {
  const KvArray<int32_t> inner{1, 2, 3};
  {
    KvArray<KvArray<int32_t>> outer;
    for (int i = 0; i < 4; ++i)
      outer.pushBack(inner);  // growth moves the elements: no reference changes hands twice
    EXPECT_EQ(inner.bufferReferenceCount(), 5);
    KvArray<KvArray<int32_t>> copy = outer;
    copy.writableAt(0).pushBack(4);  // copying the outer buffer adds one to each inner buffer
    EXPECT_EQ(inner.bufferReferenceCount(), 8);
    EXPECT_EQ(copy[0].length(), 4);
    EXPECT_EQ(outer[0].length(), 3);
    copy.removeAt(1);
    EXPECT_EQ(inner.bufferReferenceCount(), 7);
  }
  EXPECT_EQ(inner.bufferReferenceCount(), 1);
}

TEST(KvArrayTest, CopiesOfOneBufferMayBeReleasedOnDifferentThreads) {
  KvArray<KvRxObjectPtr> a;
  for (int i = 0; i < 4; ++i)
    a.pushBack(makeTracked(i));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&a] {
      for (int i = 0; i < 5000; ++i) {
        KvArray<KvRxObjectPtr> copy = a;
        KvArray<KvRxObjectPtr> other(copy);
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(a.bufferReferenceCount(), 1);
  EXPECT_EQ(a[0]->referenceCount(), 1);
  a = KvArray<KvRxObjectPtr>();
  EXPECT_EQ(Tracked::live, 0);
}

}  // namespace

// Growing without a fill value gives value-initialised elements: zeros where the element type
// has no initialisers of its own, even over the stale contents a shrink left in the buffer,
// and the member initialisers where it has them.
TEST(KvArrayTest, GrowingWithoutAValueGivesValueInitialisedElements) {
  KvArray<uint8_t> bytes;
  bytes.resize(64, uint8_t(0xAB));
  bytes.resize(8);
  bytes.resize(64);  // the buffer has room: the old bytes are still behind the logical end
  ASSERT_EQ(bytes.length(), 64);
  for (int32_t i = 8; i < 64; ++i)
    ASSERT_EQ(bytes[i], 0) << "at " << i;

  struct Marked {
    int32_t mark = 7;
    double weight = 0.5;
  };
  static_assert(std::is_trivially_copyable_v<Marked>);
  KvArray<Marked> marked;
  marked.resize(3, Marked{1, 2.0});
  marked.resize(1);
  marked.resize(5);
  EXPECT_EQ(marked[0].mark, 1);
  for (int32_t i = 1; i < 5; ++i) {
    EXPECT_EQ(marked[i].mark, 7) << "at " << i;
    EXPECT_EQ(marked[i].weight, 0.5) << "at " << i;
  }
}

}  // namespace kvarraytest
