// Reading a disk the user may not open through a descriptor that UDisks2
// hands over, against a stand-in service on a private bus.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/os_error.h"
#include "platform/os_file.h"
#include "platform/udisks_access.h"
#include "support/fake_udisks.h"

namespace pellmoor {
namespace {

class UdisksAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::FakeUdisks::Available()) GTEST_SKIP() << "dbus-daemon or python3-dbus missing";
    backing_ = dir_ / "backing.img";
    // The first four bytes are the text the reads expect; eight bytes in all give the expected
    // device length.
    test::WriteFileBytes(backing_, {'P', 'E', 'L', 'L', 0, 1, 2, 3});
  }

  test::TempDir dir_;
  std::filesystem::path backing_;
};

TEST_F(UdisksAccessTest, HandedOverDescriptorIsReadOnlyAndServesEveryLaterOpen) {
  const auto device = test::MakeUnreadableFile(dir_ / "sdz").string();
  test::FakeUdisks udisks({{{device, backing_.string()}}, {}, false});
  ASSERT_TRUE(udisks.running());
  // While asUser lives, opening the unreadable device directly fails with access denied, so the
  // only way in is the descriptor UDisks2 hands over.
  test::ScopedNoFileReadOverride asUser;
  OsHandle handle = kInvalidHandle;
  ASSERT_EQ(OpenSourceReadOnly(device, &handle), kErrorAccessDenied);

  ASSERT_EQ(AskUdisksToReadDevice(device), kErrorSuccess);
  // The second request succeeds without a new service call, as the single recorded OpenDevice
  // shows; that call asks for read mode with user interaction allowed.
  EXPECT_EQ(AskUdisksToReadDevice(device), kErrorSuccess);  // kept: not asked twice
  EXPECT_EQ(udisks.Calls(), std::vector<std::string>{"OpenDevice " + device + " r no_user_interaction=0"});

  // Two rounds show the kept descriptor serves more than one open, each giving a read-only handle
  // whose length and bytes come from the backing image.
  for (int open = 0; open < 2; ++open) {
    ASSERT_EQ(OpenSourceReadOnly(device, &handle), kErrorSuccess);
    EXPECT_EQ(::fcntl(handle, F_GETFL) & O_ACCMODE, O_RDONLY);
    uint64_t length = 0;
    EXPECT_EQ(QueryDeviceLength(handle, &length), kErrorSuccess);
    EXPECT_EQ(length, 8u);
    char bytes[4] = {};
    uint32_t got = 0;
    EXPECT_EQ(ReadAt(handle, 0, bytes, 4, &got), kErrorSuccess);
    EXPECT_EQ(std::string(bytes, 4), "PELL");
    CloseHandle(&handle);  // closes a copy; the kept descriptor stays
  }
}

TEST_F(UdisksAccessTest, RefusalsAndMissingServiceLeaveTheDeviceClosed) {
  struct Case {
    const char* name;
    bool denied;
    bool known;
    bool writable;
    bool service;
    int expected;
  };
  // Denied paths are refused by the service, writable makes it return a descriptor open for
  // writing, and service decides whether a bus runs at all.
  const Case cases[] = {
      {"polkit refuses or the password is cancelled", true, true, false, true, kErrorAccessDenied},
      {"a descriptor that could write is given back", false, true, true, true, kErrorAccessDenied},
      {"UDisks2 does not know the path", false, false, false, true, kErrorNotSupported},
      {"no UDisks2 on the bus", false, true, false, false, kErrorNotSupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name is part of the path, so a descriptor kept in one case cannot serve another.
    const auto device = test::MakeUnreadableFile(dir_ / (std::string("dev-") + c.name)).string();
    test::FakeUdisksSetup setup;
    if (c.denied) setup.denied.push_back(device);
    else if (c.known) setup.devices.push_back({device, backing_.string()});
    setup.writable = c.writable;
    std::unique_ptr<test::FakeUdisks> udisks;
    if (c.service) {
      udisks = std::make_unique<test::FakeUdisks>(setup);
      ASSERT_TRUE(udisks->running());
    } else {
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str(), 1);
    }
    test::ScopedNoFileReadOverride asUser;
    EXPECT_EQ(AskUdisksToReadDevice(device), c.expected);
    // Whatever the refusal, no descriptor is kept and a direct open is still denied.
    EXPECT_FALSE(HasKeptDescriptor(device));
    OsHandle handle = kInvalidHandle;
    EXPECT_EQ(OpenSourceReadOnly(device, &handle), kErrorAccessDenied);
    if (udisks) {
      for (const auto& call : udisks->Calls()) EXPECT_EQ(call, "OpenDevice " + device + " r no_user_interaction=0");
    }
    if (!c.service) ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
}

}  // namespace
}  // namespace pellmoor
