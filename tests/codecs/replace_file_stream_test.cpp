// The safe file replacement: what it may replace, the mode the new file gets, and its
// temporaries.
#include "codecs/keep_existing_target.h"
#include "codecs/replace_file_stream.h"
#include "codecs/write_temporaries.h"
#include "core/pelmora_error.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace pelmora;
using pelmora::test::TempDir;
namespace fs = std::filesystem;

namespace {

void replaceWith(const fs::path& target, const std::string& text)
{
    ReplaceFileStream out(target.string());
    ASSERT_EQ(out.Write(text.data(), text.size()), text.size());
    out.Commit();
}

mode_t modeOf(const fs::path& path)
{
    struct stat st { };
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask)
        : m_saved(::umask(mask))
    {
    }
    ~UmaskScope() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

// A new file and a file of someone else get the umask's mode; the caller's own file keeps its
// permission bits, never its set-id bits.
TEST(ReplaceFileStream, ModeComesFromTheUmaskOrTheCallersOwnFile)
{
    UmaskScope mask(027);
    TempDir dir;
    replaceWith(dir / "new.jpg", "n");
    EXPECT_EQ(modeOf(dir / "new.jpg"), 0640u);

    std::ofstream(dir / "own.jpg") << "o";
    ::chmod((dir / "own.jpg").c_str(), 06711);
    replaceWith(dir / "own.jpg", "new");
    EXPECT_EQ(modeOf(dir / "own.jpg"), 0711u);

    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another owner";
    std::ofstream(dir / "planted.jpg") << "p";
    ASSERT_EQ(::chown((dir / "planted.jpg").c_str(), 65534, 65534), 0);
    ::chmod((dir / "planted.jpg").c_str(), 06777);
    replaceWith(dir / "planted.jpg", "new");
    EXPECT_EQ(modeOf(dir / "planted.jpg"), 0640u);
    struct stat st { };
    ASSERT_EQ(::stat((dir / "planted.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
}

// Whatever sits at the target, a refusal names the target, leaves it as it was and leaves no
// temporary behind.
TEST(ReplaceFileStream, RefusesTargetsThatMustNotBeReplaced)
{
    TempDir dir;
    std::ofstream(dir / "ro.jpg") << "keep";
    ::chmod((dir / "ro.jpg").c_str(), 0444);
    fs::create_directories(dir / "folder.jpg");
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0644), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"ro.jpg", "the file is read-only (mode 0444), so it was left as it is"},
        {"folder.jpg", "Is a directory"},
        {"pipe.jpg", "is not a regular file, so it was left as it is"},
    };
    for (const auto& [name, reason] : cases) {
        try {
            ReplaceFileStream out((dir / name).string());
            ADD_FAILURE() << name << " would be replaced";
        } catch (const PelmoraError& e) {
            EXPECT_EQ(e.path(), (dir / name).string());
            EXPECT_EQ(e.reason(), reason);
        }
    }
    EXPECT_EQ(modeOf(dir / "ro.jpg"), 0444u);
    std::ifstream in(dir / "ro.jpg");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

// A file that turns read-only while the new one is being written still wins.
TEST(ReplaceFileStream, CommitChecksTheTargetAgain)
{
    TempDir dir;
    std::ofstream(dir / "late.jpg") << "old";
    ReplaceFileStream out((dir / "late.jpg").string());
    out.Write("new", 3);
    ::chmod((dir / "late.jpg").c_str(), 0444);
    EXPECT_THROW(out.Commit(), PelmoraError);
    std::ifstream in(dir / "late.jpg");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
}

TEST(WriteTemporaries, NamesAreHiddenRandomAndFitTheFoldersLimit)
{
    TempDir dir;
    std::string longName;
    while (longName.size() < 240)
        longName += "가";
    longName += ".jpg";
    LockedTemporary a = CreateLockedTemporary((dir / "x_Pm.jpg").string());
    LockedTemporary b = CreateLockedTemporary((dir / "x_Pm.jpg").string());
    LockedTemporary c = CreateLockedTemporary((dir / longName).string());
    for (const LockedTemporary* t : {&a, &b, &c}) {
        const std::string name = fs::path(t->path).filename().string();
        EXPECT_TRUE(IsWriteTemporaryName(name)) << name;
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(fs::path(t->path).parent_path(), dir.path());
        ::close(t->fd);
    }
    EXPECT_NE(a.path, b.path);
    EXPECT_TRUE(fs::path(a.path).filename().string().starts_with(".x_Pm.jpg.pelmora-"));
    for (const char* name : {".x.pelmora-0123456789abcdeg.tmp", ".x.pelmora-123.tmp",
             "x.pelmora-0123456789abcdef.tmp", ".x.pelmora-0123456789abcdef.tm"})
        EXPECT_FALSE(IsWriteTemporaryName(name)) << name;
}

// A link planted under a temporary's pattern is not followed, neither by the cleanup nor by
// anything else: its target stays.
TEST(WriteTemporaries, TheCleanupLeavesLinksAndLockedFilesAlone)
{
    TempDir dir;
    std::ofstream(dir / "victim") << "v";
    fs::create_symlink(dir / "victim", dir / ".a.pelmora-0000000000000000.tmp");
    LockedTemporary held = CreateLockedTemporary((dir / "b_Pm.jpg").string());
    const auto later = std::chrono::system_clock::now() + std::chrono::hours(1);
    EXPECT_EQ(RemoveStaleWriteTemporaries(dir.path().string(), later), 0);
    EXPECT_TRUE(fs::exists(dir / "victim"));
    EXPECT_TRUE(fs::is_symlink(dir / ".a.pelmora-0000000000000000.tmp"));
    EXPECT_TRUE(fs::exists(held.path));
    ::close(held.fd); // the writer is gone: now it is stale
    EXPECT_EQ(RemoveStaleWriteTemporaries(dir.path().string(), later), 1);
    EXPECT_FALSE(fs::exists(held.path));
}

// Another run's cleanup that takes a new temporary away before its writer locked it (played
// between the two steps) costs the writer only the name: it gets a temporary that is locked and
// still there, and no cleanup can take that one.
TEST(WriteTemporaries, ACleanupBetweenCreationAndLockNeverTakesTheWritersFile)
{
    TempDir dir;
    const auto later = std::chrono::system_clock::now() + std::chrono::hours(1);
    int removedEarly = 0;
    LockedTemporary held
        = CreateLockedTemporary((dir / "x_Pm.jpg").string(), [&](const std::string&) {
              if (removedEarly == 0)
                  removedEarly = RemoveStaleWriteTemporaries(dir.path().string(), later);
          });
    EXPECT_EQ(removedEarly, 1);
    struct stat open { };
    struct stat named { };
    ASSERT_EQ(::fstat(held.fd, &open), 0);
    ASSERT_EQ(::stat(held.path.c_str(), &named), 0) << held.path << " is gone";
    EXPECT_EQ(open.st_ino, named.st_ino);
    EXPECT_EQ(RemoveStaleWriteTemporaries(dir.path().string(), later), 0);
    EXPECT_TRUE(fs::exists(held.path));
    ::close(held.fd);
}

// Files that appear at the target, and at its first alternative, while the new file is being
// written stay as they are; the new file takes the first free alternative. Without the rule the
// target is replaced as before.
TEST(KeepExistingTarget, ACommitNeverReplacesAFileThatAppearedMeanwhile)
{
    TempDir dir;
    const std::string target = (dir / "x.jpg").string();
    const auto alternative = [&](int attempt) {
        return attempt > 3 ? std::string()
                           : (dir / ("x-" + std::to_string(attempt + 1) + ".jpg")).string();
    };
    {
        KeepExistingTarget keeping(target, alternative);
        ReplaceFileStream out(target);
        out.Write("new", 3);
        std::ofstream(target) << "theirs";
        std::ofstream(dir / "x-2.jpg") << "theirs too";
        out.Commit();
        EXPECT_EQ(keeping.placedAt(), (dir / "x-3.jpg").string());
    }
    auto text = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(text(target), "theirs");
    EXPECT_EQ(text(dir / "x-2.jpg"), "theirs too");
    EXPECT_EQ(text(dir / "x-3.jpg"), "new");
    // No alternative left: the commit fails and nothing is replaced or left behind.
    {
        KeepExistingTarget keeping(target, [](int) { return std::string(); });
        ReplaceFileStream out(target);
        out.Write("newer", 5);
        EXPECT_THROW(out.Commit(), PelmoraError);
    }
    EXPECT_EQ(text(target), "theirs");
    // Outside the rule's scope: replaced.
    ReplaceFileStream out(target);
    out.Write("replaced", 8);
    out.Commit();
    EXPECT_EQ(text(target), "replaced");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

} // namespace
