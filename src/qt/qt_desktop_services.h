#pragma once
// The desktop of the machine, through Qt: no command line is ever built from
// the path. Needs a running QGuiApplication.

#include "window/desktop_services.h"

namespace vellmark {

class QtDesktopServices final : public DesktopServices {
 public:
  bool OpenPath(std::string_view nativePath) override;
  void CopyText(std::string_view text) override;
};

}  // namespace vellmark
