// The window's file list: what it takes, drops, the folder commands and removal.
#include "CACADView.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "CMainDlg.h"
#include "KvqDialogIds.h"
#include "KvqDialogTestSupport.h"

namespace cacadviewtest {

namespace {

std::vector<std::string> listed(const CACADView& list) {
  std::vector<std::string> paths;
  for (int i = 0; i < list.count(); ++i)
    paths.push_back(list.pathAt(i));
  return paths;
}

// A drop of the paths on the window, as the file manager makes it.
void dropOn(QWidget& target, const std::vector<std::string>& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& p : paths)
    urls << QUrl::fromLocalFile(QString::fromStdString(p));
  data.setUrls(urls);
  const QPointF at(target.width() / 2.0, target.height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &drop);
}

// A folder tree of drawings and other files: top level and two levels of subfolders.
struct DrawingTree {
  explicit DrawingTree(const KvTempFolder& temp) : root(temp.path("tree")) {
    for (const char* name : {"top.dwg", "top.DXF", "notes.txt", "sub/inner.dxf", "sub/inner.dwg",
                             "sub/deeper/deep.dwg", "sub/deeper/x.dwgz"})
      writeText(root + "/" + name, "x");
  }
  std::string root;
};

}  // namespace

TEST(CACADView, AddFileToListTakesDrawingsOnceByExactPath) {
  kvqTestApplication();
  CACADView list(nullptr);
  const struct {
    const char* path;
    int32_t result;
  } cases[] = {
      {"dwg", CACADView::kTooShort},         {"", CACADView::kTooShort},
      {"/t/readme.txt", CACADView::kNotADrawing}, {"/t/a.dwgz", CACADView::kNotADrawing},
      {"/t/a.DWG", CACADView::kAdded},       {"/t/a.DWG", CACADView::kDuplicate},
      {"/t/A.DWG", CACADView::kAdded},       {"/t/a.dwg", CACADView::kAdded},
      {"/t/b.Dxf", CACADView::kAdded},       {"/t/c dwg", CACADView::kAdded},
      {"xdxf", CACADView::kAdded},
  };
  for (const auto& c : cases)
    EXPECT_EQ(list.addFileToList(list.count(), c.path), c.result) << c.path;
  EXPECT_EQ(listed(list),
            (std::vector<std::string>{"/t/a.DWG", "/t/A.DWG", "/t/a.dwg", "/t/b.Dxf", "/t/c dwg",
                                      "xdxf"}));
  // The position given is where the entry goes.
  EXPECT_EQ(list.addFileToList(0, "/first.dxf"), CACADView::kAdded);
  EXPECT_EQ(list.pathAt(0), "/first.dxf");
  // A path removed may be added again.
  list.removeAll();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.addFileToList(0, "/t/a.DWG"), CACADView::kAdded);
}

TEST(CACADView, RemovingTheSelectionLeavesTheFirstRemainingEntrySelected) {
  kvqTestApplication();
  CACADView list(nullptr);
  for (const char* p : {"/a.dwg", "/b.dwg", "/c.dwg", "/d.dwg"})
    list.addFileToList(list.count(), p);
  list.topLevelItem(0)->setSelected(true);
  list.topLevelItem(2)->setSelected(true);
  list.removeSelected();
  EXPECT_EQ(listed(list), (std::vector<std::string>{"/b.dwg", "/d.dwg"}));
  ASSERT_EQ(list.selectedItems().size(), 1);
  EXPECT_EQ(list.selectedItems().first()->text(0), QStringLiteral("/b.dwg"));
  EXPECT_EQ(list.currentItem(), list.topLevelItem(0));
  // What was removed can come back; what stays is still a duplicate.
  EXPECT_EQ(list.addFileToList(list.count(), "/a.dwg"), CACADView::kAdded);
  EXPECT_EQ(list.addFileToList(list.count(), "/d.dwg"), CACADView::kDuplicate);
}

TEST(CACADView, DroppedFoldersAddTheirWholeTreeDxfFirst) {
  KvqDialogEnvironment environment;
  const DrawingTree tree(environment.temp);
  writeText(environment.temp.path("single.dwg"), "x");
  writeText(environment.temp.path("readme.txt"), "x");
  CMainDlg window;
  // The check box is for the folder commands: a drop takes every subfolder all the same.
  static_cast<QAbstractButton*>(window.control(kIdIncludeSubdirectories))->setChecked(false);
  window.show();
  dropOn(*window.fileList(), {environment.temp.path("readme.txt"), tree.root,
                              environment.temp.path("single.dwg"), environment.temp.path("single.dwg")});
  const std::vector<std::string> paths = listed(*window.fileList());
  ASSERT_EQ(paths.size(), 6u);
  const auto dxf = [](const std::string& p) {
    return p.size() > 4 && (p.ends_with(".dxf") || p.ends_with(".DXF"));
  };
  EXPECT_TRUE(std::is_partitioned(paths.begin(), paths.begin() + 5, dxf)) << "DXF files first";
  EXPECT_EQ(std::count_if(paths.begin(), paths.begin() + 5, dxf), 2);
  std::vector<std::string> walked(paths.begin(), paths.begin() + 5);
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, (std::vector<std::string>{tree.root + "/sub/deeper/deep.dwg",
                                              tree.root + "/sub/inner.dwg",
                                              tree.root + "/sub/inner.dxf", tree.root + "/top.DXF",
                                              tree.root + "/top.dwg"}));
  EXPECT_EQ(paths[5], environment.temp.path("single.dwg"));
  EXPECT_TRUE(window.fileList()->topLevelItem(0)->isSelected());
}

TEST(CACADView, FolderCommandsFollowTheCheckBox) {
  KvqDialogEnvironment environment;
  const DrawingTree tree(environment.temp);
  const struct {
    int command;
    bool recursive;
    const char* titleEnd;
    std::vector<std::string> expected;  // sorted, below the tree's root
  } cases[] = {
      {kIdAddFolder, false, "List:", {"/top.DXF", "/top.dwg"}},
      {kIdAddFolder, true, "List:",
       {"/sub/deeper/deep.dwg", "/sub/inner.dwg", "/sub/inner.dxf", "/top.DXF", "/top.dwg"}},
      {kIdAddFolderDwg, true, "List:(*.dwg only)",
       {"/sub/deeper/deep.dwg", "/sub/inner.dwg", "/top.dwg"}},
      {kIdAddFolderDxf, false, "List:(*.dxf only)", {"/top.DXF"}},
  };
  for (const auto& c : cases) {
    CMainDlg window;
    window.show();
    auto* box = static_cast<QAbstractButton*>(window.control(kIdIncludeSubdirectories));
    box->setChecked(c.recursive);
    FileDialogAnswerer answer(tree.root);
    static_cast<QPushButton*>(window.control(c.command))->click();
    EXPECT_TRUE(answer.answered());
    EXPECT_TRUE(answer.title().startsWith(QStringLiteral("Select the folder you want to add")));
    EXPECT_TRUE(answer.title().endsWith(QString::fromUtf8(c.titleEnd))) << answer.title().toStdString();
    std::vector<std::string> paths = listed(*window.fileList());
    if (!c.expected.empty() && c.command == kIdAddFolder) {
      const size_t dxfCount = size_t(std::count_if(paths.begin(), paths.end(), [](const std::string& p) {
        return p.ends_with(".dxf") || p.ends_with(".DXF");
      }));
      for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(i < dxfCount, paths[i].ends_with(".dxf") || paths[i].ends_with(".DXF")) << paths[i];
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> expected;
    for (const std::string& p : c.expected)
      expected.push_back(tree.root + p);
    EXPECT_EQ(paths, expected) << c.command << " " << c.recursive;
    EXPECT_TRUE(window.fileList()->topLevelItem(0)->isSelected());
  }
}

TEST(CACADView, AddFilesTakesTheChosenDrawing) {
  KvqDialogEnvironment environment;
  writeText(environment.temp.path("in/plan.dwg"), "x");
  CMainDlg window;
  window.show();
  FileDialogAnswerer answer(environment.temp.path("in"), {"plan.dwg"});
  static_cast<QPushButton*>(window.control(kIdAddFiles))->click();
  EXPECT_TRUE(answer.answered());
  ASSERT_FALSE(answer.nameFilters().isEmpty());
  EXPECT_EQ(answer.nameFilters().first(), QStringLiteral("AutoCAD Drawing (*.dwg *.dxf)"));
  EXPECT_EQ(listed(*window.fileList()), std::vector<std::string>{environment.temp.path("in/plan.dwg")});
}

}  // namespace cacadviewtest
