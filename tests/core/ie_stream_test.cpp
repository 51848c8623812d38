/*
 * Checks the memory and file streams and the write helper that turns a short write into an abort.
 * The memory stream and the helper report trouble through byte counts or false, while the file
 * stream throws a PelmoraError with code, path and reason when it cannot open. Real files, folders
 * and pipes are made in a temporary folder.
 */
#include "core/ie_stream.h"
#include "core/pelmora_error.h"
#include "core/safe_stream_write.h"
#include "tests/support/limited_stream.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace pelmora;

namespace {

TEST(TIEMemoryStream, WritesGrowAndReadsStopAtTheEnd)
{
    TIEMemoryStream stream;
    EXPECT_EQ(stream.Write("abcdef", 6), 6u);
    // Seeking past the end is allowed; the write that follows fills the gap and makes the size 10
    // + 1 = 11.
    stream.Seek(10);
    EXPECT_EQ(stream.Write("x", 1), 1u);
    EXPECT_EQ(stream.Size(), 11);
    stream.Seek(4);
    char buffer[16] = {};
    // From position 4 only 7 of the 16 bytes asked for are left: "ef", four zeros and the "x".
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 7u);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(buffer[2], 0); // the gap reads as zeros
    // A position before the start is held at 0 instead of failing.
    EXPECT_EQ(stream.Seek(-5, SeekOrigin::Begin), 0);
    EXPECT_EQ(stream.Seek(-1, SeekOrigin::End), 10);
}

TEST(TIEMemoryStream, AViewIsReadOnly)
{
    const uint8_t bytes[] = {1, 2, 3};
    TIEMemoryStream stream(bytes, sizeof bytes);
    // A stream made over existing bytes takes no writes and says so with a count of 0, without
    // throwing.
    EXPECT_EQ(stream.Write("x", 1), 0u);
    uint8_t out[3] = {};
    EXPECT_TRUE(stream.ReadExact(out, 3));
    EXPECT_EQ(out[2], 3);
    EXPECT_FALSE(stream.ReadExact(out, 1));
}

TEST(TIEFileStream, RoundTripsAndNamesTheFileOnFailure)
{
    test::TempDir dir;
    auto path = (dir / "a.bin").string();
    {
        TIEFileStream out(path, FileMode::Create);
        EXPECT_EQ(out.Write("hello", 5), 5u);
        EXPECT_EQ(out.Size(), 5);
        // Close reports whether it succeeded, which a destructor could not tell the caller.
        EXPECT_TRUE(out.Close());
    }
    TIEFileStream in(path, FileMode::Read);
    char buffer[5];
    EXPECT_TRUE(in.ReadExact(buffer, 5));
    EXPECT_EQ(std::string(buffer, 5), "hello");
    try {
        TIEFileStream missing((dir / "none" / "x").string(), FileMode::Read);
        FAIL() << "opening a missing file must throw";
    } catch (const PelmoraError& e) {
        EXPECT_EQ(e.code(), ErrorCode::Io);
        EXPECT_NE(std::string(e.what()).find("none"), std::string::npos);
    }
}

// Nothing but a regular file opens, in any mode; a FIFO without a writer must not hang the
// open (the test would time out) and a device must not be read forever.
TEST(TIEFileStream, OnlyRegularFilesOpen)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "folder.jpg");
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0644), 0);
    const std::pair<std::string, std::string> cases[] = {
        {(dir / "folder.jpg").string(), "Is a directory"},
        {(dir / "pipe.jpg").string(), "is a FIFO (named pipe), not a regular file"},
        {"/dev/zero", "is a device, not a regular file"},
    };
    for (const auto& [path, reason] : cases) {
        // Create has to refuse these paths as well, with the same reason as the reading modes.
        for (FileMode mode : {FileMode::Read, FileMode::ReadWrite, FileMode::Create}) {
            try {
                TIEFileStream stream(path, mode);
                ADD_FAILURE() << path << " opened";
            } catch (const PelmoraError& e) {
                EXPECT_EQ(e.code(), ErrorCode::Io);
                EXPECT_EQ(e.path(), path);
                EXPECT_EQ(e.reason(), reason);
            }
        }
    }
}

TEST(SafeStreamWrite, AShortWriteRaisesTheAbortFlag)
{
    // The stream takes 4 bytes in total: the first 3 fit, then only 1 of the next 3, and that
    // short count sets the flag.
    test::LimitedStream stream(4);
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    EXPECT_EQ(SafeStreamWrite(stream, progress, "abc", 3), 3u);
    EXPECT_FALSE(aborting);
    EXPECT_EQ(SafeStreamWrite(stream, progress, "def", 3), 1u);
    EXPECT_TRUE(aborting);
}

TEST(SafeStreamWrite, WithoutAnAbortFlagItStillReportsTheCount)
{
    test::LimitedStream stream(0);
    // Aborting is not set here, so the helper must do without it and the returned count is the
    // only sign of failure.
    TProgressRec progress;
    EXPECT_EQ(SafeStreamWrite(stream, progress, "abc", 3), 0u);
}

} // namespace
