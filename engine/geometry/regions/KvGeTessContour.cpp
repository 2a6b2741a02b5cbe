#include "KvGeTessContour.h"

KvGeTessContour::~KvGeTessContour() {
  for (int32_t i = 0; i < count; ++i) {
    KvGeContourVertex* next = first->next;
    delete first;
    first = next;
  }
}

KvGeContourVertex* kvgeAppendContourVertex(KvGeTessContour& contour, int32_t index,
                                           int32_t number) {
  auto* vertex = new KvGeContourVertex{&contour, nullptr, nullptr, index, number};
  if (contour.first == nullptr) {
    vertex->next = vertex->prev = vertex;
    contour.first = vertex;
  } else {
    KvGeContourVertex* last = contour.first->prev;
    vertex->prev = last;
    vertex->next = contour.first;
    last->next = vertex;
    contour.first->prev = vertex;
  }
  ++contour.count;
  return vertex;
}
