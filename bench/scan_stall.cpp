// How long the desktop program's event loop can stall while a scan runs: a
// scan worker scans a volume image while the UI thread turns each update into
// text as the scan window does, and a 5 ms timer notes every gap in the loop.
// Prints the longest.
//   scan_stall IMAGE [--deep]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/workflow/scan_worker.h"
#include "engine/text_format.h"
#include "platform/disk_table.h"

int main(int argc, char** argv) {
  using namespace pellmoor;
  using namespace pellmoor::app;
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_stall IMAGE [--deep]\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  ScanTarget target;
  target.isImage = true;
  target.imagePath = QString::fromLocal8Bit(argv[1]);
  target.imageNumber = kFirstImageVolumeNumber;
  const bool deep = argc > 2 && std::strcmp(argv[2], "--deep") == 0;

  ScanWorker worker({&target}, deep ? kScanDeep : kScanQuick);
  uint64_t updates = 0, files = 0;
  QString shown;
  QObject::connect(&worker, &ScanWorker::ProgressPosted, [&] {
    const ScanProgress p = worker.TakeProgress();
    shown = QStringLiteral("%1%% %2 %3/%4 %5")
                .arg(p.percent)
                .arg(QString::fromStdU16String(FormatDuration(p.secondsLeft)))
                .arg(p.sectorsDone)
                .arg(p.sectorsTotal)
                .arg(p.filesFound);
    files = p.filesFound;
    ++updates;
  });

  constexpr int kTickMs = 5;
  QElapsedTimer clock;
  qint64 last = 0, longest = 0, ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last - kTickMs);
    last = now;
    ++ticks;
  });
  QObject::connect(&worker, &Worker::Done, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  clock.start();
  tick.start(kTickMs);
  worker.Start();
  app.exec();

  std::printf("scan of %s (%s): %.1f s, %llu updates shown, %llu files reported, engine %s\n", argv[1],
              deep ? "deep" : "quick", clock.elapsed() / 1000.0, static_cast<unsigned long long>(updates),
              static_cast<unsigned long long>(files), target.engine ? "created" : "not created");
  std::printf("longest event-loop stall: %lld ms over %lld ticks of %d ms\n", static_cast<long long>(longest),
              static_cast<long long>(ticks), kTickMs);
  return 0;
}
