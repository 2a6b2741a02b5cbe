#include "KvDbDxfLoader.h"
#include "KvDbDxfWriter.h"
#include "KvRaise.h"

void KvDbDxfWriter::writeHeaderSection() { kvThrowError(eNotImplementedYet); }
void KvDbDxfLoader::readHeaderSection() { kvThrowError(eNotImplementedYet); }
void KvDbDxfLoader::prescanHeader() { kvThrowError(eNotImplementedYet); }
void KvDbDxfLoader::resolveHeaderReferences() { kvThrowError(eNotImplementedYet); }
