/*
 * Gets a document's text from helper programs or from files that are text already, bounded in time
 * and size, as valid UTF-8. ConvertLegacy tries the format's own text program first and then
 * ConvertWithOffice, which runs LibreOffice in a PrivateFolder that is removed with its contents
 * when the call returns.
 */
#include "preview/text_tools.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/child_process.h"
#include "platform/codepage.h"
#include "platform/os_error.h"

namespace pellmoor {

namespace fs = std::filesystem;

std::string ValidUtf8(const std::string& text) { return Utf16ToUtf8(Utf8ToUtf16(text)); }

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  // On an error the path is returned unchanged.
  return ec ? path : absolute.string();
}

int RunTextProgram(const std::vector<std::string>& argv, int timeoutMs, std::string* text) {
  text->clear();
  ChildResult result;
  ChildLimits limits;
  limits.timeoutMs = timeoutMs;
  limits.outputCap = kMaxPreviewTextBytes;
  if (int status = RunChild(argv, ChildOptions{}, limits, &result)) return status;
  // Output holding only blanks, tabs, line ends or form feeds counts as empty, so a program
  // printing just "\n" also fails.
  if (result.output.find_first_not_of(" \t\r\n\f") == std::string::npos)
    return kErrorInvalidParameter;
  *text = ValidUtf8(result.output);
  return kErrorSuccess;
}

int ReadPlainText(const std::string& path, std::string* text) {
  text->clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return kErrorFileNotFound;
  // The buffer is sized to the text limit and then trimmed to gcount, so a longer file is cut at
  // kMaxPreviewTextBytes.
  std::string bytes(kMaxPreviewTextBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.empty()) return kErrorInvalidParameter;
  *text = ValidUtf8(bytes);
  return kErrorSuccess;
}

namespace {

// A private folder below the system's temporary folder, removed with its contents.
class PrivateFolder {
 public:
  PrivateFolder() {
    std::string pattern = (fs::temp_directory_path() / "pellmoor-office-XXXXXX").string();
    // mkdtemp replaces the X's in place and creates the folder with owner-only access; on failure
    // path_ stays empty, which ConvertWithOffice checks.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~PrivateFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

int ConvertWithOffice(const PreviewTools& tools, const std::string& sourcePath,
                      const std::string& filter, std::string* text) {
  text->clear();
  if (!ProgramExists(tools.soffice)) return kErrorNotSupported;
  PrivateFolder folder;
  if (folder.path().empty()) return kErrorPathNotFound;
  const std::string source = AbsolutePath(sourcePath);
  const std::vector<std::string> argv = {
      tools.soffice, "--headless", "--norestore", "--nolockcheck",
      "-env:UserInstallation=file://" + folder.path() + "/profile",
      "--convert-to", filter, "--outdir", folder.path(), source};
  ChildResult result;
  ChildLimits limits;
  limits.timeoutMs = tools.timeoutMs;
  if (int status = RunChild(argv, ChildOptions{}, limits, &result)) return status;
  // The result is named after the source with the filter's extension.
  const std::string extension = filter.substr(0, filter.find(':'));
  const fs::path output = fs::path(folder.path()) / (fs::path(source).stem().string() + "." + extension);
  return ReadPlainText(output.string(), text);
}

int ConvertLegacy(const PreviewTools& tools, const std::string& program,
                  const std::string& sourcePath, const std::string& officeFilter,
                  std::string* text) {
  int status = kErrorNotSupported;
  if (ProgramExists(program)) {
    status = RunTextProgram({program, "-d", "utf-8", AbsolutePath(sourcePath)}, tools.timeoutMs, text);
    // Any other failure, such as empty output, falls through to LibreOffice.
    if (status == kErrorSuccess || status == kErrorTimeout) return status;
  }
  const int officeStatus = ConvertWithOffice(tools, sourcePath, officeFilter, text);
  // When LibreOffice is missing, the text program's status stands, which is kErrorNotSupported
  // when that program was missing too.
  return officeStatus == kErrorNotSupported ? status : officeStatus;
}

}  // namespace pellmoor
