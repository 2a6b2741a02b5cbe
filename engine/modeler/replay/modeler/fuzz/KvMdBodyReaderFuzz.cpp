// libFuzzer target for the reader of modeller bodies in replay documents. The bytes either
// damage a written box or cylinder (numbers, texts, booleans and links put in place of any
// property, properties removed, objects and arrays emptied) or steer the making of a tree of
// their own from the keys and kind names of bodies, with links to any node made before. Reader
// errors and result errors are answers; a body read is finished, checked for its links, and
// written again. The run must end without a crash, a leak or a hang.
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvJsonData.h"
#include "KvMdBrepModelerModule.h"
#include "KvMdDeserializer.h"
#include "KvMdSerializer.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvRxRuntime.h"
#include "KvString.h"

namespace kvmdbodyreaderfuzz {

constexpr const char* kBodyFuzzKeys[] = {
    "type",      "index",        "attribs", "bodyType",     "curves2d",  "curves3d",
    "surfaces",  "complexes",    "shells",  "vertices",     "edges",     "faces",
    "freeEdges", "freeVertices", "surface", "reversed",     "seamless",  "loops",
    "coedges",   "curve2d",      "domain",  "edgeReversed", "copairIdx", "edge",
    "curve3d",   "copairsCount", "start",   "end",          "edgeCurve", "point",
    "tolerance", "name",         "mode",    "ectype"};

constexpr const KvChar* kBodyFuzzTexts[] = {u"body",
                                            u"complex",
                                            u"shell",
                                            u"face",
                                            u"loop",
                                            u"coedge",
                                            u"edge",
                                            u"vertex",
                                            u"wedge",
                                            u"solidBody",
                                            u"exact",
                                            u"lineseg3d",
                                            u"plane",
                                            u"lineseg2d",
                                            u"",
                                            u"V0",
                                            u"KvMdAcisColorAttrib",
                                            u"refine",
                                            u"unknown"};

class BodyFuzzBytes {
 public:
  BodyFuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool more() const { return at_ < size_; }
  double number() {
    static constexpr double kOdd[] = {0.0,  1.0, 2.0,   -1.0, 3.0, 99999.0, 1e5, 0.5,
                                      -3.0, 2e9, 1e300, 7.0,  4.0, 8.0,     5.0, -2147483649.0};
    return kOdd[byte() % std::size(kOdd)];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Every node of the tree, in document order.
void bodyFuzzNodes(KvJsonData::JNode* node, std::vector<KvJsonData::JNode*>& nodes,
                   std::vector<std::pair<KvJsonData::JNode*, KvJsonData::JProperty*>>& properties) {
  std::vector<KvJsonData::JNode*> pending{node};
  while (!pending.empty()) {
    KvJsonData::JNode* n = pending.back();
    pending.pop_back();
    nodes.push_back(n);
    for (KvJsonData::JProperty* p = n->first(); p; p = n->after(p)) {
      properties.push_back({n, p});
      const int32_t type = p->value().type();
      if ((type == KvJsonData::kObject || type == KvJsonData::kArray) && p->value().node())
        pending.push_back(p->value().node());
    }
  }
}

// A value chosen by the bytes: numbers, texts, booleans, links to nodes met so far, or new
// containers filled the same way.
void bodyFuzzValue(BodyFuzzBytes& in, KvJsonData::JFile& file, KvJsonData::JValue& value,
                   std::vector<KvJsonData::JNode*>& nodes, int depth) {
  const uint8_t pick = in.byte();
  switch (depth <= 0 ? pick % 4 : pick % 7) {
    case 0:
      value.setNumber(in.number());
      break;
    case 1:
      value.setString(file, kBodyFuzzTexts[in.byte() % std::size(kBodyFuzzTexts)]);
      break;
    case 2:
      value.setBool(pick & 16);
      break;
    case 3:
      value.setLink(nodes.empty() || (pick & 32) ? nullptr : nodes[in.byte() % nodes.size()]);
      break;
    case 4:
    case 5: {
      KvJsonData::JNode* array = file.newArrayNode();
      value.setArray(array);
      nodes.push_back(array);
      for (int n = in.byte() % 5; n > 0 && in.more(); --n)
        bodyFuzzValue(in, file, array->insertBefore(file, nullptr, nullptr), nodes, depth - 1);
      break;
    }
    default: {
      KvJsonData::JNode* object = file.newObjectNode();
      value.setObject(object);
      nodes.push_back(object);
      for (int n = in.byte() % 6; n > 0 && in.more(); --n) {
        const char* key = kBodyFuzzKeys[in.byte() % std::size(kBodyFuzzKeys)];
        bodyFuzzValue(in, file, object->insertBefore(file, key, nullptr), nodes, depth - 1);
      }
    }
  }
}

void bodyFuzzDamage(BodyFuzzBytes& in, KvJsonData::JFile& file) {
  for (int round = in.byte() % 8 + 1; round > 0 && in.more(); --round) {
    std::vector<KvJsonData::JNode*> nodes;
    std::vector<std::pair<KvJsonData::JNode*, KvJsonData::JProperty*>> properties;
    bodyFuzzNodes(file.root(), nodes, properties);
    const size_t at = (size_t(in.byte()) << 8 | in.byte()) % properties.size();
    auto [owner, property] = properties[at];
    const uint8_t action = in.byte() % 4;
    if (action == 0 && owner != file.root()) {
      owner->unlink(property);
    } else if (action == 1) {
      bodyFuzzValue(in, file, owner->insertBefore(file, property->name(), property), nodes, 1);
    } else {
      bodyFuzzValue(in, file, property->value(), nodes, 1);
    }
  }
}

void bodyFuzzStartOnce() {
  static const bool started = [] {
    static KvFakeSystemServices services;
    kvrxStartRuntime(&services);
    kvmdLoadBrepModelerModule();
    return true;
  }();
  (void)started;
}

}  // namespace kvmdbodyreaderfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvmdbodyreaderfuzz;
  bodyFuzzStartOnce();
  BodyFuzzBytes in(data, size);
  KvJsonData::JFile file;
  const uint8_t mode = in.byte() % 3;
  if (mode == 2) {
    std::vector<KvJsonData::JNode*> nodes{file.root()};
    bodyFuzzValue(in, file, file.root()->insertBefore(file, "body", nullptr), nodes, 6);
  } else {
    std::unique_ptr<KvMdBody> source =
        mode == 0 ? kvmdtest::makeBox(1, 2, 3) : kvmdtest::makeCylinder(1, 2);
    KvJsonData::Writer writer(file);
    KvMdSerializer(writer).writeBody("body", *source);
    writer.finishWriting();
    bodyFuzzDamage(in, file);
  }
  std::unique_ptr<KvMdBody> body;
  KvJsonData::Reader reader(file.root());
  try {
    body = KvMdDeserializer::readBody(reader, "body");
  } catch (const KvError&) {
    // A failed read leaves links into the body it deleted: the reader is not finished.
    return 0;
  }
  try {
    reader.finishReading();
    KvJsonData::JFile again;
    KvJsonData::Writer writer(again);
    KvMdSerializer(writer).writeBody("body", *body);
    writer.finishWriting();
  } catch (const KvError&) {
  }
  return 0;
}
