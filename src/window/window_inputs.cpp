/*
 * Turns what a window's controls hold into the request of a run, lets a mod's settings file
 * override those inputs first, and works out the game root to propose.
 */
#include "window/window_inputs.h"

#include "analysis/mount_lists.h"
#include "platform/file_system.h"

namespace vellmark {

ScanRequest ScanRequestOf(const WindowInputs& inputs, int jobs) {
  ScanRequest request;
  request.modRoot = inputs.modPath;
  request.subPath = inputs.subPath;
  request.kinds = inputs.kinds;
  request.fastMode = inputs.fastMode;
  request.archives = inputs.readArchives;
  request.gameRoot = inputs.gameRoot;
  request.templates = inputs.checkTemplates;
  request.jobs = jobs;
  request.thresholds = inputs.thresholds;
  return request;
}

bool ApplyModSettings(const ModSettings& settings, WindowInputs& inputs) {
  if (settings.kinds.value) inputs.kinds = *settings.kinds.value;
  if (settings.fastMode.value) inputs.fastMode = *settings.fastMode.value;
  if (settings.archives.value) inputs.readArchives = *settings.archives.value;
  if (settings.gameRoot.value) inputs.gameRoot = ToNativePath(*settings.gameRoot.value);
  if (settings.templates.value) inputs.checkTemplates = *settings.templates.value;
  // Taken over even when the file sets none of the other values, and left out of the result below,
  // since no control shows the thresholds.
  inputs.thresholds = settings.Thresholds();
  return settings.kinds.value || settings.fastMode.value || settings.archives.value || settings.gameRoot.value ||
         settings.templates.value;
}

std::string ProposedGameRoot(std::string_view modPath) {
  // The search gives npos for an empty path as well as for one of spaces and tabs, so both leave
  // here.
  if (modPath.find_first_not_of(" \t") == std::string_view::npos) return {};
  return ToNativePath(GameRootOf(modPath));
}

}  // namespace vellmark
