#include "KvGiProgressiveMeshCore.h"

#include "KvGeTolerance.h"
#include "KvMeshRoutines.h"
#include "KvRaise.h"

namespace {

template <class T>
T& at(std::vector<T>& v, int64_t i) {
  if (i < 0 || static_cast<uint64_t>(i) >= v.size()) kvrxThrowInvalidIndex();
  return v[static_cast<size_t>(i)];
}
template <class T>
const T& at(const std::vector<T>& v, int64_t i) {
  if (i < 0 || static_cast<uint64_t>(i) >= v.size()) kvrxThrowInvalidIndex();
  return v[static_cast<size_t>(i)];
}

bool bit(uint32_t code, int b) { return ((code >> b) & 1u) != 0; }

}  // namespace

bool KvGiProgressiveMeshCore::setLevel(uint32_t level) {
  const uint32_t n = splitCount();
  if (n == 0) return false;
  if (level > n) level = n;
  if (level == level_) return true;
  // A streamed core reads the splits it needs between one begin and one end, whatever happens.
  struct Reading {
    KvGiVertexSplitReader* reader;
    ~Reading() {
      if (reader) reader->endReading(0);
    }
  } reading{source_.reader};
  if (reading.reader) reading.reader->beginReading(0);
  while (level_ < level) {
    applySplit(splitAt(level_));
    ++level_;
  }
  while (level_ > level) {
    applyCollapse(splitAt(level_ - 1));
    --level_;
  }
  return true;
}


bool KvGiProgressiveMeshCore::shell(std::vector<KvGePoint3d>& vertices,
                                    std::vector<int32_t>& faceList) const {
  vertices = positions_;
  faceList.clear();
  faceList.reserve(faces_.size() * 4);
  for (const Face& f : faces_) {
    faceList.push_back(3);
    for (int32_t w : f.wedge) faceList.push_back(at(wedges_, w).vertex);
  }
  return true;
}

uint64_t KvGiProgressiveMeshCore::memoryUsage() const {
  uint64_t splits = 0;
  for (const auto& split : splits_) splits += 54ull * split->corners.size() + 108;
  return 56ull * wedges_.size() + 28ull * faces_.size() + 24ull * positions_.size() +
         12ull * adjacency_.size() + splits + (8ull * source_.offsets.size() + 16) +
         (54ull * source_.scratch.corners.size() + 68) + 5ull * edgeDataTable_.size() +
         12ull * faceAttributes_.size() + 107;
}

uint8_t KvGiProgressiveMeshCore::vertexData(VertexData& out, uint8_t requested) const {
  out.normals.clear();
  out.colors.clear();
  out.mappings.clear();
  const uint8_t effective = requested & vertexFlags_ & 7u;
  if (!effective) return 0;
  const size_t n = positions_.size();
  if (effective & 1u) out.normals.assign(n, KvGeVector3d(0, 0, 0));
  if (effective & 2u) out.colors.assign(n, KvCmEntityColor(uint32_t(KvCmEntityColor::kByColor) << 24));
  if (effective & 4u) out.mappings.assign(n, KvGePoint3d());
  for (const Wedge& w : wedges_) {
    const size_t v = size_t(w.vertex);
    if (w.vertex < 0 || v >= n) kvrxThrowInvalidIndex();
    if (effective & 1u) out.normals[v] += w.attributes.normal;
    if (effective & 2u) out.colors[v] = w.attributes.color;
    if (effective & 4u) out.mappings[v] = w.attributes.mapping;
  }
  // Opposite normals at one vertex sum to nothing and stay so.
  for (KvGeVector3d& normal : out.normals)
    if (normal.length() > kvgeDefaultTolerance.equalPoint) normal = normal * (1.0 / normal.length());
  return effective;
}

uint8_t KvGiProgressiveMeshCore::faceData(FaceData& out, uint8_t requested) const {
  out.materials.clear();
  out.colors.clear();
  out.normals.clear();
  const uint8_t effective = requested & faceFlags_ & 7u;
  if (!effective) return 0;
  const size_t n = faces_.size();
  if (effective & 1u) out.materials.assign(n, 0);
  if (effective & 2u) out.colors.assign(n, KvCmEntityColor(uint32_t(KvCmEntityColor::kByColor) << 24));
  if (effective & 4u) out.normals.assign(n, KvGeVector3d(0, 0, 0));
  for (size_t f = 0; f < n; ++f) {
    const Face& face = faces_[f];
    if (effective & 4u) {
      KvGeVector3d sum(0, 0, 0);
      for (int32_t w : face.wedge) sum += at(wedges_, w).attributes.normal;
      if (sum.length() > kvgeDefaultTolerance.equalPoint) sum = sum * (1.0 / sum.length());
      out.normals[f] = sum;
    }
    const auto found = faceAttributes_.find(face.faceKey);
    if (found == faceAttributes_.end()) continue;
    if (effective & 1u) out.materials[f] = found->second.material;
    if (effective & 2u) out.colors[f] = found->second.color;
  }
  return effective;
}

uint8_t KvGiProgressiveMeshCore::edgeData(std::vector<uint8_t>& out, uint8_t requested) const {
  out.clear();
  if (!(requested & edgeFlags_ & 1u)) return 0;
  out.assign(faces_.size() * 3, 0);
  for (size_t f = 0; f < faces_.size(); ++f)
    for (size_t k = 0; k < 3; ++k) {
      const auto found = edgeDataTable_.find(faces_[f].edgeKey[k]);
      if (found != edgeDataTable_.end()) out[3 * f + k] = found->second;
    }
  return 1;
}

namespace {
uint8_t kvMeshClampByte(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
KvCmEntityColor kvMeshShiftColor(KvCmEntityColor c, const KvGiColorDelta& d, int sign) {
  if (c.colorMethod() == KvCmEntityColor::kNone) return c;
  KvCmEntityColor out;
  out.assignRgb(kvMeshClampByte(c.red() + sign * d.red), kvMeshClampByte(c.green() + sign * d.green),
                kvMeshClampByte(c.blue() + sign * d.blue));
  return out;
}
}  // namespace

KvCmEntityColor KvGiColorDelta::addTo(KvCmEntityColor color) const {
  return kvMeshShiftColor(color, *this, 1);
}
KvCmEntityColor KvGiColorDelta::subtractFrom(KvCmEntityColor color) const {
  return kvMeshShiftColor(color, *this, -1);
}
KvCmEntityColor KvGiColorDelta::toColor() const {
  KvCmEntityColor out;
  out.assignRgb(kvMeshClampByte(red), kvMeshClampByte(green), kvMeshClampByte(blue));
  return out;
}
KvGiColorDelta KvGiColorDelta::between(KvCmEntityColor from, KvCmEntityColor to) {
  if (from.colorMethod() == KvCmEntityColor::kNone || to.colorMethod() == KvCmEntityColor::kNone)
    return {};
  return {int16_t(to.red() - from.red()), int16_t(to.green() - from.green()),
          int16_t(to.blue() - from.blue())};
}
KvGiColorDelta KvGiColorDelta::of(KvCmEntityColor color) {
  return {int16_t(color.red()), int16_t(color.green()), int16_t(color.blue())};
}

KvGiProgressiveMeshCore::WedgeAttributes KvGiProgressiveMeshCore::addCornerDelta(
    const WedgeAttributes& base, const KvGiCornerDelta& delta) {
  WedgeAttributes out;
  out.normal = base.normal + delta.normal;
  out.color = delta.color.addTo(base.color);
  out.mapping = base.mapping + delta.mapping.asVector();
  return out;
}

KvGiProgressiveMeshCore::WedgeAttributes KvGiProgressiveMeshCore::mirrorCornerDelta(
    const WedgeAttributes& base, const KvGiCornerDelta& delta) {
  WedgeAttributes out;
  out.normal = base.normal * (2.0 * base.normal.dotProduct(delta.normal) + 1.0) - delta.normal;
  out.color = delta.color.subtractFrom(base.color);
  out.mapping = base.mapping - delta.mapping.asVector();
  return out;
}

KvGiProgressiveMeshCore::WedgeAttributes KvGiProgressiveMeshCore::subtractCornerDelta(
    const WedgeAttributes& base, const KvGiCornerDelta& delta) {
  WedgeAttributes out;
  out.normal = base.normal - delta.normal;
  out.color = delta.color.subtractFrom(base.color);
  out.mapping = base.mapping - delta.mapping.asVector();
  return out;
}

KvGiProgressiveMeshCore::WedgeAttributes KvGiProgressiveMeshCore::cornerFromDelta(
    const KvGiCornerDelta& delta) {
  WedgeAttributes out;
  out.normal = delta.normal;
  out.color = delta.color.toColor();
  out.mapping = delta.mapping;
  return out;
}

KvGiProgressiveMeshCore::WedgeAttributes KvGiProgressiveMeshCore::interpolateCorner(
    const WedgeAttributes& a, const WedgeAttributes& b, double t) {
  WedgeAttributes out;
  out.normal = a.normal * t + b.normal * (1.0 - t);
  if (out.normal.length() > kvgeDefaultTolerance.equalPoint)
    out.normal = out.normal * (1.0 / out.normal.length());
  kvMeshLerpColor(out.color, a.color, b.color, t);
  kvMeshLerp(out.mapping, a.mapping, b.mapping, t);
  return out;
}

int32_t KvGiProgressiveMeshCore::cornerOfVertex(int32_t vertex, int32_t face) const {
  const Face& f = at(faces_, face);
  for (int32_t k = 0; k < 3; ++k)
    if (at(wedges_, f.wedge[k]).vertex == vertex) return k;
  return -1;
}

int32_t KvGiProgressiveMeshCore::vertexOfCorner(int32_t face, int32_t corner) const {
  return at(wedges_, at(faces_, face).wedge[static_cast<size_t>(corner)]).vertex;
}

int32_t KvGiProgressiveMeshCore::wedgeOfVertexIn(int32_t face, int32_t vertex) const {
  if (face < 0) return -1;
  const int32_t c = cornerOfVertex(vertex, face);
  return c < 0 ? -1 : faces_[static_cast<size_t>(face)].wedge[static_cast<size_t>(c)];
}

int32_t KvGiProgressiveMeshCore::appendWedge(int32_t vertex, const WedgeAttributes& attributes) {
  Wedge w;
  w.vertex = vertex;
  w.attributes = attributes;
  wedges_.push_back(w);
  return static_cast<int32_t>(wedges_.size()) - 1;
}

std::vector<std::pair<int32_t, int32_t>> KvGiProgressiveMeshCore::ringFrom(
    int32_t face, int32_t vertex, int32_t count) const {
  // count < 0: until the boundary. The face count bounds the walk on corrupt adjacency.
  std::vector<std::pair<int32_t, int32_t>> ring;
  int32_t f = face;
  while (f >= 0 && (count < 0 || static_cast<int32_t>(ring.size()) < count)) {
    const int32_t c = cornerOfVertex(vertex, f);
    if (c < 0 || ring.size() > faces_.size()) kvrxThrowInvalidIndex();
    ring.emplace_back(f, c);
    f = at(adjacency_, f)[static_cast<size_t>((c + 2) % 3)];
    if (f == face) break;
  }
  return ring;
}

void KvGiProgressiveMeshCore::applySplit(const KvGiVertexSplit& split) {
  const uint32_t code = split.code;
  const int32_t c0 = static_cast<int32_t>(code & 3u);
  const uint32_t ii = (code >> 2) & 3u;
  const int32_t n = split.rotationCount;
  const bool two = n >= 2;
  const int32_t reference = split.referenceFace;
  // A split comes from a file: every index it leads to is checked here, before the arrays
  // change, so that a refused split leaves the level as it was.
  if (c0 > 2 || n < 0) kvrxThrowInvalidIndex();
  const int32_t vs = vertexOfCorner(reference, c0);
  if (vs < 0 || size_t(vs) >= positions_.size()) kvrxThrowInvalidIndex();

  int32_t f0 = -1, fo = -1, fl = -1, g = -1, w1 = -1, w2 = -1;
  std::vector<std::pair<int32_t, int32_t>> ring;
  if (n == 0) {
    fo = reference;
    w1 = at(faces_, fo).wedge[static_cast<size_t>(c0)];
  } else {
    f0 = reference;
    fo = at(adjacency_, f0)[static_cast<size_t>((c0 + 1) % 3)];
    w1 = wedgeOfVertexIn(fo, vs);
    ring = ringFrom(f0, vs, two ? n - 1 : -1);
    if (two) {
      fl = ring.back().first;
      g = at(adjacency_, fl)[static_cast<size_t>((ring.back().second + 2) % 3)];
      w2 = wedgeOfVertexIn(g, vs);
    }
  }
  const int32_t foCorner = fo >= 0 ? cornerOfVertex(vs, fo) : -1;
  const int32_t gCorner = g >= 0 ? cornerOfVertex(vs, g) : -1;
  // Outer faces that do not hold the split vertex are corrupt adjacency.
  if ((fo >= 0 && foCorner < 0) || (g >= 0 && gCorner < 0)) kvrxThrowInvalidIndex();
  // The third corners' sources: corners away from the split vertex, which the ring step below
  // leaves alone.
  const int32_t fromReference = f0 >= 0 ? at(faces_, f0).wedge[size_t((c0 + 2) % 3)] : -1;
  const int32_t fromOuter = fo >= 0 ? at(faces_, fo).wedge[size_t((foCorner + 1) % 3)] : -1;
  const uint32_t firstSel = (code >> 10) & 3u;
  const int32_t firstLike = firstSel == 0   ? fromReference
                            : firstSel == 1 ? fromOuter
                            : (n == 0 || fromReference < 0 ? fromOuter : fromReference);
  if (firstLike < 0 || at(wedges_, firstLike).vertex < 0) kvrxThrowInvalidIndex();
  int32_t fromLast = -1, fromSecondOuter = -1, secondLike = -1;
  if (two) {
    fromLast = at(faces_, fl).wedge[size_t((ring.back().second + 1) % 3)];
    fromSecondOuter = g >= 0 ? at(faces_, g).wedge[size_t((gCorner + 2) % 3)] : -1;
    const uint32_t sel = (code >> 12) & 3u;
    secondLike = sel == 1 ? fromSecondOuter : fromLast;
    if (secondLike < 0 || at(wedges_, secondLike).vertex < 0) kvrxThrowInvalidIndex();
  }

  // The corner entries the attribute step will consume, counted before anything changes.
  if (!split.corners.empty()) {
    const bool b4 = bit(code, 4), b5 = bit(code, 5), b6 = bit(code, 6);
    const bool b7 = bit(code, 7), b8 = bit(code, 8), b9 = bit(code, 9);
    size_t needed = (b7 || b4) ? (ii <= 2 ? 1 : 0) : 2;
    if (two) {
      if (b8 || b5)
        needed += ii == 0 ? !b6 : ii == 1 ? (!b6 || !b9) : ii == 2 ? !b9 : 0;
      else
        needed += size_t(!b9) + size_t(!b6);
    }
    needed += size_t(bit(code, 11)) + size_t(two && bit(code, 13));
    if (split.corners.size() < needed) kvrxThrowInvalidIndex();
  }

  const int32_t first = static_cast<int32_t>(faces_.size());
  const int32_t second = two ? first + 1 : -1;
  faces_.resize(faces_.size() + (two ? 2 : 1));
  adjacency_.resize(adjacency_.size() + (two ? 2 : 1), Adjacency{-1, -1, -1});

  const int32_t vt = static_cast<int32_t>(positions_.size());
  positions_.emplace_back();

  // Ring corners move to the new vertex, sharing a new wedge where they shared the outer one.
  std::vector<int32_t> original;
  for (const auto& rc : ring) original.push_back(faces_[size_t(rc.first)].wedge[size_t(rc.second)]);
  std::vector<bool> reached(ring.size(), false);
  int32_t fromW1 = -1;
  if (!ring.empty() && w1 >= 0 && w1 == original.front()) {
    fromW1 = appendWedge(vt, at(wedges_, w1).attributes);
    for (size_t i = 0; i < ring.size() && original[i] == w1; ++i) {
      faces_[size_t(ring[i].first)].wedge[size_t(ring[i].second)] = fromW1;
      reached[i] = true;
    }
  }
  if (two && w2 >= 0 && w2 == original.back()) {
    const int32_t fromW2 = (fromW1 >= 0 && w2 == w1) ? fromW1 : appendWedge(vt, at(wedges_, w2).attributes);
    for (size_t i = ring.size(); i-- > 0 && original[i] == w2;) {
      faces_[size_t(ring[i].first)].wedge[size_t(ring[i].second)] = fromW2;
      reached[i] = true;
    }
  }
  for (size_t i = 0; i < ring.size(); ++i)
    if (!reached[i]) at(wedges_, original[i]).vertex = vt;
  const int32_t firstRing =
      ring.empty() ? -1 : faces_[size_t(ring.front().first)].wedge[size_t(ring.front().second)];
  const int32_t lastRing =
      ring.empty() ? -1 : faces_[size_t(ring.back().first)].wedge[size_t(ring.back().second)];

  const WedgeAttributes none;
  auto orNew = [&](int32_t w, int32_t vertex) { return w >= 0 ? w : appendWedge(vertex, none); };
  int32_t vtFirst = -1, vtSecond = -1, vsFirst = -1, vsSecond = -1;
  switch ((code >> 7) & 7u) {
    case 0: vtFirst = appendWedge(vt, none); if (two) vtSecond = appendWedge(vt, none); break;
    case 1: vtFirst = orNew(firstRing, vt); if (two) vtSecond = appendWedge(vt, none); break;
    case 2: vtFirst = appendWedge(vt, none); if (two) vtSecond = orNew(lastRing, vt); break;
    case 3: case 7: vtFirst = orNew(firstRing, vt); if (two) vtSecond = orNew(lastRing, vt); break;
    case 4: vtFirst = vtSecond = appendWedge(vt, none); break;
    case 5: vtFirst = vtSecond = orNew(firstRing, vt); break;
    default: vtFirst = vtSecond = orNew(lastRing, vt); break;
  }
  switch ((code >> 4) & 7u) {
    case 0: vsFirst = appendWedge(vs, none); if (two) vsSecond = appendWedge(vs, none); break;
    case 1: vsFirst = orNew(w1, vs); if (two) vsSecond = appendWedge(vs, none); break;
    case 2: vsFirst = appendWedge(vs, none); if (two) vsSecond = orNew(w2, vs); break;
    case 3: case 7: vsFirst = orNew(w1, vs); if (two) vsSecond = orNew(w2, vs); break;
    case 4: vsFirst = vsSecond = appendWedge(vs, none); break;
    case 5: vsFirst = vsSecond = orNew(w1, vs); break;
    default: vsFirst = vsSecond = orNew(w2, vs); break;
  }
  // Third corners.
  const int32_t thirdFirst =
      firstSel < 2 ? firstLike : appendWedge(wedges_[size_t(firstLike)].vertex, none);
  int32_t thirdSecond = -1;
  if (two)
    thirdSecond = ((code >> 12) & 3u) < 2 ? secondLike
                                          : appendWedge(wedges_[size_t(secondLike)].vertex, none);

  faces_[size_t(first)].wedge = {vsFirst, vtFirst, thirdFirst};
  if (two) faces_[size_t(second)].wedge = {vsSecond, thirdSecond, vtSecond};

  adjacency_[size_t(first)] = {f0, fo, second};
  if (fo >= 0) adjacency_[size_t(fo)][size_t((foCorner + 2) % 3)] = first;
  if (f0 >= 0) adjacency_[size_t(f0)][size_t((c0 + 1) % 3)] = first;
  if (two) {
    adjacency_[size_t(second)] = {fl, first, g};
    adjacency_[size_t(fl)][size_t((ring.back().second + 2) % 3)] = second;
    if (g >= 0) adjacency_[size_t(g)][size_t((gCorner + 1) % 3)] = second;
  }

  auto keyOf = [this](int32_t f) { return f >= 0 ? faces_[size_t(f)].faceKey : 0; };
  if (bit(code, 14))
    faces_[size_t(first)].faceKey = split.firstFaceKey;
  else if (ii == 0)
    faces_[size_t(first)].faceKey = keyOf(fo >= 0 ? fo : f0);
  else
    faces_[size_t(first)].faceKey = keyOf(f0 >= 0 ? f0 : fo);
  if (two) {
    if (bit(code, 15))
      faces_[size_t(second)].faceKey = split.secondFaceKey;
    else if (ii == 0)
      faces_[size_t(second)].faceKey = keyOf(g >= 0 ? g : fl);
    else
      faces_[size_t(second)].faceKey = keyOf(fl >= 0 ? fl : g);
  }

  auto setEdgeKeys = [&](int32_t face, const std::array<int32_t, 3>& keys) {
    Face& f = faces_[size_t(face)];
    for (size_t k = 0; k < 3; ++k) {
      const int32_t v = at(wedges_, f.wedge[k]).vertex;
      f.edgeKey[k] = keys[v == vs ? 0 : v == vt ? 1 : 2];
    }
  };
  setEdgeKeys(first, split.firstEdgeKeys);
  if (two) setEdgeKeys(second, split.secondEdgeKeys);

  const KvGePoint3d p = at(positions_, vs);
  KvGePoint3d& s = positions_[size_t(vs)];
  KvGePoint3d& t = positions_[size_t(vt)];
  if (ii == 0) {
    t = p + split.smallDelta;
    s = p + split.largeDelta;
  } else if (ii == 1) {
    const KvGePoint3d m = p + split.smallDelta;
    t = m + split.largeDelta;
    s = m - split.largeDelta;
  } else {
    t = p + split.largeDelta;
    s = p + split.smallDelta;
  }
  // A record without corner entries (the reduced layout) leaves the wedges as copied above.
  if (!split.corners.empty()) applyCornerDeltas(split, vtFirst, vsFirst, vtSecond, vsSecond,
                                                thirdFirst, thirdSecond);
}

void KvGiProgressiveMeshCore::applyCornerDeltas(const KvGiVertexSplit& split, int32_t bigL,
                                                int32_t smallL, int32_t bigM, int32_t smallH,
                                                int32_t thirdFirst, int32_t thirdSecond) {
  const uint32_t code = split.code;
  const uint32_t ii = (code >> 2) & 3u;
  const bool two = bigM >= 0;
  const bool b4 = bit(code, 4), b5 = bit(code, 5), b6 = bit(code, 6);
  const bool b7 = bit(code, 7), b8 = bit(code, 8), b9 = bit(code, 9);
  size_t j = 0;
  // A record with too few entries is corrupt.
  auto next = [&]() -> const KvGiCornerDelta& { return at(split.corners, j++); };
  auto attr = [this](int32_t w) -> WedgeAttributes& { return at(wedges_, w).attributes; };
  const WedgeAttributes a = two ? attr(bigM) : WedgeAttributes{};
  const WedgeAttributes b = two ? attr(smallH) : WedgeAttributes{};

  if (b7 || b4) {
    const WedgeAttributes bl = attr(bigL), sl = attr(smallL);
    if (ii == 0) {
      const KvGiCornerDelta& d = next();
      if (!b7) attr(bigL) = sl;
      attr(smallL) = addCornerDelta(b7 ? bl : sl, d);
    } else if (ii == 1) {
      const KvGiCornerDelta& d = next();
      if (!b4) {
        attr(smallL) = mirrorCornerDelta(bl, d);
        attr(bigL) = addCornerDelta(bl, d);
      } else {
        attr(bigL) = addCornerDelta(sl, d);
        attr(smallL) = mirrorCornerDelta(sl, d);
      }
    } else if (ii == 2) {
      const KvGiCornerDelta& d = next();
      if (!b4) attr(smallL) = bl;
      attr(bigL) = addCornerDelta(b4 ? sl : bl, d);
    }
  } else {
    attr(bigL) = cornerFromDelta(next());
    attr(smallL) = cornerFromDelta(next());
  }

  if (two) {
    if (b8 || b5) {
      if (ii == 0) {
        if (!b9 && !b8) attr(bigM) = b;
        if (!b6) attr(smallH) = addCornerDelta(b8 ? a : b, next());
      } else if (ii == 1) {
        const KvGiCornerDelta* d = (!b6 || !b9) ? &next() : nullptr;
        if (d && !b5) {
          if (!b6) attr(smallH) = mirrorCornerDelta(a, *d);
          if (!b9) attr(bigM) = addCornerDelta(a, *d);
        } else if (d) {
          if (!b9) attr(bigM) = addCornerDelta(b, *d);
          if (!b6) attr(smallH) = mirrorCornerDelta(b, *d);
        }
      } else if (ii == 2) {
        if (!b6 && !b5) attr(smallH) = a;
        if (!b9) attr(bigM) = addCornerDelta(b5 ? b : a, next());
      }
    } else {
      if (!b9) attr(bigM) = cornerFromDelta(next());
      if (!b6) attr(smallH) = cornerFromDelta(next());
    }
  }
  if (bit(code, 11)) attr(thirdFirst) = cornerFromDelta(next());
  if (two && bit(code, 13)) attr(thirdSecond) = cornerFromDelta(next());
}

void KvGiProgressiveMeshCore::applyCollapse(const KvGiVertexSplit& split) {
  const uint32_t code = split.code;
  const bool two = split.rotationCount >= 2;
  const int32_t count = two ? 2 : 1;
  if (faces_.size() < size_t(count) || positions_.empty()) kvrxThrowInvalidIndex();
  const int32_t first = static_cast<int32_t>(faces_.size()) - count;
  const int32_t second = two ? first + 1 : -1;
  const int32_t vt = static_cast<int32_t>(positions_.size()) - 1;
  const int32_t vs = at(wedges_, faces_[size_t(first)].wedge[0]).vertex;
  const int32_t f0 = adjacency_[size_t(first)][0];
  const int32_t fo = adjacency_[size_t(first)][1];
  const int32_t fl = two ? adjacency_[size_t(second)][0] : -1;
  const int32_t g = two ? adjacency_[size_t(second)][2] : -1;

  for (const int32_t f : {f0, fo, fl, g})
    if (f < -1 || f >= first) kvrxThrowInvalidIndex();
  if (vs < 0 || vs >= vt) kvrxThrowInvalidIndex();
  const bool b4 = bit(code, 4), b5 = bit(code, 5), b6 = bit(code, 6);
  const bool b7 = bit(code, 7), b8 = bit(code, 8), b9 = bit(code, 9);
  const size_t appended = size_t(bit(code, 11)) + size_t(two && bit(code, 13)) +
                          size_t(two && !b5 && !b6) + size_t(!(b4 || (b6 && b5))) +
                          size_t(two && !b8 && !b9) + size_t(!(b7 || (b9 && b8))) +
                          size_t(two && b8 && b5 && !(b7 && b4 && b9)) + size_t(b7 && b4);
  if (appended > wedges_.size()) kvrxThrowInvalidIndex();
  std::vector<std::pair<int32_t, int32_t>> ring;
  if (f0 >= 0) ring = ringFrom(f0, vt, two ? split.rotationCount - 1 : -1);
  const int32_t foWedge = wedgeOfVertexIn(fo, vs);
  const int32_t gWedge = two ? wedgeOfVertexIn(g, vs) : -1;

  auto relink = [this](int32_t a, int32_t b, int32_t gone) {
    if (a < 0) return;
    for (int32_t& e : at(adjacency_, a))
      if (e == gone) e = b;
  };
  relink(fo, f0, first);
  relink(f0, fo, first);
  if (two) {
    relink(fl, g, second);
    relink(g, fl, second);
  }

  const Face& nf = faces_[size_t(first)];
  const int32_t ringFirst = ring.empty() ? -1 : faces_[size_t(ring.front().first)].wedge[size_t(ring.front().second)];
  const bool firstContinuous =
      foWedge >= 0 && nf.wedge[0] == foWedge && ringFirst >= 0 && nf.wedge[1] == ringFirst;
  bool secondContinuous = false;
  if (firstContinuous) {
    for (const auto& rc : ring) {
      int32_t& w = faces_[size_t(rc.first)].wedge[size_t(rc.second)];
      if (w == ringFirst) w = foWedge;
    }
  }
  if (two && !ring.empty()) {
    const Face& sf = faces_[size_t(second)];
    const int32_t ringLast = faces_[size_t(ring.back().first)].wedge[size_t(ring.back().second)];
    secondContinuous = gWedge >= 0 && sf.wedge[0] == gWedge && sf.wedge[2] == ringLast;
    if (secondContinuous) {
      for (size_t i = ring.size(); i-- > 0;) {
        int32_t& w = faces_[size_t(ring[i].first)].wedge[size_t(ring[i].second)];
        if (w == ringLast) w = gWedge;
      }
    }
  }
  for (const auto& rc : ring) {
    Wedge& w = at(wedges_, faces_[size_t(rc.first)].wedge[size_t(rc.second)]);
    if (w.vertex == vt) w.vertex = vs;
  }

  if (!split.corners.empty()) {
    const uint32_t ii = (code >> 2) & 3u;
    auto attr = [this](int32_t w) -> WedgeAttributes& { return at(wedges_, w).attributes; };
    if (b7 || b4) {
      const int32_t l = nf.wedge[0], bigL = nf.wedge[1];
      if (ii == 0) {
        attr(l) = attr(bigL);
      } else if (ii == 1) {
        const WedgeAttributes v = subtractCornerDelta(attr(bigL), split.corners.front());
        attr(l) = v;
        if (!firstContinuous) attr(bigL) = v;
      } else if (ii == 2 && !firstContinuous) {
        attr(bigL) = attr(l);
      }
    }
    if (two && !((b7 || b4) && b6 && b9)) {
      const Face& sf = faces_[size_t(second)];
      const int32_t h = sf.wedge[0], bigM = sf.wedge[2];
      const WedgeAttributes oh = attr(h), om = attr(bigM);
      if (ii == 0) {
        if (b5) attr(h) = om;
      } else if (ii == 1) {
        const WedgeAttributes m = interpolateCorner(oh, om, 0.5);
        if (b5) attr(h) = m;
        if (b8 && !secondContinuous) attr(bigM) = m;
      } else if (ii == 2 && b8 && !secondContinuous) {
        attr(bigM) = oh;
      }
    }
  }

  wedges_.resize(wedges_.size() - appended);

  faces_.resize(size_t(first));
  adjacency_.resize(size_t(first));
  const KvGePoint3d t = positions_.back();
  positions_.pop_back();
  KvGePoint3d& s = at(positions_, vs);
  const uint32_t ii = (code >> 2) & 3u;
  if (ii == 0)
    s = t - split.smallDelta;
  else if (ii == 1)
    s = t - split.largeDelta - split.smallDelta;
  else
    s = s - split.smallDelta;
}
