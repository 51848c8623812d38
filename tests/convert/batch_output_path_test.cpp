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
    EXPECT_EQ(outputTarget("/p/a.jpg", options).folderToCreate, "");
}

} // namespace
