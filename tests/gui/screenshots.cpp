// Screenshots of the windows for review by eye (not a test):
//   gui_screenshots OUTPUT_FOLDER
// Start page, file-type page, disk page (laid-out disks and an attached
// image) at several sizes, and each message box, in every shipped language.
#include <QApplication>
#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>

#include "app/about_text.h"
#include "app/main_wnd.h"
#include "gui/gui_support.h"
#include "gui/screenshot_support.h"
#include "platform/disk_table.h"
#include "support/sysfs_fixture.h"
#include "ui/language_manager.h"
#include "ui/message_box.h"

using namespace pellmoor;

namespace {

// One round of events lets the last resize, tick or click lay out and paint before the widget is
// grabbed.
void Save(QWidget* widget, const QString& path) {
  QApplication::processEvents();
  test::SaveShot(widget, path);
}

// Only second-level rows (those under a top-level disk row) are searched. The first whose
// first-column text starts with `start` is returned, and nullptr when none does.
QTreeWidgetItem* FindNode(QTreeWidget* list, const QString& start) {
  for (int d = 0; d < list->topLevelItemCount(); ++d)
    for (int p = 0; p < list->topLevelItem(d)->childCount(); ++p)
      if (list->topLevelItem(d)->child(p)->text(0).startsWith(start)) return list->topLevelItem(d)->child(p);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  test::ScreenshotProgram program(argc, argv, 1, "gui_screenshots OUTPUT_FOLDER");
  if (!program.ok()) return 2;
  const QString out = program.out();
  test::TempDir dir;

  // The disk list is fed from a fake sysfs and udev tree: an internal disk with a FAT32 partition
  // labelled EFI and an ext4 one, and a USB disk with one exFAT partition. The window reads both
  // through the two paths given to it below.
  test::SysfsFixture sys;
  sys.Disk("sda", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0", 976773168, "8:0");
  sys.Partition("sda", "sda1", 1, 2048, 1048576, "8:1");
  sys.Partition("sda", "sda2", 2, 1050624, 975722496, "8:2");
  sys.Udev("8:1", {"ID_FS_TYPE=vfat", "ID_FS_VERSION=FAT32", "ID_FS_LABEL=EFI", "ID_PART_ENTRY_TYPE=0xef"});
  sys.Udev("8:2", {"ID_FS_TYPE=ext4", "ID_FS_LABEL=system", "ID_PART_ENTRY_TYPE=0x83"});
  sys.Disk("sdb", "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0", 62521344, "8:16");
  sys.Partition("sdb", "sdb1", 1, 8192, 62513152, "8:17");
  sys.Udev("8:17", {"ID_FS_TYPE=exfat", "ID_FS_LABEL=CAMERA", "ID_PART_ENTRY_TYPE=0x7"});
  int disk = -1;
  // An MBR image made in the temporary folder is attached as a further disk, so the disk page also
  // shows an attached image.
  AttachDiskImage(test::MakeMbrImage(dir.path()).string(), &disk);

  for (const QString language : {"English", "German"}) {  // a copy each: the list holds C strings
    ui::GetLanguageManager().SetLanguage(language);
    const QString prefix = out + "/" + language.toLower() + "_";
    // A fresh window is built in each round after the language is set, so all its texts are in
    // that language.
    app::CMainWnd window({sys.Root().string(), (sys.Root() / "udev").string()});
    window.Create();
    window.resize(800, 500);
    window.show();
    // The recovery button gets an onhot notice rather than a click, so the start page stays up for
    // its shots.
    window.SendNotify("onhot", window.FindControl("BtnDeletedRecovery"));
    Save(&window, prefix + "start_800x500.png");
    window.resize(1100, 700);
    Save(&window, prefix + "start_1100x700.png");
    window.resize(800, 500);
    // Some formats unticked: the category row shows partly ticked boxes.
    for (auto* box : window.FindControl("FileTypeVideo")->findChildren<QCheckBox*>()) box->setChecked(false);
    // Only the first photo box is unticked, and audio boxes from the third one on, while every
    // video box is.
    window.FindControl("FileTypePhoto")->findChildren<QCheckBox*>().first()->setChecked(false);
    for (auto* box : window.FindControl("FileTypeAudio")->findChildren<QCheckBox*>().mid(2)) box->setChecked(false);
    Save(&window, prefix + "start_filters_800x500.png");
    // The file-type page, reached through its tab.
    window.FindControl<QToolButton>("TabFileType")->setChecked(true);
    Save(&window, prefix + "filetypes_800x500.png");
    auto* scroll = window.FindControl<QScrollArea>("FileTypeScroll");
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    Save(&window, prefix + "filetypes_end_800x500.png");
    // The scroll is put back to the top so the larger and smaller file-type shots start from the
    // first row.
    scroll->verticalScrollBar()->setValue(0);
    window.resize(1100, 700);
    Save(&window, prefix + "filetypes_1100x700.png");
    window.resize(640, 400);
    Save(&window, prefix + "filetypes_640x400.png");
    window.resize(800, 500);
    // Two steps back and then the recovery button lead from the file-type tab to the disk page.
    window.SendNotify("click", window.FindControl("BtnPrev"));
    window.SendNotify("click", window.FindControl("BtnPrev"));
    window.SendNotify("click", window.FindControl("BtnDeletedRecovery"));
    auto* list = window.FindControl<QTreeWidget>("DiskList");
    list->setCurrentItem(FindNode(list, language == "English" ? "Partition 1" : "Partition 1"));
    Save(&window, prefix + "disks_800x500.png");
    // sdb1 is the fixture's USB partition, so this shot shows an external disk selected.
    list->setCurrentItem(FindNode(list, "sdb1"));
    Save(&window, prefix + "disks_external_800x500.png");
    window.resize(640, 400);
    Save(&window, prefix + "disks_640x400.png");
    window.resize(1100, 700);
    Save(&window, prefix + "disks_1100x700.png");
    window.resize(800, 500);
    window.SendNotify("click", window.FindControl("BtnPrev"));
    // Back on the start page, the image-creation mode is opened for its own shot.
    window.SendNotify("click", window.FindControl("BtnCreateImageMode"));
    Save(&window, prefix + "image_mode_800x500.png");

    struct Box {
      int kind;
      const char* name;
      const char* key;
    };
    // Each message box kind is shown with a text from the language's table under its key. Every
    // box is hidden after its shot so that only one box is up at a time.
    for (const Box& b : {Box{ui::kMessageError, "error", "MSG0217"}, Box{ui::kMessageConfirm, "confirm", "MSG0805"},
                         Box{ui::kMessageInformation, "information", "MSG0505"},
                         Box{ui::kMessageWarning, "warning", "MSG0504"}, Box{ui::kMessageQuestion, "question", "MSG1206"}}) {
      ui::CMessageBox box(&window);
      box.Prepare(b.kind, ui::GetLanguageManager().Message(b.key));
      box.show();
      Save(&box, prefix + "box_" + b.name + ".png");
      box.hide();
    }
    ui::CMessageBox about(&window);
    // The about text is shown in an information box, the same kind used for plain notices.
    about.Prepare(ui::kMessageInformation, app::AboutText());
    about.show();
    Save(&about, prefix + "box_about.png");
  }
  // SaveShot only reports a file it could not write, so the program ends with 0 even then.
  return 0;
}
