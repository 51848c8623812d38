// Strip encoders against libtiff's own (and Deflate against zlib called directly) on a 24 MP
// picture: each pair codes the same rows in the same strips, and the program ends with the
// time ratios. Targets: LZW, PackBits and G4 at most 1.0 x libtiff; Deflate within 5 % of zlib.
#include "codecs/deflate_stream.h"
#include "codecs/fax_encoder.h"
#include "codecs/packbits_encoder.h"
#include "codecs/tiff_lzw_encoder.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace pelmora;

namespace {

// Two generated pictures, a colour photo and a black-and-white page, are built once and held in
// memory, and each benchmark codes one of them into memory. Our coders are called directly with a
// TIEMemoryStream, while libtiffEncode runs a whole TIFF write through the MemoryTiff callbacks.
// RatioReporter gathers CPU times as runs are reported, keyed by benchmark function name. main
// builds the pictures first, then runs the benchmarks, and prints the ratios last.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr size_t kRgbRowBytes = kWidth * 3;
constexpr size_t kBilevelRowBytes = (kWidth + 7) / 8;
constexpr int kStripBytes = 512 * 1024; // the TIFF writer's strip size for these codings

// Rounds down, so a strip holds at most kStripBytes of raw data: 524288 / 18000 gives 29 colour
// rows, 524288 / 750 gives 699 bilevel ones. The lower bound of 1 serves rows longer than a strip,
// which would otherwise give 0 and a division by zero in the callers' `% strip`.
int rowsPerStrip(size_t rowBytes)
{
    return std::max(1, static_cast<int>(kStripBytes / rowBytes));
}

// A photo-like picture: smooth colour gradients with soft shapes and sensor noise.
const std::vector<uint8_t>& photo()
{
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> data(kRgbRowBytes * kHeight);
        std::mt19937 random(42);
        std::normal_distribution<float> noise(0.0f, 2.5f);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = data.data() + static_cast<size_t>(y) * kRgbRowBytes;
            for (int x = 0; x < kWidth; ++x) {
                const float fx = static_cast<float>(x) / kWidth;
                const float fy = static_cast<float>(y) / kHeight;
                const float shade
                    = 0.5f + 0.5f * std::sin(fx * 7.0f + fy * 3.0f) * std::cos(fy * 5.0f);
                const float base[3]
                    = {60 + 150 * fx * shade, 40 + 170 * fy * shade, 90 + 120 * shade};
                for (int c = 0; c < 3; ++c) {
                    // Noise is drawn anew for each channel, so long runs of equal bytes are rare.
                    // The clamp comes before the cast because converting a float beyond the range
                    // of uint8_t is undefined.
                    const float value = base[c] + noise(random);
                    row[x * 3 + c] = static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
                }
            }
        }
        return data;
    }();
    return pixels;
}

// A scanned page: lines of text-like strokes with wobbling edges, margins and blank gaps,
// most significant bit first, 1 = black.
const std::vector<uint8_t>& page()
{
    static const std::vector<uint8_t> bits = [] {
        std::vector<uint8_t> data(kBilevelRowBytes * kHeight, 0);
        std::mt19937 random(7);
        std::vector<std::pair<int, int>> strokes;
        for (int y = 0; y < kHeight; ++y) {
            const int line = y % 70;
            // New strokes are drawn even in the margins, before the row is skipped below. Row 300,
            // the first one painted, is row 20 of the text line begun at row 280, and would have
            // no strokes if the margin test came first.
            if (line == 0) {
                strokes.clear();
                for (int x = 400 + static_cast<int>(random() % 60); x < kWidth - 400;
                     x += 8 + static_cast<int>(random() % 40))
                    strokes.emplace_back(x, 3 + static_cast<int>(random() % 10));
            }
            if (line >= 45 || y < 300 || y > kHeight - 300)
                continue;
            uint8_t* row = data.data() + static_cast<size_t>(y) * kBilevelRowBytes;
            // The references change the stored stroke, so its drift of at most one pixel carries
            // on from row to row. Neighbouring rows differ only slightly, which is what
            // two-dimensional fax codes gain from. A stroke starts at 400 or more and moves in at
            // most 45 rows, so x stays at 355 or above and p never goes negative.
            for (auto& [x, length] : strokes) {
                x += static_cast<int>(random() % 3) - 1;
                length = std::clamp(length + static_cast<int>(random() % 3) - 1, 2, 14);
                for (int p = x; p < std::min(kWidth, x + length); ++p)
                    row[p / 8] |= static_cast<uint8_t>(0x80 >> (p % 8));
            }
        }
        return data;
    }();
    return bits;
}

// libtiff writing into memory, so that both sides pay the same for their output.
struct MemoryTiff {
    std::vector<uint8_t> data;
    toff_t position = 0;

    static tsize_t read(thandle_t, tdata_t, tsize_t) { return 0; }
    // Existing bytes are overwritten in place, and the vector grows only when a write ends past
    // it. libtiff needs both: it appends strips, then goes back to fill in the directory offset in
    // the header.
    static tsize_t write(thandle_t handle, tdata_t buffer, tsize_t size)
    {
        auto* self = static_cast<MemoryTiff*>(handle);
        const size_t end = self->position + static_cast<size_t>(size);
        if (end > self->data.size())
            self->data.resize(end);
        std::memcpy(self->data.data() + self->position, buffer, static_cast<size_t>(size));
        self->position = end;
        return size;
    }
    static toff_t seek(thandle_t handle, toff_t offset, int whence)
    {
        auto* self = static_cast<MemoryTiff*>(handle);
        const toff_t base = whence == SEEK_SET ? 0
            : whence == SEEK_CUR               ? self->position
                                               : self->data.size();
        self->position = base + offset;
        return self->position;
    }
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t handle) { return static_cast<MemoryTiff*>(handle)->data.size(); }
    static int map(thandle_t, tdata_t*, toff_t*) { return 0; }
    static void unmap(thandle_t, tdata_t, toff_t) { }
};

// Codes the image with libtiff's encoder for `compression`; answers the file size.
size_t libtiffEncode(const std::vector<uint8_t>& image, int samples, int bits, uint16_t compression,
    uint32_t group3Options = 0)
{
    MemoryTiff memory;
    memory.data.reserve(image.size() + image.size() / 4);
    TIFF* tiff = TIFFClientOpen("bench", "w", &memory, MemoryTiff::read, MemoryTiff::write,
        MemoryTiff::seek, MemoryTiff::close, MemoryTiff::size, MemoryTiff::map, MemoryTiff::unmap);
    const size_t rowBytes = (static_cast<size_t>(kWidth) * samples * bits + 7) / 8;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(
        tiff, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
    // The compression must be set before the Group 3 options, because libtiff knows that tag only
    // once the fax codec is chosen.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, group3Options);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip(rowBytes));
    for (int y = 0; y < kHeight; ++y)
        TIFFWriteScanline(
            tiff, const_cast<uint8_t*>(image.data() + y * rowBytes), static_cast<uint32_t>(y), 0);
    // Closing flushes the last strip and writes the directory, so the size is read only
    // afterwards. It includes the TIFF header and directory, which the byte counts of our encoders
    // lack.
    TIFFClose(tiff);
    return memory.data.size();
}

// Output growth costs the same on both sides: room for it is made before the clock runs.
void reserve(TIEMemoryStream& out, size_t bytes)
{
    out.buffer().reserve(bytes);
}

void BM_LzwOurs(benchmark::State& state)
{
    const auto& image = photo();
    const int strip = rowsPerStrip(kRgbRowBytes);
    for (auto _ : state) {
        TIEMemoryStream out;
        reserve(out, image.size());
        void* lzw = nullptr;
        for (int y = 0; y < kHeight; ++y) {
            TIFFLZWCompress(
                image.data() + y * kRgbRowBytes, static_cast<int>(kRgbRowBytes), &out, &lzw);
            // The call without a row falls at strip ends: after rows 29, 58 and so on, and after
            // row 4000. The second test is needed because 4000 is no multiple of 29; the last
            // strip has 27 rows.
            if ((y + 1) % strip == 0 || y + 1 == kHeight)
                TIFFLZWCompress(nullptr, 0, &out, &lzw);
        }
        state.counters["bytes"] = static_cast<double>(out.size());
    }
}

void BM_LzwLibtiff(benchmark::State& state)
{
    for (auto _ : state)
        state.counters["bytes"]
            = static_cast<double>(libtiffEncode(photo(), 3, 8, COMPRESSION_LZW));
}

void BM_PackBitsOurs(benchmark::State& state)
{
    const auto& image = photo();
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    for (auto _ : state) {
        TIEMemoryStream out;
        // PackBits adds one byte per 128 that do not repeat: 141 at worst for an 18000-byte row,
        // 564000 for the picture. The extra 1/64 makes room for 1125000.
        reserve(out, image.size() + image.size() / 64);
        for (int y = 0; y < kHeight; ++y)
            packBitsEncodeRow(
                image.data() + y * kRgbRowBytes, static_cast<int>(kRgbRowBytes), out, progress);
        state.counters["bytes"] = static_cast<double>(out.size());
    }
}

void BM_PackBitsLibtiff(benchmark::State& state)
{
    for (auto _ : state)
        state.counters["bytes"]
            = static_cast<double>(libtiffEncode(photo(), 3, 8, COMPRESSION_PACKBITS));
}

void BM_DeflateOurs(benchmark::State& state)
{
    const auto& image = photo();
    for (auto _ : state) {
        TIEMemoryStream out;
        reserve(out, image.size());
        {
            // The inner block destroys the stream before out.size() is read, so that any output
            // written on destruction is counted too.
            TZCompressionStream stream(out, TZCompressionLevel::zcDefault);
            for (int y = 0; y < kHeight; ++y)
                stream.Write(image.data() + y * kRgbRowBytes, kRgbRowBytes);
        }
        state.counters["bytes"] = static_cast<double>(out.size());
    }
}

// zlib on the whole picture at once, with the same parameters and 64 KB output blocks.
void BM_DeflateZlib(benchmark::State& state)
{
    const auto& image = photo();
    std::vector<Bytef> block(65536);
    for (auto _ : state) {
        TIEMemoryStream out;
        reserve(out, image.size());
        z_stream z {};
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        z.next_in = const_cast<Bytef*>(image.data());
        z.avail_in = static_cast<uInt>(image.size());
        int result = Z_OK;
        while (result != Z_STREAM_END) {
            z.next_out = block.data();
            z.avail_out = static_cast<uInt>(block.size());
            // With Z_FINISH, deflate stops whenever the block is full and must be called again
            // with fresh output space until it answers Z_STREAM_END. It advances next_in and
            // avail_in itself, so only the output fields are reset. What is left in avail_out
            // tells how much of the block was filled.
            result = deflate(&z, Z_FINISH);
            out.Write(block.data(), block.size() - z.avail_out);
        }
        deflateEnd(&z);
        state.counters["bytes"] = static_cast<double>(out.size());
    }
}

using FaxLine = void (*)(const uint8_t*, int, TIEStream&, int, TProgressRec&, CCITTStripState&);

void faxOurs(benchmark::State& state, FaxLine line)
{
    const auto& image = page();
    const int strip = rowsPerStrip(kBilevelRowBytes);
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    for (auto _ : state) {
        TIEMemoryStream out;
        reserve(out, image.size());
        // Two-dimensional codes describe a row by the one above it, so the same state object goes
        // into all calls of an iteration, and the next iteration starts with a new one.
        CCITTStripState faxState;
        for (int y = 0; y < kHeight; ++y) {
            line(image.data() + y * kBilevelRowBytes, kWidth, out, 1, progress, faxState);
            // Strips end after rows 699, 1398, 2097, 2796, 3495 and 4000; the last one is shorter,
            // with 505 rows.
            if ((y + 1) % strip == 0 || y + 1 == kHeight)
                line(nullptr, kWidth, out, 1, progress, faxState);
        }
        state.counters["bytes"] = static_cast<double>(out.size());
    }
}

void BM_G4Ours(benchmark::State& state)
{
    faxOurs(state, CCITTHuffmanPutLineG4);
}
void BM_G4Libtiff(benchmark::State& state)
{
    for (auto _ : state)
        state.counters["bytes"]
            = static_cast<double>(libtiffEncode(page(), 1, 1, COMPRESSION_CCITTFAX4));
}
void BM_G32DOurs(benchmark::State& state)
{
    faxOurs(state, CCITTHuffmanPutLineG32D);
}
void BM_G32DLibtiff(benchmark::State& state)
{
    // Without GROUP3OPT_2DENCODING libtiff would code Group 3 rows one-dimensionally, and the pair
    // would compare different codings.
    for (auto _ : state)
        state.counters["bytes"] = static_cast<double>(
            libtiffEncode(page(), 1, 1, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING));
}

// Five repetitions of each side.
#define PAIR(ours, theirs)                                                                         \
    BENCHMARK(ours)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);                 \
    BENCHMARK(theirs)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)

// The function names become the benchmark names, and printRatios finds the times by them. A pair
// added here is timed and listed, but gets no ratio until it is also entered in targets.
PAIR(BM_LzwOurs, BM_LzwLibtiff);
PAIR(BM_PackBitsOurs, BM_PackBitsLibtiff);
PAIR(BM_DeflateOurs, BM_DeflateZlib);
PAIR(BM_G4Ours, BM_G4Libtiff);
PAIR(BM_G32DOurs, BM_G32DLibtiff);

// Keeps every repetition's time for the closing ratios, of the fastest runs and of the
// medians. They compare CPU time: every coder here runs on one thread, and on a shared machine
// wall time mostly measures the neighbours.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // With repetitions the library also reports mean, median and deviation as aggregate runs,
    // which must stay out of m_times or they would count as measurements. The adjusted time is per
    // iteration and in the benchmark's own unit, which PAIR sets to milliseconds to match the
    // table heading.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration)
                m_times[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
        }
    }

    // Has to follow RunSpecifiedBenchmarks, which fills m_times. The target is judged on the
    // fastest runs alone; the ratio of medians is printed for comparison. With a limit of 1.05,
    // 104 ms against 100 ms is met and 106 ms is MISSED.
    void printRatios()
    {
        struct Target {
            const char* name;
            const char* ours;
            const char* theirs;
            double limit; // 0: no target
        };
        const Target targets[] = {
            {"LZW vs libtiff", "BM_LzwOurs", "BM_LzwLibtiff", 1.0},
            {"PackBits vs libtiff", "BM_PackBitsOurs", "BM_PackBitsLibtiff", 1.0},
            {"Deflate vs zlib", "BM_DeflateOurs", "BM_DeflateZlib", 1.05},
            {"G4 vs libtiff", "BM_G4Ours", "BM_G4Libtiff", 1.0},
            {"G3 2D vs libtiff", "BM_G32DOurs", "BM_G32DLibtiff", 0.0},
        };
        std::printf("\n%-20s %9s %9s %7s %9s %9s %7s  %s\n", "CPU time, ms", "ours min",
            "other min", "ratio", "ours med", "other med", "ratio", "target");
        for (const Target& t : targets) {
            // Looking up a missing name inserts an empty list, for instance when a command-line
            // filter left one side out; the row is then skipped, as front() needs an entry. A map
            // never moves its elements, so the first reference survives the second lookup.
            std::vector<double>& ours = m_times[t.ours];
            std::vector<double>& theirs = m_times[t.theirs];
            if (ours.empty() || theirs.empty())
                continue;
            std::sort(ours.begin(), ours.end());
            std::sort(theirs.begin(), theirs.end());
            const double oursMedian = ours[ours.size() / 2];
            const double theirsMedian = theirs[theirs.size() / 2];
            const double ratio = ours.front() / theirs.front();
            char target[32] = "-";
            if (t.limit > 0)
                std::snprintf(target, sizeof target, "<= %.2f %s", t.limit,
                    ratio <= t.limit ? "met" : "MISSED");
            std::printf("%-20s %9.1f %9.1f %7.3f %9.1f %9.1f %7.3f  %s\n", t.name, ours.front(),
                theirs.front(), ratio, oursMedian, theirsMedian, oursMedian / theirsMedian, target);
        }
    }

private:
    std::map<std::string, std::vector<double>> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    // Repetitions of the two sides take turns in random order, so that a busy spell on a shared
    // machine does not fall on one side only; flags given on the command line still win.
    std::vector<char*> args(argv, argv + argc);
    // Goes in right after the program name, so flags from the command line are parsed later and
    // override it.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    photo(); // build the pictures before any timing
    page();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
