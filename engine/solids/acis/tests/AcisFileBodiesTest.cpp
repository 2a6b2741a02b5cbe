// Documents merged into one with their bodies leading, and read back one document per body.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "AcisTestFiles.h"
#include "KvAcisFixtures.h"

namespace {

// The record kinds of a document in record order, as SAT names them.
std::vector<std::string> acisBodiesKinds(const ACIS::File& file) {
  std::vector<std::string> kinds;
  for (int32_t i = 0; i < file.recordCount(); ++i)
    kinds.push_back(file.recordAt(i)->typeName(700));
  return kinds;
}

// The largest coordinate of the document's points: the boxes here differ by their place.
double acisBodiesReach(const ACIS::File& file) {
  double top = -1e300;
  for (int32_t i = 0; i < file.recordCount(); ++i) {
    const auto* point = dynamic_cast<const ACIS::TableRecord*>(file.recordAt(i));
    if (point && point->recordClass() == ACIS::RecordClass::Point)
      top = std::max(top, point->field(0).numbers[0]);
  }
  return top;
}

std::unique_ptr<ACIS::File> acisBodiesBox(int lumps) {
  auto file = std::make_unique<ACIS::File>();
  EXPECT_TRUE(acistestfiles::read(*file, kvacisfixtures::boxesSat(lumps, false)));
  return file;
}

}  // namespace

// Three documents merged: one body record each, leading the merged records in source order, the
// sources left empty; written and read back per body, each body comes back alone and whole.
TEST(AcisFileBodies, MergedBodiesLeadAndReadBackOnePerBody) {
  std::vector<std::unique_ptr<ACIS::File>> sources;
  sources.push_back(acisBodiesBox(1));
  sources.push_back(acisBodiesBox(2));
  sources.push_back(acisBodiesBox(3));
  ACIS::File merged;
  ASSERT_TRUE(merged.mergeFiles({sources[0].get(), sources[1].get(), sources[2].get()}));
  for (const auto& source : sources)
    EXPECT_EQ(source->recordCount(), 0);
  const std::vector<std::string> kinds = acisBodiesKinds(merged);
  // One ASM header, then the three bodies.
  ASSERT_GE(kinds.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(kinds.begin(), kinds.begin() + 4),
            (std::vector<std::string>{"asmheader", "body", "body", "body"}));
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "body"), 3);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "asmheader"), 1);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "face"), 6 * (1 + 2 + 3));
  EXPECT_EQ(merged.bodyKind(), 2);
  EXPECT_FALSE(merged.mergeFiles({nullptr}));
  EXPECT_FALSE(merged.mergeFiles({&merged}));

  for (int32_t form : {ACIS::kWordText, ACIS::kWordBinary}) {
    SCOPED_TRACE(form);
    const std::string bytes = acistestfiles::write(merged, form | 700);
    std::vector<std::unique_ptr<ACIS::File>> parts;
    size_t taken = 0;
    ASSERT_TRUE(ACIS::readDocumentsPerBody(reinterpret_cast<const uint8_t*>(bytes.data()),
                                           bytes.size(), 1, nullptr, parts, &taken));
    // Only the line end after the end marker is left.
    EXPECT_LE(bytes.size() - taken, 2u);
    ASSERT_EQ(parts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(parts[i]->faceIds().size(), 6u * (i + 1));
      EXPECT_EQ(parts[i]->edgeIds().size(), 12u * (i + 1));
      const std::vector<std::string> part = acisBodiesKinds(*parts[i]);
      EXPECT_EQ(std::count(part.begin(), part.end(), "body"), 1);
      // The boxes of the fixture stand side by side, two units apart.
      EXPECT_EQ(acisBodiesReach(*parts[i]), 2.0 * double(i) + 1.0);
      ACIS::ABAuditInfo sink;
      sink.strict = true;
      ACIS::File again;
      const std::string written = acistestfiles::write(*parts[i], ACIS::kWordText | 700);
      ASSERT_TRUE(again.readFromBytes(reinterpret_cast<const uint8_t*>(written.data()),
                                      written.size(), nullptr, 1, &sink, true));
      EXPECT_TRUE(sink.messages.empty()) << (sink.messages.empty() ? "" : sink.messages.front());
    }
  }
}

// One body of two lumps stays one document; a second body anywhere among the records is split
// off, since the reader puts the bodies first; no body and nothing readable give nothing.
TEST(AcisFileBodies, EveryBodyAmongTheRecordsIsSplitOff) {
  struct Case {
    const char* name;
    std::string bytes;
    bool read;
    size_t documents;
  };
  const std::string one = kvacisfixtures::boxesSat(2, false);
  // A second body, without lumps, after the first one's records.
  std::string trailing = one;
  trailing.replace(0, trailing.find("\r\n"), "700 0 1 0 ");
  trailing.insert(trailing.find("End-of-ACIS-data"), "body $-1 -1 $-1 $-1 $-1 $-1 #\r\n");
  const Case cases[] = {
      {"one body of two lumps", one, true, 1},
      {"a body after the records", trailing, true, 2},
      {"no body",
       "700 0 1 0 \n@4 Test @8 ACIS 7.0 @24 Wed May 05 14:46:44 2004 \n"
       "1 9.9999999999999995e-007 1e-010 \nEnd-of-ACIS-data \n",
       false, 0},
      {"not a document", "this is no solid model, just some words", false, 0},
      {"nothing", "", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<ACIS::File>> parts;
    size_t taken = 99;
    EXPECT_EQ(ACIS::readDocumentsPerBody(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                         c.bytes.size(), 1, nullptr, parts, &taken),
              c.read);
    ASSERT_EQ(parts.size(), c.documents);
    if (!c.read) EXPECT_EQ(taken, 0u);
    if (c.documents >= 1) EXPECT_EQ(parts[0]->faceIds().size(), 12u);
    if (c.documents == 2) EXPECT_TRUE(parts[1]->faceIds().empty());
  }
}

// A strict sink's failed check is the caller's to see, not a document that reads as nothing.
TEST(AcisFileBodies, AFailedStrictCheckOfTheReadIsThrown) {
  std::string text = kvacisfixtures::boxesSat(1, false);
  const std::string from = "coedge $-1 -1 $-1 $16 $18 $35";
  ASSERT_NE(text.find(from), std::string::npos);
  text.replace(text.find(from), from.size(), "coedge $-1 -1 $-1 $16 $18 $15");
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  std::vector<std::unique_ptr<ACIS::File>> parts;
  try {
    ACIS::readDocumentsPerBody(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 1, &sink,
                               parts, nullptr);
    ADD_FAILURE() << "read";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 11);
  }
  EXPECT_TRUE(parts.empty());
  // Without the sink the same bytes read.
  EXPECT_TRUE(ACIS::readDocumentsPerBody(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                         1, nullptr, parts, nullptr));
  EXPECT_EQ(parts.size(), 1u);
}

// A vertex's list of the edges at it names edges, it does not own them: one naming an edge of
// another body pulls nothing of that body into the body kept.
TEST(AcisFileBodies, AnEdgeListOfAVertexPullsNoOtherBodyIn) {
  const auto mergedPair = [](bool withList) {
    auto merged = std::make_unique<ACIS::File>();
    std::unique_ptr<ACIS::File> first = acisBodiesBox(1), second = acisBodiesBox(1);
    EXPECT_TRUE(merged->mergeFiles({first.get(), second.get()}));
    ACIS::ENTITY* vertex = nullptr;
    ACIS::ENTITY* lastEdge = nullptr;
    for (int32_t i = 0; i < merged->recordCount(); ++i) {
      ACIS::ENTITY* r = merged->recordAt(i);
      if (!vertex && r->isA(ACIS::RecordClass::Vertex)) vertex = r;
      if (r->isA(ACIS::RecordClass::Edge)) lastEdge = r;
    }
    EXPECT_TRUE(vertex && lastEdge);
    if (withList && vertex && lastEdge) {
      auto list = std::make_unique<ACIS::TableRecord>(merged.get(),
                                                      *ACIS::findSchema("vertedge-sys-attrib"));
      list->field(3).more().refs = {ACIS::EntityRef(lastEdge)};
      list->field(3).more().integers = {2};
      ACIS::TableRecord* raw = list.get();
      merged->addRecord(std::move(list));
      vertex->appendAttrib(raw);
    }
    return merged;
  };
  std::unique_ptr<ACIS::File> plain = mergedPair(false), listed = mergedPair(true);
  ASSERT_TRUE(plain->keepOnlyBody(plain->firstBody()));
  ASSERT_TRUE(listed->keepOnlyBody(listed->firstBody()));
  EXPECT_EQ(listed->recordCount(), plain->recordCount() + 1);
  std::vector<std::string> kinds = acisBodiesKinds(*listed);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "edge"), 12);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "face"), 6);
}
