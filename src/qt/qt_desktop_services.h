#pragma once
// The desktop of the machine, through Qt: no command line is ever built from
// the path. Needs a running QGuiApplication.
//
// On Windows Qt opens through the shell, which answers at once. Elsewhere
// Qt only says whether it could start the desktop's opener, so the window
// runs the opener itself (OpenerProcesses) and hears how it ended.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "window/desktop_services.h"

#ifndef _WIN32
#include "platform/opener_processes.h"
#endif

namespace vellmark {

class QtDesktopServices final : public DesktopServices {
 public:
  // openerSearchPath: where the opener is looked for instead of the PATH
  // (tests); not used on Windows.
  explicit QtDesktopServices(std::optional<std::string> openerSearchPath = std::nullopt);

  OpenAnswer OpenPath(std::string_view nativePath) override;
  std::vector<LateAnswer> TakeLateAnswers() override;
  void CopyText(std::string_view text) override;

#ifndef _WIN32
 private:
  OpenerProcesses opener_;
  std::vector<std::pair<uint64_t, std::string>> waiting_;  // each open's number and path
#endif
};

}  // namespace vellmark
