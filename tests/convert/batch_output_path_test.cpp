/*
 * Checks how a source path and the batch options become an output path, the name shown in the log
 * and the folder to create. Each test fills BatchOptions, calls outputTarget and compares the
 * resulting strings; the paths are invented, and no test here creates files. The cases move from
 * the folder rules and default names to name templates, and then to source trees whose layout is
 * repeated under the user's folder.
 */
#include "convert/batch_output_path.h"

#include <gtest/gtest.h>

using namespace pelmora;

namespace {

struct Case {
    const char* source;
    BatchFormat format;
    BatchFolder folder;
    const char* userFolder;
    const char* path;
    const char* logName;
};

TEST(BatchOutputPath, FolderRulesAndNames)
{
    // The default name cuts the source name at its last dot, so a.b.nef gives a.b_Pm.tif. A name
    // without a dot leaves nothing before the suffix: scan gives _Pm.jpg.
    const Case cases[] = {
        {"/p/IMG_0001.CR2", BatchFormat::Jpeg, BatchFolder::Source, "", "/p/IMG_0001_Pm.jpg",
            "IMG_0001_Pm.jpg"},
        {"/p/IMG_0001.CR2", BatchFormat::Jpeg, BatchFolder::OutputSubfolder, "",
            "/p/output/IMG_0001_Pm.jpg", "output/IMG_0001_Pm.jpg"},
        {"/p/a.b.nef", BatchFormat::Tiff, BatchFolder::UserFolder, "/out", "/out/a.b_Pm.tif",
            "a.b_Pm.tif"},
        {"/p/a.nef", BatchFormat::Tiff, BatchFolder::UserFolder, "/out/", "/out//a_Pm.tif",
            "a_Pm.tif"},
        {"/x/scan", BatchFormat::Jpeg, BatchFolder::Source, "", "/x/_Pm.jpg", "_Pm.jpg"},
    };
    for (const auto& c : cases) {
        BatchOptions options;
        options.format = c.format;
        options.folder = c.folder;
        options.userFolder = c.userFolder;
        OutputTarget target = outputTarget(c.source, options);
        EXPECT_EQ(target.path, c.path) << c.source;
        EXPECT_EQ(target.logName, c.logName) << c.source;
    }
}

TEST(BatchOutputPath, OnlyTheSubfolderRuleCreatesAFolder)
{
    BatchOptions options;
    options.folder = BatchFolder::OutputSubfolder;
    EXPECT_EQ(outputTarget("/p/a.jpg", options).folderToCreate, "/p/output/");
    options.folder = BatchFolder::UserFolder;
    options.userFolder = "/missing";
    // A user folder itself is not offered for creation, even when it may be absent.
    EXPECT_EQ(outputTarget("/p/a.jpg", options).folderToCreate, "");
}

TEST(BatchOutputPath, TemplatesNameTheFileAndTheFormatGivesTheExtension)
{
    BatchOptions options;
    options.nameTemplate = "{seq:3}_{name}.{ext}";
    options.format = BatchFormat::WebP;
    // {ext} is the source's own extension, so CR3 stays inside the name and the format still adds
    // .webp after it. The number 12 is padded to 012.
    EXPECT_EQ(outputTarget("/p/IMG_7.CR3", options, 12).path, "/p/012_IMG_7.CR3.webp");
    // The stem of a name without a dot is the whole name, unlike the default rule's base name.
    options.nameTemplate = "{name}";
    options.format = BatchFormat::Avif;
    EXPECT_EQ(outputTarget("/x/scan", options).path, "/x/scan.avif");
    options.folder = BatchFolder::OutputSubfolder;
    EXPECT_EQ(outputTarget("/x/scan", options).logName, "output/scan.avif");
}

TEST(BatchOutputPath, AWalkedTreeKeepsItsLayoutUnderTheChosenFolder)
{
    BatchOptions options;
    options.folder = BatchFolder::UserFolder;
    options.userFolder = "/web";
    // A root works with or without a closing slash. Dot segments are resolved before matching, so
    // ./day1/../day2 gives day2. Roots match whole folder names: /nas/shootx lies outside
    // /nas/shoot, and its file goes straight into /web.
    options.treeRoots = {"/nas/shoot/", "/other"};
    const struct {
        const char* source;
        const char* path;
        const char* logName;
        // Empty when the output lands directly in the user folder; otherwise the subfolder taken
        // from the tree.
        const char* folderToCreate;
    } cases[] = {
        {"/nas/shoot/a.nef", "/web/a_Pm.jpg", "a_Pm.jpg", ""},
        {"/nas/shoot/day1/card2/a.nef", "/web/day1/card2/a_Pm.jpg", "day1/card2/a_Pm.jpg",
            "/web/day1/card2/"},
        {"/nas/shoot/./day1/../day2/b.nef", "/web/day2/b_Pm.jpg", "day2/b_Pm.jpg", "/web/day2/"},
        {"/nas/shootx/c.nef", "/web/c_Pm.jpg", "c_Pm.jpg", ""},
        {"/nas/d.nef", "/web/d_Pm.jpg", "d_Pm.jpg", ""},
    };
    for (const auto& c : cases) {
        const OutputTarget target = outputTarget(c.source, options);
        EXPECT_EQ(target.path, c.path) << c.source;
        EXPECT_EQ(target.logName, c.logName) << c.source;
        EXPECT_EQ(target.folderToCreate, c.folderToCreate) << c.source;
    }
}

} // namespace
