// The program's language: Russian, its own, unless the user's languages
// put English before Russian; then the English translation built from
// translations/ferlan_en.ts.
#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <string>

#include "project/message.h"

class QCoreApplication;
class QTranslator;

namespace ferlan {

// The translation the languages ask for, first to last: "en" when an
// English one comes before any Russian one, "ru" when a Russian one comes
// first (the few messages the Qt-free layer writes in English, in Russian),
// otherwise "" (the program's own texts: Russian, also for C, POSIX and
// languages without a translation).
QString ChosenTranslation(const QStringList& uiLanguages);

// Loads and installs the program's translation for `uiLanguages`
// (QLocale().uiLanguages() by default); nullptr when the program speaks
// Russian or the translation cannot be found.
QTranslator* InstallProgramTranslation(QCoreApplication& app);
QTranslator* InstallProgramTranslation(QCoreApplication& app, const QStringList& uiLanguages);

// A text of the Qt-free layer that the headless runner shares (the run
// readout, the overflow message) in the program's language: its Russian
// words replaced by their translations, numbers and names left as they are.
// Without a translation installed, the text itself.
QString RunTextInLanguage(const std::string& text);

// A failed command's message in the program's language: the number texts'
// English messages ("'x' is not a valid integer value") translated; the rest
// as it is.
QString ErrorInLanguage(const QString& text);

// A message of the Qt-free layer (project/message.h) in the program's
// language: its own text's translation with the arguments put in, in the
// place it names ("Файл "x.zvp", строка 12: ..."); the system's
// description as the process locale words it. A plain text through
// ErrorInLanguage.
QString MessageInLanguage(const TMessage& message);

// What went wrong in a command, in the program's language: the messages of
// the Qt-free layer's errors (ProjectError, StateError, AllocError) through
// MessageInLanguage, any other error's text through the window's
// translation and ErrorInLanguage.
QString ErrorInLanguage(const std::exception& error);

}  // namespace ferlan
