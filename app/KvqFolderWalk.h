#ifndef KVQ_FOLDER_WALK_H
#define KVQ_FOLDER_WALK_H

// Which files of a folder tree the converter converts and where each result goes. Paths are
// UTF-8 with "/" between folders; names and extensions compare without regard to case. A
// folder's entries are taken in name order regardless of case (by bytes between names that
// differ only in case), each subfolder walked where it falls among the files, so a folder
// converts in the same order everywhere. Nothing here raises: unreadable or missing folders
// yield nothing.

#include <string>
#include <vector>

// Whether a file or folder of that name exists. A path ending in "/" is false.
bool pathExists(const std::string& path);

// Why a folder could not be made: the first folder of the path whose making failed (the one
// asked for or a parent of it) and the system's error number.
struct FolderFailure {
  std::string folder;
  int error = 0;
};

// Makes sure the folder and all its parents exist; true when the folder exists at the end. A
// folder another process makes at the same time counts as made. A path ending in "/" gets its
// folders made but is false, as pathExists says, with no failure. When a folder cannot be made,
// failure (when given) says which and why.
bool createFolderPath(const std::string& path, FolderFailure* failure = nullptr);

// 0 when the folder can be listed; otherwise the system's error number (a missing folder, one
// the user may not read, a file).
int folderReadError(const std::string& folder);

// Appends the files of the folder (and of its subfolders when recursive) whose names end in
// "." + extension (given without the dot). Links to folders are not followed, so a link loop
// cannot make the walk endless.
void collectFolderFiles(const std::string& folder, const std::string& extension, bool recursive,
                        std::vector<std::string>& list);

// Appends every file of the input folder (and of its subfolders when recursive) that ends in
// either input extension (given with the dot: ".dwg"), and its output path, to two parallel
// lists; returns count plus the pairs added. The output path mirrors the file's place below the
// input folder (each walked subfolder is made in the output tree); its name keeps the input's
// when the output extension is "all", and otherwise ends in ".dwg" for "dwg" and ".dxf" for any
// other value. Links to folders are not followed, and an output folder inside the input folder
// is not walked, so earlier results never become inputs. Each walked folder that cannot be
// listed is appended to unread (when given) with the system's error number.
int collectFolderPairs(const std::string& inputFolder, const std::string& outputFolder,
                       const std::string& inputExtension1, const std::string& inputExtension2,
                       const std::string& outputExtension, bool recursive,
                       std::vector<std::string>& inputs, std::vector<std::string>& outputs,
                       int count, std::vector<FolderFailure>* unread = nullptr);

// The output path of one input that overwrites nothing: output folder (the input's own folder
// when empty) + the input's base name + "." + extension; when that exists, the first free one of
// base_2, base_3, ... The output folder is made when missing; one that cannot be made stays the
// folder of the path, so that writing there fails rather than putting the output where the user
// did not ask (makeOutputFolder says why).
std::string makeOutputFileName(const std::string& inputPath, const std::string& extension,
                               const std::string& outputFolder);

#endif  // KVQ_FOLDER_WALK_H
