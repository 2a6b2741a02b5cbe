#ifndef KV_GE_CONTOUR_RING_H
#define KV_GE_CONTOUR_RING_H

// The two ring tests the tessellators' cutting loops end on. Both read two links at most and
// change nothing.

struct KvGeTessContour;

// False for an empty contour; true when the head's next vertex is its previous one (a ring of one
// or two vertices).
bool hasAtMostTwoVertices(const KvGeTessContour& contour);
// False for an empty contour; true when the vertex two steps after the head is its previous one
// (a ring of three vertices, or of one).
bool isTriangleRing(const KvGeTessContour& contour);

#endif  // KV_GE_CONTOUR_RING_H
