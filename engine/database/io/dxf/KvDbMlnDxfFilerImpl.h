// The DXF filer of multiline style files: an ASCII DXF filer whose texts lose the blanks that
// those files put before their values.
#ifndef KV_DB_MLN_DXF_FILER_IMPL_H
#define KV_DB_MLN_DXF_FILER_IMPL_H

#include <string_view>

#include "KvDbAsciiDxfFilerImpl.h"

class KvDbMlnDxfFilerImpl : public KvDbAsciiDxfFilerImpl {
  KV_RX_DECLARE_MEMBERS(KvDbMlnDxfFilerImpl)

 public:
  // Raises eNotInitializedYet when the class is not registered.
  static KvSmartPtr<KvDbMlnDxfFilerImpl> createInstance();

  // As the ASCII filer reads them, without their leading blanks (' ').
  void readString(KvString& value) override;
  bool plainTextValue(std::string_view& bytes) const override;

 protected:
  KvDbMlnDxfFilerImpl() = default;
  friend class KvRxObjectImpl<KvDbMlnDxfFilerImpl>;
};

#endif  // KV_DB_MLN_DXF_FILER_IMPL_H
