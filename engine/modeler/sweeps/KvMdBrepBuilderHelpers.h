// The result object of the modeller's B-rep builder: a counted runtime object that owns the one
// body it holds, so that the body travels through interfaces that return runtime objects.
#ifndef KV_MD_BREP_BUILDER_HELPERS_H
#define KV_MD_BREP_BUILDER_HELPERS_H

#include <memory>

#include "KvRxObject.h"

class KvMdBody;

namespace KvMdBrepBuilderHelpers {

class KvMdBodyResult : public KvRxObject {
 public:
  KvMdBodyResult();
  ~KvMdBodyResult() override;

  // Takes the body over; the body held before is deleted.
  void setBody(KvMdBody* body);
  KvMdBody* body() const { return body_.get(); }
  // Hands the body over to the caller and leaves the result empty.
  KvMdBody* takeBody() { return body_.release(); }

 private:
  std::unique_ptr<KvMdBody> body_;
};

}  // namespace KvMdBrepBuilderHelpers

// A result with reference count 1 and no body.
KvSmartPtr<KvMdBrepBuilderHelpers::KvMdBodyResult> kvmdNewBodyResult();

#endif  // KV_MD_BREP_BUILDER_HELPERS_H
