// The cluster scripts of contrib/ as a scheduler runs them: the Slurm array task with the
// variables Slurm sets, the merge of shards whose runs were killed or do not belong together.
#include "tests/support/cluster_runs.h"
#include "tests/support/colour_fixtures.h"
#include "tests/support/dng_builder.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace pelmora::test;

const std::string kCli = clusterCli();
const fs::path kContrib = contribFolder();

std::string q(const fs::path& path)
{
    return shellQuote(path.string());
}

// Python over a JSON report bound to `r`.
std::string reportQuery(const fs::path& report, const std::string& expression)
{
    return runCommand("python3 -c "
        + shellQuote("import json,sys; r=json.load(open(sys.argv[1])); print(" + expression + ")")
        + " " + q(report) + " 2>&1");
}

class ClusterScripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveProgram("python3") || !haveProgram("bash"))
            GTEST_SKIP() << "python3 and bash are needed";
        std::vector<fs::path> sources;
        for (int i = 1; i <= 7; ++i) {
            sources.push_back(dir / ("p" + std::to_string(i) + ".jpg"));
            writeBytes(sources.back(), makeJpeg(32, 24, uint8_t(30 * i), 90, 200));
        }
        writeSourceList(dir / "list", sources, '\n');
    }
    // The merge of the given reports into merged.json; answers its status and messages.
    std::string merge(const std::vector<std::string>& reports, int& status)
    {
        std::string command = q(kContrib / "merge-reports") + " --output " + q(dir / "merged.json");
        for (const std::string& report : reports)
            command += " " + q(dir / report);
        return runCommand(command + " 2>&1", &status);
    }

    TempDir dir;
};

// Slurm's variables for a task: the first submission of a 3-task array, the same job's task 3
// submitted again alone, and the CPUs and memory Slurm gave the task.
TEST_F(ClusterScripts, ASlurmTaskConvertsItsShardOfTheJobWithTheCpusItWasGiven)
{
    struct Case {
        const char* name;
        const char* environment;
        const char* shard;
        const char* expectedIndexes;
        const char* expectedOptions;
    } const cases[] = {
        {"first submission",
            "SLURM_ARRAY_TASK_ID=2 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=3 "
            "SLURM_ARRAY_TASK_COUNT=3 SLURM_CPUS_PER_TASK=2",
            "2", "[2, 5]", "--jobs 2 "},
        {"resubmitted alone",
            "SLURM_ARRAY_TASK_ID=3 SLURM_ARRAY_TASK_MIN=3 SLURM_ARRAY_TASK_MAX=3 "
            "SLURM_ARRAY_TASK_COUNT=1 SLURM_CPUS_ON_NODE=1 SLURM_MEM_PER_NODE=4000",
            "3", "[3, 6]", "--jobs 1 --memory-limit 3000M "},
        {"memory per CPU", "SLURM_ARRAY_TASK_ID=1 SLURM_CPUS_PER_TASK=4 SLURM_MEM_PER_CPU=1000",
            "1", "[1, 4, 7]", "--jobs 4 --memory-limit 3000M "},
    };
    // The program as the task calls it, with its arguments noted.
    const fs::path recorder = dir / "recorder";
    std::ofstream(recorder) << "#!/bin/sh\necho \"$*\" > " << q(dir / "arguments") << "\nexec "
                            << kCli << " \"$@\"\n";
    fs::permissions(recorder, fs::perms::owner_all, fs::perm_options::add);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int status = 0;
        const std::string log
            = runCommand(std::string(c.environment) + " PELMORA_CLI=" + q(recorder) + " bash "
                    + q(kContrib / "cluster" / "pelmora-array.sbatch") + " 3 " + q(dir / "list")
                    + " " + q(dir / "reports") + " --output " + q(dir / "out") + " 2>&1",
                &status);
        EXPECT_EQ(status, 0) << log;
        const fs::path report = dir / "reports" / ("shard-" + std::string(c.shard) + ".json");
        EXPECT_EQ(reportQuery(report, "r['shard']['count'], [f['index'] for f in r['files']]"),
            "3 " + std::string(c.expectedIndexes) + "\n");
        const std::string arguments = readAll(dir / "arguments");
        EXPECT_NE(
            arguments.find("--if-exists skip " + std::string(c.expectedOptions) + "--files-from"),
            std::string::npos)
            << arguments;
    }
}

TEST_F(ClusterScripts, ASlurmTaskOutsideTheJobOrWithoutAShardCountIsRefused)
{
    const std::pair<const char*, const char*> cases[] = {
        {"SLURM_ARRAY_TASK_ID=4 ARGS='3 list reports'", "task 4 is not a shard of 1-3"},
        {"SLURM_ARRAY_TASK_ID=1 ARGS='list reports --output /x'", "SHARDS must be a number"},
        {"ARGS='3 list reports'", "not a task of a job array"},
    };
    for (const auto& [environment, message] : cases) {
        int status = 0;
        const std::string log = runCommand("cd " + q(dir.path()) + " && " + environment
                + " PELMORA_CLI=false sh -c 'exec bash \"$0\" $ARGS' "
                + q(kContrib / "cluster" / "pelmora-array.sbatch") + " 2>&1",
            &status);
        EXPECT_EQ(status, 2) << environment << "\n" << log;
        EXPECT_NE(log.find(message), std::string::npos) << environment << "\n" << log;
    }
    EXPECT_FALSE(fs::exists(dir / "reports"));
}

// Reports of two different jobs: the merge refuses, and the merged report of an earlier merge
// stays as it was instead of becoming an empty file.
TEST_F(ClusterScripts, AMergeThatIsRefusedWritesNothing)
{
    int status = 0;
    for (const char* shard : {"1/2", "2/3"}) {
        const std::string name = std::string("r") + shard[0] + ".json";
        runCommand(kCli + " convert --files-from " + q(dir / "list") + " --shard " + shard
                + " --output " + q(dir / "out") + " --report " + q(dir / name) + " 2>&1",
            &status);
        ASSERT_EQ(status, 0);
    }
    std::ofstream(dir / "merged.json") << "earlier";
    const std::string log = merge({"r1.json", "r2.json"}, status);
    EXPECT_EQ(status, 2) << log;
    EXPECT_NE(
        log.find("does not belong to a job of 2 shards; nothing was written"), std::string::npos)
        << log;
    EXPECT_EQ(readAll(dir / "merged.json"), "earlier");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 12);
}

// A shard killed with SIGKILL never writes its report; the log it kept while it ran gives the
// merge every file it finished.
TEST_F(ClusterScripts, AKilledShardsLogGivesTheMergeTheFilesItFinished)
{
    // Large AVIF files: the kill lands long before the last of them.
    std::string list;
    for (int i = 1; i <= 8; ++i) {
        const fs::path file = dir / ("big" + std::to_string(i) + ".tif");
        writeBytes(file, buildRgbTiff(renderScene(standardScene(), 1200, 800), 1200, 800));
        list += file.string() + "\n";
    }
    std::ofstream(dir / "big.list") << list;
    const fs::path log = dir / "shard-1.jsonl";
    const std::string command = "exec " + kCli + " convert --jobs 1 --format avif --shard 1/2"
        + " --files-from " + q(dir / "big.list") + " --output " + q(dir / "out") + " --report "
        + q(dir / "shard-1.json") + " >/dev/null 2>&1";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Until the log names a finished file: its header and one line.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    auto lines = [&] {
        const std::string text = readAll(log);
        return std::count(text.begin(), text.end(), '\n');
    };
    while (lines() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_FALSE(fs::exists(dir / "shard-1.json")) << "the shard finished before the kill";
    const long finished = lines() - 1;
    ASSERT_GE(finished, 1);
    ASSERT_LT(finished, 4);

    int status = 0;
    runCommand(kCli + " convert --jobs 1 --shard 2/2 --files-from " + q(dir / "big.list")
            + " --output " + q(dir / "out") + " --report " + q(dir / "shard-2.json") + " 2>&1",
        &status);
    ASSERT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(dir / "shard-2.jsonl")) << "the report replaces the log";
    const std::string messages = merge({"shard-1.json", "shard-2.json"}, status);
    EXPECT_EQ(status, 1) << messages;
    EXPECT_NE(messages.find("shard-1.json is missing: its run was stopped"), std::string::npos)
        << messages;
    EXPECT_NE(
        messages.find("the run stopped after " + std::to_string(finished) + " of its 4 files"),
        std::string::npos)
        << messages;
    // Shard 2 whole, shard 1's finished files, each with its output in place.
    EXPECT_EQ(reportQuery(dir / "merged.json",
                  "sorted(f['index'] for f in r['files']) == sorted([2, 4, 6, 8] + [1, 3, 5, 7][:"
                      + std::to_string(finished)
                      + "]), all(__import__('os').path.getsize(f['output']) == f['bytes'] > 0 "
                        "for f in r['files'])"),
        "True True\n");
}

} // namespace
