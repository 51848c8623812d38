#pragma once

#include "convert/batch_job.h"
#include "convert/batch_options.h"

#include <QDesktopServices>
#include <QDialog>
#include <QUrl>

#include <array>
#include <functional>
#include <map>
#include <memory>

class FolderField;
class OutputFileChoices;
class QFileDialog;
class RawDevelopmentBox;
class ResizeChoice;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class ThumbnailGrid;
template <typename T> class QFutureWatcher;
class BatchRunBridge;

// The batch conversion dialog: converts every file selected in the grid with one set of
// options. The run goes on a worker thread so that the window keeps repainting; its log lines,
// gauges and completion come back through queued signals, in the job's order. A status line
// beside the gauges names the file the run is working on; after a run that wrote files, a
// button opens their folder in the desktop's file manager.
class Tpros : public QDialog {
    Q_OBJECT
public:
    explicit Tpros(ThumbnailGrid* grid, QWidget* parent = nullptr);
    ~Tpros() override;

    // The dialog's controls as the job reads them.
    pelmora::BatchOptions batchOptions() const;
    bool isRunning() const { return m_job != nullptr; }

    // Whether JPEG outputs start progressive; the opener and each run set it.
    bool jpegProgressive = false;
    // Worker threads of a run; 0 = one per core.
    unsigned jobs = 0;
    // Hands a folder to the desktop's file manager; false when nothing took it.
    std::function<bool(const QUrl&)> openFolder = QDesktopServices::openUrl;

    QSlider* JpgQuality = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* OHCodes = nullptr;
    QComboBox* JpegColour = nullptr;
    QComboBox* TIFF_UNCOMPRESSED = nullptr;
    QCheckBox* ck_Tiff16Bit = nullptr;
    ResizeChoice* Resize = nullptr;
    QRadioButton* ck_Default = nullptr;
    QRadioButton* ck_RotateLeft = nullptr;
    QRadioButton* ck_RotateRight = nullptr;
    QCheckBox* ck_Autowhite = nullptr;
    QCheckBox* ck_Grayscale = nullptr;
    QSlider* bar_sharpen = nullptr;
    QLabel* Label12 = nullptr;
    QSlider* bar_Contrast = nullptr;
    QLabel* Label13 = nullptr;
    QRadioButton* ckRadioBox = nullptr;
    QRadioButton* spSkinCheckRadioBox2 = nullptr;
    QRadioButton* WebpRadioBox = nullptr;
    QRadioButton* AvifRadioBox = nullptr;
    QCheckBox* RbExif = nullptr;
    RawDevelopmentBox* RawDevelopment = nullptr;
    QRadioButton* Folder01 = nullptr;
    QRadioButton* Folder02 = nullptr;
    QRadioButton* Folder03 = nullptr;
    FolderField* UserFolderDir = nullptr;
    OutputFileChoices* OutputFiles = nullptr;
    std::array<QLineEdit*, 6> EXIF_ {}; // EXIF_01 .. EXIF_06
    QPlainTextEdit* Memo1 = nullptr;
    QProgressBar* spSkinGauge1 = nullptr;
    QProgressBar* spSkinGauge2 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QLabel* StatusPanel2 = nullptr;
    QLabel* ImageView1 = nullptr; // hidden, like the work view it stands for
    QPushButton* spSkinButton1 = nullptr;
    QPushButton* spSkinButton2 = nullptr;
    QPushButton* spSkinButton3 = nullptr; // stops a run after the files in progress
    QLabel* CurrentFile = nullptr;        // "변환 중: NAME (3/14)"
    QPushButton* OpenOutputFolder = nullptr;
    // Saves the last run's account of every file as JSON, through LogSaveDialog.
    QPushButton* SaveLog = nullptr;
    QFileDialog* LogSaveDialog = nullptr;

    // Where the last run wrote its files; empty before a run has written any.
    QString outputFolder() const { return m_outputFolder; }

signals:
    // A run has begun with the choices the dialog shows now.
    void runStarted();
    // A run has ended and its summary has been reported.
    void runFinished();
    // The output folder was handed to the file manager.
    void outputFolderOpened(const QString& folder);

public slots:
    void spSkinButton1Click();
    void spSkinButton2Click();
    void spSkinButton3Click();
    void ImageView1Progress(int percent);
    void JpgQualityChange();
    void bar_sharpenChange();
    void bar_ContrastChange();
    void OpenOutputFolderClick();
    void SaveLogClick();

protected:
    void reject() override;

private:
    QWidget* buildLogPanel();
    QWidget* buildRightColumn();
    QWidget* buildOutputFilesPanel();
    QWidget* buildJpgTiffPanel();
    QWidget* buildSavePanel();
    QWidget* buildExifPanel();
    QWidget* buildButtons();
    std::vector<std::string> selectedSources() const;
    void appendLog(const QString& line);
    void finishRun();
    void fileBegun(int index, int total, const QString& name);
    void filesMoved(int done, int total);
    void showCurrentFile();
    // Greys out the options the chosen output format does not use.
    void followFormat();

    QWidget* m_jpegColourLabel = nullptr;
    QWidget* m_tiffLabel = nullptr;
    QWidget* m_tiffRow = nullptr;
    ThumbnailGrid* m_grid;
    BatchRunBridge* m_bridge;
    std::unique_ptr<pelmora::BatchJob> m_job;
    QFutureWatcher<pelmora::BatchSummary>* m_watcher;
    bool m_closeRequested = false;
    // Files under way, by selection index: the status line names the first of them.
    std::map<int, QString> m_underWay;
    int m_runTotal = 0;
    int m_runDone = 0;
    QString m_runFirstSource;
    pelmora::BatchOptions m_runOptions;
    QString m_outputFolder;
    pelmora::BatchReport m_report;
};
