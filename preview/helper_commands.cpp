/*
 * Builds argument vectors for the helper programs. Each starts with the program's path in the
 * given folder, then fixed options, with the file or source at the end. Nothing is run here; each
 * function only returns the list.
 */
#include "preview/helper_commands.h"

namespace pellmoor {

namespace {

// An empty folder leaves the bare program name; otherwise exactly one "/" joins the two, so
// "/opt/p" and "/opt/p/" both give "/opt/p/Player".
std::string InFolder(const std::string& folder, const char* program) {
  if (folder.empty()) return program;
  return folder.back() == '/' ? folder + program : folder + "/" + program;
}

// Each output option is added only when set, so an empty device leaves the player's own default.
void AddOutputs(const PlayerOutputs& outputs, std::vector<std::string>* argv) {
  if (!outputs.video.empty()) argv->insert(argv->end(), {"-vo", outputs.video});
  if (!outputs.audio.empty()) argv->insert(argv->end(), {"-ao", outputs.audio});
}

}  // namespace

std::vector<std::string> VideoPlayerCommand(const std::string& programFolder,
                                            const std::string& file,
                                            const PlayerOutputs& outputs,
                                            const std::string& title) {
  std::vector<std::string> argv = {InFolder(programFolder, "Player"), "-aspect", "16:9"};
  AddOutputs(outputs, &argv);
  argv.insert(argv.end(), {"-lavdopts", "threads=4", "-geometry", "845:260", "-x", "326", "-y", "189"});
  if (!title.empty()) argv.insert(argv.end(), {"-title", title});
  // The file stays last, because MpvArguments accepts the file only as the final argument.
  argv.push_back(file);
  return argv;
}

std::vector<std::string> AudioPlayerCommand(const std::string& programFolder,
                                            const std::string& file,
                                            const PlayerOutputs& outputs) {
  std::vector<std::string> argv = {InFolder(programFolder, "Player1")};
  AddOutputs(outputs, &argv);
  argv.push_back(file);
  return argv;
}

std::vector<std::string> PdfPageCommand(const std::string& programFolder,
                                        const std::string& source, const std::string& outputRoot) {
  return {InFolder(programFolder, "tool"), source, "-f", "1", "-l", "1", outputRoot};
}

std::vector<std::string> ArchiveListCommand(const std::string& programFolder,
                                            const std::string& source) {
  return {InFolder(programFolder, "Extract"), "l", source};
}

}  // namespace pellmoor
