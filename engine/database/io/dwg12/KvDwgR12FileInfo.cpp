#include "KvDwgR12FileInfo.h"

#include "KvError.h"

R12TableRecord& DwgR12FileInfo::recordAt(int kind, int32_t index) {
  std::vector<R12TableRecord>& records = table(kind).records;
  if (index < 0 || size_t(index) >= records.size()) throw KvError_InvalidIndex();
  R12TableRecord& record = records[size_t(index)];
  record.referenced = true;
  return record;
}

R12TableRecord* DwgR12FileInfo::findViewportEntry(int64_t offset) {
  for (R12TableRecord& header : table(KvDwgR12Format::kVxTable).records)
    if (header.viewportOffset == offset) return &header;
  return nullptr;
}
