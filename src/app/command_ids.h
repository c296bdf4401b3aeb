// Command ids of the menu, the accelerators and the toolbar. They name the QActions of the main
// frame (objectName "id<number>"), so tests and the enable rules find a command by its id.
#pragma once

enum CommandId : int {
  kCmdOpen = 57601,
  kCmdRecentFile = 57616,
  kCmdExit = 57665,
  kCmdToolbar = 59392,
  kCmdProperties = 32775,
  kCmdAbout = 57664,
  kCmdViewport = 32797,  // the view chooser; no handler of its own
  kCmdPlay = 32792,
  kCmdPause = 32793,
  kCmdStop = 32794,
  kCmdPrevious = 32795,
  kCmdNext = 32796,
  kCmdHiddenViewport = 57636,  // the chooser's stand-in while the toolbar is vertical; no handler
  // Beyond the keyboard: the view's further commands.
  kCmdFit = 32801,               // F: the whole scene fills the view
  kCmdHome = 32802,              // Home: back to the chosen camera or standard view
  kCmdExportImage = 32803,       // Ctrl+E: the view into a PNG or JPEG file
  kCmdFullScreen = 32804,        // F11 (checkable)
  kCmdSceneInformation = 32805,  // the dock with the scene's counts (checkable)
  kCmdHeadlight = 32806,         // View > Lighting > Headlight: a light at the eye (checkable)
  kCmdTextures = 32807,          // meshes drawn with their textures (checkable)
  kCmdLines = 32808,             // curves, hatches and texts drawn (checkable)
  kCmdExportScene = 32809,       // Ctrl+Shift+E: the scene into a glTF 2.0 file
  // View > Lighting, one of four (with kCmdHeadlight).
  kCmdSceneLights = 32810,     // the scene's own lights
  kCmdLightKit = 32811,        // key, fill and back lights around the view
  kCmdFixedLight = 32812,      // the one fixed light of the first look
  kCmdTextureFolders = 32820,  // View > Texture Folders...: where textures are looked for
  // The file and the window around the scene.
  kCmdReload = 32830,             // F5: the scene read again, the view kept
  kCmdPreviousFile = 32831,       // [ or Alt+Page Up: the scene before this one in its folder
  kCmdNextFile = 32832,           // ] or Alt+Page Down: the one after it
  kCmdClearRecent = 32833,        // empties the recent-file list
  kCmdKeyHelp = 32834,            // H: the list of keys over the view (checkable)
  kCmdEscape = 32835,             // Escape: hides the list of keys, else leaves full screen
  kCmdReloadWhenChanged = 32836,  // the scene is read again when its file changes (checkable)
};

// The toolbar's nine buttons in FlipToolbarButtons order.
constexpr int kToolbarCommands[9] = {kCmdOpen, kCmdViewport, kCmdProperties, kCmdPlay, kCmdPause,
                                     kCmdStop, kCmdPrevious, kCmdNext,       kCmdAbout};
