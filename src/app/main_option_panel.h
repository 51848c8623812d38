#pragma once

#include "convert/app_settings_file.h"

#include <QWidget>

#include <array>

class FolderField;
class OutputFileChoices;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QTreeWidget;
class ResizeChoice;
class RollUpSection;

// The main window's option panel: thumbnail size, the six EXIF texts, JPEG and TIFF options,
// the output folder, and the EXIF information of the current picture. It builds and labels
// its controls and keeps their captions in step with their values; what the controls change
// and save is the window's business, so the panel knows nothing of the window. The option
// sections scroll in the room the EXIF information leaves them, which keeps about eight rows
// in view however many sections are open.
class MainOptionPanel : public QWidget {
    Q_OBJECT
public:
    explicit MainOptionPanel(QWidget* parent = nullptr);

    // The sliders stand for thumbnail sides of 100 to 200 pixels.
    static constexpr int kSliderBase = 100;

    // Thumbnail Option.
    QLabel* Label1 = nullptr;
    QSlider* HeightBar = nullptr;
    QLabel* Label2 = nullptr;
    QSlider* WidhtBar = nullptr;
    QCheckBox* ShowFileInfo = nullptr;
    QPushButton* thumbnailSave = nullptr;
    // EXIF Option.
    std::array<QLineEdit*, 6> EXIF_ {};
    QPushButton* exifSave = nullptr;
    // JPG & TIFF Option.
    QLabel* Label4 = nullptr;
    QSlider* JpgQuality = nullptr;
    QCheckBox* OHCodes = nullptr;
    QComboBox* JpegColour = nullptr;
    QComboBox* TIFF_UNCOMPRESSED = nullptr;
    QCheckBox* ck_Tiff16Bit = nullptr;
    ResizeChoice* Resize = nullptr;
    QPushButton* jpgTiffSave = nullptr;
    // Folder & Save Option.
    QCheckBox* StartFolder = nullptr;
    FolderField* StartFolderDir = nullptr;
    QRadioButton* Folder01 = nullptr;
    QRadioButton* Folder02 = nullptr;
    QRadioButton* Folder03 = nullptr;
    FolderField* UserFolderDir = nullptr;
    OutputFileChoices* OutputFiles = nullptr;
    QPushButton* folderSave = nullptr;
    // EXIF info.
    QLabel* ImageView1 = nullptr;
    QLabel* ExifHistogram = nullptr; // red, green, blue and luminance of the preview
    QLabel* Label_Pixel = nullptr;
    QLabel* Label_Bit = nullptr;
    QLabel* Label_File = nullptr;
    QTreeWidget* ListView1 = nullptr;

    // The EXIF rows the list keeps in view at the least.
    static constexpr int kExifRowsShown = 8;

    // The size labels as the grid's thumbnails have them now.
    void showThumbSize(int width, int height);
    // The caption of the section whose save button writes a group.
    static QString sectionCaption(pelmora::AppSettingsGroup group);

public slots:
    // The size labels follow the sliders; the quality label follows its slider.
    void HeightBarChange();
    void JpgQualityChange();

private:
    RollUpSection* buildThumbnailOption();
    RollUpSection* buildExifOption();
    RollUpSection* buildJpgTiffOption();
    RollUpSection* buildFolderOption();
    RollUpSection* buildExifInfo();
    int exifListMinimumHeight() const;

    QScrollArea* m_sections = nullptr;
};
