/*
 * Tests the registry that maps file extensions to formats: lookup of the built-in formats,
 * removal, adding plugins, their precedence, and the parsing of extension lists. The registry is
 * shared by the whole process, so the fixture restores the built-in formats around each test.
 * Plugins made by fakePlugin stand for real readers; the tests look them up but do not load
 * pictures with them. The last test runs lookups on a second thread while formats are added and
 * removed.
 */
#include "core/ie_bitmap.h"
#include "imaging/ie_file_format_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace pelmora {
namespace {

// Restoring on both sides keeps a test independent of what ran before it, and leaves no plugin or
// missing built-in format to tests of other suites in the same process.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { IEFileFormatsRestoreBuiltins(); }
    void TearDown() override { IEFileFormatsRestoreBuiltins(); }
};

TIEFileFormatInfo fakePlugin(const std::string& name, const std::string& extensions)
{
    TIEFileFormatInfo info;
    info.FullName = name;
    info.Extensions = IEParseExtensionList(extensions);
    // A minimal reader that succeeds with a single pixel. It is there so that the format has a
    // reader at all and can be found by reader lookups.
    info.ReadFunction = [](TIEStream&, TIEBitmap& b, TIOParamsVals&, TProgressRec&, TIEReadWhat) {
        b.Allocate(1, 1, TIEPixelFormat::ie24RGB);
        return TIEReadResult::success();
    };
    return info;
}

TEST_F(RegistryTest, EveryListedExtensionFindsItsFormat)
{
    const struct {
        const char* extensions;
        const char* name;
    } table[] = {
        {"TIF;TIFF;FAX;G3N;G3F;XIF", "TIFF Bitmap"},
        {"GIF", "CompuServe Bitmap"},
        {"JPG;JPEG;JPE;JIF", "JPEG Bitmap"},
        {"PCX", "PaintBrush"},
        {"BMP;DIB;RLE", "Windows Bitmap"},
        {"ICO", "Windows Icon"},
        {"CUR", "Windows Cursor"},
        {"PNG", "Portable Network Graphics"},
        {"WMF", "Windows Metafile"},
        {"EMF", "Enhanced Windows Metafile"},
        {"TGA;TARGA;VDA;ICB;VST;PIX", "Targa Bitmap"},
        {"PXM;PPM;PGM;PBM", "Portable Pixmap, GrayMap, BitMap"},
        {"WBMP", "Wireless Bitmap"},
        {"JP2", "JPEG2000"},
        {"J2K;JPC;J2C", "JPEG2000 Code Stream"},
        {"DCX", "Multipage PCX"},
        {"PSD", "Photoshop PSD"},
        {"IEV", "Vectorial objects"},
        {"LYR", "Layers"},
        {"ALL", "Layers and objects"},
        {"CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2", "Camera RAW"},
    };
    for (const auto& row : table) {
        for (const std::string& ext : IEParseExtensionList(row.extensions)) {
            // Both path styles are tried for each extension, as the lookup takes whole file names
            // and has to cope with either separator.
            for (const std::string& name : {"C:\\pics\\x." + ext, "/p/y." + ext}) {
                const TIEFileFormatPtr f = IEFileFormatReaderFor(name);
                ASSERT_NE(f, nullptr) << name;
                EXPECT_EQ(f->FullName, row.name) << name;
            }
            std::string lower = ext;
            // tolower is undefined for negative values, which a plain char may have, hence the
            // cast to unsigned char.
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_TRUE(IEIsKnownReadableFile("shot." + lower)) << lower;
            EXPECT_NE(IEFileFormatFromExtension("." + lower), nullptr) << lower;
        }
    }
    // The list is given back joined by semicolons, in its registered order.
    EXPECT_EQ(IEFileFormatFromType(ioRAW)->ExtensionList(),
        "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2");
}

TEST_F(RegistryTest, WriteOnlyAndUnknownNamesAreNotReadable)
{
    // Only the part after the last dot counts, so "a.jpg.bak" is no JPEG, and the dot in
    // "dir.jpg/file" belongs to the directory.
    for (const char* name :
        {"a.pdf", "a.PS", "a.eps", "a.txt", "a.jpg.bak", "noextension", "dir.jpg/file", ""})
        EXPECT_FALSE(IEIsKnownReadableFile(name)) << name;
    // PDF is registered without a reader: finding the format by extension works, while asking
    // whether the file can be read does not. The assertion guards the dereference that follows.
    ASSERT_NE(IEFileFormatFromExtension("pdf"), nullptr);
    EXPECT_FALSE(IEFileFormatFromExtension("pdf")->HasReader());
}

TEST_F(RegistryTest, RemovingTheBuiltInRawReaderAndAddingPlugins)
{
    EXPECT_TRUE(IEFileFormatRemove(ioRAW));
    EXPECT_FALSE(IEFileFormatRemove(ioRAW));
    EXPECT_FALSE(IEIsKnownReadableFile("IMG_0001.CR2"));
    EXPECT_TRUE(IEIsKnownReadableFile("IMG_0001.JPG"));

    // The built-in RAW format was removed above, so these extensions are free for the plugins. The
    // second list also mixes case, blanks and a leading dot.
    const int first = IEAddExtIOPlugin(fakePlugin("Canon RAW", "CR2;CRW"));
    const int second = IEAddExtIOPlugin(fakePlugin("Nikon RAW", "nef; .NRW"));
    EXPECT_EQ(first, kIEPluginFileTypeBase);
    EXPECT_EQ(second, kIEPluginFileTypeBase + 1);
    // The refused plugin gets type 0 and its extension is not registered either, which the next
    // line confirms.
    EXPECT_EQ(IEAddExtIOPlugin(fakePlugin("Canon RAW", "XYZ")), 0) << "a known name is ignored";
    EXPECT_FALSE(IEIsKnownReadableFile("a.xyz"));

    const TIEFileFormatPtr cr2 = IEFileFormatReaderFor("d:\\Photos\\IMG_0001.cr2");
    ASSERT_NE(cr2, nullptr);
    EXPECT_EQ(cr2->FileType, first);
    EXPECT_TRUE(cr2->IsPlugin);
    EXPECT_EQ(IEFileFormatReaderFor("x.nrw")->FileType, second);

    // A format removed while someone holds it stays usable for that holder.
    EXPECT_TRUE(IEFileFormatRemove(first));
    // The built-in RAW format is gone too, so nothing is left to claim CR2 once the plugin is
    // removed.
    EXPECT_FALSE(IEIsKnownReadableFile("a.CR2"));
    EXPECT_EQ(cr2->FullName, "Canon RAW");
}

TEST_F(RegistryTest, PluginClaimsWinOverBuiltIns)
{
    // Here the built-in RAW format stays registered. The plugin takes over just the two extensions
    // it names, and CRW still goes to the built-in one.
    const int type = IEAddExtIOPlugin(fakePlugin("Any RAW", "NEF;ORF"));
    EXPECT_EQ(IEFileFormatReaderFor("a.nef")->FileType, type);
    EXPECT_EQ(IEFileFormatReaderFor("a.crw")->FileType, ioRAW);
}

TEST_F(RegistryTest, ParsesExtensionLists)
{
    // Blanks and leading dots are stripped, letters become upper case and empty entries are
    // dropped.
    EXPECT_EQ(IEParseExtensionList(" crw; .Cr2;;NEF ;"),
        (std::vector<std::string> {"CRW", "CR2", "NEF"}));
    EXPECT_EQ(IEExtractExtension("C:\\a.b\\file"), "");
    EXPECT_EQ(IEExtractExtension("/x/y.tar.Gz"), "GZ");
}

TEST_F(RegistryTest, LookupsStayConsistentWhileFormatsComeAndGo)
{
    std::atomic<bool> stop {false};
    std::atomic<int> misses {0};
    std::thread reader([&] {
        // JPG is never removed below, so a null result there means a lookup saw a half-changed
        // registry. QQQ comes and goes, so its result is ignored. The thread only counts misses;
        // the expectation is left to the main thread.
        while (!stop) {
            if (IEFileFormatReaderFor("a.jpg") == nullptr)
                ++misses;
            (void)IEFileFormatReaderFor("a.qqq");
            (void)IEFileFormatList();
        }
    });
    for (int i = 0; i < 200; ++i) {
        const int type = IEAddExtIOPlugin(fakePlugin("Plug " + std::to_string(i), "QQQ"));
        EXPECT_TRUE(IEFileFormatRemove(type));
    }
    // The flag has to be set before join, or the reader would loop for ever. The count is read
    // once the thread has ended.
    stop = true;
    reader.join();
    EXPECT_EQ(misses, 0);
}

} // namespace
} // namespace pelmora
