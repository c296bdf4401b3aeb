// CMainFrame, the single top-level window: menu, accelerators, the toolbar CViewToolBar with
// its view chooser CViewChooser, and the view in the middle. The frame owns its actions and
// widgets (Qt parent ownership) and the view it is given; it owns no document data. Open,
// About, recent files and drops go to the application through signals; the view's commands
// (Properties, Play, Pause, Stop, Previous, Next) go straight to the view.
#pragma once
#include <QComboBox>
#include <QMainWindow>
#include <QMap>
#include <QToolBar>

struct CAMERA;
struct MODEL;
class CSceneRenderer;
class CScenoraView;

// The drop-down list of the six standard views and the model's cameras.
class CViewChooser : public QComboBox {
 public:
  explicit CViewChooser(QWidget* parent);
  // Refills the list from the model and selects the entry of `selected` (by name, without
  // regard to case) or "<Front view>" (exact). The renderer is remembered for selections.
  void FillChooser(CSceneRenderer* renderer, MODEL* model, CAMERA* selected);
  // Empties the list and forgets the renderer (the view has no scene).
  void Clear();
  // The user accepted the current selection: the renderer switches to it and redraws.
  void SelectionAccepted();
  CSceneRenderer* renderer() const { return renderer_; }

 private:
  CSceneRenderer* renderer_ = nullptr;
};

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
  // Builds menu, toolbar and accelerators and puts the view in the middle. False when the
  // toolbar cannot be made, which fails the frame's creation.
  bool Create(CScenoraView* view);

  QAction* action(int commandId) const { return actions_.value(commandId); }
  CViewToolBar* toolBar() const { return toolBar_; }
  CViewChooser* chooser() const { return toolBar_->chooser(); }
  CScenoraView* view() const { return view_; }

  // Inverts the enabled state of the nine toolbar commands at once.
  void FlipToolbarButtons();
  // Enables each command by its rule from the view's state (the framework's idle update).
  void UpdateCommandStates();
  // Shows the recent-file entries (at most 4, most recent first) in the File menu.
  void SetRecentFiles(const QStringList& paths);
  // The frame title: the document title, a dash and the application title.
  void SetDocumentTitle(const QString& documentTitle);

 Q_SIGNALS:
  void openRequested();
  void aboutRequested();
  void recentFileRequested(const QString& path);
  void fileDropped(const QString& path);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QAction* makeAction(int id, const QString& text, const char* prompt);

  QMap<int, QAction*> actions_;
  CViewToolBar* toolBar_ = nullptr;
  CScenoraView* view_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QAction* recentPlaceholder_ = nullptr;
  QList<QAction*> recentActions_;
  QAction* exitAction_ = nullptr;
};
