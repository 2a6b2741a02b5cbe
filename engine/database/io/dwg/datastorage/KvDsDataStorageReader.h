// Reads the data-storage stream of 2013-and-later drawings (the section "AcDb:AcDsPrototype_1b")
// far enough to hand the solid-model data of its records to the drawing's record index: the
// stream header, segidx, schidx (for the schema names), datidx and the _data_ and blob01
// segments. Schemas' bodies are not needed for that and are not read; the search segment only
// when asked for.
#ifndef KV_DS_DATA_STORAGE_READER_H
#define KV_DS_DATA_STORAGE_READER_H

#include <cstdint>
#include <string>
#include <vector>

class KvDsRecordIndex;
class KvStreamBuf;

namespace KvDs {
struct SearchSchemaEntry;
}

// A record of the stream that the index does not receive: one of a schema other than the two
// kept (the schema's name, empty when schidx names none for it), one whose stored size does not
// fit its segment, or one whose entry in its segment's table is damaged (its handle unknown:
// dataIndexEntry, its number in datidx, names it).
struct KvDsLeftOutRecord {
  enum class Reason { kOtherSchema, kDamagedSize, kDamagedEntry };
  std::string schema;
  uint64_t handle = 0;
  Reason reason = Reason::kOtherSchema;
  uint32_t dataIndexEntry = 0;
};

// What a read does not hand on: the records above, and the schemas a save does not write again
// (saves write only the built-in ones) whose records, if any, are not listed already.
struct KvDsLeftOut {
  std::vector<KvDsLeftOutRecord> records;
  std::vector<std::string> schemas;
};

// Records of the schema "AcDb3DSolid_ASM_Data" go to schema 1 of the index, those of
// "AcDb_Thumbnail_Schema" to schema 0; others are passed over, each listed in leftOut when
// given, as are the stream's other schemas that have no record. The stream's bytes are outside
// input: an index or size that does not fit raises eInvalidIndex or eDwgObjectImproperlyRead
// and nothing more is read.
// With leaveInFile the records stay in the stream behind locators (the index must have retained
// this stream, KvDsRecordIndex::retainSection), each read when it is taken; nothing of their
// data is read here.
// With searchList the search segment is read too, into that list (replacing what it held).
void kvdsReadDataStorage(KvStreamBuf& stream, KvDsRecordIndex& index, bool leaveInFile = false,
                         KvDsLeftOut* leftOut = nullptr,
                         std::vector<KvDs::SearchSchemaEntry>* searchList = nullptr);

#endif  // KV_DS_DATA_STORAGE_READER_H
