#include "KvMdReplayBooleanCodec.h"

#include <memory>

#include "KvError.h"
#include "KvGeJsonSerializer.h"
#include "KvJsonData.h"
#include "KvMdBoolean.h"
#include "KvMdDeserializer.h"
#include "KvMdReplayBoolean.h"
#include "KvMdSerializer.h"
#include "KvMdTopology.h"

namespace {

constexpr KvJsonEnumName kBooleanTypes[] = {
    {2, "intersection"}, {0, "union"}, {1, "subtraction"}, {0, nullptr}};
constexpr KvJsonEnumName kBooleanRunModes[] = {{0, "onSolid"},         {1, "onRegion"},
                                               {2, "onSheet"},         {3, "splitBody"},
                                               {4, "onSheetAndSolid"}, {0, nullptr}};

KvMdReplayBoolean& booleanOperator(KvReplay::Operator& op) {
  auto* cast = dynamic_cast<KvMdReplayBoolean*>(&op);
  if (!cast) throw KvError(eWrongObjectType, "Replay operator of another class");
  return *cast;
}
const KvMdReplayBoolean& booleanOperator(const KvReplay::Operator& op) {
  return booleanOperator(const_cast<KvReplay::Operator&>(op));
}

// The body under the name, or null when the node has none: a boolean recorded without one of its
// bodies leaves that key out, and replays to the boolean's own null-input code.
std::unique_ptr<KvMdBody> readOptionalBody(KvJsonData::Reader& r, const char* name) {
  if (!r.peekValue(name, 0)) return nullptr;
  return KvMdDeserializer::readBody(r, name);
}

template <class Options>
std::unique_ptr<Options> readOptionalOptions(KvJsonData::Reader& r, const char* name,
                                             void (KvMdDeserializer::*read)(Options&,
                                                                            const char*)) {
  if (!r.peekValue(name, KvJsonData::kObject)) return nullptr;
  auto options = std::make_unique<Options>();
  KvMdDeserializer in(r);
  (in.*read)(*options, name);
  return options;
}

void readShortForm(KvJsonData::Reader& r, KvMdReplayBoolean& op) {
  if (r.peekValue("type", KvJsonData::kString)) op.type = int32_t(r.getEnum("type", kBooleanTypes));
  if (r.peekValue("runMode", KvJsonData::kString))
    op.runMode = int32_t(r.getEnum("runMode", kBooleanRunModes));
  else
    op.runMode = r.getIntOr("runMode", 0);
  op.tolerance = KvGeJsonDeserializer(r).readTolerance("tolerance");
  op.bimMode = r.getBoolOr("bimMode", false);
  op.allowIncompleteSolids = r.getBoolOr("allowIncompleteSolids", false);

  KvMdReplayBooleanAux::ShortForm form;
  form.mergeSameGeometries = r.getBoolOr("mergeSameGeometries", true);
  form.breakPeriodicFaces = r.getBoolOr("breakPeriodicFaces", false);
  form.removeAllSeamEdges = r.getBoolOr("removeAllSeamEdges", false);
  form.removeAddedSeamEdges = r.getBoolOr("removeAddedSeamEdges", false);
  form.splitNonManifoldEdges = r.getBoolOr("splitNonManifoldEdges", false);
  form.validateInput[0] = r.getBoolOr("validateInputBody1", true);
  form.validateInput[1] = r.getBoolOr("validateInputBody2", true);
  form.validateOutput = r.getBoolOr("validateOutputBody", true);
  form.validateGraph = r.getBoolOr("validateIntersectionGraph", true);
  form.validateSubdivided = r.getBoolOr("validateSubdividedBody", true);
  form.healInput[0] = r.getBoolOr("healInputBody1", true);
  form.healInput[1] = r.getBoolOr("healInputBody2", true);
  form.healImportedInput[0] = r.getBoolOr("healImportedInputBody1", false);
  form.healImportedInput[1] = r.getBoolOr("healImportedInputBody2", false);
  form.markCreatedSeamEdges[0] = r.getBoolOr("markCreatedSeamEdges1", false);
  form.markCreatedSeamEdges[1] = r.getBoolOr("markCreatedSeamEdges2", false);
  const auto readValidator = &KvMdDeserializer::readValidatorOptions;
  form.inputOptions[0] = readOptionalOptions(r, "inputBody1ValidationOptions", readValidator);
  form.inputOptions[1] = readOptionalOptions(r, "inputBody2ValidationOptions", readValidator);
  form.outputOptions = readOptionalOptions(r, "outputBodyValidationOptions", readValidator);
  form.subdividedOptions = readOptionalOptions(r, "subdividedBodyValidationOptions", readValidator);
  form.graphOptions = readOptionalOptions(r, "intersectionGraphValidationOptions",
                                          &KvMdDeserializer::readGraphValidatorOptions);
  form.reverseInput[0] = r.getBoolOr("reverseInputBody1", false);
  form.reverseInput[1] = r.getBoolOr("reverseInputBody2", false);
  // Read for completeness of the form; the settings take nothing from them.
  if (form.healImportedInput[0]) (void)r.getBoolOr("internalValidationBodyProcessor1", true);
  if (form.healImportedInput[1]) (void)r.getBoolOr("internalValidationBodyProcessor2", true);
  op.applyShortForm(form);
}

}  // namespace

KvReplay::Operator* kvmdCreateReplayBoolean() { return new KvMdReplayBoolean; }

KvJsonData::JNode* kvmdWriteReplayBooleanInput(const KvReplay::Operator& base,
                                               KvJsonData::JFile& file) {
  const KvMdReplayBoolean& op = booleanOperator(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvMdSerializer out(w);
  out.writeBooleanSettings("settings", op.settings);
  if (op.arxMerge) w.addBool("arxMerge", true);
  if (op.inputBody(0)) out.writeBody("body1", *op.inputBody(0));
  if (op.inputBody(1)) out.writeBody("body2", *op.inputBody(1));
  w.finishWriting();
  return node;
}

KvJsonData::JNode* kvmdWriteReplayBooleanOutput(const KvReplay::Operator& base,
                                                KvJsonData::JFile& file, bool) {
  const KvMdReplayBoolean& op = booleanOperator(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvMdSerializer out(w);
  w.addInt("code", op.code);
  w.addString("message", KvMdBoolean::errorText(op.code));
  if (op.code == KvMdBoolean::kSuccess) {
    if (op.resultBody()) out.writeBody("body", *op.resultBody());
    out.writeTolerance("tolerance", op.outputTolerance);
  }
  w.finishWriting();
  return node;
}

void kvmdReadReplayBooleanInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  KvMdReplayBoolean& op = booleanOperator(base);
  KvJsonData::Reader r(input);
  if (r.peekValue("settings", KvJsonData::kObject)) {
    KvMdBooleanSettings settings;
    KvMdDeserializer(r).readBooleanSettings(settings, "settings");
    op.settings = settings;
    op.arxMerge = r.getBoolOr("arxMerge", false);
  } else {
    readShortForm(r, op);
  }
  std::unique_ptr<KvMdBody> body1 = readOptionalBody(r, "body1");
  std::unique_ptr<KvMdBody> body2 = readOptionalBody(r, "body2");
  r.finishReading();
  op.setInputBody(0, body1.release(), true);
  op.setInputBody(1, body2.release(), true);
}

void kvmdReadReplayBooleanOutput(KvReplay::Operator& base, KvJsonData::JNode* output) {
  KvMdReplayBoolean& op = booleanOperator(base);
  KvJsonData::Reader r(output);
  const int32_t code = r.getInt("code");
  std::unique_ptr<KvMdBody> body;
  KvGeTolerance tolerance = op.tolerance;
  if (code == KvMdBoolean::kSuccess) {
    body = readOptionalBody(r, "body");
    tolerance = KvGeJsonDeserializer(r).readTolerance("tolerance");
  }
  r.finishReading();
  op.code = code;
  op.outputTolerance = tolerance;
  op.setResultBody(body.release(), true);
  op.hasOutput = true;
}
