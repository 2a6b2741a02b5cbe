#include "ConverterSettings.h"

void ConverterSettings::useConverterProfile() {
  profile_.setRegistryKeyName("TamrelSoftware");
  profile_.setProfileName("QmPro");
}

void ConverterSettings::load() {
  outputFolder_ = profile_.readString(kSection, "OutputFolder", "");
  outputFileType_ = profile_.readInt(kSection, "OutputFileType", 1);
  outputVersion_ = profile_.readInt(kSection, "OutputFileVersion", 5);
  includeSubdirectories_ = profile_.readInt(kSection, "IncludeSubdir", 1);
  outputToSource_ = profile_.readInt(kSection, "OutputToSource", 0);
}

void ConverterSettings::save() {
  profile_.writeString(kSection, std::string("OutputFolder"), outputFolder_);
  profile_.writeInt(kSection, "OutputFileType", outputFileType_);
  profile_.writeInt(kSection, "OutputFileVersion", outputVersion_);
  profile_.writeInt(kSection, "IncludeSubdir", includeSubdirectories_);
  profile_.writeInt(kSection, "OutputToSource", outputToSource_);
}
