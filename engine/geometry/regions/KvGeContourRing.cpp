#include "KvGeContourRing.h"

#include "KvGeTessContour.h"

bool hasAtMostTwoVertices(const KvGeTessContour& contour) {
  const KvGeContourVertex* head = contour.first;
  return head && head->next == head->prev;
}

bool isTriangleRing(const KvGeTessContour& contour) {
  const KvGeContourVertex* head = contour.first;
  return head && head->next->next == head->prev;
}
