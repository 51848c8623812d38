#include "app/ui_language.h"

#include <QCoreApplication>
#include <QTranslator>

#include <stdexcept>

namespace {

// The translations compiled into the program, by language.
const char* const kEnglishTranslation = ":/translations/pelmora_en.qm";

// "ko-KR" -> "ko"; the C locale's names count as no language.
QString languageOf(const QString& name)
{
    const QString code = name.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    if (code == QLatin1String("C") || code == QLatin1String("POSIX"))
        return QString();
    return code.toLower();
}

} // namespace

UiLanguage chooseUiLanguage(const QString& setting, const QStringList& preferred)
{
    const QString chosen = setting.trimmed().toLower();
    if (chosen == QLatin1String("ko"))
        return UiLanguage::Korean;
    if (chosen == QLatin1String("en"))
        return UiLanguage::English;
    bool namesAny = false;
    for (const QString& name : preferred) {
        const QString code = languageOf(name);
        if (code == QLatin1String("ko"))
            return UiLanguage::Korean;
        if (code == QLatin1String("en"))
            return UiLanguage::English;
        namesAny = namesAny || !code.isEmpty();
    }
    return namesAny ? UiLanguage::English : UiLanguage::Korean;
}

void applyUiLanguage(QCoreApplication& app, UiLanguage language)
{
    // One translator for the whole program, owned by the application and replaced when the
    // language changes.
    const QString name = QStringLiteral("PelmoraTranslation");
    delete app.findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly);
    if (language == UiLanguage::Korean)
        return;
    auto* translator = new QTranslator(&app);
    translator->setObjectName(name);
    if (!translator->load(QString::fromLatin1(kEnglishTranslation))) {
        delete translator;
        throw std::runtime_error("the program's English translation is missing");
    }
    QCoreApplication::installTranslator(translator);
}
