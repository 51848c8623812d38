// The main window's viewer command: opens the viewer on the grid's current image, and lets it
// step through the grid's pictures.
#include "app/main_window.h"

#include "app/thumbnail_grid.h"
#include "app/thumbnail_model.h"
#include "app/tiff_depth_box.h"
#include "app/user_asker.h"
#include "app/viewer_image_view.h"
#include "app/viewer_window.h"
#include "convert/output_depth.h"
#include "convert/raw_settings_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include <cmath>

namespace {

// Restores the normal cursor however the opener leaves.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { restore(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    void restore()
    {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
        m_active = false;
    }

private:
    bool m_active = true;
};

} // namespace

ViewerHost TFmain::viewerHost()
{
    auto options = [this] {
        pelmora::ViewerSaveOptions o;
        o.quality = JpgQuality->value();
        o.optimizeHuffman = OHCodes->isChecked();
        o.tiffCompressionIndex = std::max(0, TIFF_UNCOMPRESSED->currentIndex());
        o.tiffDepth = TiffDepthOf(*ck_Tiff16Bit);
        for (size_t i = 0; i < o.userFields.size(); ++i)
            o.userFields[i] = EXIF_[i]->text().toStdString();
        return o;
    };
    ViewerHost host;
    host.saveOptions = options;
    // A new file joins the grid without costing the grid its selection and place.
    host.fileSaved = [this] { refreshGridInPlace(); };
    host.pictures = [this] {
        QStringList paths;
        // What the grid shows: not the pictures its filter hides, nor the JPEG of a pair.
        for (int i = 0; i < ImageMView1->ImageCount(); ++i)
            if (!ImageMView1->isRowHidden(i))
                paths.append(ImageMView1->GetImageFileName(i));
        return paths;
    };
    // Closing the viewer leaves the grid's current image on the picture seen last, and the
    // selection the user made (which the batch converts) as it was.
    host.pictureShown = [this](const QString& path) {
        ImageMView1->MoveCurrentImage(ImageMView1->thumbnailModel()->rowOfPath(path));
        ImageMView1Click();
    };
    host.rawSettingsSaved = [this](const QString& path) {
        ThumbnailModel* model = ImageMView1->thumbnailModel();
        model->markRawSettings(model->rowOfPath(path));
    };
    return host;
}

void TFmain::N6Click()
{
    if (ImageMView1->GetMultiSelectedImagesCount() < 1) {
        UserAsker::current().showMessage(this, tr("이미지를 먼저 선택하세요!"));
        return;
    }
    TFView view(this);
    const ViewerHost host = viewerHost();
    view.setHost(host);
    addViewerDecisions(view);
    // A 16-bit TIFF output wants the picture kept at 16 bits from the load on; the options
    // cannot change while the viewer is open.
    const pelmora::ViewerSaveOptions saveOptions = host.saveOptions();
    view.session().SetSixteenBits(
        pelmora::WritesSixteenBits(saveOptions.tiffDepth, saveOptions.tiffCompressionIndex));
    const QString path = ImageMView1->GetImageFileName(ImageMView1->CurrentImage());
    view.setFile(path);
    view.session().Params().JPEG_PROGRESSIVE = true;
    view.ImageView1->setFit(true);
    view.ckAutofit->setChecked(true);
    view.ImageZoom->setEnabled(false);
    view.Label3->setText(QStringLiteral("Zoom ( Fit )"));
    view.ImageZoom->setValue(static_cast<int>(std::trunc(view.ImageView1->zoom())));

    BusyCursor cursor;
    pelmora::RawSettings settings;
    try {
        settings = pelmora::ReadRawSettings(QFile::encodeName(path).toStdString());
    } catch (const std::exception& e) {
        // A brightness that is no number: the viewer is not shown.
        cursor.restore();
        UserAsker::current().showError(QString::fromUtf8(e.what()));
        return;
    }
    view.applyRawSettings(settings);
    // No current image (a selection without a last click): nothing to load.
    if (!path.isEmpty())
        view.loadBlocking();
    cursor.restore();
    view.fillExifList();
    view.exec();
}
