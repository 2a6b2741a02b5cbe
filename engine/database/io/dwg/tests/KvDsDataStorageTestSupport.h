// What the data-storage tests share: the content of a paged DWG file's section
// "AcDb:AcDsPrototype_1b" and the records it holds.
#ifndef KV_DS_DATA_STORAGE_TEST_SUPPORT_H
#define KV_DS_DATA_STORAGE_TEST_SUPPORT_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "KvDbDatabase.h"
#include "KvDsDataStorageReader.h"
#include "KvDsRecordIndex.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18PagedStream.h"
#include "KvMemoryStream.h"

namespace kvdstest {

using Bytes = std::vector<uint8_t>;

inline KvSmartPtr<KvMemoryStreamImpl<>> streamOf(const Bytes& bytes) {
  auto stream = KvMemoryStreamImpl<>::createNew();
  stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  return stream;
}

// The section of a 2013-or-later file; empty when the file has none.
inline Bytes storedSection(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  KvDwgR18FileController reader;
  reader.openContainer(streamOf(bytes).get());
  KvDwgR18PagedStream* section = reader.findSection("AcDb:AcDsPrototype_1b");
  if (!section || section->size() == 0) return Bytes();
  Bytes content(size_t(section->size()));
  section->moveTo(0, KvStreamBuf::kBegin);
  section->readBytes(content.data(), uint32_t(content.size()));
  return content;
}

// The records of the file's section (none without one).
inline KvDsRecordIndex storedRecords(const std::filesystem::path& path) {
  KvDsRecordIndex index;
  const Bytes section = storedSection(path);
  if (!section.empty()) kvdsReadDataStorage(*streamOf(section), index);
  return index;
}

}  // namespace kvdstest

#endif  // KV_DS_DATA_STORAGE_TEST_SUPPORT_H
