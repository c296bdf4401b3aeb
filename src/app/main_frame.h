// CMainFrame, the single top-level window: menu, accelerators, the toolbar CViewToolBar with
// its view chooser CViewChooser, and the view in the middle. The frame owns its actions and
// widgets (Qt parent ownership) and the view it is given; it owns no document data. Open,
// About, recent files and drops go to the application through signals; the view's commands
// (Properties, Play, Pause, Stop, Previous, Next) go straight to the view.
#pragma once
#include <QByteArrayList>
#include <QComboBox>
#include <QMainWindow>
#include <QMap>
#include <QToolBar>
#include <functional>

#include "app/view_choices.h"
#include "app/view_chooser.h"

struct CAMERA;
struct MODEL;
class CSceneInfoDock;
class QLabel;
class CSceneRenderer;
class CScenoraView;

class CViewToolBar : public QToolBar {
 public:
  explicit CViewToolBar(QMainWindow* parent, bool tooltips);
  CViewChooser* chooser() const { return chooser_; }
  bool vertical() const { return vertical_; }
  // Adds a button (or, for the chooser's slot, the chooser) for each slot of the button list.
  void addButtons(const QMap<int, QAction*>& actions);

 private:
  void layoutHorizontal();
  void layoutVertical();

  CViewChooser* chooser_;
  QAction* chooserSlot_ = nullptr;     // the chooser inside the bar
  QAction* hiddenViewport_ = nullptr;  // stand-in button while vertical
  bool vertical_ = false;
};

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  CMainFrame();
  // Tells the chooser, which closes its list as the window goes, that nobody listens any more.
  ~CMainFrame() override;
  // Builds menu, toolbar and accelerators and puts the view in the middle. False when the
  // toolbar cannot be made, which fails the frame's creation.
  bool Create(CScenoraView* view);

  QAction* action(int commandId) const { return actions_.value(commandId); }
  CViewToolBar* toolBar() const { return toolBar_; }
  CViewChooser* chooser() const { return toolBar_->chooser(); }
  CScenoraView* view() const { return view_; }
  CSceneInfoDock* sceneInformation() const { return sceneInformation_; }

  // Inverts the enabled state of the nine toolbar commands at once.
  void FlipToolbarButtons();
  // Enables each command by its rule from the view's state (the framework's idle update).
  void UpdateCommandStates();
  // Shows the recent-file entries (native paths, at most 4, most recent first) in the File
  // menu, each shortened to about kRecentFileChars characters.
  void SetRecentFiles(const QByteArrayList& paths);
  static constexpr int kRecentFileChars = 60;
  // The frame title: the document title, a dash and the application title.
  void SetDocumentTitle(const QString& documentTitle);
  // A drag over the main window or its scene: accepted, as a copy (or a link where no copy is
  // offered, never a move), when it carries a local file; a drop opens the first one
  // (fileDropped). True when the event was a drag event.
  bool HandleDrag(QEvent* event);
  // Sets the View menu's choices (the view and the window follow them) and the Export
  // dialog's, and reads them back as they are now.
  void SetViewChoices(const ViewChoices& choices);
  ViewChoices viewChoices() const;
  // Keeps the dialogs' part of `choices` (the Export dialog's, the Open dialog's folder); the
  // menu stays as it is.
  void KeepDialogChoices(const ViewChoices& choices) { choices_ = choices; }
  // A drawing of lines alone is shown with Lines on, without making that the user's choice:
  // `onlyLines` checks Lines for this scene when it is off (true when it did so); a scene that
  // is not such a drawing puts back the user's choice.
  bool ShowLinesForScene(bool onlyLines);
  // The status line's animation frame: "frame 77 of 120", nothing when `frames` is 0.
  void SetAnimationFrame(int number, int frames);
  // A message in the status line for a few seconds.
  void ShowStatus(const QString& text);
  // Gives the view the keyboard when the frame is active and no popup or modal dialog is open;
  // runs after every dialog, menu and list popup, and whenever the frame is activated.
  void GiveKeyboardToView();

 Q_SIGNALS:
  void openRequested();
  void reloadRequested();
  // -1 the previous scene of the folder, +1 the next.
  void folderStepRequested(int step);
  void clearRecentRequested();
  // The File menu is about to show its recent files: SetRecentFiles with the list as it is now.
  void recentFilesWanted();
  void aboutRequested();
  void exportRequested();
  void textureFoldersRequested();
  void exportSceneRequested();
  // Native paths (native_text.h).
  void recentFileRequested(const QByteArray& path);
  void fileDropped(const QByteArray& path);
  // A View menu choice changed (viewChoices() has the new set).
  void viewChoicesChanged();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QAction* makeAction(int id, const QString& text, const char* prompt);
  void setFullScreen(bool on);

  QMap<int, QAction*> actions_;
  CViewToolBar* toolBar_ = nullptr;
  CScenoraView* view_ = nullptr;
  CSceneInfoDock* sceneInformation_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QAction* recentPlaceholder_ = nullptr;
  QList<QAction*> recentActions_;
  QAction* exitAction_ = nullptr;
  QAction* clearRecent_ = nullptr;
  QLabel* frameNumber_ = nullptr;
  bool linesForScene_ = false;                    // Lines is checked for a drawing of lines alone
  LightingMode lighting_ = LightingMode::kScene;  // as View > Lighting has it
  LightingMode lightingBeforeHeadlight_ = LightingMode::kScene;
  QByteArray draggedFile_;  // the local file of the drag now over the window
  ViewChoices choices_;     // the Export dialog's part; the menu's part is in its actions
};
