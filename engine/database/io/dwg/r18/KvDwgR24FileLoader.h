// The loader of DWG files of the 2010, 2013 and 2018 formats ("AC1024", "AC1027", "AC1032"):
// the 2004 loader whose object records carry their handle-stream length and the 2010 object
// type, and whose texts are UTF-16 in the string part of each record.
#ifndef KV_DWG_R24_FILE_LOADER_H
#define KV_DWG_R24_FILE_LOADER_H

#include "KvDwgR18FileLoader.h"

class KvDwgR24FileLoader : public KvDwgR18FileLoader {
  KV_RX_DECLARE_MEMBERS(KvDwgR24FileLoader)

 public:
  static KvSmartPtr<KvDwgR24FileLoader> createInstance();

  // No named-entry-list reader: no step of a load reads that record and no section is named
  // for it, so there is nothing for one to consume.
  // The texts of the named sections in their 2007 form (UTF-16).
  KvString readString16() override;
  KvString readString32() override;

 protected:
  std::unique_ptr<KvDwgFileSplitStream> newRecordStream() const override;
  // The data with its string part ends where the handles begin.
  void prepareRecordStream(KvDwgFileSplitStream& stream, uint64_t dataBits,
                           uint64_t handleBits) const override;
};

#endif  // KV_DWG_R24_FILE_LOADER_H
