#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AcisColors.h"
#include "AcisFile.h"
#include "AcisTestFiles.h"
#include "KvAcisFixtures.h"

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
  // Free of an owner but still linked to a neighbour, or to a record that is no attribute.
  TableRecord* withNext = newColour(file, 5);
  withNext->field(ACIS::field::kAttribNext).ref.set(newColour(file, 6));
  TableRecord* withPrevious = newColour(file, 7);
  withPrevious->field(ACIS::field::kAttribPrevious).ref.set(newColour(file, 8));
  TableRecord* nextNoAttribute = newColour(file, 9);
  nextNoAttribute->field(ACIS::field::kAttribNext).ref.set(body);
  struct Case {
    const char* what;
    ENTITY* attribute;
    int code;
  } cases[] = {
      {"null", nullptr, 4},
      {"owned already", linked, 4},
      {"no attribute", point, 13},
      {"a next attribute", withNext, 4},
      {"a previous attribute", withPrevious, 4},
      {"a next record that is no attribute", nextNoAttribute, 13},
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

// A chain whose links still hold record indexes, as during a read, is resolved on the way to its
// end rather than refused.
TEST(AcisAttributeChain, AppendResolvesTheLinksItPassesOnTheWay) {
  File file;
  ASSERT_TRUE(read(file, kDocument));
  ENTITY* body = file.firstBody();
  TableRecord* first = newColour(file, 1);
  TableRecord* second = newColour(file, 2);
  body->appendAttrib(first);
  body->appendAttrib(second);
  first->field(ACIS::field::kAttribNext).ref.setIndex(second->index());
  second->field(ACIS::field::kAttribPrevious).ref.setIndex(first->index());
  second->field(ACIS::field::kAttribOwner).ref.setIndex(body->index());
  body->appendAttrib(newColour(file, 3));
  EXPECT_EQ(chain(body), (std::vector<int>{1, 2, 3}));
}

// Links to no record: an owner of -1 and a next link past the record list read as null.
TEST(AcisAttributeChain, AnAttributeLinkedToNoRecordReadsWithANullLink) {
  File file;
  ASSERT_TRUE(read(file, "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
                         "body $1 -1 $-1 $-1 $-1 $-1 #\r\n"
                         "color-adesk-attrib $-1 -1 $40 $-1 $-1 3 #\r\n"
                         "End-of-ACIS-data \r\n"));
  ENTITY* attribute = file.firstBody()->attributes.get();
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(link(attribute, ACIS::field::kAttribOwner), nullptr);
  EXPECT_EQ(link(attribute, ACIS::field::kAttribNext), nullptr);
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

// The box of the fixtures with the records given placed right after its body, every link to a
// record behind them moved on; "$A", "$B" and "$C" stand for the first three of them, and
// the body and faces 1 and 2 (in file order) take the attribute links given.
std::string boxWithRecordsInFront(const std::vector<std::string>& records,
                                  const char* const links[3]) {
  const std::string box = kvacisfixtures::boxesSat(1);
  const int32_t moved = int32_t(records.size());
  const auto shifted = [&](const std::string& line) {
    std::string out;
    for (size_t at = 0; at < line.size();) {
      const size_t pointer = line.find('$', at);
      if (pointer == std::string::npos) return out + line.substr(at);
      size_t end = pointer + 1;
      while (end < line.size() && (line[end] == '-' || std::isdigit((unsigned char)line[end])))
        ++end;
      const int32_t index = std::stoi(line.substr(pointer + 1, end - pointer - 1));
      out += line.substr(at, pointer - at) + "$" + std::to_string(index >= 1 ? index + moved : index);
      at = end;
    }
    return out;
  };
  std::string out;
  int faces = 0;
  for (size_t at = 0; at < box.size();) {
    const size_t end = box.find('\n', at) + 1;
    std::string line = box.substr(at, end - at);
    at = end;
    if (line.find('#') != std::string::npos) line = shifted(line);
    const bool body = line.starts_with("body ");
    if (body) line.replace(0, 8, std::string("body ") + links[0]);
    if (line.starts_with("face ") && ++faces <= 2)
      line.replace(0, 8, std::string("face ") + links[faces]);
    out += line;
    if (body) {
      for (std::string record : records) {
        for (const char* name : {"$A", "$B", "$C"})
          for (size_t p = record.find(name); p != std::string::npos; p = record.find(name))
            record.replace(p, 2, "$" + std::to_string(1 + (name[1] - 'A')));
        out += record + "\r\n";
      }
    }
  }
  return out;
}

// Deleting a record moves the records behind it down: the subentity ids, which name records by
// position, keep naming the same faces, edges and vertices.
TEST(AcisAttributeChain, DeletedAttributesLeaveEverySubentityIdOnItsRecord) {
  struct Case {
    const char* what;
    std::vector<std::string> records;
    const char* links[3];  // of the body and the first two faces
    std::function<void(File&)> edit;
    std::function<void(File&)> check;
  };
  const auto face = [](File& file, int32_t id) { return file.entityOfSubentId(1, id); };
  const std::vector<Case> cases = {
      {"an attribute carrying one of its own taken off the body",
       {"name_attrib-gen-attrib $B -1 $-1 $-1 $0 lose lose lose lose @1 a #",
        "name_attrib-gen-attrib $-1 -1 $-1 $-1 $A lose lose lose lose @1 b #"},
       {"$1", "$-1", "$-1"},
       [](File& file) { file.firstBody()->removeAttrib(file.firstBody()->attributes.get()); },
       [](File& file) { EXPECT_EQ(file.firstBody()->attributes.get(), nullptr); }},
      {"a colour taken off the body",
       {"color-adesk-attrib $-1 -1 $-1 $-1 $0 3 #"},
       {"$1", "$-1", "$-1"},
       [](File& file) { EXPECT_TRUE(ACIS::removeColors(*file.firstBody(), ACIS::kColorIndex)); },
       [](File& file) { EXPECT_EQ(file.firstBody()->attributes.get(), nullptr); }},
      {"the materials of two faces",
       {"material-adesk-attrib $-1 -1 $-1 $-1 $F 7 0 #",
        "material-adesk-attrib $-1 -1 $-1 $-1 $G 8 0 #"},
       {"$-1", "$1", "$2"},
       [](File& file) { file.removeMaterials({1, 1, 1, 2}); },
       [&](File& file) {
         for (int32_t id : {1, 2}) {
           ASSERT_NE(face(file, id), nullptr);
           EXPECT_EQ(face(file, id)->attributes.get(), nullptr) << "face " << id;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = boxWithRecordsInFront(c.records, c.links);
    // The materials' owners: the first two faces, moved on by the records in front.
    for (const char* owner : {"$F", "$G"})
      if (const size_t p = text.find(owner); p != std::string::npos)
        text.replace(p, 2, "$" + std::to_string(3 + int(c.records.size()) + (owner[1] - 'F')));
    File file;
    ASSERT_TRUE(read(file, text));
    std::vector<std::vector<ENTITY*>> before(3);
    const size_t counts[3] = {file.faceIds().size(), file.edgeIds().size(),
                              file.vertexIds().size()};
    ASSERT_EQ(counts[0], 6u);
    for (int32_t type = 1; type <= 3; ++type)
      for (size_t id = 1; id <= counts[type - 1]; ++id)
        before[size_t(type - 1)].push_back(file.entityOfSubentId(type, int32_t(id)));
    c.edit(file);
    c.check(file);
    for (int32_t type = 1; type <= 3; ++type)
      for (size_t id = 1; id <= counts[type - 1]; ++id) {
        ENTITY* record = file.entityOfSubentId(type, int32_t(id));
        EXPECT_EQ(record, before[size_t(type - 1)][id - 1]) << "type " << type << " id " << id;
        if (record) EXPECT_EQ(file.subentityIdOf(record), int32_t(id));
      }
  }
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
