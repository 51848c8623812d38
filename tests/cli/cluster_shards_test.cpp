// The cluster recipe end to end on this machine: GNU parallel runs the shards of a list through
// contrib/cluster/pelmora-parallel, and the result must be what one unsharded run makes.
#include "tests/support/cluster_runs.h"
#include "tests/support/colour_fixtures.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace pelmora::test;

const std::string kCli = clusterCli();
const fs::path kContrib = contribFolder();

// Every file under `folder`, by its path relative to it, with its bytes; the hidden
// temporaries of writes in progress only when asked for.
std::map<std::string, std::string> contents(const fs::path& folder, bool hidden = true)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()
            && (hidden || !entry.path().filename().string().starts_with('.')))
            files[fs::relative(entry.path(), folder).string()] = readAll(entry.path());
    return files;
}

// The report without its timings, which differ from run to run, and with output names only
// (the runs write into different folders).
std::string withoutSeconds(const fs::path& report)
{
    return runCommand("python3 -c "
        + shellQuote("import json,sys; r=json.load(open(sys.argv[1])); "
                     "[f.pop('seconds') for f in r['files']]; "
                     "[f.update(output=f['output'].rsplit('/', 1)[-1]) for f in r['files']]; "
                     "r['totals'].pop('seconds'); r.pop('shard', None); "
                     "print(json.dumps(r, sort_keys=True))")
        + " " + shellQuote(report.string()));
}

// A mixed set: pictures in two formats and two folders whose names repeat (the template's
// sequence number keeps their outputs apart in one folder), and one damaged file.
std::vector<fs::path> makeSources(const fs::path& root)
{
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    std::vector<fs::path> sources;
    for (int i = 0; i < 9; ++i) {
        const fs::path jpeg = root / (i < 5 ? "a" : "b") / ("p" + std::to_string(i % 5) + ".jpg");
        writeBytes(jpeg, makeJpeg(96 + 8 * i, 64, uint8_t(20 * i), 90, 200));
        sources.push_back(jpeg);
    }
    writeTiff(root / "a" / "p1.tif", 40, 30, 3, std::vector<uint8_t>(40 * 30 * 3, 77), {});
    sources.push_back(root / "a" / "p1.tif");
    writeBytes(root / "b" / "broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0});
    sources.push_back(root / "b" / "broken.jpg");
    return sources;
}

class ClusterShards : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveProgram("parallel") || !haveProgram("python3"))
            GTEST_SKIP() << "GNU parallel and python3 are needed";
        sources = makeSources(dir / "in");
        writeSourceList(dir / "list", sources, '\0');
    }
    std::string options(const fs::path& out) const
    {
        return "--output " + shellQuote(out.string())
            + " --name-template '{seq:2}_{name}' --resize long:64 --jobs 1";
    }

    TempDir dir;
    std::vector<fs::path> sources;
};

TEST_F(ClusterShards, ThreeShardsByParallelMakeWhatOneRunMakes)
{
    fs::create_directories(dir / "whole");
    fs::create_directories(dir / "sharded");
    int status = 0;
    const std::string one = runCommand(kCli + " convert --files-from "
            + shellQuote((dir / "list").string()) + " " + options(dir / "whole") + " --report "
            + shellQuote((dir / "whole.json").string()) + " 2>&1",
        &status);
    ASSERT_EQ(status, 1) << one; // the damaged file fails
    const fs::path logins = dir / "machines";
    writeBytes(logins, {':', '\n'});
    const std::string sharded = runCommand("PELMORA_CLI=" + shellQuote(kCli) + " "
            + shellQuote((kContrib / "cluster" / "pelmora-parallel").string()) + " "
            + shellQuote(logins.string()) + " 3 " + shellQuote((dir / "list").string()) + " "
            + shellQuote((dir / "sharded.json").string()) + " " + options(dir / "sharded")
            + " 2>&1",
        &status);
    EXPECT_EQ(status, 1) << sharded;
    const auto whole = contents(dir / "whole");
    EXPECT_EQ(whole.size(), sources.size() - 1);
    EXPECT_EQ(contents(dir / "sharded"), whole);
    for (int shard = 1; shard <= 3; ++shard)
        EXPECT_TRUE(fs::exists(dir / ("sharded.json.shard-" + std::to_string(shard) + ".json")));
    EXPECT_EQ(withoutSeconds(dir / "sharded.json"), withoutSeconds(dir / "whole.json"));
}

TEST_F(ClusterShards, AShardKilledMidwayIsRunAgainAndCompletesTheSet)
{
    const fs::path out = dir / "out";
    fs::create_directories(out);
    int status = 0;
    // The slow format gives the kill time to land between files; shard 1 of 1 is the whole list.
    const std::string command = "exec " + kCli
        + " convert --if-exists skip --shard 1/1 --files-from "
        + shellQuote((dir / "list").string()) + " " + options(out)
        + " --format avif >/dev/null 2>&1";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (contents(out, false).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const size_t before = contents(out, false).size();
    ASSERT_GE(before, 1u);
    ASSERT_LT(before, sources.size() - 1) << "the shard finished before it could be killed";

    fs::create_directories(dir / "whole-avif");
    runCommand(kCli + " convert --files-from " + shellQuote((dir / "list").string()) + " "
            + options(dir / "whole-avif") + " --format avif 2>&1",
        &status);
    const std::string rerun
        = runCommand(kCli + " convert --if-exists skip --shard 1/1 --files-from "
                + shellQuote((dir / "list").string()) + " " + options(out)
                + " --format avif --report " + shellQuote((dir / "rerun.json").string()) + " 2>&1",
            &status);
    // Hidden temporaries the kill left behind are another matter (the next run into the folder
    // sweeps them); the pictures must be complete and the same.
    EXPECT_EQ(contents(out, false), contents(dir / "whole-avif")) << rerun;
    const std::string statuses = runCommand("python3 -c "
        + shellQuote("import json,sys; t=json.load(open(sys.argv[1]))['totals']; "
                     "print(t['skipped'], t['converted'] + t['skipped'] + t['failed'])")
        + " " + shellQuote((dir / "rerun.json").string()));
    EXPECT_EQ(statuses, std::to_string(before) + " " + std::to_string(sources.size()) + "\n");
}

} // namespace
