#include "app/pelmora_application.h"

#include "app/pelmora_style.h"
#include "app/style_sheet.h"
#include "app/user_asker.h"

#include <QFont>
#include <QFontDatabase>

#include <exception>

PelmoraApplication::PelmoraApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("pelmora"));
    setApplicationVersion(QStringLiteral("1.1"));
    applyLook();
}

bool PelmoraApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        UserAsker::current().showError(QString::fromUtf8(e.what()));
    } catch (...) {
        // A failure of unknown kind carries no text of its own.
        UserAsker::current().showError(QString());
    }
    return false;
}

void PelmoraApplication::applyLook()
{
    setStyle(new PelmoraStyle);
    // Korean captions need a CJK face; without one Qt falls back glyph by glyph, unevenly.
    const QStringList families = QFontDatabase::families();
    for (const char* family : {"Noto Sans CJK KR", "Noto Sans KR", "NanumGothic"}) {
        if (families.contains(QString::fromLatin1(family))) {
            QFont font(QString::fromLatin1(family));
            font.setPointSizeF(9);
            setFont(font);
            break;
        }
    }
    setStyleSheet(pelmoraStyleSheet());
}
