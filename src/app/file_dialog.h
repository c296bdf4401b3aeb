// CXFile: the program's file dialog. The filter text and the kind bookkeeping are the plain
// functions of file_types.h; this class only shows Qt's file dialog for them.
#pragma once
#include <string>

#include "app/file_types.h"

class QWidget;

class CXFile {
 public:
  // Shows the dialog for the Open (openFlag 1) or Import (0) list, in `folder` (a native path;
  // empty or missing: the current folder); returns the FileKind of the chosen file, or a
  // negative value when nothing is to be opened. path receives the choice.
  static int ChooseFile(std::string& path, int openFlag, QWidget* parent,
                        const std::string& folder = std::string());
  // The dialog itself, as ChooseFile runs it. It opens with "All scene files" selected and the
  // name field empty: the list shows every scene of the folder.
  static FileDialogAnswer Run(const FileDialogRequest& request, QWidget* parent);
};
