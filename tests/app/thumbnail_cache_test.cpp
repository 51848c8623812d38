// The desktop's shared thumbnail cache: names by the MD5 of the file URI (the standard's own
// example), the size folders, the Thumb::URI and Thumb::MTime chunks, permissions, reuse, and
// a thumbnail made again when the file changed or a larger one is wanted.
#include "tests/app/gui_test_support.h"

#include "app/freedesktop_thumbnail_cache.h"
#include "app/thumbnail_grid.h"
#include "app/thumbnail_model.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

#include <atomic>

using namespace pelmora::test;

namespace {

namespace fs = std::filesystem;

// Makes a flat thumbnail and counts how often it was asked.
class CountingMaker : public ThumbnailProvider {
public:
    bool isListed(const QString&) const override { return true; }
    GridThumbnail make(const QString&, int maxSide) const override
    {
        ++made;
        GridThumbnail result;
        result.image = QImage(maxSide, maxSide * 2 / 3, QImage::Format_RGB32);
        result.image.fill(QColor(30, 120, 200));
        return result;
    }
    mutable std::atomic<int> made {0};
};

QString qt(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

TEST(ThumbnailCache, NamesAndFoldersAreTheStandards)
{
    FreedesktopThumbnailCache cache(std::make_shared<CountingMaker>(), QStringLiteral("/c"));
    EXPECT_EQ(FreedesktopThumbnailCache::uriOf(QStringLiteral("/home/jens/photos/me.png")),
        QStringLiteral("file:///home/jens/photos/me.png"));
    EXPECT_EQ(cache.cachePath(QStringLiteral("/home/jens/photos/me.png"), 128),
        QStringLiteral("/c/normal/c6ee772d9e49320e97ec29a7eb5b1697.png"));
    EXPECT_EQ(FreedesktopThumbnailCache::uriOf(QStringLiteral("/tmp/a b/사진 #1.jpg")),
        QStringLiteral("file:///tmp/a%20b/%EC%82%AC%EC%A7%84%20%231.jpg"));
    const struct {
        int side;
        const char* folder;
    } cases[] = {{100, "/c/normal/"}, {150, "/c/large/"}, {256, "/c/large/"}, {400, "/c/x-large/"},
        {1024, "/c/xx-large/"}};
    for (const auto& c : cases)
        EXPECT_TRUE(cache.cachePath(QStringLiteral("/p.jpg"), c.side).startsWith(c.folder))
            << c.side;
    EXPECT_TRUE(cache.cachePath(QStringLiteral("/p.jpg"), 1025).isEmpty());
}

TEST(ThumbnailCache, ReusesWhatItMadeUntilTheFileChanges)
{
    TempDir dir;
    writeJpeg(dir / "shot.jpg", 64, 48, QColor(10, 20, 30));
    const QString picture = qt(dir / "shot.jpg");
    auto maker = std::make_shared<CountingMaker>();
    FreedesktopThumbnailCache cache(maker, qt(dir / "thumbnails"));

    ASSERT_FALSE(cache.make(picture, 150).image.isNull());
    EXPECT_EQ(maker->made, 1);
    const QString file = cache.cachePath(picture, 150);
    const QImage stored = QImageReader(file, "png").read();
    ASSERT_FALSE(stored.isNull()) << file.toStdString();
    EXPECT_EQ(stored.text(QStringLiteral("Thumb::URI")), FreedesktopThumbnailCache::uriOf(picture));
    EXPECT_EQ(stored.text(QStringLiteral("Thumb::MTime")),
        QString::number(QFileInfo(picture).lastModified().toSecsSinceEpoch()));
    if (haveProgram("identify")) {
        // ImageMagick reads the PNG's text chunks as a file manager's thumbnailer would.
        EXPECT_EQ(runCommand("identify -format '%[Thumb::URI]|%[Thumb::MTime]' "
                      + shellQuote(file.toStdString())),
            (FreedesktopThumbnailCache::uriOf(picture) + QLatin1Char('|')
                + QString::number(QFileInfo(picture).lastModified().toSecsSinceEpoch()))
                .toStdString());
    }
    EXPECT_EQ(QFile::permissions(file) & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(QFile::permissions(qt(dir / "thumbnails")) & 0x0777,
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);

    // A second visit, even for a smaller grid, reads the cache.
    EXPECT_EQ(cache.make(picture, 150).image.size(), QSize(150, 100));
    EXPECT_EQ(cache.make(picture, 140).image.size(), QSize(140, 93));
    EXPECT_EQ(maker->made, 1);
    // A larger one is made, not blown up.
    EXPECT_EQ(cache.make(picture, 200).image.size(), QSize(200, 133));
    EXPECT_EQ(maker->made, 2);
    // The file changed: made again.
    QFile touched(picture);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    touched.setFileTime(
        QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    touched.close();
    cache.make(picture, 200);
    EXPECT_EQ(maker->made, 3);
    cache.make(picture, 200);
    EXPECT_EQ(maker->made, 3);
}

TEST(ThumbnailCache, ACacheThatCannotBeWrittenCostsOnlyTheReuse)
{
    TempDir dir;
    writeJpeg(dir / "shot.jpg", 64, 48, QColor(10, 20, 30));
    writeText(dir / "thumbnails", "a file where the folder should be");
    auto maker = std::make_shared<CountingMaker>();
    FreedesktopThumbnailCache cache(maker, qt(dir / "thumbnails"));
    EXPECT_FALSE(cache.make(qt(dir / "shot.jpg"), 128).image.isNull());
    EXPECT_FALSE(cache.make(qt(dir / "shot.jpg"), 128).image.isNull());
    EXPECT_EQ(maker->made, 2);
}

// The window's own grid fills the cache under XDG_CACHE_HOME, where a file manager finds it.
TEST(ThumbnailCache, TheGridFillsTheDesktopsCache)
{
    MainWindowFixture f;
    const fs::path photos = f.dir / "photos";
    fs::create_directories(photos);
    for (const char* name : {"a.jpg", "b.jpg"})
        writeJpeg(photos / name, 400, 300, QColor(200, 100, 50));
    f.open();
    f.refreshFrom(photos);
    f.showAndLoad();
    const QString root = qt(f.dir / "xdg-cache" / "thumbnails");
    EXPECT_EQ(FreedesktopThumbnailCache::defaultRoot(), root);
    FreedesktopThumbnailCache cache(std::make_shared<CountingMaker>(), root);
    const int side = std::max(f.window().ImageMView1->thumbnailModel()->maxSide(), 1);
    for (const char* name : {"a.jpg", "b.jpg"})
        EXPECT_TRUE(QFile::exists(cache.cachePath(qt(photos / name), side))) << name;
}

} // namespace
