#include "app/main_window.h"

#include "app/about_dialog.h"
#include "app/app_title.h"
#include "app/file_trash.h"
#include "app/folder_tree.h"
#include "app/freedesktop_thumbnail_cache.h"
#include "app/icon_factory.h"
#include "app/main_option_panel.h"
#include "app/platform_thumbnail_provider.h"
#include "app/thumbnail_grid.h"
#include "app/thumbnail_model.h"
#include "app/user_asker.h"
#include "convert/app_settings_location.h"
#include "imaging/ie_file_format_registry.h"
#include "rawplugin/ext_io_plugin_registration.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

TFmain* Fmain = nullptr;

namespace {

// Room for the window's frame and title bar, which the client size does not include.
constexpr QSize kFrameRoom(16, 40);

std::filesystem::path settingsPathFor(const TFmainSetup& setup)
{
    return setup.settingsFile.empty() ? TFmain::programSettingsFile() : setup.settingsFile;
}

using Handler = void (TFmain::*)();

// A command: object name, caption, icon number (-1 none), hint, shortcut key, handler. A row
// without a name is a separator; a command without a handler stays disabled until its window
// exists.
struct Command {
    const char* name;
    const char* caption;
    int icon;
    const char* hint;
    QKeyCombination key;
    Handler handler;
};

const Command kToolbar[] = {
    {"SBT_SelectAll", QT_TRANSLATE_NOOP("TFmain", "모두 선택"), 4, "", {},
        &TFmain::BT_SelectAllClick},
    {"spSkinSpeedButton2", QT_TRANSLATE_NOOP("TFmain", "선택 풀기"), 3, "", {}, &TFmain::N1Click},
    {"spSkinSpeedButton1", QT_TRANSLATE_NOOP("TFmain", "선택 삭제"), 2,
        QT_TRANSLATE_NOOP("TFmain", "선택 한 이미지 파일 삭제"), {}, &TFmain::N4Click},
    {nullptr, nullptr, -1, nullptr, {}, nullptr},
    {"spSkinSpeedButton3", QT_TRANSLATE_NOOP("TFmain", "파일 변환"), 5,
        QT_TRANSLATE_NOOP("TFmain", "모든 선택 파일 JPG 또는 TIFF 파일로 변환"), {},
        &TFmain::JPG1Click},
    {"spSkinSpeedButton4", QT_TRANSLATE_NOOP("TFmain", "이미지 보기"), 6,
        QT_TRANSLATE_NOOP("TFmain", "이미지 보기 및 JPG 또는 TIFF 파일 저장"), {},
        &TFmain::N6Click},
    {nullptr, nullptr, -1, nullptr, {}, nullptr},
    {"spSkinSpeedButton6", QT_TRANSLATE_NOOP("TFmain", "업데이트..."), 10, "", {},
        &TFmain::bt_Update},
    {nullptr, nullptr, -1, nullptr, {}, nullptr},
    {"spSkinSpeedButton5", "About Us...", 9, "", {}, &TFmain::AboutPelmora1Click},
};

// The grid's context menu. Its pictures follow the toolbar's, so a command looks the same in both.
const Command kGridMenu[] = {
    {"JPG1", QT_TRANSLATE_NOOP("TFmain", "모든 선택 파일 JPG 또는 TIFF 파일로 변환"), 5, "", {},
        &TFmain::JPG1Click},
    {"N6", QT_TRANSLATE_NOOP("TFmain", "이미지 보기 및 JPG 또는 TIFF 파일 저장"), 6, "", {},
        &TFmain::N6Click},
    {nullptr, nullptr, -1, nullptr, {}, nullptr},
    {"BT_SelectAll", QT_TRANSLATE_NOOP("TFmain", "모든 이미지 선택"), 4, "",
        QKeyCombination(Qt::CTRL, Qt::Key_A), &TFmain::BT_SelectAllClick},
    {"N1", QT_TRANSLATE_NOOP("TFmain", "모든 선택 풀기"), 3, "",
        QKeyCombination(Qt::CTRL, Qt::Key_D), &TFmain::N1Click},
    {nullptr, nullptr, -1, nullptr, {}, nullptr},
    {"N4", QT_TRANSLATE_NOOP("TFmain", "선택 이미지 파일 삭제"), 2, "",
        QKeyCombination(Qt::Key_Delete), &TFmain::N4Click},
    {"N2", QT_TRANSLATE_NOOP("TFmain", "새로 고침"), 7, "", QKeyCombination(Qt::Key_F5),
        &TFmain::N2Click},
    {nullptr, nullptr, -1, nullptr, {}, nullptr},
    {"N8", QT_TRANSLATE_NOOP("TFmain", "최신 업데이트 버전 확인"), -1, "", {}, &TFmain::bt_Update},
};

const Command kSystemMenu[] = {
    {"AboutPelmora1", "About Pelmora...", 11, "", {}, &TFmain::AboutPelmora1Click},
    {"Help1", "Pelmora Help", 8, "", {}, &TFmain::Help1Click},
    {"PelmoraHomepage1", "Pelmora Homepage", 9, "", {}, &TFmain::PelmoraHomepage1Click},
    {nullptr, nullptr, -1, nullptr, {}, nullptr},
    {"Exit1", "Exit", -1, "", {}, &TFmain::Exit1Click},
};

} // namespace

TFmain::TFmain(TFmainSetup setup, QWidget* parent)
    : QMainWindow(parent)
    , m_settingsFile(settingsPathFor(setup), pelmora::AppSettingsFile::defaultFolderForThisSystem())
    , m_thumbnails(setup.thumbnails ? setup.thumbnails
                                    : std::make_shared<FreedesktopThumbnailCache>(
                                        std::make_shared<PlatformThumbnailProvider>()))
{
    setObjectName(QStringLiteral("Fmain"));
    Fmain = this;
    FormCreate(setup);
}

TFmain::~TFmain()
{
    if (Fmain == this)
        Fmain = nullptr;
}

std::filesystem::path TFmain::programSettingsFile()
{
    const std::filesystem::path executable
        = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    return pelmora::appSettingsPath(pelmora::AppSettingsPlace::forThisProcess(executable));
}

void TFmain::FormCreate(const TFmainSetup& setup)
{
    setWindowTitle(appTitle());
    // The platform's own camera-RAW entry goes first, so that RAW files are read, listed and
    // thumbnailed only through the plug-in.
    pelmora::IEFileFormatRemove(pelmora::ioRAW);
    // A missing or unusable plug-in registers nothing; everything else keeps working.
    if (setup.pluginFolder.empty())
        pelmora::IERegisterExtIOPlugin("rawlib");
    else
        pelmora::IERegisterExtIOPluginFrom(setup.pluginFolder, "rawlib");
    buildActions();
    buildToolbar();
    buildLayout();
    // Embedded EXIF/RAW previews serve thumbnails up to 200 x 200 (the platform's thumbnail
    // call chooses them), and alpha channels are kept.
    loadSettings();
}

void TFmain::buildActions()
{
    auto makeMenu = [this](const char* name, const auto& commands) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(name));
        for (const Command& command : commands) {
            if (!command.name) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(tr(command.caption));
            action->setObjectName(QString::fromLatin1(command.name));
            if (command.icon >= 0)
                action->setIcon(IconFactory::icon(command.icon, 16));
            if (command.key.key() != Qt::Key_unknown)
                action->setShortcut(QKeySequence(command.key));
            action->setEnabled(command.handler != nullptr);
            if (command.handler)
                connect(action, &QAction::triggered, this, command.handler);
        }
        return menu;
    };
    MView_pop = makeMenu("MView_pop", kGridMenu);
    Main_pop = makeMenu("Main_pop", kSystemMenu);
}

void TFmain::buildToolbar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("spSkinToolBar1"));
    bar->setMovable(false);
    bar->setFloatable(false);
    // 43 high; buttons that do not fit the width go behind the overflow chevron at its end.
    bar->setMinimumHeight(43);
    bar->setIconSize(QSize(24, 24));
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, bar);

    // The frame is the platform's own; the system menu opens from the button at the far left.
    auto* menuButton = new QToolButton(bar);
    menuButton->setObjectName(QStringLiteral("SystemMenuButton"));
    menuButton->setIcon(QIcon(IconFactory::logo(QSize(28, 28))));
    menuButton->setIconSize(QSize(28, 28));
    menuButton->setMenu(Main_pop);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setToolTip(QStringLiteral("Pelmora"));
    bar->addWidget(menuButton);

    for (const Command& command : kToolbar) {
        if (!command.name) {
            bar->addSeparator();
            continue;
        }
        auto* button = new QToolButton(bar);
        button->setObjectName(QString::fromLatin1(command.name));
        button->setText(tr(command.caption));
        button->setIcon(IconFactory::icon(command.icon, 24));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setToolTip(tr(command.hint));
        button->setFocusPolicy(Qt::NoFocus);
        button->setEnabled(command.handler != nullptr);
        if (command.handler)
            connect(button, &QToolButton::clicked, this, command.handler);
        bar->addWidget(button);
    }
}

void TFmain::buildLayout()
{
    auto* folders = new QGroupBox(QStringLiteral("Folders"));
    folders->setObjectName(QStringLiteral("FoldersGroup"));
    DirTreeView = new FolderTree(folders);
    DirTreeView->setObjectName(QStringLiteral("DirTreeView"));
    auto* folderLayout = new QVBoxLayout(folders);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->addWidget(DirTreeView);
    connect(DirTreeView, &FolderTree::doubleClicked, this, &TFmain::DirTreeViewDblClick);
    connect(DirTreeView, &FolderTree::openRequested, this, &TFmain::DirTreeViewDblClick);
    connect(DirTreeView, &FolderTree::refreshRequested, this, &TFmain::N2Click);

    ImageMView1 = new ThumbnailGrid(m_thumbnails);
    ImageMView1->setObjectName(QStringLiteral("ImageMView1"));
    ImageMView1->setPopupMenu(MView_pop);
    // The grid menu's shortcuts act only while the grid has the keyboard focus.
    for (QAction* action : MView_pop->actions()) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        ImageMView1->addAction(action);
    }
    connect(ImageMView1, &ThumbnailGrid::pointerMoved, this, &TFmain::ImageMView1MouseMove);
    connect(ImageMView1, &ThumbnailGrid::gridClicked, this, &TFmain::ImageMView1Click);
    connect(ImageMView1, &ThumbnailGrid::doubleClicked, this, &TFmain::N6Click);
    connect(ImageMView1, &ThumbnailGrid::openRequested, this, &TFmain::N6Click);
    m_exifFollow = new QTimer(this);
    m_exifFollow->setSingleShot(true);
    m_exifFollow->setInterval(150);
    connect(m_exifFollow, &QTimer::timeout, this, &TFmain::ImageMView1Click);
    connect(
        ImageMView1, &ThumbnailGrid::currentMovedByKey, m_exifFollow, qOverload<>(&QTimer::start));

    auto* splitter = m_panes = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("MainSplitter"));
    splitter->setHandleWidth(3);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(folders);
    splitter->addWidget(buildCullingGrid());
    splitter->addWidget(buildOptionPanel());
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 0);
    splitter->setSizes({185, 894 - 185 - 210 - 6, 210});
    setCentralWidget(splitter);

    spSkinStatusPanel1 = new QLabel;
    spSkinStatusPanel1->setObjectName(QStringLiteral("spSkinStatusPanel1"));
    spSkinStatusPanel1->setFixedWidth(345);
    statusBar()->setFixedHeight(23);
    statusBar()->addWidget(spSkinStatusPanel1);

    // Small enough for a 800 x 600 screen with its task bar; below this, controls would be cut.
    setMinimumSize(640, 480);
    resize(894, 647);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The designed size, less what a smaller screen cannot hold with the window's frame.
        const QRect available = screen->availableGeometry();
        resize(size().boundedTo(available.size() - kFrameRoom).expandedTo(minimumSize()));
        move(available.center() - rect().center());
    }
}

// The panel's controls keep the names the rest of the program looks them up by; its four save
// buttons save the settings group they belong to.
QWidget* TFmain::buildOptionPanel()
{
    m_options = new MainOptionPanel;
    MainOptionPanel& p = *m_options;
    Label1 = p.Label1;
    HeightBar = p.HeightBar;
    Label2 = p.Label2;
    WidhtBar = p.WidhtBar;
    ShowFileInfo = p.ShowFileInfo;
    // A view choice: it shows at once; its section's button keeps it for the next start.
    connect(ShowFileInfo, &QCheckBox::toggled, ImageMView1, &ThumbnailGrid::SetShowFileDetails);
    EXIF_ = p.EXIF_;
    Label4 = p.Label4;
    JpgQuality = p.JpgQuality;
    OHCodes = p.OHCodes;
    JpegColour = p.JpegColour;
    TIFF_UNCOMPRESSED = p.TIFF_UNCOMPRESSED;
    ck_Tiff16Bit = p.ck_Tiff16Bit;
    Resize = p.Resize;
    StartFolder = p.StartFolder;
    StartFolderDir = p.StartFolderDir;
    Folder01 = p.Folder01;
    Folder02 = p.Folder02;
    Folder03 = p.Folder03;
    UserFolderDir = p.UserFolderDir;
    OutputFiles = p.OutputFiles;
    ImageView1 = p.ImageView1;
    ExifHistogram = p.ExifHistogram;
    Label_Pixel = p.Label_Pixel;
    Label_Bit = p.Label_Bit;
    Label_File = p.Label_File;
    ListView1 = p.ListView1;
    connect(p.thumbnailSave, &QPushButton::clicked, this, &TFmain::spSkinButton1Click);
    connect(p.exifSave, &QPushButton::clicked, this, &TFmain::EXIF_OP_SAVEClick);
    connect(p.jpgTiffSave, &QPushButton::clicked, this, &TFmain::JPG_OP_save);
    connect(p.folderSave, &QPushButton::clicked, this, &TFmain::folderSetupClick);
    return m_options;
}

// The start-up fill leaves the status panel alone; every refresh sets it.
void TFmain::fillGridFromTree(bool showFolder)
{
    ImageMView1->Clear();
    ImageMView1->SetEnableImageShadow(true);
    if (showFolder)
        spSkinStatusPanel1->setText(QStringLiteral(" Folders : ") + DirTreeView->Path());
    m_gridFolder = DirTreeView->Path();
    ImageMView1->FillFromDirectory(m_gridFolder);
}

void TFmain::refreshGridInPlace()
{
    m_exifFollow->stop();
    if (m_gridFolder.isEmpty() || DirTreeView->Path() != m_gridFolder) {
        fillGridFromTree(true);
        return;
    }
    spSkinStatusPanel1->setText(QStringLiteral(" Folders : ") + m_gridFolder);
    ImageMView1->Resync();
}

void TFmain::DirTreeViewDblClick()
{
    m_exifFollow->stop();
    fillGridFromTree(true);
}

void TFmain::N2Click()
{
    DirTreeView->Refresh();
    DirTreeViewDblClick();
}

void TFmain::BT_SelectAllClick()
{
    ImageMView1->SelectAll();
}

void TFmain::N1Click()
{
    ImageMView1->Deselect();
}

namespace {

QString permanentDeleteQuestion(const QStringList& files)
{
    constexpr int kListed = 10;
    QString text
        = QCoreApplication::translate("TFmain", "다음 파일은 휴지통으로 옮길 수 없습니다:\n");
    for (int i = 0; i < files.size() && i < kListed; ++i)
        text += QStringLiteral("  ") + QFileInfo(files[i]).fileName() + QLatin1Char('\n');
    if (files.size() > kListed)
        text += QCoreApplication::translate("TFmain", "  … 외 %1개\n").arg(files.size() - kListed);
    return text
        + QCoreApplication::translate(
            "TFmain", "\n영구 삭제한 파일은 복구할 수 없습니다. 영구 삭제하시겠습니까?");
}

} // namespace

// The picture that becomes current once the selection is deleted: the first one after the last
// selected, or at the end of the grid the nearest one before it.
QString TFmain::pictureAfterDeleting() const
{
    QSet<int> doomed;
    int last = -1;
    for (int i = 0; i < ImageMView1->GetMultiSelectedImagesCount(); ++i) {
        const int row = ImageMView1->GetMultiSelectedImages(i);
        doomed.insert(row);
        last = std::max(last, row);
    }
    // Pictures the filter hides, and the JPEGs of pairs shown as one, are not neighbours.
    auto candidate
        = [&](int row) { return !doomed.contains(row) && !ImageMView1->isRowHidden(row); };
    for (int row = last + 1; row < ImageMView1->ImageCount(); ++row) {
        if (candidate(row))
            return ImageMView1->GetImageFileName(row);
    }
    for (int row = last - 1; row >= 0; --row) {
        if (candidate(row))
            return ImageMView1->GetImageFileName(row);
    }
    return {};
}

void TFmain::N4Click()
{
    if (ImageMView1->GetMultiSelectedImagesCount() < 1) {
        UserAsker::current().showMessage(this, tr("삭제하실 이미지를 먼저 서택하세요!"));
        return;
    }
    // "No" is the default: Del and then Enter must not delete anything.
    if (!UserAsker::current().askYesNoDefaultNo(
            this, tr("파일삭제"), tr("선택하신 파일을 삭제합니다."), QMessageBox::Information))
        return;
    const QString next = pictureAfterDeleting();
    QStringList doomed;
    for (int i = 0; i < ImageMView1->GetMultiSelectedImagesCount(); ++i)
        doomed.append(ImageMView1->GetImageFileName(ImageMView1->GetMultiSelectedImages(i)));
    bool cancelled = false;
    const QStringList companions = pairFilesToDelete(doomed, cancelled);
    if (cancelled)
        return;
    for (const QString& companion : companions)
        if (!doomed.contains(companion))
            doomed.append(companion);
    // Into the trash, where a mistake can be undone; a file the trash will not take is deleted
    // for good only when the user says so knowing that.
    QStringList refused;
    for (const QString& path : doomed)
        if (QFile::exists(path) && !FileTrash::current().moveToTrash(path))
            refused.append(path);
    if (!refused.isEmpty()
        && UserAsker::current().askYesNoDefaultNo(
            this, tr("파일삭제"), permanentDeleteQuestion(refused))) {
        for (const QString& path : refused)
            QFile::remove(path);
    }
    refreshGridInPlace();
    // The keyboard and the EXIF panel carry on from the neighbour of what went.
    const int row = ImageMView1->thumbnailModel()->rowOfPath(next);
    if (row >= 0)
        ImageMView1->SetCurrentImage(row);
    else
        ImageMView1->Deselect();
    ImageMView1Click();
}

void TFmain::ImageMView1MouseMove(const QPoint& pos)
{
    ImageMView1->setToolTip(ImageMView1->GetImageFileName(ImageMView1->ImageAtPos(pos)));
}

void TFmain::AboutPelmora1Click()
{
    TFAbout about(QUrl(m_homePage), this);
    about.setWindowTitle(appTitle());
    about.exec();
}

void TFmain::Help1Click()
{
    QDesktopServices::openUrl(QUrl(m_helpPage));
}

void TFmain::PelmoraHomepage1Click()
{
    QDesktopServices::openUrl(QUrl(m_homePage));
}

void TFmain::Exit1Click()
{
    close();
}

void TFmain::closeEvent(QCloseEvent* event)
{
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    rememberFolder();
    rememberWindowPlace();
    event->accept();
}

// Option changes not saved: Yes saves them, No drops them, Cancel keeps the window open.
bool TFmain::confirmClose()
{
    const std::vector<pelmora::AppSettingsGroup> unsaved = unsavedGroups();
    if (unsaved.empty())
        return true;
    QStringList sections;
    for (pelmora::AppSettingsGroup group : unsaved)
        sections.append(MainOptionPanel::sectionCaption(group));
    const QString text = tr("저장하지 않은 설정 변경이 있습니다: %1\n\n"
                            "저장하고 종료하시겠습니까?")
                             .arg(sections.join(QStringLiteral(", ")));
    switch (UserAsker::current().askYesNoCancel(this, windowTitle(), text)) {
    case UserAsker::Answer::Cancel:
        return false;
    case UserAsker::Answer::No:
        return true;
    case UserAsker::Answer::Yes:
        break;
    }
    const std::map<pelmora::AppSettingsGroup, void (TFmain::*)()> saves = {
        {pelmora::AppSettingsGroup::Thumbnail, &TFmain::spSkinButton1Click},
        {pelmora::AppSettingsGroup::FolderSet, &TFmain::folderSetupClick},
        {pelmora::AppSettingsGroup::JpgTiff, &TFmain::JPG_OP_save},
        {pelmora::AppSettingsGroup::ExifInfo, &TFmain::EXIF_OP_SAVEClick},
    };
    try {
        for (pelmora::AppSettingsGroup group : unsaved)
            (this->*saves.at(group))();
    } catch (const std::exception& e) {
        // Nothing is lost by staying open: the user can answer No the next time.
        UserAsker::current().showError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}
