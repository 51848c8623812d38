/*
 * Gathers the conversion choices from its widgets into one BatchOptions value and runs a BatchJob
 * over the files selected in the grid. The job runs on a pool thread; its progress comes back as
 * signals of BatchRunBridge, and the end of the run as the finished signal of the future watcher.
 * A non-null m_job is the mark of a run in progress: it blocks a second start, delays closing and
 * is cleared in finishRun. m_underWay and m_runDone, kept on the dialog's side, decide which file
 * name is shown.
 */
#include "app/batch_dialog.h"
#include "app/named_widgets.h"

#include "app/batch_run_bridge.h"
#include "app/elided_label.h"
#include "app/folder_field.h"
#include "app/jpeg_colour_choice.h"
#include "app/output_file_choices.h"
#include "app/raw_development_box.h"
#include "app/resize_choice.h"
#include "app/section_scroll.h"
#include "app/thumbnail_grid.h"
#include "app/tiff_depth_box.h"
#include "app/user_asker.h"
#include "convert/batch_output_path.h"
#include "convert/output_name_template.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Index = TIFF compression value. The last item's trailing blank is part of its text.
const char* const kTiffCompressions[] = {"UNCOMPRESSED", "CCITT1D", "G3FAX1D", "G3FAX2D", "G4FAX",
    "LZW", "OLDJPEG", "JPEG", "PACKBITS", "ZIP", "DEFLATE "};

// Row order of the EXIF panel. The pointer table in batchOptions has the same order, and both are
// indexed by position in EXIF_, so a change here needs the same change there.
const char* const kExifCaptions[]
    = {"Copyright", "Author", "Title", "Subject", "Keywords", "Comment"};

const char* const kWindowsFieldHint
    = QT_TRANSLATE_NOOP("Tpros", "Windows 파일 등록정보에서 확인이 가능합니다.");

// Only what the application's dark theme leaves open: captioned panels and gauges.
const char* const kDialogStyle = R"(
QGroupBox { border: 1px solid #1a1a1c; border-radius: 4px; margin-top: 18px; padding: 6px 6px 4px 6px; background: #2e2e31; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 8px; padding: 0px 4px; color: #f0f0f0; font-weight: bold; }
QProgressBar { background: #1f1f21; border: 1px solid #161618; border-radius: 3px; text-align: center; color: #e6e6e6; max-height: 15px; }
QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4f82b8, stop:1 #3d6a99); border-radius: 2px; }
QPlainTextEdit#Memo1 { background: #1f1f21; }
QLabel#StatusPanel1, QLabel#StatusPanel2 { background: #29292c; border: 1px solid #1c1c1e; padding: 0px 6px; color: #cfcfcf; }
QPushButton:disabled { color: #77777c; }
)";

// The caption follows Qt's mnemonic rule for group box titles: a single & marks a shortcut letter,
// so a literal one is written &&, as in "JPG && TIFF Option".
QGroupBox* panel(const char* name, const char* caption)
{
    return named(new QGroupBox(QString::fromUtf8(caption)), name);
}

// Paths cross to the converter as bytes in the file system's encoding. spSkinButton1Click and
// finishRun turn such bytes back with QFile::decodeName, the matching call.
std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A grid layout with the dialog's tight spacing.
template <typename Layout> Layout* tight(Layout* layout)
{
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    return layout;
}

} // namespace

// Builds the panels before calling followFormat, which reads the format buttons of the save panel
// and switches widgets of the JPG and TIFF panel, so both have to exist by then. The grid may be
// null; a start then finds no sources. The bridge and the watcher are children of the dialog and
// go with it.
Tpros::Tpros(ThumbnailGrid* grid, QWidget* parent)
    : QDialog(parent)
    , m_grid(grid)
    , m_bridge(new BatchRunBridge(this))
    , m_watcher(new QFutureWatcher<pelmora::BatchSummary>(this))
{
    setObjectName(QStringLiteral("pros"));
    setStyleSheet(QString::fromUtf8(kDialogStyle));
    // Opens at the size it always had; made larger, the log takes the room.
    setMinimumSize(753, 520);
    resize(753, 520);
    setSizeGripEnabled(true);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(6);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    // Stretch 1 here and on the left column hands extra height and width to the log; the other two
    // columns keep their own width.
    left->addWidget(buildLogPanel(), 1);
    left->addWidget(buildOutputFilesPanel());
    columns->addLayout(left, 1);
    columns->addWidget(buildJpgTiffPanel(), 0);
    columns->addWidget(buildRightColumn(), 0);

    auto* statusBar = named(new QWidget, "StatusBar");
    statusBar->setFixedHeight(23);
    StatusPanel1 = named(new QLabel, "StatusPanel1");
    StatusPanel1->setFixedWidth(200);
    StatusPanel2 = named(new QLabel, "StatusPanel2");
    auto* statusLayout = new QHBoxLayout(statusBar);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(2);
    statusLayout->addWidget(StatusPanel1);
    statusLayout->addWidget(StatusPanel2, 1);

    ImageView1 = named(new QLabel(this), "ImageView1");
    ImageView1->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(4);
    layout->addLayout(columns, 1);
    layout->addWidget(buildButtons());
    layout->addWidget(statusBar);

    // The default connection type queues a signal emitted on another thread, so these slots run on
    // the dialog's thread and may touch widgets without a lock.
    connect(m_bridge, &BatchRunBridge::lineLogged, this, &Tpros::appendLog);
    connect(m_bridge, &BatchRunBridge::stepMoved, this, &Tpros::ImageView1Progress);
    connect(m_bridge, &BatchRunBridge::filesMoved, this, &Tpros::filesMoved);
    connect(m_bridge, &BatchRunBridge::fileBegun, this, &Tpros::fileBegun);
    connect(m_watcher, &QFutureWatcherBase::finished, this, &Tpros::finishRun);
    followFormat();
}

// Quality serves JPEG, WebP and AVIF; the Huffman tables and colour storage only JPEG; the
// compression and the 16-bit choice only TIFF (the box keeps its own rule within TIFF).
void Tpros::followFormat()
{
    // WebP and AVIF leave both flags false: quality stays enabled while the JPEG-only and
    // TIFF-only widgets are off.
    const bool jpeg = ckRadioBox->isChecked();
    const bool tiff = spSkinCheckRadioBox2->isChecked();
    Label4->setEnabled(!tiff);
    JpgQuality->setEnabled(!tiff);
    // A braced list in a range-for needs one common element type, hence the casts to QWidget*.
    for (QWidget* jpegOnly :
        {static_cast<QWidget*>(OHCodes), m_jpegColourLabel, static_cast<QWidget*>(JpegColour)})
        jpegOnly->setEnabled(jpeg);
    m_tiffLabel->setEnabled(tiff);
    m_tiffRow->setEnabled(tiff);
}

// A window closed in the middle of a run (the owner going away) still lets the files in
// progress finish: the job must not outlive the listener it reports to.
Tpros::~Tpros()
{
    // The pool thread holds a raw pointer to the job, and m_job frees the job right after this
    // body, so the wait cannot be left out. It blocks the calling thread until run() returns.
    if (m_job) {
        m_job->requestStop();
        m_watcher->waitForFinished();
    }
}

// The save, EXIF and RAW choices scroll when the dialog is lower than they are, rather than
// squeezing their rows; the column keeps room for the scroll bar so nothing is cut at the side.
QWidget* Tpros::buildRightColumn()
{
    auto* holder = named(new QWidget, "RightColumn");
    auto* right = new QVBoxLayout(holder);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(2);
    right->addWidget(buildSavePanel());
    right->addWidget(buildExifPanel());
    RawDevelopment = new RawDevelopmentBox;
    right->addWidget(RawDevelopment);
    right->addStretch(1);
    auto* scroll = named(new SectionScroll, "RightColumnScroll");
    scroll->setWidget(holder);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Measured once the panels are in place, because an empty holder would give too small a width.
    scroll->setMinimumWidth(
        holder->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
    return scroll;
}

QWidget* Tpros::buildLogPanel()
{
    auto* box = panel("LogInfo", "Log Info");
    Memo1 = named(new QPlainTextEdit, "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    tight(new QVBoxLayout(box))->addWidget(Memo1);
    return box;
}

QWidget* Tpros::buildOutputFilesPanel()
{
    auto* box = panel("OutputFileOption", "Output Files");
    OutputFiles = new OutputFileChoices;
    tight(new QVBoxLayout(box))->addWidget(OutputFiles);
    return box;
}

QWidget* Tpros::buildJpgTiffPanel()
{
    auto* box = panel("JpgTiffOption", "JPG && TIFF Option");
    Label4 = named(new QLabel(QStringLiteral("Quality ( Best )")), "Label4");
    JpgQuality = slider("JpgQuality", 10, 100, 100);
    OHCodes = named(new QCheckBox(QStringLiteral("Optimize Huffman Codes")), "OHCodes");
    OHCodes->setChecked(true);
    JpegColour = newJpegColourChoice();
    TIFF_UNCOMPRESSED = named(new QComboBox, "TIFF_UNCOMPRESSED");
    // batchOptions passes the position in this list on as the compression value, so the items go
    // in unsorted, in table order.
    for (const char* compression : kTiffCompressions)
        TIFF_UNCOMPRESSED->addItem(QString::fromLatin1(compression));
    TIFF_UNCOMPRESSED->setToolTip(
        tr("TIFF 파일 저장시 TIFF 압축 형식을 선택합니다.\r\n일반적으로 무압축을 사용하며 "
           "'UNCOMPRESSED'로 선택하여 사용하시면  됩니다."));
    Resize = new ResizeChoice;

    auto* rotate = panel("RotateGroup", "Rotate");
    ck_Default = named(new QRadioButton(QStringLiteral("Default")), "ck_Default");
    ck_RotateLeft = named(new QRadioButton(QStringLiteral("Left")), "ck_RotateLeft");
    ck_RotateRight = named(new QRadioButton(QStringLiteral("Right")), "ck_RotateRight");
    ck_Default->setChecked(true);
    auto* rotateLayout = tight(new QHBoxLayout(rotate));
    for (QRadioButton* button : {ck_Default, ck_RotateLeft, ck_RotateRight})
        rotateLayout->addWidget(button);

    ck_Autowhite = named(new QCheckBox(QStringLiteral("Auto White Balance")), "ck_Autowhite");
    ck_Grayscale = named(new QCheckBox(QStringLiteral("Gray scale")), "ck_Grayscale");
    Label12 = named(new QLabel(QStringLiteral("Sharpen ( 1 )")), "Label12");
    bar_sharpen = slider("bar_sharpen", 1, 100, 1);
    Label13 = named(new QLabel(QStringLiteral("Contrast ( 0 )")), "Label13");
    bar_Contrast = slider("bar_Contrast", -100, 100, 0);

    m_jpegColourLabel = named(new QLabel(QStringLiteral("JPEG Color")), "JpegColourLabel");
    m_tiffLabel = named(new QLabel(QStringLiteral("TIFF Compression")), "TiffCompressionLabel");
    m_tiffRow = TiffCompressionRow(TIFF_UNCOMPRESSED, ck_Tiff16Bit);
    auto* layout = tight(new QVBoxLayout(box));
    for (QWidget* widget : std::initializer_list<QWidget*> {Label4, JpgQuality, OHCodes,
             m_jpegColourLabel, JpegColour, m_tiffLabel, m_tiffRow,
             named(new QLabel(QStringLiteral("Resize")), "ResizeLabel"), Resize, rotate,
             ck_Autowhite, ck_Grayscale, Label12, bar_sharpen, Label13, bar_Contrast})
        layout->addWidget(widget);
    layout->addStretch(1);

    // Connected after the starting values are set, so those values reach no slot; the captions
    // written above have to agree with them by hand: 100 reads Best, sharpen 1, contrast 0.
    connect(JpgQuality, &QSlider::valueChanged, this, &Tpros::JpgQualityChange);
    connect(bar_sharpen, &QSlider::valueChanged, this, &Tpros::bar_sharpenChange);
    connect(bar_Contrast, &QSlider::valueChanged, this, &Tpros::bar_ContrastChange);
    return box;
}

QWidget* Tpros::buildSavePanel()
{
    auto* box = panel("SaveAsOption", "Save as... Option");
    ckRadioBox = named(new QRadioButton(QStringLiteral("JPG Save")), "ckRadioBox");
    ckRadioBox->setToolTip(tr("Jpg 상세 옵션은 메인 화면 오른쪽의 'JPG Option' 에서 설정 하세요"));
    ckRadioBox->setChecked(true);
    spSkinCheckRadioBox2
        = named(new QRadioButton(QStringLiteral("TIFF Save")), "spSkinCheckRadioBox2");
    spSkinCheckRadioBox2->setToolTip(
        tr("TIFF 상세 옵션은 메인 화면 오른쪽의 'JPG Option' 에서 설정 하세요"));
    WebpRadioBox = named(new QRadioButton(QStringLiteral("WebP Save")), "WebpRadioBox");
    AvifRadioBox = named(new QRadioButton(QStringLiteral("AVIF Save")), "AvifRadioBox");
    for (QRadioButton* modern : {WebpRadioBox, AvifRadioBox})
        modern->setToolTip(tr("품질은 JPG의 Quality 값을 따릅니다."));
    RbExif = named(new QCheckBox(tr("EXIF 삭제")), "RbExif");
    // The format and folder buttons share a parent, where Qt would otherwise treat them as a
    // single exclusive set, and picking Folder02 would clear JPG Save. Hence one group for each
    // question.
    auto* formats = new QButtonGroup(box);
    for (QRadioButton* button : {ckRadioBox, spSkinCheckRadioBox2, WebpRadioBox, AvifRadioBox})
        formats->addButton(button);
    // Fires for the button switched off as well as the one switched on. followFormat reads the
    // buttons afresh, so the last call leaves the right state.
    connect(formats, &QButtonGroup::buttonToggled, this, &Tpros::followFormat);

    spSkinGauge1 = named(new QProgressBar, "spSkinGauge1");
    spSkinGauge1->setRange(0, 100);
    spSkinGauge1->setValue(0);
    spSkinGauge2 = named(new QProgressBar, "spSkinGauge2");
    // The real maximum is set when a run starts. The format shows value and maximum, so four files
    // done out of twelve read 4 / 12.
    spSkinGauge2->setRange(0, 0);
    spSkinGauge2->setValue(0);
    spSkinGauge2->setFormat(QStringLiteral("%v / %m"));

    Folder01 = named(new QRadioButton(tr("원본 파일과 동일한 폴더에 저장 (*_PM.*)")), "Folder01");
    Folder01->setToolTip(tr("변환된 파일은 파일명 뒤에 '_Pm' 가 추가됩니다."));
    Folder01->setChecked(true);
    Folder02 = named(new QRadioButton(tr("원본 파일의 하위 폴더에 저장 (..\\Output)")), "Folder02");
    Folder02->setToolTip(
        tr("원본 파일이 있는 폴더 하위에 OutPut 폴더를 생성하여 변환된 파일을 저장합니다."));
    Folder03 = named(new QRadioButton(tr("지정한 폴더에 저장")), "Folder03");
    auto* folders = new QButtonGroup(box);
    for (QRadioButton* button : {Folder01, Folder02, Folder03})
        folders->addButton(button);
    UserFolderDir = named(new FolderField, "UserFolderDir");
    UserFolderDir->setText(QDir::rootPath());
    UserFolderDir->setToolTip(tr("변환된 파일을 저장 할 폴더를 선택하여 주세요!"));

    auto* layout = tight(new QGridLayout(box));
    layout->addWidget(ckRadioBox, 0, 0);
    layout->addWidget(spSkinCheckRadioBox2, 0, 1);
    layout->addWidget(RbExif, 0, 2);
    layout->addWidget(WebpRadioBox, 1, 0);
    layout->addWidget(AvifRadioBox, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Load and Save")), 2, 0);
    layout->addWidget(spSkinGauge1, 2, 1, 1, 2);
    layout->addWidget(new QLabel(tr("All Make...")), 3, 0);
    layout->addWidget(spSkinGauge2, 3, 1, 1, 2);
    CurrentFile = named(new ElidedLabel, "CurrentFile");
    layout->addWidget(CurrentFile, 4, 0, 1, 3);
    // Rows 0 to 4 are taken above, so the folder buttons land on rows 5, 6 and 7 and the path
    // field on row 8.
    int row = 5;
    for (QWidget* widget : std::initializer_list<QWidget*> {Folder01, Folder02, Folder03})
        layout->addWidget(widget, row++, 0, 1, 3);
    layout->addWidget(UserFolderDir, row, 0, 1, 3);
    return box;
}

QWidget* Tpros::buildExifPanel()
{
    auto* box = panel("ExifGroup", "EXIF");
    auto* layout = tight(new QGridLayout(box));
    for (size_t i = 0; i < EXIF_.size(); ++i) {
        // Numbered from one and padded to two digits: index 0 gives EXIF_01.
        const QString name = QStringLiteral("EXIF_%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        if (i > 0)
            edit->setToolTip(tr(kWindowsFieldHint));
        EXIF_[i] = edit;
        const int row = static_cast<int>(i);
        layout->addWidget(new QLabel(QString::fromLatin1(kExifCaptions[i])), row, 0);
        layout->addWidget(edit, row, 1);
    }
    return box;
}

QWidget* Tpros::buildButtons()
{
    auto* strip = new QWidget;
    spSkinButton1 = named(new QPushButton(tr("변환 시작")), "spSkinButton1");
    // Enter starts the run. The folder and log buttons below switch autoDefault off, so that
    // having the focus does not make them the default instead.
    spSkinButton1->setDefault(true);
    spSkinButton3 = named(new QPushButton(tr("변환 중지")), "spSkinButton3");
    spSkinButton3->setEnabled(false);
    spSkinButton2 = named(new QPushButton(tr("창 닫기")), "spSkinButton2");
    OpenOutputFolder = named(new QPushButton(tr("출력 폴더 열기")), "OpenOutputFolder");
    OpenOutputFolder->setToolTip(tr("변환된 파일이 있는 폴더를 파일 관리자로 엽니다."));
    OpenOutputFolder->setEnabled(false);
    OpenOutputFolder->setAutoDefault(false);
    SaveLog = named(new QPushButton(tr("로그 저장")), "SaveLog");
    SaveLog->setToolTip(tr("마지막 변환에서 파일마다 저장된 위치, 결과, 이유, 크기와 시간을 "
                           "JSON 파일로 저장합니다."));
    SaveLog->setEnabled(false);
    SaveLog->setAutoDefault(false);
    // One dialog is kept and reused; SaveLogClick sets its folder and file name before it opens.
    LogSaveDialog = named(new QFileDialog(this, tr("로그 저장")), "LogSaveDialog");
    LogSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    LogSaveDialog->setFileMode(QFileDialog::AnyFile);
    LogSaveDialog->setNameFilter(QStringLiteral("JSON (*.json)"));
    LogSaveDialog->setDefaultSuffix(QStringLiteral("json"));
    LogSaveDialog->setOption(QFileDialog::DontUseNativeDialog, true);
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(OpenOutputFolder);
    layout->addWidget(SaveLog);
    layout->addStretch(1);
    for (QPushButton* button : {spSkinButton1, spSkinButton3, spSkinButton2}) {
        button->setMinimumWidth(100);
        layout->addWidget(button);
    }
    connect(spSkinButton1, &QPushButton::clicked, this, &Tpros::spSkinButton1Click);
    connect(spSkinButton2, &QPushButton::clicked, this, &Tpros::spSkinButton2Click);
    connect(spSkinButton3, &QPushButton::clicked, this, &Tpros::spSkinButton3Click);
    connect(OpenOutputFolder, &QPushButton::clicked, this, &Tpros::OpenOutputFolderClick);
    connect(SaveLog, &QPushButton::clicked, this, &Tpros::SaveLogClick);
    return strip;
}

// Reads the widgets into one value. A run works from the copy kept in m_runOptions, so moving a
// slider while files are converting changes nothing until the next start.
pelmora::BatchOptions Tpros::batchOptions() const
{
    pelmora::BatchOptions o;
    o.quality = JpgQuality->value();
    o.optimizeHuffman = OHCodes->isChecked();
    o.jpegColour = jpegColourOf(JpegColour);
    // currentIndex is -1 when nothing is chosen; that becomes 0, UNCOMPRESSED.
    o.tiffCompressionIndex = std::max(0, TIFF_UNCOMPRESSED->currentIndex());
    o.tiffDepth = TiffDepthOf(*ck_Tiff16Bit);
    o.rotation = ck_RotateLeft->isChecked() ? pelmora::BatchRotation::Left
        : ck_RotateRight->isChecked()       ? pelmora::BatchRotation::Right
                                            : pelmora::BatchRotation::Default;
    o.autoWhiteBalance = ck_Autowhite->isChecked();
    o.grayScale = ck_Grayscale->isChecked();
    o.sharpen = bar_sharpen->value();
    o.contrast = bar_Contrast->value();
    // JPEG is what remains when the other three are off, so a new format needs its own test here
    // or it would be saved as JPEG.
    o.format = spSkinCheckRadioBox2->isChecked() ? pelmora::BatchFormat::Tiff
        : WebpRadioBox->isChecked()              ? pelmora::BatchFormat::WebP
        : AvifRadioBox->isChecked()              ? pelmora::BatchFormat::Avif
                                                 : pelmora::BatchFormat::Jpeg;
    o.resize = Resize->rule();
    o.stripExif = RbExif->isChecked();
    o.raw = RawDevelopment->choice();
    o.folder = Folder01->isChecked() ? pelmora::BatchFolder::Source
        : Folder02->isChecked()      ? pelmora::BatchFolder::OutputSubfolder
                                     : pelmora::BatchFolder::UserFolder;
    o.userFolder = localPath(UserFolderDir->text());
    OutputFiles->applyTo(o);
    // Same order as kExifCaptions. Unlike the paths, these texts go over as UTF-8.
    std::string* const fields[]
        = {&o.copyright, &o.author, &o.title, &o.subject, &o.keywords, &o.comment};
    for (size_t i = 0; i < EXIF_.size(); ++i)
        *fields[i] = EXIF_[i]->text().toStdString();
    o.jobs = jobs;
    o.progressive = jpegProgressive;
    return o;
}

// Turns a position in the selection into a grid index, and that into a file name. The order is the
// one in which the grid lists its selection, and the first entry later decides the output folder
// in finishRun. Without a grid the list is empty.
std::vector<std::string> Tpros::selectedSources() const
{
    std::vector<std::string> sources;
    const int count = m_grid ? m_grid->GetMultiSelectedImagesCount() : 0;
    for (int i = 0; i < count; ++i)
        sources.push_back(localPath(m_grid->GetImageFileName(m_grid->GetMultiSelectedImages(i))));
    return sources;
}

// Checks first, changes after: no selection, an unusable name pattern or refused options each
// return before a job exists, with the buttons as they were. After that the run state is reset,
// the job created and its run() handed to the thread pool; finishRun turns the start and stop
// buttons back.
void Tpros::spSkinButton1Click()
{
    if (m_job)
        return;
    std::vector<std::string> sources = selectedSources();
    if (sources.empty())
        return;
    // Has to come before batchOptions, which copies the flag into the options.
    jpegProgressive = true;
    const pelmora::BatchOptions options = batchOptions();
    // A pattern the run would refuse is said before anything starts, with what is wrong.
    if (const auto problem = pelmora::OutputNameTemplate::problem(options.nameTemplate);
        problem && !options.nameTemplate.empty()) {
        // Reached with a non-empty pattern; an empty one passes whatever problem() answers.
        UserAsker::current().showMessage(this,
            tr("파일 이름 형식을 사용할 수 없습니다: %1").arg(QString::fromStdString(*problem)));
        return;
    }
    // Refused before anything starts: the files would land somewhere nobody chose.
    if (const std::string problem = pelmora::batchOptionsProblem(options); !problem.empty()) {
        UserAsker::current().showMessage(this,
            tr("변환된 파일을 저장할 폴더를 선택하여 주세요! (%1)")
                .arg(QString::fromStdString(problem)));
        return;
    }
    spSkinGauge2->setMaximum(static_cast<int>(sources.size()));
    m_runOptions = options;
    // Kept for finishRun, which works out the output folder from it. It and the total are read
    // here because sources is moved into the job below.
    m_runFirstSource = QFile::decodeName(QByteArray::fromStdString(sources.front()));
    m_runTotal = static_cast<int>(sources.size());
    m_underWay.clear();
    m_runDone = 0;
    OpenOutputFolder->setEnabled(false);
    SaveLog->setEnabled(false);
    m_bridge->takeReport();
    // Set before the signal and the thread start, so whoever reacts to runStarted already finds
    // the dialog in its running state.
    m_job = std::make_unique<pelmora::BatchJob>(m_runOptions, std::move(sources), *m_bridge);
    spSkinButton1->setEnabled(false);
    spSkinButton3->setEnabled(true);
    emit runStarted();
    // The lambda gets a plain pointer; ownership stays with m_job, which lets go in finishRun or
    // after the destructor's wait, both once run() has returned.
    pelmora::BatchJob* job = m_job.get();
    m_watcher->setFuture(QtConcurrent::run([job] { return job->run(); }));
}

void Tpros::spSkinButton2Click()
{
    reject();
}

// Just asks. m_job stays set until finishRun, so a new run cannot begin while the old one is
// winding down.
void Tpros::spSkinButton3Click()
{
    if (m_job)
        m_job->requestStop();
    spSkinButton3->setEnabled(false);
}

void Tpros::ImageView1Progress(int percent)
{
    spSkinGauge1->setValue(percent);
}

void Tpros::JpgQualityChange()
{
    const int value = JpgQuality->value();
    Label4->setText(value == 100 ? QStringLiteral("Quality ( Best )")
                                 : QStringLiteral("Quality ( %1 )").arg(value));
}

void Tpros::bar_sharpenChange()
{
    Label12->setText(QStringLiteral("Sharpen ( %1 )").arg(bar_sharpen->value()));
}

void Tpros::bar_ContrastChange()
{
    Label13->setText(QStringLiteral("Contrast ( %1 )").arg(bar_Contrast->value()));
}

// Closing during a run only marks the dialog closed; it closes when the run has ended.
void Tpros::reject()
{
    // QDialog also routes Escape and the window's close button through here. The job is not told
    // to stop; finishRun sees the flag and closes the dialog when the run is over.
    if (m_job) {
        m_closeRequested = true;
        return;
    }
    QDialog::reject();
}

// The log follows the newest line, unless the user has scrolled up to read an earlier one.
void Tpros::appendLog(const QString& line)
{
    // Asked before appending, because the new line raises the maximum: at 40 of 40 the view is
    // following, but after the append 40 of 41 would look scrolled up.
    QScrollBar* bar = Memo1->verticalScrollBar();
    const bool following = bar->value() >= bar->maximum();
    Memo1->appendPlainText(line);
    if (following)
        bar->setValue(bar->maximum());
}

// Runs on the dialog's thread once the future has finished, so result() returns without waiting.
// First the job, the buttons and the name line are reset, which lets reject close at once again;
// then the report and the output folder are settled; last, an error is shown, listeners are told
// and a delayed close is carried out.
void Tpros::finishRun()
{
    const pelmora::BatchSummary summary = m_watcher->result();
    m_job.reset();
    spSkinButton1->setEnabled(true);
    spSkinButton3->setEnabled(false);
    m_underWay.clear();
    m_runDone = 0;
    CurrentFile->clear();
    // Kept apart from the job, so the log can still be saved after the job is gone.
    m_report = m_bridge->takeReport();
    SaveLog->setEnabled(!m_report.files().empty());
    if (summary.converted > 0) {
        // One grid folder feeds a run, so its outputs share one folder: the first file's.
        const pelmora::OutputTarget target
            = pelmora::outputTarget(localPath(m_runFirstSource), m_runOptions);
        m_outputFolder
            = QFileInfo(QFile::decodeName(QByteArray::fromStdString(target.path))).absolutePath();
        OpenOutputFolder->setEnabled(true);
    }
    if (summary.endedWithError)
        UserAsker::current().showError(QString::fromStdString(summary.errorMessage));
    if (m_grid)
        m_grid->viewport()->update();
    emit runFinished();
    if (m_closeRequested) {
        // Cleared first, or the next run in a reopened dialog would close it on finishing.
        m_closeRequested = false;
        QDialog::reject();
    }
}

void Tpros::fileBegun(int index, int total, const QString& name)
{
    // An event that arrives after finishRun has dropped the job is ignored, so the cleared name
    // line stays clear.
    if (!m_job)
        return;
    m_runTotal = total;
    m_underWay[index] = name;
    showCurrentFile();
}

void Tpros::filesMoved(int done, int total)
{
    spSkinGauge2->setValue(done);
    m_runTotal = total;
    m_runDone = done;
    // done counts files from the front, so indexes below it are finished. With 3, 4 and 5 under
    // way and done at 5, entries 3 and 4 go and index 5 comes up, shown to the user as 6.
    m_underWay.erase(m_underWay.begin(), m_underWay.lower_bound(done));
    showCurrentFile();
}

// The first file not yet done is the one the log is waiting for. A later file that another
// worker began first waits its turn, so the line never runs ahead of the log and back.
void Tpros::showCurrentFile()
{
    // With 3 files done, index 3 is next. If just index 4 has begun, the old text stays until 3
    // reports.
    if (m_underWay.empty() || m_underWay.begin()->first != m_runDone)
        return;
    const auto& [index, name] = *m_underWay.begin();
    CurrentFile->setText(tr("변환 중: %1 (%2/%3)").arg(name).arg(index + 1).arg(m_runTotal));
}

// openFolder is a replaceable callable; when it is unset or answers false, the user gets the path
// in a message. outputFolderOpened is emitted only after success.
void Tpros::OpenOutputFolderClick()
{
    if (m_outputFolder.isEmpty())
        return;
    if (!openFolder || !openFolder(QUrl::fromLocalFile(m_outputFolder))) {
        // No file manager took it: the place, to be copied into whatever the user has.
        UserAsker::current().showNotice(this, tr("출력 폴더 열기"),
            tr("출력 폴더를 열 수 없습니다. 폴더 위치:\n%1")
                .arg(QDir::toNativeSeparators(m_outputFolder)),
            QMessageBox::Information);
        return;
    }
    emit outputFolderOpened(m_outputFolder);
}

// Offers the last output folder, or the home folder when no run has converted a file yet, and a
// name stamped with the local time to the second. Cancelling writes nothing.
void Tpros::SaveLogClick()
{
    if (m_report.files().empty())
        return;
    const QString folder = m_outputFolder.isEmpty() ? QDir::homePath() : m_outputFolder;
    const QString name
        = QStringLiteral("pelmora-log-%1.json")
              .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    LogSaveDialog->setDirectory(folder);
    LogSaveDialog->selectFile(name);
    if (LogSaveDialog->exec() != QDialog::Accepted || LogSaveDialog->selectedFiles().isEmpty())
        return;
    const QString path = LogSaveDialog->selectedFiles().first();
    // A failed write arrives as an exception. It is caught here because an exception must not pass
    // out of a slot into Qt's event loop.
    try {
        m_report.writeTo(localPath(path));
    } catch (const std::exception& e) {
        UserAsker::current().showNotice(this, tr("로그 저장"),
            tr("로그를 저장하지 못했습니다.\n%1").arg(QString::fromStdString(e.what())),
            QMessageBox::Warning);
    }
}
