#pragma once
// The main window's control identifiers (also the dialog-style ids the
// tests look for), in the order the controls are made.

namespace vellmark {

enum Win32ControlId : int {
  kCmdStart = 100,
  kTxtModPath,
  kLabModPath0,
  kLstList,
  kStsMain,
  kCbbType,
  kTxtSubPath,
  kLabModPath1,
  kLabModPath2,
  kChkFastMode,
  kCmdModPathBrowse,  // "...": the folder picker for the Mod Path
  kChkReadArchives,   // "Read Archives": .zip archives entered like folders
  kLabGameRoot,
  kTxtGameRoot,        // "Game Root": where the mount lists' archives are looked for
  kChkCheckTemplates,  // "Check Templates": the object templates read and checked
  kTabLists,           // the tabs above the list: Meshes and Textures
  kLstTextures,        // the textures' list, in the Textures tab
};

}  // namespace vellmark
