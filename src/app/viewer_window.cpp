/*
 * Builds the picture viewer dialog and carries its controls and keys to one ViewerSession.
 * Loading, corrections and saving go through runBusy(): the option panels are disabled, a worker
 * thread runs the session call, and finishBusy(), back in the GUI thread, shows the session's
 * bitmap, then reports an error or runs the follow-up step. The busy flag keeps a second job from
 * starting while one runs, and idle is emitted when a chain of jobs has ended. The window that
 * opened the viewer takes part through the optional callbacks in m_host, each tested before it is
 * called.
 */
#include "app/viewer_window.h"

#include "app/named_widgets.h"

#include "app/bitmap_image.h"
#include "app/exif_list.h"
#include "app/raw_development_box.h"
#include "app/roll_up_section.h"
#include "app/section_scroll.h"
#include "app/user_asker.h"
#include "app/viewer_image_view.h"
#include "convert/exif_panel_rows.h"
#include "core/pelmora_error.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <filesystem>
#include <optional>

using pelmora::RawWhiteBalance;
using pelmora::ViewerSaveFormat;
using pelmora::ViewerSession;

namespace {

const char* const kBrightHint = QT_TRANSLATE_NOOP(
    "TFView", "이미지 기본 값은 1 입니다.\n1 이상 1.5 또는 2 이상을 입력하실 수 있습니다.");
const char* const kApplyCaption = QT_TRANSLATE_NOOP("TFView", "적용");
const char* const kRawSettingsHint = QT_TRANSLATE_NOOP("TFView",
    "사용자는 RAW 파일의 Balance 설정 값을 저장할 수 있습니다.\n저장된 값은 해당 파일명과 같은 "
    "이름의 pmz 파일로 저장되며 \npmz 파일은 RAW 파일과 함께 있어야 합니다.\n\n설정 파일을 "
    "생서하시면 다음에 해당 RAW 파일을 열람할 경우 미리\n설정한 설정 파일의 정보를 이용하여 "
    "설정된 값으로 보실 수 있으며\n모든 파일 변환시에도 각각의 설정파일을 적용하여 최적의 "
    "이미지로\n변환이 가능합니다.");

// The colour box's list: name and colour, the view's black first.
const std::pair<const char*, QRgb> kColours[]
    = {{"Black", 0x000000}, {"Maroon", 0x800000}, {"Green", 0x008000}, {"Olive", 0x808000},
        {"Navy", 0x000080}, {"Purple", 0x800080}, {"Teal", 0x008080}, {"Gray", 0x808080},
        {"Silver", 0xC0C0C0}, {"Red", 0xFF0000}, {"Lime", 0x00FF00}, {"Yellow", 0xFFFF00},
        {"Blue", 0x0000FF}, {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF}, {"White", 0xFFFFFF}};

QPushButton* button(const char* name, const char* caption)
{
    auto* b = named(new QPushButton(QCoreApplication::translate("TFView", caption)), name);
    b->setCursor(Qt::PointingHandCursor);
    // Enter must not fire whichever button the dialog would make its default (a rotation,
    // "Size 100%"): the viewer has no default action.
    b->setAutoDefault(false);
    return b;
}

// Serves the gamma and RAW brightness fields, which differ only in name and maximum. Both start at
// their lower limit of 1.0, and a value set from code is rounded to one decimal and limited to the
// range.
QDoubleSpinBox* numberEdit(const char* name, double maximum)
{
    auto* edit = named(new QDoubleSpinBox, name);
    edit->setDecimals(1);
    edit->setRange(1.0, maximum);
    edit->setSingleStep(0.1);
    edit->setValue(1.0);
    edit->setToolTip(QCoreApplication::translate("TFView", kBrightHint));
    return edit;
}

// The session takes paths as bytes in Qt's file name encoding. The way back must be
// QFile::decodeName, as in file(), so that step() can find the session's path in the host's list
// of strings.
std::string systemPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

TFView::TFView(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FView"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    ImageView1 = named(new ViewerImageView, "ImageView1");
    m_previewMark = named(new QLabel(QCoreApplication::translate(
                              "ViewerSession", ViewerSession::kEmbeddedPreviewMark)),
        "PreviewMark");
    m_previewMark->setAlignment(Qt::AlignCenter);
    m_previewMark->setWordWrap(true);
    m_previewMark->setStyleSheet(QStringLiteral(
        "QLabel { background: #F2C94C; color: #1E1E1E; font-weight: bold; padding: 4px; }"));
    // showSource() shows the mark again whenever the session's picture is an embedded preview.
    m_previewMark->hide();
    auto* picture = new QVBoxLayout;
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setSpacing(0);
    picture->addWidget(m_previewMark);
    picture->addWidget(ImageView1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(picture, 1);
    layout->addWidget(buildViewOption());
    auto* right = named(new QWidget, "RightColumn");
    right->setFixedWidth(213);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    QScrollArea* options = buildRightOptions();
    column->addWidget(options);
    column->addWidget(buildExifInfo(), 1);
    layout->addWidget(right);
    // The column widens by the scroll bar while one shows, so no control is cut at the side.
    QScrollBar* bar = options->verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, right, [right, bar](int, int max) {
        right->setFixedWidth(213 + (max > 0 ? bar->sizeHint().width() : 0));
    });
    // All controls exist by now, and their initial values were set while these handlers were not
    // yet connected, so building the dialog runs none of them.
    connectHandlers();

    SaveDialog = named(new QFileDialog(this, QStringLiteral("Save as JPG file")), "SaveDialog");
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setFileMode(QFileDialog::AnyFile);
    // askSavePath() asks about an existing file itself, with "No" as the default; the dialog's own
    // question would come on top of that.
    SaveDialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    SaveDialog->setOption(QFileDialog::DontUseNativeDialog, true);

    // Progress may be reported from the worker thread, where widgets must not be touched, so the
    // queued call hands the number to the GUI thread. As `this` is the context object, a call
    // still pending when the dialog is destroyed is dropped.
    m_session.SetOnProgress([this](int percent) {
        QMetaObject::invokeMethod(
            this, [this, percent] { ImageView1Progress(percent); }, Qt::QueuedConnection);
    });
    // The watcher belongs to the GUI thread, so finishBusy() runs there, from the event loop, and
    // may use widgets.
    connect(&m_watcher, &QFutureWatcher<QString>::finished, this, &TFView::finishBusy);

    // The stepping keys reach the viewer from the picture and the buttons; sliders, number
    // fields and lists keep their own use of them.
    ImageView1->setFocusPolicy(Qt::StrongFocus);
    ImageView1->installEventFilter(this);
    // Finds only buttons that exist at this point, so this must follow the building of the panels.
    // Check boxes and radio buttons are among them: Left and Right on those step through the
    // pictures instead of moving the selection.
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        b->installEventFilter(this);
    ImageView1->setFocus();
    fitToScreen();
}

// Wants 1050 x 531, or higher if the option panel asks for it. The room is applied first and the
// minimum size last, so the minimum wins on a tiny screen: with a minimum of 640 x 480, a room of
// 600 x 400 still gives 640 x 480.
QSize TFView::openingSize(const QSize& room) const
{
    QWidget* options = findChild<QWidget*>(QStringLiteral("ViewOption"));
    // The size hint depends on the style's fonts and margins, which are settled only once the
    // widget is polished; it has not been shown yet.
    options->ensurePolished();
    const QSize wanted(1050, std::max(531, options->sizeHint().height()));
    return wanted.boundedTo(room).expandedTo(minimumSize());
}

void TFView::fitToScreen()
{
    // Must come before openingSize(), which reads the minimum back.
    setMinimumSize(640, 480);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(openingSize(QSize(1050, 531)));
        return;
    }
    const QRect available = screen->availableGeometry();
    // Room for the window frame, which the client size does not include.
    resize(openingSize(available.size() - QSize(16, 40)));
    move(available.center() - rect().center());
}

TFView::~TFView()
{
    // The worker holds the session; it must end before the session does.
    m_watcher.waitForFinished();
}

QWidget* TFView::buildViewOption()
{
    auto* holder = named(new QWidget, "ViewOptionHolder");
    auto* holderLayout = new QHBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    // The panel rolls up sideways: the strip's button hides or shows it.
    auto* roll = named(new QToolButton, "ViewOptionRoll");
    roll->setArrowType(Qt::RightArrow);
    roll->setCheckable(true);
    roll->setFixedWidth(14);
    roll->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    roll->setToolTip(QStringLiteral("View Option"));
    auto* panel = named(new RollUpSection(QStringLiteral("View Option"), false), "ViewOption");
    // A window lower than the panel scrolls it instead of growing.
    auto* scroll = named(new QScrollArea, "ViewOptionScroll");
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(206);
    connect(roll, &QToolButton::toggled, scroll, [scroll, roll](bool rolled) {
        scroll->setVisible(!rolled);
        roll->setArrowType(rolled ? Qt::LeftArrow : Qt::RightArrow);
    });
    holderLayout->addWidget(roll);
    holderLayout->addWidget(scroll);

    ckAutofit = named(new QCheckBox(QStringLiteral("Auto Fit")), "ckAutofit");
    Label3 = named(new QLabel(QStringLiteral("Zoom ( 100% )")), "Label3");
    // The range repeats ViewerImageView's kMinZoom and kMaxZoom, as does the clamp in
    // ImageView1ViewChange(); a change of those limits has to reach all three places.
    ImageZoom = slider("ImageZoom", 1, 1000, 100);
    bt_Size = button("bt_Size", "Size 100%");
    ColorCombo = named(new QComboBox, "ColorCombo");
    for (const auto& [name, rgb] : kColours) {
        QPixmap swatch(12, 12);
        swatch.fill(QColor(rgb));
        // The colour travels as the item's data, so ColorComboChange() needs no lookup by name.
        // QColor ignores the alpha byte of a QRgb, which is why the table's values without one
        // still come out opaque.
        ColorCombo->addItem(QIcon(swatch), QString::fromLatin1(name), QColor(rgb));
    }
    bt_RotateLeft = button("bt_RotateLeft", "Rotate Left");
    spSkinSpeedButton8 = button("spSkinSpeedButton8", "Rotate Right");
    bt_Undo = button("bt_Undo", "Undo");
    spSkinSpeedButton1 = button("spSkinSpeedButton1", "Auto White Balance");
    bt_Gray = button("bt_Gray", "Gray scale");
    Label1 = named(new QLabel(QStringLiteral("Sharpen ( 1 )")), "Label1");
    bar_sharpen = slider("bar_sharpen", 1, 100, 1);
    spSkinButton1 = button("spSkinButton1", kApplyCaption);
    Label2 = named(new QLabel(QStringLiteral("Contrast ( 0 )")), "Label2");
    bar_Contrast = slider("bar_Contrast", -100, 100, 0);
    spSkinButton2 = button("spSkinButton2", kApplyCaption);
    Label6 = named(new QLabel(QStringLiteral("Tint ( 0 )")), "Label6");
    bar_Tint = slider("bar_Tint", -180, 180, 0);
    spSkinButton5 = button("spSkinButton5", kApplyCaption);
    Label7 = named(new QLabel(QStringLiteral("Gamma RGB ")), "Label7");
    in_Gamma = numberEdit("in_Gamma", 50.0);
    spSkinButton6 = button("spSkinButton6", kApplyCaption);

    auto* body = panel->bodyLayout();
    body->addWidget(ckAutofit);
    body->addWidget(Label3);
    body->addWidget(ImageZoom);
    body->addWidget(bt_Size);
    body->addWidget(named(new QLabel(QStringLiteral("Background Color")), "Label4"));
    body->addWidget(ColorCombo);
    auto* rotate = new QHBoxLayout;
    rotate->addWidget(bt_RotateLeft);
    rotate->addWidget(spSkinSpeedButton8);
    body->addLayout(rotate);
    for (QWidget* w : std::initializer_list<QWidget*> {bt_Undo, spSkinSpeedButton1, bt_Gray})
        body->addWidget(w);
    const std::tuple<QLabel*, QWidget*, QPushButton*> rows[]
        = {{Label1, bar_sharpen, spSkinButton1}, {Label2, bar_Contrast, spSkinButton2},
            {Label6, bar_Tint, spSkinButton5}, {Label7, in_Gamma, spSkinButton6}};
    for (const auto& [label, control, apply] : rows) {
        body->addWidget(label);
        auto* row = new QHBoxLayout;
        row->addWidget(control, 1);
        apply->setFixedWidth(52);
        row->addWidget(apply);
        body->addLayout(row);
    }
    body->addStretch(1);
    // setBusy() disables the panels in this list. The EXIF panel is not added, so its rows can
    // still be scrolled while a job runs.
    m_panels.append(panel);
    return holder;
}

QWidget* TFView::buildSaveOption()
{
    auto* panel
        = named(new RollUpSection(QStringLiteral("Save as... Option"), false), "SaveOption");
    ckRadioBox = named(new QRadioButton(QStringLiteral("JPG Save")), "ckRadioBox");
    // Radio buttons exclude one another per parent widget, so this pair and the white balance
    // choices, which sit in another panel, do not uncheck each other.
    ckRadioBox->setChecked(true);
    ckRadioBox->setToolTip(tr("Jpg 상세 옵션은 메인 화면 오른쪽의 'JPG Option' 에서 설정 하세요"));
    spSkinCheckRadioBox2
        = named(new QRadioButton(QStringLiteral("TIFF Save")), "spSkinCheckRadioBox2");
    spSkinCheckRadioBox2->setToolTip(
        tr("TIFF 상세 옵션은 메인 화면 오른쪽의 'JPG Option' 에서 설정 하세요"));
    RbExif = named(new QCheckBox(tr("EXIF 삭제")), "RbExif");
    spSkinGauge1 = named(new QProgressBar, "spSkinGauge1");
    spSkinGauge1->setRange(0, 100);
    spSkinGauge1->setValue(0);
    spSkinGauge1->setFixedHeight(16);
    BtSave = button("BtSave", "Save as...");
    auto* formats = new QHBoxLayout;
    formats->addWidget(ckRadioBox);
    formats->addWidget(spSkinCheckRadioBox2);
    panel->bodyLayout()->addLayout(formats);
    for (QWidget* w : std::initializer_list<QWidget*> {RbExif, spSkinGauge1, BtSave})
        panel->bodyLayout()->addWidget(w);
    m_panels.append(panel);
    return panel;
}

QWidget* TFView::buildRawOption()
{
    auto* panel = named(new RollUpSection(QStringLiteral("RAW Option && Save"), true), "RawOption");
    raw_wb1 = named(new QRadioButton(QStringLiteral("Default  White balance")), "raw_wb1");
    raw_wb2 = named(new QRadioButton(QStringLiteral("Automatic white balance")), "raw_wb2");
    raw_wb3 = named(new QRadioButton(QStringLiteral("Camera white balance")), "raw_wb3");
    raw_wb3->setChecked(true);
    Label5 = named(new QLabel(QStringLiteral("RAW Bright")), "Label5");
    Ne_bright = numberEdit("Ne_bright", 100.0);
    spSkinButton3 = button("spSkinButton3", kApplyCaption);
    spSkinButton3->setToolTip(
        tr("RAW Option 설정 값을 이미지에 적용합니다.\n(RAW 파일만 적용 가능합니다.)"));
    spSkinButton4 = button("spSkinButton4", QT_TRANSLATE_NOOP("TFView", "RAW 설정 파일 생성"));
    spSkinButton4->setToolTip(tr(kRawSettingsHint));
    for (QWidget* w : std::initializer_list<QWidget*> {raw_wb1, raw_wb2, raw_wb3})
        panel->bodyLayout()->addWidget(w);
    auto* bright = new QHBoxLayout;
    bright->addWidget(Label5);
    bright->addWidget(Ne_bright, 1);
    bright->addWidget(spSkinButton3);
    panel->bodyLayout()->addLayout(bright);
    RawDevelopment = new RawDevelopmentBox;
    panel->bodyLayout()->addWidget(RawDevelopment);
    panel->bodyLayout()->addWidget(spSkinButton4);
    m_panels.append(panel);
    return panel;
}

// The save and RAW sections scroll in a low window rather than squeezing their rows.
QScrollArea* TFView::buildRightOptions()
{
    auto* scroll = named(new SectionScroll, "RightOptionScroll");
    auto* sections = named(new QWidget, "RightOptions");
    auto* layout = new QVBoxLayout(sections);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (QWidget* section : {buildSaveOption(), buildRawOption()}) {
        layout->addWidget(section);
        // The column asks again how much room the sections want.
        if (auto* rolling = qobject_cast<RollUpSection*>(section))
            connect(rolling, &RollUpSection::rolledChanged, scroll, &QWidget::updateGeometry);
    }
    layout->addStretch(1);
    scroll->setWidget(sections);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

QWidget* TFView::buildExifInfo()
{
    auto* panel = named(new RollUpSection(QStringLiteral("EXIF info"), false), "ExifInfo");
    ListView1 = makeExifList();
    // A header and a few rows stay readable however far the sections above scroll.
    const int row = ListView1->fontMetrics().height() + 4;
    ListView1->setMinimumHeight(ListView1->header()->sizeHint().height() + 4 * row);
    panel->bodyLayout()->addWidget(ListView1, 1);
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return panel;
}

void TFView::connectHandlers()
{
    connect(ImageView1, &ViewerImageView::viewChanged, this, &TFView::ImageView1ViewChange);
    connect(ImageView1, &ViewerImageView::zoomStepsAsked, this, &TFView::zoomBy);
    // clicked, unlike toggled, is not emitted by setChecked(). Code that sets the box itself
    // therefore has to call ckAutofitClick() afterwards, as zoomBy() and zoomKey() do.
    connect(ckAutofit, &QCheckBox::clicked, this, &TFView::ckAutofitClick);
    connect(ImageZoom, &QSlider::valueChanged, this, &TFView::ImageZoomChange);
    connect(bt_Size, &QPushButton::clicked, this, &TFView::Size100);
    connect(ColorCombo, &QComboBox::currentIndexChanged, this, &TFView::ColorComboChange);
    connect(bar_sharpen, &QSlider::valueChanged, this, &TFView::bar_sharpenChange);
    connect(bar_Contrast, &QSlider::valueChanged, this, &TFView::bar_ContrastChange);
    connect(bar_Tint, &QSlider::valueChanged, this, &TFView::bar_TintChange);
    // The numbers in widget and handler names need not agree: spSkinSpeedButton8, the right
    // rotation, runs spSkinSpeedButton4Click(). This table is where to look up which button does
    // what.
    const std::pair<QPushButton*, void (TFView::*)()> clicks[] = {
        {bt_RotateLeft, &TFView::bt_RotateLeftclick},
        {spSkinSpeedButton8, &TFView::spSkinSpeedButton4Click},
        {bt_Undo, &TFView::bt_UndoClick},
        {spSkinSpeedButton1, &TFView::spSkinSpeedButton1Click},
        {bt_Gray, &TFView::bt_GrayClick},
        {spSkinButton1, &TFView::spSkinButton1Click},
        {spSkinButton2, &TFView::spSkinButton2Click},
        {spSkinButton5, &TFView::spSkinButton5Click},
        {spSkinButton6, &TFView::spSkinButton6Click},
        {BtSave, &TFView::BtSaveClick},
        {spSkinButton3, &TFView::spSkinButton3Click},
        {spSkinButton4, &TFView::RAW_Save},
    };
    for (const auto& [b, handler] : clicks)
        connect(b, &QPushButton::clicked, this, handler);
}

// Starts no job: Load() has to follow, through loadBlocking() or the rest of stepTo(), before the
// new picture shows.
void TFView::setFile(const QString& path)
{
    setWindowTitle(path);
    m_session.SetFile(systemPath(path));
}

QString TFView::file() const
{
    return QFile::decodeName(QByteArray::fromStdString(m_session.File()));
}

// Never returns null: Camera, and any value outside the enumeration, ends at raw_wb3, so
// checkedWhiteBalance() can use the result directly.
QRadioButton* TFView::whiteBalanceBox(RawWhiteBalance choice) const
{
    switch (choice) {
    case RawWhiteBalance::Default:
        return raw_wb1;
    case RawWhiteBalance::Automatic:
        return raw_wb2;
    case RawWhiteBalance::Camera:
        break;
    }
    return raw_wb3;
}

// Empty when no box is checked. The callers differ on that: RAW_Save() falls back to Camera, while
// spSkinButton3Click() does nothing.
std::optional<RawWhiteBalance> TFView::checkedWhiteBalance() const
{
    for (RawWhiteBalance choice :
        {RawWhiteBalance::Default, RawWhiteBalance::Automatic, RawWhiteBalance::Camera}) {
        if (whiteBalanceBox(choice)->isChecked())
            return choice;
    }
    return std::nullopt;
}

// ---- long work -------------------------------------------------------------------------------

void TFView::setBusy(bool busy)
{
    // Disabled panels do not stop the keyboard, since the picture is not in m_panels and still
    // receives keys. That is why runBusy() and stepTo() test this flag themselves.
    m_busy = busy;
    for (QWidget* panel : m_panels)
        panel->setEnabled(!busy);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// Runs `work` on the session in a pool thread and, if it throws nothing, `after` in the GUI
// thread. A request made during another job is dropped, not queued, and neither function is
// called. `work` must not touch widgets, so handlers read their controls first and capture the
// values.
void TFView::runBusy(Work work, std::function<void()> after)
{
    if (m_busy)
        return;
    setBusy(true);
    m_after = std::move(after);
    m_watcher.setFuture(QtConcurrent::run([this, work = std::move(work)]() -> QString {
        // The future's result carries the outcome: an empty string for success, otherwise the
        // exception's text, which finishBusy() shows in the GUI thread.
        try {
            work(m_session);
            return {};
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }));
}

void TFView::finishBusy()
{
    const QString error = m_watcher.result();
    // Done after a failure too, so that the screen matches whatever the session holds now.
    showPicture();
    setBusy(false);
    // Moved out before the call because `after` may start the next job, which fills m_after again;
    // SaveAs() works that way. For the same reason the busy flag is cleared above, or runBusy()
    // would refuse that job.
    std::function<void()> after = std::move(m_after);
    m_after = nullptr;
    if (!error.isEmpty())
        UserAsker::current().showError(error);
    else if (after)
        after();
    // If `after` started another job, the flag is set again and idle waits for that job's end. A
    // listener thus gets one signal for the whole chain.
    if (!m_busy)
        emit idle();
}

// Reads the session's bitmap in the GUI thread, so it may be called only while no job is running.
void TFView::showPicture()
{
    ImageView1->setImage(bitmapToImage(m_session.Bitmap()));
    showSource();
}

void TFView::showSource()
{
    const bool preview = m_session.ShowsEmbeddedPreview();
    m_previewMark->setVisible(preview);
    // This switches the controls themselves, while setBusy() switches the panels around them. Qt
    // keeps a control that was disabled explicitly off when its parent is enabled again, so the
    // end of a job does not undo this choice.
    for (QWidget* control : std::initializer_list<QWidget*> {
             raw_wb1, raw_wb2, raw_wb3, Label5, Ne_bright, spSkinButton3, spSkinButton4})
        control->setEnabled(!preview);
}

void TFView::applyRawSettings(const pelmora::RawSettings& settings)
{
    // Each set key, in the order dwb, awb, cwb, checks its box over the earlier ones.
    const std::pair<bool, QRadioButton*> keys[]
        = {{settings.dwb, raw_wb1}, {settings.awb, raw_wb2}, {settings.cwb, raw_wb3}};
    // With dwb and cwb both set, raw_wb3 ends up checked. With no key set, the box checked before
    // stays checked.
    for (const auto& [set, box] : keys) {
        if (set)
            box->setChecked(true);
    }
    // The session answers with the brightness to display, which the field then limits to 1.0 ..
    // 100.0.
    Ne_bright->setValue(m_session.ApplyOpenerSettings(settings));
    RawDevelopment->setChoice(settings.development);
}

void TFView::stepTo(const QString& path)
{
    if (m_busy || path.isEmpty())
        return;
    pelmora::RawSettings settings;
    // The settings are read before anything changes, so if that fails the viewer stays on its
    // present file, title and picture.
    try {
        settings = pelmora::ReadRawSettings(systemPath(path));
    } catch (const std::exception& e) {
        UserAsker::current().showError(QString::fromUtf8(e.what()));
        return;
    }
    setFile(path);
    applyRawSettings(settings);
    // Written by the worker and read by the follow-up once the worker has ended. A failed Load()
    // is noted here rather than thrown, since an exception would make finishBusy() skip the
    // follow-up, and the EXIF list and the host must move on to the new file even when it cannot
    // be shown.
    auto failure = std::make_shared<QString>();
    runBusy(
        [failure](ViewerSession& session) {
            if (!session.Load())
                *failure = QString::fromStdString(session.LastError());
        },
        [this, failure] {
            fillExifList();
            if (m_host.pictureShown)
                m_host.pictureShown(file());
            // Last, because a modal error box would hold up the list and the host until it is
            // closed.
            if (!failure->isEmpty())
                UserAsker::current().showError(*failure);
        });
}

// A nonzero `toEnd` jumps to the first (negative) or last (positive) picture and `delta` is
// ignored. Otherwise the move is `delta` places, stopping at the ends: in a list of five, one step
// forward from index 4 stays at 4 and loads nothing.
void TFView::step(int delta, int toEnd)
{
    // Asked anew for each step, so no copy of the opener's list has to be kept up to date here.
    const QStringList pictures = m_host.pictures ? m_host.pictures() : QStringList();
    if (pictures.isEmpty())
        return;
    int next = 0;
    if (toEnd != 0) {
        next = toEnd < 0 ? 0 : static_cast<int>(pictures.size()) - 1;
    } else {
        const int here = static_cast<int>(pictures.indexOf(file()));
        // A file that is not in the list has no neighbours to step to. Home and End still work, as
        // they do not need its place.
        if (here < 0)
            return;
        next = std::clamp(here + delta, 0, static_cast<int>(pictures.size()) - 1);
    }
    if (pictures[next] != file())
        stepTo(pictures[next]);
}

// True means the key is a stepping key, even if there was no picture to go to, so the focused
// control does not act on it as well.
bool TFView::stepKey(const QKeyEvent& event)
{
    // KeypadModifier is left out of the test because keypad keys carry it, and on macOS the arrow
    // keys do too. Any other modifier leaves the key to someone else.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        step(-1);
        return true;
    case Qt::Key_Right:
    case Qt::Key_PageDown:
        step(1);
        return true;
    case Qt::Key_Home:
        step(0, -1);
        return true;
    case Qt::Key_End:
        step(0, 1);
        return true;
    default:
        return false;
    }
}

// Ctrl on the digits: the plain ones rate the picture. Shift is allowed, as "+" needs it on many
// keyboards.
bool TFView::zoomKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers held
        = event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool control = held == Qt::ControlModifier;
    if (held != Qt::NoModifier && !control)
        return false;
    // A key has no pointer position, so the middle of the viewport is the point held still.
    const QPointF middle = QRectF(ImageView1->viewport()->rect()).center();
    switch (event.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(1, middle);
        return true;
    case Qt::Key_Minus:
        zoomBy(-1, middle);
        return true;
    case Qt::Key_0:
        if (!control)
            return false;
        ckAutofit->setChecked(true);
        ckAutofitClick();
        return true;
    case Qt::Key_1:
        if (!control)
            return false;
        Size100();
        return true;
    default:
        return false;
    }
}

// Keys that neither function takes go on to QDialog, among them Esc, which ends in reject().
void TFView::keyPressEvent(QKeyEvent* event)
{
    if (!stepKey(*event) && !zoomKey(*event))
        QDialog::keyPressEvent(event);
}

// Sees a key before the watched widget does. Without it the scroll area would use the arrows for
// scrolling and the buttons would use them to move the focus.
bool TFView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (stepKey(key) || zoomKey(key))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Loads the session's file and returns only when that is done; false means it failed, and
// finishBusy() has then already shown the error. Call it only while no job runs: otherwise
// runBusy() drops the request and the loop merely waits for the other job's idle.
bool TFView::loadBlocking()
{
    bool ok = false;
    QEventLoop loop;
    connect(this, &TFView::idle, &loop, &QEventLoop::quit);
    runBusy(
        [](ViewerSession& session) {
            // Thrown here, unlike in stepTo(), so that the follow-up is skipped and `ok` stays
            // false.
            if (!session.Load())
                throw pelmora::PelmoraError(pelmora::ErrorCode::CorruptData, session.LastError());
        },
        [&ok] { ok = true; });
    // idle cannot come too early, since the watcher's signal is delivered by this very loop. Mouse
    // and keyboard events are held back meanwhile, while progress calls and repaints go through.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return ok;
}

void TFView::fillExifList()
{
    // stepTo() calls this after each load but loadBlocking() does not, so its caller has to fill
    // the list as well.
    showExifRows(*ListView1, pelmora::exifPanelRows(m_session.Params()));
}

// A modal run must not end while a worker holds the session.
void TFView::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Keeps the rule of closeEvent() for Esc and for direct calls: the dialog stays open until the job
// has ended.
void TFView::reject()
{
    if (!m_busy)
        QDialog::reject();
}

// ---- view options ----------------------------------------------------------------------------

void TFView::ImageView1Progress(int percent)
{
    // QProgressBar ignores a value outside its range, so without the clamp a report of 101 would
    // leave the gauge where it was.
    spSkinGauge1->setValue(std::clamp(percent, 0, 100));
}

void TFView::ckAutofitClick()
{
    const bool fit = ckAutofit->isChecked();
    ImageZoom->setEnabled(!fit);
    // Laying out the picture again emits viewChanged, so the slider, though disabled, and its
    // label still follow the fitted zoom.
    ImageView1->setFit(fit);
}

void TFView::ImageZoomChange()
{
    ImageView1->setZoom(ImageZoom->value());
    Label3->setText(QStringLiteral("Zoom ( %1% )").arg(ImageZoom->value()));
}

void TFView::ImageView1ViewChange()
{
    // The slider holds whole percents, so a fitted zoom of 33.7 shows as 33. The valueChanged this
    // causes calls setZoom(33), which is ignored while fitted. Without the fit, a wheel step to
    // 125 sets the slider to 125, and the setZoom(125) that follows finds nothing to change.
    const int zoom = std::clamp(static_cast<int>(std::trunc(ImageView1->zoom())), 1, 1000);
    ImageZoom->setValue(zoom);
    Label3->setText(QStringLiteral("Zoom ( %1% )").arg(ImageZoom->value()));
}

void TFView::zoomBy(double steps, const QPointF& anchor)
{
    // The fit has to end first, because zoomAbout() does nothing while it is on. The fitted zoom
    // remains as the starting point: one step in from 33.7 gives round(42.125) = 42.
    if (ckAutofit->isChecked()) {
        ckAutofit->setChecked(false);
        ckAutofitClick();
    }
    ImageView1->zoomAbout(ViewerImageView::steppedZoom(ImageView1->zoom(), steps), anchor);
}

void TFView::Size100()
{
    ckAutofit->setChecked(false);
    ImageZoom->setEnabled(true);
    ImageView1->setFit(false);
    ImageZoom->setValue(100);
    // Needed besides the slider, which emits nothing if it already stands at 100. That happens
    // when a fitted zoom such as 100.6 was truncated for it; this call then brings the picture to
    // exactly 100.
    ImageView1->setZoom(100);
    Label3->setText(QStringLiteral("Zoom ( 100% )"));
}

void TFView::ColorComboChange()
{
    ImageView1->setBackground(ColorCombo->currentData().value<QColor>());
}

// ---- corrections -----------------------------------------------------------------------------

void TFView::bt_RotateLeftclick()
{
    runBusy([](ViewerSession& s) { s.RotateLeft(); });
}

void TFView::spSkinSpeedButton4Click()
{
    runBusy([](ViewerSession& s) { s.RotateRight(); });
}

void TFView::bt_UndoClick()
{
    runBusy([](ViewerSession& s) { s.Undo(); });
}

void TFView::spSkinSpeedButton1Click()
{
    runBusy([](ViewerSession& s) { s.AutoWhiteBalance(); });
}

void TFView::bt_GrayClick()
{
    runBusy([](ViewerSession& s) { s.Gray(); });
}

void TFView::bar_sharpenChange()
{
    Label1->setText(QStringLiteral("Sharpen ( %1 )").arg(bar_sharpen->value()));
}

void TFView::spSkinButton1Click()
{
    // Read in the GUI thread, so the worker gets only a number. Moving the slider changes just its
    // label; the picture waits for this button, and the contrast, tint and gamma controls wait for
    // theirs.
    const int value = bar_sharpen->value();
    runBusy([value](ViewerSession& s) { s.Sharpen(value); });
}

void TFView::bar_ContrastChange()
{
    Label2->setText(QStringLiteral("Contrast ( %1 )").arg(bar_Contrast->value()));
}

void TFView::spSkinButton2Click()
{
    const int value = bar_Contrast->value();
    runBusy([value](ViewerSession& s) { s.Contrast(value); });
}

void TFView::bar_TintChange()
{
    Label6->setText(QStringLiteral("Tint ( %1 )").arg(bar_Tint->value()));
}

void TFView::spSkinButton5Click()
{
    const int value = bar_Tint->value();
    runBusy([value](ViewerSession& s) { s.Tint(value); });
}

void TFView::spSkinButton6Click()
{
    const double gamma = in_Gamma->value();
    runBusy([gamma](ViewerSession& s) { s.Gamma(gamma); });
}

// ---- RAW panel -------------------------------------------------------------------------------

void TFView::spSkinButton3Click()
{
    const std::optional<RawWhiteBalance> choice = checkedWhiteBalance();
    // runBusy() tests the flag too, but only after the picture would have been cleared. Testing it
    // here keeps ClearPicture() from acting on a session the worker is using, and from clearing a
    // picture that no new job would bring back.
    if (!choice || m_busy)
        return;
    const double bright = Ne_bright->value();
    const pelmora::RawDevelopment development = RawDevelopment->choice();
    // The cleared picture shows while the file develops again.
    m_session.ClearPicture();
    showPicture();
    runBusy([choice = *choice, bright, development](ViewerSession& s) {
        // A false result becomes an exception so that finishBusy() shows the session's message
        // like that of any other failed job.
        if (!s.ApplyRaw(choice, bright, development))
            throw pelmora::PelmoraError(pelmora::ErrorCode::CorruptData, s.LastError());
    });
}

void TFView::RAW_Save()
{
    const RawWhiteBalance choice = checkedWhiteBalance().value_or(RawWhiteBalance::Camera);
    // This writes directly in the GUI thread instead of through runBusy(), hence the try block of
    // its own. The button cannot be clicked during a job, because setBusy() disables the panel it
    // is in.
    try {
        const auto settingsFile
            = m_session.WriteRawSettingsFile(choice, Ne_bright->value(), RawDevelopment->choice());
        // The host hears of the file before the notice opens, as a modal box would delay its
        // update until the user closes it.
        if (m_host.rawSettingsSaved)
            m_host.rawSettingsSaved(file());
        UserAsker::current().showNotice(this, tr("RAW 설정 파일 저장"),
            QString::fromStdString(
                ViewerSession::RawSettingsSavedText(m_session.File(), settingsFile,
                    QCoreApplication::translate(
                        "ViewerSession", ViewerSession::kRawSettingsSavedTemplate)
                        .toStdString())),
            QMessageBox::NoIcon);
    } catch (const std::exception& e) {
        UserAsker::current().showError(QString::fromUtf8(e.what()));
    }
}

// ---- Save as ---------------------------------------------------------------------------------

void TFView::BtSaveClick()
{
    if (ckRadioBox->isChecked())
        SaveAsJpg();
    else
        SaveAsTiff();
}

void TFView::SaveAsJpg()
{
    SaveAs(ViewerSaveFormat::Jpeg);
}

void TFView::SaveAsTiff()
{
    SaveAs(ViewerSaveFormat::Tiff);
}

// The dialog again until the user names a file that may be written or cancels: an existing
// file, the viewed picture above all, is replaced only on a "Yes" (the default is "No").
std::optional<std::filesystem::path> TFView::askSavePath(ViewerSaveFormat format)
{
    for (;;) {
        if (SaveDialog->exec() != QDialog::Accepted || SaveDialog->selectedFiles().isEmpty())
            return std::nullopt;
        // Adding an extension can turn the chosen name into that of another file, so the checks
        // below look at this path and not at the one the dialog returned.
        const auto path = ViewerSession::WithDefaultExtension(
            systemPath(SaveDialog->selectedFiles().first()), format);
        std::error_code ec;
        // symlink_status() looks at a link itself and not at its target, so a symbolic link that
        // points nowhere still counts as existing and is asked about.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
            return path;
        const QString name = QFile::decodeName(QByteArray::fromStdString(path.filename()));
        const QString question = m_session.IsViewersFile(path)
            ? tr("'%1'은(는) 지금 보고 있는 원본 파일입니다.\n원본 파일을 바꾸시겠습니까?")
            : tr("'%1' 파일이 이미 있습니다.\n바꾸시겠습니까?");
        if (UserAsker::current().askYesNoDefaultNo(
                this, SaveDialog->windowTitle(), question.arg(name)))
            return path;
        // After a "No" the dialog opens again with the refused name filled in, ready to be
        // altered.
        SaveDialog->selectFile(QFile::decodeName(QByteArray::fromStdString(path)));
    }
}

// What is written from a preview is smaller and less than the RAW data would give: the user
// decides knowing it.
bool TFView::confirmSaveFromPreview()
{
    if (!m_session.ShowsEmbeddedPreview())
        return true;
    const QString question
        = QCoreApplication::translate("ViewerSession", ViewerSession::kEmbeddedPreviewSaveQuestion)
              .arg(m_session.Bitmap().Width())
              .arg(m_session.Bitmap().Height());
    return UserAsker::current().askYesNo(this, SaveDialog->windowTitle(), question);
}

// Saving takes two jobs with the dialog between them: PrepareSave() in the worker, askAndWrite in
// the GUI thread, then Write() in the worker. If PrepareSave() throws, the error is shown and the
// file dialog never opens.
void TFView::SaveAs(ViewerSaveFormat format)
{
    if (m_busy || !confirmSaveFromPreview())
        return;
    // The options and the EXIF box are read before the first job starts, so the worker asks
    // neither the host nor a widget. Without a host callback, default options apply.
    const pelmora::ViewerSaveOptions options
        = m_host.saveOptions ? m_host.saveOptions() : pelmora::ViewerSaveOptions {};
    const bool dropExif = RbExif->isChecked();
    const bool jpeg = format == ViewerSaveFormat::Jpeg;
    // Called from finishBusy() with the busy flag already cleared, so its own runBusy() is
    // accepted. SaveAs() has returned by then, which is why its locals are captured by value.
    auto askAndWrite = [this, format, jpeg] {
        SaveDialog->setDefaultSuffix(jpeg ? QStringLiteral("jpg") : QStringLiteral("tif"));
        SaveDialog->setNameFilter(
            jpeg ? QStringLiteral("JPG files (*.jpg)") : QStringLiteral("TIFF files (*.tif)"));
        if (!m_session.File().empty())
            SaveDialog->selectFile(
                QFile::decodeName(QByteArray::fromStdString(m_session.ProposedSavePath(format))));
        const std::optional<std::filesystem::path> path = askSavePath(format);
        // On a cancelled dialog no second job starts, so finishBusy() emits idle and the host is
        // told nothing.
        if (!path)
            return;
        runBusy([path = *path, format](ViewerSession& s) { s.Write(path, format); },
            [this] {
                // Reached only if Write() threw nothing, so the opener refreshes its folder for
                // finished files alone.
                if (m_host.fileSaved)
                    m_host.fileSaved();
            });
    };
    runBusy(
        [format, options, dropExif](ViewerSession& s) { s.PrepareSave(format, options, dropExif); },
        askAndWrite);
}
