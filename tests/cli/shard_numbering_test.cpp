// Shards of one list with --if-exists unique, run one after another in either order, give every
// source the name one run gives it: a shard numbers by the plan's outputs, not by the files an
// earlier shard of the same plan wrote. Another program's files count as for one run; this
// program's own from an earlier run cannot be told from a shard's and keep only their own name.
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

using namespace pelmora::test;

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(PELMORA_BIN_DIR) + "/pelmora-cli";

// Which output each source went to, from the log's "NAME....Loading" and "OUTPUT....Make".
std::map<std::string, std::string> outputsOf(const std::string& log)
{
    std::map<std::string, std::string> outputs;
    std::istringstream lines(log);
    std::string line;
    std::string source;
    while (std::getline(lines, line)) {
        if (line.ends_with("....Loading"))
            source = line.substr(0, line.size() - 11);
        else if (const size_t make = line.find("....Make"); make != std::string::npos)
            outputs[source] = line.substr(0, make);
    }
    return outputs;
}

std::map<std::string, std::string> run(const fs::path& folder, const std::string& shard)
{
    int status = 0;
    const std::string log = runCommand("cd " + shellQuote(folder.string()) + " && " + kCli
            + " convert --if-exists unique --output out " + shard
            + " src/x.jpg src/x.png src/x.tif src/y.jpg 2>&1",
        &status);
    EXPECT_EQ(status, 0) << log;
    return outputsOf(log);
}

void makeSources(const fs::path& folder)
{
    fs::create_directories(folder / "src");
    fs::create_directories(folder / "out");
    int status = 0;
    for (const char* file : {"src/x.jpg", "src/x.png", "src/x.tif", "src/y.jpg"}) {
        runCommand("convert -size 16x12 xc:teal " + shellQuote((folder / file).string()), &status);
        ASSERT_EQ(status, 0);
    }
}

struct Before {
    const char* label;
    bool camerasFile; // out/x_Pm.jpg is a picture of another program
    bool ownOutput;   // out/x_Pm.jpg is this program's, from an earlier run
};

TEST(ShardNumbering, ShardsInEitherOrderNameAsOneRun)
{
    if (!haveProgram("convert"))
        GTEST_SKIP() << "ImageMagick is needed";
    const Before cases[] = {
        {"an empty folder", false, false},
        {"a camera's file in the way", true, false},
        {"an earlier run's output in the way", false, true},
    };
    for (const Before& c : cases) {
        for (const std::vector<std::string>& order :
            {std::vector<std::string> {"1/2", "2/2"}, std::vector<std::string> {"2/2", "1/2"}}) {
            SCOPED_TRACE(std::string(c.label) + ", shard " + order.front() + " first");
            TempDir dir;
            for (const char* folder : {"one", "sharded"}) {
                makeSources(dir / folder);
                int status = 0;
                if (c.camerasFile)
                    runCommand("convert -size 8x8 xc:red "
                            + shellQuote((dir / folder / "out/x_Pm.jpg").string()),
                        &status);
                if (c.ownOutput)
                    runCommand(kCli + " convert --output "
                            + shellQuote((dir / folder / "out").string()) + " "
                            + shellQuote((dir / folder / "src/x.jpg").string()),
                        &status);
                ASSERT_EQ(status, 0);
            }
            const std::map<std::string, std::string> one = run(dir / "one", "");
            std::map<std::string, std::string> sharded;
            for (const std::string& shard : order)
                sharded.merge(run(dir / "sharded", "--shard " + shard));
            EXPECT_EQ(one.size(), 4u);
            if (!c.ownOutput) {
                EXPECT_EQ(sharded, one);
                continue;
            }
            // An earlier output looks like one a shard wrote: the names may differ from one
            // run's, but each source has a name of its own and the earlier output stays.
            std::set<std::string> names;
            for (const auto& [source, output] : sharded)
                names.insert(output);
            EXPECT_EQ(sharded.size(), 4u);
            EXPECT_EQ(names.size(), 4u);
            EXPECT_EQ(names.count("x_Pm.jpg"), 0u);
        }
    }
}

} // namespace
