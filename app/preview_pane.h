#pragma once
// The preview of the results page: what selecting a row of "FileList" shows
// in "PreviewEdit". Folders get a note; a file is read by its engine in the
// preview window and shown as a picture, a document's text, a PDF's first
// page, an archive's listing or its first bytes; audio and video go to the
// player programs. One preview at a time: the players of the previous one
// are ended before the next file is read, and when the pane goes.

#include <QObject>
#include <QPointer>
#include <memory>
#include <thread>
#include <vector>

#include "engine/file_entry_record.h"
#include "engine/recovery_engine.h"
#include "preview/document_view.h"
#include "preview/media_summary.h"
#include "preview/preview_players.h"

class QTextBrowser;
class QUrl;

namespace pellmoor::app {

// What the last selection did.
enum PreviewOutcome : int {
  kPreviewNone = 0,      // nothing selected, or the preparation was stopped
  kPreviewFolder = 1,    // the folder note
  kPreviewText = 2,      // text: a document's, a listing, or the dump
  kPreviewPicture = 3,   // a picture (a PDF page too)
  kPreviewNoPicture = 4, // the picture could not be drawn: its failure note
  kPreviewPlayer = 5,    // audio or video went to a player
  kPreviewFailed = 6,    // the data could not be read: the reason
};

class CPreviewPane : public QObject {
  Q_OBJECT

 public:
  // owner: the main window (the preview window is modal over it).
  CPreviewPane(QWidget* owner, QTextBrowser* box, PreviewTools tools, PlayerOutputs outputs = {});
  ~CPreviewPane() override;

  // "itemselect" on "FileList": previews the record, read through engine.
  PreviewOutcome ShowRecord(const FileEntryRecord* record, IFileRecoveryParse* engine);

  // Ends the players (a new scan, the program's end).
  void EndPlayers() { players_.EndAll(); }
  const PreviewTools& tools() const { return tools_; }

 signals:
  // The video player printed no progress: the note was shown.
  void PlayerSilent();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StartPlayer(const std::string& path, bool audio, const QString& name);
  // Names what plays (a film's still, its length) with a link that stops it.
  void DescribePlaying(bool playing);
  void OnLink(const QUrl& link);

  QWidget* owner_;
  QTextBrowser* box_;
  QObject* viewport_ = nullptr;  // the box's viewport, whose resizes refit pictures
  PreviewTools tools_;
  PreviewPlayers players_;
  std::vector<std::thread> watchers_;  // one per video player started
  // What the box shows, for its links: the picture to open larger, the media playing.
  QString shownName_;
  QString shownPicture_;
  MediaSummary shownMedia_;
  bool shownAudio_ = false;
};

}  // namespace pellmoor::app
