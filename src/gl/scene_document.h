// What the scene renderer needs of the document it draws: the model (which may be absent) and
// the title update that camera selection and animation steps ask for. The document class of
// the application implements it; headless use and tests wrap a bare MODEL with ModelDocument.
// The renderer never owns a document or its model.
#pragma once

struct MODEL;

class SceneDocument {
 public:
  virtual ~SceneDocument() = default;
  virtual MODEL* SceneModel() = 0;
  // frame 0: the plain title; otherwise the title with " # frame".
  virtual void UpdateTitle(int frame) = 0;
};

// A document that is nothing but a model (not owned) and ignores title updates.
class ModelDocument : public SceneDocument {
 public:
  explicit ModelDocument(MODEL* model) : model_(model) {}
  MODEL* SceneModel() override { return model_; }
  void UpdateTitle(int frame) override { lastTitleFrame_ = frame; }
  int LastTitleFrame() const { return lastTitleFrame_; }

 private:
  MODEL* model_;
  int lastTitleFrame_ = -1;
};
