// libFuzzer target for the readers of the "Sweep", "Sculpt" and "MdBrepBuilder" replay records.
// The bytes pick a record written by the program (a sweep input with every option away from its
// default and an output with a body and an isoline; a sculpt input of two boxes and an output
// with its result; a builder input of one square face and an output with its body) and damage
// it: numbers, texts, booleans, links, arrays and objects put in place of any property,
// properties removed or added. Reading fails only with the errors of the readers; an operator
// read is validated and written again. The run must end without a crash, a leak or a hang.
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "KvBrepBuilderBase.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvGeReplayHooks.h"
#include "KvJsonData.h"
#include "KvMdBrepModelerModule.h"
#include "KvMdCheckingServices.h"
#include "KvMdReplayBB.h"
#include "KvMdReplayCodecs.h"
#include "KvMdReplaySculpt.h"
#include "KvMdReplaySweep.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvRxRuntime.h"
#include "MdBrepBuilder.h"

namespace kvmdsweepfamilyreaderfuzz {

constexpr const KvChar* kSweepFuzzTexts[] = {u"RMF",   u"RefVec", u"RefSurf", u"LineSeg3d",
                                             u"Plane", u"",       u"body",    u"Circle3d"};

class SweepFuzzBytes {
 public:
  SweepFuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool more() const { return at_ < size_; }
  double number() {
    static constexpr double kOdd[] = {0.0,  1.0, 2.0,   -1.0, 3.0,  4.0,  7.0, 0.5,
                                      -3.0, 2e9, 1e300, 1e-6, 25.0, -1e9, 5.0, 1e-12};
    return kOdd[byte() % std::size(kOdd)];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void sweepFuzzProperties(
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

void sweepFuzzValue(SweepFuzzBytes& in, KvJsonData::JFile& file, KvJsonData::JValue& value,
                    std::vector<KvJsonData::JNode*>& nodes, int depth) {
  const uint8_t pick = in.byte();
  switch (depth <= 0 ? pick % 4 : pick % 6) {
    case 0:
      value.setNumber(in.number());
      break;
    case 1:
      value.setString(file, kSweepFuzzTexts[in.byte() % std::size(kSweepFuzzTexts)]);
      break;
    case 2:
      value.setBool(pick & 16);
      break;
    case 3:
      value.setLink(nodes.empty() || (pick & 32) ? nullptr : nodes[in.byte() % nodes.size()]);
      break;
    case 4: {
      KvJsonData::JNode* array = file.newArrayNode();
      value.setArray(array);
      nodes.push_back(array);
      for (int n = in.byte() % 4; n > 0 && in.more(); --n)
        sweepFuzzValue(in, file, array->insertBefore(file, nullptr, nullptr), nodes, depth - 1);
      break;
    }
    default:
      value.setObject(file.newObjectNode());
      nodes.push_back(value.node());
  }
}

void sweepFuzzDamage(SweepFuzzBytes& in, KvJsonData::JFile& file, KvJsonData::JNode* root) {
  for (int round = in.byte() % 6 + 1; round > 0 && in.more(); --round) {
    std::vector<KvJsonData::JNode*> nodes;
    std::vector<std::pair<KvJsonData::JNode*, KvJsonData::JProperty*>> properties;
    sweepFuzzProperties(root, nodes, properties);
    if (properties.empty()) return;
    const size_t at = (size_t(in.byte()) << 8 | in.byte()) % properties.size();
    auto [owner, property] = properties[at];
    const uint8_t action = in.byte() % 4;
    if (action == 0)
      owner->unlink(property);
    else if (action == 1)
      sweepFuzzValue(in, file, owner->insertBefore(file, property->name(), property), nodes, 1);
    else
      sweepFuzzValue(in, file, property->value(), nodes, 1);
  }
}

// The unit square of the XY plane, its lines owned by the caller.
std::vector<std::unique_ptr<KvGeCurve3d>> sweepFuzzSquare() {
  const KvGePoint3d p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  std::vector<std::unique_ptr<KvGeCurve3d>> lines;
  for (int i = 0; i < 4; ++i)
    lines.push_back(std::make_unique<KvGeLineSeg3d>(p[i], p[(i + 1) % 4]));
  return lines;
}

struct SweepFuzzRecord {
  std::unique_ptr<KvReplay::Operator> op;
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
  std::unique_ptr<KvGeSurface> surface;
};

void sweepFuzzSweep(SweepFuzzRecord& record) {
  record.curves = sweepFuzzSquare();
  record.surface = std::make_unique<KvGePlane>();
  KvArray<KvArray<KvGeCurve3d*>> contours;
  KvArray<KvGeCurve3d*> square;
  for (const auto& line : record.curves)
    square.pushBack(line.get());
  contours.pushBack(square);
  KvArray<KvGeCurve3d*> path;
  path.pushBack(record.curves[1].get());
  KvMdSweepSettings settings;
  settings.createSolid = false;
  settings.isRuledSurface = true;
  settings.startScaling = 2.0;
  settings.endTwist = 0.5;
  settings.maxJointTol = 0.1;
  settings.setOriginPath(KvGePoint3d{1, 0, 0});
  settings.interpolation.kind = kMdSweepRefSurf;
  settings.interpolation.refSurface = record.surface.get();
  auto* op = KvMdReplaySweep::create(*record.surface, contours, path, settings, 2, 3);
  op->setOutput(kvmdtest::makeBox(1, 1, 1).release(), true, 0);
  KvArray<KvGeCurve3d*> isolines;
  isolines.pushBack(new KvGeLineSeg3d(KvGePoint3d{0, 0, 0}, KvGePoint3d{0, 0, 1}));
  op->setIsolines(isolines);
  record.op.reset(op);
}

void sweepFuzzSculpt(SweepFuzzRecord& record) {
  auto op = std::make_unique<KvMdReplaySculpt>();
  KvArray<KvMdBody*> bodies;
  bodies.pushBack(kvmdtest::makeBox(1, 2, 3).release());
  bodies.pushBack(kvmdtest::makeBox(2, 1, 1).release());
  op->setBodies(bodies, true);
  op->dbMode = true;
  op->total = 2;
  op->setOutput(kvmdtest::makeBox(2, 2, 3).release(), true, 0, 3);
  record.op = std::move(op);
}

void sweepFuzzBuilder(SweepFuzzRecord& record) {
  record.curves = sweepFuzzSquare();
  record.surface = std::make_unique<KvGePlane>();
  MdBrepBuilder builder(2, nullptr);
  const KvBrepBuilderId complex = builder.addComplex();
  const KvBrepBuilderId shell = builder.addShell(complex);
  const KvBrepBuilderId face = builder.addFace(record.surface.get(), false, shell);
  const KvBrepBuilderId loop = builder.addLoop(face);
  for (const auto& line : record.curves)
    builder.addCoedge(loop, builder.addEdge(line.get()), false, nullptr);
  builder.endLoop(loop);
  builder.endFace(face);
  builder.endShell(shell);
  builder.endComplex(complex);
  std::unique_ptr<KvMdReplayBB> op(KvMdReplayBB::create(builder, KvGeTolerance{}));
  op->setOutput(kvmdtest::makeBox(1, 1, 1).release(), 0);
  record.op = std::move(op);
}

void sweepFuzzStartOnce() {
  static const bool started = [] {
    static KvFakeSystemServices services;
    kvrxStartRuntime(&services);
    kvmdLoadBrepModelerModule();
    kvmdInstallCheckingServices();
    return true;
  }();
  (void)started;
}

}  // namespace kvmdsweepfamilyreaderfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kvmdsweepfamilyreaderfuzz;
  sweepFuzzStartOnce();
  SweepFuzzBytes in(data, size);
  const uint8_t form = in.byte() % 3;
  const char* const names[3] = {"Sweep", "Sculpt", "MdBrepBuilder"};
  const KvReplay::OperatorCodec* codec = KvReplay::findCodec(kvMdReplayOperatorCodecs, names[form]);
  if (!codec) __builtin_trap();
  SweepFuzzRecord record;
  if (form == 0)
    sweepFuzzSweep(record);
  else if (form == 1)
    sweepFuzzSculpt(record);
  else
    sweepFuzzBuilder(record);

  KvJsonData::JFile file;
  // The builder's input is its own operator's, not the codec's.
  KvJsonData::JNode* input =
      form == 2 ? record.op->writeInput(file) : codec->writeInput(*record.op, file);
  KvJsonData::JNode* output = codec->writeOutput(*record.op, file, false);
  if (input) sweepFuzzDamage(in, file, input);
  if (output) sweepFuzzDamage(in, file, output);

  std::unique_ptr<KvReplay::Operator> made(codec->create());
  try {
    if (input && form == 2)
      made->readInput(input);
    else if (input)
      codec->readInput(*made, input);
    if (output && codec->readOutput) codec->readOutput(*made, output);
  } catch (const KvError&) {
    // Reader errors, and the errors of bodies that do not read back whole, are answers.
    return 0;
  }
  (void)made->validate();
  KvJsonData::JFile again;
  if (form == 2)
    made->writeInput(again);
  else
    codec->writeInput(*made, again);
  codec->writeOutput(*made, again, false);
  return 0;
}
