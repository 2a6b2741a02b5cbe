#include "KvDbMlnDxfFilerImpl.h"

#include "KvError.h"

KV_RX_DEFINE_MEMBERS(KvDbMlnDxfFilerImpl, KvDbAsciiDxfFilerImpl,
                     kvrxConstructPlain<KvDbMlnDxfFilerImpl>)

KvSmartPtr<KvDbMlnDxfFilerImpl> KvDbMlnDxfFilerImpl::createInstance() {
  if (!staticClass()) kvThrowError(eNotInitializedYet);
  return KvRxObjectImpl<KvDbMlnDxfFilerImpl>::createObject();
}

void KvDbMlnDxfFilerImpl::readString(KvString& value) {
  KvDbAsciiDxfFilerImpl::readString(value);
  value.trimLeading(KvChar(u' '));
}

bool KvDbMlnDxfFilerImpl::plainTextValue(std::string_view& bytes) const {
  if (!KvDbAsciiDxfFilerImpl::plainTextValue(bytes)) return false;
  const size_t text = bytes.find_first_not_of(' ');
  bytes.remove_prefix(text == std::string_view::npos ? bytes.size() : text);
  return true;
}
