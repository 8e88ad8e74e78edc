#pragma once
// Shared by the window tests: the languages of the source tree, modal boxes
// answered from a timer, and a disk list from laid-out disks.

#include <QApplication>
#include <QString>
#include <QTimer>
#include <vector>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "engine/recovery_engine.h"
#include "support/test_support.h"

namespace pellmoor::app {
class CMainWnd;
}

// Readable QStrings in test failure messages.
inline std::ostream& operator<<(std::ostream& os, const QString& text) {
  return os << text.toStdString();
}
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace pellmoor::test {

// Points the language manager at the shipped languages and a fresh user folder.
void UseShippedLanguages(const std::filesystem::path& userConfigFolder);

// Runs `answer` on the next modal window that opens (a message box), which
// must close it. Returns at once; the answer runs inside the modal loop.
void AnswerNextModal(std::function<void(QWidget*)> answer);

// Answers every message box that opens while it lives, with OK, noting
// their texts (progress windows in between are left alone).
class MessageBoxAnswers {
 public:
  MessageBoxAnswers();
  std::vector<QString> texts;

 private:
  QTimer poll_;
};

// Processes events until `done` holds or a generous limit passes; false on the limit.
bool ProcessEventsUntil(const std::function<bool()>& done);

// A whole-disk image with an MBR: FAT32 "CAMERA" at 2048, a gap, a logical
// FAT16 "NOTES" partition, and a trailing gap (200 MiB, sparse).
std::filesystem::path MakeMbrImage(const std::filesystem::path& dir);

// Shows the type group of the file `name` on the results page and selects its
// row, as a click would: the window previews it. False when it is not listed.
bool SelectFileRow(app::CMainWnd& window, const std::string& name);

// An engine that hands every call to another one; a test overrides the calls
// it wants to slow down or watch.
class DelegatingEngine : public IFileRecoveryParse {
 public:
  explicit DelegatingEngine(IFileRecoveryParse* real) : real_(real) {}
  explicit DelegatingEngine(std::unique_ptr<IFileRecoveryParse> owned) : real_(owned.get()), owned_(std::move(owned)) {}

  int OpenImage(const char16_t* p, char16_t d) override { return real_->OpenImage(p, d); }
  int OpenDisk(int n, uint64_t s, uint64_t c, char16_t d) override { return real_->OpenDisk(n, s, c, d); }
  int SetScanCallbacks(ScanProgressCallback p, MessageCallback m, void* c, int s) override {
    return real_->SetScanCallbacks(p, m, c, s);
  }
  int Scan(const char16_t* n) override { return real_->Scan(n); }
  int ListFolder(const FileEntryRecord* f, int d, std::vector<FileEntryRecord>* o) override {
    return real_->ListFolder(f, d, o);
  }
  int CountFiles(const FileEntryRecord* f, int d, uint32_t* c) override { return real_->CountFiles(f, d, c); }
  uint64_t GetEntryCount() override { return real_->GetEntryCount(); }
  int GetEntryPath(const FileEntryRecord* e, char16_t* p, int n) override { return real_->GetEntryPath(e, p, n); }
  int Recover(const FileEntryRecord* e, const char16_t* o, int d) override { return real_->Recover(e, o, d); }
  int NextFreeRange(uint64_t* s, uint64_t* c) override { return real_->NextFreeRange(s, c); }
  int SetListCallback(ListProgressCallback c, void* x) override { return real_->SetListCallback(c, x); }
  int ListByType(const char16_t* f, std::vector<FileEntryRecord>* o) override { return real_->ListByType(f, o); }
  int LoadAllocationBitmap() override { return real_->LoadAllocationBitmap(); }
  int ReadEntryData(const FileEntryRecord* e, char16_t* t, uint8_t* b, uint32_t* s, ListProgressCallback cb,
                    void* x) override {
    return real_->ReadEntryData(e, t, b, s, cb, x);
  }

 protected:
  IFileRecoveryParse* real_;

 private:
  std::unique_ptr<IFileRecoveryParse> owned_;
};

}  // namespace pellmoor::test
