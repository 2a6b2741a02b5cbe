#ifndef PROFILE_STORE_H
#define PROFILE_STORE_H

// Typed values by section and name in an initialisation file of the current user:
// <config home>/<registry key name>/<profile name>.ini, the config home being $XDG_CONFIG_HOME,
// or ~/.config when that is unset. Standard library only, so it works without any display.
//
// The file is outside input: it is read up to kMaxFileBytes, lines longer than kMaxLineBytes and
// unknown keys are ignored, and section and key names compare without regard to case. A write
// rewrites the whole file through a temporary file renamed over it, keeping every other line.

#include <cstddef>
#include <optional>
#include <string>

class ProfileStore {
 public:
  static constexpr size_t kMaxFileBytes = 1 << 20;
  static constexpr size_t kMaxLineBytes = 4096;

  // The company part of the path; without it the file lies directly in the config home.
  void setRegistryKeyName(std::optional<std::string> name) { registryKeyName_ = std::move(name); }
  void setProfileName(std::optional<std::string> name) { profileName_ = std::move(name); }
  const std::optional<std::string>& registryKeyName() const { return registryKeyName_; }
  const std::optional<std::string>& profileName() const { return profileName_; }

  // The file the values live in; empty without a profile name or a config home.
  std::string filePath() const;

  // The value's leading decimal integer; the default when the file, the section or the value is
  // missing or the value holds no number in the 32-bit range.
  int readInt(const std::string& section, const std::string& name, int defaultValue) const;
  // Stores the value's decimal text; true on success.
  bool writeInt(const std::string& section, const std::string& name, int value);
  // The value without blanks at its ends and without one pair of enclosing quotes; the default
  // when missing.
  std::string readString(const std::string& section, const std::string& name,
                         const std::string& defaultValue) const;
  // With a value, stores it; with none, deletes the named value; with no name, deletes the whole
  // section. A value with a line break or a zero byte cannot be stored: false, nothing changes.
  bool writeString(const std::string& section, const std::optional<std::string>& name,
                   const std::optional<std::string>& value);

 private:
  std::optional<std::string> registryKeyName_;
  std::optional<std::string> profileName_;
};

#endif  // PROFILE_STORE_H
