#include "KvMdReplayCodecs.h"

#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvJsonData.h"
#include "KvMdDeserializer.h"
#include "KvMdGraphPicture.h"
#include "KvMdGraphValidationReport.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphJson.h"
#include "KvMdIntersectionGraphValidator.h"
#include "KvMdJsonFormat.h"
#include "KvMdOptionRecords.h"
#include "KvMdReplay2IntersectionGraph.h"
#include "KvMdReplayBodyRefiner.h"
#include "KvMdReplayBooleanCodec.h"
#include "KvMdReplayFaceSplitter.h"
#include "KvMdReplaySweep.h"
#include "KvMdReplaySweepCodecs.h"
#include "KvMdSerializer.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyValidationReport.h"
#include "KvMdTopologyValidator.h"

namespace {

KvMdReplayBodyRefiner& refinerOperator(KvReplay::Operator& op) {
  auto* cast = dynamic_cast<KvMdReplayBodyRefiner*>(&op);
  if (!cast) throw KvError(eWrongObjectType, "Replay operator of another class");
  return *cast;
}
const KvMdReplayBodyRefiner& refinerOperator(const KvReplay::Operator& op) {
  return refinerOperator(const_cast<KvReplay::Operator&>(op));
}

// Link slots filled when reading finishes; the array must not move until then.
class DelayedTopos {
 public:
  void read(KvJsonData::Reader& reader, int32_t count, bool allowNull = true) {
    slots_.assign(size_t(count), nullptr);
    KvMdDeserializer references(reader);
    for (int32_t i = 0; i < count; ++i)
      reader.readLink(references.readReference(nullptr), &slots_[size_t(i)], kvmdLinkTopology,
                      allowNull);
  }
  KvArray<KvMdTopology*> resolved() const {
    KvArray<KvMdTopology*> out;
    for (const void* slot : slots_)
      out.pushBack(static_cast<KvMdTopology*>(const_cast<void*>(slot)));
    return out;
  }

 private:
  std::vector<const void*> slots_;
};

KvReplay::Operator* createBodyRefiner() { return new KvMdReplayBodyRefiner; }

KvJsonData::JNode* writeBodyRefinerInput(const KvReplay::Operator& base, KvJsonData::JFile& file) {
  const KvMdReplayBodyRefiner& op = refinerOperator(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvMdSerializer out(w);
  w.addNumber("analyzeTol", op.analyzeTol);
  if (op.dontRefine)
    w.addBool("dontRefine", true);
  else
    w.addNumber("refineTol", op.refineTol);
  if (op.dontCareTol != -1.0) w.addNumber("dontCareTol", op.dontCareTol);
  if (op.maxTol != -1.0) w.addNumber("maxTol", op.maxTol);
  w.addArray("topos");
  for (const KvMdTopology* element : op.inputTopos)
    out.writeTopologyReference(nullptr, element);
  w.exitNode();
  if (!op.inputBody()) throw KvError(eInvalidInput, "no input body");
  out.writeBody("body", *op.inputBody());
  w.finishWriting();
  return node;
}

KvJsonData::JNode* writeBodyRefinerOutput(const KvReplay::Operator& base, KvJsonData::JFile& file,
                                          bool) {
  const KvMdReplayBodyRefiner& op = refinerOperator(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvMdSerializer out(w);
  w.addArray("failedTopos");
  for (const KvMdTopology* element : op.failedTopos)
    out.writeTopologyReference(nullptr, element);
  w.exitNode();
  w.addArray("topos");
  for (int32_t i = 0; i < op.outputTopos.length(); ++i) {
    w.addObject(nullptr, true);
    out.writeTopologyReference("topo", op.outputTopos[i]);
    w.addNumber("tol", i < op.tolerances.length() ? op.tolerances[i] : -1.0);
    w.exitNode();
  }
  w.exitNode();
  if (!op.outputBody()) throw KvError(eInvalidInput, "no output body");
  out.writeBody("body", *op.outputBody());
  w.finishWriting();
  return node;
}

void readBodyRefinerInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  KvMdReplayBodyRefiner& op = refinerOperator(base);
  KvJsonData::Reader r(input);
  op.analyzeTol = r.getNumber("analyzeTol");
  op.dontRefine = r.getBoolOr("dontRefine", false);
  if (!op.dontRefine) op.refineTol = r.getNumber("refineTol");
  op.dontCareTol = r.getNumberOr("dontCareTol", -1.0);
  op.maxTol = r.getNumberOr("maxTol", -1.0);
  DelayedTopos topos;
  const int32_t count = r.enterArray("topos");
  topos.read(r, count);
  r.exitNode();
  std::unique_ptr<KvMdBody> body = KvMdDeserializer::readBody(r, "body");
  r.finishReading();
  op.setInputBody(body.release(), true);
  op.inputTopos = topos.resolved();
}

void readBodyRefinerOutput(KvReplay::Operator& base, KvJsonData::JNode* output) {
  KvMdReplayBodyRefiner& op = refinerOperator(base);
  KvJsonData::Reader r(output);
  DelayedTopos failed;
  int32_t count = r.enterArray("failedTopos");
  failed.read(r, count);
  r.exitNode();
  std::vector<double> tols;
  count = r.enterArray("topos");
  std::vector<const void*> slots(size_t(count), nullptr);
  KvMdDeserializer references(r);
  for (int32_t i = 0; i < count; ++i) {
    r.enterObject(nullptr);
    r.readLink(references.readReference("topo"), &slots[size_t(i)], kvmdLinkTopology, true);
    tols.push_back(r.getNumber("tol"));
    r.exitNode();
  }
  r.exitNode();
  std::unique_ptr<KvMdBody> body = KvMdDeserializer::readBody(r, "body");
  r.finishReading();
  op.setOutputBody(body.release(), true);
  op.failedTopos = failed.resolved();
  op.outputTopos = KvArray<KvMdTopology*>();
  op.tolerances = KvArray<double>();
  for (int32_t i = 0; i < count; ++i) {
    op.outputTopos.pushBack(static_cast<KvMdTopology*>(const_cast<void*>(slots[size_t(i)])));
    op.tolerances.pushBack(tols[size_t(i)]);
  }
}

KvReplay::Verdict validateBodyRefiner(KvReplay::Operator& base) {
  KvMdReplayBodyRefiner& op = refinerOperator(base);
  KvReplay::Verdict verdict;
  if (!op.outputBody()) {
    // A record without a refined body has nothing to validate: a failure, not a crash.
    verdict.message = KvString(u"no output body");
    return verdict;
  }
  KvMdValidatorOptions options;
  options.setTolerance(KvGeTolerance{op.refineTol, op.refineTol});
  if (op.dontRefine) {
    options.setCheckDistancesMode(0);
    options.setTolerance(KvGeTolerance{op.analyzeTol, op.analyzeTol});
  }
  options.setBodyType(op.outputBody()->bodyType());
  KvMdTopologyValidator validator(op.outputBody(), options);
  verdict.ok = validator.run();
  if (!verdict.ok) verdict.message = kvmdTopologyValidationReport(validator.errors);
  return verdict;
}

// One entry group per edge or vertex: what a viewer draws of it and how.
void writeToposForViewer(KvMdSerializer& out, const KvArray<KvMdTopology*>& topos, bool failed) {
  for (const KvMdTopology* element : topos) {
    if (!element) continue;
    KvReplayDisplayProps props;
    props.visible = true;
    props.opacity = 1.0;
    if (element->type() == kMdEdge) {
      const auto* edge = static_cast<const KvMdEdge*>(element);
      // An edge without curve has nothing to draw; its group is left out whole.
      if (!edge->curve3d) continue;
      out.writeCurve3d(nullptr, *edge->curve3d);
      out.writeInterval(nullptr, edge->domain);
      props.width = 5.0;
      const double ok[3] = {0.0, 0.8, 0.0}, bad[3] = {0.8, 0.0, 0.0};
      for (int32_t k = 0; k < 3; ++k)
        props.color[k] = failed ? bad[k] : ok[k];
      out.writeDisplayProps(nullptr, props, true);
    } else if (element->type() == kMdVertex) {
      const auto* vertex = static_cast<const KvMdVertex*>(element);
      out.writePoints3d(nullptr, KvArray<KvGePoint3d>{vertex->point});
      props.width = 10.0;
      const double ok[3] = {0.2, 1.0, 0.2}, bad[3] = {1.0, 0.2, 0.2};
      for (int32_t k = 0; k < 3; ++k)
        props.color[k] = failed ? bad[k] : ok[k];
      out.writeDisplayProps(nullptr, props, true);
    }
  }
}

KvJsonData::JNode* writeBodyRefinerExtras(const KvMdReplayBodyRefiner&, KvJsonData::JFile& file,
                                          KvJsonData::JNode* node, bool output) {
  if (!node) return node;
  KvJsonData::Writer w(file);
  if (!output) {
    // Right after the body, or first when there is none.
    KvJsonData::JProperty* body = nullptr;
    for (KvJsonData::JProperty* p = node->first(); p; p = node->after(p))
      if (p->name() && std::string(p->name()) == "body") body = p;
    KvJsonData::JProperty* position = body ? node->after(body) : node->first();
    w.resetTo(node, position);
    KvReplayDisplayProps props;
    props.visible = false;
    KvMdSerializer(w).writeDisplayProps("_bodyprops", props, true);
    w.finishWriting();
    return node;
  }
  // The output as the node holds it, so that the lists match what was written.
  KvMdReplayBodyRefiner readBack;
  readBodyRefinerOutput(readBack, node);
  KvArray<KvMdTopology*> ok;
  for (KvMdTopology* element : readBack.outputTopos)
    if (!readBack.failedTopos.contains(element)) ok.pushBack(element);
  w.resetTo(node);
  KvMdSerializer out(w);
  w.addArray("_oktopos");
  writeToposForViewer(out, ok, false);
  w.exitNode();
  w.addArray("_failtopos");
  writeToposForViewer(out, readBack.failedTopos, true);
  w.exitNode();
  w.finishWriting();
  return node;
}

// --- "IntersectionGraph" and its pair form "IntersectTopoPair".

KvMdReplay2IntersectionGraph& graphOperator(KvReplay::Operator& op) {
  auto* cast = dynamic_cast<KvMdReplay2IntersectionGraph*>(&op);
  if (!cast) throw KvError(eWrongObjectType, "Replay operator of another class");
  return *cast;
}
const KvMdReplay2IntersectionGraph& graphOperator(const KvReplay::Operator& op) {
  return graphOperator(const_cast<KvReplay::Operator&>(op));
}

KvReplay::Operator* createIntersectionGraph() { return new KvMdReplay2IntersectionGraph; }

void writeToposArray(KvMdSerializer& out, KvJsonData::Writer& w, const char* key,
                     const KvArray<KvMdTopology*>& topos) {
  // [label, link] pairs, as every topology reference of a record, where a bare link would do:
  // the label tells a reader of the file which element is meant, and readers take either form.
  w.addArray(key);
  for (const KvMdTopology* element : topos)
    out.writeTopologyReference(nullptr, element);
  w.exitNode();
}

KvJsonData::JNode* writeGraphInput(const KvReplay::Operator& base, KvJsonData::JFile& file) {
  const KvMdReplay2IntersectionGraph& op = graphOperator(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvMdSerializer out(w);
  w.addNumber("tolerance3d", op.tolerance.equalPoint);
  // Without it a replay would build with the default equal-vector value, not the recorded one.
  w.addNumber("vectorTolerance", op.tolerance.equalVector);
  writeToposArray(out, w, "topos1", op.topos1);
  writeToposArray(out, w, "topos2", op.topos2);
  if (!op.comment.isEmpty()) w.addString("comment", op.comment);
  if (op.body(0)) out.writeBody("body1", *op.body(0));
  if (op.body(1)) out.writeBody("body2", *op.body(1));
  if (op.inherited())
    KvMdIntersectionGraphSerializer(w).writeIntersectionGraph("inherited", *op.inherited());
  w.finishWriting();
  auto table = std::make_shared<KvJsonData::LinkTable>();
  table->takeFromWriter(w);
  op.writerTable = std::move(table);
  return node;
}

KvJsonData::JNode* writeGraphOutput(const KvReplay::Operator& base, KvJsonData::JFile& file,
                                    bool) {
  const KvMdReplay2IntersectionGraph& op = graphOperator(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  if (op.writerTable) op.writerTable->giveToWriter(w);
  if (op.graph()) KvMdIntersectionGraphSerializer(w).writeIntersectionGraph("graph", *op.graph());
  w.finishWriting();
  return node;
}

void readGraphInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  KvMdReplay2IntersectionGraph& op = graphOperator(base);
  KvJsonData::Reader r(input);
  KvGeTolerance tolerance;
  tolerance.equalPoint = r.getNumber("tolerance3d");
  tolerance.equalVector = r.getNumberOr("vectorTolerance", 1e-10);
  DelayedTopos topos[2];
  const char* const keys[2] = {"topos1", "topos2"};
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t count = r.enterArray(keys[side]);
    topos[side].read(r, count, false);
    r.exitNode();
  }
  KvString comment;
  if (r.peekValue("comment", KvJsonData::kString)) comment = r.getString("comment");
  std::unique_ptr<KvMdBody> bodies[2];
  const char* const bodyKeys[2] = {"body1", "body2"};
  for (int32_t side = 0; side < 2; ++side)
    if (r.peekValue(bodyKeys[side], KvJsonData::kNone))
      bodies[side] = KvMdDeserializer::readBody(r, bodyKeys[side]);
  std::unique_ptr<KvMdIntersectionGraph> inherited;
  if (r.peekValue("inherited", KvJsonData::kObject))
    inherited = KvMdIntersectionGraphDeserializer::readIntersectionGraph(r, "inherited");
  r.finishReading();
  op.tolerance = tolerance;
  op.topos1 = topos[0].resolved();
  op.topos2 = topos[1].resolved();
  if (!comment.isEmpty()) op.comment = comment;
  for (int32_t side = 0; side < 2; ++side)
    if (bodies[side]) op.setBody(side, bodies[side].release(), true);
  if (inherited) op.setInherited(inherited.release(), true);
  auto table = std::make_shared<KvJsonData::LinkTable>();
  table->takeFromReader(r);
  op.readerTable = std::move(table);
}

void readGraphOutput(KvReplay::Operator& base, KvJsonData::JNode* output) {
  KvMdReplay2IntersectionGraph& op = graphOperator(base);
  KvJsonData::Reader r(output);
  if (op.readerTable) op.readerTable->giveToReader(r);
  std::unique_ptr<KvMdIntersectionGraph> graph =
      KvMdIntersectionGraphDeserializer::readIntersectionGraph(r, "graph");
  r.finishReading();
  op.setGraph(std::move(graph));
}

KvReplay::Verdict validateIntersectionGraph(KvReplay::Operator& base) {
  KvMdReplay2IntersectionGraph& op = graphOperator(base);
  KvReplay::Verdict verdict;
  if (!op.graph()) {
    // A record without a built graph has nothing to validate: a failure, not a crash.
    verdict.message = KvString(u"no output graph");
    return verdict;
  }
  KvMdGraphValidatorOptions options;
  // The point vicinity check runs with the linearised check at points.
  options.setTol3d(op.tolerance)
      .setStopAtFirstError(false)
      .setTopoVsTopoMode(op.inherited() != nullptr)
      .setLinearizedCheckAtPoints(true);
  KvMdIntersectionGraphValidator validator(options);
  validator.setGraph(op.graph(), op.topos1, op.topos2);
  verdict.ok = validator.run();
  if (!verdict.ok) verdict.message = kvmdGraphValidationReport(validator.errors());
  return verdict;
}

KvReplayDisplayProps graphBodyProps(int32_t side) {
  KvReplayDisplayProps props;
  props.visible = true;
  props.opacity = 0.3;
  props.width = 2.0;
  const double colors[2][3] = {{0.5, 0.7, 0.5}, {0.5, 0.5, 0.7}};
  for (int32_t k = 0; k < 3; ++k)
    props.color[k] = colors[side][k];
  return props;
}

KvJsonData::JNode* writeGraphExtras(const KvMdReplay2IntersectionGraph& op,
                                    KvJsonData::JFile& file, KvJsonData::JNode* node,
                                    bool output) {
  if (!node) return node;
  // What the node holds, read back, so that the picture shows what was written.
  KvMdReplay2IntersectionGraph back;
  if (output) {
    back.readerTable = op.readerTable ? op.readerTable : op.writerTable;
    readGraphOutput(back, node);
  } else {
    readGraphInput(back, node);
  }
  KvJsonData::JNode* extras = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(extras);
  if (output) {
    kvmdWriteGraphPicture(w, back.graph(), nullptr);
  } else {
    KvMdSerializer out(w);
    const char* const keys[2] = {"body1", "body2"};
    for (int32_t side = 0; side < 2; ++side) {
      if (!back.body(side)) continue;
      out.writeBody(keys[side], *back.body(side));
      out.writeDisplayProps(keys[side], graphBodyProps(side), true);
    }
    if (back.inherited()) kvmdWriteGraphPicture(w, back.inherited(), "inherited");
  }
  w.finishWriting();
  return extras;
}

// --- "FaceSplitter".

KvMdReplayFaceSplitter& splitterOperator(KvReplay::Operator& op) {
  auto* cast = dynamic_cast<KvMdReplayFaceSplitter*>(&op);
  if (!cast) throw KvError(eWrongObjectType, "Replay operator of another class");
  return *cast;
}
const KvMdReplayFaceSplitter& splitterOperator(const KvReplay::Operator& op) {
  return splitterOperator(const_cast<KvReplay::Operator&>(op));
}

KvReplay::Operator* createFaceSplitter() { return new KvMdReplayFaceSplitter; }

KvJsonData::JNode* writeSplitterInput(const KvReplay::Operator& base, KvJsonData::JFile& file) {
  const KvMdReplayFaceSplitter& op = splitterOperator(base);
  if (!op.inputBody()) throw KvError(eInvalidInput, "no input body");
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvMdSerializer out(w);
  out.writeBody("body", *op.inputBody());
  out.writeTolerance("tolerance", op.tolerance);
  if (op.outputMayBeSeamless) w.addBool("outputMayBeSeamless", true);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* writeSplitterOutput(const KvReplay::Operator& base, KvJsonData::JFile& file,
                                       bool) {
  const KvMdReplayFaceSplitter& op = splitterOperator(base);
  if (!op.outputBody()) throw KvError(eInvalidInput, "no output body");
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvMdSerializer(w).writeBody("body", *op.outputBody());
  w.finishWriting();
  return node;
}

void readSplitterInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  KvMdReplayFaceSplitter& op = splitterOperator(base);
  KvJsonData::Reader r(input);
  std::unique_ptr<KvMdBody> body = KvMdDeserializer::readBody(r, "body");
  const KvGeTolerance tolerance = KvGeJsonDeserializer(r).readTolerance("tolerance");
  const bool seamless = r.getBoolOr("outputMayBeSeamless", false);
  r.finishReading();
  op.setInputBody(body.release());
  op.tolerance = tolerance;
  op.outputMayBeSeamless = seamless;
}

void readSplitterOutput(KvReplay::Operator& base, KvJsonData::JNode* output) {
  KvMdReplayFaceSplitter& op = splitterOperator(base);
  KvJsonData::Reader r(output);
  std::unique_ptr<KvMdBody> body = KvMdDeserializer::readBody(r, "body");
  r.finishReading();
  op.setOutputBody(body.release());
}

KvReplay::Verdict validateFaceSplitter(KvReplay::Operator& base) {
  return splitterOperator(base).validate();
}

// The face with the splitting edges as free edges of its shell, without the carrier face.
KvJsonData::JNode* writeSplitterExtras(const KvMdReplayFaceSplitter&, KvJsonData::JFile& file,
                                       KvJsonData::JNode* node) {
  if (!node) return node;
  KvMdReplayFaceSplitter back;
  readSplitterInput(back, node);
  KvMdBody* body = back.inputBody();
  const KvArray<KvMdFace*> faces = body->collectFaces();
  if (faces.length() >= 2 && faces[0]->shell) {
    const KvArray<KvMdEdge*> edges = faces[1]->collectEdges();
    kvmdUnlinkTopology(faces[1], kMdUnlinkOwnUp | kMdUnlinkUpToIt);
    // A free edge has no coedge: the carrier's coedges let go of theirs.
    for (KvMdLoop* loop : faces[1]->loops)
      for (KvMdCoedge* coedge : loop->coedges)
        if (coedge) kvmdUnlinkTopology(coedge, kMdUnlinkOwnDown | kMdUnlinkDownToIt);
    KvMdTopologyFactory factory(false);
    factory.attachToBody(body);
    for (KvMdEdge* edge : edges)
      factory.addFreeEdgeToShell(edge, faces[0]->shell);
    factory.releaseStorage();
  }
  return writeSplitterInput(back, file);
}

// Installed with the table: whoever links the codecs gets the viewer's extras too.
[[maybe_unused]] const bool kExtrasInstalled = [] {
  kvmdSetReplayBodyRefinerExtras(&writeBodyRefinerExtras);
  kvmdSetReplayIntersectionGraphExtras(&writeGraphExtras);
  kvmdSetReplayFaceSplitterExtras(&writeSplitterExtras);
  kvmdSetReplaySweepExtras([](const KvMdReplaySweep& op, KvJsonData::JFile& file,
                              KvJsonData::JNode* node) {
    return kvmdWriteReplaySweepExtras(op, file, node);
  });
  return true;
}();

}  // namespace

const KvReplay::OperatorCodec kvMdReplayOperatorCodecs[] = {
    {"BodyRefiner", &createBodyRefiner, &writeBodyRefinerInput, &writeBodyRefinerOutput,
     &readBodyRefinerInput, &readBodyRefinerOutput, nullptr, &validateBodyRefiner, nullptr},
    {"IntersectionGraph", &createIntersectionGraph, &writeGraphInput, &writeGraphOutput,
     &readGraphInput, &readGraphOutput, nullptr, &validateIntersectionGraph, nullptr},
    {"FaceSplitter", &createFaceSplitter, &writeSplitterInput, &writeSplitterOutput,
     &readSplitterInput, &readSplitterOutput, nullptr, &validateFaceSplitter, nullptr},
    // The operator runs, validates and compares itself.
    {"Boolean", &kvmdCreateReplayBoolean, &kvmdWriteReplayBooleanInput,
     &kvmdWriteReplayBooleanOutput, &kvmdReadReplayBooleanInput, &kvmdReadReplayBooleanOutput,
     nullptr, nullptr, nullptr},
    // The bodies made from contours, the sculpt and the B-rep builder run, validate and compare
    // themselves; the builder's input is the common builder operator's own.
    {"Sweep", &kvmdCreateReplaySweep, &kvmdWriteReplaySweepInput, &kvmdWriteReplaySweepOutput,
     &kvmdReadReplaySweepInput, &kvmdReadReplaySweepOutput, nullptr, nullptr, nullptr},
    {"Extrusion", &kvmdCreateReplayExtrusion, &kvmdWriteReplayExtrusionInput,
     &kvmdWriteReplayProfileOutput, &kvmdReadReplayExtrusionInput, &kvmdReadReplayProfileOutput,
     nullptr, nullptr, nullptr},
    {"Revolution", &kvmdCreateReplayRevolution, &kvmdWriteReplayRevolutionInput,
     &kvmdWriteReplayProfileOutput, &kvmdReadReplayRevolutionInput, &kvmdReadReplayProfileOutput,
     nullptr, nullptr, nullptr},
    {"Sculpt", &kvmdCreateReplaySculpt, &kvmdWriteReplaySculptInput, &kvmdWriteReplaySculptOutput,
     &kvmdReadReplaySculptInput, &kvmdReadReplaySculptOutput, nullptr, nullptr, nullptr},
    {"MdBrepBuilder", &kvmdCreateReplayBrepBuilder, nullptr, &kvmdWriteReplayBrepBuilderOutput,
     nullptr, nullptr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};
