// Values of a few kinds that a stub carries besides its object: 0x20000 the partner stub of a
// redirection or of a deep clone, 0x40000 the page tracker's, 0x10000 free. One value sits in
// the stub's data word (flag 0x800000 set); two or more form a list, one node per kind in
// ascending order of the kind bits.
#pragma once

#include <cstdint>

class KvDbStub;

// Attaches the value of the kind (a single bit of 0x10000, 0x20000, 0x40000) to the stub,
// replacing the value that kind had. Another kind raises eInvalidInput.
void kvdbSetStubExtensionData(KvDbStub* stub, uint32_t kind, void* value);
