#include "KvBrepRenderCache.h"

void wrRenderCache::transformBy(const KvGeMatrix3d& matrix, bool onlyOwn) {
  transform.multiplyLeft(matrix);
  if (onlyOwn) return;
  for (Element& element : elements) {
    if (element.item) element.transform.multiplyLeft(matrix);
  }
}
