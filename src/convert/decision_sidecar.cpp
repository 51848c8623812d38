/*
 * Reads and writes picture decisions in XMP sidecar files. Both directions start with
 * existingSidecar, so a write goes to the same file a read would use, and the store's naming
 * matters just for a sidecar that does not exist yet. decisionOf and fieldsOf translate between
 * the program's decision and the XMP fields. A read reports its problem in the result, while a
 * write throws.
 */
#include "convert/decision_sidecar.h"

#include "codecs/replace_file_stream.h"
#include "codecs/xmp_decisions_edit.h"
#include "core/pelmora_error.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace pelmora {

namespace fs = std::filesystem;

namespace {

bool isFile(const std::string& path)
{
    std::error_code error;
    // The error_code form answers false instead of throwing, so a path that cannot be examined
    // counts as no sidecar.
    return fs::is_regular_file(fs::u8path(path), error);
}

std::string readSidecar(const std::string& path)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::ostringstream bytes;
    if (in)
        bytes << in.rdbuf();
    // Tests the input stream, not `bytes`: copying an empty file sets the fail bit on `bytes`, and
    // such a sidecar is returned as "".
    if (!in || in.bad())
        throw PelmoraError(ErrorCode::Io, "the sidecar cannot be read", path);
    return bytes.str();
}

PictureDecision decisionOf(const XmpDecisionFields& fields)
{
    PictureDecision decision;
    if (fields.hasRating)
        decision.rating = fields.rating < 0 ? PictureDecision::kRejected
                                            : std::min(fields.rating, PictureDecision::kMaxStars);
    // A label text that parseColourLabel does not know becomes None.
    if (fields.hasLabel)
        decision.label = parseColourLabel(fields.label).value_or(ColourLabel::None);
    return decision;
}

XmpDecisionFields fieldsOf(const PictureDecision& decision, DecisionParts parts)
{
    XmpDecisionFields fields;
    // The parts are bits: Rating is 1 and Label 2, so Both (3) sets both flags. The values are
    // filled in regardless, and the flags say which of them to apply.
    fields.hasRating = (static_cast<int>(parts) & static_cast<int>(DecisionParts::Rating)) != 0;
    fields.rating = decision.rating;
    fields.hasLabel = (static_cast<int>(parts) & static_cast<int>(DecisionParts::Label)) != 0;
    fields.label = std::string(colourLabelName(decision.label));
    return fields;
}

} // namespace

std::vector<std::string> DecisionStore::sidecarNames(const std::string& picture)
{
    const size_t slash = picture.find_last_of('/');
    const size_t dot = picture.find_last_of('.');
    // The dot has to come after the last slash, and not directly after it: "a.b/IMG" and "a/.IMG"
    // have no extension, so both names come out the same. "a/IMG_1.CR2" and "a/IMG_1.JPG" share
    // the second name, "a/IMG_1.xmp".
    const bool hasExtension
        = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return {picture + ".xmp", picture.substr(0, hasExtension ? dot : picture.size()) + ".xmp"};
}

std::string DecisionStore::existingSidecar(const std::string& picture)
{
    for (const std::string& name : sidecarNames(picture)) {
        if (isFile(name))
            return name;
        // Replaces the four characters of ".xmp", so both spellings of the longer name are tried
        // before the shorter name.
        const std::string upper = name.substr(0, name.size() - 4) + ".XMP";
        if (isFile(upper))
            return upper;
    }
    return {};
}

DecisionRead DecisionStore::read(const std::string& picture, bool withCamera) const
{
    DecisionRead read;
    read.sidecar = existingSidecar(picture);
    // The camera's rating is asked for just when there is no sidecar. One that exists but holds no
    // rating, or cannot be read, does not fall back to it.
    if (read.sidecar.empty()) {
        if (withCamera) {
            read.decision.rating = cameraRating(picture);
            if (read.decision.rating != 0)
                read.origin = DecisionOrigin::Camera;
        }
        return read;
    }
    try {
        // The decision is assigned after reading and parsing have both succeeded, so an error
        // leaves it at its defaults and the origin at None.
        read.decision = decisionOf(ReadXmpDecisions(readSidecar(read.sidecar)));
        read.origin = DecisionOrigin::Sidecar;
    } catch (const PelmoraError& error) {
        read.error = read.sidecar + ": " + error.reason();
    }
    return read;
}

std::string DecisionStore::write(
    const std::string& picture, const PictureDecision& decision, DecisionParts parts) const
{
    std::string sidecar = existingSidecar(picture);
    std::string packet;
    // The naming picks the entry of sidecarNames, whose order therefore matters here; the packet
    // stays empty for a new sidecar.
    if (sidecar.empty())
        sidecar = sidecarNames(picture)[m_naming == SidecarNaming::WithExtension ? 0 : 1];
    else
        packet = readSidecar(sidecar);
    std::string edited;
    try {
        // The whole edit is done in memory before the output is opened, so a packet that cannot be
        // edited never reaches the write.
        edited = SetXmpDecisions(packet, fieldsOf(decision, parts));
    } catch (const PelmoraError& error) {
        throw PelmoraError(
            error.code(), error.reason() + "; the sidecar was left as it is", sidecar);
    }
    ReplaceFileStream out(sidecar);
    out.Write(edited.data(), edited.size());
    out.Commit();
    return sidecar;
}

} // namespace pelmora
