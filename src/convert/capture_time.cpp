#include "convert/capture_time.h"

#include "imaging/image_io.h"

#include <sys/stat.h>

#include <ctime>

namespace pelmora {

namespace {

// A camera's date is only used when it has the form's length and starts with a year.
bool looksLikeExifDate(const std::string& text)
{
    return text.size() >= 19 && text[4] == ':' && text.compare(0, 4, "0000") != 0;
}

std::string modificationTime(const std::string& picture)
{
    struct stat info { };
    if (::stat(picture.c_str(), &info) != 0)
        return {};
    std::tm local {};
    localtime_r(&info.st_mtime, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

} // namespace

std::string captureTimeText(const std::string& picture)
{
    TImageIO io;
    if (io.ParamsFromFile(picture)) {
        for (const std::string* date :
            {&io.Params().EXIF_DATETIMEORIGINAL, &io.Params().EXIF_DATETIME})
            if (looksLikeExifDate(*date))
                return date->substr(0, 19);
    }
    return modificationTime(picture);
}

} // namespace pelmora
