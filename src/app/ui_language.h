#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

// The languages of the window's texts. Korean texts are the program's own (the source of every
// translation); English comes from the translation built into the program.
enum class UiLanguage { Korean, English };

// The language to show: the setting when it names one ("ko" or "en"), else the first of the
// user's preferred languages (QLocale::uiLanguages) that the program has. A user whose
// languages are all others gets English, which more photographers read than Korean; a system
// that names no language at all (the C or POSIX locale) gets the program's own Korean.
UiLanguage chooseUiLanguage(const QString& setting, const QStringList& preferred);

// Puts the language's translation in place for every text made from now on; Korean removes it.
// Throws when the built-in translation is missing, which only a broken build can cause.
void applyUiLanguage(QCoreApplication& app, UiLanguage language);
