// The marker that the header-variable section of a DWG file carries after its identifier
// block when this engine wrote it: the engine's name, its version and version text, each byte
// chained to the byte stored before it.
#ifndef KV_DWG_SAVED_BY_MARKER_H
#define KV_DWG_SAVED_BY_MARKER_H

#include <cstdint>
#include <string>

#include "KvDbDatabaseFileState.h"

class KvStreamBuf;

// The database keeps what a read finds (kvdbFileSavedBy).
using KvDwgSavedByMarker = KvDbSavedByMarker;

// The name the engine writes now; readers also accept the names of earlier releases.
inline constexpr char kKvDwgSavedByName[] = "Quillmark";
inline constexpr uint32_t kKvDwgSavedByNameSize = 9;
// The version text of a marker is short; a longer remainder is not a marker of ours.
inline constexpr uint32_t kKvDwgSavedByMaxText = 256;

// The chain start of the header-variable section's marker: the last byte of the section's end
// sentinel, which every header writer has just written and every header reader has just read.
uint8_t kvdbSavedByChainStart();

// Writes the marker at the stream's position: name, version, 3 filler bytes, text. chainStart
// is the byte the chain begins from; the reader must be given the same.
void kvdbWriteSavedByMarker(KvStreamBuf& stream, uint8_t chainStart, const uint8_t version[4],
                            const std::string& versionText);
// Reads the marker from the stream's position to its end. No marker (another writer, an unknown
// name, too few bytes, an overlong text) gives an empty result, never an error.
KvDwgSavedByMarker kvdbCheckSavedByMarker(KvStreamBuf& stream, uint8_t chainStart);

#endif  // KV_DWG_SAVED_BY_MARKER_H
