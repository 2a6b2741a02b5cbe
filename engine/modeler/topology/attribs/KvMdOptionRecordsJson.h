#ifndef KV_MD_OPTION_RECORDS_JSON_H
#define KV_MD_OPTION_RECORDS_JSON_H

// The option records of the modeller in replay files, member by member under their keys. Each
// writer adds its keys to the object the cursor stands in, a key that holds its member's default
// only where the record's table writes it always; each reader starts from the record's defaults
// and takes the keys present from the object the cursor stands in. A present key of the wrong
// type, a missing required key, or a name no code has is a reader error naming the key.

#include <memory>

#include "KvJsonData.h"
#include "KvMdOptionRecords.h"

class KvGeSurface;
namespace KvJsonData {
class NodeCursor;
}  // namespace KvJsonData

// The texts of a body's classification, here and wherever a body's type is written.
extern const KvJsonEnumName kvmdBodyTypeNames[];

void kvmdWriteValidatorOptions(KvJsonData::NodeCursor& cursor, const KvMdValidatorOptions& options);
void kvmdReadValidatorOptions(KvJsonData::NodeCursor& cursor, KvMdValidatorOptions& options);

// The most samples per curve a graph-validator record read from a document asks for.
inline constexpr int32_t kvmdMostSamplesPerCurve = 10000;

void kvmdWriteGraphValidatorOptions(KvJsonData::NodeCursor& cursor,
                                    const KvMdGraphValidatorOptions& options);
void kvmdReadGraphValidatorOptions(KvJsonData::NodeCursor& cursor,
                                   KvMdGraphValidatorOptions& options);

void kvmdWriteIntersectionGraphOptions(KvJsonData::NodeCursor& cursor,
                                       const KvMdIntersectionGraphOptions& options);
void kvmdReadIntersectionGraphOptions(KvJsonData::NodeCursor& cursor,
                                      KvMdIntersectionGraphOptions& options);

// "stopAtFirstError" only when set, "options" only when there are any, each by its name; a
// reader takes a name or a code, and anything else as the dummy option.
void kvmdWriteBodyProcessorSettings(KvJsonData::NodeCursor& cursor,
                                    const KvMdBodyProcessorSettings& settings);
void kvmdReadBodyProcessorSettings(KvJsonData::NodeCursor& cursor,
                                   KvMdBodyProcessorSettings& settings);

// A validation key is absent when the validation is off, and holds true, or an object of the
// options when they were given, when it is on. A mode or operation code without a name is
// written as its number.
void kvmdWriteBooleanSettings(KvJsonData::NodeCursor& cursor, const KvMdBooleanSettings& settings);
void kvmdReadBooleanSettings(KvJsonData::NodeCursor& cursor, KvMdBooleanSettings& settings);

// The reference surface read goes to refSurface, which the record then points at; the caller
// keeps it as long as the record is used.
void kvmdWriteSweepSettings(KvJsonData::NodeCursor& cursor, const KvMdSweepSettings& settings);
void kvmdReadSweepSettings(KvJsonData::NodeCursor& cursor, KvMdSweepSettings& settings,
                           std::unique_ptr<KvGeSurface>& refSurface);

#endif  // KV_MD_OPTION_RECORDS_JSON_H
