// "Extract": lists an archive with 7z.
//   Extract l ARCHIVE
// 7z takes this process's place, so ending the caller's process id or group
// ends the listing. Its table starts at a line of "-------------------".

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {
constexpr int kExitUsage = 2;
constexpr int kExitNoLister = 127;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "l") {
    std::fprintf(stderr, "usage: Extract l ARCHIVE\n");
    return kExitUsage;
  }
  // -p with no password: an encrypted listing fails instead of asking;
  // "--" keeps a name starting with "-" from being read as a switch.
  char* const args[] = {const_cast<char*>("7z"), const_cast<char*>("l"),
                        const_cast<char*>("-sccUTF-8"), const_cast<char*>("-p"),
                        const_cast<char*>("--"), argv[2], nullptr};
  execvp(args[0], args);
  std::perror("7z");
  return kExitNoLister;
}
