#ifndef KVQ_COMMAND_LINE_H
#define KVQ_COMMAND_LINE_H

// The converter's command-line mode: the options, their validation and the batch that converts
// one file or one folder tree, logging to standard output.

#include <iosfwd>
#include <string>
#include <vector>

#include "KvRxDynamicLinker.h"

class KvqServices;

// What the command line asked for; texts empty and flags off when not given.
struct CommandLineOptions {
  std::string inputFile;
  std::string inputFolder;
  std::string outputFile;
  std::string outputFolder;
  std::string conversionType;  // lower-cased
  std::string outputVersionName;
  bool binaryDxf = false;
  bool includeSubfolders = false;
  bool helpRequested = false;
  bool hideConsole = false;
  // /OutVer was given, with a value or without one (the last argument, or an empty one).
  bool outputVersionGiven = false;
  // The arguments that are neither an option nor an option's value, in their order.
  std::vector<std::string> ignoredWords;
};

// Exit codes of the program: a failed file or a usage error shows in the status, where a run
// that always ended 0 would report every failure to a script as success.
inline constexpr int kExitConverted = 0;  // every file converted, or help shown
inline constexpr int kExitFailedFile = 1;
inline constexpr int kExitUsage = 2;

// The arguments after the program name, as the shell split them. An argument equal to an option
// keyword (any letter case) starts that option; an option with a value takes the next argument
// whole, so absolute paths beginning with "/" are values, never options. An argument that begins
// with a keyword and goes on with something other than "/" is the option with the rest as its
// value (/OutVeracad2018). Other arguments are ignored (kept in ignoredWords); a later option
// replaces an earlier one.
CommandLineOptions parseCommandLine(const std::vector<std::string>& arguments);

// The index of an /OutVer name (in any letter case, as the options are matched) into
// kvqOutputVersions; kvqDefaultOutputVersionIndex (acad2000) for any other text.
int outputVersionIndex(const std::string& name);
// The same, but -1 for a text that names no version.
int knownOutputVersionIndex(const std::string& name);

// The usage text, naming the program as it was started (the last part of its path).
std::string commandLineUsage(const std::string& program);

// The number (1 to 6) of the first validation rule the options break, or 0.
int validateCommandLine(const CommandLineOptions& options);
// The message of a validation rule (1 to 6); empty for any other number.
const std::string& validationMessage(int rule);

// Runs the command line: help to out, a validation message with the usage text to err, or the
// batch with its log to out (nothing with /Hide) and the reason of each failed file to err. An
// input folder that cannot be read fails the batch; one that holds no file to convert is a
// warning.
// Returns the exit code. program: the name the usage text gives the program; modules: the static
// module table the engine starts with.
int runCommandLine(const std::string& program, const std::vector<std::string>& arguments,
                   std::ostream& out, std::ostream& err, const KvRxStaticModuleRecord* modules);

// A message of the engine as one line: its line feeds become "; " (a blank after a line that
// ends in a colon), and blank lines go.
std::string oneLine(const std::string& text);

// The line standard error gives for something about one input file, whichever program runs the
// conversion: "qm: FILE: TEXT" with the text made one line.
std::string fileMessageLine(const std::string& input, const std::string& text);

// Makes the folder outputs go into, with its parents. Empty when outputs can be written there
// (an empty folder is the current one); otherwise why not, naming the folder that could not be
// made. The window and the command line refuse such a folder alike, rather than writing the
// outputs anywhere else.
std::string makeOutputFolder(const std::string& folder);

// What the last successful conversion of the services went through on the way, one message a
// line, in the order the command line prints them: the recovery, the engine's warnings (and how
// many more there were), what was left out, the audit's repairs and what it left unfixed. Empty
// when the drawing came through whole and unchanged.
std::vector<std::string> conversionReport(const KvqServices& services);

// The name a program started as argv0 goes by: the last part of its path ("qm" when empty).
std::string programName(const char* argv0);

#endif  // KVQ_COMMAND_LINE_H
