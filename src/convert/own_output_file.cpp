#include "convert/own_output_file.h"

#include "imaging/image_io.h"

#include <sys/stat.h>

namespace pelmora {

namespace {

// What every version of the program writes in front of its version number.
constexpr const char* kOwnSoftwarePrefix = "Pelmora v";

} // namespace

bool IsOwnOutputFile(const std::string& path)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return false;
    TImageIO probe;
    try {
        if (!probe.ParamsFromFile(path))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    return probe.Params().EXIF_SOFTWARE.starts_with(kOwnSoftwarePrefix);
}

} // namespace pelmora
