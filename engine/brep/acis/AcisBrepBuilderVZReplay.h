// The replay operator of one build of the ACIS builder the system creates: the builder's input
// with the name of the modeller service in use, and the built body as ACIS text with the build's
// error records. Played back it builds again from the recorded input.
#ifndef ACIS_BREP_BUILDER_VZREPLAY_H
#define ACIS_BREP_BUILDER_VZREPLAY_H

#include "BrepBuilderError.h"
#include "KvArray.h"
#include "KvBrepBuilderBaseReplay.h"
#include "KvRxObject.h"
#include "KvString.h"

class AcisBrepBuilderVZReplay : public KvBrepBuilderBaseReplay {
 public:
  // Records the builder's current input; without a builder the operator waits for readInput.
  AcisBrepBuilderVZReplay(const KvBrepBuilderBase* builder, const KvString& modeler);
  ~AcisBrepBuilderVZReplay() override;

  KvString name() const override { return u"AcisBrepBuilderVZ"; }
  // "modeler" after the builder input.
  void readInput(KvJsonData::JNode* input) override;
  KvJsonData::JNode* writeInput(KvJsonData::JFile& file) const override;
  // "body": the result's ACIS text (empty without a result); "errors": per record its "code",
  // "description" (the text of the code) and "message". A result that is no modeller geometry
  // raises KvError_NotThatKindOfClass.
  KvJsonData::JNode* writeOutput(KvJsonData::JFile& file, bool asReference) const override;
  // The recorded body is read back through the creator service (none: the result stays null);
  // the records come back with every index -1.
  void readOutput(KvJsonData::JNode* output) override;
  // A new builder of the recorded construction flag fed with the recorded input and built.
  // Never lets a build's exception out: it becomes the first record, the new builder's
  // validation records follow, and the answer is false.
  virtual bool runRecorded();
  // The replay manager's slots: run is runRecorded; validate answers false with no message.
  void run() override;
  KvReplay::Verdict validate() override;
  // A recorded build has nothing to validate beyond its comparison: false, no message.
  virtual bool validate(std::string& message);

  // Replaces the result; the records, when given, go after those held.
  void setOutput(const KvRxObjectPtr& result, const KvArray<BrepBuilderError>* errors);
  // The record of a build's exception: a KvError's code and full text, anything else
  // eInvalidInput with "Unhandled exeption"; every index -1.
  static BrepBuilderError errorOfCurrentException();

  const KvString& modeler() const { return modeler_; }
  const KvRxObjectPtr& result() const { return result_; }
  const KvArray<BrepBuilderError>& errors() const { return errors_; }

 private:
  KvString modeler_;
  KvRxObjectPtr result_;
  KvArray<BrepBuilderError> errors_;
};

#endif  // ACIS_BREP_BUILDER_VZREPLAY_H
