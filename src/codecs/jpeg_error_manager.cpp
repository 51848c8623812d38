/*
 * Connects the JPEG library's error handling to C++ exceptions and the caller's progress record.
 * InitJpegErrorManager installs the hooks; a library error then sets the abort flag and leaves as
 * an exception carrying the text JpegMessageText builds.
 */
#include "codecs/jpeg_error_manager.h"

#include "codecs/jpeg_exception.h"

#include <cstring>
#include <jerror.h>

namespace pelmora {

namespace {

// Skips one printf conversion starting after its '%' and answers the position after it.
const char* skipConversion(const char* p)
{
    // strchr also finds the terminating NUL, so the end of the string is tested first; a format
    // cut off after "%" ends there.
    while (*p != '\0' && std::strchr("-+ #0123456789.*lhzjt", *p) != nullptr)
        ++p;
    return *p != '\0' ? p + 1 : p;
}

// "at 0x%02x, %d%%" becomes "at 0x?, ?%".
std::string withPlaceholders(const char* format)
{
    std::string text;
    for (const char* p = format; *p != '\0';) {
        if (*p != '%') {
            text += *p++;
        } else if (p[1] == '%') {
            text += '%';
            p += 2;
        } else {
            text += '?';
            p = skipConversion(p + 1);
        }
    }
    return text;
}

// Codes outside both the library's table and the add-on table fall back to entry 0.
const char* messageFormat(const jpeg_error_mgr& err)
{
    const int code = err.msg_code;
    if (code > 0 && code <= err.last_jpeg_message)
        return err.jpeg_message_table[code];
    if (err.addon_message_table != nullptr && code >= err.first_addon_message
        && code <= err.last_addon_message)
        return err.addon_message_table[code - err.first_addon_message];
    return err.jpeg_message_table[0]; // the library's "bogus message code" text
}

// The library does not expect this hook to return, so both branches throw. The flag is set first,
// so it already stands when a handler runs.
void errorExit(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    manager->progress->abort();
    if (cinfo->err->msg_code == JERR_TOO_LITTLE_DATA)
        throw JpegTooFewScanlines {};
    throw EIEJpegException(JpegMessageText(*cinfo->err));
}

// Warnings (negative levels) are counted; trace messages are dropped. Nothing is printed.
void emitMessage(j_common_ptr cinfo, int msgLevel)
{
    if (msgLevel < 0)
        ++cinfo->err->num_warnings;
}

void outputMessage(j_common_ptr)
{
}

} // namespace

std::string JpegMessageText(const jpeg_error_mgr& err)
{
    return withPlaceholders(messageFormat(err));
}

jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& manager, TProgressRec& progress)
{
    // Comes first, since it fills in the default hooks that the next lines replace.
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = errorExit;
    manager.pub.emit_message = emitMessage;
    manager.pub.output_message = outputMessage;
    manager.progress = &progress;
    return &manager.pub;
}

} // namespace pelmora
