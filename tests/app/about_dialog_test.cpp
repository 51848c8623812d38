// The about box shows every word of its texts in both languages and stays on a small screen.
// With PELMORA_SCREENSHOT_DIR set to a folder, it is also saved there as about_LANG.png (run
// under a real X server for a faithful picture).
#include "tests/app/gui_test_support.h"

#include "app/about_dialog.h"
#include "app/ui_language.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace pelmora::test;

namespace {

struct KoreanAfterwards {
    ~KoreanAfterwards() { applyUiLanguage(*QCoreApplication::instance(), UiLanguage::Korean); }
};

// A label shows its whole text when its width holds its longest line, or, wrapped, when its
// height holds every line.
bool labelShowsItsText(const QLabel& label)
{
    if (label.wordWrap())
        return label.heightForWidth(label.contentsRect().width()) <= label.height();
    return label.sizeHint().width() <= label.width() && label.sizeHint().height() <= label.height();
}

TEST(AboutBox, ShowsItsWholeTextInBothLanguages)
{
    KoreanAfterwards guard;
    for (const auto& [language, tag] :
        {std::pair {UiLanguage::English, "en"}, std::pair {UiLanguage::Korean, "ko"}}) {
        SCOPED_TRACE(tag);
        applyUiLanguage(*QCoreApplication::instance(), language);
        TFAbout about(QUrl(QStringLiteral("https://www.pelmora.com/")));
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        // The designed width; taller only when a language needs the room.
        EXPECT_EQ(about.width(), 459);
        EXPECT_GE(about.height(), 224);
        EXPECT_LE(about.height(), 600 - 80) << "must fit an 800 x 600 screen with its frame";
        const QList<QLabel*> labels = about.findChildren<QLabel*>();
        ASSERT_GE(labels.size(), 3);
        for (const QLabel* label : labels) {
            if (label->pixmap().isNull()) {
                EXPECT_TRUE(labelShowsItsText(*label))
                    << label->objectName().toStdString() << ": " << label->text().toStdString();
            }
            EXPECT_TRUE(about.rect().contains(label->geometry()))
                << label->objectName().toStdString();
        }
        auto* ok = about.findChild<QPushButton*>(QStringLiteral("OKBtn"));
        ASSERT_NE(ok, nullptr);
        EXPECT_GE(ok->width(), ok->sizeHint().width());
        EXPECT_TRUE(about.rect().contains(ok->geometry()));
        // The description wraps: it scrolls down, never sideways.
        auto* memo = about.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0);
        EXPECT_GE(memo->viewport()->height(), 3 * memo->fontMetrics().lineSpacing());
        const QByteArray folder = qgetenv("PELMORA_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QTest::qWait(200);
            EXPECT_TRUE(about.grab().save(
                QString::fromLocal8Bit(folder) + QStringLiteral("/about_%1.png").arg(tag)));
        }
    }
}

} // namespace
