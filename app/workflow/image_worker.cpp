/*
 * Runs one image copy on the worker thread and relays its progress. Run hands RunImageCopy a job
 * whose callback is OnProgress, with this worker as context. Each callback stops the copy with
 * kStatusCancelled once stopping. Otherwise it posts the latest progress and wakes the UI only
 * when nothing was pending.
 */
#include "app/workflow/image_worker.h"

#include "platform/os_error.h"
#include "storage/image_copy.h"

namespace pellmoor::app {

ImageWorker::ImageWorker(int diskNumber, uint64_t startSector, uint64_t sectorCount, std::string outputPath,
                         QObject* parent)
    : Worker(parent), diskNumber_(diskNumber), startSector_(startSector), sectorCount_(sectorCount),
      outputPath_(std::move(outputPath)) {}

int ImageWorker::OnProgress(void* context, int percent, uint64_t sectorsDone, uint64_t totalSectors,
                            int secondsLeft) {
  auto* self = static_cast<ImageWorker*>(context);
  if (self->Stopping()) return kStatusCancelled;
  if (self->progress_.Post({percent, secondsLeft, sectorsDone, totalSectors})) emit self->ProgressPosted();
  return 0;
}

void ImageWorker::Run() {
  ImageCopyJob job;
  job.callback = &ImageWorker::OnProgress;
  status_ = RunImageCopy(&job, diskNumber_, startSector_, sectorCount_, outputPath_, this);
}

}  // namespace pellmoor::app
