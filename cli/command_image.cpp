/*
 * Runs the image command. It resolves the source to a disk area and copies it to the output file.
 * The copy's callback drives a progress line and records how far it got. Afterwards it reports a
 * cancel, a failure or the sectors written on stderr.
 */
#include <cstdio>

#include "cli/commands.h"
#include "cli/progress.h"
#include "platform/os_error.h"
#include "storage/image_copy.h"

namespace pellmoor::cli {

namespace {

// Passed to the copy as its opaque context; sectorsDone keeps the last reported count, so a cancel
// message can say how much of the partial image was written.
struct CopyProgress {
  ProgressLine line{"imaging"};
  uint64_t sectorsDone = 0;
};

int OnCopyProgress(void* context, int percent, uint64_t sectorsDone, uint64_t totalSectors,
                   int secondsLeft) {
  auto* progress = static_cast<CopyProgress*>(context);
  progress->sectorsDone = sectorsDone;
  progress->line.Update(percent, secondsLeft, sectorsDone, totalSectors);
  // Returning kStatusCancelled after an interrupt tells the copy to stop.
  return InterruptRequested() ? kStatusCancelled : 0;
}

}  // namespace

int RunImageCommand(const SourceOptions& sourceOptions, const std::string& outputPath) {
  ResolvedSource source;
  std::string error;
  if (ResolveSource(sourceOptions, true, &source, &error) != kErrorSuccess) {
    std::fprintf(stderr, "pellmoor: %s\n", error.c_str());
    return 1;
  }
  CopyProgress progress;
  ImageCopyJob job;
  job.callback = OnCopyProgress;
  const int status =
      RunImageCopy(&job, source.disk, source.start, source.count, outputPath, &progress);
  // The progress line is finished before the result is printed, however the copy ended.
  progress.line.Finish();
  if (status == kStatusCancelled) {
    std::fprintf(stderr,
                 "pellmoor: image copy cancelled; the partial image stays at %s "
                 "(%llu of %llu sectors)\n",
                 outputPath.c_str(), static_cast<unsigned long long>(progress.sectorsDone),
                 static_cast<unsigned long long>(job.sectorCount));
    return 1;
  }
  if (status != kErrorSuccess) {
    std::fprintf(stderr, "pellmoor: image copy of %s to %s failed: %s\n",
                 source.description.c_str(), outputPath.c_str(), ErrorMessage(status));
    return 1;
  }
  std::fprintf(stderr, "pellmoor: wrote %llu sectors of %u bytes from %s to %s\n",
               static_cast<unsigned long long>(job.sectorCount), job.sectorSize,
               source.description.c_str(), outputPath.c_str());
  return 0;
}

}  // namespace pellmoor::cli
