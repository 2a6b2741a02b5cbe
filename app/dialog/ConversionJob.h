#ifndef CONVERSION_JOB_H
#define CONVERSION_JOB_H

// What one press of "Convert Now" hands its worker thread, and the worker itself.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CMainDlg;

struct ConversionJob {
  CMainDlg* dialog = nullptr;
  // The list's paths when the batch started; the window keeps the list unchanged meanwhile.
  std::vector<std::string> paths;
  // The saved choices, read once for the batch.
  int32_t outputFileType = 1;
  int32_t outputVersion = 5;  // position in the version list
  int32_t outputToSource = 0;
  std::string outputFolder;
  // Set by the window's thread, read by the worker after each file; only goes from false to true.
  std::atomic<bool> stop{false};
  // The source folder of the batch's first file, and whether every file so far came from it;
  // written by the worker, read by the window once the worker reports the end.
  std::string batchFolder;
  bool singleBatchFolder = true;
  // Why the output folder could not be made, the first time a file of the batch found it so;
  // written by the worker, read by the window once the worker reports the end.
  std::string folderFailure;
};

// The version index of a list position: 12 - p for p from 0 to 12, the default (acad2000) for
// any other value.
int32_t kvqVersionIndexOfPosition(int32_t position);

// Converts the job's files in order through one KvqServices of its own; tells the window each
// file's status through calls queued to the window's thread, and ends with
// CMainDlg::onConversionDone, waiting until the window has handled it. Returns 0.
int conversionWorker(ConversionJob& job);

#endif  // CONVERSION_JOB_H
