// The EXIF information panel: preview, size, depth and name of the grid's current image and
// the list of its most useful EXIF fields.
#include "app/main_window.h"

#include "app/exif_list.h"
#include "app/picture_histogram.h"
#include "app/platform_thumbnail_provider.h"
#include "app/thumbnail_grid.h"
#include "convert/exif_panel_rows.h"
#include "imaging/image_io.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Twice the preview's size, so that it stays sharp on high-density screens.
constexpr int kPreviewSide = 130;

const char* const kLoadName = "ExifPanelLoad";

struct ExifPanelLoad {
    QImage preview;
    PictureHistogram histogram;
    std::vector<pelmora::ExifPanelRow> rows;
    // The full image's size and depth as the file's header gives them.
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

// Off the window's thread: the embedded thumbnail for the preview, then the metadata alone. A
// file that cannot be read gives a blank preview and the rows of an emptied record.
ExifPanelLoad loadExifPanel(const QString& path)
{
    ExifPanelLoad load;
    load.preview = PlatformThumbnailProvider().make(path, kPreviewSide).image;
    load.histogram = PictureHistogram::of(load.preview);
    pelmora::TImageIO io;
    io.Params().SetGetThumbnail(true);
    io.ParamsFromFile(QFile::encodeName(path).toStdString());
    load.rows = pelmora::exifPanelRows(io.Params());
    load.width = io.Params().WIDTH;
    load.height = io.Params().HEIGHT;
    load.bitsPerPixel = io.Params().BITSPERSAMPLE * io.Params().SAMPLESPERPIXEL;
    return load;
}

// The preview's histogram across the panel; nothing for a picture that could not be made.
void showHistogram(QLabel& label, const PictureHistogram& histogram)
{
    if (histogram.isEmpty() || label.contentsRect().isEmpty()) {
        label.clear();
        return;
    }
    QPixmap pixmap(label.contentsRect().size());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintHistogram(painter, pixmap.rect(), histogram);
    painter.end();
    label.setPixmap(pixmap);
}

void showSizeLabels(QLabel& pixel, QLabel& bit, int width, int height, int bitsPerPixel)
{
    pixel.setText(QStringLiteral("Pixel : %1 x %2").arg(width).arg(height));
    bit.setText(
        QCoreApplication::translate("TFmain", "Bit-Depht : %1-Bit color").arg(bitsPerPixel));
}

} // namespace

void TFmain::ImageMView1Click()
{
    // A load still under way belongs to an earlier click: its result is dropped with its watcher.
    using Watcher = QFutureWatcher<ExifPanelLoad>;
    for (Watcher* earlier : ListView1->findChildren<Watcher*>(QString::fromLatin1(kLoadName)))
        delete earlier;
    ImageView1->setPixmap(QPixmap());
    ExifHistogram->clear();

    const int index = ImageMView1->CurrentImage();
    showSizeLabels(*Label_Pixel, *Label_Bit, ImageMView1->ImageOriginalWidth(index),
        ImageMView1->ImageOriginalHeight(index), ImageMView1->ImageBitCount(index));
    const QString path = ImageMView1->GetImageFileName(index);
    Label_File->setText(QStringLiteral("File : ") + QFileInfo(path).fileName());
    if (index < 0) {
        // No current image: nothing is loaded, and no rows of an earlier image stay behind.
        ListView1->clear();
        return;
    }

    auto* watcher = new Watcher(ListView1);
    watcher->setObjectName(QString::fromLatin1(kLoadName));
    const bool gridKnowsSize = ImageMView1->ImageOriginalWidth(index) > 0;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, gridKnowsSize] {
        const ExifPanelLoad load = watcher->result();
        watcher->deleteLater();
        watcher->setObjectName(QString());
        // Until its thumbnail is made the grid knows no size; the header read has one.
        if (!gridKnowsSize)
            showSizeLabels(*Label_Pixel, *Label_Bit, load.width, load.height, load.bitsPerPixel);
        showHistogram(*ExifHistogram, load.histogram);
        if (!load.preview.isNull()) {
            ImageView1->setPixmap(QPixmap::fromImage(load.preview.scaled(
                ImageView1->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
        showExifRows(*ListView1, load.rows);
    });
    watcher->setFuture(QtConcurrent::run(loadExifPanel, path));
}
