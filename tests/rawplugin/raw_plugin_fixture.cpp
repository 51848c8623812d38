/*
 * Swaps the built-in RAW reader for the plug-in once per test suite, and writes, loads and samples
 * pictures for the tests. The registry is shared by the whole process, so the teardown puts the
 * built-in formats back. A load starts from fresh parameters, which the test's setup changes
 * before the read.
 */
#include "tests/rawplugin/raw_plugin_fixture.h"

#include "core/progress_rec.h"
#include "imaging/image_loader.h"

namespace pelmora::test {

TIEExtPluginRegistration RawPluginTest::s_registration;

void RawPluginTest::SetUpTestSuite()
{
    IEFileFormatsRestoreBuiltins();
    IEFileFormatRemove(ioRAW);
    s_registration = IERegisterExtIOPlugin("rawlib");
    ASSERT_TRUE(s_registration.loaded) << s_registration.message;
}

void RawPluginTest::TearDownTestSuite()
{
    IEUnregisterExtIOPlugins();
    IEFileFormatsRestoreBuiltins();
}

RawLoad RawPluginTest::load(const std::filesystem::path& file,
    const std::function<void(TIOParamsVals&)>& setup, TIEReadWhat what)
{
    RawLoad loaded;
    // Calling an empty std::function would throw, and the default setup is empty.
    if (setup)
        setup(*loaded.params);
    TProgressRec progress;
    loaded.result = IELoadFile(file.string(), loaded.bitmap, *loaded.params, progress, what);
    return loaded;
}

std::filesystem::path RawPluginTest::writeFixture(const DngSpec& design, const std::string& name)
{
    auto path = m_dir / name;
    writeDng(path, design);
    return path;
}

// The square is not cut at the edges, so callers keep (x, y) at least radius pixels inside the
// bitmap.
MeanColour meanAround(const TIEBitmap& bitmap, int x, int y, int radius)
{
    MeanColour sum;
    int n = 0;
    for (int yy = y - radius; yy <= y + radius; ++yy) {
        for (int xx = x - radius; xx <= x + radius; ++xx) {
            const TRGB c = bitmap.GetPixelRGB(xx, yy);
            sum.r += c.r;
            sum.g += c.g;
            sum.b += c.b;
            ++n;
        }
    }
    return {sum.r / n, sum.g / n, sum.b / n};
}

double luminance(const MeanColour& c)
{
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

} // namespace pelmora::test
