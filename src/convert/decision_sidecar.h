#pragma once

#include "convert/picture_decision.h"

#include <string>
#include <vector>

namespace pelmora {

// Which name a new sidecar gets: "IMG_1.CR2.xmp" (the default, one per file even when a RAW and
// a JPEG share their stem) or "IMG_1.xmp".
enum class SidecarNaming { WithExtension, StemOnly };

// The parts of a decision a write changes; the others stay as the sidecar has them.
enum class DecisionParts { Rating = 1, Label = 2, Both = 3 };

// Where a picture's decision was found.
enum class DecisionOrigin { None, Sidecar, Camera };

struct DecisionRead {
    PictureDecision decision;
    DecisionOrigin origin = DecisionOrigin::None;
    std::string sidecar; // the sidecar that was read, "" when there is none
    std::string error;   // why a sidecar that exists could not be read ("" when it could)
};

// The photographer's decisions kept in XMP sidecars beside the pictures, where other photo
// programs read and write them too: xmp:Rating (-1 rejected) and xmp:Label. The pictures
// themselves are never written; a rating the camera put into the file is read when no sidecar
// says otherwise. Safe to use from several threads for different pictures.
class DecisionStore {
public:
    explicit DecisionStore(SidecarNaming naming = SidecarNaming::WithExtension)
        : m_naming(naming)
    {
    }

    // Both names in use, in the order they are looked for: "NAME.EXT.xmp", then "NAME.xmp"
    // (either extension case, ".xmp" or ".XMP", as found on disk).
    static std::vector<std::string> sidecarNames(const std::string& picture);
    // The sidecar that exists for `picture`, or "" when none does.
    static std::string existingSidecar(const std::string& picture);

    // Never throws: a sidecar that cannot be read gives an empty decision and its error, and
    // `withCamera` reads the rating in the file's own EXIF (tag 0x4746) or XMP when there is no
    // sidecar.
    DecisionRead read(const std::string& picture, bool withCamera = true) const;

    // Sets `parts` of `decision` in the existing sidecar (every other property of it kept), or
    // in a new one named by the store's naming; written under a temporary name and renamed, so a
    // failure leaves the earlier sidecar whole. Throws PelmoraError: CorruptData for a sidecar
    // that cannot be read (it is left untouched), Io when the folder or sidecar takes no write.
    // Answers the sidecar written.
    std::string write(const std::string& picture, const PictureDecision& decision,
        DecisionParts parts = DecisionParts::Both) const;

    SidecarNaming naming() const { return m_naming; }

private:
    SidecarNaming m_naming;
};

// The rating the file itself holds (embedded XMP first, then EXIF Rating), 0 when none; never
// throws. A rating of -1 (rejected) is kept as such.
int cameraRating(const std::string& picture);

} // namespace pelmora
