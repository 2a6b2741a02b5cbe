// A body built through the ACIS B-rep builder for the renderer's tests, kept with the document
// its handles read and with its faces' surfaces in traversal order (the k-th face is drawn under
// the marker 4k + 5). A body the builder refuses is reported as a test failure and left empty.
#ifndef WR_BUILT_BODY_H
#define WR_BUILT_BODY_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "AcisBrepBuilderRX.h"
#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvError.h"
#include "KvGeSurface.h"
#include "KvRxVoidStore.h"
#include "wrFaceWalk.h"

namespace wrtest {

struct BuiltBody {
  // constructionFlag 1 builds a closed solid, 0 an open sheet; the builder refuses a sheet
  // described as a solid.
  explicit BuiltBody(const std::function<void(KvIBrepBuilder&)>& describe,
                     int32_t constructionFlag = 1) {
    AcisBrepBuilderRX builder(constructionFlag);
    describe(builder);
    KvRxObjectPtr result;
    try {
      result = builder.build();
    } catch (const KvError& e) {
      ADD_FAILURE() << "the builder refused the body: " << int(e.resultCode());
      return;
    }
    auto* store = static_cast<KvRxVoidStore*>(result.get());
    file.reset(static_cast<ACIS::File*>(store ? store->data() : nullptr));
    if (!file) return;
    brep.setImplementation(file->brepFile());
    wrForEachFace(brep, [this](const KvBrFace& face, int32_t) {
      surfaces.emplace_back(face.createSurface());
      return true;
    });
  }

  std::unique_ptr<ACIS::File> file;
  KvBrBrep brep;
  std::vector<std::unique_ptr<KvGeSurface>> surfaces;
};

}  // namespace wrtest

#endif  // WR_BUILT_BODY_H
