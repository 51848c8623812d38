/*
 * Decides whether a picture passes the filter. The test with a file name checks kind and name
 * first, then hands over to the test of the decision alone; a picture has to pass them all. The
 * kind comes from the file extension, not from the file's contents.
 */
#include "convert/decision_filter.h"

#include "imaging/ie_file_format_registry.h"

#include <algorithm>
#include <cctype>

namespace pelmora {

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(out.begin(), out.end(), out.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view baseName(std::string_view path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

PictureKind pictureKindOf(std::string_view fileName)
{
    const TIEFileFormatPtr format = IEFileFormatFromExtension(IEExtractExtension(fileName));
    if (!format)
        return PictureKind::Other;
    // Tested before the plug-in rule, so a JPEG or HEIF format stays Jpeg even when a plug-in
    // provides it.
    if (format->FileType == ioJPEG || format->FileType == ioHEIF)
        return PictureKind::Jpeg;
    if (format->FileType == ioRAW || format->IsPlugin)
        return PictureKind::Raw;
    return PictureKind::Other;
}

bool DecisionFilter::accepts(const PictureDecision& decision) const
{
    if (hideRejected && decision.rejected())
        return false;
    // A rejected picture is rated -1, so a minimum of 1 or more drops it even with hideRejected
    // off; a minimum of 0 lets it through.
    if (minStars > 0 && decision.rating < minStars)
        return false;
    return labels.empty()
        || std::find(labels.begin(), labels.end(), decision.label) != labels.end();
}

bool DecisionFilter::accepts(const std::string& fileName, const PictureDecision& decision) const
{
    // The kinds are bits: a mask of 6 (2 + 4) takes Jpeg and Other, and a Raw file gives 6 & 1 =
    // 0.
    if ((kinds & static_cast<int>(pictureKindOf(fileName))) == 0)
        return false;
    // Folders are cut off first, so that text in a folder's name does not match.
    if (!nameText.empty() && lower(baseName(fileName)).find(lower(nameText)) == std::string::npos)
        return false;
    return accepts(decision);
}

// Leaves out `kinds` and `nameText`, which can be judged without reading a decision.
bool DecisionFilter::takesEveryDecision() const
{
    return minStars <= 0 && labels.empty() && !hideRejected;
}

} // namespace pelmora
