#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "AcisTestFiles.h"

namespace acisattributechaintest {

using ACIS::ABException;
using ACIS::ENTITY;
using ACIS::File;
using ACIS::TableRecord;
using acistestfiles::read;
using acistestfiles::write;

// A body and a point, neither with attributes.
const char kDocument[] =
    "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
    "body $-1 -1 $-1 $-1 $-1 $-1 #\r\n"
    "point $-1 -1 $-1 0 0 0 #\r\n"
    "End-of-ACIS-data \r\n";

TableRecord* newColour(File& file, int index) {
  auto record = std::make_unique<TableRecord>(&file, *ACIS::findSchema("color-adesk-attrib"));
  record->field(3).integer = index;
  TableRecord* raw = record.get();
  file.addRecord(std::move(record));
  return raw;
}

ENTITY* link(ENTITY* record, size_t i) { return dynamic_cast<TableRecord*>(record)->link(i); }

// The colour indexes along the chain from the entity's first attribute, each attribute's
// previous and owner links checked on the way.
std::vector<int> chain(ENTITY* owner) {
  std::vector<int> out;
  ENTITY* before = nullptr;
  for (ENTITY* a = owner->attributes.get(); a && out.size() < 10; a = link(a, ACIS::field::kAttribNext)) {
    EXPECT_EQ(link(a, ACIS::field::kAttribPrevious), before);
    EXPECT_EQ(link(a, ACIS::field::kAttribOwner), owner);
    out.push_back(int(dynamic_cast<TableRecord*>(a)->field(3).integer));
    before = a;
  }
  return out;
}

// Written and read back under the consistency check: the chain as the file holds it.
std::vector<int> chainAfterRoundTrip(File& file, bool binary = false) {
  File back;
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  const std::string bytes = write(file, binary ? ACIS::kWordBinary : 0);
  back.clock = acistestfiles::fixedTime;
  EXPECT_TRUE(back.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 nullptr, 1, &sink, false));
  EXPECT_EQ(sink.errors, 0);
  return chain(back.firstBody());
}

TEST(AcisAttributeChain, AppendedAttributesChainInBothDirectionsAndSurviveBothEncodings) {
  File file;
  ASSERT_TRUE(read(file, kDocument));
  ENTITY* body = file.firstBody();
  body->appendAttrib(newColour(file, 1));
  EXPECT_EQ(chain(body), (std::vector<int>{1}));
  body->appendAttrib(newColour(file, 2));
  body->appendAttrib(newColour(file, 3));
  EXPECT_EQ(chain(body), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(chainAfterRoundTrip(file), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(chainAfterRoundTrip(file, true), (std::vector<int>{1, 2, 3}));
}

TEST(AcisAttributeChain, AppendRefusesWhatCannotJoinAChain) {
  File file;
  ASSERT_TRUE(read(file, kDocument));
  ENTITY* body = file.firstBody();
  ENTITY* point = file.recordAt(2);
  TableRecord* linked = newColour(file, 1);
  body->appendAttrib(linked);
  struct Case {
    const char* what;
    ENTITY* attribute;
    int code;
  } cases[] = {
      {"null", nullptr, 4},
      {"owned already", linked, 4},
      {"no attribute", point, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      point->appendAttrib(c.attribute);
      ADD_FAILURE() << "appended";
    } catch (const ABException& e) {
      EXPECT_EQ(e.code(), c.code);
    }
  }
  EXPECT_EQ(chain(body), (std::vector<int>{1}));
  EXPECT_EQ(point->attributes.get(), nullptr);
}

TEST(AcisAttributeChain, RemovingJoinsTheNeighboursAndKeepsTheRecord) {
  struct Case {
    int removed;  // position in the chain 1, 2, 3
    std::vector<int> left;
  } cases[] = {{0, {2, 3}}, {1, {1, 3}}, {2, {1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    File file;
    ASSERT_TRUE(read(file, kDocument));
    ENTITY* body = file.firstBody();
    std::vector<TableRecord*> colours;
    for (int k = 1; k <= 3; ++k) {
      colours.push_back(newColour(file, k));
      body->appendAttrib(colours.back());
    }
    const int32_t records = file.recordCount();
    body->removeAttrib(colours[size_t(c.removed)]);
    EXPECT_EQ(chain(body), c.left);
    EXPECT_EQ(file.recordCount(), records);
    // Free again: another entity can take it.
    file.recordAt(2)->appendAttrib(colours[size_t(c.removed)]);
    EXPECT_EQ(chain(file.recordAt(2)), (std::vector<int>{c.removed + 1}));
  }
  // The only attribute: the entity has none left.
  File file;
  ASSERT_TRUE(read(file, kDocument));
  TableRecord* only = newColour(file, 7);
  file.firstBody()->appendAttrib(only);
  file.firstBody()->removeAttrib(only);
  EXPECT_EQ(file.firstBody()->attributes.get(), nullptr);
  EXPECT_TRUE(chainAfterRoundTrip(file).empty());
}

TEST(AcisAttributeChain, RemovingDeletesTheAttributesOfTheAttribute) {
  File file;
  ASSERT_TRUE(read(file, kDocument));
  ENTITY* body = file.firstBody();
  TableRecord* outer = newColour(file, 1);
  body->appendAttrib(outer);
  outer->appendAttrib(newColour(file, 2));
  outer->appendAttrib(newColour(file, 3));
  ASSERT_EQ(file.recordCount(), 6);
  body->removeAttrib(outer);
  EXPECT_EQ(file.recordCount(), 4);
  EXPECT_EQ(outer->attributes.get(), nullptr);
  for (int32_t i = 0; i < file.recordCount(); ++i)
    EXPECT_EQ(file.recordAt(i)->index(), i);
  EXPECT_TRUE(chainAfterRoundTrip(file).empty());
}

TEST(AcisAttributeChain, LostBackLinksAreRebuiltAndForeignOnesRefused) {
  File file;
  ASSERT_TRUE(read(file, kDocument));
  ENTITY* body = file.firstBody();
  std::vector<TableRecord*> colours;
  for (int k = 1; k <= 3; ++k) {
    colours.push_back(newColour(file, k));
    body->appendAttrib(colours.back());
  }
  // The third's previous link lost: it is still reached from the first.
  colours[2]->field(ACIS::field::kAttribPrevious).ref.set(nullptr);
  body->removeAttrib(colours[2]);
  EXPECT_EQ(chain(body), (std::vector<int>{1, 2}));
  // Another entity's attribute.
  try {
    file.recordAt(2)->removeAttrib(colours[0]);
    ADD_FAILURE() << "removed from its non-owner";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 4);
  }
  // An attribute whose owner link names the body but that no chain reaches.
  TableRecord* stray = newColour(file, 9);
  stray->field(ACIS::field::kAttribOwner).ref.set(body);
  try {
    body->removeAttrib(stray);
    ADD_FAILURE() << "removed an attribute the chain does not hold";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 6);
  }
  EXPECT_EQ(chain(body), (std::vector<int>{1, 2}));
}

TEST(AcisAttributeChain, AnAdoptedChainChangesOwnerWhole) {
  File file;
  ASSERT_TRUE(read(file, kDocument));
  ENTITY* body = file.firstBody();
  ENTITY* point = file.recordAt(2);
  std::vector<TableRecord*> colours;
  for (int k = 1; k <= 3; ++k) {
    colours.push_back(newColour(file, k));
    point->appendAttrib(colours.back());
  }
  // Given from its middle, the whole chain moves and the body's link names its start.
  body->adoptAttribs(colours[1]);
  EXPECT_EQ(chain(body), (std::vector<int>{1, 2, 3}));
  point->attributes.set(nullptr);
  EXPECT_EQ(chainAfterRoundTrip(file), (std::vector<int>{1, 2, 3}));
}

}  // namespace acisattributechaintest
