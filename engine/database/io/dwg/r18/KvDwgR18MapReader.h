// The reading half of the 2004 container's maps: the system pages that hold them, the page map
// (page list, page index, gap tree) and the section map (section dictionary), read into the
// container's file information. KvDwgR18MapWriter is the writing half.
#ifndef KV_DWG_R18_MAP_READER_H
#define KV_DWG_R18_MAP_READER_H

#include <cstdint>
#include <vector>

#include "KvRxObject.h"

class KvDwgR18FileController;
class KvStreamBuf;

// Every size and count a map gives is checked against the file and the map's own bytes before
// it sizes anything; damage raises eDwgNeedsRecovery. In recovery a map whose checksum does not
// match is taken when it decompresses to the size its header gives, and the container is told
// (systemPageDamaged).
class KvDwgR18MapReader {
 public:
  // The container must have its file stream and header block read, and must outlive the reader.
  explicit KvDwgR18MapReader(KvDwgR18FileController& container) : container_(container) {}

  // A memory stream over the decompressed data of the system page at the file offset.
  KvSmartPtr<KvStreamBuf> readSystemPage(uint32_t expectedType, uint64_t offset);
  // Fill the page list, its index and the gap tree, and the section dictionary.
  void readPageMap();
  void readSectionMap();

 private:
  KvDwgR18FileController& container_;
  // The decompressed data of the last system page read.
  std::vector<uint8_t> systemPage_;
};

#endif  // KV_DWG_R18_MAP_READER_H
