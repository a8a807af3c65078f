#include "window/app_info.h"

#include <algorithm>

#include "platform/file_system.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {

std::string WindowCaption() {
  return std::string(kAppTitle) + " " + Decimal(kVersionMajor) + "." + Decimal(kVersionMinor) + "." +
         Decimal(kVersionPatch);
}

std::string DefaultModRoot(std::string_view programFolder) {
  std::string folder(programFolder);
  std::replace(folder.begin(), folder.end(), '/', '\\');
  return ToNativePath(StripPathLevels(folder, 2));
}

std::string LoadFailureText(std::string_view description) { return "LoadMesh\n" + std::string(description); }

}  // namespace vellmark
