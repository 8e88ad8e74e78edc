/*
 * Turns a selected record into what the preview box shows. ShowRecord clears the previous state,
 * then runs CPreviewProcessWnd modally over the owner to fill a CPreviewWnd state. From that state
 * it shows a read error, a byte dump, a player note, a picture with a link to view it larger, or
 * converted text. For video, StartPlayer starts a watcher thread that sends a note back to the GUI
 * thread when the player stays silent. Links clicked in the box reach OnLink, which acts on the
 * shown picture or the playing media.
 */
#include "app/preview_pane.h"

#include <QEvent>
#include <QMetaObject>
#include <QTextBrowser>
#include <QUrl>

#include "app/preview_box.h"
#include "app/preview_picture_wnd.h"
#include "app/preview_process_wnd.h"
#include "app/preview_wnd.h"
#include "engine/file_category.h"
#include "platform/os_error.h"
#include "preview/byte_dump.h"
#include "ui/language_manager.h"
#include "ui/message_box.h"

namespace pellmoor::app {

namespace {
QString Text(const char* key) { return ui::GetLanguageManager().Message(key); }
QString FromU16(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
// A video player that neither plays nor ends is given up after this.
constexpr int kPlayerStartWaitMs = 30000;
}  // namespace

CPreviewPane::CPreviewPane(QWidget* owner, QTextBrowser* box, PreviewTools tools, PlayerOutputs outputs)
    : QObject(owner), owner_(owner), box_(box), tools_(tools), players_(tools.programFolder, std::move(outputs)) {
  box_->setReadOnly(true);
  // The box follows no links itself; anchorClicked alone carries them to OnLink.
  box_->setOpenLinks(false);
  connect(box_, &QTextBrowser::anchorClicked, this, &CPreviewPane::OnLink);
  viewport_ = box_->viewport();
  viewport_->installEventFilter(this);
}

CPreviewPane::~CPreviewPane() {
  // The watchers stop reading when their players are gone.
  players_.EndAll();
  for (std::thread& watcher : watchers_) watcher.join();
}

bool CPreviewPane::eventFilter(QObject* watched, QEvent* event) {
  // Only resizes are looked at: other events also arrive while the box is
  // being destroyed, when it must no longer be called.
  if (event->type() == QEvent::Resize && watched == viewport_) FitPreviewPictures(box_);
  return QObject::eventFilter(watched, event);
}

PreviewOutcome CPreviewPane::ShowRecord(const FileEntryRecord* record, IFileRecoveryParse* engine) {
  ClearPreviewBox(box_);
  shownPicture_.clear();
  // Forgetting the old picture and media keeps the links of a previous preview from acting.
  shownMedia_ = {};
  if (!record) return kPreviewNone;
  shownName_ = QString::fromUtf8(record->name);
  if (record->isFolder) {
    AppendPreviewText(box_, Text("MSG0904"), kNoteStyle);
    return kPreviewFolder;
  }
  CPreviewWnd state(*record);
  {
    // The window lives only in this block, so it is gone before the state is shown. A refused
    // start or a result other than OK leaves the box empty.
    CPreviewProcessWnd window(owner_, &state, engine, &players_, tools_);
    if (!window.Create() || window.ShowModal() != ui::kResultOk) return kPreviewNone;
  }
  if (state.readStatus != kErrorSuccess) {
    // Saying why beats an empty box that looks like an empty file.
    AppendPreviewText(box_, ui::GetLanguageManager().SystemErrorText(state.readStatus), kNoteStyle);
    return kPreviewFailed;
  }
  const std::string temp = state.TempPath();
  // Without a temporary file the data exists only in the buffer, so its first bytes are shown as a
  // dump.
  if (temp.empty()) {
    AppendPreviewText(box_, FromU16(BytesAsText(state.buffer.data(), state.bytes)), kDataStyle);
    return kPreviewText;
  }
  // Media are checked before pictures, so a media file always goes to a player.
  if (state.flags.media) {
    StartPlayer(temp, state.flags.audio, shownName_);
    return kPreviewPlayer;
  }
  if (state.content.show == kShowPicture) {
    const QString picture = QString::fromStdString(state.content.picturePath);
    // On failure the box already holds the MSG0905 note.
    if (!InsertPreviewPicture(box_, picture, Text("MSG0905"))) return kPreviewNoPicture;
    shownPicture_ = picture;
    AppendPreviewLink(box_, Text("MSG0911"), QStringLiteral("pellmoor:larger"));
    return kPreviewPicture;
  }
  // A failed conversion shows the file's first bytes; an archive its listing.
  const PreviewTextStyle style = state.content.converterStatus != kErrorSuccess ? kDataStyle
                                 : CategoryHolds(FileCategory::kArchive, state.flags.extension) ? kTableStyle
                                                                                          : kDocumentStyle;
  AppendPreviewText(box_, FromU16(state.content.text), style);
  box_->moveCursor(QTextCursor::Start);
  return kPreviewText;
}

void CPreviewPane::StartPlayer(const std::string& path, bool audio, const QString& name) {
  constexpr int kSummaryWaitMs = 4000;
  shownAudio_ = audio;
  // The file name is joined to the folder with no separator added; with no log folder, the still
  // path stays empty.
  const std::string still = tools_.scanLogFolder.empty() ? std::string() : tools_.scanLogFolder + "still.png";
  shownMedia_ = SummariseMedia(path, !audio, still, kSummaryWaitMs);
  if (audio) {
    players_.StartAudio(path);
    DescribePlaying(true);
    return;
  }
  std::shared_ptr<ChildProcess> player;
  // A failed start and a start that returned no process are treated alike.
  if (players_.StartVideo(path, &player, (name + QStringLiteral(" – ") + Text("MSG1209")).toStdString()) !=
          kErrorSuccess ||
      !player) {
    DescribePlaying(false);
    ui::ShowMessageBox(ui::kMessageInformation, owner_, Text("MSG1207"));
    emit PlayerSilent();
    return;
  }
  DescribePlaying(true);
  // The watcher holds its own copy of the shared player, so the process object stays alive while
  // it is watched.
  watchers_.emplace_back([this, player] {
    if (PreviewPlayers::WaitForProgress(*player, kPlayerStartWaitMs) != kPlaybackSilent) return;
    // The queued call runs on this object's thread, so the message box and the signal come from
    // the GUI thread, not from the watcher.
    QMetaObject::invokeMethod(
        this,
        [this] {
          ui::ShowMessageBox(ui::kMessageInformation, owner_, Text("MSG1207"));
          emit PlayerSilent();
        },
        Qt::QueuedConnection);
  });
}

void CPreviewPane::DescribePlaying(bool playing) {
  ClearPreviewBox(box_);
  shownPicture_.clear();
  // With an empty failure text, a still that cannot be drawn leaves only an empty note, which the
  // else branch clears.
  if (!shownMedia_.stillPath.empty() && InsertPreviewPicture(box_, QString::fromStdString(shownMedia_.stillPath), {}))
    shownPicture_ = QString::fromStdString(shownMedia_.stillPath);
  else
    ClearPreviewBox(box_);
  QString text = shownName_;
  if (const std::string length = DurationText(shownMedia_.durationSeconds); !length.empty())
    text += QLatin1Char('\n') + Text("MSG0909").arg(QString::fromStdString(length));
  // Not playing gives MSG0912; audio gives MSG0908; video gives MSG0907.
  text += QLatin1Char('\n') + Text(!playing ? "MSG0912" : shownAudio_ ? "MSG0908" : "MSG0907");
  AppendPreviewText(box_, text, kNoteStyle);
  if (playing) AppendPreviewLink(box_, Text("MSG0910"), QStringLiteral("pellmoor:stop"));
}

void CPreviewPane::OnLink(const QUrl& link) {
  if (link.toString() == QLatin1String("pellmoor:stop")) {
    players_.EndAll();
    DescribePlaying(false);
  } else if (link.toString() == QLatin1String("pellmoor:larger") && !shownPicture_.isEmpty()) {
    ShowPictureLarger(owner_, shownPicture_, shownName_ + QStringLiteral(" – ") + Text("MSG1209"));
  }
}

}  // namespace pellmoor::app
