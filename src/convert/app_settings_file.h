#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmora {

// The main window's option values as the settings file keeps them between runs. Texts are
// UTF-8. The defaults below are what a missing file, section or key reads as; the two folder
// paths default to the folder given to AppSettingsFile (a drive root on Windows, the home folder
// elsewhere).
struct AppSettings {
    int thumbHeight = 150;                 // Thumbnail/HeightBar, pixels
    int thumbWidth = 150;                  // Thumbnail/WidhtBar (sic), pixels
    bool thumbDetails = false;             // Thumbnail/FileInfo: size and date under the name
    std::string startFolderDir;            // FolderSet/SFolder
    bool startFolder = false;              // FolderSet/StartFolder, exactly "yes"
    std::string userFolder = "type01";     // FolderSet/UserFolder, "type01".."type03" or anything
    std::string userFolderDir;             // FolderSet/UFolder
    bool keepDates = false;                // FolderSet/KeepDates: outputs get the source's date
    std::string nameTemplate;              // FolderSet/NameTemplate, empty for NAME_Pm
    std::string ifExists = "overwrite";    // FolderSet/IfExists: overwrite, skip, unique, newer
    int jpegQuality = 100;                 // JPGSet/Quality, unclamped: the slider limits it
    bool optimizeHuffman = true;           // JPGSet/OHCodes
    std::string jpegColour = "rgb";        // JPGSet/Colour: "rgb", "444" or "420"
    int tiffCompression = 0;               // TIFFSet/COMPRESSED, index into the compression list
    int tiffDepth = 8;                     // TIFFSet/DEPTH, bits per sample: 16, else 8
    std::string resizeRule;                // Resize/Rule, "long:2048" etc., empty for none
    bool resizeEnlarge = false;            // Resize/Enlarge: smaller pictures grow to the rule
    std::array<std::string, 6> exifFields; // EXIFInfo/EXIF_01..EXIF_06
    std::string lastFolder;                // Browse/LastFolder: the folder the grid showed last
    std::string windowPlace;      // Window/Place: "x,y,width,height" of the unmaximised main window
    bool windowMaximized = false; // Window/Maximized
    std::string windowPanes;      // Window/Panes: the splitter's widths, "185,493,210"
    int cullMinStars = 0;         // Culling/MinStars: the filter's least stars, 0..5
    std::string cullLabels;       // Culling/Labels: "red,blue"..., empty for any
    bool cullHideRejected = false; // Culling/HideRejected
    int cullKinds = 7;             // Culling/Kinds: mask of RAW 1, JPEG 2, other 4
    std::string cullNameText;      // Culling/NameText: text within the file name
    std::string cullSort = "name"; // Culling/Sort: name, time, rating or size
    bool cullPairs = true;         // Culling/Pairs: RAW+JPEG shown as one picture
    int fullScreenPreload = 3;     // FullScreen/Preload: pictures made ahead each way (read only)
    int fullScreenMemoryMb = 512;  // FullScreen/MemoryMB: what those may hold (read only)
    bool cullStemSidecar = false;  // Culling/StemSidecar: new sidecars as NAME.xmp
    std::string homePage = "http://www.pelmora.com/";   // Links/HomePage (never written)
    std::string helpPage = "http://www.pelmora.com/85"; // Links/HelpPage (never written)
    std::string updateHost = "www.pelmora.com";         // Links/UpdateHost, may carry ":port"
    std::string
        language; // Interface/Language (never written): "ko", "en", or empty for the system's
};

// What reading made of values that are out of range or not of their key's form, one line per
// value: the key, the value found and what is used instead ("JPGSet/Quality=-5 is outside
// 10..100; 10 is used").
using AppSettingsCorrections = std::vector<std::string>;

// The groups of keys that one save button writes together. JpgTiff covers three sections
// (JPGSet, TIFFSet, Resize). Browse and Window are no button's: the main window writes them as
// it closes (Browse also whenever it opens a folder). Culling is no button's either: the filter
// bar writes it whenever it changes.
enum class AppSettingsGroup { Thumbnail, FolderSet, JpgTiff, ExifInfo, Browse, Window, Culling };

// The INI file beside the executable. Every call opens, works and closes: no handle is kept.
// load() never fails (an unreadable file reads as defaults); loadRequired() is for a file the
// user named, which must be there. Both keep the values as found (the controls that show them
// apply their own limits) and describe in `corrections` what the program will use instead.
// Saving writes only the keys of one group, keeps every other section and key of the file, and
// replaces the file in one step, so a refused write leaves the previous file whole; it then
// throws PelmoraError(Io, "Unable to write to <path>").
class AppSettingsFile {
public:
    AppSettingsFile(std::filesystem::path file, std::string defaultFolder);

    // The executable's path with its extension replaced by ".ini".
    static std::filesystem::path besideExecutable(const std::filesystem::path& executable);
    // "c:\" where drive letters exist, else the user's home folder.
    static std::string defaultFolderForThisSystem();

    const std::filesystem::path& path() const { return m_file; }
    AppSettings load(AppSettingsCorrections* corrections = nullptr) const;
    // Throws PelmoraError: Io when the file is missing or cannot be read, CorruptData when it is
    // not a settings file (a line that is neither a section, a key=value pair nor a comment, or
    // none of the program's sections).
    AppSettings loadRequired(AppSettingsCorrections& corrections) const;
    void save(AppSettingsGroup group, const AppSettings& values) const;

private:
    AppSettings defaults() const;

    std::filesystem::path m_file;
    std::string m_defaultFolder;
};

} // namespace pelmora
