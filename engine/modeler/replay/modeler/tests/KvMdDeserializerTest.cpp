#include "KvMdDeserializer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "KvError.h"
#include "KvJsonData.h"
#include "KvMdBodyJsonTestSupport.h"
#include "KvMdBodyStorage.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"

namespace kvmddeserializertest {
namespace {

using KvJsonData::JFile;
using KvJsonData::JNode;
using KvJsonData::JProperty;
using kvmdbodyjsontest::BodyJsonTest;

JProperty* propertyOf(JNode* node, const char* name) {
  JProperty* p = KvJsonData::findProperty(node, name, nullptr);
  if (!p) throw std::runtime_error(std::string("test document lacks ") + name);
  return p;
}
JNode* nodeOf(JNode* node, const char* name) { return propertyOf(node, name)->value().node(); }
JProperty* elementOf(JNode* array, int32_t i) {
  JProperty* p = array->first();
  for (; p && i > 0; --i)
    p = array->after(p);
  if (!p) throw std::runtime_error("test document array too short");
  return p;
}
JNode* entryOf(JNode* array, int32_t i) { return elementOf(array, i)->value().node(); }

// The places of a written box a case changes.
struct BoxDocument {
  JFile& file;
  JNode* body() const { return nodeOf(file.root(), "body"); }
  JNode* shell() const {
    return entryOf(nodeOf(entryOf(nodeOf(body(), "complexes"), 0), "shells"), 0);
  }
  JNode* vertex(int32_t i) const { return entryOf(nodeOf(shell(), "vertices"), i); }
  JNode* edge(int32_t i) const { return entryOf(nodeOf(shell(), "edges"), i); }
  JNode* face(int32_t i) const { return entryOf(nodeOf(shell(), "faces"), i); }
  JNode* firstCoedge() const {
    return entryOf(nodeOf(entryOf(nodeOf(face(0), "loops"), 0), "coedges"), 0);
  }
  // The link of a [label, link] pair.
  JProperty* pairLink(JNode* element, const char* name) const {
    return elementOf(nodeOf(element, name), 1);
  }
  KvJsonData::JValue& add(JNode* node, const char* name) const {
    return node->insertBefore(file, name, nullptr);
  }
};

// What a failed read says: a reader error's message, or a result error's first line.
std::string failureOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const KvDataReaderError& e) {
    return e.message();
  } catch (const KvError& e) {
    const std::string full(e.fullText().toAnsi());
    return full.substr(0, full.find('\n'));
  }
  return "(read)";
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(BodyJsonTest, DamagedBodiesAreRefusedWithTheirFault) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 2, 3);
  const KvMdCoedge* coedge = box->storage->faces[0]->loops[0]->coedges[0];
  const std::string coedgeId = std::to_string(coedge->id);
  const std::string edgeOfCoedge = std::to_string(coedge->edge->id);
  const std::string unknownKind = std::to_string(int32_t(kvJsonUnknownEnum));
  struct Case {
    const char* name;
    std::function<void(const BoxDocument&)> damage;
    std::string fault;
  };
  const Case cases[] = {
      {"index at the bound",
       [](const BoxDocument& d) { propertyOf(d.vertex(0), "index")->value().setNumber(100000); },
       "topology with type 1 and id 100000 is out of bounds"},
      {"negative index",
       [](const BoxDocument& d) { propertyOf(d.vertex(3), "index")->value().setNumber(-1); },
       "topology with type 1 and id -1 is out of bounds"},
      {"fractional index",
       [](const BoxDocument& d) { propertyOf(d.edge(2), "index")->value().setNumber(2.5); },
       "expected integer, found real 2.5"},
      {"one index twice",
       [](const BoxDocument& d) { propertyOf(d.vertex(1), "index")->value().setNumber(0); },
       "topology with type 1 and id 0 appears twice"},
      {"free edge outside the body",
       [](const BoxDocument& d) {
         JNode* outside = d.file.newObjectNode();
         d.add(d.file.root(), "elsewhere").setObject(outside);
         JNode* list = d.file.newArrayNode();
         d.add(d.shell(), "freeEdges").setArray(list);
         d.add(list, nullptr).setLink(outside);
       },
       "referenced topology is not within body"},
      {"edge start naming a face",
       [](const BoxDocument& d) { d.pairLink(d.edge(0), "start")->value().setLink(d.face(0)); },
       "expected topology type 1, found 5"},
      {"edge end naming nothing",
       [](const BoxDocument& d) { d.pairLink(d.edge(4), "end")->value().setLink(nullptr); },
       "topology reference is null unexpectedly"},
      {"face surface naming a curve",
       [](const BoxDocument& d) {
         propertyOf(d.face(1), "surface")
             ->value()
             .setLink(entryOf(nodeOf(d.body(), "curves3d"), 0));
       },
       "expected reference to type 4099, found type 4098"},
      {"coedge curve naming an edge",
       [](const BoxDocument& d) {
         propertyOf(d.firstCoedge(), "curve2d")->value().setLink(d.edge(0));
       },
       "expected reference to type 4097, found type 8193"},
      {"unknown body type",
       [](const BoxDocument& d) { d.add(d.body(), "bodyType").setString(d.file, u"roundBody"); },
       "\"bodyType\" names no body type: \"roundBody\""},
      {"copair place beyond the edge's",
       [](const BoxDocument& d) { d.add(d.firstCoedge(), "copairIdx").setNumber(2); },
       "copair index 2 of coedge " + coedgeId + " is out of bounds (edge " + edgeOfCoedge +
           " has 1 copairs)"},
      {"copair side taken twice",
       [](const BoxDocument& d) {
         JNode* c = d.firstCoedge();
         if (JProperty* p = KvJsonData::findProperty(c, "edgeReversed", nullptr))
           c->unlink(p);
         else
           d.add(c, "edgeReversed").setBool(true);
       },
       "copair 0 of edge " + edgeOfCoedge + " holds another coedge on that side"},
      {"negative copair count",
       [](const BoxDocument& d) { d.add(d.edge(0), "copairsCount").setNumber(-1); },
       "copairs count -1 of edge 200000 is out of bounds"},
      {"copair count beyond the document",
       [](const BoxDocument& d) { d.add(d.edge(0), "copairsCount").setNumber(2e9); },
       "copairs count 2000000000 of edge 200000 is out of bounds"},
      {"edge curve of another text",
       [](const BoxDocument& d) { d.add(d.edge(0), "edgeCurve").setString(d.file, u"approx"); },
       "property \"edgeCurve\" has type 1 instead of 4"},
      {"face of an unknown kind",
       [](const BoxDocument& d) {
         propertyOf(d.face(2), "type")->value().setString(d.file, u"wedge");
       },
       "expected topology type 5, found " + unknownKind},
      {"tree nested too deep",
       [](const BoxDocument& d) {
         KvJsonData::JValue* value = &d.add(d.vertex(5), "deep");
         for (int32_t level = 0; level < 600; ++level) {
           JNode* inner = d.file.newArrayNode();
           value->setArray(inner);
           value = &d.add(inner, nullptr);
         }
       },
       "body nested deeper than 512 levels"},
      {"no body",
       [](const BoxDocument& d) { d.file.root()->unlink(propertyOf(d.file.root(), "body")); },
       "no property named \"body\""},
  };
  for (const Case& c : cases) {
    JFile file;
    kvmdbodyjsontest::writeBodyInto(file, *box);
    c.damage(BoxDocument{file});
    const std::string fault = failureOf([&] { kvmdbodyjsontest::readBodyFrom(file.root()); });
    EXPECT_TRUE(endsWith(fault, c.fault)) << c.name << ": " << fault;
  }
}

TEST_F(BodyJsonTest, AcceptsThePlainReferenceFormAndTakesNegativeCopairPlacesAsTheFirst) {
  std::unique_ptr<KvMdBody> box = kvmdtest::makeBox(1, 1, 2);
  JFile file;
  kvmdbodyjsontest::writeBodyInto(file, *box);
  const BoxDocument d{file};
  JNode* coedge = d.firstCoedge();
  ASSERT_EQ(KvJsonData::findProperty(coedge, "copairIdx", nullptr), nullptr);
  d.add(coedge, "copairIdx").setNumber(-3);
  JProperty* edge = propertyOf(coedge, "edge");
  JNode* target = d.pairLink(coedge, "edge")->value().node();
  edge->value().setLink(target);
  // Objects without "index" are numbered in document order per kind.
  for (int32_t i = 0; i < 8; ++i) {
    JNode* vertex = d.vertex(i);
    vertex->unlink(propertyOf(vertex, "index"));
  }
  std::unique_ptr<KvMdBody> read = kvmdbodyjsontest::readBodyFrom(file.root());
  kvmdbodyjsontest::expectSameBody(*box, *read);
}

}  // namespace
}  // namespace kvmddeserializertest
