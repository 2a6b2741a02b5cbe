#include "KvMdBoolean.h"

#include <iterator>

#include "KvMdBooleanImpl.h"

namespace {

constexpr const KvChar* kErrorTexts[] = {
    u"Success",
    u"Not implemented",
    u"Null input body",
    u"Null output body",
    u"Bad tolerance",
    u"Invalid input",
    u"Invalid input body",
    u"Create seam edges crash",
    u"Invalid subdivided body",
    u"Invalid output body",
    u"Invalid Intersection Graph",
    u"Incorrect intersections in Intersection Graph",
    u"Unknown error",
    u"Find shell components failed",
    u"Filter shell components failed",
    u"Merge shell components failed",
    u"Restore overlaps crash",
    u"Body subdivision crash",
    u"Boolean on solid bodies crash",
    u"Boolean on sheet bodies crash",
    u"Void subtraction crash",
    u"Body join crash",
    u"General Mass Boolean crash",
    u"Boolean split body crash",
    u"Boolean on sheet body and solid body crash",
    u"General Sculpt crash",
};

}  // namespace

KvMdBoolean::KvMdBoolean(const KvMdBooleanSettings& settings)
    : impl_(new KvMdBooleanImpl(settings)) {}

KvMdBoolean::~KvMdBoolean() { delete impl_; }

void KvMdBoolean::setInputBody(int32_t index, KvMdBody* body, bool takeOwnership) {
  impl_->setInputBody(index, body, takeOwnership);
}

void KvMdBoolean::setCallbacks(KvMdBooleanCallbacks* callbacks) { impl_->setCallbacks(callbacks); }

KvMdBoolean::ErrorCode KvMdBoolean::run() { return ErrorCode(impl_->runByMode(false)); }

KvMdBody* KvMdBoolean::takeResultBody() { return impl_->takeResultBody(); }

KvGeTolerance& KvMdBoolean::tolerance() { return impl_->tolerance(); }

KvString KvMdBoolean::errorText(int32_t code) {
  if (code >= 0 && code < int32_t(std::size(kErrorTexts))) return KvString(kErrorTexts[code]);
  KvString text;
  text.setFormatted(u"Unknown message (code: %d)", code);
  return text;
}
