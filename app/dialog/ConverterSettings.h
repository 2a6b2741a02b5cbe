#ifndef CONVERTER_SETTINGS_H
#define CONVERTER_SETTINGS_H

// The choices of the converter's window that persist from one run to the next: five values in
// section "Settings" of the user's QmPro.ini, loaded and saved always as a whole.

#include <cstdint>
#include <string>

#include "ProfileStore.h"

class ConverterSettings {
 public:
  static constexpr const char* kSection = "Settings";

  // Sets the store's names: the file is <config home>/TamrelSoftware/QmPro.ini.
  void useConverterProfile();

  // Reads the five values, each with its default when it cannot be read.
  void load();
  // Writes the five values (the folder first); failures are ignored, the values stay in memory.
  void save();

  ProfileStore& profile() { return profile_; }

  const std::string& outputFolder() const { return outputFolder_; }
  void setOutputFolder(const std::string& folder) { outputFolder_ = folder; }
  // KvDbFileType as stored; the window reads any value but 0 and 2 as 1 (DXF).
  int32_t outputFileType() const { return outputFileType_; }
  void setOutputFileType(int32_t type) { outputFileType_ = type; }
  // Position in the window's version list: 0 "AutoCAD 2018 - 2026" to 12 "AutoCAD 2.5".
  int32_t outputVersion() const { return outputVersion_; }
  void setOutputVersion(int32_t position) { outputVersion_ = position; }
  int32_t includeSubdirectories() const { return includeSubdirectories_; }
  void setIncludeSubdirectories(int32_t state) { includeSubdirectories_ = state; }
  int32_t outputToSource() const { return outputToSource_; }
  void setOutputToSource(int32_t state) { outputToSource_ = state; }

 private:
  std::string outputFolder_;
  int32_t outputFileType_ = 1;
  int32_t outputVersion_ = 5;
  int32_t includeSubdirectories_ = 1;
  int32_t outputToSource_ = 0;
  ProfileStore profile_;
};

#endif  // CONVERTER_SETTINGS_H
