/*
 * Keeps the key and mouse table and lays it out as plain text. KeyHelpRows hands out one shared,
 * constant table, and KeyHelpText walks it in order, leaving the group headings out. Row order
 * matters: a row with an empty group belongs to the nearest heading above it.
 */
#include "app/key_help.h"

#include <algorithm>

const std::vector<KeyHelpRow>& KeyHelpRows() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<KeyHelpRow> rows = {
      {"Walking", "Arrow Up/Down", "forward/back"},
      {"", "Arrow Left/Right", "camera target left/right"},
      {"", "Page Up/Down", "camera target up/down"},
      {"", "Ctrl + Arrow Left/Right", "camera view point left/right"},
      {"", "Ctrl + Page Up/Down", "camera view point up/down"},
      {"", "Shift + Arrow Up/Down", "slide up/down"},
      {"", "Shift + Arrow Left/Right", "slide left/right"},
      {"", "Shift + Page Up/Down", "bank left/right"},
      {"", "Grey +/-", "zoom in/out"},
      {"", "+ or =, - (main keys)", "zoom in/out"},
      {"Mouse", "Left drag", "turn the scene about the target"},
      {"", "Middle drag, Shift + left drag", "move the scene with the pointer"},
      {"", "Wheel", "towards/away from the target"},
      {"", "Double-click", "make the point the target"},
      {"Views", "F", "fit the whole scene into the view"},
      {"", "Home", "back to the view chosen in the list"},
      {"", "Space", "play/pause the camera animation"},
      {"Display", "Ctrl + L", "headlight on/off"},
      {"", "T", "textures on/off"},
      {"", "L", "lines of curves, hatches, texts on/off"},
      {"", "I", "scene information on/off"},
      {"", "F11", "full screen on/off"},
      {"", "Escape", "leave full screen, hide the list of keys"},
      {"", "H", "show/hide the list of keys over the view"},
      {"Files", "Ctrl + O", "open a scene"},
      {"", "F5", "read the scene again"},
      {"", "[ or Alt + Page Up", "previous scene in the folder"},
      {"", "] or Alt + Page Down", "next scene in the folder"},
      {"", "Ctrl + E", "export the view as an image"},
      {"", "Ctrl + Shift + E", "export the scene as glTF 2.0"},
      {"", "Ctrl + P", "properties"},
      {"", "Ctrl + Q", "quit"},
  };
  return rows;
}

// keyColumn must not be negative, since the cast to size_t would make it a huge width; 0 simply
// gives the two blanks after each key text.
std::string KeyHelpText(int keyColumn) {
  std::string text;
  for (const KeyHelpRow& row : KeyHelpRows()) {
    // The two leading blanks count towards the column. With keyColumn 30, "Wheel" takes 2 + 5
    // characters and gets 23 blanks, while "Middle drag, Shift + left drag" takes 32 and pushes
    // its meaning to 34.
    std::string keys = std::string("  ") + row.keys;
    // Two blanks at least: the manual page's maker takes them for the end of the keys.
    keys.resize(std::max<size_t>(keys.size() + 2, size_t(keyColumn)), ' ');
    text += keys + row.meaning + "\n";
  }
  return text;
}
