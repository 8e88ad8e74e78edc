/*
 * Checks RunChild, which runs a program from an argument vector under the time limit and output
 * cap in ChildLimits and fills a ChildResult, and ProgramExists, which looks a program up by path
 * or by name. Each test reuses one result object across several RunChild calls and reads output,
 * exitCode, timedOut and outputCapped after each call. The timeout test and the leftover-child
 * test have a script write its background child's id to a file. The test then reads that id back
 * and checks that the background process was ended too.
 */
#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "platform/os_error.h"
#include "preview_fixture.h"

namespace pellmoor {
namespace {

// Sets only the two limits these tests vary; every other ChildLimits field keeps its default.
ChildLimits Limits(int timeoutMs, std::size_t cap) {
  ChildLimits limits;
  limits.timeoutMs = timeoutMs;
  limits.outputCap = cap;
  return limits;
}

TEST(ChildProcess, RunsByArgumentVectorWithoutAShell) {
  ChildResult result;
  // A shell would expand these; the program gets them as they are.
  ASSERT_EQ(RunChild({"printf", "%s|", "$HOME", "a b", "*", "`id`"}, {}, Limits(10000, 1024), &result),
            kErrorSuccess);
  EXPECT_EQ(result.output, "$HOME|a b|*|`id`|");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_FALSE(result.timedOut);

  // By default only standard output is collected, so the line sent to standard error is missing,
  // and the script's exit status 3 comes back unchanged.
  ASSERT_EQ(RunChild({"sh", "-c", "echo out; echo err >&2; exit 3"}, {}, Limits(10000, 1024), &result),
            kErrorSuccess);
  EXPECT_EQ(result.output, "out\n");
  EXPECT_EQ(result.exitCode, 3);
  ChildOptions merged;
  merged.mergeErrors = true;
  ASSERT_EQ(RunChild({"sh", "-c", "echo out; echo err >&2"}, merged, Limits(10000, 1024), &result),
            kErrorSuccess);
  EXPECT_EQ(result.output, "out\nerr\n");

  // A missing program is reported as RunChild's own status rather than as an exit code, and an
  // empty argument vector is refused with a separate status.
  EXPECT_EQ(RunChild({"/nonexistent/program"}, {}, Limits(1000, 1024), &result), kErrorFileNotFound);
  EXPECT_EQ(RunChild({}, {}, Limits(1000, 1024), &result), kErrorInvalidParameter);
}

TEST(ChildProcess, EndlessOutputIsCutAtTheCapAndTheProgramEnded) {
  ChildResult result;
  // The program never stops by itself and the 20-second limit is far off, so the run can end only
  // at the cap. The output is then exactly 100000 bytes and the program has been killed.
  ASSERT_EQ(RunChild({"yes"}, {}, Limits(20000, 100000), &result), kErrorSuccess);
  EXPECT_TRUE(result.outputCapped);
  EXPECT_EQ(result.output.size(), 100000u);
  EXPECT_EQ(result.exitCode, kChildKilled);
}

TEST(ChildProcess, TimeLimitEndsTheProgramAndWhatItStarted) {
  test::TempDir dir;
  // The script starts a background sleep, records its id and then replaces itself with a longer
  // sleep. Both the direct child and the process it started therefore outlive the 500 ms limit.
  test::WriteScript(dir / "stuck", "sleep 60 &\necho $! > '" + (dir / "child").string() + "'\n"
                                   "exec sleep 61");
  ChildResult result;
  EXPECT_EQ(RunChild({(dir / "stuck").string()}, {}, Limits(500, 1024), &result), kErrorTimeout);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.exitCode, kChildKilled);
  // The recorded background process must be gone as well, not just the direct child.
  EXPECT_TRUE(test::ProcessEnds(test::WaitForPidFile(dir / "child")));
}

TEST(ChildProcess, ProgramThatEndsLeavingAChildBehindIsDone) {
  test::TempDir dir;
  // The background child keeps the output pipe open after the program ended.
  test::WriteScript(dir / "leaver", "sleep 60 &\necho $! > '" + (dir / "child").string() + "'\n"
                                    "echo done");
  ChildResult result;
  // RunChild returns with the script's output once the script exits, even though the background
  // sleep still holds the pipe open; that sleep is still expected to be ended.
  ASSERT_EQ(RunChild({(dir / "leaver").string()}, {}, Limits(20000, 1024), &result), kErrorSuccess);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.output, "done\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(test::ProcessEnds(test::WaitForPidFile(dir / "child")));
}

TEST(ChildProcess, ProgramsAreFoundOnThePath) {
  EXPECT_TRUE(ProgramExists("sh"));
  EXPECT_TRUE(ProgramExists("/bin/sh"));
  EXPECT_FALSE(ProgramExists("pellmoor-no-such-program"));
  EXPECT_FALSE(ProgramExists("/nonexistent/sh"));
  EXPECT_FALSE(ProgramExists(""));
}

}  // namespace
}  // namespace pellmoor
