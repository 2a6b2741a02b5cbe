#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <iostream>

#include "CMainDlg.h"
#include "ConversionJob.h"
#include "KvqCommandLine.h"
#include "KvqFolderWalk.h"
#include "KvqOutputVersions.h"
#include "KvqServices.h"

namespace {

std::string withoutTrailingSlash(std::string folder) {
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

int32_t kvqVersionIndexOfPosition(int32_t position) {
  return position >= 0 && position <= 12 ? 12 - position : kvqDefaultOutputVersionIndex;
}

int conversionWorker(ConversionJob& job) {
  CMainDlg* dialog = job.dialog;
  // The window's thread runs these in the order they are queued.
  const auto status = [dialog](int index, const QString& text, const QString& reason = {}) {
    QMetaObject::invokeMethod(
        dialog, [dialog, index, text, reason] { dialog->setEntryStatus(index, text, reason); },
        Qt::QueuedConnection);
  };
  const auto statusLine = [dialog](const QString& text) {
    QMetaObject::invokeMethod(
        dialog, [dialog, text] { dialog->setStatusLine(text); }, Qt::QueuedConnection);
  };
  const int32_t fileType = job.outputFileType;
  const int32_t versionIndex = kvqVersionIndexOfPosition(job.outputVersion);
  const bool toSource = job.outputToSource != 0;
  job.singleBatchFolder = true;
  job.folderFailure.clear();
  {
    KvqServices services;
    services.initializeKit();
    for (size_t i = 0; i < job.paths.size(); ++i) {
      const std::string& path = job.paths[i];
      const size_t slash = path.rfind('/');
      const std::string sourceFolder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
      std::string outputFolder = job.outputFolder;
      if (toSource) {
        // Folders are told apart exactly, as the file system does.
        if (i == 0)
          job.batchFolder = sourceFolder;
        else if (job.singleBatchFolder && sourceFolder != job.batchFolder)
          job.singleBatchFolder = false;
        outputFolder = sourceFolder;
      }
      statusLine(QStringLiteral("Converting ") + QString::fromStdString(path));
      status(int(i), QStringLiteral("Converting"));
      // A folder of the user's that cannot be made fails the file with the command line's reason,
      // rather than sending the output beside its source, where the user did not ask for it; the
      // source's own folder is there already.
      std::string reason =
          toSource ? std::string() : makeOutputFolder(withoutTrailingSlash(outputFolder));
      std::vector<std::string> report;
      if (reason.empty()) {
        const std::string output =
            makeOutputFileName(path, fileType != 0 ? "dxf" : "dwg", outputFolder);
        if (services.convertOneFile(path, output, fileType, versionIndex) == 0)
          report = conversionReport(services);
        else
          reason = services.lastErrorText();
      } else if (job.folderFailure.empty()) {
        job.folderFailure = reason;
      }
      // Why a file failed, or what its conversion left out or changed, as the command line says
      // it: on its row, one message a line, and on standard error.
      if (!reason.empty()) report = {reason};
      QStringList lines;
      for (const std::string& line : report) {
        lines << QString::fromStdString(oneLine(line));
        std::cerr << fileMessageLine(path, line) << "\n";
      }
      status(int(i), reason.empty() ? QStringLiteral("Completed") : QStringLiteral("Invalid file"),
             lines.join(QLatin1Char('\n')));
      if (job.stop) break;
    }
    statusLine(QStringLiteral("Convert done"));
    // Blocks until the window has handled the end, its message box included; the job is gone
    // afterwards.
    QMetaObject::invokeMethod(dialog, [dialog] { dialog->onConversionDone(); },
                              Qt::BlockingQueuedConnection);
  }
  return 0;
}
