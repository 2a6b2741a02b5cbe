#include "KvIdFiler.h"

#include "KvDbObjectId.h"
#include "KvError.h"

bool KvIdFiler::readBool() { kvThrowError(eNotApplicable); }
KvString KvIdFiler::readString() { kvThrowError(eNotApplicable); }
void KvIdFiler::readBytes(void*, uint32_t) { kvThrowError(eNotApplicable); }
int8_t KvIdFiler::readInt8() { kvThrowError(eNotApplicable); }
uint8_t KvIdFiler::readUInt8() { kvThrowError(eNotApplicable); }
int16_t KvIdFiler::readInt16() { kvThrowError(eNotApplicable); }
int32_t KvIdFiler::readInt32() { kvThrowError(eNotApplicable); }
int64_t KvIdFiler::readInt64() { kvThrowError(eNotApplicable); }
int32_t KvIdFiler::readRawInt32() { kvThrowError(eNotApplicable); }
double KvIdFiler::readDouble() { kvThrowError(eNotApplicable); }
KvDbHandle KvIdFiler::readHandle() { kvThrowError(eNotApplicable); }
void KvIdFiler::readSoftOwnerRef(KvDbObjectId&) { kvThrowError(eNotApplicable); }
void KvIdFiler::readHardOwnerRef(KvDbObjectId&) { kvThrowError(eNotApplicable); }
void KvIdFiler::readSoftPointerRef(KvDbObjectId&) { kvThrowError(eNotApplicable); }
void KvIdFiler::readHardPointerRef(KvDbObjectId&) { kvThrowError(eNotApplicable); }
KvGePoint2d KvIdFiler::readPoint2d() { kvThrowError(eNotApplicable); }
KvGePoint3d KvIdFiler::readPoint3d() { kvThrowError(eNotApplicable); }
KvGeVector2d KvIdFiler::readVector2d() { kvThrowError(eNotApplicable); }
KvGeVector3d KvIdFiler::readVector3d() { kvThrowError(eNotApplicable); }
KvGeScale3d KvIdFiler::readScale3d() { kvThrowError(eNotApplicable); }
double KvIdFiler::readThickness() { kvThrowError(eNotApplicable); }
KvGeVector3d KvIdFiler::readExtrusion() { kvThrowError(eNotApplicable); }
