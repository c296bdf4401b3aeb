// The window's notice of the textures an opened scene names but that were not found: one
// non-modal message box per opened scene, listing every name; the notice of the scene before
// goes when a new one comes. The names come from the document (CScenoraDoc::missingTextures).
#pragma once
#include <QString>
#include <string>
#include <vector>

class QMessageBox;
class QWidget;

// Shows the notice over parent for the names; nothing (and the old notice closed) when empty.
// Returns the box, which deletes itself when closed; null when nothing is shown.
QMessageBox* ShowMissingTexturesNotice(QWidget* parent, const std::vector<std::string>& names);
// The notice's text: a line saying what is missing, then the names one a line (the first 30,
// then how many more).
QString MissingTexturesText(const std::vector<std::string>& names);
