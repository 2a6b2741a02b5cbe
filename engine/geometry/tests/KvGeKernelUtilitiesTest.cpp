#include "KvGeKernelUtilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvGeTess.h"

namespace kvgekernelutilitiestest {

namespace {

constexpr KvGeFlagName kTwoBits[] = {{1, "A", 0}, {2, "B", 0}, {0, nullptr, 0}};
// One choice among bits 4 and 8, besides a plain bit.
constexpr KvGeFlagName kChoice[] = {
    {0, "Left", 12}, {4, "Right", 12}, {8, "Centre", 12}, {1, "Bold", 0}, {0, nullptr, 0}};

std::string textOf(uint32_t word, const KvGeFlagName* table, int32_t size = 1024) {
  std::vector<char> buffer(size_t(size), 'x');
  const int32_t length = kvgeFlagsToText(word, table, buffer.data(), size);
  if (length < 0) return "<does not fit>";
  EXPECT_EQ(buffer[size_t(length)], '\0');
  return std::string(buffer.data(), size_t(length));
}

TEST(KvGeFlagNames, WordsBecomeNamesAndBack) {
  const struct {
    const KvGeFlagName* table;
    uint32_t word;
    const char* text;
  } cases[] = {{kTwoBits, 3, "A|B"}, {kTwoBits, 2, "B"},         {kTwoBits, 0, ""},
               {kChoice, 0, "Left"}, {kChoice, 5, "Right|Bold"}, {kChoice, 9, "Centre|Bold"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(textOf(c.word, c.table), c.text);
    if (*c.text != '\0') {
      EXPECT_EQ(kvgeTextToFlags(c.table, c.text), c.word);
    }
  }
  EXPECT_EQ(kvgeTextToFlags(kTwoBits, "B|A"), 3u);
}

TEST(KvGeFlagNames, TextsThatNameNoWordAreRefused) {
  const struct {
    const KvGeFlagName* table;
    const char* text;
  } cases[] = {{kTwoBits, "A|A"},       {kTwoBits, "C"},          {kTwoBits, "a"},
               {kTwoBits, ""},          {kTwoBits, "A|"},         {kTwoBits, "AB"},
               {kChoice, "Right|Left"}, {kChoice, "Centre|Right"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kvgeTextToFlags(c.table, c.text), kKvGeBadFlags);
  }
  constexpr KvGeFlagName twice[] = {{1, "A", 0}, {2, "A", 0}, {0, nullptr, 0}};
  EXPECT_EQ(kvgeTextToFlags(twice, "A"), kKvGeBadFlags);
}

TEST(KvGeFlagNames, ATextThatDoesNotFitIsRefused) {
  EXPECT_EQ(textOf(3, kTwoBits, 3), "<does not fit>");
  EXPECT_EQ(textOf(3, kTwoBits, 4), "A|B");
  EXPECT_EQ(textOf(1, kTwoBits, 1), "<does not fit>");
  EXPECT_EQ(textOf(0, kTwoBits, 1), "");
}

TEST(KvGeSimplex, RemovingAPointKeepsTheOthersInOrder) {
  KvGeSimplexPoints simplex;
  simplex.points[0] = KvGePoint3d(1, 0, 0);
  simplex.points[1] = KvGePoint3d(2, 0, 0);
  simplex.points[2] = KvGePoint3d(3, 0, 0);
  simplex.count = 3;
  kvgeSimplexRemovePoint(simplex, 3);
  EXPECT_EQ(simplex.count, 3);
  kvgeSimplexRemovePoint(simplex, 1);
  ASSERT_EQ(simplex.count, 2);
  EXPECT_EQ(simplex.points[0].x, 1.0);
  EXPECT_EQ(simplex.points[1].x, 3.0);
  kvgeSimplexRemovePoint(simplex, -1);
  EXPECT_EQ(simplex.count, 2);
}

TEST(KvGeFaceContour, ARecordBecomesALoopOfNumberedVertices) {
  // A loop of three, a hole of four, a hole naming a point past the 40 points, then a hole of
  // four whose list is cut short after two indices. The bad records add nothing.
  const std::vector<int32_t> faces = {3, 10, 11, 12, -4, 20, 21, 22, 23, -2, 5, 40, -4, 30, 31};
  const KvGePoint2d points[40];
  KvGeFaceListReader reader{faces.data(), faces.data() + faces.size(), 100, 40};
  const struct {
    bool read;
    std::vector<int32_t> indices;
    int32_t firstNumber;
    ptrdiff_t cursorAfter;
  } records[] = {{true, {10, 11, 12}, 100, 4},
                 {true, {20, 21, 22, 23}, 103, 9},
                 {false, {}, 0, 12},
                 {false, {}, 0, ptrdiff_t(faces.size())}};
  for (const auto& record : records) {
    KvSmartPtr<KvGeTess::Contour> contour = KvGeTess::Contour::createInstance(points, true);
    EXPECT_EQ(kvgeReadFaceContour(reader, *contour), record.read);
    EXPECT_EQ(reader.cursor - faces.data(), record.cursorAfter);
    ASSERT_EQ(contour->vertexCount(), int32_t(record.indices.size()));
    const KvGeTess::Vertex* v = contour->head;
    for (size_t i = 0; i < record.indices.size(); ++i, v = v->next) {
      EXPECT_EQ(v->index, record.indices[i]);
      EXPECT_EQ(v->edgeAttribute, record.firstNumber + int32_t(i));
      EXPECT_EQ(v->owner, contour.get());
      EXPECT_EQ(v->next->prev, v);
    }
    EXPECT_EQ(v, contour->head);  // circular
  }
  EXPECT_EQ(reader.number, 107);
  EXPECT_EQ(reader.cursor, reader.end);
  KvSmartPtr<KvGeTess::Contour> none = KvGeTess::Contour::createInstance(points, true);
  EXPECT_FALSE(kvgeReadFaceContour(reader, *none));
  EXPECT_EQ(none->vertexCount(), 0);
}

}  // namespace

}  // namespace kvgekernelutilitiestest
