#include "KvMdReplayCodecs.h"

#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvJsonData.h"
#include "KvMdDeserializer.h"
#include "KvMdJsonFormat.h"
#include "KvMdOptionRecords.h"
#include "KvMdReplayBodyRefiner.h"
#include "KvMdSerializer.h"
#include "KvMdTopology.h"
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
  void read(KvJsonData::Reader& reader, int32_t count) {
    slots_.assign(size_t(count), nullptr);
    KvMdDeserializer references(reader);
    for (int32_t i = 0; i < count; ++i)
      reader.readLink(references.readReference(nullptr), &slots_[size_t(i)], kvmdLinkTopology,
                      true);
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

// Installed with the table: whoever links the codecs gets the viewer's extras too.
[[maybe_unused]] const bool kExtrasInstalled = [] {
  kvmdSetReplayBodyRefinerExtras(&writeBodyRefinerExtras);
  return true;
}();

}  // namespace

const KvReplay::OperatorCodec kvMdReplayOperatorCodecs[] = {
    {"BodyRefiner", &createBodyRefiner, &writeBodyRefinerInput, &writeBodyRefinerOutput,
     &readBodyRefinerInput, &readBodyRefinerOutput, nullptr, &validateBodyRefiner, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};
