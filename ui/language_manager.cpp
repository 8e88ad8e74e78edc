/*
 * Loads the program's texts from INI files. The shipped config.ini gives the default language and
 * the ordered language list. The user's config.ini can override the choice, and
 * Languages/<name>.ini fills the sections that windows and messages read from. ParseIniText parses
 * every file. The user file is re-read from disk on each UserChoice and SetUserChoice call. One
 * manager per process sits behind GetLanguageManager, and ApplyLanguageSection copies a section's
 * texts into widgets whose object names match its keys.
 */
#include "ui/language_manager.h"

#include "platform/os_error.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QLineEdit>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QWidget>
#include <memory>

#include "platform/os_error.h"

#include "ui/skin_text.h"

namespace pellmoor::ui {

namespace {

QString ReadUtf8File(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

QString DefaultUserConfigFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/Varnholt Pellmoor";
}

std::unique_ptr<CLanguageManager>& Instance() {
  // Created on first use by GetLanguageManager and replaced by SetLanguageManagerFolders.
  static std::unique_ptr<CLanguageManager> manager;
  return manager;
}

}  // namespace

std::map<QString, LanguageSection> ParseIniText(const QString& text) {
  std::map<QString, LanguageSection> sections;
  LanguageSection* current = nullptr;
  // A trailing '\r' is dropped from each line, so files with CRLF line ends parse the same way.
  for (QString line : text.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#')) continue;
    if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
      // A header selects its section and creates it if new; a repeated header reopens the same
      // map, and later keys overwrite earlier ones.
      current = &sections[trimmed.mid(1, trimmed.size() - 2).trimmed()];
      continue;
    }
    const auto eq = line.indexOf('=');
    // Lines with no '=', lines starting with '=', and lines before any header are skipped. The key
    // is trimmed but the value is not, so "Title = Hi" stores " Hi".
    if (eq <= 0 || !current) continue;
    // "\n" in a text is a line break, so a text of several lines stays on one line of the file.
    (*current)[line.left(eq).trimmed()] = line.mid(eq + 1).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  }
  return sections;
}

CLanguageManager::CLanguageManager(const QString& programFolder, const QString& userConfigFolder)
    : programFolder_(programFolder), userConfigPath_(userConfigFolder + "/config.ini") {
  Load();
}

void CLanguageManager::Load() {
  auto shipped = ParseIniText(ReadUtf8File(programFolder_ + "/config.ini"));
  auto user = ParseIniText(ReadUtf8File(userConfigPath_));
  languages_.clear();
  // The list keeps the file's order, which a map would lose.
  bool inLanguages = false;
  for (const QString& raw : ReadUtf8File(programFolder_ + "/config.ini").split('\n')) {
    const QString line = raw.trimmed();
    if (line.startsWith('[')) { inLanguages = line == "[Languages]"; continue; }
    const auto eq = line.indexOf('=');
    // Unlike the sections map, a name listed twice appears twice here.
    if (inLanguages && eq > 0) languages_.emplace_back(line.left(eq).trimmed(), line.mid(eq + 1));
  }
  // Worked order: a user choice whose file is gone, say "X" with no Languages/X.ini, falls back to
  // the shipped default, and an empty default falls back to "English".
  current_ = user["DefaultLanguage"]["Default"].trimmed();
  // A choice that is no longer shipped falls back to the default.
  if (current_.isEmpty() || !QFile::exists(LanguagesFolder() + current_ + ".ini"))
    current_ = shipped["DefaultLanguage"]["Default"].trimmed();
  if (current_.isEmpty()) current_ = "English";
  // A missing or unreadable language file leaves sections_ empty, so every text then reads as
  // empty.
  sections_ = ParseIniText(ReadUtf8File(LanguagesFolder() + current_ + ".ini"));
  ApplyLocale();
}

// Numbers, dates and Qt's own dialogs follow the language file's locale
// ("[Language] Locale=de_DE"); a file without one leaves them as they are.
void CLanguageManager::ApplyLocale() {
  const QString name = GetText(sections_["Language"], QStringLiteral("Locale")).trimmed();
  if (name.isEmpty()) return;
  const QLocale locale(name);
  QLocale::setDefault(locale);
  // The old translator is taken out of the application before the assignment below destroys it, so
  // Qt never keeps a pointer to a deleted object.
  if (qtTexts_ && QCoreApplication::instance()) QCoreApplication::removeTranslator(qtTexts_.get());
  qtTexts_ = std::make_unique<QTranslator>();
  // The translator is installed only when Qt's own translation loads and an application exists;
  // otherwise it is kept but unused.
  if (qtTexts_->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::instance())
    QCoreApplication::installTranslator(qtTexts_.get());
}

LanguageSection& CLanguageManager::GetSection(const QString& name) { return sections_[name]; }

QString CLanguageManager::GetText(const LanguageSection& section, const QString& key) {
  const auto it = section.find(key);
  return it == section.end() ? QString() : it->second;
}

QString CLanguageManager::Message(const QString& key) { return GetText(GetSection("Messages"), key); }

QString CLanguageManager::UserChoice(const QString& section, const QString& key) const {
  // The file is read on every call, so a value just written by SetUserChoice is seen at once.
  const auto user = ParseIniText(ReadUtf8File(userConfigPath_));
  const auto found = user.find(section);
  return found == user.end() ? QString() : GetText(found->second, key);
}

QString CLanguageManager::SystemErrorText(int status) {
  const QString text = GetText(GetSection(QStringLiteral("SystemErrors")), QString::number(status));
  // Falls back to ErrorMessage's text when the language file has no entry for this status number.
  return text.isEmpty() ? QString::fromUtf8(ErrorMessage(status)) : text;
}

bool CLanguageManager::SetUserChoice(const QString& section, const QString& key, const QString& value) {
  // The whole file is rewritten from the parsed map: comments go away, and sections and keys come
  // out in sorted order.
  auto user = ParseIniText(ReadUtf8File(userConfigPath_));
  user[section][key] = value;
  QString text;
  for (const auto& [name, values] : user) {
    text += "[" + name + "]\n";
    for (const auto& [k, v] : values) text += k + "=" + v + "\n";
  }
  QDir().mkpath(QFileInfo(userConfigPath_).path());
  QSaveFile file(userConfigPath_);
  // QSaveFile replaces the file only on commit, so a failed write leaves the old file whole.
  return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
}

bool CLanguageManager::SetLanguage(const QString& name) {
  const bool stored = SetUserChoice("DefaultLanguage", "Default", name);
  Load();
  // When storing failed, Load read the old choice back; the language is then switched in memory
  // only, and only if its file exists.
  if (!stored && current_ != name && QFile::exists(LanguagesFolder() + name + ".ini")) {
    current_ = name;
    sections_ = ParseIniText(ReadUtf8File(LanguagesFolder() + name + ".ini"));
    ApplyLocale();
  }
  return stored;
}

CLanguageManager& GetLanguageManager() {
  auto& manager = Instance();
  if (!manager)
    manager = std::make_unique<CLanguageManager>(QCoreApplication::applicationDirPath(),
                                                 DefaultUserConfigFolder());
  return *manager;
}

void SetLanguageManagerFolders(const QString& programFolder, const QString& userConfigFolder) {
  // The previous manager is destroyed here, so references to it from earlier GetLanguageManager
  // calls must not be used afterwards.
  Instance() = std::make_unique<CLanguageManager>(
      programFolder, userConfigFolder.isEmpty() ? DefaultUserConfigFolder() : userConfigFolder);
}

void ApplyLanguageSection(QWidget* window, const QString& sectionName) {
  const LanguageSection& section = GetLanguageManager().GetSection(sectionName);
  for (const auto& [key, value] : section) {
    // The window itself matches a key equal to its own object name; otherwise findChild searches
    // all descendants for the first widget with that name.
    QWidget* control = window->objectName() == key ? window : window->findChild<QWidget*>(key);
    // An empty value leaves the control's current text in place.
    if (!control || value.isEmpty()) continue;
    if (auto* label = qobject_cast<QLabel*>(control)) {
      SetSkinText(label, value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      button->setText(PlainSkinText(value));
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
      group->setTitle(PlainSkinText(value));
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      edit->setPlaceholderText(value);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
      // "Name|Size" gives two column headers, "Name" and "Size".
      tree->setHeaderLabels(value.split('|'));
    } else if (control->isWindow()) {
      control->setWindowTitle(PlainSkinText(value));
    }
  }
}

}  // namespace pellmoor::ui
