// libFuzzer target for the reader of the "Boolean" replay operator. The bytes either damage a
// written record (the full input with two boxes, the short input with every switch, an output
// with a body and one with an error code: numbers, texts, booleans, links, arrays and objects
// put in place of any property, properties removed or added) or steer the making of a tree of
// their own from the operator's keys. Reading fails only with the errors of the readers; an
// operator read is validated and written again. The run must end without a crash, a leak or a
// hang.
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeReplayHooks.h"
#include "KvJsonData.h"
#include "KvMdBrepModelerModule.h"
#include "KvMdReplayBoolean.h"
#include "KvMdReplayCodecs.h"
#include "KvMdSerializer.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvRxRuntime.h"
#include "KvString.h"

namespace kvmdbooleanreaderfuzz {

constexpr const char* kBooleanFuzzKeys[] = {"settings",
                                            "arxMerge",
                                            "body1",
                                            "body2",
                                            "type",
                                            "runMode",
                                            "tolerance",
                                            "bimMode",
                                            "allowIncompleteSolids",
                                            "mergeSameGeometries",
                                            "validateInputBody1",
                                            "inputBody1ValidationOptions",
                                            "intersectionGraphValidationOptions",
                                            "healImportedInputBody1",
                                            "internalValidationBodyProcessor1",
                                            "reverseInputBody2",
                                            "code",
                                            "message",
                                            "body",
                                            "mode",
                                            "operation",
                                            "equalPoint",
                                            "equalVector",
                                            "preprocessing1",
                                            "postprocessing",
                                            "options",
                                            "healing",
                                            "validateGraph",
                                            "complexes"};

constexpr const KvChar* kBooleanFuzzTexts[] = {
    u"union", u"subtraction", u"intersection",    u"onSolid", u"splitBody", u"onSheetAndSolid",
    u"xor",   u"refineBody",  u"fixImportedBody", u"",        u"body",      u"Null input body"};

class BooleanFuzzBytes {
 public:
  BooleanFuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool more() const { return at_ < size_; }
  double number() {
    static constexpr double kOdd[] = {0.0,  1.0, 2.0,   -1.0, 3.0,  4.0, 7.0, 0.5,
                                      -3.0, 2e9, 1e300, 1e-6, 25.0, 1e9, 5.0, 38.0};
    return kOdd[byte() % std::size(kOdd)];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void booleanFuzzNodes(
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

void booleanFuzzValue(BooleanFuzzBytes& in, KvJsonData::JFile& file, KvJsonData::JValue& value,
                      std::vector<KvJsonData::JNode*>& nodes, int depth) {
  const uint8_t pick = in.byte();
  switch (depth <= 0 ? pick % 4 : pick % 7) {
    case 0:
      value.setNumber(in.number());
      break;
    case 1:
      value.setString(file, kBooleanFuzzTexts[in.byte() % std::size(kBooleanFuzzTexts)]);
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
        booleanFuzzValue(in, file, array->insertBefore(file, nullptr, nullptr), nodes, depth - 1);
      break;
    }
    default: {
      KvJsonData::JNode* object = file.newObjectNode();
      value.setObject(object);
      nodes.push_back(object);
      for (int n = in.byte() % 6; n > 0 && in.more(); --n) {
        const char* key = kBooleanFuzzKeys[in.byte() % std::size(kBooleanFuzzKeys)];
        booleanFuzzValue(in, file, object->insertBefore(file, key, nullptr), nodes, depth - 1);
      }
    }
  }
}

void booleanFuzzDamage(BooleanFuzzBytes& in, KvJsonData::JFile& file, KvJsonData::JNode* root) {
  for (int round = in.byte() % 8 + 1; round > 0 && in.more(); --round) {
    std::vector<KvJsonData::JNode*> nodes;
    std::vector<std::pair<KvJsonData::JNode*, KvJsonData::JProperty*>> properties;
    booleanFuzzNodes(root, nodes, properties);
    if (properties.empty()) return;
    const size_t at = (size_t(in.byte()) << 8 | in.byte()) % properties.size();
    auto [owner, property] = properties[at];
    const uint8_t action = in.byte() % 4;
    if (action == 0) {
      owner->unlink(property);
    } else if (action == 1) {
      booleanFuzzValue(in, file, owner->insertBefore(file, property->name(), property), nodes, 1);
    } else {
      booleanFuzzValue(in, file, property->value(), nodes, 1);
    }
  }
}

// The short form with every switch the reader knows, set away from its default.
KvJsonData::JNode* booleanFuzzShortForm(KvJsonData::JFile& file, const KvMdBody& body) {
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvMdSerializer out(w);
  w.addString("type", KvString(u"subtraction"));
  w.addString("runMode", KvString(u"splitBody"));
  out.writeTolerance("tolerance", KvGeTolerance{1e-10, 1e-6});
  for (const char* key : {"bimMode", "allowIncompleteSolids", "breakPeriodicFaces",
                          "healImportedInputBody1", "markCreatedSeamEdges2", "reverseInputBody1"})
    w.addBool(key, true);
  for (const char* key : {"mergeSameGeometries", "validateInputBody2", "healInputBody1"})
    w.addBool(key, false);
  out.writeValidatorOptions("inputBody1ValidationOptions", KvMdValidatorOptions());
  out.writeGraphValidatorOptions("intersectionGraphValidationOptions", KvMdGraphValidatorOptions());
  out.writeBody("body1", body);
  w.finishWriting();
  return node;
}

void booleanFuzzStartOnce() {
  static const bool started = [] {
    static KvFakeSystemServices services;
    kvrxStartRuntime(&services);
    kvmdLoadBrepModelerModule();
    return true;
  }();
  (void)started;
}

}  // namespace kvmdbooleanreaderfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvmdbooleanreaderfuzz;
  booleanFuzzStartOnce();
  const KvReplay::OperatorCodec* codec = KvReplay::findCodec(kvMdReplayOperatorCodecs, "Boolean");
  if (!codec) __builtin_trap();
  BooleanFuzzBytes in(data, size);
  KvJsonData::JFile file;
  KvJsonData::JNode* input = nullptr;
  KvJsonData::JNode* output = nullptr;
  const uint8_t form = in.byte() % 4;
  if (form == 3) {
    std::vector<KvJsonData::JNode*> nodes{file.root()};
    for (const char* key : {"input", "output"})
      booleanFuzzValue(in, file, file.root()->insertBefore(file, key, nullptr), nodes, 6);
    KvJsonData::Reader r(file.root());
    input = r.peekValue("input", KvJsonData::kObject) ? r.getObject("input") : nullptr;
    output = r.peekValue("output", KvJsonData::kObject) ? r.getObject("output") : nullptr;
  } else {
    std::unique_ptr<KvMdBody> a = kvmdtest::makeBox(1, 2, 3);
    std::unique_ptr<KvMdBody> b = kvmdtest::makeBox(2, 1, 1);
    KvMdBooleanSettings settings;
    settings.setOperation(form % 3).postprocessing().addOption(
        KvMdBodyProcessorSettings::mergeSameUnderlyingGeometry);
    std::unique_ptr<KvMdReplayBoolean> op =
        KvMdReplayBoolean::create(settings, a.get(), b.get(), nullptr);
    op->code = form == 1 ? 5 : 0;
    op->setResultBody(form == 0 ? kvmdtest::makeBox(1, 1, 1).release() : nullptr, true);
    input = form == 2 ? booleanFuzzShortForm(file, *a) : codec->writeInput(*op, file);
    output = codec->writeOutput(*op, file, false);
    booleanFuzzDamage(in, file, input);
    booleanFuzzDamage(in, file, output);
  }

  std::unique_ptr<KvReplay::Operator> made(codec->create());
  try {
    if (input) codec->readInput(*made, input);
    if (output) codec->readOutput(*made, output);
  } catch (const KvError&) {
    // Reader errors, and the errors of bodies that do not read back whole, are answers.
    return 0;
  }
  (void)made->validate();
  KvJsonData::JFile again;
  codec->writeInput(*made, again);
  codec->writeOutput(*made, again, false);
  return 0;
}
