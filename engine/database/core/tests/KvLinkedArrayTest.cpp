#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KvLinkedArray.h"
#include "KvTestSupport.h"

namespace kvlinkedarraytest {

namespace {

using List = KvLinkedArray<int32_t>;

// The pages as their values, first page first.
std::vector<std::vector<int32_t>> pagesOf(const List& list) {
  std::vector<std::vector<int32_t>> pages;
  for (List::Page* page = list.firstPage(); page; page = page->next)
    pages.emplace_back(page->slots(), page->slots() + page->count);
  return pages;
}

// Makes a list whose pages hold exactly the given values (no page empty, none over the page
// size) through the public operations: every page but the last is padded to full with -1, and the
// padding is removed again.
void build(List& list, const std::vector<std::vector<int32_t>>& pages) {
  for (size_t i = 0; i < pages.size(); ++i) {
    for (int32_t v : pages[i])
      list.pushBack(v);
    if (i + 1 < pages.size())
      for (size_t pad = pages[i].size(); pad < list.pageSize(); ++pad)
        list.pushBack(-1);
  }
  for (List::Position p = list.find(-1); !list.isEnd(p); p = list.find(-1))
    list.removeAt(p);
  ASSERT_EQ(pagesOf(list), pages);
}

// Walks the pages in both directions so that broken links show.
void expectLinked(const List& list) {
  uint32_t pages = 0, values = 0;
  const List::Page* previous = nullptr;
  for (List::Page* page = list.firstPage(); page; page = page->next) {
    EXPECT_EQ(page->previous, previous);
    EXPECT_GT(page->count, 0u) << "an empty page stays linked";
    EXPECT_LE(page->count, list.pageSize());
    previous = page;
    ++pages;
    values += page->count;
  }
  EXPECT_EQ(list.lastPage(), previous);
  EXPECT_EQ(list.pageCount(), pages);
  EXPECT_EQ(list.count(), values);
}

TEST(KvLinkedArray, PageSizeZeroIsRefused) {
  EXPECT_EQ(errorRaisedBy([] { List list(0); }), eInvalidInput);
}

TEST(KvLinkedArray, PushBackFillsPagesInOrder) {
  List list(4);
  for (int32_t i = 0; i < 10; ++i)
    list.pushBack(i);
  EXPECT_EQ(pagesOf(list), (std::vector<std::vector<int32_t>>{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9}}));
  expectLinked(list);
  std::vector<int32_t> forward, backward;
  for (List::Position p = list.begin(); !list.isEnd(p); list.advance(p))
    forward.push_back(list.at(p));
  List::Position p = list.end();
  for (list.retreat(p); !list.isEnd(p); list.retreat(p))
    backward.push_back(list.at(p));
  EXPECT_EQ(forward, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(backward, (std::vector<int32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

// Pages of size 3; the list before, where to insert (page number, index; page -1 is a null
// page), and the pages after with the place of the new value.
struct InsertCase {
  const char* name;
  std::vector<std::vector<int32_t>> before;
  int32_t page;
  uint32_t index;
  std::vector<std::vector<int32_t>> after;
  size_t resultPage;
  uint32_t resultIndex;
};

TEST(KvLinkedArray, InsertAtKeepsOrderAcrossPageBoundaries) {
  const InsertCase cases[] = {
      {"room in the page", {{1, 2}}, 0, 1, {{1, 99, 2}}, 0, 1},
      {"full first page, no page before", {{1, 2, 3}}, 0, 1, {{1, 99}, {2, 3}}, 0, 1},
      {"full page at index 0, no page before", {{1, 2, 3}}, 0, 0, {{99}, {1, 2, 3}}, 0, 0},
      {"full page, page before has room", {{1}, {2, 3, 4}}, 1, 1, {{1, 2, 99}, {3, 4}}, 0, 2},
      {"full page, page before lacks room",
       {{1, 5}, {2, 3, 4}},
       1,
       2,
       {{1, 5}, {2, 3, 99}, {4}},
       1,
       2},
      {"index at the page's count appends", {{1, 2}, {3}}, 0, 2, {{1, 2}, {3, 99}}, 1, 1},
      {"null page appends", {{1, 2, 3}}, -1, 0, {{1, 2, 3}, {99}}, 1, 0},
      {"empty list", {}, -1, 0, {{99}}, 0, 0},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.name);
    List list(3);
    build(list, c.before);
    List::Position where;
    if (c.page >= 0) {
      where.page = list.firstPage();
      for (int32_t i = 0; i < c.page; ++i)
        where.page = where.page->next;
      where.index = c.index;
    }
    const List::Position result = list.insertAt(where, 99);
    EXPECT_EQ(pagesOf(list), c.after);
    expectLinked(list);
    List::Page* expectedPage = list.firstPage();
    for (size_t i = 0; i < c.resultPage; ++i)
      expectedPage = expectedPage->next;
    EXPECT_EQ(result.page, expectedPage);
    EXPECT_EQ(result.index, c.resultIndex);
    EXPECT_EQ(list.at(result), 99);
  }
}

// The pages before, the value to remove, the pages after and the value the following position
// stands on (0 for the end).
struct RemoveCase {
  const char* name;
  std::vector<std::vector<int32_t>> before;
  int32_t removed;
  std::vector<std::vector<int32_t>> after;
  int32_t following;
};

TEST(KvLinkedArray, RemoveAtFreesEmptiedPages) {
  const RemoveCase cases[] = {
      {"middle of a page", {{1, 2, 3}, {4, 5, 6}}, 2, {{1, 3}, {4, 5, 6}}, 3},
      {"last of a page moves into the next", {{1, 2, 3}, {4, 5, 6}}, 3, {{1, 2}, {4, 5, 6}}, 4},
      {"last value of the list", {{1, 2, 3}, {4, 5, 6}, {7}}, 7, {{1, 2, 3}, {4, 5, 6}}, 0},
      {"only value of a middle page", {{1, 2, 3}, {4}, {5, 6, 7}}, 4, {{1, 2, 3}, {5, 6, 7}}, 5},
      {"only value of the first page", {{1}, {2, 3}}, 1, {{2, 3}}, 2},
      {"only value of the list", {{1}}, 1, {}, 0},
  };
  for (const RemoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    List list(3);
    build(list, c.before);
    List::Position following;
    const int32_t value = list.removeAt(list.find(c.removed), &following);
    EXPECT_EQ(value, c.removed);
    EXPECT_EQ(pagesOf(list), c.after);
    expectLinked(list);
    if (c.following == 0)
      EXPECT_TRUE(list.isEnd(following));
    else
      EXPECT_EQ(list.at(following), c.following);
  }
}

TEST(KvLinkedArray, RemovingPastAPagesCountIsAnInvalidIndex) {
  List list(3);
  EXPECT_EQ(errorRaisedBy([&] { list.removeAt(list.begin()); }), eInvalidIndex);
  list.pushBack(1);
  EXPECT_EQ(errorRaisedBy([&] { list.removeAt(list.end()); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] {
              list.removeAt(List::Position{list.firstPage(), 5});
            }),
            eInvalidIndex);
  EXPECT_EQ(list.count(), 1u);
}

TEST(KvLinkedArray, ResizeGrowsAndShrinksByWholePages) {
  // From a size to a size, with the page layout after (pages of 4).
  struct Case {
    uint32_t from, to;
    std::vector<uint32_t> pageCounts;
  };
  const Case cases[] = {
      {0, 0, {}},  {0, 9, {4, 4, 1}}, {3, 4, {4}}, {5, 13, {4, 4, 4, 1}},
      {9, 4, {4}}, {9, 5, {4, 1}},    {9, 0, {}},  {2, 2, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    List list(4);
    for (uint32_t i = 0; i < c.from; ++i)
      list.pushBack(int32_t(i + 1));
    list.resize(c.to);
    std::vector<uint32_t> counts;
    for (List::Page* page = list.firstPage(); page; page = page->next)
      counts.push_back(page->count);
    EXPECT_EQ(counts, c.pageCounts);
    EXPECT_EQ(list.count(), c.to);
    expectLinked(list);
    // Kept values stay; new ones are default values.
    uint32_t i = 0;
    for (List::Position p = list.begin(); !list.isEnd(p); list.advance(p), ++i)
      EXPECT_EQ(list.at(p), i < c.from ? int32_t(i + 1) : 0) << i;
  }
}

TEST(KvLinkedArray, FindAnswersTheFirstEqualValueOrTheEnd) {
  List list(2);
  for (int32_t v : {5, 6, 7, 6, 8})
    list.pushBack(v);
  const List::Position six = list.find(6);
  EXPECT_EQ(six.page, list.firstPage());
  EXPECT_EQ(six.index, 1u);
  const List::Position eight = list.find(8);
  EXPECT_EQ(eight.page, list.lastPage());
  EXPECT_EQ(eight.index, 0u);
  EXPECT_TRUE(list.isEnd(list.find(42)));
  EXPECT_EQ(list.find(42), list.end());
  List empty(2);
  EXPECT_EQ(empty.find(1), (List::Position{}));
}

}  // namespace

}  // namespace kvlinkedarraytest
