/*
 * Builds the option column: a scrolling stack of four roll-up sections for settings, and below it
 * the EXIF info section, which takes the spare height. The constructor runs one build function per
 * section, and each creates its widgets, stores them in the panel's fields and returns the
 * finished section. The slider handlers and showThumbSize() only rewrite captions and rely on
 * those fields being filled. The save buttons are kept in fields and get no click handler here.
 */
#include "app/main_option_panel.h"
#include "app/tiff_depth_box.h"

#include "app/elided_label.h"
#include "app/exif_list.h"
#include "app/folder_field.h"
#include "app/jpeg_colour_choice.h"
#include "app/named_widgets.h"
#include "app/output_file_choices.h"
#include "app/resize_choice.h"
#include "app/roll_up_section.h"
#include "app/section_scroll.h"
#include "convert/app_settings_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// QT_TRANSLATE_NOOP only marks the text for the translation tools; the lookup happens where the
// text is used, and its context must be the same "MainOptionPanel".
const char* const kSaveCaption = QT_TRANSLATE_NOOP("MainOptionPanel", "설정 저장 및 적용");
const char* const kWindowsFieldHint
    = QT_TRANSLATE_NOOP("MainOptionPanel", "Windows 파일 등록정보에서 확인이 가능합니다.");

// Index = TIFF compression value. The last item's trailing blank is part of its text.
const char* const kCompressions[] = {"UNCOMPRESSED", "CCITT1D", "G3FAX1D", "G3FAX2D", "G4FAX",
    "LZW", "OLDJPEG", "JPEG", "PACKBITS", "ZIP", "DEFLATE "};

// In the order of the EXIF_ fields: buildExifOption() pairs label and field by index.
const char* const kExifLabels[]
    = {"Copyright", "Author", "Title", "Subject", "Keywords", "Comment"};

QString utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// The button has no parent yet; it gets one when its section's layout takes it in.
QPushButton* saveButton(const char* name)
{
    auto* button = named(
        new QPushButton(QCoreApplication::translate("MainOptionPanel", kSaveCaption)), name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

MainOptionPanel::MainOptionPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OptionColumn"));
    auto* panel = named(new QWidget, "OptionPanel");
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    m_sections = named(new SectionScroll, "OptionScroll");
    // The order here is the order on screen, and the loop below that rolls sections up depends on
    // it.
    RollUpSection* sections[]
        = {buildThumbnailOption(), buildExifOption(), buildJpgTiffOption(), buildFolderOption()};
    for (RollUpSection* section : sections) {
        layout->addWidget(section);
        // The column asks again how much room the sections want.
        connect(section, &RollUpSection::rolledChanged, m_sections, &QWidget::updateGeometry);
    }
    // Rolls up the first three; the folder section is left as it was built. A section added or
    // moved in the array changes which ones this covers.
    for (int i = 0; i < 3; ++i)
        sections[i]->setRolled(true);
    // The stretch takes the spare height, so rolled-up sections stay together at the top instead
    // of spreading out.
    layout->addStretch(1);
    m_sections->setWidget(panel);
    m_sections->setWidgetResizable(true);
    m_sections->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sections->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(m_sections);
    // Only this section has a stretch factor, so height the scroll area does not need goes to the
    // EXIF list.
    column->addWidget(buildExifInfo(), 1);
    setMinimumWidth(200);
}

// A header and the rows, as the list draws them.
int MainOptionPanel::exifListMinimumHeight() const
{
    // ListView1 must already exist, so buildExifInfo() calls this after making the list. With a
    // font height of 16, each row counts as 20 pixels.
    const int row = ListView1->fontMetrics().height() + 4;
    const int header = ListView1->header()->sizeHint().height();
    return header + kExifRowsShown * row + 2 * ListView1->frameWidth();
}

RollUpSection* MainOptionPanel::buildThumbnailOption()
{
    auto* section
        = named(new RollUpSection(QStringLiteral("Thumbnail Option"), true), "ThumbnailOption");
    Label1 = named(new QLabel(QStringLiteral("Height ( 150 )")), "Label1");
    HeightBar = slider("HeightBar", 0, 100, 50);
    Label2 = named(new QLabel(QStringLiteral("Width ( 150 )")), "Label2");
    WidhtBar = slider("WidhtBar", 0, 100, 50);
    ShowFileInfo = named(new QCheckBox(tr("파일 크기와 날짜 표시")), "ShowFileInfo");
    ShowFileInfo->setToolTip(tr("썸네일 아래 파일 이름과 함께 크기와 날짜를 표시합니다."));
    auto* apply = saveButton("spSkinButton1");
    for (QWidget* widget :
        std::initializer_list<QWidget*> {Label1, HeightBar, Label2, WidhtBar, ShowFileInfo, apply})
        section->bodyLayout()->addWidget(widget);
    thumbnailSave = apply;
    // Both sliders share one handler, which rewrites both captions and so need not know which one
    // moved. It reads both labels and both sliders, so it is connected once all four exist.
    connect(HeightBar, &QSlider::valueChanged, this, &MainOptionPanel::HeightBarChange);
    connect(WidhtBar, &QSlider::valueChanged, this, &MainOptionPanel::HeightBarChange);
    return section;
}

RollUpSection* MainOptionPanel::buildExifOption()
{
    auto* section = named(new RollUpSection(QStringLiteral("EXIF Option"), true), "ExifOption");
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    // Object names count from 1 and the array from 0: the third row is labelled "Title", is named
    // EXIF_03 and is stored in EXIF_[2].
    for (int i = 0; i < 6; ++i) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("EXIF_0%1").arg(i + 1));
        if (i > 0)
            edit->setToolTip(tr(kWindowsFieldHint));
        EXIF_[static_cast<size_t>(i)] = edit;
        grid->addWidget(new QLabel(QString::fromLatin1(kExifLabels[i])), i, 0);
        grid->addWidget(edit, i, 1);
    }
    section->bodyLayout()->addLayout(grid);
    auto* save = saveButton("EXIF_OP_SAVE");
    save->setToolTip(tr("입력하신 내용은 파일변환시 EXIF 정보에 저장됩니다."));
    section->bodyLayout()->addWidget(save);
    exifSave = save;
    return section;
}

RollUpSection* MainOptionPanel::buildJpgTiffOption()
{
    auto* section
        = named(new RollUpSection(QStringLiteral("JPG && TIFF Option"), true), "JpgTiffOption");
    Label4 = named(new QLabel(QStringLiteral("JPG Quality ( Best )")), "Label4");
    JpgQuality = slider("JpgQuality", 10, 100, 100);
    OHCodes = named(new QCheckBox(QStringLiteral("Optimize Huffman Codes")), "OHCodes");
    OHCodes->setChecked(true);
    auto* colourLabel = named(new QLabel(QStringLiteral("JPEG Color")), "JpegColourLabel");
    JpegColour = newJpegColourChoice();
    auto* label10 = named(new QLabel(QStringLiteral("TIFF Compression")), "Label10");
    TIFF_UNCOMPRESSED = named(new QComboBox, "TIFF_UNCOMPRESSED");
    // Items go in unsorted and in table order, because the item index stands for the TIFF
    // compression value; LZW, for example, lands at index 5.
    for (const char* item : kCompressions)
        TIFF_UNCOMPRESSED->addItem(QString::fromLatin1(item));
    TIFF_UNCOMPRESSED->setToolTip(tr("TIFF 파일 저장시 TIFF 압축 형식을 선택합니다.\n"
                                     "일반적으로 무압축을 사용하며 'UNCOMPRESSED'로 "
                                     "선택하여 사용하시면  됩니다."));
    // The combo box is handed to this row, and the list below adds the row in its place.
    QWidget* compressionRow = TiffCompressionRow(TIFF_UNCOMPRESSED, ck_Tiff16Bit);
    auto* resizeLabel = named(new QLabel(QStringLiteral("Resize")), "ResizeLabel");
    Resize = new ResizeChoice;
    auto* save = saveButton("JPG_save");
    for (QWidget* widget : std::initializer_list<QWidget*> {Label4, JpgQuality, OHCodes,
             colourLabel, JpegColour, label10, compressionRow, resizeLabel, Resize, save})
        section->bodyLayout()->addWidget(widget);
    jpgTiffSave = save;
    connect(JpgQuality, &QSlider::valueChanged, this, &MainOptionPanel::JpgQualityChange);
    return section;
}

RollUpSection* MainOptionPanel::buildFolderOption()
{
    // Qt button and label texts read a single & as a shortcut marker, so the caption doubles it;
    // sectionCaption() returns the same name with one.
    auto* section
        = named(new RollUpSection(QStringLiteral("Folder && Save Option"), true), "FolderOption");
    // Both folder fields start with the same default folder.
    const QString home = utf8(pelmora::AppSettingsFile::defaultFolderForThisSystem());
    StartFolder = named(new QCheckBox(tr("프로그램 시작 폴더 설정")), "StartFolder");
    StartFolderDir = named(new FolderField, "StartFolderDir");
    StartFolderDir->setText(home);
    // No button group is used: Folder01, Folder02 and Folder03 exclude each other because they end
    // up under the same parent widget. Moving one into another container would let two be checked
    // at once.
    Folder01 = named(new QRadioButton(tr("원본 파일과 동일한 폴더에 저장")), "Folder01");
    Folder01->setToolTip(tr("변환된 파일은 파일명 뒤에 '_Pm' 가 추가됩니다."));
    Folder01->setChecked(true);
    Folder02 = named(new QRadioButton(tr("원본 파일의 하위 폴더에 저장")), "Folder02");
    Folder02->setToolTip(
        tr("원본 파일이 있는 폴더 하위에 OutPut 폴더를 생성하여 변환된 파일을 저장합니다."));
    Folder03 = named(new QRadioButton(tr("지정한 폴더에 저장")), "Folder03");
    UserFolderDir = named(new FolderField, "UserFolderDir");
    UserFolderDir->setText(home);
    UserFolderDir->setToolTip(tr("변환된 파일을 저장 할 폴더를 선택하여 주세요!"));
    OutputFiles = new OutputFileChoices;
    auto* save = saveButton("folderSetup");
    for (QWidget* widget : std::initializer_list<QWidget*> {StartFolder, StartFolderDir, Folder01,
             Folder02, Folder03, UserFolderDir, OutputFiles, save})
        section->bodyLayout()->addWidget(widget);
    folderSave = save;
    return section;
}

RollUpSection* MainOptionPanel::buildExifInfo()
{
    auto* section = named(new RollUpSection(QStringLiteral("EXIF info"), false), "ExifInfo");
    auto* strip = named(new QWidget, "InfoStrip");
    strip->setFixedHeight(60);
    ImageView1 = named(new QLabel, "ImageView1");
    ImageView1->setFixedSize(65, 44);
    ImageView1->setAlignment(Qt::AlignCenter);
    // A long file name must not widen the column past the window.
    Label_Pixel = named(new ElidedLabel(QStringLiteral("Pixel :"), Qt::ElideRight), "Label_Pixel");
    Label_Bit = named(new ElidedLabel(tr("Bit-Depht : "), Qt::ElideRight), "Label_Bit");
    Label_File = named(new ElidedLabel(QStringLiteral("File :")), "Label_File");
    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    // The three labels share the strip's height with no gap between them, beside the fixed-size
    // picture.
    for (QLabel* label : {Label_Pixel, Label_Bit, Label_File})
        labels->addWidget(label);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(4);
    stripLayout->addWidget(ImageView1, 0, Qt::AlignVCenter);
    stripLayout->addLayout(labels, 1);

    ExifHistogram = named(new QLabel, "ExifHistogram");
    ExifHistogram->setFixedHeight(56);
    // An explicit minimum width replaces the label's own hint, which follows its pixmap; otherwise
    // a wide histogram would keep the column from being narrowed.
    ExifHistogram->setMinimumWidth(1);
    ListView1 = makeExifList();
    ListView1->setMinimumHeight(exifListMinimumHeight());
    section->bodyLayout()->setContentsMargins(4, 4, 4, 4);
    section->bodyLayout()->addWidget(strip);
    section->bodyLayout()->addWidget(ExifHistogram);
    // The list alone stretches, while the strip and the histogram keep their fixed heights.
    section->bodyLayout()->addWidget(ListView1, 1);
    section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return section;
}

// Gives the caption of the section that edits a settings group, and a null string for groups
// without a section in this panel. The switch has no default, so compilers that check enum
// switches can point out a newly added group. The texts repeat the captions given in the build
// functions and must be changed together with them.
QString MainOptionPanel::sectionCaption(pelmora::AppSettingsGroup group)
{
    switch (group) {
    case pelmora::AppSettingsGroup::Thumbnail:
        return QStringLiteral("Thumbnail Option");
    case pelmora::AppSettingsGroup::ExifInfo:
        return QStringLiteral("EXIF Option");
    case pelmora::AppSettingsGroup::JpgTiff:
        return QStringLiteral("JPG & TIFF Option");
    case pelmora::AppSettingsGroup::FolderSet:
        return QStringLiteral("Folder & Save Option");
    case pelmora::AppSettingsGroup::Browse:
    case pelmora::AppSettingsGroup::Window:
    case pelmora::AppSettingsGroup::Culling:
        break;
    }
    return QString();
}

// Takes the final sizes, without kSliderBase to add, and leaves the sliders where they are. Mind
// the order: width comes first here, but Label1 shows the height. showThumbSize(200, 150) puts 150
// in Label1 and 200 in Label2.
void MainOptionPanel::showThumbSize(int width, int height)
{
    Label1->setText(QStringLiteral("Height ( %1 )").arg(height));
    Label2->setText(QStringLiteral("Width ( %1 )").arg(width));
}

void MainOptionPanel::HeightBarChange()
{
    // The sliders hold only the offset from 0 to 100; the size shown is that offset plus
    // kSliderBase.
    Label1->setText(QStringLiteral("Height ( %1 )").arg(HeightBar->value() + kSliderBase));
    Label2->setText(QStringLiteral("Width ( %1 )").arg(WidhtBar->value() + kSliderBase));
}

void MainOptionPanel::JpgQualityChange()
{
    // Only the top of the 10 to 100 range is shown as a word: 100 reads "Best", while 85 reads
    // "Quality ( 85 )".
    const int value = JpgQuality->value();
    Label4->setText(value == 100 ? QStringLiteral("Quality ( Best )")
                                 : QStringLiteral("Quality ( %1 )").arg(value));
}
