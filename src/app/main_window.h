#pragma once

#include "app/dialog_choices.h"
#include "app/thumbnail_provider.h"
#include "app/viewer_host.h"
#include "convert/app_settings_file.h"

#include <QMainWindow>

#include <array>
#include <filesystem>
#include <map>
#include <memory>

class FolderField;
class FolderTree;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QSplitter;
class QToolBar;
class QTimer;
class QToolButton;
class QTreeWidget;
template <typename T> class QFutureWatcher;
struct UpdateOutcome;
class MainOptionPanel;
class OutputFileChoices;
class ResizeChoice;
class ThumbnailGrid;
class CullingController;
class CullFilterBar;
class TFView;

// What the main window is built with. Empty fields take the program's own: its settings file
// (TFmain::programSettingsFile), the RAW plug-in from the program's own folders, the image
// platform's thumbnails.
struct TFmainSetup {
    std::filesystem::path settingsFile;
    std::filesystem::path pluginFolder;
    std::shared_ptr<const ThumbnailProvider> thumbnails;
};

// The main window: folder tree, thumbnail grid and the option panel whose controls are the
// program's settings. Controls and handlers carry the names other parts of the program (and
// the tests) look them up by. Closing it with option changes not yet saved asks first.
class TFmain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFmain(TFmainSetup setup = {}, QWidget* parent = nullptr);
    ~TFmain() override;

    // The settings file the program uses when none is given: beside the executable for a copy
    // run from its own writable folder, the user's configuration folder for an installed one.
    static std::filesystem::path programSettingsFile();

    const pelmora::AppSettingsFile& settingsFile() const { return m_settingsFile; }
    // What a viewer opened from this window saves with, and the grid refresh after it saved.
    ViewerHost viewerHost();

    // Folder browser and grid.
    FolderTree* DirTreeView = nullptr;
    ThumbnailGrid* ImageMView1 = nullptr;
    QLabel* spSkinStatusPanel1 = nullptr;
    // EXIF information panel.
    QLabel* ImageView1 = nullptr;
    QLabel* ExifHistogram = nullptr;
    QLabel* Label_Pixel = nullptr;
    QLabel* Label_Bit = nullptr;
    QLabel* Label_File = nullptr;
    QTreeWidget* ListView1 = nullptr;
    // Option controls: the current settings.
    QSlider* HeightBar = nullptr;
    QSlider* WidhtBar = nullptr;
    QCheckBox* ShowFileInfo = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QSlider* JpgQuality = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* OHCodes = nullptr;
    QComboBox* JpegColour = nullptr;
    QComboBox* TIFF_UNCOMPRESSED = nullptr;
    QCheckBox* ck_Tiff16Bit = nullptr;
    ResizeChoice* Resize = nullptr;
    QCheckBox* StartFolder = nullptr;
    FolderField* StartFolderDir = nullptr;
    QRadioButton* Folder01 = nullptr;
    QRadioButton* Folder02 = nullptr;
    QRadioButton* Folder03 = nullptr;
    FolderField* UserFolderDir = nullptr;
    OutputFileChoices* OutputFiles = nullptr;
    std::array<QLineEdit*, 6> EXIF_ {}; // EXIF_01 .. EXIF_06
    // Menus.
    QMenu* MView_pop = nullptr;
    QMenu* Main_pop = nullptr;

public slots:
    void BT_SelectAllClick();
    void N1Click();
    void N4Click();
    void DirTreeViewDblClick();
    // F5: the folder tree read again from the disk, then the grid.
    void N2Click();
    void AboutPelmora1Click();
    void Help1Click();
    void PelmoraHomepage1Click();
    void Exit1Click();
    void ImageMView1MouseMove(const QPoint& pos);
    void spSkinButton1Click();
    void folderSetupClick();
    void JPG_OP_save();
    void EXIF_OP_SAVEClick();
    // Defined in main_window_viewer.cpp.
    void N6Click();
    // Full screen on the grid's current picture, through the pictures the grid shows (F).
    void openFullScreen();
    void bt_Update();
    // Whether an update check is waiting for its answer.
    bool isCheckingForUpdate() const;
    // Defined in main_window_batch.cpp and main_window_exif.cpp.
    void JPG1Click();
    void ImageMView1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool confirmClose();
    void FormCreate(const TFmainSetup& setup);
    void buildActions();
    void buildToolbar();
    void buildLayout();
    QWidget* buildOptionPanel();
    void loadSettings();
    pelmora::AppSettings currentSettings() const;
    void fillGridFromTree(bool showFolder);
    // After the program itself changed files of the grid's folder: the grid follows without
    // losing its place (a full refill when the tree has moved to another folder).
    void refreshGridInPlace();
    QString pictureAfterDeleting() const;
    void revealStartFolder(const pelmora::AppSettings& settings);
    void rememberFolder();
    // The window's place, maximised state and pane widths: restored clamped to the screen,
    // written as the window closes.
    void restoreWindowPlace(const pelmora::AppSettings& settings);
    void rememberWindowPlace();
    pelmora::AppSettings withWindowPlace(pelmora::AppSettings settings) const;
    // What a save button would write, as the controls show it now, and the groups that differ
    // from what was last loaded or saved.
    QStringList optionValues(pelmora::AppSettingsGroup group) const;
    void markSaved(pelmora::AppSettingsGroup group);
    std::vector<pelmora::AppSettingsGroup> unsavedGroups() const;
    void showUpdateAnswer(const UpdateOutcome& outcome);
    QWidget* buildCullingGrid();
    void loadCullingSettings(const pelmora::AppSettings& settings);
    void saveCullingSettings();
    QStringList pairFilesToDelete(const QStringList& doomed, bool& cancelled);
    void addViewerDecisions(TFView& view);
    void buildFullScreenAction();

    MainOptionPanel* m_options = nullptr;
    pelmora::AppSettingsFile m_settingsFile;
    QString m_homePage;
    QString m_helpPage;
    std::shared_ptr<const ThumbnailProvider> m_thumbnails;
    std::map<pelmora::AppSettingsGroup, QStringList> m_savedOptions;
    QString m_gridFolder;       // the folder the grid was last filled from
    QString m_rememberedFolder; // ... and as the settings file has it
    QSplitter* m_panes = nullptr;
    bool m_shownOnce = false;
    // The EXIF panel follows the arrow keys once they rest, not at every step.
    QTimer* m_exifFollow = nullptr;
    QFutureWatcher<UpdateOutcome>* m_updateCheck = nullptr;
    // The batch dialog's choices at the start of its last run in this session.
    DialogChoices m_lastBatchRun;
    CullingController* m_culling = nullptr;
    CullFilterBar* m_cullBar = nullptr;
    int m_fullScreenPreload = 3;
    qint64 m_fullScreenMemory = qint64(512) << 20;
};

// The one main window, while it exists.
extern TFmain* Fmain;
