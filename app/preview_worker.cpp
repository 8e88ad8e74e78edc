/*
 * Runs one preview's read on the worker thread. It sets the file's flags from its name, ends the
 * previous players, and has the engine read the entry into the buffer or a temporary file. For a
 * temporary file that is not media and was read without a stop, it then prepares the box's
 * content. The engine's progress callback answers a requested stop with kStatusCancelled and posts
 * the latest clamped percent for the window to take.
 */
#include "app/preview_worker.h"

#include <algorithm>
#include <cstring>

#include "platform/os_error.h"
#include "preview/preview_players.h"

namespace pellmoor::app {

PreviewWorker::PreviewWorker(CPreviewWnd* state, IFileRecoveryParse* engine, PreviewPlayers* players,
                             PreviewTools tools, QObject* parent)
    : Worker(parent), state_(state), engine_(engine), players_(players), tools_(std::move(tools)) {}

// Run() uses this object's members: the thread ends before they go.
PreviewWorker::~PreviewWorker() { StopAndJoin(); }

void PreviewWorker::Run() {
  CPreviewWnd& s = *state_;
  s.flags = PreviewFlagsOf(std::string_view(s.record.name, strnlen(s.record.name, kRecordNameBytes)));
  if (players_) players_->EndAll();
  uint32_t bytes = static_cast<uint32_t>(s.buffer.size());
  s.readStatus = engine_ ? engine_->ReadEntryData(&s.record, s.tempPath, s.buffer.data(), &bytes, &OnProgress, this)
                         : kErrorInvalidParameter;
  // The count the engine hands back is clamped to the buffer's size, and any failed read leaves 0.
  s.bytes = s.readStatus == kErrorSuccess ? std::min<uint32_t>(bytes, static_cast<uint32_t>(s.buffer.size())) : 0;
  // Converting here keeps the program answering while a converter runs.
  const std::string temp = s.TempPath();
  if (s.readStatus == kErrorSuccess && !temp.empty() && !s.flags.media && !Stopping())
    s.content = PrepareFilePreview(temp, s.flags, tools_);
}

int PreviewWorker::OnProgress(void* context, int percent, int status) {
  (void)status;
  auto* self = static_cast<PreviewWorker*>(context);
  // Once a stop is requested, the callback answers kStatusCancelled instead of 0.
  if (self->Stopping()) return kStatusCancelled;
  // A signal goes out only when Post returns true; the window then reads the value through
  // TakePercent.
  if (self->percent_.Post(std::clamp(percent, 0, 100))) emit self->PercentPosted();
  return 0;
}

}  // namespace pellmoor::app
