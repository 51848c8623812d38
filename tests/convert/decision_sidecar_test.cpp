// Stars, labels and rejects in XMP sidecars, judged by exiftool and exiv2: new sidecars of both
// names, an editor's sidecar whose every other property survives, a sidecar that cannot be
// parsed or a folder that takes no file left as they were, and ratings written by exiftool or
// by the camera read back.
#include "convert/decision_sidecar.h"

#include "core/pelmora_error.h"
#include "tests/support/camera_exif.h"
#include "tests/support/exiftool_reader.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace pelmora::test {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are in the file. A file that cannot be opened gives an empty
// string and no error, so a comparison with known contents fails if the file has vanished.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replaces whatever the file held. The temporary stream is destroyed at the end of the statement,
// so the text has been flushed and the file closed before the caller goes on.
void spill(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A raw editor's sidecar as it writes one after two edits: its history stack as a sequence of
// structures, module parameters, a mask list and the file's own rating and label.
const std::string kEditorSidecar = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:exif="http://ns.adobe.com/exif/1.0/"
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"
    xmlns:darktable="http://darktable.sf.net/"
   exif:DateTimeOriginal="2024:05:01 10:11:12.345"
   xmp:Rating="1"
   xmp:Label="Green"
   xmpMM:DerivedFrom="IMG_0001.CR2"
   darktable:import_timestamp="63852000000000000"
   darktable:xmp_version="5"
   darktable:raw_params="0"
   darktable:auto_presets_applied="1"
   darktable:history_end="2"
   darktable:iop_order_version="4">
   <darktable:masks_history>
    <rdf:Seq/>
   </darktable:masks_history>
   <darktable:history>
    <rdf:Seq>
     <rdf:li
      darktable:num="0"
      darktable:operation="exposure"
      darktable:enabled="1"
      darktable:modversion="6"
      darktable:params="00000000000080b9666666be00000000"
      darktable:multi_name=""
      darktable:multi_priority="0"
      darktable:blendop_version="13"
      darktable:blendop_params="gz11eJxjYGBgYAFiCQYYOOHEgAZY0QVwggZ7CB6pfOygYtRihx"/>
     <rdf:li
      darktable:num="1"
      darktable:operation="colorin"
      darktable:enabled="1"
      darktable:modversion="7"
      darktable:params="gz48eJzjZhgFo2AU0AsAAANwAAE="
      darktable:multi_name="mask 1"
      darktable:multi_priority="1"
      darktable:blendop_version="13"
      darktable:blendop_params="gz11eJxjYGBgYAFiCQYYOOHEgAZY0QVwggZ7CB6pfOygYtRihx"/>
    </rdf:Seq>
   </darktable:history>
   <dc:subject xmlns:dc="http://purl.org/dc/elements/1.1/">
    <rdf:Bag>
     <rdf:li>client</rdf:li>
     <rdf:li>darktable|format|cr2</rdf:li>
    </rdf:Bag>
   </dc:subject>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";

// A raw converter's sidecar in the other naming: camera raw settings, a tone curve sequence,
// a label of the converter's own ("Select") and no rating.
const std::string kConverterSidecar
    = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="Adobe XMP Core 7.0-c000 1.000000, 0000/00/00-00:00:00        ">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/"
    xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"
   xmp:Label="Select"
   xmp:CreatorTool="Converter 12.0"
   photoshop:SidecarForExtension="NEF"
   crs:Version="15.0"
   crs:ProcessVersion="11.0"
   crs:WhiteBalance="As Shot"
   crs:Exposure2012="+0.35"
   crs:Contrast2012="+12"
   crs:Highlights2012="-40"
   crs:Shadows2012="+25"
   crs:HasSettings="True">
   <crs:ToneCurvePV2012>
    <rdf:Seq>
     <rdf:li>0, 0</rdf:li>
     <rdf:li>64, 60</rdf:li>
     <rdf:li>255, 255</rdf:li>
    </rdf:Seq>
   </crs:ToneCurvePV2012>
   <crs:Look>
    <rdf:Description crs:Name="Adobe Color" crs:Amount="1.000000"/>
   </crs:Look>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";

// Every property the judge sees except xmp:Rating and xmp:Label (and the EXIF rating exiv2
// derives from the first), one line each.
std::set<std::string> exiv2Others(const fs::path& sidecar)
{
    // Error output is merged in, so a complaint that exiv2 makes after the rewrite but not before
    // shows up as a difference.
    std::istringstream lines(runCommand("exiv2 -Pkv " + shellQuote(sidecar.string()) + " 2>&1"));
    std::set<std::string> out;
    // Runs of spaces are squeezed to one because the column padding is not part of a value. The
    // set ignores the order of the properties, which a rewrite may change.
    for (std::string line; std::getline(lines, line);)
        if (!std::regex_search(
                line, std::regex("^(Xmp.xmp.Rating|Xmp.xmp.Label|Exif.Image.Rating)")))
            out.insert(std::regex_replace(line, std::regex(" +"), " "));
    return out;
}

// The toolkit's name is the writer's, not the picture's: it is left out.
std::set<std::string> exiftoolOthers(const fs::path& sidecar)
{
    // Here -a keeps duplicate tags, -G1 names the group of each and -struct prints nested
    // structures whole, so a history entry that loses a field is noticed. The System group is left
    // out because file size and times change with any rewrite.
    std::istringstream lines(
        runCommand("exiftool -a -G1 -s -struct -x XMP-xmp:Rating -x XMP-xmp:Label -x System:all "
                   "-x ExifTool:all -x XMP-x:XMPToolkit "
            + shellQuote(sidecar.string()) + " 2>&1"));
    std::set<std::string> out;
    for (std::string line; std::getline(lines, line);)
        out.insert(std::regex_replace(line, std::regex(" +"), " "));
    return out;
}

// With -n the rating comes back as a plain number. The map's keys are the tag names without their
// group, and a tag the file lacks has no entry.
std::map<std::string, std::string> decisionTags(const fs::path& sidecar)
{
    return exiftoolValues(sidecar, {"XMP-xmp:Rating", "XMP-xmp:Label"}, "-n");
}

// Prints the value of one key, with the line break removed so that it compares directly with a
// literal such as "3".
std::string exiv2Value(const fs::path& sidecar, const std::string& key)
{
    return runCommand(
        "exiv2 -K " + key + " -Pv " + shellQuote(sidecar.string()) + " 2>/dev/null | tr -d '\\n'");
}

class DecisionSidecar : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip inside SetUp also keeps the test body from running, so the tests can count on
        // both programs being there.
        if (!haveProgram("exiftool") || !haveProgram("exiv2"))
            GTEST_SKIP() << "exiftool and exiv2 judge these tests";
        picture = dir / "IMG_0001.CR2";
        // The picture is plain text under a raw file's name, so no rating can come out of it; what
        // the tests read must come from the sidecar. The same text later shows whether the picture
        // was touched.
        spill(picture, "not read: the picture is never written");
    }

    TempDir dir;
    fs::path picture;
};

TEST_F(DecisionSidecar, NewSidecarsOfEitherNameHoldWhatBothJudgesRead)
{
    struct Case {
        SidecarNaming naming;
        PictureDecision decision;
        const char* file;
        const char* rating;
        const char* label; // "" for none written
    };
    const Case cases[] = {
        {SidecarNaming::WithExtension, {3, ColourLabel::Red}, "IMG_0001.CR2.xmp", "3", "Red"},
        {SidecarNaming::StemOnly, {5, ColourLabel::Purple}, "IMG_0001.xmp", "5", "Purple"},
        {SidecarNaming::WithExtension, {PictureDecision::kRejected, ColourLabel::None},
            "IMG_0001.CR2.xmp", "-1", ""},
        {SidecarNaming::StemOnly, {0, ColourLabel::Blue}, "IMG_0001.xmp", "0", "Blue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + std::string(" ") + c.rating);
        // Both names are cleared before each case. A sidecar left from the case before would be
        // picked up by write, whatever naming the store was given.
        fs::remove(dir / "IMG_0001.CR2.xmp");
        fs::remove(dir / "IMG_0001.xmp");
        const std::string written = DecisionStore(c.naming).write(picture.string(), c.decision);
        EXPECT_EQ(fs::path(written), dir / c.file);
        auto tags = decisionTags(dir / c.file);
        EXPECT_EQ(tags["Rating"], c.rating);
        // This count must come before the lookup on the next line: operator[] adds a missing key,
        // after which the rejected case without a label would count 1.
        EXPECT_EQ(tags.count("Label"), *c.label ? 1u : 0u);
        EXPECT_EQ(tags["Label"], c.label);
        EXPECT_EQ(exiv2Value(dir / c.file, "Xmp.xmp.Rating"), c.rating);
        // Read back by a store with the default naming, so sidecars of both names have to be found
        // without being told which one was written.
        EXPECT_EQ(DecisionStore().read(picture.string()).decision, c.decision);
    }
    EXPECT_EQ(slurp(picture), "not read: the picture is never written");
}

// Each case puts one sidecar in place, notes what both programs see in it, writes a decision and
// compares again. The store asks for the name with the extension throughout, yet the file that is
// already there has to be the one written.
TEST_F(DecisionSidecar, EditorSidecarsKeepEveryOtherPropertyInTheirOwnName)
{
    struct Case {
        const char* file;
        const std::string* text;
        PictureDecision decision;
        // Limits the write to the rating or the label; the other part of the decision must then be
        // ignored.
        DecisionParts parts;
        const char* rating;
        const char* label;
    };
    // The second case passes no label but writes the rating alone, so the editor's "Green" has to
    // stay. The third leaves the converter's "Select" for the same reason. The last writes a label
    // alone, and its rating of 0 must not add a rating to a file that had none.
    const Case cases[] = {
        {"IMG_0001.CR2.xmp", &kEditorSidecar, {4, ColourLabel::Yellow}, DecisionParts::Both, "4",
            "Yellow"},
        {"IMG_0001.CR2.xmp", &kEditorSidecar, {PictureDecision::kRejected, ColourLabel::None},
            DecisionParts::Rating, "-1", "Green"},
        {"IMG_0001.xmp", &kConverterSidecar, {2, ColourLabel::Red}, DecisionParts::Rating, "2",
            "Select"},
        {"IMG_0001.xmp", &kConverterSidecar, {0, ColourLabel::Blue}, DecisionParts::Label, "",
            "Blue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + std::string(" ") + c.rating + c.label);
        fs::remove(dir / "IMG_0001.CR2.xmp");
        fs::remove(dir / "IMG_0001.xmp");
        const fs::path sidecar = dir / c.file;
        spill(sidecar, *c.text);
        const auto exiv2Before = exiv2Others(sidecar);
        const auto exiftoolBefore = exiftoolOthers(sidecar);
        // Guards the comparisons below: if exiv2 could not read the sidecar, two equally poor
        // listings would match and prove nothing.
        ASSERT_GT(exiv2Before.size(), 10u);

        EXPECT_EQ(fs::path(DecisionStore(SidecarNaming::WithExtension)
                               .write(picture.string(), c.decision, c.parts)),
            sidecar);

        EXPECT_EQ(exiv2Others(sidecar), exiv2Before);
        EXPECT_EQ(exiftoolOthers(sidecar), exiftoolBefore);
        auto tags = decisionTags(sidecar);
        EXPECT_EQ(tags["Rating"], c.rating);
        EXPECT_EQ(tags["Label"], c.label);
        // The two entries are the picture and its sidecar, so a temporary file left in the folder
        // fails here as well.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
            << "no second sidecar beside the one that exists";
    }
}

// A sidecar the parser cannot read, and one without write permission (refused for every
// user, root included): each stays byte for byte, and the error names it.
TEST_F(DecisionSidecar, SidecarsThatCannotBeRewrittenStayWholeWithAClearError)
{
    struct Case {
        const char* name;
        const char* file;
        std::string contents;
        bool writable;
        ErrorCode code;
    };
    // Half of the editor's sidecar ends with its elements still open, so it is not well-formed
    // XML. The second sidecar is valid and fails for its permissions alone, hence the different
    // error codes.
    const Case cases[] = {
        {"unreadable", "IMG_0001.CR2.xmp", kEditorSidecar.substr(0, kEditorSidecar.size() / 2),
            true, ErrorCode::CorruptData},
        {"no write bit", "IMG_0001.xmp", kConverterSidecar, false, ErrorCode::Io},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path sidecar = dir / c.file;
        spill(sidecar, c.contents);
        if (!c.writable)
            fs::permissions(sidecar, fs::perms::owner_read | fs::perms::group_read);
        // Reading is checked for the broken file alone, as the other one can still be read. A read
        // does not throw: it returns the default decision and names the file in its error text.
        if (c.code == ErrorCode::CorruptData) {
            const DecisionRead read = DecisionStore().read(picture.string());
            EXPECT_NE(read.error.find(c.file), std::string::npos) << read.error;
            EXPECT_EQ(read.decision, PictureDecision {});
        }
        try {
            DecisionStore().write(picture.string(), {5, ColourLabel::Red});
            // Reached if write returns without throwing. Without this line the checks in the catch
            // block would be skipped and the test would pass.
            ADD_FAILURE() << "the sidecar was written";
        } catch (const PelmoraError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.path(), sidecar.string());
        }
        EXPECT_EQ(slurp(sidecar), c.contents);
        // Still just the picture and the sidecar: the failed write may not leave a temporary or a
        // second sidecar behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
        fs::permissions(sidecar, fs::perms::owner_all);
        // The two cases use different names, so a leftover would give the next case two sidecars
        // and upset its count.
        fs::remove(sidecar);
    }
}

TEST_F(DecisionSidecar, ReadOnlyFolderGivesAnErrorNamingTheSidecar)
{
    // The permission bits of a folder do not stop root, so the write would succeed and the test
    // would fail for the wrong reason.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    // Read and execute still let the store list the folder and open what is in it; creating a file
    // is what fails.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    try {
        DecisionStore().write(picture.string(), {2, ColourLabel::None});
        ADD_FAILURE() << "a read-only folder took a sidecar";
    } catch (const PelmoraError& error) {
        EXPECT_EQ(error.code(), ErrorCode::Io);
        // No sidecar exists yet, so the error has to name the one that would have been made, which
        // under the default naming keeps the picture's extension.
        EXPECT_EQ(error.path(), (dir / "IMG_0001.CR2.xmp").string());
    }
    // Entries cannot be deleted from a folder without write permission, so it is given back before
    // the test ends.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(dir / "IMG_0001.CR2.xmp"));
}

TEST_F(DecisionSidecar, RatingsAnotherProgramWroteAreRead)
{
    struct Case {
        const char* sidecar;
        const char* arguments;
        PictureDecision expected;
    };
    // The lower-case "yellow" has to be recognised. "Review" is no colour, so it reads as no
    // label, but the sidecar is still reported as the origin and no error is set.
    const Case cases[] = {
        {"IMG_0001.CR2.xmp", "-XMP-xmp:Rating=4 -XMP-xmp:Label=Blue", {4, ColourLabel::Blue}},
        {"IMG_0001.xmp", "-XMP-xmp:Rating=-1", {PictureDecision::kRejected, ColourLabel::None}},
        {"IMG_0001.xmp", "-XMP-xmp:Rating=2 -XMP-xmp:Label=yellow", {2, ColourLabel::Yellow}},
        {"IMG_0001.CR2.xmp", "-XMP-xmp:Label=Review", {0, ColourLabel::None}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        fs::remove(dir / "IMG_0001.CR2.xmp");
        fs::remove(dir / "IMG_0001.xmp");
        int status = 0;
        // With -o and no source picture, exiftool builds a new XMP file from the given tags. It
        // refuses to write over an existing file, which is one more reason for the removals above.
        runCommand("exiftool -q -o " + shellQuote((dir / c.sidecar).string()) + " " + c.arguments
                + " 2>&1",
            &status);
        ASSERT_EQ(status, 0);
        const DecisionRead read = DecisionStore().read(picture.string());
        EXPECT_EQ(read.decision, c.expected);
        EXPECT_EQ(read.origin, DecisionOrigin::Sidecar);
        EXPECT_EQ(fs::path(read.sidecar), dir / c.sidecar);
        EXPECT_EQ(read.error, "");
    }
}

// Three places can hold a rating, and each step adds a stronger one: 3 in the camera's EXIF, then
// 5 in XMP embedded in the picture, then 1 in a sidecar. After each step the newest has to win.
TEST_F(DecisionSidecar, CameraRatingIsReadAndASidecarOverridesIt)
{
    // EXIF may be stored in either byte order, and reading it in the wrong one would garble the
    // rating.
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const fs::path jpeg = dir / "camera.jpg";
        CameraExif exif;
        exif.bigEndian = bigEndian;
        writeBytes(jpeg, jpegWithExifBlock(exif.tiff()));
        DecisionRead read = DecisionStore().read(jpeg.string());
        EXPECT_EQ(read.decision.rating, 3) << "the camera EXIF fixture's rating";
        EXPECT_EQ(read.origin, DecisionOrigin::Camera);
        // With false as the second argument the same picture reads as unrated, so the camera's
        // rating has been left out.
        EXPECT_EQ(DecisionStore().read(jpeg.string(), false).decision.rating, 0);

        int status = 0;
        // With -overwrite_original exiftool changes the picture in place and leaves no backup copy
        // beside it.
        runCommand("exiftool -q -overwrite_original -XMP-xmp:Rating=5 " + shellQuote(jpeg.string())
                + " 2>&1",
            &status);
        ASSERT_EQ(status, 0);
        // Taken after exiftool's change and before the store writes, so the comparison further
        // down concerns the store alone.
        const std::string bytes = slurp(jpeg);
        EXPECT_EQ(DecisionStore().read(jpeg.string()).decision.rating, 5)
            << "embedded XMP before EXIF";

        DecisionStore().write(jpeg.string(), {1, ColourLabel::Green});
        read = DecisionStore().read(jpeg.string());
        EXPECT_EQ(read.decision, (PictureDecision {1, ColourLabel::Green}));
        EXPECT_EQ(read.origin, DecisionOrigin::Sidecar);
        EXPECT_EQ(slurp(jpeg), bytes) << "the picture itself is never written";
        // Otherwise the second round would read this sidecar where it expects the camera's rating.
        fs::remove(dir / "camera.jpg.xmp");
    }
}

TEST(DecisionChange, KeysChangeOnlyTheirPart)
{
    using K = DecisionChange::Kind;
    struct Case {
        PictureDecision before;
        DecisionChange change;
        PictureDecision after;
    };
    // Nine stars are held to 5, and stars given to a reject lift the rejection. Applying the label
    // a picture already has clears it, while another label replaces it. Unreject goes back to 0,
    // as the rating from before the rejection is not kept, and it leaves a picture that was not
    // rejected at 4. In each case the other part of the decision stays as it was.
    const Case cases[] = {
        {{0, ColourLabel::Red}, {K::Stars, 4}, {4, ColourLabel::Red}},
        {{PictureDecision::kRejected, ColourLabel::None}, {K::Stars, 2}, {2, ColourLabel::None}},
        {{3, ColourLabel::None}, {K::Stars, 9}, {5, ColourLabel::None}},
        {{3, ColourLabel::None}, {K::Label, 0, ColourLabel::Blue}, {3, ColourLabel::Blue}},
        {{3, ColourLabel::Blue}, {K::Label, 0, ColourLabel::Blue}, {3, ColourLabel::None}},
        {{3, ColourLabel::Blue}, {K::Label, 0, ColourLabel::Red}, {3, ColourLabel::Red}},
        {{4, ColourLabel::Green}, {K::Reject}, {PictureDecision::kRejected, ColourLabel::Green}},
        {{PictureDecision::kRejected, ColourLabel::Green}, {K::Unreject}, {0, ColourLabel::Green}},
        {{4, ColourLabel::Green}, {K::Unreject}, {4, ColourLabel::Green}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.change.appliedTo(c.before), c.after)
            << c.before.rating << " " << int(c.change.kind);
}

TEST(ColourLabelNames, RoundTripAndForeignNames)
{
    // Ties the two functions together: each of the five names that may be written must read back
    // as the same colour.
    for (ColourLabel label : {ColourLabel::Red, ColourLabel::Yellow, ColourLabel::Green,
             ColourLabel::Blue, ColourLabel::Purple})
        EXPECT_EQ(parseColourLabel(colourLabelName(label)), label);
    EXPECT_EQ(parseColourLabel("PURPLE"), ColourLabel::Purple);
    EXPECT_EQ(parseColourLabel(""), ColourLabel::None);
    // An unknown name gives nullopt and not ColourLabel::None, so a caller can tell another
    // program's label from no label. "Re" shows that the start of a name is not enough for a
    // match.
    EXPECT_EQ(parseColourLabel("Select"), std::nullopt);
    EXPECT_EQ(parseColourLabel("Re"), std::nullopt);
}

} // namespace
} // namespace pelmora::test
