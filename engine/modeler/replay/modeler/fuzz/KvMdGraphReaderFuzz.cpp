// libFuzzer target for the readers of intersection graphs and of the modeller's option records
// in replay documents. The bytes either damage a document holding two bodies, a graph between
// them and every option record (numbers, texts, booleans and links to any node put in place of
// any property, properties removed or added), or steer the making of a tree of their own from
// the keys of graphs and records, with links to any node made before. Reader errors and result
// errors are answers; a graph read is finished, checked by the graph validator (replays validate
// the graphs they read) and written again. The run must end without a crash, a leak or a hang.
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvJsonData.h"
#include "KvMdBodyStorage.h"
#include "KvMdBrepModelerModule.h"
#include "KvMdDeserializer.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphValidator.h"
#include "KvMdIntersectionGraphJson.h"
#include "KvMdOptionRecords.h"
#include "KvMdSerializer.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvRxRuntime.h"
#include "KvString.h"

namespace kvmdgraphreaderfuzz {

constexpr const char* kGraphFuzzKeys[] = {"curves2d",
                                          "curves3d",
                                          "pointElements",
                                          "curveElements",
                                          "surfaceElements",
                                          "intersections",
                                          "elemId",
                                          "elemType",
                                          "flags",
                                          "tolerance",
                                          "topo1",
                                          "topo2",
                                          "geom",
                                          "incident",
                                          "param1",
                                          "param2",
                                          "coedge1",
                                          "coedge2",
                                          "param",
                                          "params",
                                          "base",
                                          "uvCurveParam",
                                          "coedge",
                                          "range",
                                          "reversed",
                                          "displacement",
                                          "endpoints",
                                          "boundary",
                                          "elems",
                                          "type",
                                          "mode",
                                          "operation",
                                          "options",
                                          "bodyType",
                                          "samplesPerCurve",
                                          "tol3d",
                                          "postprocessing",
                                          "healing",
                                          "validateGraph",
                                          "validateInput1",
                                          "checkDistancesMode"};

constexpr const KvChar* kGraphFuzzTexts[] = {
    u"pEF",   u"cFF",   u"sFF", u"pE",         u"cVV",   u"???",       u"lineseg3d", u"lineseg2d",
    u"union", u"split", u"xor", u"refineBody", u"dummy", u"solidBody", u"",          u"F0"};

class GraphFuzzBytes {
 public:
  GraphFuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool more() const { return at_ < size_; }
  double number() {
    static constexpr double kOdd[] = {0.0,  1.0, 2.0,   -1.0,     3.0, 99999.0, 1e6, 0.5,
                                      -3.0, 2e9, 1e300, 999999.0, 4.0, 1e9,     5.0, 38.0};
    return kOdd[byte() % std::size(kOdd)];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void graphFuzzNodes(
    KvJsonData::JNode* node, std::vector<KvJsonData::JNode*>& nodes,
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

void graphFuzzValue(GraphFuzzBytes& in, KvJsonData::JFile& file, KvJsonData::JValue& value,
                    std::vector<KvJsonData::JNode*>& nodes, int depth) {
  const uint8_t pick = in.byte();
  switch (depth <= 0 ? pick % 4 : pick % 7) {
    case 0:
      value.setNumber(in.number());
      break;
    case 1:
      value.setString(file, kGraphFuzzTexts[in.byte() % std::size(kGraphFuzzTexts)]);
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
        graphFuzzValue(in, file, array->insertBefore(file, nullptr, nullptr), nodes, depth - 1);
      break;
    }
    default: {
      KvJsonData::JNode* object = file.newObjectNode();
      value.setObject(object);
      nodes.push_back(object);
      for (int n = in.byte() % 6; n > 0 && in.more(); --n) {
        const char* key = kGraphFuzzKeys[in.byte() % std::size(kGraphFuzzKeys)];
        graphFuzzValue(in, file, object->insertBefore(file, key, nullptr), nodes, depth - 1);
      }
    }
  }
}

void graphFuzzDamage(GraphFuzzBytes& in, KvJsonData::JFile& file) {
  for (int round = in.byte() % 8 + 1; round > 0 && in.more(); --round) {
    std::vector<KvJsonData::JNode*> nodes;
    std::vector<std::pair<KvJsonData::JNode*, KvJsonData::JProperty*>> properties;
    graphFuzzNodes(file.root(), nodes, properties);
    const size_t at = (size_t(in.byte()) << 8 | in.byte()) % properties.size();
    auto [owner, property] = properties[at];
    const uint8_t action = in.byte() % 4;
    if (action == 0 && owner != file.root()) {
      owner->unlink(property);
    } else if (action == 1) {
      graphFuzzValue(in, file, owner->insertBefore(file, property->name(), property), nodes, 1);
    } else {
      graphFuzzValue(in, file, property->value(), nodes, 1);
    }
  }
}

// A small graph between the two bodies with an element of every kind.
std::unique_ptr<KvMdIntersectionGraph> graphFuzzGraph(KvMdBody& a, KvMdBody& b) {
  auto graph = std::make_unique<KvMdIntersectionGraph>();
  KvMdTopology* face1 = a.storage->faces[0];
  KvMdTopology* edge1 = a.storage->edges[0];
  KvMdTopology* face2 = b.storage->faces[0];
  const double range[2] = {0.0, 1.0};
  graph->setCurrentTopologies(face1, face2, false);
  KvMdIntersectionCurve* curve = graph->createCurve();
  graph->setCurveGeometry(
      curve, std::make_shared<KvGeLineSeg3d>(KvGePoint3d(0, 0, 1), KvGePoint3d(1, 0, 1)), range,
      false);
  graph->addCurveParam(curve, 0,
                       std::make_shared<KvGeLineSeg2d>(KvGePoint2d(0, 0), KvGePoint2d(1, 0)), range,
                       false);
  graph->addIntersection(curve);
  KvMdIntersectionSurface* surface = graph->createSurface();
  graph->addBoundaryElement(surface, curve);
  graph->addIntersection(surface);
  graph->setCurrentTopologies(edge1, face2, false);
  KvMdIntersectionPoint* point = graph->createPoint();
  const double t = 0.5;
  const double uv[2] = {0.25, 0.75};
  graph->addPointParam(point, 0, &t);
  graph->addPointParam(point, 1, uv);
  point->coedge1.append(
      KvMdPointCoedgeRep{static_cast<KvMdEdge*>(edge1)->copairs[0][0], 0.5, 1e-6});
  graph->setCurveEndpoint(curve, 0, point);
  graph->addIncidentCurve(point, curve);
  graph->addIntersection(point);
  graph->clearCurrentTopologies();
  graph->rebuildLiveLists();
  return graph;
}

void graphFuzzWriteRecords(KvMdSerializer& out) {
  KvMdBooleanSettings settings;
  KvMdValidatorOptions validator;
  validator.setSheetBody().setCheckRegion(false);
  settings.setValidateOutput(true, &validator).setOperation(1);
  settings.postprocessing().addOption(KvMdBodyProcessorSettings::refineBody);
  out.writeBooleanSettings("boolean", settings);
  out.writeValidatorOptions("validator", validator);
  out.writeGraphValidatorOptions("graphOptions", KvMdGraphValidatorOptions());
  out.writeBodyProcessorSettings("processor", settings.postprocessing());
}

void graphFuzzStartOnce() {
  static const bool started = [] {
    static KvFakeSystemServices services;
    kvrxStartRuntime(&services);
    kvmdLoadBrepModelerModule();
    return true;
  }();
  (void)started;
}

template <class Read>
void graphFuzzReadRecord(KvJsonData::JFile& file, Read read) {
  KvJsonData::Reader reader(file.root());
  KvMdDeserializer in(reader);
  try {
    read(in);
  } catch (const KvDataReaderError&) {
    // The readers of option records answer damage with reader errors only.
  }
}

}  // namespace kvmdgraphreaderfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvmdgraphreaderfuzz;
  graphFuzzStartOnce();
  GraphFuzzBytes in(data, size);
  KvJsonData::JFile file;
  const bool madeUp = in.byte() % 3 == 2;
  if (madeUp) {
    std::vector<KvJsonData::JNode*> nodes{file.root()};
    for (const char* key : {"graph", "boolean", "validator", "graphOptions", "processor"})
      graphFuzzValue(in, file, file.root()->insertBefore(file, key, nullptr), nodes, 6);
  } else {
    std::unique_ptr<KvMdBody> a = kvmdtest::makeBox(1, 2, 3);
    std::unique_ptr<KvMdBody> b = kvmdtest::makeCylinder(1, 2);
    std::unique_ptr<KvMdIntersectionGraph> graph = graphFuzzGraph(*a, *b);
    KvJsonData::Writer writer(file);
    KvMdSerializer out(writer);
    out.writeBody("body1", *a);
    out.writeBody("body2", *b);
    KvMdIntersectionGraphSerializer(writer).writeIntersectionGraph("graph", *graph);
    graphFuzzWriteRecords(out);
    writer.finishWriting();
    graphFuzzDamage(in, file);
  }

  graphFuzzReadRecord(file, [](KvMdDeserializer& in) {
    KvMdBooleanSettings settings;
    in.readBooleanSettings(settings, "boolean");
  });
  graphFuzzReadRecord(file, [](KvMdDeserializer& in) {
    KvMdValidatorOptions options;
    in.readValidatorOptions(options, "validator");
  });
  KvMdGraphValidatorOptions checks;
  graphFuzzReadRecord(file, [&checks](KvMdDeserializer& in) {
    in.readGraphValidatorOptions(checks, "graphOptions");
  });
  // Every option the document sets is honoured, only the sampling is kept short.
  if (checks.samplesPerCurve > 8) checks.setSamplesPerCurve(8);
  graphFuzzReadRecord(file, [](KvMdDeserializer& in) {
    KvMdBodyProcessorSettings settings;
    in.readBodyProcessorSettings(settings, "processor");
  });

  KvJsonData::Reader reader(file.root());
  std::unique_ptr<KvMdBody> body1;
  std::unique_ptr<KvMdBody> body2;
  if (!madeUp) {
    try {
      body1 = KvMdDeserializer::readBody(reader, "body1");
      body2 = KvMdDeserializer::readBody(reader, "body2");
    } catch (const KvError&) {
      // A failed body read leaves links into the body it deleted: the reader is not finished.
      return 0;
    }
  }
  std::unique_ptr<KvMdIntersectionGraph> graph;
  try {
    graph = KvMdIntersectionGraphDeserializer::readIntersectionGraph(reader, "graph");
  } catch (const KvDataReaderError&) {
  }
  // A failed graph leaves nothing behind: the reader finishes for the bodies alone.
  try {
    reader.finishReading();
    if (graph) {
      KvMdIntersectionGraphValidator validator(checks);
      validator.setGraph(graph.get());
      validator.run();
      KvJsonData::JFile again;
      KvJsonData::Writer writer(again);
      if (body1) KvMdSerializer(writer).writeBody("body1", *body1);
      if (body2) KvMdSerializer(writer).writeBody("body2", *body2);
      KvMdIntersectionGraphSerializer(writer).writeIntersectionGraph("graph", *graph);
      writer.finishWriting();
    }
  } catch (const KvError&) {
  }
  return 0;
}
