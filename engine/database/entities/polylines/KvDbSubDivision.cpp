#include "KvDbSubDivision.h"

#include <algorithm>
#include <unordered_map>

namespace {

uint64_t edgeKey(int32_t a, int32_t b) {
  if (a > b) std::swap(a, b);
  return (uint64_t(uint32_t(a)) << 32) | uint32_t(b);
}

struct EdgeInfo {
  int32_t a, b;
  double crease;
  int32_t origin;
  int32_t faces[2] = {-1, -1};
  int32_t faceCount = 0;
};

// The control mesh made whole: valid faces, and an edge record for every side of them.
// A smoothing step knows the edge of each side of the faces it makes, so only the control mesh
// looks its edges up by their ends.
struct Mesh {
  std::vector<KvGePoint3d> vertices;
  std::vector<std::vector<int32_t>> faces;
  std::vector<int32_t> faceOrigins;
  std::vector<EdgeInfo> edges;
  std::unordered_map<uint64_t, int32_t> edgeIndex;
  // The edge of every side, face after face: side i of a face runs from its corner i to the next.
  std::vector<int32_t> sides;

  int32_t edgeOf(int32_t a, int32_t b) {
    const auto [it, added] = edgeIndex.try_emplace(edgeKey(a, b), int32_t(edges.size()));
    if (added) edges.push_back(EdgeInfo{a, b, 0.0, 0});
    return it->second;
  }
  void linkSide(int32_t f, int32_t edge) {
    EdgeInfo& e = edges[edge];
    if (e.faceCount < 2) e.faces[e.faceCount] = f;
    ++e.faceCount;
    sides.push_back(edge);
  }
  void linkFaces() {
    sides.clear();
    for (int32_t f = 0; f < int32_t(faces.size()); ++f) {
      const std::vector<int32_t>& c = faces[f];
      for (size_t i = 0; i < c.size(); ++i)
        linkSide(f, edgeOf(c[i], c[(i + 1) % c.size()]));
    }
  }
};

Mesh prepare(const std::vector<KvGePoint3d>& vertices, const std::vector<int32_t>& faceList,
             const std::vector<int32_t>& edges, const std::vector<double>& creases,
             const std::vector<int32_t>& edgeOrigins) {
  Mesh m;
  m.vertices = vertices;
  const int32_t n = int32_t(vertices.size());
  int32_t control = 0;
  for (size_t at = 0; at < faceList.size(); ++control) {
    const int32_t count = faceList[at];
    // A count the list cannot hold ends the list.
    if (count < 0 || size_t(count) >= faceList.size() - at) break;
    std::vector<int32_t> face(faceList.begin() + at + 1, faceList.begin() + at + 1 + count);
    at += size_t(count) + 1;
    // A face naming a vertex the mesh lacks is left out, not made a failure of the whole
    // smoothing: one damaged face would otherwise cost the mesh its smoothed drawing.
    const bool valid = count >= 3 && std::all_of(face.begin(), face.end(), [&](int32_t v) {
                         return v >= 0 && v < n;
                       });
    if (!valid) continue;
    m.faces.push_back(std::move(face));
    m.faceOrigins.push_back(control);
  }
  for (size_t i = 0; i + 1 < edges.size(); i += 2) {
    const int32_t a = edges[i], b = edges[i + 1];
    if (a < 0 || b < 0 || a >= n || b >= n || a == b) continue;
    EdgeInfo& e = m.edges[m.edgeOf(a, b)];
    e.a = a;
    e.b = b;
    const size_t k = i / 2;
    e.crease = k < creases.size() ? creases[k] : 0.0;
    e.origin = k < edgeOrigins.size() ? edgeOrigins[k] : 0;
  }
  m.linkFaces();
  return m;
}

Mesh step(Mesh& m) {
  const int32_t nv = int32_t(m.vertices.size());
  const int32_t nf = int32_t(m.faces.size());
  const int32_t ne = int32_t(m.edges.size());
  Mesh out;
  out.vertices.resize(size_t(nv) + nf + ne);
  // Face points.
  for (int32_t f = 0; f < nf; ++f) {
    KvGeVector3d sum(0, 0, 0);
    for (const int32_t v : m.faces[f]) sum += m.vertices[v].asVector();
    const KvGeVector3d average = sum * (1.0 / double(m.faces[f].size()));
    out.vertices[nv + f] = KvGePoint3d(average.x, average.y, average.z);
  }
  // Edge points.
  for (int32_t e = 0; e < ne; ++e) {
    const EdgeInfo& edge = m.edges[e];
    const KvGeVector3d a = m.vertices[edge.a].asVector(), b = m.vertices[edge.b].asVector();
    KvGeVector3d p = (a + b) * 0.5;
    if (edge.crease == 0.0 && edge.faceCount == 2)
      p = (a + b + out.vertices[nv + edge.faces[0]].asVector() +
           out.vertices[nv + edge.faces[1]].asVector()) *
          0.25;
    out.vertices[nv + nf + e] = KvGePoint3d(p.x, p.y, p.z);
  }
  // Vertex points, from the edges and faces around each vertex.
  std::vector<int32_t> valence(nv, 0), sharp(nv, 0), boundary(nv, 0);
  std::vector<KvGeVector3d> neighbours(nv, KvGeVector3d(0, 0, 0));
  std::vector<KvGeVector3d> sharpNeighbours(nv, KvGeVector3d(0, 0, 0));
  std::vector<KvGeVector3d> boundaryNeighbours(nv, KvGeVector3d(0, 0, 0));
  std::vector<KvGeVector3d> facePoints(nv, KvGeVector3d(0, 0, 0));
  for (const EdgeInfo& e : m.edges) {
    if (e.faceCount == 0) continue;
    for (const int32_t end : {0, 1}) {
      const int32_t v = end == 0 ? e.a : e.b;
      const KvGeVector3d other = m.vertices[end == 0 ? e.b : e.a].asVector();
      ++valence[v];
      neighbours[v] += other;
      // A crease along the boundary adds nothing: the boundary is sharp already, and its ends
      // keep following the boundary rule.
      if (e.crease != 0.0 && e.faceCount >= 2) {
        ++sharp[v];
        sharpNeighbours[v] += other;
      }
      if (e.faceCount == 1) {
        ++boundary[v];
        boundaryNeighbours[v] += other;
      }
    }
  }
  for (int32_t f = 0; f < nf; ++f)
    for (const int32_t v : m.faces[f]) facePoints[v] += out.vertices[nv + f].asVector();
  for (int32_t v = 0; v < nv; ++v) {
    const KvGeVector3d p = m.vertices[v].asVector();
    const double n = valence[v];
    KvGeVector3d q = p;
    if (n > 0 && boundary[v] == 0 && sharp[v] <= 1)
      q = p * ((n - 2.0) / n) + (neighbours[v] + facePoints[v]) * (1.0 / (n * n));
    else if (sharp[v] == 2 && boundary[v] == 0)
      q = p * 0.75 + sharpNeighbours[v] * 0.125;
    else if (sharp[v] == 0 && boundary[v] == 2 && n > 2)
      q = p * 0.75 + boundaryNeighbours[v] * 0.125;
    out.vertices[v] = KvGePoint3d(q.x, q.y, q.z);
  }
  // Children: a quadrilateral at every corner, the halves of every edge and the spokes inside
  // every face. Every edge is kept, the spokes with origin 0, where a list of only the creased
  // and numbered edges would do for the creases: the wireframe draws the halves of each control
  // edge by their origin. The numbering (edge points in edge order, each corner's quadrilateral
  // starting at that corner, faces tracing their control face by origin rather than copies of
  // per-face lists) is this mesh's own; the geometry is Catmull-Clark's either way. Edge e's halves are edges 2e (from its first end) and 2e + 1; a half and a spoke
  // are found from the parent's sides, as a look-up of their ends would find them.
  size_t corners = 0;
  for (const std::vector<int32_t>& face : m.faces) corners += face.size();
  out.edges.reserve(size_t(ne) * 2 + corners);
  out.faces.reserve(corners);
  out.faceOrigins.reserve(corners);
  out.sides.reserve(corners * 4);
  for (int32_t e = 0; e < ne; ++e) {
    const EdgeInfo& edge = m.edges[e];
    // A positive crease wears off by one a step, never below smooth; a negative one stays. The
    // floor at 0 is deliberate: unclamped, a fractional crease (0.5) would turn negative after one
    // step, that is sharp for ever.
    const double crease = edge.crease > 0.0 ? std::max(edge.crease - 1.0, 0.0) : edge.crease;
    const int32_t middle = nv + nf + e;
    out.edges.push_back(EdgeInfo{edge.a, middle, crease, edge.origin});
    out.edges.push_back(EdgeInfo{middle, edge.b, crease, edge.origin});
  }
  // The half of edge e that ends at vertex v; an edge from a vertex to itself is found by its
  // first half, both halves having the same ends.
  const auto halfAt = [&](int32_t e, int32_t v) { return 2 * e + (m.edges[e].a == v ? 0 : 1); };
  std::vector<int32_t> spokes;
  size_t side = 0;
  for (int32_t f = 0; f < nf; ++f) {
    const std::vector<int32_t>& c = m.faces[f];
    const size_t k = c.size();
    const int32_t* around = m.sides.data() + side;
    side += k;
    // The spoke from each side's middle to the face point; a face that runs along one edge
    // twice has one spoke there.
    spokes.assign(k, -1);
    for (size_t i = 0; i < k; ++i) {
      for (size_t j = 0; j < i && spokes[i] < 0; ++j)
        if (around[j] == around[i]) spokes[i] = spokes[j];
      if (spokes[i] >= 0) continue;
      spokes[i] = int32_t(out.edges.size());
      out.edges.push_back(EdgeInfo{nv + nf + around[i], nv + f, 0.0, 0});
    }
    for (size_t i = 0; i < k; ++i) {
      const size_t before = (i + k - 1) % k;
      const int32_t child = int32_t(out.faces.size());
      out.faces.push_back({c[i], nv + nf + around[i], nv + f, nv + nf + around[before]});
      out.faceOrigins.push_back(m.faceOrigins[f]);
      out.linkSide(child, halfAt(around[i], c[i]));
      out.linkSide(child, spokes[i]);
      out.linkSide(child, spokes[before]);
      out.linkSide(child, halfAt(around[before], c[i]));
    }
  }
  return out;
}

}  // namespace

bool kvdbSubdivideMesh(const std::vector<KvGePoint3d>& vertices,
                       const std::vector<int32_t>& faceList, const std::vector<int32_t>& edges,
                       const std::vector<double>& creases, const std::vector<int32_t>& edgeOrigins,
                       int32_t level, KvDbSubdividedMesh& out) {
  out = KvDbSubdividedMesh();
  // A level beyond the deepest smoothing fails rather than passing the control mesh off as
  // smoothed: the mesh then draws by the entity's default drawing.
  if (level < 0 || level > kKvDbMaxSubdivisionLevel) return false;
  Mesh m = prepare(vertices, faceList, edges, creases, edgeOrigins);
  for (int32_t i = 0; i < level; ++i) m = step(m);
  out.vertices = std::move(m.vertices);
  for (const std::vector<int32_t>& face : m.faces) {
    out.faceList.push_back(int32_t(face.size()));
    out.faceList.insert(out.faceList.end(), face.begin(), face.end());
  }
  out.faceOrigins = std::move(m.faceOrigins);
  for (const EdgeInfo& e : m.edges) {
    out.edges.push_back(e.a);
    out.edges.push_back(e.b);
    out.creases.push_back(e.crease);
    out.edgeOrigins.push_back(e.origin);
  }
  return true;
}
