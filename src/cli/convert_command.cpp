// `pelmora-cli convert`: the batch conversion of the program's dialog, for scripts.
#include "cli/cli_command.h"
#include "convert/app_settings_file.h"
#include "convert/batch_job.h"
#include "core/pelmora_error.h"
#include "rawplugin/ext_io_plugin_registration.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace pelmora::cli {

namespace {

const char* const kTiffCompressionNames[] = {"UNCOMPRESSED", "CCITT1D", "G3FAX1D", "G3FAX2D",
    "G4FAX", "LZW", "OLDJPEG", "JPEG", "PACKBITS", "ZIP", "DEFLATE"};

const char* const kConvertHelp = R"(Usage: pelmora-cli convert [OPTIONS] FILE...

Converts every FILE (RAW or ordinary image) to JPEG, TIFF, WebP or AVIF with the same options,
as the program's batch dialog does. Each file logs "NAME....Loading" and then "OUTPUT....Make", or
"NAME....Error: REASON" when it cannot be read or written (the run goes on).

Output:
  --format jpg|tif|webp|avif output format (default jpg)
  --output source|subfolder|DIR
                             beside the source as NAME_Pm.jpg (default), in an "output"
                             sub-folder of the source's folder, or in the folder DIR
  --quality N                JPEG, WebP and AVIF quality 10..100 (default 100); AVIF keeps full
                             colour resolution from 90 up
  --no-optimize-huffman      standard instead of optimised Huffman tables
  --tiff-compression NAME|INDEX
                             UNCOMPRESSED (0, default), CCITT1D, G3FAX1D, G3FAX2D, G4FAX, LZW (5),
                             OLDJPEG, JPEG, PACKBITS, ZIP, DEFLATE (10)
  --keep-dates               give each output the modification time of its source
Size and corrections, applied in this order:
  --rotate left|right        a quarter turn
  --resize RULE              scale down (Lanczos filter) so that: long:PIXELS (the long edge),
                             short:PIXELS, width:PIXELS, height:PIXELS, mp:MEGAPIXELS, or
                             percent:P (also P%); a smaller picture keeps its size
  --enlarge                  let --resize make smaller pictures larger too
  --auto-white-balance       neutralise a colour cast
  --gray                     grey scale
  --sharpen N                sharpen with strength 2..100 (1 = none, default)
  --contrast N               change contrast by -100..100 (0 = none, default)
Metadata:
  --strip-exif               drop the source's EXIF, IPTC and XMP data
  --copyright TEXT  --author TEXT  --title TEXT  --subject TEXT  --keywords TEXT
  --comment TEXT             the user's EXIF fields
Other:
  --report FILE.json         write an account of the run: for every source its output, status
                             (converted, skipped, failed), reason, bytes written and seconds
                             taken, then the totals
  --settings INI             start from the program's settings file (its saved options)
  --jobs N                   files converted at once (default: one per processor core)
  --help                     this text

Exit status: 0 when every file converted, 1 when any failed, 2 for a usage error.
)";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int parseInt(const std::string& option, const std::string& text, int low, int high)
{
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw UsageError(option + " needs a whole number from " + std::to_string(low) + " to "
            + std::to_string(high) + ", not '" + text + "'");
    return value;
}

int parseTiffCompression(const std::string& text)
{
    for (int i = 0; i < 11; ++i) {
        std::string upper;
        for (char c : text)
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper == kTiffCompressionNames[i])
            return i;
    }
    return parseInt("--tiff-compression", text, 0, 10);
}

void applySettingsFile(BatchOptions& options, const std::string& path)
{
    AppSettings s = AppSettingsFile(path, AppSettingsFile::defaultFolderForThisSystem()).load();
    options.quality = std::clamp(s.jpegQuality, 10, 100);
    options.optimizeHuffman = s.optimizeHuffman;
    options.tiffCompressionIndex
        = s.tiffCompression >= 0 && s.tiffCompression <= 10 ? s.tiffCompression : 0;
    if (s.userFolder == "type02")
        options.folder = BatchFolder::OutputSubfolder;
    else if (s.userFolder == "type03") {
        options.folder = BatchFolder::UserFolder;
        options.userFolder = s.userFolderDir;
    } else
        options.folder = BatchFolder::Source;
    std::string* fields[] = {&options.copyright, &options.author, &options.title, &options.subject,
        &options.keywords, &options.comment};
    for (size_t i = 0; i < 6; ++i)
        *fields[i] = s.exifFields[i];
}

using OptionHandler = std::function<void(BatchOptions&, const std::string& value)>;

struct OptionSpec {
    bool takesValue;
    OptionHandler apply;
};

// Every option and what it does; --settings is applied first, whatever its position, so
// that the other options override the saved ones.
const std::map<std::string, OptionSpec>& optionTable()
{
    static const std::map<std::string, OptionSpec> table = {
        {"--format",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    const std::map<std::string, BatchFormat> formats
                        = {{"jpg", BatchFormat::Jpeg}, {"tif", BatchFormat::Tiff},
                            {"webp", BatchFormat::WebP}, {"avif", BatchFormat::Avif}};
                    const auto found = formats.find(v);
                    if (found == formats.end())
                        throw UsageError("--format takes jpg, tif, webp or avif, not '" + v + "'");
                    o.format = found->second;
                }}},
        {"--resize",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    const auto rule = IEParseResizeRule(v);
                    if (!rule)
                        throw UsageError("--resize takes long:PIXELS, short:PIXELS, "
                                         "width:PIXELS, height:PIXELS, mp:MEGAPIXELS or "
                                         "percent:P, not '"
                            + v + "'");
                    const bool enlarge = o.resize.enlarge;
                    o.resize = *rule;
                    o.resize.enlarge = enlarge;
                }}},
        {"--enlarge",
            {false, [](BatchOptions& o, const std::string&) { o.resize.enlarge = true; }}},
        {"--keep-dates", {false, [](BatchOptions& o, const std::string&) { o.keepDates = true; }}},
        {"--quality",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    o.quality = parseInt("--quality", v, 10, 100);
                }}},
        {"--no-optimize-huffman",
            {false, [](BatchOptions& o, const std::string&) { o.optimizeHuffman = false; }}},
        {"--tiff-compression",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    o.tiffCompressionIndex = parseTiffCompression(v);
                }}},
        {"--rotate",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    if (v != "left" && v != "right")
                        throw UsageError("--rotate takes left or right, not '" + v + "'");
                    o.rotation = v == "left" ? BatchRotation::Left : BatchRotation::Right;
                }}},
        {"--auto-white-balance",
            {false, [](BatchOptions& o, const std::string&) { o.autoWhiteBalance = true; }}},
        {"--gray", {false, [](BatchOptions& o, const std::string&) { o.grayScale = true; }}},
        {"--sharpen",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    o.sharpen = parseInt("--sharpen", v, 1, 100);
                }}},
        {"--contrast",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    o.contrast = parseInt("--contrast", v, -100, 100);
                }}},
        {"--strip-exif", {false, [](BatchOptions& o, const std::string&) { o.stripExif = true; }}},
        {"--output",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    if (v == "source")
                        o.folder = BatchFolder::Source;
                    else if (v == "subfolder")
                        o.folder = BatchFolder::OutputSubfolder;
                    else {
                        o.folder = BatchFolder::UserFolder;
                        o.userFolder = v;
                    }
                }}},
        {"--copyright", {true, [](BatchOptions& o, const std::string& v) { o.copyright = v; }}},
        {"--author", {true, [](BatchOptions& o, const std::string& v) { o.author = v; }}},
        {"--title", {true, [](BatchOptions& o, const std::string& v) { o.title = v; }}},
        {"--subject", {true, [](BatchOptions& o, const std::string& v) { o.subject = v; }}},
        {"--keywords", {true, [](BatchOptions& o, const std::string& v) { o.keywords = v; }}},
        {"--comment", {true, [](BatchOptions& o, const std::string& v) { o.comment = v; }}},
        {"--jobs",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    o.jobs = static_cast<unsigned>(parseInt("--jobs", v, 1, 256));
                }}},
        {"--settings", {true, [](BatchOptions&, const std::string&) {}}},
    };
    return table;
}

struct ParsedCommand {
    BatchOptions options;
    std::vector<std::string> files;
    std::string reportPath;
    bool help = false;
};

// Options of the command itself rather than of the conversion.
const std::map<std::string, OptionSpec>& commandOptionTable()
{
    static const std::map<std::string, OptionSpec> table = {
        {"--report", {true, nullptr}},
    };
    return table;
}

void applyCommandOption(ParsedCommand& parsed, const std::string& option, const std::string& value)
{
    if (option == "--report") {
        if (value.empty())
            throw UsageError("--report needs a file name");
        parsed.reportPath = value;
    }
}

ParsedCommand parseArguments(const std::vector<std::string>& args)
{
    ParsedCommand parsed;
    std::vector<std::pair<const OptionSpec*, std::string>> chosen;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
            return parsed;
        }
        if (arg == "--") {
            parsed.files.insert(
                parsed.files.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        if (!arg.starts_with("--")) {
            parsed.files.push_back(arg);
            continue;
        }
        if (auto own = commandOptionTable().find(arg); own != commandOptionTable().end()) {
            if (i + 1 >= args.size())
                throw UsageError(arg + " needs a value");
            applyCommandOption(parsed, arg, args[++i]);
            continue;
        }
        auto found = optionTable().find(arg);
        if (found == optionTable().end())
            throw UsageError("unknown option '" + arg + "'");
        std::string value;
        if (found->second.takesValue) {
            if (i + 1 >= args.size())
                throw UsageError(arg + " needs a value");
            value = args[++i];
        }
        if (arg == "--settings")
            applySettingsFile(parsed.options, value);
        else
            chosen.emplace_back(&found->second, value);
    }
    for (auto& [option, value] : chosen)
        option->apply(parsed.options, value);
    if (parsed.files.empty())
        throw UsageError("no files to convert");
    return parsed;
}

// Log lines go to stdout as they come; a progress bar is drawn on stderr when it is a
// terminal, and wiped before each log line so the two never interleave.
class ConsoleListener final : public BatchListener {
public:
    ConsoleListener()
        : m_bar(isatty(STDERR_FILENO) != 0)
    {
    }
    void logLine(const std::string& line) override
    {
        std::lock_guard lock(m_mutex);
        wipe();
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        draw();
    }
    void stepProgress(int percent) override
    {
        std::lock_guard lock(m_mutex);
        m_step = percent;
        draw();
    }
    void filesDone(int done, int total) override
    {
        std::lock_guard lock(m_mutex);
        m_done = done;
        m_total = total;
        draw();
    }
    void fileReported(const BatchFileReport& file) override { report.add(file); }
    void finish()
    {
        std::lock_guard lock(m_mutex);
        wipe();
    }
    BatchReport report;

private:
    void wipe()
    {
        if (m_bar && m_drawn)
            std::fputs("\r\033[K", stderr);
        m_drawn = false;
    }
    void draw()
    {
        if (!m_bar || m_total == 0)
            return;
        const int width = 30;
        int filled = m_done * width / m_total;
        std::fprintf(stderr, "\r[%s%s] %d/%d files, current step %3d%%",
            std::string(static_cast<size_t>(filled), '#').c_str(),
            std::string(static_cast<size_t>(width - filled), '.').c_str(), m_done, m_total, m_step);
        std::fflush(stderr);
        m_drawn = true;
    }
    std::mutex m_mutex;
    bool m_bar;
    bool m_drawn = false;
    int m_step = 0;
    int m_done = 0;
    int m_total = 0;
};

int runConvert(const std::vector<std::string>& args)
{
    ParsedCommand parsed;
    try {
        parsed = parseArguments(args);
    } catch (const std::exception& e) {
        std::fprintf(
            stderr, "pelmora-cli convert: %s\nTry 'pelmora-cli convert --help'.\n", e.what());
        return 2;
    }
    if (parsed.help) {
        std::fputs(kConvertHelp, stdout);
        return 0;
    }
    TIEExtPluginRegistration raw = IERegisterExtIOPlugin();
    if (!raw.loaded)
        std::fprintf(stderr, "pelmora-cli: RAW files cannot be read: %s\n", raw.message.c_str());
    ConsoleListener listener;
    BatchSummary summary = BatchJob(parsed.options, parsed.files, listener).run();
    listener.finish();
    IEUnregisterExtIOPlugins();
    if (!parsed.reportPath.empty()) {
        try {
            listener.report.writeTo(parsed.reportPath);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pelmora-cli: the report was not written: %s\n", e.what());
            return 1;
        }
    }
    if (summary.endedWithError) {
        std::fprintf(stderr, "pelmora-cli: %s\n", summary.errorMessage.c_str());
        return 1;
    }
    return summary.failed > 0 || summary.stopped ? 1 : 0;
}

const CliCommandRegistration registration {
    {"convert", "convert RAW and other images to JPEG or TIFF in one batch", &runConvert}};

} // namespace

} // namespace pelmora::cli
