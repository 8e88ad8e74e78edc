// The preview of a selected file, on real images: the forensics sample
// (pictures, documents, a PDF, audio and video), the demo image (a folder,
// a deleted photo, text data) and a FAT image made here with an archive,
// unknown data, broken and hostile pictures and a legacy Word file. Each
// record goes through its engine, the preview window and the box, as a
// selection in the results page does.

#include <QFontInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QScreen>
#include <QUrl>
#include <QTextDocument>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <fstream>

#include "app/preview_box.h"
#include "app/preview_pane.h"
#include "gui/gui_support.h"
#include "gui/preview_images.h"
#include "engine/preview_file.h"
#include "preview/preview_fixture.h"
#include "ui/language_manager.h"

namespace pellmoor::app {
namespace {

namespace fs = std::filesystem;

using test::ScannedArea;

class PreviewPaneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    work_ = new test::TempDir;
    test::UseShippedLanguages(*work_ / "config");
    ui::GetLanguageManager().SetLanguage("English");
  }

  static void TearDownTestSuite() {
    for (Image& image : images_) image = Image{};
    delete work_;
    work_ = nullptr;
  }

  // Each image is made and scanned on first use only: every test runs in a
  // process of its own.
  struct Image {
    bool tried = false;
    std::unique_ptr<ScannedArea> area;
  };
  static ScannedArea* Made(int which) {
    Image& image = images_[which];
    if (!image.tried) {
      image.tried = true;
      image.area = which == 0 ? test::ScanForensicsSample(work_->path())
                   : which == 1 ? test::ScanDemoImage(work_->path())
                                : test::ScanOwnImage(work_->path());
    }
    return image.area.get();
  }
  static ScannedArea* Sample() { return Made(0); }
  static ScannedArea* Demo() { return Made(1); }
  static ScannedArea* Own() { return Made(2); }

  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(640, 480);
    box_ = new QTextBrowser(window_.get());
    box_->setObjectName("PreviewEdit");
    (new QVBoxLayout(window_.get()))->addWidget(box_);
    window_->show();
    pane_ = new CPreviewPane(window_.get(), box_, ToolsHere(), PlayerOutputs{"null", "null"});
  }

  void TearDown() override { window_.reset(); }

  PreviewTools ToolsHere() const {
    PreviewTools tools = test::ToolsFor(work_->path() / "scanlog");
    tools.scanLogFolder = ScanLogFolderPath();
    return tools;
  }

  // Null when the image could not be made here (the test skips); a scanned
  // image that lacks the file fails.
  static const FileEntryRecord* Record(ScannedArea* area, const std::string& name) {
    if (!area) return nullptr;
    const FileEntryRecord* record = area->Find(name);
    if (!record) ADD_FAILURE() << name << " not found";
    return record;
  }

  QString BoxText() const { return box_->document()->toPlainText(); }

  static test::TempDir* work_;
  static Image images_[3];
  std::unique_ptr<QWidget> window_;
  QTextBrowser* box_ = nullptr;
  CPreviewPane* pane_ = nullptr;
};

test::TempDir* PreviewPaneTest::work_ = nullptr;
PreviewPaneTest::Image PreviewPaneTest::images_[3];

#define REQUIRE_RECORD(area, name)                                        \
  const FileEntryRecord* record = Record(area, name);                     \
  if (!record) GTEST_SKIP() << name << ": image or tool missing"

TEST_F(PreviewPaneTest, FolderShowsOnlyTheFolderNote) {
  REQUIRE_RECORD(Demo(), "Documents");
  AppendPreviewText(box_, "left over", kDocumentStyle);
  EXPECT_EQ(pane_->ShowRecord(record, Demo()->engine.get()), kPreviewFolder);
  EXPECT_EQ(BoxText().trimmed(), ui::GetLanguageManager().Message("MSG0904"));
  EXPECT_EQ(box_->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_FALSE(PreviewPictureSize(box_).isValid());
}

TEST_F(PreviewPaneTest, PicturesShowInlineAtTheirPixelSizeScaledToTheBox) {
  struct Case {
    ScannedArea* (*area)();
    const char* name;
    const char* original;
  };
  const Case cases[] = {
      {&Demo, "Beach photo.jpg", "pic2/d-debian.jpg"},
      {&Sample, "d-debian.jpg", "pic2/d-debian.jpg"},
      {&Sample, "d-debian.png", "pic2/d-debian.png"},
      {&Sample, "IMG_20191224_234846.jpg", "pic2/IMG_20191224_234846.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileEntryRecord* record = Record(c.area(), c.name);
    if (!record) continue;
    ASSERT_EQ(pane_->ShowRecord(record, c.area()->engine.get()), kPreviewPicture);
    QImageReader original(QString::fromStdString((test::kSampleFiles / c.original).string()));
    original.setAutoTransform(true);
    QSize expected = original.size();
    if (original.transformation() & QImageIOHandler::TransformationRotate90) expected.transpose();
    EXPECT_EQ(PreviewPictureSize(box_), expected);
    // Drawn no wider than the box.
    QTextImageFormat shown;
    for (QTextBlock block = box_->document()->begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat()) shown = it.fragment().charFormat().toImageFormat();
    ASSERT_TRUE(shown.isValid());
    EXPECT_LE(shown.width(), box_->viewport()->width());
    EXPECT_GT(shown.width(), 16);
    // The temporary copy is gone once shown; the box holds the decoded picture.
    EXPECT_FALSE(fs::exists(ScanLogFolderPath() + "tmp.jpg"));
  }
}

TEST_F(PreviewPaneTest, PicturesThatCannotBeDrawnShowTheNote) {
  for (const char* name : {"Broken photo.png", "Bomb picture.png"}) {
    SCOPED_TRACE(name);
    const FileEntryRecord* record = Record(Own(), name);
    if (!record) continue;
    EXPECT_EQ(pane_->ShowRecord(record, Own()->engine.get()), kPreviewNoPicture);
    EXPECT_EQ(BoxText().trimmed(), ui::GetLanguageManager().Message("MSG0905"));
    EXPECT_FALSE(PreviewPictureSize(box_).isValid());
  }
}

TEST_F(PreviewPaneTest, DocumentsShowTheirTextAndArchivesTheirListing) {
  struct Case {
    ScannedArea* (*area)();
    const char* name;
    const char* expected;  // a piece of the text
    bool table;            // a listing: fixed pitch, lines kept whole
  };
  const Case cases[] = {
      {&Sample, "d-text.docx", "This is a text from LibreOffice Writer", false},
      {&Sample, "d-text.odt", "There are 2 pages.", false},
      {&Own, "Team meeting.pptx", "First slide", false},
      {&Own, "Holiday listing.zip", "photos/holiday.jpg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileEntryRecord* record = Record(c.area(), c.name);
    if (!record) continue;
    ASSERT_EQ(pane_->ShowRecord(record, c.area()->engine.get()), kPreviewText);
    EXPECT_TRUE(BoxText().contains(c.expected)) << BoxText().left(400);
    EXPECT_FALSE(BoxText().contains(QChar(0)));
    EXPECT_EQ(box_->lineWrapMode(), c.table ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
    const QTextCharFormat first = box_->document()->begin().begin().fragment().charFormat();
    EXPECT_EQ(QFontInfo(first.font()).fixedPitch(), c.table);
    EXPECT_FALSE(PreviewPictureSize(box_).isValid());
    // The converted copy in the ScanLog folder is deleted afterwards.
    EXPECT_FALSE(fs::exists(ScanLogFolderPath() + c.name));
  }
}

TEST_F(PreviewPaneTest, PdfShowsItsFirstPageAsAPicture) {
  REQUIRE_RECORD(Sample(), "d-text.pdf");
  if (!test::HaveTool("pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
  ASSERT_EQ(pane_->ShowRecord(record, Sample()->engine.get()), kPreviewPicture);
  const QSize page = PreviewPictureSize(box_);
  // A portrait page at the renderer's resolution.
  EXPECT_GT(page.height(), page.width());
  EXPECT_GT(page.width(), 300);
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(test::PngSize(ScanLogFolderPath() + "tmp.jpg", &width, &height));
  EXPECT_EQ(page, QSize(int(width), int(height)));

  // "Open larger" shows the page in a window of its own, named after the file,
  // as large as the screen allows.
  ASSERT_TRUE(BoxText().contains("Open larger"));
  QString title;
  QSize shown;
  test::AnswerNextModal([&](QWidget* modal) {
    title = modal->windowTitle();
    if (auto* picture = modal->findChild<QLabel*>()) shown = picture->pixmap().size();
    modal->close();
  });
  emit box_->anchorClicked(QUrl("pellmoor:larger"));
  EXPECT_TRUE(title.startsWith("d-text.pdf")) << title.toStdString();
  EXPECT_GT(shown.height(), shown.width());
  EXPECT_GE(shown.height(), box_->screen()->availableSize().height() * 8 / 10);
}

TEST_F(PreviewPaneTest, DataWithoutAViewShowsItsBytes) {
  struct Case {
    ScannedArea* (*area)();
    const char* name;
  };
  for (const Case& c : {Case{&Own, "Blob data.dat"}, Case{&Demo, "Shopping list.txt"}}) {
    SCOPED_TRACE(c.name);
    const FileEntryRecord* record = Record(c.area(), c.name);
    if (!record) continue;
    ASSERT_EQ(pane_->ShowRecord(record, c.area()->engine.get()), kPreviewText);
    const QString text = BoxText();
    if (std::string(c.name) == "Blob data.dat") {
      // Zero bytes as ".", a break after every 1024 bytes: 3000 bytes make three lines.
      EXPECT_TRUE(text.startsWith(".BCDEFG.IJKLMN."));
      const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
      ASSERT_EQ(lines.size(), 3) << text.left(200);
      EXPECT_EQ(lines[0].size(), 1024);
      EXPECT_EQ(lines[2].size(), 3000 - 2048);
    } else {
      EXPECT_TRUE(text.startsWith("Shopping list\nmilk\nbread\n")) << text.left(200);
    }
  }
}

TEST_F(PreviewPaneTest, NextSelectionReplacesTheLastOne) {
  const FileEntryRecord* folder = Record(Demo(), "Documents");
  const FileEntryRecord* data = Record(Own(), "Blob data.dat");
  if (!folder || !data) GTEST_SKIP() << "images missing";
  ASSERT_EQ(pane_->ShowRecord(data, Own()->engine.get()), kPreviewText);
  ASSERT_EQ(pane_->ShowRecord(folder, Demo()->engine.get()), kPreviewFolder);
  EXPECT_EQ(BoxText().trimmed(), ui::GetLanguageManager().Message("MSG0904"));
  EXPECT_EQ(pane_->ShowRecord(nullptr, nullptr), kPreviewNone);
  EXPECT_TRUE(BoxText().trimmed().isEmpty());
}

// Forwards to a real engine; its ReadEntryData first reports 0 % until the
// preview window tells it to stop, as a slow read of a large file would.
class SlowReadEngine : public test::DelegatingEngine {
 public:
  using DelegatingEngine::DelegatingEngine;
  std::atomic<int> reports{0};
  int ReadEntryData(const FileEntryRecord* e, char16_t* t, uint8_t* b, uint32_t* s, ListProgressCallback cb,
                    void* x) override {
    for (;;) {
      ++reports;
      if (const int answer = cb(x, 0, 0)) return answer;
      usleep(5000);
    }
    return real_->ReadEntryData(e, t, b, s, cb, x);
  }
};

void ClickIn(QWidget* window, const char* name) {
  auto* button = window->findChild<QPushButton*>(name);
  ASSERT_TRUE(button) << name;
  button->click();
}

TEST_F(PreviewPaneTest, StoppingThePreparationShowsNothing) {
  REQUIRE_RECORD(Sample(), "d-debian.jpg");
  SlowReadEngine slow(Sample()->engine.get());
  AppendPreviewText(box_, "left over", kDocumentStyle);
  bool declinedFirst = false;
  // First "no": the reading goes on; then "yes": it stops.
  test::AnswerNextModal([&](QWidget* progress) {
    EXPECT_TRUE(progress->findChild<QLabel*>("stage")->text().contains("d-debian.jpg"));
    test::AnswerNextModal([&](QWidget* question) {
      declinedFirst = true;
      ClickIn(question, "cancelbtn");
    });
    // Escape asks as the cancel button does; it returns when the question is answered.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(progress, &escape);
    EXPECT_TRUE(progress->isVisible());
    const int before = slow.reports.load();
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return slow.reports.load() > before + 2; }));
    test::AnswerNextModal([](QWidget* question) { ClickIn(question, "okbtn"); });
    ClickIn(progress, "CancelBtn");
  });
  EXPECT_EQ(pane_->ShowRecord(record, &slow), kPreviewNone);
  EXPECT_TRUE(declinedFirst);
  EXPECT_TRUE(BoxText().trimmed().isEmpty());
  EXPECT_FALSE(PreviewPictureSize(box_).isValid());
}

TEST_F(PreviewPaneTest, HangingConverterIsEndedAndTheBytesShow) {
  REQUIRE_RECORD(Own(), "Quarterly report.doc");
  const fs::path pidFile = work_->path() / "catdoc.pid";
  const fs::path standIn = work_->path() / "catdoc-hangs";
  test::WriteScript(standIn, "echo $$ > '" + pidFile.string() + "'\nexec sleep 120");
  PreviewTools tools = ToolsHere();
  tools.catdoc = standIn.string();
  tools.soffice = (work_->path() / "no-such-office").string();
  tools.timeoutMs = 1500;
  CPreviewPane pane(window_.get(), box_, tools);
  ASSERT_EQ(pane.ShowRecord(record, Own()->engine.get()), kPreviewText);
  const pid_t pid = test::WaitForPidFile(pidFile);
  EXPECT_TRUE(test::ProcessEnds(pid));
  EXPECT_TRUE(BoxText().startsWith("Word.bytes")) << BoxText().left(100);
}

// Process ids of the children of this test that run the given program.
std::vector<pid_t> ChildrenRunning(const std::string& program) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t close = line.rfind(')');
    int ppid = 0;
    char state = 0;
    if (close == std::string::npos || sscanf(line.c_str() + close + 2, "%c %d", &state, &ppid) != 2) continue;
    if (ppid != getpid() || state == 'Z') continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string first;
    std::getline(cmdline, first, '\0');
    if (fs::path(first).filename() == program) found.push_back(pid);
  }
  return found;
}

TEST_F(PreviewPaneTest, PlayersOfTheLastPreviewEndBeforeTheNextAndWithThePane) {
  const FileEntryRecord* audio = Record(Sample(), "deleted.ogg");
  const FileEntryRecord* video = Record(Sample(), "movie-hello.mp4");
  const FileEntryRecord* data = Record(Own(), "Blob data.dat");
  if (!audio || !video || !data || !test::HaveTool("mpv")) GTEST_SKIP() << "images or mpv missing";
  // Another program that happens to be called "Player1" is never touched.
  const fs::path foreign = work_->path() / "foreign" / "Player1";
  fs::create_directories(foreign.parent_path());
  fs::copy_file("/bin/sleep", foreign, fs::copy_options::overwrite_existing);
  const pid_t other = fork();
  if (other == 0) {
    execl(foreign.c_str(), foreign.c_str(), "120", nullptr);
    _exit(127);
  }
  // The players become mpv in their own processes.
  auto onePlayer = [] { return ChildrenRunning("mpv").size() == 1; };

  // The pane names what plays, with its length where ffprobe tells it.
  ASSERT_EQ(pane_->ShowRecord(audio, Sample()->engine.get()), kPreviewPlayer);
  EXPECT_TRUE(BoxText().contains("deleted.ogg")) << BoxText().toStdString();
  EXPECT_TRUE(BoxText().contains("Stop"));
  if (test::HaveTool("ffprobe")) EXPECT_TRUE(BoxText().contains("Length: 0:")) << BoxText().toStdString();
  ASSERT_TRUE(test::ProcessEventsUntil(onePlayer));
  const pid_t audioPlayer = ChildrenRunning("mpv")[0];

  // A video next: the audio player ends first; the pane shows the film's still.
  ASSERT_EQ(pane_->ShowRecord(video, Sample()->engine.get()), kPreviewPlayer);
  EXPECT_TRUE(test::ProcessEnds(audioPlayer));
  EXPECT_TRUE(BoxText().contains("movie-hello.mp4"));
  if (test::HaveTool("ffmpeg")) EXPECT_TRUE(PreviewPictureSize(box_).isValid());
  ASSERT_TRUE(test::ProcessEventsUntil(onePlayer));
  const pid_t videoPlayer = ChildrenRunning("mpv")[0];
  EXPECT_NE(videoPlayer, audioPlayer);

  // Its Stop link ends the player and says so.
  emit box_->anchorClicked(QUrl("pellmoor:stop"));
  EXPECT_TRUE(test::ProcessEnds(videoPlayer));
  EXPECT_TRUE(BoxText().contains("Stopped."));
  ASSERT_EQ(pane_->ShowRecord(video, Sample()->engine.get()), kPreviewPlayer);
  ASSERT_TRUE(test::ProcessEventsUntil(onePlayer));
  const pid_t secondVideoPlayer = ChildrenRunning("mpv")[0];

  // Any other selection ends it too, and the pane's end ends the rest.
  ASSERT_EQ(pane_->ShowRecord(data, Own()->engine.get()), kPreviewText);
  EXPECT_TRUE(test::ProcessEnds(secondVideoPlayer));
  ASSERT_EQ(pane_->ShowRecord(audio, Sample()->engine.get()), kPreviewPlayer);
  ASSERT_TRUE(test::ProcessEventsUntil(onePlayer));
  const pid_t lastPlayer = ChildrenRunning("mpv")[0];
  window_.reset();  // the main window goes at exit, and the pane with it
  EXPECT_TRUE(test::ProcessEnds(lastPlayer));
  EXPECT_TRUE(test::ProcessRunning(other));
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
}

TEST_F(PreviewPaneTest, VideoThatNeverPlaysBringsTheNote) {
  REQUIRE_RECORD(Own(), "Broken clip.avi");
  if (!test::HaveTool("mpv")) GTEST_SKIP() << "mpv missing";
  bool silent = false;
  QObject::connect(pane_, &CPreviewPane::PlayerSilent, [&] { silent = true; });
  QString note;
  // The preparation window comes first and goes by itself; the note's box follows.
  std::function<void(QWidget*)> answer = [&](QWidget* modal) {
    if (!modal->findChild<QPushButton*>("okbtn")) {
      test::ProcessEventsUntil([modal] { return !modal->isVisible(); });
      test::AnswerNextModal(answer);
      return;
    }
    if (auto* text = modal->findChild<QLabel*>("message")) note = text->text();
    ClickIn(modal, "okbtn");
  };
  test::AnswerNextModal(answer);
  ASSERT_EQ(pane_->ShowRecord(record, Own()->engine.get()), kPreviewPlayer);
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return silent; }));
  EXPECT_TRUE(note.contains(ui::GetLanguageManager().Message("MSG1207"))) << note;
}

}  // namespace
}  // namespace pellmoor::app
