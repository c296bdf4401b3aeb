// The window's notice of the textures an opened scene names but that were not found, or were
// found but cannot be read: one non-modal message box per opened scene, listing every name; the
// notice of the scene before goes when a new one comes. The names come from the document
// (CScenoraDoc::missingTextures and unreadableTextures).
#pragma once
#include <QString>
#include <string>
#include <vector>

#include "image/texture_lookup.h"

class QMessageBox;
class QWidget;

// Shows the notice over parent for the names; nothing (and the old notice closed) when both
// lists are empty. Returns the box, which deletes itself when closed; null when nothing is shown.
QMessageBox* ShowMissingTexturesNotice(QWidget* parent, const std::vector<std::string>& names,
                                       const std::vector<UnreadableTexture>& unreadable = {});
// The notice's text: a line saying what is missing, then the names one a line (the first 30,
// then how many more); then, for textures found but not readable, a line saying so and each
// name with its reason ("NAME: REASON"), shortened the same way.
QString MissingTexturesText(const std::vector<std::string>& names,
                            const std::vector<UnreadableTexture>& unreadable = {});
