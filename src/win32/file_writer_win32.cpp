/*
 * Writes the text to a temporary file next to the target and renames it over the target only once
 * every write and the close have succeeded, so a failure before the move leaves the old file as it
 * was.
 */
#include "win32/file_writer_win32.h"

#include <algorithm>

#include "platform/windows_api.h"
#include "win32/text_win32.h"

namespace vellmark {

std::optional<std::string> WriteWholeFileNative(const std::string& path, std::string_view text) {
  const std::wstring target = WideText(path);
  const std::wstring temporary = target + L".vellmark-tmp";
  const HANDLE out =
      CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return SystemMessage(GetLastError());
  DWORD error = ERROR_SUCCESS;
  size_t done = 0;
  while (done < text.size() && error == ERROR_SUCCESS) {
    // WriteFile takes a 32-bit count, so the text goes out in pieces of at most 1 GiB; 2.5 GiB
    // takes at least three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(out, text.data() + done, chunk, &written, nullptr) || written == 0) {
      error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
    }
    done += written;
  }
  // The handle shares nothing, so it must be closed before the move. The first error is kept if
  // closing fails as well.
  if (!CloseHandle(out) && error == ERROR_SUCCESS) error = GetLastError();
  if (error == ERROR_SUCCESS &&
      !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  if (error == ERROR_SUCCESS) return std::nullopt;
  // Reached only after an error, to leave no temporary file behind.
  DeleteFileW(temporary.c_str());
  return SystemMessage(error);
}

}  // namespace vellmark
