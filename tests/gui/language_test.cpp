/*
 * Checks the language catalogues against the program: a table of used MSG keys with their argument
 * counts, placeholder numbers parsed from "%n", the INI parsing rules, every language file against
 * English, the scan-note keys, the main window's control texts, and the German formats, Qt texts
 * and system errors. The tests that switch the global language manager set English back before
 * they end, and the last test builds its own managers on temporary folders.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLibraryInfo>

#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>
#include <fstream>
#include <set>

#include "app/main_wnd.h"
#include "app/scan_note_message.h"
#include "app/workflow/size_text.h"
#include "gui/gui_support.h"
#include "platform/os_error.h"
#include "ui/language_manager.h"

namespace pellmoor {
namespace {

using test::TempDir;

// A failed open is recorded as a test failure, and the text then read is empty.
QString ReadText(const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
  return QString::fromUtf8(file.readAll());
}

std::filesystem::path LanguagesDir() { return test::SourceDir() / "app" / "Languages"; }

// Every MSG key the windows of the program use, with the number of arguments
// of the keys that are formats.
const std::map<QString, int>& ProgramKeys() {
  // Built once; range gives each key four zero-padded digits and no arguments, so range(101, 104)
  // makes MSG0101 to MSG0104. Single assignments after a range override it, e.g. MSG1201 gets 0
  // from range(1201, 1207) and then 1, and MSG1102 ends with 4.
  static const std::map<QString, int> keys = [] {
    std::map<QString, int> k;
    auto range = [&](int first, int last) {
      for (int n = first; n <= last; ++n) k[QString("MSG%1").arg(n, 4, 10, QChar('0'))] = 0;
    };
    range(101, 104); range(201, 214); range(216, 224); range(230, 241); range(301, 306);
    range(401, 405); range(501, 505); range(601, 603); range(701, 709); range(801, 805);
    range(807, 812); range(901, 908); range(910, 912); k["MSG0909"] = 1; range(1101, 1103); range(1201, 1207); k["MSG1209"] = 0;
    range(1212, 1226); range(1230, 1243);
    k["MSG1244"] = 3;
    for (const char* plain : {"MSG0806", "MSG0813", "MSG1104", "MSG1105", "MSG1107", "MSG1108"}) k[plain] = 0;
    for (const char* one : {"MSG0233", "MSG0236", "MSG0242", "MSG0701", "MSG0702", "MSG1201", "MSG1202", "MSG1203", "MSG0814", "MSG1106"})
      k[one] = 1;
    k["MSG0804"] = 2;
    k["MSG0815"] = 2;
    k["MSG0816"] = 2;
    k["MSG0217"] = 1;
    k["MSG0818"] = 2;
    k["MSG0819"] = 1;
    k["MSG0820"] = 1;
    k["MSG0821"] = 2;
    k["MSG0822"] = 1;
    k["MSG0823"] = 0;
    k["MSG0506"] = 1;
    k["MSG0824"] = 1;
    k["MSG0825"] = 2;
    k["MSG0826"] = 5;
    k["MSG0827"] = 4;
    k["MSG0828"] = 1;
    k["MSG0829"] = 1;
    k["MSG0830"] = 0;
    k["MSG0831"] = 0;
    k["MSG0222"] = 1;
    k["MSG0243"] = 0;
    k["MSG0244"] = 0;
    k["MSG0245"] = 2;
    k["MSG0246"] = 1;
    k["MSG0247"] = 1;
    k["MSG0817"] = 3;
    k["MSG1109"] = 3;
    k["MSG1102"] = 4;
    return k;
  }();
  return keys;
}

// Only which numbers occur counts: "%1 of %2, %1" gives {1, 2}.
std::set<int> Placeholders(const QString& text) {
  static const QRegularExpression placeholder(R"(%(\d+))");
  std::set<int> found;
  for (auto it = placeholder.globalMatch(text); it.hasNext();) found.insert(it.next().captured(1).toInt());
  return found;
}

// The comment and the line without '=' are dropped, "\r" is cut from "x", and "Key" and "key" stay
// apart, leaving three keys; a section with no lines still appears.
TEST(LanguageFiles, IniLinesSplitAtTheFirstEqualsSign) {
  const auto sections = ui::ParseIniText("; comment\n[Messages]\na=b=c\nKey=x\r\nkey=y\nno equals\n[Empty]\n");
  ASSERT_EQ(sections.count("Messages"), 1u);
  const auto& messages = sections.at("Messages");
  EXPECT_EQ(messages.at("a"), "b=c");
  EXPECT_EQ(messages.at("Key"), "x");  // keys are case-sensitive
  EXPECT_EQ(messages.at("key"), "y");
  EXPECT_EQ(messages.size(), 3u);
  EXPECT_TRUE(sections.at("Empty").empty());
}

// Every key the program uses is in every language, formats take the same
// arguments everywhere, and no language lacks a section or control text that
// English has.
TEST(LanguageFiles, EveryLanguageHasEveryKeyWithTheSameArguments) {
  const auto english = ui::ParseIniText(ReadText(LanguagesDir() / "English.ini"));
  const auto& messages = english.at("Messages");
  for (const auto& [key, arguments] : ProgramKeys()) {
    // A key with n arguments must use exactly %1 to %n; one with 0 must contain no placeholder.
    ASSERT_TRUE(messages.count(key)) << key;
    std::set<int> want;
    for (int n = 1; n <= arguments; ++n) want.insert(n);
    EXPECT_EQ(Placeholders(messages.at(key)), want) << key << ": " << messages.at(key).toStdString();
  }
  // Keys written in the program's sources must be known too.
  static const QRegularExpression used(R"(\"(MSG\d{4})\")");
  // Only the top level of app and ui is read; each quoted "MSGdddd" literal there must be in
  // ProgramKeys, so a new key needs a row in that table.
  for (const char* folder : {"app", "ui"}) {
    QDirIterator it(QString::fromStdString((test::SourceDir() / folder).string()), {"*.cpp", "*.h"});
    while (it.hasNext()) {
      // next() moves the iterator to the file read here, so fileName() below names that same file.
      const QString source = ReadText(it.next().toStdString());
      for (auto m = used.globalMatch(source); m.hasNext();) {
        const QString key = m.next().captured(1);
        EXPECT_TRUE(ProgramKeys().count(key)) << key.toStdString() << " used in " << it.fileName().toStdString();
      }
    }
  }

  int languages = 0;
  // Every file in Languages is compared with English, English itself too, which is why at least
  // two files are required.
  for (const auto& entry : std::filesystem::directory_iterator(LanguagesDir())) {
    ++languages;
    SCOPED_TRACE(entry.path().filename().string());
    const auto other = ui::ParseIniText(ReadText(entry.path()));
    for (const auto& [section, values] : english) {
      ASSERT_TRUE(other.count(section)) << section.toStdString();
      for (const auto& [key, text] : values) {
        ASSERT_TRUE(other.at(section).count(key)) << section.toStdString() << "/" << key.toStdString();
        const QString& translated = other.at(section).at(key);
        // An empty translation fails only where the English text is not empty.
        EXPECT_FALSE(translated.trimmed().isEmpty() && !text.trimmed().isEmpty()) << key.toStdString();
        EXPECT_EQ(Placeholders(translated), Placeholders(text)) << key.toStdString();
        // Column titles keep their number of columns.
        EXPECT_EQ(translated.count('|'), text.count('|')) << key.toStdString();
      }
      // With every English key present, equal sizes mean the language has no keys English lacks.
      EXPECT_EQ(other.at(section).size(), values.size()) << section.toStdString() << " has extra keys";
    }
  }
  EXPECT_GE(languages, 2);
}

// A scan's notes reach the window as kinds with counts: the English
// catalogue says what the command line prints, and every kind has its key.
TEST(LanguageFiles, EveryScanNoteHasItsKeyAndTheCommandLinesEnglishText) {
  const auto messages = ui::ParseIniText(ReadText(LanguagesDir() / "English.ini")).at("Messages");
  std::set<QString> keys;
  // Kinds run from 0 to kScanNoteKinds - 1; each needs its own key, and its English text must
  // equal ScanNoteTemplate.
  for (int kind = 0; kind < kScanNoteKinds; ++kind) {
    const QString key = app::ScanNoteMessageKey(static_cast<ScanNoteKind>(kind));
    SCOPED_TRACE(key.toStdString());
    EXPECT_TRUE(keys.insert(key).second) << "two kinds share a key";
    ASSERT_TRUE(messages.count(key));
    EXPECT_EQ(messages.at(key).toStdString(), ScanNoteTemplate(static_cast<ScanNoteKind>(kind)));
  }
}

// The control texts of the main window name controls that exist.
TEST(LanguageFiles, MainWindowTextsNameItsControls) {
  TempDir config;
  test::UseShippedLanguages(config.path());
  test::TempDir sys;
  std::filesystem::create_directories(sys / "block");
  // The window is given a temporary folder with an empty "block" subfolder and a "udev" path under
  // it.
  app::CMainWnd window({sys.path().string(), (sys / "udev").string()});
  ASSERT_TRUE(window.Create());
  const auto& section = ui::GetLanguageManager().GetSection("MainWnd");
  ASSERT_FALSE(section.empty());
  for (const auto& [key, text] : section) {
    // A key passes when it names a control FindControl finds or any child object of the window,
    // such as a menu action.
    const bool control = window.FindControl(key) != nullptr;
    const bool menuItem = window.findChild<QObject*>(key) != nullptr;
    EXPECT_TRUE(control || menuItem) << key.toStdString();
  }
}

// German sizes read "64,00 MB", and Qt's own dialogs speak German too.
TEST(LanguageManager, TheLanguageBringsItsNumbersAndQtsOwnTexts) {
  TempDir config;
  test::UseShippedLanguages(config.path());
  ui::GetLanguageManager().SetLanguage("German");
  // 1234 / 1024 = 1.205, shown with two decimals as "1,21 KB"; 64 << 20 bytes is "64,00 MB".
  EXPECT_EQ(app::LocalSizeText(64ull << 20), "64,00 MB");
  EXPECT_EQ(app::LocalSizeText(1234), "1,21 KB");
  const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
  // Qt's own German texts are checked only when qtbase_de.qm is installed.
  if (QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm"))
    EXPECT_NE(lookIn, "Look in:");
  // English is set back so later tests see English texts and "64.00 MB".
  ui::GetLanguageManager().SetLanguage("English");
  EXPECT_EQ(app::LocalSizeText(64ull << 20), "64.00 MB");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
}

// A failed file says why in the person's language; English keeps the
// system's own text, and a status no language names still reads as text.
TEST(LanguageManager, SystemErrorsSpeakTheLanguage) {
  TempDir config;
  test::UseShippedLanguages(config.path());
  ui::GetLanguageManager().SetLanguage("German");
  EXPECT_EQ(ui::GetLanguageManager().SystemErrorText(kErrorWriteProtect), "Der Datenträger ist schreibgeschützt.");
  EXPECT_EQ(ui::GetLanguageManager().SystemErrorText(kErrorFileNotFound), "Die Datei wurde nicht gefunden.");
  // A status without a catalogue text falls back to ErrorMessage's text.
  EXPECT_EQ(ui::GetLanguageManager().SystemErrorText(4242), QString::fromUtf8(ErrorMessage(4242)));
  ui::GetLanguageManager().SetLanguage("English");
  EXPECT_EQ(ui::GetLanguageManager().SystemErrorText(kErrorWriteProtect), "The media is write protected.");
}

TEST(LanguageManager, ChoiceGoesToTheUserFolderAndIsReadFirst) {
  TempDir program, user;
  std::filesystem::create_directories(program / "Languages");
  test::WriteFileBytes(program / "config.ini", {});
  std::ofstream(program / "config.ini") << "[DefaultLanguage]\nDefault=English\n[Languages]\nEnglish=English\nGerman=Deutsch\n";
  std::ofstream(program / "Languages" / "English.ini") << "[Messages]\nMSG0401=Error\n";
  std::ofstream(program / "Languages" / "German.ini") << "[Messages]\nMSG0401=Fehler\n";
  const QString programDir = QString::fromStdString(program.path().string());
  const QString userDir = QString::fromStdString((user / "cfg").string());

  // The user folder "cfg" does not exist yet, so the shipped Default=English applies, and
  // languages are listed in the order of config.ini.
  ui::CLanguageManager first(programDir, userDir);
  EXPECT_EQ(first.CurrentLanguage(), "English");
  ASSERT_EQ(first.Languages().size(), 2u);
  EXPECT_EQ(first.Languages()[1], std::make_pair(QString("German"), QString("Deutsch")));
  EXPECT_EQ(first.Message("MSG0401"), "Error");
  EXPECT_EQ(first.Message("MSG9999"), "");  // a missing key reads as empty, not as the key

  // The choice is written to config.ini in the user folder; the shipped config.ini keeps its
  // lines.
  EXPECT_TRUE(first.SetLanguage("German"));
  EXPECT_EQ(first.Message("MSG0401"), "Fehler");
  EXPECT_TRUE(std::filesystem::exists(user / "cfg" / "config.ini"));
  EXPECT_EQ(ReadText(program / "config.ini").count("German=Deutsch"), 1);  // shipped file untouched
  EXPECT_FALSE(ReadText(program / "config.ini").contains("Default=German"));

  // A new manager on the same folders reads the user's config.ini first and starts in German.
  ui::CLanguageManager second(programDir, userDir);
  EXPECT_EQ(second.CurrentLanguage(), "German");

  // A language file that is gone: empty sections, so the skin's texts stay.
  std::filesystem::remove(program / "Languages" / "German.ini");
  std::filesystem::remove(program / "Languages" / "English.ini");
  // With both language files removed the manager still builds: every message and section reads as
  // empty.
  ui::CLanguageManager bare(programDir, userDir);
  EXPECT_EQ(bare.Message("MSG0401"), "");
  EXPECT_TRUE(bare.GetSection("MainWnd").empty());
}

}  // namespace
}  // namespace pellmoor
