#ifndef KV_GE_CONTOUR_RING_H
#define KV_GE_CONTOUR_RING_H

// The two ring tests the tessellators' cutting loops end on, over either contour form (a head
// vertex with next and prev links). Both read two links at most and change nothing.

// False for an empty contour; true when the head's next vertex is its previous one (a ring of one
// or two vertices).
template <class Contour>
bool hasAtMostTwoVertices(const Contour& contour) {
  const auto* head = contour.head;
  return head && head->next == head->prev;
}

// False for an empty contour; true when the vertex two steps after the head is its previous one
// (a ring of three vertices, or of one).
template <class Contour>
bool isTriangleRing(const Contour& contour) {
  const auto* head = contour.head;
  return head && head->next->next == head->prev;
}

#endif  // KV_GE_CONTOUR_RING_H
