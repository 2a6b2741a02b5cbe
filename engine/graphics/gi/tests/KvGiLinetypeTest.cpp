#include <gtest/gtest.h>

#include <vector>

#include "KvError.h"
#include "KvGiLinetype.h"

namespace kvgilinetypetest {

namespace {

KvGiLinetypeElement dash(double length) {
  KvGiLinetypeElement e;
  e.length = length;
  return e;
}

KvGiLinetype patternOf(std::initializer_list<double> lengths) {
  KvGiLinetype p;
  for (double l : lengths)
    p.elements().pushBack(dash(l));
  p.setPatternLength(0.0);
  return p;
}

std::vector<double> lengthsOf(const KvArray<KvGiLinetypeElement>& elements) {
  std::vector<double> out;
  for (const KvGiLinetypeElement& e : elements)
    out.push_back(e.length);
  return out;
}

TEST(KvGiLinetype, NewPatternIsEmptyWithAValidZeroLength) {
  KvGiLinetype p;
  EXPECT_EQ(p.patternFlags(), KvGiLinetype::kPatternLengthValid);
  EXPECT_EQ(p.patternLength(), 0.0);
  const KvGiLinetypeElement e;
  EXPECT_EQ(e.length, 0.0);
  EXPECT_EQ(e.flags, 0);
  EXPECT_TRUE(e.text.isEmpty());
  EXPECT_EQ(e.styleId, nullptr);
}

TEST(KvGiLinetype, UnsetLengthIsTheSumOfAbsoluteLengthsAndIsKept) {
  const struct {
    std::initializer_list<double> lengths;
    double expected;
  } kCases[] = {
      {{}, 0.0},
      {{0.5, -0.25, 0.0}, 0.75},
      {{0.5, -0.25, 0.0, -0.25}, 1.0},
  };
  for (const auto& c : kCases) {
    KvGiLinetype p = patternOf(c.lengths);
    EXPECT_FALSE(p.patternFlags() & KvGiLinetype::kPatternLengthValid);
    EXPECT_DOUBLE_EQ(p.patternLength(), c.expected);
    EXPECT_TRUE(p.patternFlags() & KvGiLinetype::kPatternLengthValid);
    // Kept: a later change of the elements does not change the answer.
    p.elements().pushBack(dash(5.0));
    EXPECT_DOUBLE_EQ(p.patternLength(), c.expected);
  }
}

TEST(KvGiLinetype, StoredLengthsBelowTheToleranceAskForTheSum) {
  KvGiLinetype p = patternOf({0.5, -0.5});
  p.setPatternLength(2.0);
  EXPECT_EQ(p.patternLength(), 2.0);
  EXPECT_EQ(p.patternLength(), 2.0);
  p.setPatternLength(1e-11);
  EXPECT_FALSE(p.patternFlags() & KvGiLinetype::kPatternLengthValid);
  EXPECT_EQ(p.patternLength(), 1.0);
  p.setPatternLength(-3.0);
  EXPECT_EQ(p.patternLength(), -3.0);
}

TEST(KvGiLinetype, ResetDashMakesAPlainDashAndUnsetsTheLength) {
  KvGiLinetype p = patternOf({1.0, -1.0});
  KvGiLinetypeElement& e = p.writableElementAt(1);
  e.flags = KvGiLinetypeElement::kText;
  e.text = KvString(u"AB");
  EXPECT_EQ(p.patternLength(), 2.0);
  p.resetDashAt(1, -3.0);
  EXPECT_EQ(p.elementAt(1).flags, 0);
  EXPECT_TRUE(p.elementAt(1).text.isEmpty());
  EXPECT_EQ(p.patternLength(), 4.0);
  EXPECT_THROW(p.resetDashAt(2, 1.0), KvError);
  EXPECT_THROW(p.elementAt(-1), KvError);
}

TEST(KvGiLinetype, InsertAtMovesLaterElementsUp) {
  KvArray<KvGiLinetypeElement> a;
  for (double l : {1.0, 2.0, 3.0})
    append(a, dash(l));
  insertAt(a, 0, dash(9.0));
  EXPECT_EQ(lengthsOf(a), (std::vector<double>{9.0, 1.0, 2.0, 3.0}));
  insertAt(a, 4, dash(8.0));
  EXPECT_EQ(lengthsOf(a), (std::vector<double>{9.0, 1.0, 2.0, 3.0, 8.0}));
  EXPECT_THROW(insertAt(a, 6, dash(0.0)), KvError);
}

TEST(KvGiLinetype, ElementsTakenFromTheSameArrayKeepTheirValue) {
  KvArray<KvGiLinetypeElement> a;
  for (double l : {1.0, 2.0, 3.0})
    append(a, dash(l));
  insertAt(a, 0, a[2]);
  EXPECT_EQ(lengthsOf(a), (std::vector<double>{3.0, 1.0, 2.0, 3.0}));
  KvGiLinetypeElement* at = insert(a, a.data() + 1, a[0]);
  EXPECT_EQ(at->length, 3.0);
  EXPECT_EQ(lengthsOf(a), (std::vector<double>{3.0, 3.0, 1.0, 2.0, 3.0}));
  // Appending an element of the array while the buffer grows.
  for (int i = 0; i < 40; ++i)
    append(a, a[0]);
  EXPECT_EQ(a.length(), 45);
  EXPECT_EQ(a[44].length, 3.0);
  KvArray<KvGiLinetypeElement> empty;
  EXPECT_EQ(insert(empty, nullptr, dash(4.0))->length, 4.0);
}

TEST(KvGiLinetype, AppendReturnsTheFirstElement) {
  KvArray<KvGiLinetypeElement> a;
  EXPECT_EQ(append(a, dash(1.0))->length, 1.0);
  KvGiLinetypeElement* first = append(a, dash(2.0));
  EXPECT_EQ(first, a.data());
  EXPECT_EQ(first->length, 1.0);
}

TEST(KvGiLinetype, CopiesAreIndependent) {
  KvGiLinetype first = patternOf({1.0, -1.0});
  first.setPatternLength(3.0);
  first.setPatternFlags(first.patternFlags() | 0x10);
  KvGiLinetype assigned;
  assigned = first;
  for (const KvGiLinetype& c : {KvGiLinetype(first), assigned}) {
    EXPECT_EQ(c.storedPatternLength(), 3.0);
    EXPECT_EQ(c.patternFlags(), first.patternFlags());
    EXPECT_EQ(c.elements().data(), first.elements().data()) << "the elements are shared";
  }
  KvGiLinetype copy = first;
  copy.elements().pushBack(dash(2.0));
  copy.writableElementAt(0).text = KvString(u"X");
  EXPECT_EQ(first.elementCount(), 2);
  EXPECT_TRUE(first.elementAt(0).text.isEmpty());
  EXPECT_EQ(copy.elementCount(), 3);
}

}  // namespace

}  // namespace kvgilinetypetest
