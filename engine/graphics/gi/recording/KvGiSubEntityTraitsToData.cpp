#include "KvGiSubEntityTraitsToData.h"

void KvGiSubEntityTraitsToData::assignColorIndex(int16_t index) {
  data_->trueColor.assignColorIndex(index);
}

void KvGiSubEntityTraitsToData::assignSelectionGeom(bool on) {
  if (on)
    data_->selectionWord |= KvGiSubEntityTraitsData::kSelectionGeom;
  else
    data_->selectionWord &= uint16_t(~KvGiSubEntityTraitsData::kSelectionGeom);
}

void KvGiSubEntityTraitsToData::assignSectionable(bool on) {
  if (on)
    data_->selectionWord |= KvGiSubEntityTraitsData::kSectionable;
  else
    data_->selectionWord &= uint16_t(~KvGiSubEntityTraitsData::kSectionable);
}

void KvGiSubEntityTraitsToData::assignSelectionFlags(uint8_t flags) {
  data_->selectionWord = uint16_t((data_->selectionWord & 0xFF00) | flags);
}

void KvGiSubEntityTraitsToData::assignAuxData(KvRxObject* data) {
  if (data_->auxiliaryData.get() == data) return;
  data_->auxiliaryData = KvRxObjectPtr(data);
}
