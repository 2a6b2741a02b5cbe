// The seams of one face on a closed surface. Every step of a parameter-space loop that jumps
// from one copy of a seam line to the other is cut with nodes on the two boundary lines of the
// domain it leaves and enters, and both cuts are registered as crossings of those lines; the
// lines are then completed at the domain corners and the face's loops rebuilt as closed loops
// that run along the lines between their crossings.
#ifndef WR_SEAM_CROSSINGS_H
#define WR_SEAM_CROSSINGS_H

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "stGraph.h"
#include "wrCrossingList.h"
#include "wrFaceTessellator.h"

class wrSurface;

class wrSeamCrossings {
 public:
  // Line indices: a crossing's id / 1000 - 1.
  static constexpr int32_t kVUpper = 0;
  static constexpr int32_t kUUpper = 1;
  static constexpr int32_t kVLower = 2;
  static constexpr int32_t kULower = 3;

  // Nothing is owned; without an edge pool no graph edges are made. The vertex list receives
  // the 3D points of the domain corners and may be null (the corners then have none).
  wrSeamCrossings(wrSurface* surface, KvArray<KvGePoint3d>* vertexList, wrEdgePool* edgePool,
                  wrNodePool* nodePool);
  wrSeamCrossings(const wrSeamCrossings&) = delete;
  wrSeamCrossings& operator=(const wrSeamCrossings&) = delete;

  // The lines of the directions in which the envelope is bounded, and the seam jumps.
  void initLines();
  // Every loop of the tessellator, by registerLoop.
  void registerLoops(wrFaceTessellator& tessellator);
  // Cuts the loop's seam-jumping steps and registers their crossings; loops of fewer than two
  // nodes are left alone. Sets the loop's split flag when a step was cut.
  void registerLoop(int32_t loopIndex, stLoop2d& loop);
  void sortLines();
  // Entries become exits and exits entries on every present line, for loops to be reversed.
  void flipSides();

  // Whether the sorted lines pair up in the directions checked.
  bool linesConsistent(bool checkU, bool checkV);
  // Completes the lines at the domain corners and adds the loop of the four corners to a face
  // that covers the whole domain; false when the lines do not pair up.
  bool addDomainCorners(wrFaceTessellator& tessellator);
  // Replaces the split loops by closed loops walked along the lines; false when a walk breaks
  // off, the face then being skipped.
  bool rebuildLoops(wrFaceTessellator& tessellator, bool merge);
  // Appends the loop piece behind the crossing to nodes; returns the id of the crossing that
  // ends it, -1 when there is none.
  int32_t followLoop(const stCrossing& crossing, KvArray<stLoop2d>& loops, KvArray<stNode*>& nodes,
                     bool merge);
  // From the crossing with the id along its line, round the domain corners, to the next
  // crossing of a loop; null when there is none.
  stCrossing* nextCrossing(int32_t id, KvArray<stNode*>& nodes, bool merge);

  wrCrossingList& line(int32_t index) { return *lines_[index]; }
  // KvError eInvalidIndex for a loop or node that has none.
  int32_t crossingIdAt(int32_t loopIndex, int32_t nodeIndex) const;
  int32_t totalCrossings() const;

  wrEdgePool* edgePool;
  wrNodePool* nodePool;
  wrCrossingList vUpper{1000};
  wrCrossingList uUpper{2000};
  wrCrossingList vLower{3000};
  wrCrossingList uLower{4000};
  wrSurface* surface;
  double seamJumpV = 0.0;
  double seamJumpU = 0.0;
  // Per loop, per node: the id of the crossing registered at the node, or -1.
  KvArray<KvArray<int32_t>> crossingIds;
  KvArray<KvGePoint3d>* vertexList;

 private:
  // A node on the line of the given index at the along-line coordinate, inserted into the loop
  // at the index together with its crossing-id entry. twin: the node on the opposite line at the
  // same along-line coordinate, the same point of the surface, whose vertex the new node shares;
  // null for a cut between two samples.
  stNode* insertLineNode(stLoop2d& loop, KvArray<int32_t>& ids, int32_t at, int32_t lineIndex,
                         double along, const stNode* twin);
  // Appends node to nodes, joining it to the list's last node or merging it into it.
  void appendWalkNode(KvArray<stNode*>& nodes, stNode* node, bool merge);
  // Moves every fan edge of from over to into.
  void moveFanEdges(stNode* from, stNode* into);
  // A new edge from a to b in both fans; nothing without an edge pool.
  void joinNodes(stNode* a, stNode* b);

  wrCrossingList* lines_[4] = {&vUpper, &uUpper, &vLower, &uLower};
};

#endif  // WR_SEAM_CROSSINGS_H
