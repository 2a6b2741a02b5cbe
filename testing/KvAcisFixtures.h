// Solid-model documents made here for tests, fuzz seeds and benchmarks: SAT text of boxes, each
// box one lump of six planar faces, twelve straight edges and eight vertices.
#ifndef KV_ACIS_FIXTURES_H
#define KV_ACIS_FIXTURES_H

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvacisfixtures {

// SAT text of version 700 for one body of `count` unit boxes side by side along x. With
// colorOnFirstFace, the first face carries a colour attribute.
inline std::string boxesSat(int count = 1, bool colorOnFirstFace = false) {
  static const double corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  // Faces as corner cycles, counter-clockwise seen from outside, with their outward normals.
  static const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                  {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  static const double normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0},
                                       {1, 0, 0},  {0, 1, 0}, {-1, 0, 0}};
  std::vector<std::string> records;
  auto n = [](double v) {
    std::string s = std::to_string(v);
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
  };
  auto p = [](int i) { return "$" + std::to_string(i); };
  records.push_back("body $-1 -1 $-1 $1 $-1 $-1 #");
  int next = 1;
  const int attribute = colorOnFirstFace ? 1 : -1;
  std::vector<std::string> lumpsAndRest;
  std::vector<std::string> out(1, records[0]);
  // Layout per box, after the body: lump, shell, 6 faces, 6 loops, 24 coedges, 12 edges,
  // 8 vertices, 8 points, 6 planes, 12 straights = 84 records; the attribute comes last.
  const int perBox = 84;
  for (int b = 0; b < count; ++b) {
    const int base = next;
    const int lump = base, shell = base + 1, face0 = base + 2, loop0 = base + 8,
              coedge0 = base + 14, edge0 = base + 38, vertex0 = base + 50, point0 = base + 58,
              plane0 = base + 66, straight0 = base + 72;
    std::map<std::pair<int, int>, int> edgeOf;
    std::vector<std::pair<int, int>> edges;
    for (auto& f : faces)
      for (int i = 0; i < 4; ++i) {
        const int a = std::min(f[i], f[(i + 1) % 4]), c = std::max(f[i], f[(i + 1) % 4]);
        if (edgeOf.emplace(std::make_pair(a, c), int(edges.size())).second) edges.push_back({a, c});
      }
    std::vector<int> edgeCoedge(12, -1), coedgePartner(24, -1);
    std::map<int, int> firstUse;
    for (int f = 0; f < 6; ++f)
      for (int i = 0; i < 4; ++i) {
        const int a = faces[f][i], c = faces[f][(i + 1) % 4];
        const int e = edgeOf[{std::min(a, c), std::max(a, c)}];
        const int k = f * 4 + i;
        if (edgeCoedge[size_t(e)] < 0) {
          edgeCoedge[size_t(e)] = k;
        } else {
          coedgePartner[size_t(k)] = edgeCoedge[size_t(e)];
          coedgePartner[size_t(edgeCoedge[size_t(e)])] = k;
        }
      }
    const int nextLump = b + 1 < count ? base + perBox : -1;
    out.push_back("lump $-1 -1 $-1 " + p(nextLump) + " " + p(shell) + " $0 #");
    out.push_back("shell $-1 -1 $-1 $-1 $-1 " + p(face0) + " $-1 " + p(lump) + " #");
    for (int f = 0; f < 6; ++f) {
      const std::string attrib = b == 0 && f == 0 ? p(attribute == 1 ? count * perBox + 1 : -1) : "$-1";
      out.push_back("face " + attrib + " -1 $-1 " + p(f < 5 ? face0 + f + 1 : -1) + " " +
                    p(loop0 + f) + " " + p(shell) + " $-1 " + p(plane0 + f) + " forward single #");
    }
    for (int f = 0; f < 6; ++f)
      out.push_back("loop $-1 -1 $-1 $-1 " + p(coedge0 + f * 4) + " " + p(face0 + f) + " #");
    for (int f = 0; f < 6; ++f)
      for (int i = 0; i < 4; ++i) {
        const int a = faces[f][i], c = faces[f][(i + 1) % 4];
        const int e = edgeOf[{std::min(a, c), std::max(a, c)}];
        const int k = f * 4 + i;
        out.push_back("coedge $-1 -1 $-1 " + p(coedge0 + f * 4 + (i + 1) % 4) + " " +
                      p(coedge0 + f * 4 + (i + 3) % 4) + " " + p(coedge0 + coedgePartner[size_t(k)]) +
                      " " + p(edge0 + e) + (a < c ? " forward " : " reversed ") + p(loop0 + f) +
                      " $-1 #");
      }
    for (int e = 0; e < 12; ++e)
      out.push_back("edge $-1 -1 $-1 " + p(vertex0 + edges[size_t(e)].first) + " 0 " +
                    p(vertex0 + edges[size_t(e)].second) + " 1 " +
                    p(coedge0 + edgeCoedge[size_t(e)]) + " " + p(straight0 + e) +
                    " forward @7 unknown #");
    for (int v = 0; v < 8; ++v) {
      int e = 0;
      while (edges[size_t(e)].first != v && edges[size_t(e)].second != v) ++e;
      out.push_back("vertex $-1 -1 $-1 " + p(edge0 + e) + " " + p(point0 + v) + " #");
    }
    for (int v = 0; v < 8; ++v)
      out.push_back("point $-1 -1 $-1 " + n(corner[v][0] + 2 * b) + " " + n(corner[v][1]) + " " +
                    n(corner[v][2]) + " #");
    for (int f = 0; f < 6; ++f) {
      const double* c = corner[faces[f][0]];
      out.push_back("plane-surface $-1 -1 $-1 " + n(c[0] + 2 * b) + " " + n(c[1]) + " " + n(c[2]) +
                    " " + n(normals[f][0]) + " " + n(normals[f][1]) + " " + n(normals[f][2]) +
                    (normals[f][0] != 0 ? " 0 1 0" : " 1 0 0") + " forward_v I I I I #");
    }
    for (int e = 0; e < 12; ++e) {
      const double* a = corner[edges[size_t(e)].first];
      const double* c = corner[edges[size_t(e)].second];
      out.push_back("straight-curve $-1 -1 $-1 " + n(a[0] + 2 * b) + " " + n(a[1]) + " " + n(a[2]) +
                    " " + n(c[0] - a[0]) + " " + n(c[1] - a[1]) + " " + n(c[2] - a[2]) + " I I #");
    }
    next += perBox;
  }
  if (colorOnFirstFace) out.push_back("color-adesk-attrib $-1 -1 $-1 $-1 $3 1 #");
  std::string text = "700 " + std::to_string(out.size()) +
                     " 1 0 \r\n@33 Kestrel Vector Guild ACIS Builder @12 ACIS 7.00 NT "
                     "@24 Wed May 05 14:46:44 2004 \r\n1 9.9999999999999995e-007 1e-010 \r\n";
  for (const std::string& r : out)
    text += r + "\r\n";
  return text + "End-of-ACIS-data \r\n";
}

// SAT text of version 700 for a body and `count` procedural curves, each an exact intersection
// curve holding a clamped cubic B-spline of `points` control points, every second curve sharing
// the subtype of the one before by reference.
inline std::string curvesSat(int count, int points = 40) {
  std::string text = "700 0 1 0 \r\n@33 Kestrel Vector Guild ACIS Builder @12 ACIS 7.00 NT "
                     "@24 Wed May 05 14:46:44 2004 \r\n1 9.9999999999999995e-007 1e-010 \r\n"
                     "body $-1 -1 $-1 $-1 $-1 $-1 #\r\n";
  int full = 0;
  for (int c = 0; c < count; ++c) {
    if (c % 2 == 1) {
      text += "intcurve-curve $-1 -1 $-1 reversed { ref " + std::to_string(full - 1) + " } I I #\r\n";
      continue;
    }
    // Knots 0 (multiplicity 4), 1 .. points - 4, points - 3 (multiplicity 4).
    const int interior = points - 4;
    std::string knots = std::to_string(interior + 2) + " 0 3";
    for (int k = 1; k <= interior; ++k)
      knots += " " + std::to_string(k) + " 1";
    knots += " " + std::to_string(interior + 1) + " 3";
    std::string controls;
    for (int p = 0; p < points; ++p)
      controls += " " + std::to_string(p) + " " + std::to_string((p * 7 + c) % 5) + " " +
                  std::to_string(c);
    text += "intcurve-curve $-1 -1 $-1 forward { exactcur full nubs 3 open " + knots + controls +
            " 0 null_surface null_surface nullbs nullbs I I 0 0 0 I I } I I #\r\n";
    ++full;
  }
  return text + "End-of-ACIS-data \r\n";
}

}  // namespace kvacisfixtures

#endif  // KV_ACIS_FIXTURES_H
