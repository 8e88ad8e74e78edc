#pragma once
// The image window's worker: copies a partition or a whole disk sector by
// sector into an image file.

#include <string>

#include "app/workflow/worker.h"

namespace pellmoor::app {

struct ImageProgress {
  int percent = 0;
  int secondsLeft = -1;
  uint64_t sectorsDone = 0;
  uint64_t sectorsTotal = 0;
};

class ImageWorker : public Worker {
  Q_OBJECT

 public:
  // sectorCount 0 copies the whole disk from startSector 0.
  ImageWorker(int diskNumber, uint64_t startSector, uint64_t sectorCount, std::string outputPath,
              QObject* parent = nullptr);
  // Run() uses this object's members: the thread ends before they go.
  ~ImageWorker() override { StopAndJoin(); }

  ImageProgress TakeProgress() { return progress_.Take(); }
  // 0, kStatusCancelled, or the status of the failed copy; valid after Done().
  int status() const { return status_; }

 signals:
  void ProgressPosted();

 protected:
  void Run() override;

 private:
  static int OnProgress(void* context, int percent, uint64_t sectorsDone, uint64_t totalSectors, int secondsLeft);

  int diskNumber_;
  uint64_t startSector_;
  uint64_t sectorCount_;
  std::string outputPath_;
  LatestValue<ImageProgress> progress_;
  int status_ = 0;
};

}  // namespace pellmoor::app
