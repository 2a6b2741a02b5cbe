// Regions of trimming loops: the distinct curves written once, the per-edge arrays referring to
// them by position, and unsigned values carried as decimal text.
#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeJsonSerializer.h"
#include "KvGeParamInterval.h"
#include "KvGeRegion.h"
#include "KvGeSurface.h"

namespace {

using KvJsonData::throwReaderError;

// The position of the object in the list, appended when new.
template <class T>
int32_t geJsonUniqueIndex(std::vector<const T*>& list, const T* object) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == object) return int32_t(i);
  list.push_back(object);
  return int32_t(list.size() - 1);
}

template <class T, class Each>
void geJsonWritePerEdge(KvJsonData::NodeCursor& c, const char* name,
                        const KvArray<KvArray<T>>& values, Each each) {
  c.addArray(name);
  for (const KvArray<T>& loop : values) {
    c.addArray(nullptr);
    for (const T& value : loop)
      each(value);
    c.exitNode();
  }
  c.exitNode();
}

template <class T>
bool geJsonAnyTrue(const KvArray<KvArray<T>>& values) {
  for (const KvArray<T>& loop : values)
    for (const T& value : loop)
      if (value) return true;
  return false;
}

// Reads a per-loop array of per-edge entries; an absent key empties the member.
template <class T, class Each>
void geJsonReadPerEdge(KvJsonData::NodeCursor& c, const char* name, KvArray<KvArray<T>>& out,
                       Each each) {
  out.clear();
  const int32_t loops = c.enterArrayIfPresent(name);
  if (loops < 0) return;
  for (int32_t l = 0; l < loops; ++l) {
    const int32_t edges = c.enterArray(nullptr);
    KvArray<T> loop;
    loop.reserve(edges);
    for (int32_t e = 0; e < edges; ++e)
      loop.pushBack(each());
    c.exitNode();
    out.pushBack(loop);
  }
  c.exitNode();
}

void geJsonWritePair(KvJsonData::NodeCursor& c, double a, double b) {
  c.addArray(nullptr, true);
  c.addNumber(nullptr, a);
  c.addNumber(nullptr, b);
  c.exitNode();
}

void geJsonReadPair(KvJsonData::NodeCursor& c, const char* what, double& a, double& b) {
  const int32_t count = c.enterArray(nullptr);
  if (count != 2) throwReaderError(&c, "%s: expected 2 elements, found %d", what, int(count));
  a = c.getNumber(nullptr);
  b = c.getNumber(nullptr);
  c.exitNode();
}

// The digits of an unsigned decimal text, after leading white space. A sign is refused: a
// negative value wrapped round would read as a huge one.
uint64_t geJsonParseUnsigned(KvJsonData::NodeCursor& c, const std::string& text, uint64_t most) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
    ++at;
  if (at < text.size() && (text[at] == '-' || text[at] == '+'))
    throwReaderError(&c, "unsigned text \"%s\" has a sign", text.c_str());
  uint64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const uint64_t digit = uint64_t(text[at] - '0');
    if (value > (most - digit) / 10)
      throwReaderError(&c, "unsigned text \"%s\" is out of range", text.c_str());
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

void KvGeJsonSerializer::writeRegion(const char* name, const KvGeRegionInterface& source,
                                     bool compact) {
  KvGeRegion region;
  region.setFrom(source, false);

  std::vector<const KvGeCurve3d*> unique3d;
  std::vector<const KvGeCurve2d*> unique2d;
  bool any3d = false, any2d = false;
  for (const auto& loop : region.curves3d)
    for (const KvGeCurve3d* curve : loop)
      if (curve) geJsonUniqueIndex(unique3d, curve), any3d = true;
  for (const auto& loop : region.curves2d)
    for (const KvGeCurve2d* curve : loop)
      if (curve) geJsonUniqueIndex(unique2d, curve), any2d = true;

  cursor_.addObject(name, compact);
  if (!unique3d.empty()) {
    cursor_.addArray("uniqueCurves3d");
    for (const KvGeCurve3d* curve : unique3d)
      writeCurve3d(nullptr, *curve);
    cursor_.exitNode();
  }
  if (!unique2d.empty()) {
    cursor_.addArray("uniqueCurves2d");
    for (const KvGeCurve2d* curve : unique2d)
      writeCurve2d(nullptr, *curve);
    cursor_.exitNode();
  }
  bool anyReversedLoop = false;
  for (const bool reversed : region.loopReversed)
    anyReversedLoop = anyReversedLoop || reversed;
  if (anyReversedLoop) {
    cursor_.addArray("loopReversed");
    for (const bool reversed : region.loopReversed)
      cursor_.addBool(nullptr, reversed);
    cursor_.exitNode();
  }
  if (!region.curves2d.isEmpty() && any2d)
    geJsonWritePerEdge(cursor_, "curves2d", region.curves2d, [&](const KvGeCurve2d* curve) {
      cursor_.addInt(nullptr, curve ? geJsonUniqueIndex(unique2d, curve) : -1);
    });
  if (!region.ranges2d.isEmpty())
    geJsonWritePerEdge(cursor_, "ranges2d", region.ranges2d, [&](const KvGeRange& range) {
      geJsonWritePair(cursor_, range.lowerBound, range.upperBound);
    });
  if (!region.reversed2d.isEmpty() && geJsonAnyTrue(region.reversed2d))
    geJsonWritePerEdge(cursor_, "reversed2d", region.reversed2d,
                       [&](bool value) { cursor_.addBool(nullptr, value); });
  if (!region.displacements2d.isEmpty() &&
      !kvGeAllVectors2dEqual(region.displacements2d, KvGeVector2d(0.0, 0.0)))
    geJsonWritePerEdge(cursor_, "displacements2d", region.displacements2d,
                       [&](const KvGeVector2d& d) { geJsonWritePair(cursor_, d.x, d.y); });
  if (region.surface) writeSurface("surface", *region.surface);
  if (!region.curves3d.isEmpty() && any3d)
    geJsonWritePerEdge(cursor_, "curves3d", region.curves3d, [&](const KvGeCurve3d* curve) {
      cursor_.addInt(nullptr, curve ? geJsonUniqueIndex(unique3d, curve) : -1);
    });
  if (!region.ranges3d.isEmpty())
    geJsonWritePerEdge(cursor_, "ranges3d", region.ranges3d, [&](const KvGeRange& range) {
      geJsonWritePair(cursor_, range.lowerBound, range.upperBound);
    });
  if (!region.reversed3d.isEmpty() && geJsonAnyTrue(region.reversed3d))
    geJsonWritePerEdge(cursor_, "reversed3d", region.reversed3d,
                       [&](bool value) { cursor_.addBool(nullptr, value); });
  if (!region.curveTolerances.isEmpty() && !kvGeAllValuesEqual(region.curveTolerances, 0.0))
    geJsonWritePerEdge(cursor_, "curveTolerances", region.curveTolerances,
                       [&](double value) { cursor_.addNumber(nullptr, value); });
  if (!region.vertexPoints.isEmpty())
    geJsonWritePerEdge(cursor_, "vertexPoints", region.vertexPoints,
                       [&](const KvGePoint3d& point) { writePoint3d(nullptr, point); });
  if (!region.vertexTolerances.isEmpty())
    geJsonWritePerEdge(cursor_, "vertexTolerances", region.vertexTolerances,
                       [&](double value) { cursor_.addNumber(nullptr, value); });
  if (region.pointInRegion3d) cursor_.addBool("pointInRegion3d", true);
  cursor_.exitNode();
}

void KvGeJsonDeserializer::readRegion(const char* name, KvGeRegion& region) {
  cursor_.enterObject(name);
  std::vector<const KvGeCurve3d*> unique3d;
  std::vector<const KvGeCurve2d*> unique2d;
  // Each curve goes to the region as soon as it is read, so that a later failure frees it with
  // the region.
  int32_t count = cursor_.enterArrayIfPresent("uniqueCurves3d");
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<KvGeCurve3d> curve = readCurve3d(nullptr);
    unique3d.push_back(curve.get());
    region.ownedCurves3d.push_back(std::move(curve));
  }
  if (count >= 0) cursor_.exitNode();
  count = cursor_.enterArrayIfPresent("uniqueCurves2d");
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<KvGeCurve2d> curve = readCurve2d(nullptr);
    unique2d.push_back(curve.get());
    region.ownedCurves2d.push_back(std::move(curve));
  }
  if (count >= 0) cursor_.exitNode();

  region.loopReversed.clear();
  count = cursor_.enterArrayIfPresent("loopReversed");
  for (int32_t i = 0; i < count; ++i)
    region.loopReversed.pushBack(cursor_.getBool(nullptr));
  if (count >= 0) cursor_.exitNode();

  auto position = [&](size_t size) -> int32_t {
    const int32_t at = cursor_.getInt(nullptr);
    if (at >= 0 && size_t(at) >= size) throw KvError(eInvalidIndex);
    return at;
  };
  geJsonReadPerEdge(cursor_, "curves2d", region.curves2d, [&]() -> const KvGeCurve2d* {
    const int32_t at = position(unique2d.size());
    return at < 0 ? nullptr : unique2d[size_t(at)];
  });
  auto range = [&]() {
    KvGeRange r;
    geJsonReadPair(cursor_, "Range", r.lowerBound, r.upperBound);
    return r;
  };
  geJsonReadPerEdge(cursor_, "ranges2d", region.ranges2d, range);
  geJsonReadPerEdge(cursor_, "reversed2d", region.reversed2d,
                    [&]() { return cursor_.getBool(nullptr); });
  geJsonReadPerEdge(cursor_, "displacements2d", region.displacements2d, [&]() {
    KvGeVector2d d;
    geJsonReadPair(cursor_, "Vector2d", d.x, d.y);
    return d;
  });
  if (cursor_.peekValue("surface", KvJsonData::kObject)) {
    std::unique_ptr<KvGeSurface> surface = readSurface("surface");
    region.surface = surface.get();
    region.ownedSurface = std::move(surface);
  } else {
    region.surface = nullptr;
  }
  geJsonReadPerEdge(cursor_, "curves3d", region.curves3d, [&]() -> const KvGeCurve3d* {
    const int32_t at = position(unique3d.size());
    return at < 0 ? nullptr : unique3d[size_t(at)];
  });
  geJsonReadPerEdge(cursor_, "ranges3d", region.ranges3d, range);
  geJsonReadPerEdge(cursor_, "reversed3d", region.reversed3d,
                    [&]() { return cursor_.getBool(nullptr); });
  geJsonReadPerEdge(cursor_, "curveTolerances", region.curveTolerances,
                    [&]() { return cursor_.getNumber(nullptr); });
  geJsonReadPerEdge(cursor_, "vertexPoints", region.vertexPoints, [&]() {
    KvGeVector3d v;
    readVector3d(nullptr, v);
    return KvGePoint3d(v.x, v.y, v.z);
  });
  geJsonReadPerEdge(cursor_, "vertexTolerances", region.vertexTolerances,
                    [&]() { return cursor_.getNumber(nullptr); });
  region.pointInRegion3d = cursor_.getBoolOr("pointInRegion3d", false);
  cursor_.exitNode();
}

void KvGeJsonSerializer::writeUInt32Text(const char* name, uint32_t value) {
  writeUInt64Text(name, value);
}

void KvGeJsonSerializer::writeUInt64Text(const char* name, uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
  cursor_.addString(name, KvString(text, kvCodePageUtf8));
}

uint32_t KvGeJsonDeserializer::readUInt32Text(const char* name) {
  const std::string text = cursor_.getString(name).toAnsi();
  return uint32_t(geJsonParseUnsigned(cursor_, text, std::numeric_limits<uint32_t>::max()));
}

uint64_t KvGeJsonDeserializer::readUInt64Text(const char* name) {
  const std::string text = cursor_.getString(name).toAnsi();
  return geJsonParseUnsigned(cursor_, text, std::numeric_limits<uint64_t>::max());
}
