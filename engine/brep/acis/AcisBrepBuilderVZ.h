// The ACIS builder the rest of the system creates: its result is the built document inside a new
// modeller, made by the creator service found under its service name.
#ifndef ACIS_BREP_BUILDER_VZ_H
#define ACIS_BREP_BUILDER_VZ_H

#include "AcisBrepBuilderRX.h"

class AcisBrepBuilderVZ : public AcisBrepBuilderRX {
 public:
  explicit AcisBrepBuilderVZ(int32_t constructionFlag) : AcisBrepBuilderRX(constructionFlag) {}

  // The base build, whose result is the modeller makeResult made.
  KvRxObjectPtr build() override;
  // eNullPtr without a document, eLoadFailed without the creator service; a service of another
  // class raises KvError_NotThatKindOfClass. On eOk the modeller holds the document.
  KvResult makeResult(ACIS::File* document, KvRxObjectPtr& result) override;
};

#endif  // ACIS_BREP_BUILDER_VZ_H
