#include "codecs/jpeg_parallel_compress.h"

#include "codecs/jpeg_coefficients.h"
#include "codecs/jpeg_scan_coder.h"
#include "core/parallel_tasks.h"

#include <algorithm>
#include <cstring>
#include <jerror.h>
#include <jpegint.h>
#include <numeric>
#include <optional>
#include <type_traits>

// The library's optimal-table builder (exported, declared in a header it does not install).
extern "C" void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* htbl, long freq[]);

namespace pelmora {

namespace {

// One scan of the script: what it codes, the tables it was coded with, and its bytes.
struct CodedScan {
    JpegScanLayout layout;
    // Indexed by table number; an empty slot means the scan brings no table of its own under that
    // number.
    std::array<std::optional<JHUFF_TBL>, kJpegHuffTables> dcTables;
    std::array<std::optional<JHUFF_TBL>, kJpegHuffTables> acTables;
    JpegScanBytes bytes;
    // An estimate of the work, used only to order the tasks.
    size_t cost = 0;
};

JpegScanLayout layoutOf(const jpeg_compress_struct& cinfo, const int* components, int count)
{
    JpegScanLayout layout;
    layout.componentCount = count;
    for (int i = 0; i < count; ++i) {
        const jpeg_component_info& comp = cinfo.comp_info[components[i]];
        layout.components[static_cast<size_t>(i)] = components[i];
        layout.dcTable[static_cast<size_t>(i)] = comp.dc_tbl_no;
        layout.acTable[static_cast<size_t>(i)] = comp.ac_tbl_no;
    }
    // The library sets this flag when it examines the script, so the layout has to be taken after
    // jpeg_write_coefficients.
    layout.progressive = cinfo.progressive_mode != FALSE;
    return layout;
}

// The script as the library runs it: its scan list, or one sequential scan of every component.
std::vector<CodedScan> scriptOf(const jpeg_compress_struct& cinfo, const JpegCoefficients& c)
{
    std::vector<CodedScan> scans;
    if (cinfo.scan_info != nullptr) {
        for (int s = 0; s < cinfo.num_scans; ++s) {
            const jpeg_scan_info& info = cinfo.scan_info[s];
            CodedScan scan;
            scan.layout = layoutOf(cinfo, info.component_index, info.comps_in_scan);
            scan.layout.Ss = info.Ss;
            scan.layout.Se = info.Se;
            scan.layout.Ah = info.Ah;
            scan.layout.Al = info.Al;
            scans.push_back(std::move(scan));
        }
    } else {
        std::array<int, MAX_COMPONENTS> all {};
        std::iota(all.begin(), all.end(), 0);
        CodedScan scan;
        scan.layout = layoutOf(cinfo, all.data(), cinfo.num_components);
        scans.push_back(std::move(scan));
    }
    // Blocks times coefficients per block: 4800 blocks coded for coefficients 1 to 5 cost 24,000,
    // while a DC scan over 7200 blocks costs 7200.
    for (CodedScan& scan : scans) {
        size_t blocks = 0;
        for (int i = 0; i < scan.layout.componentCount; ++i) {
            const auto& plane = c.planes[static_cast<size_t>(scan.layout.components[i])];
            blocks += static_cast<size_t>(plane.blocksWide()) * plane.blocksHigh();
        }
        scan.cost = blocks * static_cast<size_t>(scan.layout.Se - scan.layout.Ss + 1);
    }
    return scans;
}

bool needsTables(const JpegScanLayout& layout, bool optimize)
{
    // A DC refinement codes bare bits.
    return optimize && !(layout.progressive && layout.isDcBand() && layout.Ah != 0);
}

// The optimal tables of the scan, built by the library's own builder from our counts, once per
// table number, as the library does after its statistics pass.
void buildOptimalTables(j_compress_ptr cinfo, const JpegSymbolCounts& counts, CodedScan& scan)
{
    const JpegScanLayout& layout = scan.layout;
    // A progressive scan codes either DC or AC coefficients, a sequential one both.
    const bool dcCodes = !layout.progressive || layout.isDcBand();
    const bool acCodes = !layout.progressive || !layout.isDcBand();
    auto build = [&](const std::array<long, 257>& freq, std::optional<JHUFF_TBL>& slot) {
        // Components often share a table number, as the two chroma components usually do; the
        // second one finds the slot filled.
        if (slot)
            return;
        std::array<long, 257> work = freq; // the builder overwrites its input
        slot.emplace();
        std::memset(&*slot, 0, sizeof(JHUFF_TBL));
        jpeg_gen_optimal_table(cinfo, &*slot, work.data());
    };
    for (int i = 0; i < layout.componentCount; ++i) {
        const auto dc = static_cast<size_t>(layout.dcTable[static_cast<size_t>(i)]);
        const auto ac = static_cast<size_t>(layout.acTable[static_cast<size_t>(i)]);
        if (dcCodes)
            build(counts.dc[dc], scan.dcTables[dc]);
        if (acCodes)
            build(counts.ac[ac], scan.acTables[ac]);
    }
}

JpegHuffmanCodes codesOf(const JHUFF_TBL& table)
{
    return DeriveJpegHuffmanCodes(table.bits, table.huffval);
}

// Room for the coded scan with its counted bits, plus what byte stuffing usually adds.
size_t expectedBytes(const JpegSymbolCounts& counts, const JpegScanTables& tables)
{
    // Symbol counts times code lengths, plus the bits that follow the codes. 80,000 bits give
    // 10,001 bytes, and 78 + 64 more are added as reserve, 10,143 in all.
    uint64_t bits = counts.extraBits;
    for (size_t t = 0; t < kJpegHuffTables; ++t) {
        // The counts have 257 entries, but the last is the builder's reserved symbol and is not
        // coded.
        for (size_t s = 0; s < 256; ++s) {
            if (tables.dc[t] != nullptr)
                bits += static_cast<uint64_t>(counts.dc[t][s]) * tables.dc[t]->length[s];
            if (tables.ac[t] != nullptr)
                bits += static_cast<uint64_t>(counts.ac[t][s]) * tables.ac[t]->length[s];
        }
    }
    const uint64_t bytes = bits / 8 + 1;
    return static_cast<size_t>(bytes + bytes / 128 + 64);
}

// Runs as one parallel task: it writes to its own scan and reads the coefficients and `cinfo`,
// which the tasks share. With optimisation the order is fixed, as the tables come from the counts
// and the codes from the tables.
void codeScan(j_compress_ptr cinfo, const JpegCoefficients& coefficients, CodedScan& scan)
{
    const bool optimize = cinfo->optimize_coding != FALSE;
    std::optional<JpegSymbolCounts> counts;
    if (needsTables(scan.layout, optimize)) {
        CountJpegScanSymbols(coefficients, scan.layout, counts.emplace());
        buildOptimalTables(cinfo, *counts, scan);
    }
    // These own the derived codes that `tables` points to, so they have to live until
    // EncodeJpegScan returns.
    std::array<std::optional<JpegHuffmanCodes>, kJpegHuffTables> dc, ac;
    JpegScanTables tables;
    for (size_t t = 0; t < kJpegHuffTables; ++t) {
        const JHUFF_TBL* dcTable = scan.dcTables[t] ? &*scan.dcTables[t] : nullptr;
        const JHUFF_TBL* acTable = scan.acTables[t] ? &*scan.acTables[t] : nullptr;
        // Without optimisation the scan's own slots are empty. With it the library's tables are
        // left aside, since the scan must be coded with the tables that will be written before it.
        if (!optimize) { // the standard tables the library set up
            dcTable = cinfo->dc_huff_tbl_ptrs[t];
            acTable = cinfo->ac_huff_tbl_ptrs[t];
        }
        if (dcTable != nullptr)
            tables.dc[t] = &dc[t].emplace(codesOf(*dcTable));
        if (acTable != nullptr)
            tables.ac[t] = &ac[t].emplace(codesOf(*acTable));
    }
    if (counts)
        scan.bytes.reserve(expectedBytes(*counts, tables));
    EncodeJpegScan(coefficients, scan.layout, tables, scan.bytes);
}

// Stand-ins for the library's coefficient controller and entropy coder while it writes the
// file: the passes run without touching coefficients, each statistics pass installs the scan's
// optimal tables (so that the library writes them before the scan), and each output pass hands
// over the scan's coded bytes.
struct IdleCoefficients {
    jpeg_c_coef_controller pub {};
};
static_assert(std::is_standard_layout_v<IdleCoefficients>);

void idleStart(j_compress_ptr, J_BUF_MODE)
{
}

// The library calls this for each MCU row of a pass and takes FALSE as a request to suspend, which
// it treats as an error here.
boolean idleCompress(j_compress_ptr, JSAMPIMAGE)
{
    return TRUE;
}

struct ScanPlayback {
    jpeg_entropy_encoder pub {};
    std::vector<CodedScan>* scans = nullptr;
    // The scan being played; it moves on after an output pass, not after a statistics pass.
    size_t next = 0;
    bool gathering = false;
};
static_assert(std::is_standard_layout_v<ScanPlayback>);

ScanPlayback& playback(j_compress_ptr cinfo)
{
    return *reinterpret_cast<ScanPlayback*>(cinfo->entropy);
}

void playbackStart(j_compress_ptr cinfo, boolean gather)
{
    playback(cinfo).gathering = gather != FALSE;
}

boolean playbackMcu(j_compress_ptr, JBLOCKROW*)
{
    return TRUE;
}

// Allocates a missing slot from the library's pool, so it is released with `cinfo`. Clearing
// sent_table makes the library write the table again even if an earlier scan used the same number.
void install(j_compress_ptr cinfo, JHUFF_TBL** slots, const std::optional<JHUFF_TBL>& table)
{
    if (!table)
        return;
    if (*slots == nullptr)
        *slots = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
    std::memcpy((*slots)->bits, table->bits, sizeof(table->bits));
    std::memcpy((*slots)->huffval, table->huffval, sizeof(table->huffval));
    (*slots)->sent_table = FALSE;
}

void writeBytes(j_compress_ptr cinfo, const JpegScanBytes& bytes)
{
    jpeg_destination_mgr& dest = *cinfo->dest;
    size_t done = 0;
    while (done < bytes.size()) {
        if (dest.free_in_buffer == 0 && !dest.empty_output_buffer(cinfo))
            ERREXIT(cinfo, JERR_CANT_SUSPEND);
        const size_t n = std::min(dest.free_in_buffer, bytes.size() - done);
        std::memcpy(dest.next_output_byte, bytes.data() + done, n);
        dest.next_output_byte += n;
        dest.free_in_buffer -= n;
        done += n;
    }
}

// Called at the end of each pass. For two optimised scans the passes are statistics 0, output 0,
// statistics 1, output 1, and `next` goes from 0 to 1 to 2. The library skips the statistics pass
// for a DC refinement, which matches needsTables.
void playbackFinish(j_compress_ptr cinfo)
{
    ScanPlayback& self = playback(cinfo);
    if (self.next >= self.scans->size())
        ERREXIT(cinfo, JERR_BAD_SCAN_SCRIPT);
    CodedScan& scan = (*self.scans)[self.next];
    // The scan header comes from the library's own parameters, so bytes coded for a different scan
    // would not fit it; a mismatch raises an error instead.
    if (cinfo->Ss != scan.layout.Ss || cinfo->Se != scan.layout.Se || cinfo->Ah != scan.layout.Ah
        || cinfo->Al != scan.layout.Al || cinfo->comps_in_scan != scan.layout.componentCount)
        ERREXIT(cinfo, JERR_BAD_SCAN_SCRIPT);
    if (self.gathering) {
        for (size_t t = 0; t < kJpegHuffTables; ++t) {
            install(cinfo, &cinfo->dc_huff_tbl_ptrs[t], scan.dcTables[t]);
            install(cinfo, &cinfo->ac_huff_tbl_ptrs[t], scan.acTables[t]);
        }
        // `next` stays, because the output pass of the same scan follows.
        return;
    }
    writeBytes(cinfo, scan.bytes);
    // Gives the memory back scan by scan instead of holding all coded data to the end.
    scan.bytes.release();
    ++self.next;
}

} // namespace

// Answers whether a configuration fits this path. Arithmetic coding uses no Huffman tables,
// restart intervals would need markers inside the coded scans, and smoothing reads neighbouring
// rows that a strip does not have. The component limit is there because a sequential picture is
// coded as one scan of all components.
bool JpegParallelCompressionApplies(const jpeg_compress_struct& cinfo)
{
    return !cinfo.arith_code && cinfo.restart_interval == 0 && cinfo.restart_in_rows == 0
        && cinfo.smoothing_factor == 0 && !cinfo.raw_data_in && cinfo.data_precision == 8
        && cinfo.num_components >= 1 && cinfo.num_components <= MAX_COMPS_IN_SCAN;
}

// `cinfo` must be configured from the same `params` and not yet started, since the planes are laid
// out by `params` and the headers by `cinfo`. When the work is aborted during the coefficients,
// nothing has been written yet.
void CompressJpegInParallel(jpeg_compress_struct& cinfo, const TIEBitmap& bitmap,
    const TIOParamsVals& params, const JpegParallelOptions& options, TProgressRec& progress,
    const std::function<void()>& writeMarkers)
{
    JpegCoefficients coefficients;
    const JpegStripOptions strips {options.minStripPixels, options.threads};
    if (!ComputeJpegCoefficients(bitmap, params, strips, progress, coefficients))
        return;
    WriteJpegFromCoefficients(
        cinfo, std::move(coefficients), options.threads, progress, writeMarkers);
}

void WriteJpegFromCoefficients(jpeg_compress_struct& cinfo, JpegCoefficients coefficients,
    unsigned threads, TProgressRec& progress, const std::function<void()>& writeMarkers)
{
    // Transcoding mode writes the header markers now and validates the script; the arrays it
    // is given are never read, since the passes below do not go through its controller.
    std::array<jvirt_barray_ptr, MAX_COMPONENTS> unused {};
    // Has to precede scriptOf and codeScan, because the library settles progressive_mode and
    // optimize_coding here.
    jpeg_write_coefficients(&cinfo, unused.data());
    // At this point the file header is out but the frame header is not, so the caller's markers
    // land between them.
    writeMarkers();

    std::vector<CodedScan> scans = scriptOf(cinfo, coefficients);
    std::vector<size_t> order(scans.size());
    std::iota(order.begin(), order.end(), 0);
    // Starting the costliest scans first keeps a long one from running alone at the end. Costs
    // 7200, 24,000 and 6000 give the order 1, 0, 2. Only the indexes are sorted; `scans` stays in
    // script order for the playback.
    std::stable_sort(order.begin(), order.end(),
        [&](size_t a, size_t b) { return scans[a].cost > scans[b].cost; });
    const bool complete = RunParallelTasks(
        order.size(), threads, [&](size_t i) { codeScan(&cinfo, coefficients, scans[order[i]]); },
        [&] { return !progress.aborted(); });
    // The headers are already written here, so an abort leaves an unfinished file and a
    // compression that was not finished.
    if (!complete || progress.aborted())
        return;
    // Every scan is coded, so the planes are dropped before the file is written.
    coefficients = JpegCoefficients {};

    IdleCoefficients idle;
    idle.pub.start_pass = idleStart;
    idle.pub.compress_data = idleCompress;
    ScanPlayback player;
    player.pub.start_pass = playbackStart;
    player.pub.encode_mcu = playbackMcu;
    player.pub.finish_pass = playbackFinish;
    player.scans = &scans;
    cinfo.coef = &idle.pub;
    cinfo.entropy = &player.pub;
    jpeg_finish_compress(&cinfo);
}

} // namespace pelmora
