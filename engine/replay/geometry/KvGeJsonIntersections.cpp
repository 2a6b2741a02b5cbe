#include "KvGeJsonIntersections.h"

#include <memory>
#include <unordered_set>
#include <utility>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeJsonSerializer.h"

namespace {

std::pair<double, double> geJsonPairOf(const KvGeRange& range) {
  return {range.lowerBound, range.upperBound};
}

bool geJsonHas(const KvJsonData::NodeCursor& c, const char* name) {
  return c.find(c.entry(), name) != nullptr;
}

void geJsonReadRangeOr(KvJsonData::NodeCursor& c, const char* name, KvGeRange& range) {
  if (!geJsonHas(c, name)) {
    range = kvgeUnboundedRange;
    return;
  }
  std::pair<double, double> read;
  KvGeJsonDeserializer(c).readRange(name, read);
  range = {read.first, read.second};
}

struct GeJsonSideKeys {
  const char* param;
  const char* params;
  const char* curve;
  const char* range;
  const char* reversed;
};
constexpr GeJsonSideKeys kGeJsonSideKeys[2] = {
    {"param1", "params1", "curve1", "range1", "reversed1"},
    {"param2", "params2", "curve2", "range2", "reversed2"},
};

void geJsonWriteRecord(KvJsonData::NodeCursor& c, const int32_t kinds[2],
                       const KvGeIntersectionRecord& r) {
  KvGeJsonSerializer s(c);
  const KvGePoint2d* params[2] = {&r.param1, &r.param2};
  const KvGeRange* ranges[2] = {&r.range1, &r.range2};
  KvGeCurve2d* const curves[2] = {r.curve1, r.curve2};
  const bool reversedOf[2] = {r.reversed1, r.reversed2};
  const bool surfaces[2] = {kinds[0] == kGeIntersectionSideSurface,
                            kinds[1] == kGeIntersectionSideSurface};
  c.addInt("dim", r.dim);
  if (r.dim == 0) {
    for (int32_t side = 0; side < 2; ++side) {
      const GeJsonSideKeys& k = kGeJsonSideKeys[side];
      if (surfaces[side]) {
        s.writePoint2d(k.params, *params[side]);
      } else {
        c.addNumber(k.param, params[side]->x);
        s.writeRange(k.range, geJsonPairOf(*ranges[side]));
      }
    }
  } else if (r.dim == 1) {
    if (!surfaces[0] && !surfaces[1]) {
      s.writeRange("range1", geJsonPairOf(r.range1));
      s.writeRange("range2", geJsonPairOf(r.range2));
      c.addBool("reversed", r.reversed);
    } else if (surfaces[0] != surfaces[1]) {
      for (int32_t side = 0; side < 2; ++side) {
        const GeJsonSideKeys& k = kGeJsonSideKeys[side];
        if (curves[side]) s.writeCurve2d(k.curve, *curves[side]);
        s.writeRange(k.range, geJsonPairOf(*ranges[side]));
      }
      c.addBool("reversed", r.reversed);
    } else {
      if (r.curve) s.writeCurve3d("curve", *r.curve);
      s.writeRange("range", geJsonPairOf(r.range));
      for (int32_t side = 0; side < 2; ++side) {
        const GeJsonSideKeys& k = kGeJsonSideKeys[side];
        if (curves[side]) s.writeCurve2d(k.curve, *curves[side]);
        s.writeRange(k.range, geJsonPairOf(*ranges[side]));
        c.addBool(k.reversed, reversedOf[side]);
      }
    }
  }
}

// Reads one element into r; the curves it reads are in r as soon as they are read, so that a
// failure later in the element still finds them there.
void geJsonReadRecord(KvJsonData::NodeCursor& c, KvGeIntersectionRecord& r) {
  KvGeJsonDeserializer d(c);
  r.dim = c.getInt("dim");
  if (geJsonHas(c, "curve")) r.curve = d.readCurve3d("curve").release();
  geJsonReadRangeOr(c, "range", r.range);
  r.reversed = c.getBoolOr("reversed", false);
  KvGePoint2d* params[2] = {&r.param1, &r.param2};
  KvGeRange* ranges[2] = {&r.range1, &r.range2};
  KvGeCurve2d** curves[2] = {&r.curve1, &r.curve2};
  bool* reversedOf[2] = {&r.reversed1, &r.reversed2};
  for (int32_t side = 0; side < 2; ++side) {
    const GeJsonSideKeys& k = kGeJsonSideKeys[side];
    if (geJsonHas(c, k.param)) params[side]->x = c.getNumber(k.param);
    if (geJsonHas(c, k.params)) d.readPoint2d(k.params, *params[side]);
    if (geJsonHas(c, k.curve)) *curves[side] = d.readCurve2d(k.curve).release();
    geJsonReadRangeOr(c, k.range, *ranges[side]);
    *reversedOf[side] = c.getBoolOr(k.reversed, false);
  }
}

}  // namespace

void kvgeWriteIntersectionRecords(KvJsonData::NodeCursor& cursor, const char* key,
                                  int32_t kindOfSide1, int32_t kindOfSide2,
                                  const KvArray<KvGeIntersectionRecord>& records) {
  const int32_t kinds[2] = {kindOfSide1, kindOfSide2};
  cursor.addArray(key, false);
  for (const KvGeIntersectionRecord& r : records) {
    cursor.addObject(nullptr, false);
    geJsonWriteRecord(cursor, kinds, r);
    cursor.exitNode();
  }
  cursor.exitNode();
}

void kvgeReadIntersectionRecords(KvJsonData::NodeCursor& cursor, const char* key,
                                 KvArray<KvGeIntersectionRecord>& records) {
  records.clear();
  const int32_t count = cursor.enterArray(key);
  KvArray<KvGeIntersectionRecord> read;
  read.resize(count);
  try {
    for (int32_t i = 0; i < count; ++i) {
      cursor.enterObject(nullptr);
      geJsonReadRecord(cursor, read.writableAt(i));
      cursor.exitNode();
    }
  } catch (...) {
    kvgeDeleteIntersectionCurves(read);
    records.clear();
    throw;
  }
  cursor.exitNode();
  records = std::move(read);
}

void kvgeWriteIntersectorSettings(KvJsonData::NodeCursor& cursor, const char* key,
                                  const KvGeIntersectorSettings& settings) {
  cursor.addObject(key, false);
  KvGeJsonSerializer(cursor).writeTolerance("tol3d", settings.tol3d);
  // Negative is "not set"; a NaN is no length either.
  if (settings.zeroCurveLength >= 0.0)
    cursor.addNumber("zeroCurveLength", settings.zeroCurveLength);
  const std::pair<const char*, bool> options[] = {
      {"recognizeInput", settings.recognizeInput},
      {"skipEndPointsFromResult", settings.skipEndPointsFromResult},
      {"genericAlgorithm", settings.genericAlgorithm},
      {"analyticCases", settings.analyticCases},
      {"analyticCasesValidation", settings.analyticCasesValidation},
      {"detectSelfIntersections", settings.detectSelfIntersections},
      {"unboundedMode", settings.unboundedMode},
      {"extendedAlgorithm", settings.extendedAlgorithm},
      {"estimateWidth", settings.estimateWidth},
      {"widenRanges", settings.widenRanges},
  };
  for (const auto& [name, on] : options)
    if (on) cursor.addBool(name, true);
  cursor.exitNode();
}

void kvgeReadIntersectorSettings(KvJsonData::NodeCursor& cursor, const char* key,
                                 KvGeIntersectorSettings& settings) {
  cursor.enterObject(key);
  KvGeJsonDeserializer(cursor).readTolerance("tol3d", settings.tol3d);
  settings.zeroCurveLength = cursor.getNumberOr("zeroCurveLength", -1.0);
  const std::pair<const char*, bool*> options[] = {
      {"recognizeInput", &settings.recognizeInput},
      {"skipEndPointsFromResult", &settings.skipEndPointsFromResult},
      {"genericAlgorithm", &settings.genericAlgorithm},
      {"analyticCases", &settings.analyticCases},
      {"analyticCasesValidation", &settings.analyticCasesValidation},
      {"detectSelfIntersections", &settings.detectSelfIntersections},
      {"unboundedMode", &settings.unboundedMode},
      {"extendedAlgorithm", &settings.extendedAlgorithm},
      {"estimateWidth", &settings.estimateWidth},
      {"widenRanges", &settings.widenRanges},
  };
  for (const auto& [name, member] : options)
    *member = cursor.getBoolOr(name, false);
  cursor.exitNode();
}

void kvgeDeleteIntersectionCurves(KvArray<KvGeIntersectionRecord>& records) {
  std::unordered_set<const void*> deleted;
  for (int32_t i = 0; i < records.length(); ++i) {
    KvGeIntersectionRecord& r = records.writableAt(i);
    if (r.curve && deleted.insert(r.curve).second) delete r.curve;
    if (r.curve1 && deleted.insert(r.curve1).second) delete r.curve1;
    if (r.curve2 && deleted.insert(r.curve2).second) delete r.curve2;
    r.curve = nullptr;
    r.curve1 = nullptr;
    r.curve2 = nullptr;
  }
}
