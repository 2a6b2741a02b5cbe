// What every DWG controller of Release 13 and later keeps beside the filer controller: where the
// file's sections are, and the length-prefixed strings the container uses outside bit streams.
#pragma once

#include <cstdint>

#include "KvDwgFileFormat.h"
#include "KvString.h"

class KvStreamBuf;

// Addresses and sizes of the six sections named by locator records, the address where the
// object records begin and the address of the preview; all zero in a new controller.
struct KvDwgFileSectionsInfo {
  uint32_t sectionAddress[KvDwgFileFormat::kLocatorCount] = {};
  uint32_t sectionSize[KvDwgFileFormat::kLocatorCount] = {};
  uint32_t objectsAddress = 0;
  uint32_t imageSeeker = 0;
};

// A 16-bit length n counting a terminating zero byte, then n bytes: the first n - 1 are the text.
// A negative length raises eDwgObjectImproperlyRead.
KvString kvdbReadDwgShortString(KvStreamBuf& stream, int32_t codePage);
void kvdbWriteDwgShortString(KvStreamBuf& stream, const char* text, uint32_t length);
// A 32-bit length n, then n bytes of text without terminator.
KvString kvdbReadDwgLongString(KvStreamBuf& stream, int32_t codePage);
void kvdbWriteDwgLongString(KvStreamBuf& stream, const char* text, uint32_t length);

// Little-endian raw values of the container.
void kvdbWriteLe16(KvStreamBuf& stream, uint16_t value);
void kvdbWriteLe32(KvStreamBuf& stream, uint32_t value);
uint16_t kvdbReadLe16(KvStreamBuf& stream);
uint32_t kvdbReadLe32(KvStreamBuf& stream);
