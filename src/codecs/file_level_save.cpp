/*
 * Hands a writer callback a replacement stream and commits it only if the abort flag is still
 * clear afterwards, so an unfinished save never reaches the commit.
 */
#include "codecs/file_level_save.h"

#include "codecs/replace_file_stream.h"
#include "core/pelmora_error.h"

namespace pelmora {

void SaveThroughReplaceFile(const std::string& path, const TIEBitmap& bitmap,
    TProgressRec& progress, const StreamWriteStep& write)
{
    if (bitmap.IsEmpty())
        throw PelmoraError(ErrorCode::InvalidArgument, "the image is empty", path);
    bool localFlag = false;
    TProgressRec rec = progress;
    // The copied record borrows the local flag, so the caller's record keeps its null pointer; a
    // flag the caller did supply is shared through the copy, and clearing or raising it here is
    // visible to the caller.
    if (rec.Aborting == nullptr)
        rec.Aborting = &localFlag;
    ReplaceFileStream file(path);
    *rec.Aborting = false;
    write(file, rec);
    if (rec.aborted()) {
        // A failed write raises the same flag as a stop, so the stream's failure text is looked at
        // first to tell the two apart.
        if (!file.failure().empty())
            throw PelmoraError(ErrorCode::Io, file.failure(), path);
        throw PelmoraError(ErrorCode::Aborted, "the save was stopped", path);
    }
    file.Commit();
}

} // namespace pelmora
