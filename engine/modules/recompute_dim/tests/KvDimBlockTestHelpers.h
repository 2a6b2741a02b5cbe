// Small readers of a rebuilt dimension block for the tests of every dimension kind: the
// entities of one class, lines and arcs by their geometry, and the last definition points.
#ifndef KV_DIM_BLOCK_TEST_HELPERS_H
#define KV_DIM_BLOCK_TEST_HELPERS_H

#include <cmath>
#include <string>
#include <vector>

#include "KvDbArc.h"
#include "KvDbBlockReference.h"
#include "KvDbEntity.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbPoint.h"
#include "KvDbSolid.h"
#include "KvGePoint3d.h"

namespace kvdimblocktesthelpers {

inline bool near(const KvGePoint3d& a, const KvGePoint3d& b, double tol = 1e-6) {
  return a.distanceTo(b) <= tol;
}

inline std::string str(const KvGePoint3d& p) {
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
}

template <class T>
std::vector<KvSmartPtr<T>> ofKind(const std::vector<KvSmartPtr<KvDbEntity>>& entities) {
  std::vector<KvSmartPtr<T>> out;
  for (const auto& e : entities)
    if (auto t = KvSmartPtr<T>::queryFrom(e.get())) out.push_back(t);
  return out;
}

// A line from a to b in either direction.
inline bool hasLine(const std::vector<KvSmartPtr<KvDbEntity>>& entities, const KvGePoint3d& a,
                    const KvGePoint3d& b, double tol = 1e-6) {
  for (const auto& l : ofKind<KvDbLine>(entities))
    if ((near(l->fetchStartPoint(), a, tol) && near(l->fetchEndPoint(), b, tol)) ||
        (near(l->fetchStartPoint(), b, tol) && near(l->fetchEndPoint(), a, tol)))
      return true;
  return false;
}

// A line through p (between its ends).
inline bool lineThrough(const std::vector<KvSmartPtr<KvDbEntity>>& entities, const KvGePoint3d& p) {
  for (const auto& l : ofKind<KvDbLine>(entities)) {
    const KvGePoint3d a = l->fetchStartPoint(), b = l->fetchEndPoint();
    if (std::fabs(a.distanceTo(p) + p.distanceTo(b) - a.distanceTo(b)) < 1e-9) return true;
  }
  return false;
}

// The positions of the block's trailing POINT entities, in order.
inline std::vector<KvGePoint3d> trailingPoints(const std::vector<KvSmartPtr<KvDbEntity>>& entities) {
  std::vector<KvGePoint3d> out;
  for (auto it = entities.rbegin(); it != entities.rend(); ++it) {
    const auto p = KvSmartPtr<KvDbPoint>::queryFrom(it->get());
    if (!p) break;
    out.insert(out.begin(), p->fetchPosition());
  }
  return out;
}

// Arrowhead blocks by their insertion points; the filled arrowhead drawn without a block by its
// tip (its third corner).
inline std::vector<KvGePoint3d> arrowheadTips(const std::vector<KvSmartPtr<KvDbEntity>>& entities) {
  std::vector<KvGePoint3d> out;
  for (const auto& r : ofKind<KvDbBlockReference>(entities)) out.push_back(r->fetchPosition());
  for (const auto& s : ofKind<KvDbSolid>(entities)) out.push_back(s->pointAt(2));
  return out;
}

inline bool containsPoint(const std::vector<KvGePoint3d>& points, const KvGePoint3d& p,
                          double tol = 1e-6) {
  for (const auto& q : points)
    if (near(q, p, tol)) return true;
  return false;
}

// The text's contents without the leading "\\A<n>;" alignment code that DIMTOLJ puts in front.
inline std::string textOf(const std::vector<KvSmartPtr<KvDbEntity>>& entities) {
  const auto texts = ofKind<KvDbMText>(entities);
  std::string s = texts.empty() ? std::string() : texts.front()->fetchContents().toAnsi();
  if (s.size() > 3 && s[0] == '\\' && s[1] == 'A' && s[3] == ';') s = s.substr(4);
  return s;
}

}  // namespace kvdimblocktesthelpers

#endif  // KV_DIM_BLOCK_TEST_HELPERS_H
