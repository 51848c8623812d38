// The main window's settings: what the option panel shows at start-up, and the four buttons
// that save it.
#include "app/main_window.h"

#include "app/folder_field.h"
#include "app/folder_tree.h"
#include "app/jpeg_colour_choice.h"
#include "app/main_option_panel.h"
#include "app/output_file_choices.h"
#include "app/resize_choice.h"
#include "app/thumbnail_grid.h"
#include "app/tiff_depth_box.h"
#include "app/window_placement.h"
#include "convert/output_depth.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QSplitter>
#include <QtGlobal>

namespace {

using Group = pelmora::AppSettingsGroup;

// Thumbnail sizes come from a file a user may edit; keep the grid usable whatever it says.
constexpr int kMinThumbSide = 16;
constexpr int kMaxThumbSide = 1024;

QString utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

int clampSide(int side)
{
    return std::clamp(side, kMinThumbSide, kMaxThumbSide);
}

} // namespace

void TFmain::loadSettings()
{
    pelmora::AppSettingsCorrections corrections;
    const pelmora::AppSettings s = m_settingsFile.load(&corrections);
    // The controls below limit the values as they always have; the log says where they had to.
    for (const std::string& correction : corrections)
        qWarning("%s: %s", m_settingsFile.path().string().c_str(), correction.c_str());
    ImageMView1->SetThumbSize(clampSide(s.thumbWidth), clampSide(s.thumbHeight));
    ShowFileInfo->setChecked(s.thumbDetails);
    ImageMView1->SetShowFileDetails(s.thumbDetails);
    ImageMView1->Update();
    StartFolderDir->setText(utf8(s.startFolderDir));
    StartFolder->setChecked(s.startFolder);
    loadCullingSettings(s);
    revealStartFolder(s);
    // An unknown choice leaves the group as built: the source folder.
    const std::pair<const char*, QRadioButton*> choices[]
        = {{"type01", Folder01}, {"type02", Folder02}, {"type03", Folder03}};
    for (const auto& [value, button] : choices) {
        if (s.userFolder == value)
            button->setChecked(true);
    }
    UserFolderDir->setText(utf8(s.userFolderDir));
    OutputFiles->NameTemplate->setText(utf8(s.nameTemplate));
    OutputFiles->showIfExists(utf8(s.ifExists));
    OutputFiles->ck_KeepDates->setChecked(s.keepDates);
    JpgQuality->setValue(s.jpegQuality);
    OHCodes->setChecked(s.optimizeHuffman);
    selectJpegColour(JpegColour,
        pelmora::ParseBatchJpegColour(s.jpegColour).value_or(pelmora::BatchJpegColour::Rgb));
    // An index outside the list shows the first item, which is also what it converts with.
    const bool known = s.tiffCompression >= 0 && s.tiffCompression < TIFF_UNCOMPRESSED->count();
    TIFF_UNCOMPRESSED->setCurrentIndex(known ? s.tiffCompression : 0);
    ck_Tiff16Bit->setChecked(s.tiffDepth == pelmora::kTiffDepthDeep);
    // A rule the file does not read as one converts at the picture's own size, as shown.
    pelmora::TIEResizeRule rule
        = pelmora::IEParseResizeRule(s.resizeRule).value_or(pelmora::TIEResizeRule {});
    rule.enlarge = s.resizeEnlarge;
    Resize->setRule(rule);
    for (size_t i = 0; i < EXIF_.size(); ++i)
        EXIF_[i]->setText(utf8(s.exifFields[i]));
    m_homePage = utf8(s.homePage);
    m_helpPage = utf8(s.helpPage);
    // The labels first show the sizes as read; moving the sliders below (limited to their
    // range) rewrites them through HeightBarChange whenever a slider actually moves.
    m_options->showThumbSize(ImageMView1->ThumbWidth(), ImageMView1->ThumbHeight());
    HeightBar->setValue(ImageMView1->ThumbHeight() - MainOptionPanel::kSliderBase);
    WidhtBar->setValue(ImageMView1->ThumbWidth() - MainOptionPanel::kSliderBase);
    for (auto group : {Group::Thumbnail, Group::FolderSet, Group::JpgTiff, Group::ExifInfo})
        markSaved(group);
    restoreWindowPlace(s);
}

void TFmain::restoreWindowPlace(const pelmora::AppSettings& s)
{
    if (const std::optional<QRect> place = window_placement::parsePlace(s.windowPlace)) {
        const QScreen* screen = QGuiApplication::screenAt(place->center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            setGeometry(
                window_placement::fitOnScreen(*place, screen->availableGeometry(), minimumSize()));
    }
    const QList<int> panes = window_placement::parsePanes(s.windowPanes, m_panes->count());
    if (!panes.isEmpty())
        m_panes->setSizes(panes);
    if (s.windowMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

pelmora::AppSettings TFmain::withWindowPlace(pelmora::AppSettings s) const
{
    s.windowPlace = window_placement::placeText(isMaximized() ? normalGeometry() : geometry());
    s.windowMaximized = isMaximized();
    s.windowPanes = window_placement::panesText(m_panes->sizes());
    return s;
}

void TFmain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    m_shownOnce = true;
}

// Written at every close of a window that was shown, like the last folder a convenience: a
// file that cannot be written costs only that.
void TFmain::rememberWindowPlace()
{
    if (!m_shownOnce)
        return;
    try {
        m_settingsFile.save(Group::Window, withWindowPlace(currentSettings()));
    } catch (const std::exception&) {
    }
}

// A start folder opens in the grid; otherwise the folder the grid showed last opens again (the
// user picks up where they left off), or the tree shows the home folder, so the first
// double-click is near the pictures rather than at the root. Either fill leaves the status line
// alone, as the start folder's always has.
void TFmain::revealStartFolder(const pelmora::AppSettings& s)
{
    if (s.startFolder) {
        DirTreeView->SetPath(StartFolderDir->text());
        fillGridFromTree(false);
        return;
    }
    m_rememberedFolder = utf8(s.lastFolder);
    const QString last = m_rememberedFolder;
    if (!last.isEmpty() && QFileInfo(last).isDir()) {
        DirTreeView->SetPath(last);
        if (DirTreeView->Path() == QFileInfo(last).absoluteFilePath())
            fillGridFromTree(false);
        return;
    }
    DirTreeView->SetPath(QDir::homePath());
}

// Where the grid was last is kept for the next start, written as the window closes. It is a
// convenience: a settings file that cannot be written costs only that, and says nothing.
void TFmain::rememberFolder()
{
    const QString folder = m_gridFolder;
    if (folder.isEmpty() || folder == m_rememberedFolder)
        return;
    pelmora::AppSettings s = currentSettings();
    s.lastFolder = folder.toStdString();
    try {
        m_settingsFile.save(Group::Browse, s);
        m_rememberedFolder = folder;
    } catch (const std::exception&) {
    }
}

QStringList TFmain::optionValues(pelmora::AppSettingsGroup group) const
{
    auto number = [](int value) { return QString::number(value); };
    auto flag = [](const QAbstractButton* box) {
        return box->isChecked() ? QStringLiteral("yes") : QStringLiteral("no");
    };
    switch (group) {
    case Group::Thumbnail:
        return {number(HeightBar->value()), number(WidhtBar->value()), flag(ShowFileInfo)};
    case Group::FolderSet:
        return {flag(StartFolder), StartFolderDir->text(), flag(Folder01), flag(Folder02),
            flag(Folder03), UserFolderDir->text(), OutputFiles->NameTemplate->text(),
            OutputFiles->ifExistsName(), flag(OutputFiles->ck_KeepDates)};
    case Group::JpgTiff:
        return {number(JpgQuality->value()), flag(OHCodes), JpegColour->currentData().toString(),
            number(TIFF_UNCOMPRESSED->currentIndex()), flag(ck_Tiff16Bit),
            QString::fromStdString(pelmora::IEResizeRuleText(Resize->rule())),
            flag(Resize->ck_Enlarge)};
    case Group::ExifInfo: {
        QStringList texts;
        for (const QLineEdit* edit : EXIF_)
            texts.append(edit->text());
        return texts;
    }
    case Group::Browse:
    case Group::Window:
    case Group::Culling:
        break;
    }
    return {};
}

void TFmain::markSaved(pelmora::AppSettingsGroup group)
{
    m_savedOptions[group] = optionValues(group);
}

std::vector<pelmora::AppSettingsGroup> TFmain::unsavedGroups() const
{
    std::vector<Group> unsaved;
    for (const auto& [group, saved] : m_savedOptions) {
        if (optionValues(group) != saved)
            unsaved.push_back(group);
    }
    return unsaved;
}

pelmora::AppSettings TFmain::currentSettings() const
{
    pelmora::AppSettings s;
    s.thumbHeight = ImageMView1->ThumbHeight();
    s.thumbWidth = ImageMView1->ThumbWidth();
    s.thumbDetails = ShowFileInfo->isChecked();
    s.startFolderDir = StartFolderDir->text().toStdString();
    s.startFolder = StartFolder->isChecked();
    s.userFolder = Folder01->isChecked() ? "type01" : Folder02->isChecked() ? "type02" : "type03";
    s.userFolderDir = UserFolderDir->text().toStdString();
    s.nameTemplate = OutputFiles->NameTemplate->text().trimmed().toStdString();
    s.ifExists = OutputFiles->ifExistsName().toStdString();
    s.keepDates = OutputFiles->ck_KeepDates->isChecked();
    s.jpegQuality = JpgQuality->value();
    s.optimizeHuffman = OHCodes->isChecked();
    s.jpegColour = pelmora::BatchJpegColourName(jpegColourOf(JpegColour));
    s.tiffCompression = std::max(0, TIFF_UNCOMPRESSED->currentIndex());
    s.tiffDepth = TiffDepthOf(*ck_Tiff16Bit);
    s.resizeRule = pelmora::IEResizeRuleText(Resize->rule());
    s.resizeEnlarge = Resize->ck_Enlarge->isChecked();
    for (size_t i = 0; i < EXIF_.size(); ++i)
        s.exifFields[i] = EXIF_[i]->text().toStdString();
    return s;
}

void TFmain::spSkinButton1Click()
{
    ImageMView1->SetThumbSize(WidhtBar->value() + MainOptionPanel::kSliderBase,
        HeightBar->value() + MainOptionPanel::kSliderBase);
    ImageMView1->Update();
    m_settingsFile.save(Group::Thumbnail, currentSettings());
    markSaved(Group::Thumbnail);
}

void TFmain::folderSetupClick()
{
    m_settingsFile.save(Group::FolderSet, currentSettings());
    markSaved(Group::FolderSet);
}

void TFmain::JPG_OP_save()
{
    m_settingsFile.save(Group::JpgTiff, currentSettings());
    markSaved(Group::JpgTiff);
}

void TFmain::EXIF_OP_SAVEClick()
{
    m_settingsFile.save(Group::ExifInfo, currentSettings());
    markSaved(Group::ExifInfo);
}
