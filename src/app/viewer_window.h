#pragma once

#include "app/viewer_host.h"
#include "convert/viewer_session.h"

#include <QDialog>
#include <QFutureWatcher>

#include <filesystem>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QTreeWidget;
class RawDevelopmentBox;
class ViewerImageView;

// The image viewer: one image large, corrections with one undo level, RAW re-development,
// the per-image RAW settings file and Save as. Controls carry the names the opener and the
// tests look them up by. Long work (loading, every operation, saving) runs on a worker thread
// while the window keeps painting; meanwhile the controls are disabled. Left/Right, Page
// Up/Down, Home and End step through the opener's pictures in the same window and zoom
// (unless a slider, number or list has the keyboard); the wheel zooms about the pointer, + and
// - about the middle, Ctrl+0 fits and Ctrl+1 shows 100 % (the plain digits set stars); Esc
// closes.
class TFView : public QDialog {
    Q_OBJECT
public:
    explicit TFView(QWidget* parent = nullptr);
    ~TFView() override;

    void setHost(ViewerHost host) { m_host = std::move(host); }
    // The viewer's file: the image it was opened for, for its whole life.
    void setFile(const QString& path);
    QString file() const;
    pelmora::ViewerSession& session() { return m_session; }

    // Loads the viewer's file, waiting while the application keeps painting. A failure is
    // reported in a message box; the view then shows no picture. Answers the load's outcome.
    bool loadBlocking();
    // Shows the rows of the EXIF list for the loaded record.
    void fillExifList();
    // Sets the white-balance boxes, the brightness and the record from a picture's RAW
    // settings, as the opener does before the first load.
    void applyRawSettings(const pelmora::RawSettings& settings);
    // Shows another picture: its own RAW settings, then the picture and its EXIF rows. A
    // settings file that cannot be read keeps the present picture. Nothing while busy.
    void stepTo(const QString& path);
    // Moves through the opener's pictures: by `delta` from the present one, or to the first
    // (`toEnd` < 0) or the last (`toEnd` > 0).
    void step(int delta, int toEnd = 0);
    // Zooms in (`steps` > 0) or out about a point of the picture's viewport, ending the fit.
    void zoomBy(double steps, const QPointF& anchor);
    // The radio box of a white-balance choice, and the choice of the checked box (if any).
    QRadioButton* whiteBalanceBox(pelmora::RawWhiteBalance choice) const;
    std::optional<pelmora::RawWhiteBalance> checkedWhiteBalance() const;
    bool isBusy() const { return m_busy; }
    // The size the viewer opens at when the screen leaves `room` for it: the designed
    // 1050 x 531, taller when its option panel needs it so that every control shows, never
    // larger than the room.
    QSize openingSize(const QSize& room) const;

    ViewerImageView* ImageView1 = nullptr;
    // "View Option"
    QCheckBox* ckAutofit = nullptr;
    QLabel* Label3 = nullptr;
    QSlider* ImageZoom = nullptr;
    QPushButton* bt_Size = nullptr;
    QComboBox* ColorCombo = nullptr;
    QPushButton* bt_RotateLeft = nullptr;
    QPushButton* spSkinSpeedButton8 = nullptr;
    QPushButton* bt_Undo = nullptr;
    QPushButton* spSkinSpeedButton1 = nullptr;
    QPushButton* bt_Gray = nullptr;
    QLabel* Label1 = nullptr;
    QSlider* bar_sharpen = nullptr;
    QPushButton* spSkinButton1 = nullptr;
    QLabel* Label2 = nullptr;
    QSlider* bar_Contrast = nullptr;
    QPushButton* spSkinButton2 = nullptr;
    QLabel* Label6 = nullptr;
    QSlider* bar_Tint = nullptr;
    QPushButton* spSkinButton5 = nullptr;
    QLabel* Label7 = nullptr;
    QDoubleSpinBox* in_Gamma = nullptr;
    QPushButton* spSkinButton6 = nullptr;
    // "Save as... Option"
    QRadioButton* ckRadioBox = nullptr;
    QRadioButton* spSkinCheckRadioBox2 = nullptr;
    QCheckBox* RbExif = nullptr;
    QProgressBar* spSkinGauge1 = nullptr;
    QPushButton* BtSave = nullptr;
    QFileDialog* SaveDialog = nullptr;
    // "RAW Option & Save"
    QRadioButton* raw_wb1 = nullptr;
    QRadioButton* raw_wb2 = nullptr;
    QRadioButton* raw_wb3 = nullptr;
    QLabel* Label5 = nullptr;
    QDoubleSpinBox* Ne_bright = nullptr;
    RawDevelopmentBox* RawDevelopment = nullptr;
    QPushButton* spSkinButton3 = nullptr;
    QPushButton* spSkinButton4 = nullptr;
    // "EXIF info"
    QTreeWidget* ListView1 = nullptr;

signals:
    // A piece of long work has ended and the controls are back.
    void idle();

public slots:
    void ImageView1Progress(int percent);
    void ckAutofitClick();
    void ImageZoomChange();
    void ImageView1ViewChange();
    void Size100();
    void ColorComboChange();
    void bt_RotateLeftclick();
    void spSkinSpeedButton4Click();
    void bt_UndoClick();
    void spSkinSpeedButton1Click();
    void bt_GrayClick();
    void bar_sharpenChange();
    void spSkinButton1Click();
    void bar_ContrastChange();
    void spSkinButton2Click();
    void bar_TintChange();
    void spSkinButton5Click();
    void spSkinButton6Click();
    void BtSaveClick();
    void spSkinButton3Click();
    void RAW_Save();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Work = std::function<void(pelmora::ViewerSession&)>;

    QWidget* buildViewOption();
    QWidget* buildSaveOption();
    QWidget* buildRawOption();
    QScrollArea* buildRightOptions();
    QWidget* buildExifInfo();
    void connectHandlers();
    void fitToScreen();
    bool stepKey(const QKeyEvent& event);
    bool zoomKey(const QKeyEvent& event);
    // Runs `work` on a worker thread with the controls disabled; then shows the picture,
    // reports a failure in a message box and runs `after` (on success only).
    void runBusy(Work work, std::function<void()> after = {});
    void finishBusy();
    void setBusy(bool busy);
    void showPicture();
    // Marks a picture that is the camera's preview rather than the RAW data, and disables the
    // RAW panel, whose development cannot work on it.
    void showSource();
    bool confirmSaveFromPreview();
    void SaveAs(pelmora::ViewerSaveFormat format);
    std::optional<std::filesystem::path> askSavePath(pelmora::ViewerSaveFormat format);
    void SaveAsJpg();
    void SaveAsTiff();

    pelmora::ViewerSession m_session;
    QFutureWatcher<QString> m_watcher;
    std::function<void()> m_after;
    ViewerHost m_host;
    bool m_busy = false;
    QList<QWidget*> m_panels;
    QLabel* m_previewMark = nullptr;
};
