// The main window's settings: what the option panel shows at start-up, and the four buttons
// that save it.
#include "app/main_window.h"

#include "app/folder_field.h"
#include "app/folder_tree.h"
#include "app/main_option_panel.h"
#include "app/thumbnail_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

namespace {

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
    const pelmora::AppSettings s = m_settingsFile.load();
    ImageMView1->SetThumbSize(clampSide(s.thumbWidth), clampSide(s.thumbHeight));
    ImageMView1->Update();
    StartFolderDir->setText(utf8(s.startFolderDir));
    StartFolder->setChecked(s.startFolder);
    if (s.startFolder) {
        DirTreeView->SetPath(StartFolderDir->text());
        fillGridFromTree(false);
    }
    // An unknown choice leaves the group as built: the source folder.
    const std::pair<const char*, QRadioButton*> choices[]
        = {{"type01", Folder01}, {"type02", Folder02}, {"type03", Folder03}};
    for (const auto& [value, button] : choices) {
        if (s.userFolder == value)
            button->setChecked(true);
    }
    UserFolderDir->setText(utf8(s.userFolderDir));
    JpgQuality->setValue(s.jpegQuality);
    OHCodes->setChecked(s.optimizeHuffman);
    // An index outside the list shows the first item, which is also what it converts with.
    const bool known = s.tiffCompression >= 0 && s.tiffCompression < TIFF_UNCOMPRESSED->count();
    TIFF_UNCOMPRESSED->setCurrentIndex(known ? s.tiffCompression : 0);
    for (size_t i = 0; i < EXIF_.size(); ++i)
        EXIF_[i]->setText(utf8(s.exifFields[i]));
    m_homePage = utf8(s.homePage);
    m_helpPage = utf8(s.helpPage);
    // The labels first show the sizes as read; moving the sliders below (limited to their
    // range) rewrites them through HeightBarChange whenever a slider actually moves.
    m_options->showThumbSize(ImageMView1->ThumbWidth(), ImageMView1->ThumbHeight());
    HeightBar->setValue(ImageMView1->ThumbHeight() - MainOptionPanel::kSliderBase);
    WidhtBar->setValue(ImageMView1->ThumbWidth() - MainOptionPanel::kSliderBase);
}

pelmora::AppSettings TFmain::currentSettings() const
{
    pelmora::AppSettings s;
    s.thumbHeight = ImageMView1->ThumbHeight();
    s.thumbWidth = ImageMView1->ThumbWidth();
    s.startFolderDir = StartFolderDir->text().toStdString();
    s.startFolder = StartFolder->isChecked();
    s.userFolder = Folder01->isChecked() ? "type01" : Folder02->isChecked() ? "type02" : "type03";
    s.userFolderDir = UserFolderDir->text().toStdString();
    s.jpegQuality = JpgQuality->value();
    s.optimizeHuffman = OHCodes->isChecked();
    s.tiffCompression = std::max(0, TIFF_UNCOMPRESSED->currentIndex());
    for (size_t i = 0; i < EXIF_.size(); ++i)
        s.exifFields[i] = EXIF_[i]->text().toStdString();
    return s;
}

void TFmain::spSkinButton1Click()
{
    ImageMView1->SetThumbSize(WidhtBar->value() + MainOptionPanel::kSliderBase,
        HeightBar->value() + MainOptionPanel::kSliderBase);
    ImageMView1->Update();
    m_settingsFile.save(pelmora::AppSettingsGroup::Thumbnail, currentSettings());
}

void TFmain::folderSetupClick()
{
    m_settingsFile.save(pelmora::AppSettingsGroup::FolderSet, currentSettings());
}

void TFmain::JPG_OP_save()
{
    m_settingsFile.save(pelmora::AppSettingsGroup::JpgTiff, currentSettings());
}

void TFmain::EXIF_OP_SAVEClick()
{
    m_settingsFile.save(pelmora::AppSettingsGroup::ExifInfo, currentSettings());
}
