// `pelmora-cli convert`: the batch conversion of the program's dialog, for scripts.
#include "cli/cli_command.h"
#include "cli/convert_dry_run.h"
#include "cli/english_lines.h"
#include "cli/progress_line.h"
#include "cli/report_path.h"
#include "cli/source_list.h"
#include "cli/stop_signals.h"
#include "convert/app_settings_file.h"
#include "convert/batch_job.h"
#include "convert/batch_report_log.h"
#include "convert/decision_filter.h"
#include "convert/decision_sidecar.h"
#include "convert/log_text.h"
#include "convert/output_depth.h"
#include "convert/output_metadata.h"
#include "convert/output_name_template.h"
#include "core/pelmora_error.h"
#include "rawplugin/ext_io_plugin_registration.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace pelmora::cli {

namespace {

// runConvert prints this unchanged to standard output for --help. Nothing ties the text to the
// code: an option added to optionTable or commandOptionTable, or a limit changed in a handler,
// shows here only when the text is edited too.
const char* const kConvertHelp
    = R"(Usage: pelmora-cli convert [OPTIONS] [FILE...] [-r FOLDER...] [--files-from LIST]

Converts every FILE (RAW or ordinary image) to JPEG, TIFF, WebP or AVIF with the same options,
as the program's batch dialog does. Each file logs "NAME....Loading" and then "OUTPUT....Make", or
"NAME....Error: REASON" when it cannot be read or written (the run goes on). The last line
counts the files converted, failed and skipped when not every file converted. The closing lines
are in English when the locale names another language than Korean, as in the window. Each file
that fails is also named by its whole path on standard error, with the reason (unless
--progress json names it there).

No output is ever written over a source file of the run, and no two files of the run write the
same output: a taken name gets a number (IMG_0001_Pm-2.jpg) and the log says why. An existing
output without write permission (mode 444) is left as it is, and that file fails. Each output
replaces its target only once it is complete.

Output:
  --format jpg|tif|webp|avif
                             output format (default jpg)
  --output source|subfolder|DIR
                             beside the source as NAME_Pm.jpg (default), in an "output"
                             sub-folder of the source's folder, or in the folder DIR (made
                             with its parents when it is missing)
  --quality N                JPEG, WebP and AVIF quality 10..100 (default 100 for JPEG, 82 for
                             WebP, 70 for AVIF: a WebP or AVIF file at 100 is larger than the
                             camera's JPEG); AVIF keeps full colour resolution from 90 up
  --no-optimize-huffman      standard instead of optimised Huffman tables
  --jpeg-colour rgb|444|420  JPEG colour coding: R,G,B as they are (default), or YCbCr with
                             full or halved chroma resolution
  --tiff-compression NAME|INDEX
                             UNCOMPRESSED (0, default), CCITT1D, G3FAX1D, G3FAX2D, G4FAX, LZW (5),
                             OLDJPEG, JPEG, PACKBITS, ZIP, DEFLATE (10), ZIP2 (11: Deflate with
                             the horizontal predictor, in strips of 512 KB: the smallest
                             lossless archive)
  --depth 8|16               bits per channel of TIFF output (default 8); 16 keeps the full
                             depth of RAW files and 16-bit TIFF and PNG files, and needs
                             --format tif with UNCOMPRESSED, LZW, PACKBITS, ZIP, DEFLATE or ZIP2
  --keep-dates               give each output the modification time of its source
  --name-template TEXT       name outputs by a pattern (the format's extension is added):
                             {name} the source's name without extension, {ext} its extension,
                             {seq} its position in the list ({seq:4} pads it to 4 digits),
                             {date} YYYY-MM-DD and {time} HHMMSS when it was shot (the file's
                             date when it says nothing), {camera}, {lens}, {iso}; {{ and }} are
                             braces. Characters no file name may hold become '_'.
                             Default: {name}_Pm (a name without '.' gives just _Pm)
  --if-exists overwrite|skip|unique|newer|replace-any
                             when the output is already there: replace it (default), keep it
                             and skip the source (counts as done), write NAME-2, NAME-3 ...
                             instead, or replace it only when the source is newer. overwrite
                             and newer replace only files this program wrote (their EXIF
                             Software says so); any other file is kept and the output gets
                             the next free number. replace-any replaces any file
Sources:
  FILE...                    pictures to convert, in this order
  -r FOLDER, --recursive FOLDER
                             every picture in FOLDER and its sub-folders, in name order; with
                             --output DIR the sub-folders are made again under DIR. Hidden
                             entries, links to folders and the run's output folders are left out
  --files-from LIST          the files named in LIST, one per line or separated by NUL bytes
                             (find -print0); - reads the list from standard input. A file no
                             reader claims by its extension (a sidecar, a note) is passed over
                             as "not a picture, skipped" and counts as done
  --base DIR                 with --output DIR: sources under the folder DIR keep their
                             sub-folders under the output folder, as with -r (others go to the
                             output folder itself)
  --shard K/N                convert only positions K, K+N, K+2N ... of the whole list (1 <= K
                             <= N). Names, numbers and {seq} come from the plan of the whole
                             list, so N such runs (on N machines sharing the storage) make what
                             one run makes; with --if-exists skip a failed shard is run again
Size and corrections, applied in this order:
  --rotate left|right        a quarter turn of the picture as it is shown (a photo the camera
                             stored turned is made upright first; the output is upright)
  --resize RULE              scale down (Lanczos filter) so that: long:PIXELS (the long edge),
                             short:PIXELS, width:PIXELS, height:PIXELS, mp:MEGAPIXELS, or
                             percent:P (also P%); a smaller picture keeps its size
  --enlarge                  let --resize make smaller pictures larger too
  --auto-white-balance       neutralise a colour cast
  --gray                     grey scale
  --sharpen N                sharpen with strength 2..100 (1 = none, default)
  --contrast N               change contrast by -100..100 (0 = none, default)
RAW development (a RAW file's own .pmz settings file wins where it names a choice):
  --raw-demosaic bilinear|vng|ppg|ahd|dcb|dht|aahd
                             how the colour mosaic is filled in (default bilinear)
  --raw-highlights clip|unclip|blend|rebuild
                             clipped highlights: cut at white (default; a blown sky may turn
                             magenta), left unclipped, blended to white, or rebuilt
  --raw-denoise N|light|medium|strong
                             wavelet noise reduction with threshold 0..2000 (light 100, medium
                             250, strong 500; default 0, none)
  --raw-fbdd off|light|full  FBDD noise reduction before demosaicing (default off)
  --raw-exposure EV          exposure -3..+3 on top of the brightness (default 0)
  --raw-wb camera|auto|default|KELVIN[/TINT]
                             white balance for files whose .pmz names none (default camera):
                             the camera's, measured, daylight, or a light of 2000..25000 K with
                             a green gain 0.5..2 (1 = neutral)
  --raw-tone classic|accurate
                             classic: the program's power curve brightened to the picture
                             (default); accurate: sRGB tone and colour, scene white at white
Metadata:
  --strip-exif               drop the source's EXIF, IPTC and XMP data
  --copyright TEXT  --author TEXT  --title TEXT  --subject TEXT  --keywords TEXT
  --comment TEXT             the user's EXIF fields
Choosing files by rating and label:
  --min-rating N             only files with at least N stars (1..5)
  --label COLOUR             only files with this colour label: red, yellow, green, blue or
                             purple; repeat it (or give a comma list) to take several
  --skip-rejected            leave out the files marked as rejected (rating -1)
A file's rating and label come from its XMP sidecar (NAME.EXT.xmp or NAME.xmp), else from the
rating the camera wrote into it. Converted files carry the sidecar's rating and label in their
XMP data.
Other:
  --report FILE.json         write an account of the run: for every source its output, status
                             (converted, skipped, failed), reason, bytes written and seconds
                             taken, then the totals. While the run goes on, the files finished
                             are listed one JSON line each in FILE.jsonl beside it, which the
                             report replaces at the end (a killed run leaves it behind); a
                             report that cannot be written is a usage error before any file,
                             as is one that would replace a source or any file that is not a
                             report of this program; no output is written in its place
  --settings INI             start from the program's settings file (its saved options); a
                             file that cannot be read is a usage error, and values out of range
                             are reported with the value used instead
  --jobs N                   files converted at once (default: one per processor core)
  --memory-limit SIZE        memory the pictures converted at once may take together, in bytes
                             or with K, M, G or T (e.g. 4G); larger files wait for each other
                             (default: three quarters of the memory available at the start)
  --dry-run                  print what the run would do and write nothing (no output, folder
                             or report): one line per file, "SOURCE -> OUTPUT", or with
                             ": skipped: REASON" after it, or "SOURCE: not a picture, skipped",
                             or "SOURCE: fails: REASON"; exit status 1 when a file would fail
  --progress bar|json|none   on standard error: a bar (default on a terminal), one JSON line
                             per finished file with the counts so far, its source and status,
                             the seconds elapsed and the estimated seconds left ("eta_seconds"),
                             or nothing (default otherwise)
  --help                     this text

SIGINT (Ctrl+C), SIGTERM and SIGHUP (a closed terminal or ssh session) stop the run: the files
in progress are abandoned without leaving anything behind, and the status is 130, 143 or 129. Temporary files that a killed run left in an
output folder are removed by the next run into that folder.

Exit status: 0 when every file converted (or its output was kept), 1 when any failed, 2 for a
usage error (a list, folder or settings file that cannot be read, an empty output folder), 130 or
143 or 129 when stopped by SIGINT, SIGTERM or SIGHUP.
)";

// Marks a command that cannot be run as given. runConvert catches it as a std::exception, prints
// its text on standard error and ends with status 2, so the message must make sense to the user by
// itself.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Takes the whole text or nothing. from_chars accepts no leading space or plus sign, and the test
// on `end` refuses trailing characters, so "85x" fails like "" or a number too large for an int.
// Both limits are allowed values.
int parseInt(const std::string& option, const std::string& text, int low, int high)
{
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw UsageError(option + " needs a whole number from " + std::to_string(low) + " to "
            + std::to_string(high) + ", not '" + text + "'");
    return value;
}

// A name is tried first, in any case ("lzw" matches LZW), and its position in the list becomes the
// index. Other text must be the index itself, from 0 to 11. The order of tiffCompressionNames is
// therefore part of what the command line means.
int parseTiffCompression(const std::string& text)
{
    std::string upper;
    for (char c : text)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto& names = tiffCompressionNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (upper == names[i])
            return static_cast<int>(i);
    return parseInt("--tiff-compression", text, 0, 11);
}

// Bytes, or a number with a binary K, M, G or T (an optional "B" or "iB" after it).
uint64_t parseMemorySize(const std::string& text)
{
    // from_chars reads the leading digits and `stop` marks where the unit begins. A minus sign is
    // not accepted for an unsigned type, and in "1.5G" the unit would be ".5G", which the table
    // does not hold, so both are refused.
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value);
    std::string unit(stop, end);
    for (char& c : unit)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Cuts "GIB" and "GB" to "G". The size test keeps a lone "B", which has its own entry in the
    // table.
    if (unit.ends_with("IB"))
        unit.resize(unit.size() - 2);
    else if (unit.size() == 2 && unit.back() == 'B')
        unit.pop_back();
    static const std::map<std::string, int> shifts
        = {{"", 0}, {"B", 0}, {"K", 10}, {"M", 20}, {"G", 30}, {"T", 40}};
    const auto shift = shifts.find(unit);
    // The lookup is tested before shift->second is read, so the order of these conditions matters.
    // The last one catches a shift that would lose bits: for T the greatest number is 2^24 - 1, so
    // "16777216T" is refused. "4G" gives 4 << 30 = 4294967296. Zero is refused as well.
    if (ec != std::errc() || stop == text.data() || shift == shifts.end() || value == 0
        || value > (UINT64_MAX >> shift->second))
        throw UsageError("--memory-limit needs a size such as 4G, 512M or a number of bytes, not '"
            + text + "'");
    return value << shift->second;
}

// Names are matched without regard to case ("Skip" in a hand-edited settings file is skip).
std::optional<BatchIfExists> parseIfExists(const std::string& name)
{
    // The keys must stay in lower case, because the name is lowered before the lookup. Both
    // --if-exists and the settings file are read through this table; an unknown name gives
    // nothing, and each caller decides how to treat that.
    static const std::map<std::string, BatchIfExists> policies
        = {{"overwrite", BatchIfExists::Overwrite}, {"skip", BatchIfExists::Skip},
            {"unique", BatchIfExists::Unique}, {"newer", BatchIfExists::Newer},
            {"replace-any", BatchIfExists::ReplaceAny}};
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto found = policies.find(lower);
    if (found == policies.end())
        return std::nullopt;
    return found->second;
}

// The window's output-file and resize choices, read as the window reads them: an unknown value
// is the default, but a name pattern the run would refuse stops it, as the dialog does.
void applySettingsOutputChoices(BatchOptions& options, const AppSettings& s)
{
    options.keepDates = s.keepDates;
    // An unknown policy from the file is a warning and falls back to Overwrite, while the same
    // word given to --if-exists is a usage error.
    const auto ifExists = parseIfExists(s.ifExists);
    if (!ifExists)
        std::fprintf(stderr,
            "pelmora-cli convert: --settings: IfExists: '%s' is not one of overwrite, skip, "
            "unique, newer, replace-any; overwrite is used\n",
            s.ifExists.c_str());
    options.ifExists = ifExists.value_or(BatchIfExists::Overwrite);
    // An empty pattern leaves options.nameTemplate as it was. A pattern that is there is checked
    // now, so a bad one stops the command before any file is touched.
    if (!s.nameTemplate.empty()) {
        if (auto problem = OutputNameTemplate::problem(s.nameTemplate))
            throw UsageError("--settings: NameTemplate: " + *problem);
        options.nameTemplate = s.nameTemplate;
    }
    // The rule is assigned whole, which also sets its `enlarge` member, so the saved enlarge
    // choice has to be stored after it.
    options.resize = IEParseResizeRule(s.resizeRule).value_or(TIEResizeRule {});
    options.resize.enlarge = s.resizeEnlarge;
}

// The program's saved options, which the user named and so must be there and be readable.
void applySettingsFile(BatchOptions& options, const std::string& path)
{
    AppSettingsCorrections corrections;
    AppSettings s;
    // The loader's own error is turned into a usage error, so a settings file that fails to load
    // ends the command with status 2 instead of letting it go on with defaults.
    try {
        s = AppSettingsFile(path, AppSettingsFile::defaultFolderForThisSystem())
                .loadRequired(corrections);
    } catch (const PelmoraError& e) {
        throw UsageError("--settings: " + std::string(e.what()));
    }
    // Values the loader corrected are only reported; the run goes on with the corrected ones.
    for (const std::string& correction : corrections)
        std::fprintf(stderr, "pelmora-cli convert: %s: %s\n", path.c_str(), correction.c_str());
    // Brings the saved quality into the range --quality accepts: 5 becomes 10 and 120 becomes 100.
    // The output format is not taken from the settings at all, so it stays the default unless
    // --format is given.
    options.quality = std::clamp(s.jpegQuality, 10, 100);
    options.optimizeHuffman = s.optimizeHuffman;
    options.jpegColour = ParseBatchJpegColour(s.jpegColour).value_or(BatchJpegColour::Rgb);
    // An index outside the list falls back to 0. Later code uses this value to index
    // tiffCompressionNames, so it must stay within 0 to 11.
    options.tiffCompressionIndex
        = s.tiffCompression >= 0 && s.tiffCompression <= 11 ? s.tiffCompression : 0;
    options.tiffDepth = s.tiffDepth == kTiffDepthDeep ? kTiffDepthDeep : kTiffDepthDefault;
    // The file holds the folder choice as a code word. Any word other than these two, an empty one
    // included, means beside the source. The saved folder name is copied only for "type03".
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
    applySettingsOutputChoices(options, s);
}

// A 16-bit output asked for on the command line must be one the options can give; one that
// comes from the settings file only is taken as the dialogs take it (8 bits where it cannot be).
void checkSixteenBitChoice(const BatchOptions& options)
{
    // The format is tested first, so that a user who forgot --format tif hears about that rather
    // than about the compression. parseArguments calls this after every option has been applied,
    // so the position of --format on the command line does not matter.
    if (options.format != BatchFormat::Tiff)
        throw UsageError("--depth 16 applies to TIFF output only: add --format tif");
    const int index = options.tiffCompressionIndex;
    if (!TiffCompressionHoldsSixteenBits(index))
        throw UsageError(std::string("--depth 16 cannot be used with --tiff-compression ")
            + tiffCompressionNames()[static_cast<size_t>(index)]
            + ", which holds 8-bit or 1-bit data only; use UNCOMPRESSED, LZW, PACKBITS, ZIP, "
              "DEFLATE or ZIP2, or --depth 8");
}

using OptionHandler = std::function<void(BatchOptions&, const std::string& value)>;

// One row of an option table. takesValue tells parseArguments whether to consume the next
// argument; an option without a value gets an empty string, which its handler ignores.
struct OptionSpec {
    bool takesValue;
    // Empty in commandOptionTable, whose options applyCommandOption handles by name, so it must be
    // called for rows of optionTable only.
    OptionHandler apply;
};

// The development choices' own checks, their complaint as a usage error.
template <typename Parse> auto rawChoice(Parse parse, const std::string& text, const char* option)
{
    // The return type follows the parser's, so one helper serves the demosaic, highlights and tone
    // choices. The option name goes to the parser for use in its complaint.
    try {
        return parse(text, option);
    } catch (const PelmoraError& error) {
        throw UsageError(error.reason());
    }
}

double rawNumber(const std::string& text, double low, double high, const char* option)
{
    // The limits and the option name are handed on to RawNumberFromText; only the type of its
    // error is changed here, so that it reads like other usage errors.
    try {
        return RawNumberFromText(text, low, high, option);
    } catch (const PelmoraError& error) {
        throw UsageError(error.reason());
    }
}

// A wavelet threshold, or the window's levels by name.
double rawDenoise(const std::string& text)
{
    // Level names are matched exactly, in lower case, before the text is read as a number.
    // "medium" gives kRawDenoiseLevels[2], while "300" is not a name and goes through the range
    // check from 0 to kRawDenoiseMax.
    const std::map<std::string, double> levels
        = {{"off", kRawDenoiseLevels[0]}, {"light", kRawDenoiseLevels[1]},
            {"medium", kRawDenoiseLevels[2]}, {"strong", kRawDenoiseLevels[3]}};
    if (const auto found = levels.find(text); found != levels.end())
        return found->second;
    return rawNumber(text, 0, kRawDenoiseMax, "--raw-denoise");
}

// camera, auto, default (daylight), or KELVIN[/TINT].
void rawWhiteBalance(BatchOptions& o, const std::string& text)
{
    const std::map<std::string, RawWhiteBalance> modes = {{"camera", RawWhiteBalance::Camera},
        {"auto", RawWhiteBalance::Automatic}, {"default", RawWhiteBalance::Default}};
    if (const auto found = modes.find(text); found != modes.end()) {
        o.rawWhiteBalance = found->second;
        // Options apply in command-line order, so an earlier "--raw-wb 5200" may have set a
        // temperature. Without the reset it would remain beside the mode named last.
        o.raw.temperature.reset();
        return;
    }
    // For "5200/1.05" the slash is at 4, giving "5200" and "1.05". Without a slash find answers
    // npos, substr then takes the whole text, and the tint keeps the default of
    // RawWhiteTemperature.
    const auto slash = text.find('/');
    RawWhiteTemperature light;
    const std::string kelvin = text.substr(0, slash);
    // A first character that is no digit is more likely a misspelt mode than a bad number, so the
    // message lists the whole choice. Text such as "52x" passes here and is left to rawNumber.
    if (kelvin.empty() || !std::isdigit(static_cast<unsigned char>(kelvin[0])))
        throw UsageError("--raw-wb takes camera, auto, default or KELVIN[/TINT] (such as 5200 or "
                         "5200/1.05), not '"
            + text + "'");
    light.kelvin = rawNumber(kelvin, kRawKelvinMin, kRawKelvinMax, "--raw-wb temperature");
    if (slash != std::string::npos)
        light.tint = rawNumber(text.substr(slash + 1), kRawTintMin, kRawTintMax, "--raw-wb tint");
    // Stored only after both numbers have passed their checks. The mode in o.rawWhiteBalance is
    // left as it was.
    o.raw.temperature = light;
}

// Every option and what it does; --settings is applied first, whatever its position, so
// that the other options override the saved ones.
const std::map<std::string, OptionSpec>& optionTable()
{
    // Built once and not changed afterwards. parseArguments keeps pointers to these rows and
    // recognises --quality and --depth by comparing addresses, so the table must remain a single
    // static object.
    static const std::map<std::string, OptionSpec> table = {
        {"--format",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    // Names are matched exactly, so "JPG" and "jpeg" are refused.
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
                    // --enlarge may come before --resize, or be set in the settings file.
                    // Assigning the new rule would overwrite it, so it is carried across and the
                    // two options work in either order.
                    const bool enlarge = o.resize.enlarge;
                    o.resize = *rule;
                    o.resize.enlarge = enlarge;
                }}},
        {"--enlarge",
            {false, [](BatchOptions& o, const std::string&) { o.resize.enlarge = true; }}},
        {"--keep-dates", {false, [](BatchOptions& o, const std::string&) { o.keepDates = true; }}},
        {"--name-template",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    // `problem` answers a text only for a pattern that cannot be used, so the
                    // check happens while the command line is read and not at the first file.
                    if (auto problem = OutputNameTemplate::problem(v))
                        throw UsageError("--name-template: " + *problem);
                    o.nameTemplate = v;
                }}},
        {"--if-exists",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    const auto policy = parseIfExists(v);
                    if (!policy)
                        throw UsageError(
                            "--if-exists takes overwrite, skip, unique, newer or replace-any, "
                            "not '"
                            + v + "'");
                    o.ifExists = *policy;
                }}},
        {"--shard",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    // parseShard writes the two numbers straight into the options and answers
                    // whether the text was usable. K is counted from 1, which filesOfTheRun relies
                    // on.
                    if (!parseShard(v, o.shardIndex, o.shardCount))
                        throw UsageError(
                            "--shard takes K/N with 1 <= K <= N, such as 2/8, not '" + v + "'");
                }}},
        {"--quality",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    o.quality = parseInt("--quality", v, 10, 100);
                }}},
        {"--no-optimize-huffman",
            {false, [](BatchOptions& o, const std::string&) { o.optimizeHuffman = false; }}},
        {"--jpeg-colour",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    const auto colour = ParseBatchJpegColour(v);
                    if (!colour)
                        throw UsageError("--jpeg-colour takes rgb, 444 or 420, not '" + v + "'");
                    o.jpegColour = *colour;
                }}},
        {"--tiff-compression",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    o.tiffCompressionIndex = parseTiffCompression(v);
                }}},
        {"--depth",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    // Compared as text, so "08" or "16 " is refused. checkSixteenBitChoice decides
                    // later whether the format and compression allow 16 bits, since those options
                    // may still follow.
                    if (v != "8" && v != "16")
                        throw UsageError("--depth takes 8 or 16, not '" + v + "'");
                    o.tiffDepth = v == "16" ? kTiffDepthDeep : kTiffDepthDefault;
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
        {"--raw-demosaic",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    o.raw.demosaic = rawChoice(RawDemosaicFromText, v, "--raw-demosaic");
                }}},
        {"--raw-highlights",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    o.raw.highlights = rawChoice(RawHighlightsFromText, v, "--raw-highlights");
                }}},
        {"--raw-denoise",
            {true, [](BatchOptions& o, const std::string& v) { o.raw.denoise = rawDenoise(v); }}},
        {"--raw-fbdd",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    // The numbers are the values stored in o.raw.fbdd, so the names are the only
                    // way to set it from the command line and no other level can get in.
                    const std::map<std::string, int> levels
                        = {{"off", 0}, {"light", 1}, {"full", 2}};
                    const auto found = levels.find(v);
                    if (found == levels.end())
                        throw UsageError("--raw-fbdd takes off, light or full, not '" + v + "'");
                    o.raw.fbdd = found->second;
                }}},
        {"--raw-exposure",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    // The limit is used with both signs, so the allowed range is symmetrical about
                    // 0, which changes nothing.
                    o.raw.exposure
                        = rawNumber(v, -kRawExposureLimit, kRawExposureLimit, "--raw-exposure");
                }}},
        {"--raw-wb", {true, [](BatchOptions& o, const std::string& v) { rawWhiteBalance(o, v); }}},
        {"--raw-tone",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    o.raw.tone = rawChoice(RawToneFromText, v, "--raw-tone");
                }}},
        {"--strip-exif", {false, [](BatchOptions& o, const std::string&) { o.stripExif = true; }}},
        {"--output",
            {true,
                [](BatchOptions& o, const std::string& v) {
                    // The two words are taken before any folder name. A folder that is really
                    // called "source" can be given as "./source", which falls through to the last
                    // branch.
                    if (v == "source")
                        o.folder = BatchFolder::Source;
                    else if (v == "subfolder")
                        o.folder = BatchFolder::OutputSubfolder;
                    else {
                        // A relative folder is meant from where the command was given; an empty
                        // one (an unset variable) stays empty and is refused. Spaces alone are
                        // a slip, not a name, and would make a folder hard to see or remove.
                        if (!v.empty() && v.find_first_not_of(" \t\n\r\v\f") == std::string::npos)
                            throw UsageError("--output: a folder named only by spaces is refused");
                        o.folder = BatchFolder::UserFolder;
                        std::error_code ec;
                        // absolute() only joins the name to the current folder and does not need
                        // the folder to exist; createOutputFolder makes it later.
                        o.userFolder = v.empty() ? v : std::filesystem::absolute(v, ec).string();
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
                    // The range starts at 1, so the cast to unsigned cannot meet a negative
                    // number.
                    o.jobs = static_cast<unsigned>(parseInt("--jobs", v, 1, 256));
                }}},
        {"--memory-limit",
            {true,
                [](BatchOptions& o, const std::string& v) { o.memoryLimit = parseMemorySize(v); }}},
        {"--settings", {true, [](BatchOptions&, const std::string&) {}}},
    };
    return table;
}

// Where sources come from, in the order the command line gives them.
struct SourceArgument {
    // File is one picture, Folder a tree to walk and List a file holding names. gatherSources
    // turns each into source paths; until then `text` is just what the user typed.
    enum class Kind { File, Folder, List } kind;
    std::string text;
};

// What parseArguments gathers and runConvert carries through the run. gatherSources still changes
// it: it adds tree roots and pass-over marks to `options` and fills `unlistedFolders`. The options
// are therefore complete for the job only after the sources have been gathered.
struct ParsedCommand {
    BatchOptions options;
    DecisionFilter decisions;
    std::vector<SourceArgument> sources;
    std::string reportPath;
    std::vector<std::string> bases; // --base folders, in the order given
    // Why sub-folders of -r were left out (they could not be listed): the run ends with 1.
    std::vector<std::string> unlistedFolders;
    bool dryRun = false;
    std::string progress; // "bar", "json", "none", or "" for a bar on a terminal
    bool help = false;
};

// Options of the command itself rather than of the conversion.
const std::map<std::string, OptionSpec>& commandOptionTable()
{
    // The handlers are empty on purpose: the table only tells parseArguments that these names
    // exist and take a value, and applyCommandOption does the work. A new name needs a branch
    // there too, or it would end up in its last branch and be taken for a folder to walk.
    static const std::map<std::string, OptionSpec> table = {
        {"--report", {true, nullptr}},
        {"--files-from", {true, nullptr}},
        {"-r", {true, nullptr}},
        {"--recursive", {true, nullptr}},
        {"--base", {true, nullptr}},
        {"--progress", {true, nullptr}},
        {"--min-rating", {true, nullptr}},
        {"--label", {true, nullptr}},
    };
    return table;
}

void addLabels(DecisionFilter& filter, const std::string& value)
{
    // For "red,blue" the first comma is at 3, so "red" is taken and the next part starts at 4;
    // there the end of the text stands in for a comma, and start becomes 9, past the size of 8.
    // The loop runs while start <= size, so an empty value or a trailing comma yields an empty
    // name and is refused.
    size_t start = 0;
    while (start <= value.size()) {
        const size_t comma = std::min(value.find(',', start), value.size());
        const std::string name = value.substr(start, comma - start);
        const std::optional<ColourLabel> label = parseColourLabel(name);
        if (name.empty() || !label)
            throw UsageError(
                "--label takes red, yellow, green, blue or purple, not '" + name + "'");
        // Labels are added to those already there, so repeating --label widens the choice just as
        // a comma list does.
        filter.labels.push_back(*label);
        start = comma + 1;
    }
}

void applyCommandOption(ParsedCommand& parsed, const std::string& option, const std::string& value)
{
    // --min-rating and --label come before the test for an empty value because their own parsers
    // refuse an empty text with a more fitting message.
    if (option == "--min-rating") {
        parsed.decisions.minStars = parseInt(option, value, 1, PictureDecision::kMaxStars);
        return;
    }
    if (option == "--label") {
        addLabels(parsed.decisions, value);
        return;
    }
    if (value.empty())
        throw UsageError(
            option + " needs a " + (option == "--report" ? "file" : "folder") + " name");
    // The last --report wins, while --base, -r and --files-from add up. Sources are kept in one
    // list together with plain files, so the order of the command line becomes the order of the
    // run.
    if (option == "--report")
        parsed.reportPath = value;
    else if (option == "--base")
        parsed.bases.push_back(value);
    else if (option == "--progress") {
        if (value != "bar" && value != "json" && value != "none")
            throw UsageError("--progress takes bar, json or none, not '" + value + "'");
        parsed.progress = value;
    } else if (option == "--files-from")
        parsed.sources.push_back({SourceArgument::Kind::List, value});
    else
        parsed.sources.push_back({SourceArgument::Kind::Folder, value});
}

// A --base folder is a tree root like a walked folder: the sources under it keep their
// sub-folders under the output folder.
void applyBases(ParsedCommand& parsed)
{
    if (parsed.bases.empty())
        return;
    // options.folder may come from --output or from the settings file, so this can be judged only
    // after both have been applied.
    if (parsed.options.folder != BatchFolder::UserFolder)
        throw UsageError("--base keeps the folder layout under an output folder: add --output DIR");
    for (const std::string& base : parsed.bases) {
        std::error_code ec;
        if (!std::filesystem::is_directory(base, ec))
            throw UsageError("--base: not a folder: " + base);
        // Made absolute while the current folder is still the one the command was given from.
        // These roots precede the ones gatherSources adds for walked folders.
        parsed.options.treeRoots.push_back(std::filesystem::absolute(base, ec).string());
    }
}

// The run's own output folders, which a walk must not take its sources from.
FolderTest outputFolders(const BatchOptions& options)
{
    namespace fs = std::filesystem;
    // The answer depends on the final output choice, so it must be asked for after all options
    // have been applied.
    switch (options.folder) {
    case BatchFolder::OutputSubfolder:
        // Goes by the name alone: any folder called "output" in the walked tree is left out,
        // whoever made it.
        return [](const fs::path& folder) { return folder.filename() == "output"; };
    case BatchFolder::UserFolder:
        // The lambda keeps its own copy of the folder name, so it does not depend on how long the
        // options live.
        return [out = options.userFolder](const fs::path& folder) {
            std::error_code ec;
            // Compares the folders themselves and not their spelling, so a relative name or a link
            // to the same place matches too. While the output folder does not exist yet, the call
            // reports an error through `ec` and the answer is false.
            return fs::equivalent(folder, out, ec);
        };
    case BatchFolder::Source:
        break;
    }
    // With outputs beside their sources there is no separate folder to leave out, so the test is
    // empty.
    return {};
}

// The whole list of sources; walked folders become tree roots of the output layout. The
// sources of lists that are not pictures are passed over, unless the RAW plug-in is missing:
// then the RAW files' names are unknown too, and they must fail, not pass.
std::vector<std::string> gatherSources(ParsedCommand& parsed, bool rawNamesKnown)
{
    std::vector<std::string> files;
    // A reference into the options, so the marks set below go on with them. While gathering, mark
    // i belongs to files[i].
    std::vector<bool>& passOver = parsed.options.passOverNonPictures;
    for (const SourceArgument& source : parsed.sources) {
        std::vector<std::string> more;
        switch (source.kind) {
        case SourceArgument::Kind::File:
            files.push_back(source.text);
            // `continue` goes to the next source of the outer loop and passes over the insertion
            // at the bottom, since the file has been added already.
            continue;
        case SourceArgument::Kind::List:
            more = readSourceList(source.text);
            // The first resize pads with false for the files gathered before this list, the second
            // adds the list's own marks. Two plain files followed by a list of three give false,
            // false, true, true, true when the RAW names are known. Both must happen before the
            // list is appended, as they use the old size of `files`.
            passOver.resize(files.size());
            passOver.resize(files.size() + more.size(), rawNamesKnown);
            break;
        case SourceArgument::Kind::Folder: {
            // Remembers how many folders were already reported, so that with several -r options
            // each walk prints only its own failures.
            const size_t known = parsed.unlistedFolders.size();
            more = walkSourceFolder(
                source.text, outputFolders(parsed.options), parsed.unlistedFolders);
            // A sub-folder that cannot be listed does not stop the run. The entries stay in
            // parsed.unlistedFolders, which makes runConvert end with 1 even when every picture
            // converts.
            for (size_t i = known; i < parsed.unlistedFolders.size(); ++i)
                std::fprintf(stderr, "pelmora-cli convert: %s; its pictures are left out\n",
                    LogSafeText(parsed.unlistedFolders[i]).c_str());
            parsed.options.treeRoots.push_back(source.text);
            break;
        }
        }
        files.insert(files.end(), more.begin(), more.end());
    }
    // parseArguments has made sure that a source was named; this catches lists and folders that
    // turn out to hold nothing.
    if (files.empty())
        throw UsageError("no files to convert");
    return files;
}

// The files whose decisions the filter takes; a sidecar that cannot be read is reported and
// its file counts as undecided.
std::vector<std::string> chooseByDecisions(
    const DecisionFilter& filter, const std::vector<std::string>& files)
{
    // Without a rating or label option no sidecar is read and no count is printed.
    if (filter.takesEveryDecision())
        return files;
    const DecisionStore store;
    // Keeps the order of the list. It may end up empty, which is not treated as an error here.
    std::vector<std::string> chosen;
    for (const std::string& file : files) {
        const DecisionRead read = store.read(file);
        // The decision is still put to the filter after an error, so whether such a file is taken
        // depends on what the filter says of an undecided one.
        if (!read.error.empty())
            std::fprintf(stderr, "pelmora-cli convert: %s\n", read.error.c_str());
        if (filter.accepts(read.decision))
            chosen.push_back(file);
    }
    // Goes to standard error, which leaves standard output to the job's log lines.
    std::fprintf(stderr, "pelmora-cli convert: %zu of %zu files have the decisions asked for\n",
        chosen.size(), files.size());
    return chosen;
}

ParsedCommand parseArguments(const std::vector<std::string>& args)
{
    // Works in two passes. The first sorts the arguments: sources and the command's own options
    // are stored at once, --settings is applied at once, and the conversion options are only
    // collected. The second applies those in their order, so "--quality 90 --settings my.ini"
    // still ends with quality 90. The checks that look at several options together come last.
    ParsedCommand parsed;
    // Points at rows of the static option table, which outlive this call, each with the value
    // given.
    std::vector<std::pair<const OptionSpec*, std::string>> chosen;
    bool settingsGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // Returns at once, so the conversion options before it are not applied, the checks at
            // the end do not run, and no source is needed.
            parsed.help = true;
            return parsed;
        }
        if (arg == "--skip-rejected") {
            parsed.decisions.hideRejected = true;
            continue;
        }
        if (arg == "--") {
            // After "--" everything is a file, which lets a name that begins with two dashes be
            // given.
            for (size_t j = i + 1; j < args.size(); ++j)
                parsed.sources.push_back({SourceArgument::Kind::File, args[j]});
            break;
        }
        if (arg == "--dry-run") {
            parsed.dryRun = true;
            continue;
        }
        // A single dash does not make an option here, apart from -r and the -h handled above, so
        // "-photo.jpg" is taken as a file.
        if (!arg.starts_with("--") && arg != "-r") {
            parsed.sources.push_back({SourceArgument::Kind::File, arg});
            continue;
        }
        if (auto own = commandOptionTable().find(arg); own != commandOptionTable().end()) {
            if (i + 1 >= args.size())
                throw UsageError(arg + " needs a value");
            // The next argument is taken as it is, even when it looks like an option. Moving `i`
            // on keeps the loop from reading it a second time; `arg` still refers to the option's
            // name.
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
        // Given more than once, the files are applied one after the other, the later over the
        // earlier. The empty handler in optionTable exists so that the name is known and takes a
        // value.
        if (arg == "--settings") {
            applySettingsFile(parsed.options, value);
            settingsGiven = true;
        } else
            chosen.emplace_back(&found->second, value);
    }
    // A repeated option is applied each time, so the last value wins.
    for (auto& [option, value] : chosen)
        option->apply(parsed.options, value);
    // The settings file's quality is the window's slider, which the dialog uses for every format.
    const bool qualityGiven = std::any_of(chosen.begin(), chosen.end(),
        [](const auto& c) { return c.first == &optionTable().at("--quality"); });
    // Has to wait until the handlers have run, because the default depends on the format: --format
    // webp alone gets the WebP default. A quality from --quality or from the settings file is
    // kept.
    if (!qualityGiven && !settingsGiven)
        parsed.options.quality = BatchDefaultQuality(parsed.options.format);
    if (parsed.sources.empty())
        throw UsageError("no files to convert");
    // Adds the --base folders only now, when the output folder is settled.
    applyBases(parsed);
    // Looks for --depth 16 on the command line itself and not at options.tiffDepth, which the
    // settings file may have set as well.
    const bool deepAsked = std::any_of(chosen.begin(), chosen.end(),
        [](const auto& c) { return c.first == &optionTable().at("--depth") && c.second == "16"; });
    if (deepAsked)
        checkSixteenBitChoice(parsed.options);
    // Judges the finished set of options, so it comes after everything that can still change them.
    // An empty text means there is no complaint.
    if (std::string problem = batchOptionsProblem(parsed.options); !problem.empty())
        throw UsageError(problem);
    return parsed;
}

// Log lines go to stdout as they come; a progress bar is drawn on stderr when it is a
// terminal, and wiped before each log line so the two never interleave.
class ConsoleListener final : public BatchListener {
public:
    // `progress` as --progress gives it ("" draws the bar on a terminal only).
    explicit ConsoleListener(const std::string& progress)
        : m_bar(progress == "bar" || (progress.empty() && isatty(STDERR_FILENO) != 0))
        , m_json(progress == "json")
        , m_english(environmentSpeaksEnglish())
    {
    }
    // The line is flushed before the bar is drawn again. Standard output is buffered when it is
    // not a terminal and the bar goes to standard error, so without the flush the two could appear
    // out of order. The lock covers the wipe, the line and the redraw as one step.
    void logLine(const std::string& line) override
    {
        std::lock_guard lock(m_mutex);
        wipe();
        std::printf("%s\n", (m_english ? englishJobLine(line) : line).c_str());
        std::fflush(stdout);
        draw();
    }
    // Only remembers the percentage and redraws; the bar shows the step reported last.
    void stepProgress(int percent) override
    {
        std::lock_guard lock(m_mutex);
        m_step = percent;
        draw();
    }
    // Until the first call m_total is 0 and draw() shows nothing.
    void filesDone(int done, int total) override
    {
        std::lock_guard lock(m_mutex);
        m_done = done;
        m_total = total;
        draw();
    }
    void fileReported(const BatchFileReport& file) override
    {
        // The report collects each file whether or not one is written at the end. `log` is null
        // without --report; with it, the file is recorded there before anything is printed about
        // it.
        report.add(file);
        if (log)
            log->add(file);
        if (m_json)
            printProgressLine(file);
        // The log names the file as the dialog does; among thousands in many folders, the
        // error line on standard error says which one (the JSON lines name it already).
        if (file.status == BatchFileStatus::Failed && !m_json) {
            // Taken only here and not at the top, because printProgressLine locks the same mutex
            // and a std::mutex must not be locked twice by one thread.
            std::lock_guard lock(m_mutex);
            wipe();
            std::fprintf(stderr, "pelmora-cli convert: %s: %s\n", LogSafeText(file.source).c_str(),
                LogSafeText(file.reason).c_str());
            draw();
        }
    }
    // With --progress json: the number of files the run has.
    void setTotal(size_t total) { m_counts.total = total; }
    // Called after the job has ended. It wipes the bar without drawing it again, so the messages
    // and the shell prompt that follow start on a clean line.
    void finish()
    {
        std::lock_guard lock(m_mutex);
        wipe();
    }
    BatchReport report;
    std::unique_ptr<BatchReportLog> log; // with --report: the files as they finish

private:
    // The caller must hold m_mutex. The sequence goes back to the start of the line and clears to
    // its end, and it is written only when a bar is there, so output without a bar gets no control
    // characters.
    void wipe()
    {
        if (m_bar && m_drawn)
            std::fputs("\r\033[K", stderr);
        m_drawn = false;
    }
    // The caller must hold m_mutex. The test for a total of 0 also protects the division below.
    void draw()
    {
        if (!m_bar || m_total == 0)
            return;
        const int width = 30;
        // Whole-number division rounds down: 7 of 20 files give 7 * 30 / 20 = 10 marks and 20
        // dots. All 30 marks appear only when done reaches the total; a greater count would make
        // the number of dots negative.
        int filled = m_done * width / m_total;
        std::fprintf(stderr, "\r[%s%s] %d/%d files, current step %3d%%",
            std::string(static_cast<size_t>(filled), '#').c_str(),
            std::string(static_cast<size_t>(width - filled), '.').c_str(), m_done, m_total, m_step);
        std::fflush(stderr);
        m_drawn = true;
    }
    // Locks the mutex itself, so it must be called without it. The file is counted before the line
    // is made, so the counts in the line include it.
    void printProgressLine(const BatchFileReport& file)
    {
        std::lock_guard lock(m_mutex);
        countFinished(m_counts, file.status);
        // Uses the steady clock, so a change of the system time during a long run does not distort
        // the elapsed seconds.
        m_counts.elapsedSeconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        std::fprintf(stderr, "%s\n", progressJsonLine(m_counts, file).c_str());
        std::fflush(stderr);
    }
    // Guards the state of the bar and the JSON counts, and keeps what is printed by one call
    // together. wipe() and draw() rely on their callers holding it.
    std::mutex m_mutex;
    bool m_bar;
    bool m_json;
    bool m_english; // the closing lines in English, as the window shows them to this user
    ProgressCounts m_counts;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    // True while a bar stands on the terminal's current line; wipe() clears it and draw() sets it.
    bool m_drawn = false;
    int m_step = 0;
    int m_done = 0;
    int m_total = 0;
};

// The chosen output folder, with its parents, before the first file: every file of the run
// needs it, not only those of sub-folders, and one that cannot be made stops the run at once.
void createOutputFolder(const BatchOptions& options)
{
    if (options.folder != BatchFolder::UserFolder)
        return;
    std::error_code ec;
    // The result is not used: create_directories answers false for a folder that was already
    // there, which is fine. What counts is whether a folder exists afterwards.
    std::filesystem::create_directories(options.userFolder, ec);
    // When the creation reports no error and there is still no folder, the message blames a file
    // of that name.
    if (!std::filesystem::is_directory(options.userFolder))
        throw UsageError("cannot create the output folder " + options.userFolder + ": "
            + (ec ? ec.message() : std::string("a file of that name is in the way")));
}

// The number of files the run converts: all of the list, or those of its shard.
size_t filesOfTheRun(size_t listed, const BatchOptions& options)
{
    // A shardCount of 0 means no sharding, so the whole list counts. A list shorter than K has no
    // position K, and answering 0 here also keeps the unsigned subtraction below from wrapping
    // round.
    if (options.shardCount <= 0 || listed < static_cast<size_t>(options.shardIndex))
        return options.shardCount <= 0 ? listed : 0;
    // Position K itself plus one more for every N after it: with 10 files and shard 2/4 the
    // positions are 2, 6 and 10, and (10 - 2) / 4 + 1 = 3.
    return (listed - static_cast<size_t>(options.shardIndex))
        / static_cast<size_t>(options.shardCount)
        + 1;
}

// The report's log is made before the first file: a report that cannot be written shows at
// once, not after an hour's run.
void openReportLog(
    ConsoleListener& listener, const ParsedCommand& parsed, const std::vector<std::string>& files)
{
    if (parsed.reportPath.empty())
        return;
    const BatchOptions& o = parsed.options;
    // Checks both the report and its log against the sources before anything is created, so a
    // report name that is refused leaves the disk as it was.
    const std::string problem
        = reportPathProblem(parsed.reportPath, BatchReportLog::pathFor(parsed.reportPath), files);
    if (!problem.empty())
        throw UsageError("--report: " + problem);
    try {
        // Creating the log is the test of whether the place can be written. It gets the count of
        // this shard's files, not that of the whole list.
        listener.log = std::make_unique<BatchReportLog>(BatchReportLog::pathFor(parsed.reportPath),
            o.shardIndex, o.shardCount, filesOfTheRun(files.size(), o));
    } catch (const PelmoraError& e) {
        throw UsageError(std::string("--report: the report cannot be written: ") + e.what());
    }
}

// The final report replaces its log; when it cannot be written, the log stays as the account.
int writeReport(ConsoleListener& listener, const std::string& path)
{
    // Called after the run, when the outputs are already made, so a failure is reported and
    // answered with 1 and is not thrown on.
    try {
        listener.report.writeTo(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelmora-cli: the report was not written: %s\n", e.what());
        if (listener.log)
            std::fprintf(stderr, "pelmora-cli: the files finished are listed in %s\n",
                BatchReportLog::pathFor(path).c_str());
        return 1;
    }
    // Removed only once writeTo has returned without an error, so there is an account of the run
    // on disk at each moment.
    if (listener.log)
        listener.log->remove();
    return 0;
}

// Goes through the arguments, the signals, the RAW plug-in, the sources, the output folder and the
// report log, and only then starts the job. Whatever can be refused is refused before the first
// file, with status 2. The outcome of the job then decides between 0, 1, 2 and a signal's status.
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
    // Standard output, since the text was asked for; it also comes before the plug-in is loaded.
    if (parsed.help) {
        std::fputs(kConvertHelp, stdout);
        return 0;
    }
    // Before any other thread exists, so that every thread leaves the signals to it.
    BatchJob* running = nullptr;
    // Guards `running`, which the signal handler reads while this function sets and clears it.
    std::mutex runningMutex;
    // The handler refers to `running` and its mutex, so both are declared before it and outlive
    // it. It does not need the signal's number, which is asked for at the end through received().
    StopSignals signals([&](int) {
        std::lock_guard lock(runningMutex);
        if (running != nullptr)
            running->requestStop(true);
    });
    // A missing plug-in is reported and does not end the command, since ordinary images need no
    // RAW reader. raw.loaded goes on to gatherSources, which then lets unknown names from lists
    // fail instead of passing them over.
    TIEExtPluginRegistration raw = IERegisterExtIOPlugin();
    if (!raw.loaded)
        std::fprintf(stderr, "pelmora-cli: RAW files cannot be read: %s\n", raw.message.c_str());
    std::vector<std::string> files;
    ConsoleListener listener(parsed.progress);
    try {
        // The sources are gathered first and filtered by rating and label afterwards. Gathering
        // also completes parsed.options, which the dry run and the job use.
        files = chooseByDecisions(parsed.decisions, gatherSources(parsed, raw.loaded));
        if (parsed.dryRun) {
            // Returns before the output folder and the report log are made, so a dry run creates
            // neither. A folder that could not be listed raises status 0 to 1 and leaves a higher
            // one alone.
            const int status = printDryRun(files, parsed.options, stdout);
            IEUnregisterExtIOPlugins();
            return parsed.unlistedFolders.empty() ? status : std::max(status, 1);
        }
        createOutputFolder(parsed.options);
        openReportLog(listener, parsed, files);
        // The report and its log are handed to the job as reserved paths. This has to be set
        // before the job is built from the options.
        if (!parsed.reportPath.empty())
            parsed.options.reservedPaths
                = {parsed.reportPath, BatchReportLog::pathFor(parsed.reportPath)};
    } catch (const std::exception& e) {
        // The plug-in was registered above, so each return from here on unregisters it first.
        IEUnregisterExtIOPlugins();
        std::fprintf(stderr, "pelmora-cli convert: %s\n", e.what());
        return 2;
    }
    if (parsed.options.shardCount > 0)
        listener.report.setShard(parsed.options.shardIndex, parsed.options.shardCount);
    // Counts the files left after the choice by rating and label, and only those of this shard. It
    // must come before the list is moved into the job on the next line.
    listener.setTotal(filesOfTheRun(files.size(), parsed.options));
    BatchJob job(parsed.options, std::move(files), listener);
    {
        std::lock_guard lock(runningMutex);
        // From here on a signal reaches the job through the handler.
        running = &job;
    }
    // Covers a signal that came while the sources were being gathered: the handler found no job
    // then and did nothing, so the request is made here.
    if (signals.received() != 0)
        job.requestStop(true);
    BatchSummary summary = job.run();
    {
        std::lock_guard lock(runningMutex);
        // The job is destroyed before `signals`, so the pointer is cleared under the lock; a late
        // signal then finds no job instead of one that is gone.
        running = nullptr;
    }
    listener.finish();
    IEUnregisterExtIOPlugins();
    // Comes before the outcomes below, so a run that was stopped or ended with an error still
    // leaves its report. A report that cannot be written ends the command with 1.
    if (!parsed.reportPath.empty() && writeReport(listener, parsed.reportPath) != 0)
        return 1;
    // An error that ended the whole job, as distinct from files that failed one by one, which are
    // counted in the summary.
    if (summary.endedWithError) {
        std::fprintf(stderr, "pelmora-cli convert: %s\n", summary.errorMessage.c_str());
        return 2;
    }
    // A stopped run answers with the signal's status even if the files finished until then all
    // converted.
    if (const int signal = signals.received(); signal != 0)
        return StopSignals::exitStatusFor(signal);
    return summary.allConverted() && parsed.unlistedFolders.empty() ? 0 : 1;
}

// Its constructor runs during static initialisation, before main, which is how the command gets
// into the list without being named elsewhere. The values follow the order of CliCommand: name,
// synopsis, function.
const CliCommandRegistration registration {{"convert",
    "convert RAW and other images to JPEG, TIFF, WebP or AVIF in one batch", &runConvert}};

} // namespace

} // namespace pelmora::cli
