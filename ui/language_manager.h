#pragma once
// Every text the desktop program shows comes from a language file: an INI file
// in the "Languages" folder beside the program, chosen in "config.ini".
//
// The shipped "config.ini" beside the program gives the default language and
// the list of languages. The program folder of an installed program is not
// writable, so the user's choice goes to "config.ini" in the user's
// configuration folder, which is read first.

#include <QString>
#include <QTranslator>
#include <memory>
#include <map>
#include <utility>
#include <vector>

class QWidget;



namespace pellmoor::ui {

using LanguageSection = std::map<QString, QString>;

// Reads an INI text: "[section]" lines, "key=value" lines split at the first
// "=", ";" and "#" lines ignored. Keys and sections are case-sensitive.
std::map<QString, LanguageSection> ParseIniText(const QString& text);

class CLanguageManager {
 public:
  // programFolder holds "config.ini" and "Languages/"; userConfigFolder the
  // user's own "config.ini" (created on the first change).
  CLanguageManager(const QString& programFolder, const QString& userConfigFolder);

  // The section's key/value map; a missing section is created empty.
  LanguageSection& GetSection(const QString& name);
  // The value; a missing key reads as an empty text.
  static QString GetText(const LanguageSection& section, const QString& key);
  // Shorthand for GetText(GetSection("Messages"), key).
  QString Message(const QString& key);
  // A status's system error text in the language ("[SystemErrors]" keyed by
  // the status number), or the program's English text where it has none.
  QString SystemErrorText(int status);

  // Stores the choice in the user's "config.ini" and reloads. False when it
  // could not be stored (the language still changes for this run).
  bool SetLanguage(const QString& name);

  // The user's other choices, kept in the same "config.ini" ("[section]
  // key=value"); an unset choice reads as an empty text. SetUserChoice is
  // false when the file could not be written.
  QString UserChoice(const QString& section, const QString& key) const;
  bool SetUserChoice(const QString& section, const QString& key, const QString& value);

  const QString& CurrentLanguage() const { return current_; }
  // name=caption lines of the shipped "Languages" section, in file order.
  const std::vector<std::pair<QString, QString>>& Languages() const { return languages_; }
  QString LanguagesFolder() const { return programFolder_ + "/Languages/"; }

 private:
  void Load();

  QString programFolder_;
  QString userConfigPath_;
  QString current_;
  std::vector<std::pair<QString, QString>> languages_;
  std::map<QString, LanguageSection> sections_;
  // Qt's own texts (file dialogs, standard buttons) in the chosen language.
  std::unique_ptr<QTranslator> qtTexts_;
  void ApplyLocale();
};

// The process-wide manager, created on first use from the program's folder
// and $XDG_CONFIG_HOME/Varnholt Pellmoor.
CLanguageManager& GetLanguageManager();
// Replaces the process-wide manager (start-up with another folder, tests).
void SetLanguageManagerFolders(const QString& programFolder, const QString& userConfigFolder);

// For every key of the section, in key order, sets the text of the window's
// control of that name: labels, buttons, group boxes, line-edit placeholders;
// tree and table headers take "|"-separated column titles. Texts may carry
// the inline tags of SkinTextToHtml.
void ApplyLanguageSection(QWidget* window, const QString& sectionName);

}  // namespace pellmoor::ui
