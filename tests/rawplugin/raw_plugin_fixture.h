#pragma once

#include "core/ie_bitmap.h"
#include "imaging/ie_file_format_registry.h"
#include "metadata/io_params_vals.h"
#include "rawplugin/ext_io_plugin_registration.h"
#include "tests/support/dng_builder.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pelmora::test {

// One load through the format registry, with what it left in the record.
struct RawLoad {
    TIEReadResult result;
    TIEBitmap bitmap;
    std::unique_ptr<TIOParamsVals> params = std::make_unique<TIOParamsVals>();
};

// Registers the plug-in built beside the test program the way the program does at start-up:
// the built-in RAW entry removed, rawlib.so from the executable's folder added.
class RawPluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static RawLoad load(const std::filesystem::path& file,
        const std::function<void(TIOParamsVals&)>& setup = {},
        TIEReadWhat what = TIEReadWhat::Image);
    std::filesystem::path writeFixture(const DngSpec& design, const std::string& name = "shot.dng");

    static TIEExtPluginRegistration s_registration;
    TempDir m_dir;
};

// Mean colour of a square of side 2 * radius + 1 around (x, y).
struct MeanColour {
    double r = 0;
    double g = 0;
    double b = 0;
};
MeanColour meanAround(const TIEBitmap& bitmap, int x, int y, int radius = 3);
double luminance(const MeanColour& c);

} // namespace pelmora::test
