// "RegionIndicator" in replay documents.
#include <cstdint>
#include <memory>

#include "KvGeJsonSerializer.h"
#include "KvGeRegion.h"
#include "KvGeReplayCodecs.h"
#include "KvGeReplayRegionIndicator.h"
#include "KvJsonData.h"

const KvJsonEnumName kvGeReplayContainmentNames[] = {
    {KvGeReplayRegionIndicator::kInside, "inside"},
    {KvGeReplayRegionIndicator::kOutside, "outside"},
    {KvGeReplayRegionIndicator::kOnBoundary, "onBoundary"},
    {0, nullptr},
};

namespace {

// The classification an output record holds; a text outside the table gives the reader's
// not-found value, which equals no classification.
uint32_t containmentOf(KvJsonData::JNode* output) {
  KvJsonData::Reader r(output);
  return r.getEnum("result", kvGeReplayContainmentNames);
}

}  // namespace

KvReplay::Operator* KvGeRegionIndicatorCodec::create() { return new KvGeReplayRegionIndicator; }

KvJsonData::JNode* KvGeRegionIndicatorCodec::writeInput(const KvReplay::Operator& base,
                                                        KvJsonData::JFile& file) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayRegionIndicator>(base);
  // A record of no region would dereference null; refusing it is swallowed by the recorder.
  if (!op.region) throw KvError(eInvalidInput, "RegionIndicator without a region");
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  KvGeJsonSerializer out(w);
  out.writeTolerance("tolerance3d", op.tolerance3d);
  w.addNumber("tolerance2d", op.tolerance2d);
  out.writeRegion("region", *op.region);
  out.writePoint2d("point", op.point);
  w.addBool("nonOriented", op.nonOriented);
  w.finishWriting();
  return node;
}

KvJsonData::JNode* KvGeRegionIndicatorCodec::writeOutput(const KvReplay::Operator& base,
                                                         KvJsonData::JFile& file, bool) {
  const auto& op = kvGeReplayOperatorAs<KvGeReplayRegionIndicator>(base);
  KvJsonData::JNode* node = file.newObjectNode();
  KvJsonData::Writer w(file);
  w.resetTo(node);
  w.addEnum("result", op.result, kvGeReplayContainmentNames);
  w.finishWriting();
  return node;
}

void KvGeRegionIndicatorCodec::readInput(KvReplay::Operator& base, KvJsonData::JNode* input) {
  auto& op = kvGeReplayOperatorAs<KvGeReplayRegionIndicator>(base);
  KvJsonData::Reader r(input);
  KvGeJsonDeserializer in(r);
  in.readTolerance("tolerance3d", op.tolerance3d);
  op.tolerance2d = r.getNumber("tolerance2d");
  // Owned before it is filled, so a region that fails halfway is not lost.
  auto* region = new KvGeRegion;
  op.adoptRegion(region);
  in.readRegion("region", *region);
  in.readPoint2d("point", op.point);
  op.nonOriented = r.getBool("nonOriented");
  r.finishReading();
}

KvReplay::Verdict KvGeRegionIndicatorCodec::compareOutput(const KvReplay::Operator& base,
                                                          KvJsonData::JNode* first,
                                                          KvJsonData::JNode* second) {
  if (!second) return base.compareOutputWithTolerance(first, second, 1e-10);
  kvGeReplayOperatorAs<KvGeReplayRegionIndicator>(base);
  // Comparing is const for every operator, so the first classification is not stored in result.
  if (containmentOf(first) == containmentOf(second)) return {true, KvString()};
  return {false, KvString(u"Different containment result")};
}
