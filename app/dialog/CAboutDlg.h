#pragma once

// The about box: the program's name and version, command-line support and the maker's links.

#include <QDialog>

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent);
};
