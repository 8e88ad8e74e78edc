// A disk the user may not open, read through the descriptor that UDisks2
// hands over: scan and recover by the command as a user in a desktop
// session, against a stand-in service on a private bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/fake_udisks.h"
#include "support/test_support.h"

namespace pellmoor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// This is the user and group id that setpriv switches to when the test runs as root.
constexpr char kNobody[] = "65534";

struct CommandResult {
  int status;
  std::string output;  // stdout and stderr together
};

class CliUdisksTest : public ::testing::Test {
 protected:
  // SetUp builds a FAT image holding the files of kFiles, deletes them, and makes the image
  // readable by its owner alone. It also leaves device_ as an unreadable path that the fake
  // service maps to that image.
  void SetUp() override {
    if (!test::FakeUdisks::Available()) GTEST_SKIP() << "dbus-daemon or python3-dbus missing";
    if (::geteuid() == 0 && !test::HaveTool("setpriv")) GTEST_SKIP() << "setpriv is not installed";
    // Everything below the folder is reached by the user the command runs as.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    backing_ = dir_ / "card.img";
    if (!test::MakeFatImage(backing_, 8, 12)) GTEST_SKIP() << "mkfs.vfat is not installed";
    // mcopy -m keeps each file's modification time, which touch set just before the copy.
    const std::string mtools = "MTOOLS_SKIP_CHECK=1 mcopy -m -i '" + backing_.string() + "' ";
    for (const auto& [name, text] : kFiles) {
      const auto file = dir_ / name;
      // The texts hold a backslash followed by n, which the shell's printf writes as a newline.
      test::RunCommand("printf '" + text + "' > '" + file.string() + "' && touch -d 2024-05-01T10:00:00 '" +
                       file.string() + "'");
      ASSERT_EQ(test::RunCommand(mtools + "'" + file.string() + "' ::/"), 0);
    }
    // Deleted files, which is what a quick scan lists.
    for (const auto& [name, text] : kFiles)
      ASSERT_EQ(test::RunCommand("MTOOLS_SKIP_CHECK=1 mdel -i '" + backing_.string() + "' '::/" + name + "'"), 0);
    ::chmod(backing_.c_str(), 0600);  // only the service reads it
    // The command cannot open device_ itself, so any read of it has to come through the descriptor
    // that UDisks2 hands over.
    device_ = test::MakeUnreadableFile(dir_ / "sdz").string();
    // As root, out and data are given to nobody so the command can write recovered files and its
    // scan history there.
    for (const char* folder : {"out", "data"}) {
      fs::create_directory(dir_ / folder);
      if (::geteuid() == 0) test::RunCommand("chown " + std::string(kNobody) + " '" + (dir_ / folder).string() + "'");
    }
  }

  // The command as a user who is not root (nobody, when the test runs as root).
  CommandResult Run(const std::string& environment, const std::string& arguments) {
    // This stays empty when the test already runs as a user who is not root.
    const std::string asUser =
        ::geteuid() == 0 ? std::string("setpriv --reuid=") + kNobody + " --regid=" + kNobody + " --clear-groups " : "";
    std::string output;
    // DISPLAY, WAYLAND_DISPLAY and XDG_SESSION_TYPE are cleared, so only the environment argument
    // decides whether the command sees a desktop session. XDG_DATA_HOME and HOME both point at the
    // data folder.
    const int status = test::RunCommand(
        "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE XDG_DATA_HOME='" + (dir_ / "data").string() +
            "' HOME='" + (dir_ / "data").string() + "' " + environment + " " + asUser + "'" +
            test::CliPath().string() + "' " + arguments,
        &output);
    return {status, output};
  }

  // This points the command's system bus at the private bus of the fake service.
  std::string Bus(const test::FakeUdisks& udisks) const {
    return "DBUS_SYSTEM_BUS_ADDRESS='" + udisks.address() + "'";
  }

  // The names contain spaces, which checks that paths reach the command intact.
  static inline const std::vector<std::pair<std::string, std::string>> kFiles = {
      {"lost notes.txt", "lost and found\\n"}, {"shopping list.csv", "a,b,c\\n1,2,3\\n"}};
  TempDir dir_;
  fs::path backing_;
  std::string device_;
};

TEST_F(CliUdisksTest, ScanDeepScanRecoverAndImageReadThroughTheHandedOverDescriptor) {
  // The fake service serves device_ from backing_ and records each OpenDevice call it receives.
  test::FakeUdisks udisks({{{device_, backing_.string()}}, {}, false});
  ASSERT_TRUE(udisks.running());
  // A Wayland session lets the command ask UDisks2 for the device.
  const std::string session = "XDG_SESSION_TYPE=wayland " + Bus(udisks);

  const auto scan = Run(session, "scan '" + device_ + "'");
  ASSERT_EQ(scan.status, 0) << scan.output;
  for (const auto& [name, text] : kFiles) EXPECT_NE(scan.output.find(name), std::string::npos) << scan.output;

  const auto out = dir_ / "out";
  const auto recover = Run(session, "recover '" + device_ + "' --out '" + out.string() + "' --tree");
  ASSERT_EQ(recover.status, 0) << recover.output;
  for (const auto& [name, text] : kFiles) {
    SCOPED_TRACE(name);
    fs::path found;
    for (const auto& entry : fs::recursive_directory_iterator(out))
      if (entry.path().filename() == name) found = entry.path();
    ASSERT_FALSE(found.empty()) << recover.output;
    // The tree recovery must bring each deleted file back byte for byte.
    EXPECT_EQ(test::Sha256Of(found), test::Sha256Of(dir_ / name));
  }
  const auto deep = Run(session, "scan '" + device_ + "' --deep");
  ASSERT_EQ(deep.status, 0) << deep.output;
  for (const auto& [name, text] : kFiles) EXPECT_NE(deep.output.find(name), std::string::npos) << deep.output;

  const auto copy = dir_ / "out/copy.img";
  const auto image = Run(session, "image '" + device_ + "' --out '" + copy.string() + "'");
  ASSERT_EQ(image.status, 0) << image.output;
  // The image of the device must equal the backing file. Four commands ran above (scan, recover,
  // deep scan and image), hence four identical read-only calls below.
  EXPECT_EQ(test::Sha256Of(copy), test::Sha256Of(backing_));

  // One question per command, and only ever for reading.
  EXPECT_EQ(udisks.Calls(), std::vector<std::string>(4, "OpenDevice " + device_ + " r no_user_interaction=0"));
}

// Every case ends with the same permission denied line and exit status 1. Only the hint and the
// number of calls to the service differ.
TEST_F(CliUdisksTest, RefusalNoUdisksAndNoDesktopGiveTheirMessages) {
  struct Case {
    const char* name;
    bool denied;
    const char* environment;
    const char* flags;
    const char* message;
    std::size_t calls;
  };
  // A refused device gets UDisks2's refusal after one call. With --no-udisks or a tty session the
  // command never calls the service and falls back to suggesting sudo.
  const Case cases[] = {
      {"polkit refuses", true, "XDG_SESSION_TYPE=x11", "", "UDisks2 refused to open it for reading", 1},
      {"--no-udisks", false, "DISPLAY=:9", "--no-udisks", "try sudo", 0},
      {"outside a desktop session", false, "XDG_SESSION_TYPE=tty", "", "try sudo", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeUdisksSetup setup;
    // The refused case lists the device as denied. The others let the service open it, so their
    // failure comes from the command not asking.
    if (c.denied) setup.denied.push_back(device_);
    else setup.devices.push_back({device_, backing_.string()});
    test::FakeUdisks udisks(setup);
    ASSERT_TRUE(udisks.running());
    const auto r = Run(std::string(c.environment) + " " + Bus(udisks),
                       "scan '" + device_ + "' " + c.flags);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("permission denied: " + device_), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    const auto calls = udisks.Calls();
    EXPECT_EQ(calls.size(), c.calls);
    for (const auto& call : calls) EXPECT_EQ(call, "OpenDevice " + device_ + " r no_user_interaction=0");
  }
}

}  // namespace
}  // namespace pellmoor
