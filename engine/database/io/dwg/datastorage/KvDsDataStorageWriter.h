// Writes the data-storage stream of 2013-and-later drawings (the section
// "AcDb:AcDsPrototype_1b") from a drawing's record index: the header area, for the solid-model
// records and then the thumbnails their blob01 pages and _data_ segment, then datidx, schdat
// (the built-in schemas), schidx, search and segidx. kvdsReadDataStorage reads it back.
#pragma once

#include <cstdint>
#include <vector>

class KvDsRecordIndex;
class KvStreamBuf;

// The whole stream; an index without records still gives every segment, each empty.
std::vector<uint8_t> kvdsDataStorageBytes(const KvDsRecordIndex& index);
// The stream written at the output's position.
void kvdsWriteDataStorage(const KvDsRecordIndex& index, KvStreamBuf& out);
