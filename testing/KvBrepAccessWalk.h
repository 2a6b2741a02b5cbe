// Walks of a body through the B-rep access handles and traversers, and of its document's records,
// counting every element kind, so that tests can hold one against the other.
#ifndef KV_BREP_ACCESS_WALK_H
#define KV_BREP_ACCESS_WALK_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "AcisFile.h"
#include "KvBrTraverser.h"
#include "KvGeCurve3d.h"
#include "KvIBrEntity.h"

namespace kvbrepwalk {

struct Counts {
  int64_t complexes = 0, shells = 0, faces = 0, loops = 0, coedges = 0, edges = 0, vertices = 0;
  // Faces reached from the shells and coedges reached around the edges, and the loop-vertex
  // visits.
  int64_t shellFaces = 0, edgeCoedges = 0, loopVertices = 0;
  bool operator==(const Counts&) const = default;
};

inline std::string describe(const Counts& c) {
  return "complexes " + std::to_string(c.complexes) + " shells " + std::to_string(c.shells) +
         " faces " + std::to_string(c.faces) + " loops " + std::to_string(c.loops) + " coedges " +
         std::to_string(c.coedges) + " edges " + std::to_string(c.edges) + " vertices " +
         std::to_string(c.vertices) + " shell faces " + std::to_string(c.shellFaces) +
         " edge coedges " + std::to_string(c.edgeCoedges) + " loop vertices " +
         std::to_string(c.loopVertices);
}

// Each level: start, then take and advance while not done, bounded by the limit (a walk that does
// not end is a fault the test reports).
template <class Traverser, class Owner, class Start, class Visit>
int64_t walkLevel(Traverser& t, const Owner& owner, Start start, int64_t limit, Visit visit) {
  const KvBrErrorStatus status = (t.*start)(owner);
  if (status == kBrNotApplicable || status == kBrUnsuitableTopology) return 0;
  EXPECT_EQ(status, kBrOk);
  if (status != kBrOk) return 0;
  int64_t n = 0;
  for (; !t.isDone() && n <= limit; t.advance(), ++n)
    visit(t);
  EXPECT_LE(n, limit) << "a walk that does not come round";
  return n;
}

// The body through the handles: complexes, their shells, the shells' faces, their loops and the
// loops' coedges; every face, edge and vertex of the body file; the coedges around each edge.
inline Counts walkHandles(const KvBrBrep& brep, int64_t limit) {
  Counts c;
  KvBrBrepComplexTraverser complexes;
  c.complexes =
      walkLevel(complexes, brep, &KvBrBrepComplexTraverser::startOnBrep, limit,
                [&](KvBrBrepComplexTraverser& at) {
                  KvBrComplexShellTraverser shells;
                  c.shells += walkLevel(
                      shells, at.currentComplex(), &KvBrComplexShellTraverser::startOnComplex,
                      limit, [&](KvBrComplexShellTraverser& s) {
                        KvBrShellFaceTraverser faces;
                        c.shellFaces += walkLevel(faces, s.currentShell(),
                                                  &KvBrShellFaceTraverser::startOnShell, limit,
                                                  [&](KvBrShellFaceTraverser&) {});
                      });
                });
  KvBrBrepFaceTraverser faces;
  c.faces = walkLevel(
      faces, brep, &KvBrBrepFaceTraverser::startOnBrep, limit, [&](KvBrBrepFaceTraverser& f) {
        const KvBrFace face = f.currentFace();
        KvBrFaceLoopTraverser loops;
        c.loops += walkLevel(
            loops, face, &KvBrFaceLoopTraverser::startOnFace, limit, [&](KvBrFaceLoopTraverser& l) {
              const KvBrLoop loop = l.currentLoop();
              EXPECT_TRUE(loop.owningFace().isSameEntity(face));
              KvBrLoopEdgeTraverser coedges;
              c.coedges += walkLevel(coedges, loop, &KvBrLoopEdgeTraverser::startOnLoop, limit,
                                     [&](KvBrLoopEdgeTraverser& e) {
                                       EXPECT_EQ(e.currentCoedge()->loop(), loop.implementation());
                                     });
              KvBrLoopVertexTraverser vertices;
              c.loopVertices += walkLevel(vertices, loop, &KvBrLoopVertexTraverser::startOnLoop,
                                          limit, [&](KvBrLoopVertexTraverser&) {});
            });
      });
  KvBrBrepEdgeTraverser edges;
  c.edges = walkLevel(
      edges, brep, &KvBrBrepEdgeTraverser::startOnBrep, limit, [&](KvBrBrepEdgeTraverser& e) {
        const KvBrEdge edge = e.currentEdge();
        KvBrEdgeLoopTraverser around;
        c.edgeCoedges += walkLevel(around, edge, &KvBrEdgeLoopTraverser::startOnEdge, limit,
                                   [&](KvBrEdgeLoopTraverser& a) {
                                     EXPECT_EQ(a.currentCoedge()->edge(), edge.implementation());
                                   });
      });
  KvBrBrepVertexTraverser vertices;
  c.vertices = walkLevel(vertices, brep, &KvBrBrepVertexTraverser::startOnBrep, limit,
                         [&](KvBrBrepVertexTraverser&) {});
  return c;
}

// The same from the records: shells' faces along their face chains, loops on faces and the
// coedges whose owner is a loop; the coedges around edges are those same coedges.
inline Counts countRecords(const ACIS::File& file) {
  Counts c;
  std::set<std::pair<ACIS::ENTITY*, ACIS::ENTITY*>> loopStarts;
  for (int32_t i = 0; i < file.recordCount(); ++i) {
    ACIS::ENTITY* r = file.recordAt(i);
    if (!r) continue;
    if (r->isA(ACIS::RecordClass::Lump)) ++c.complexes;
    if (r->isA(ACIS::RecordClass::Shell)) {
      ++c.shells;
      for (ACIS::ENTITY* f = ACIS::linkOf(r, ACIS::field::kShellFace);
           f && c.shellFaces <= file.recordCount(); f = ACIS::linkOf(f, ACIS::field::kFaceNext))
        ++c.shellFaces;
    }
    if (r->isA(ACIS::RecordClass::Edge)) ++c.edges;
    if (r->isA(ACIS::RecordClass::Vertex)) ++c.vertices;
    if (r->isA(ACIS::RecordClass::Face)) ++c.faces;
    if (r->isA(ACIS::RecordClass::Loop) && ACIS::linkOf(r, ACIS::field::kLoopFace)) ++c.loops;
    if (r->isA(ACIS::RecordClass::Coedge)) {
      ACIS::ENTITY* owner = ACIS::linkOf(r, ACIS::field::kCoedgeOwner);
      if (owner && owner->isA(ACIS::RecordClass::Loop) &&
          ACIS::linkOf(owner, ACIS::field::kLoopFace)) {
        ++c.coedges;
        ++c.edgeCoedges;
        // A coedge starts at its edge's start vertex, or at the end of a reversed one.
        auto* coedge = dynamic_cast<ACIS::TableRecord*>(r);
        ACIS::ENTITY* edge = ACIS::linkOf(r, ACIS::field::kCoedgeEdge);
        if (coedge && edge) {
          const bool reversed = coedge->field(ACIS::field::kCoedgeSense).logical;
          ACIS::ENTITY* v =
              ACIS::linkOf(edge, reversed ? ACIS::field::kEdgeEnd : ACIS::field::kEdgeStart);
          if (v) loopStarts.insert({owner, v});
        }
      }
    }
  }
  c.loopVertices = int64_t(loopStarts.size());
  return c;
}

}  // namespace kvbrepwalk

#endif  // KV_BREP_ACCESS_WALK_H
