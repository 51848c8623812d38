// The window in the user's language: Korean, the program's own texts, or the built-in English.
#include "tests/app/gui_test_support.h"

#include "app/batch_run_bridge.h"
#include "app/ui_language.h"
#include "convert/batch_job.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace pelmora::test;

namespace {

TEST(UiLanguage, ChosenByTheSettingThenByTheUsersLanguages)
{
    struct Case {
        const char* setting;
        QStringList preferred;
        UiLanguage expected;
    };
    const Case cases[] = {
        {"", {"ko-KR"}, UiLanguage::Korean}, {"", {"en-GB"}, UiLanguage::English},
        {"", {"de-DE", "ko-KR", "en-US"}, UiLanguage::Korean}, // the first one the program has
        {"", {"de-DE", "en-US"}, UiLanguage::English},
        {"", {"de-DE"}, UiLanguage::English}, // no Korean reader is assumed
        {"", {"C"}, UiLanguage::Korean},      // no language named: the program's own
        {"", {}, UiLanguage::Korean}, {"en", {"ko-KR"}, UiLanguage::English},
        {" KO ", {"en-US"}, UiLanguage::Korean},
        {"fr", {"ko-KR"}, UiLanguage::Korean}, // a language the program lacks is no choice
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chooseUiLanguage(QString::fromUtf8(c.setting), c.preferred), c.expected)
            << c.setting << " " << c.preferred.join(QLatin1Char(',')).toStdString();
    }
}

// Puts the program's own language back however a test ends.
struct LanguageGuard {
    ~LanguageGuard() { applyUiLanguage(*QCoreApplication::instance(), UiLanguage::Korean); }
};

// What a user sees first in each language: the title (the same in both), the toolbar, the
// menus, the option panel and a text the core makes for the window.
TEST(UiLanguage, WindowTextsFollowTheChosenLanguage)
{
    LanguageGuard guard;
    struct Case {
        UiLanguage language;
        const char* selectAll;
        const char* refresh;
        const char* save;
        const char* completed;
    };
    const Case cases[] = {
        {UiLanguage::English, "Select All", "Refresh", "Save and Apply",
            "All files have been converted."},
        {UiLanguage::Korean, "모두 선택", "새로 고침", "설정 저장 및 적용",
            pelmora::BatchJob::kCompletedLine},
    };
    for (const Case& c : cases) {
        applyUiLanguage(*QCoreApplication::instance(), c.language);
        MainWindowFixture f;
        TFmain& w = f.open();
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Pelmora v1.1 - RAW image file convert"));
        EXPECT_EQ(child<QToolButton>(w, "SBT_SelectAll")->text(), QString::fromUtf8(c.selectAll));
        EXPECT_EQ(child<QAction>(*w.MView_pop, "N2")->text(), QString::fromUtf8(c.refresh));
        EXPECT_EQ(child<QPushButton>(w, "folderSetup")->text(), QString::fromUtf8(c.save));
        EXPECT_EQ(QCoreApplication::translate("BatchJob", pelmora::BatchJob::kCompletedLine),
            QString::fromUtf8(c.completed));
        // A text that is English in the program's own language stays so in both.
        EXPECT_EQ(
            child<QToolButton>(w, "spSkinSpeedButton5")->text(), QStringLiteral("About Us..."));
    }
}

// The counts line of a run that did not convert every file reaches the log in the user's
// language with the job's numbers in their places; a file's own line is shown as it was logged.
TEST(UiLanguage, BatchSummaryLineIsTranslatedWithItsCounts)
{
    LanguageGuard guard;
    pelmora::BatchSummary summary;
    summary.total = 14;
    summary.converted = 11;
    summary.failed = 2;
    summary.skipped = 1;
    const std::string fileLine = "전체 사진.jpg....Make";
    struct Case {
        UiLanguage language;
        const char* summary;
    };
    const Case cases[] = {
        {UiLanguage::English, "11 of 14 files converted, 2 failed, 1 skipped"},
        {UiLanguage::Korean, "전체 14개 중 11개 변환, 2개 실패, 1개 건너뜀"},
    };
    for (const Case& c : cases) {
        applyUiLanguage(*QCoreApplication::instance(), c.language);
        BatchRunBridge bridge;
        QStringList shown;
        QObject::connect(&bridge, &BatchRunBridge::lineLogged,
            [&shown](const QString& line) { shown.append(line); });
        bridge.logLine(pelmora::BatchJob::summaryLine(summary));
        bridge.logLine(fileLine);
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown[0], QString::fromUtf8(c.summary));
        EXPECT_EQ(shown[1], QString::fromStdString(fileLine));
    }
}

} // namespace
