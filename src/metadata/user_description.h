#pragma once

#include <string>
#include <vector>

namespace pelmora {

class TIEIPTCInfoList;

// The user's description of a picture, as UTF-8 text; an empty field says nothing.
struct UserDescription {
    std::string copyright;
    std::string author;
    std::string title;
    std::string subject;
    std::string keywords; // several, separated by ';' or ','
    std::string comment;

    bool empty() const;
};

// The keywords of a keyword field: split on ';' and ',', trimmed, empty and repeated ones
// dropped.
std::vector<std::string> SplitKeywords(const std::string& keywords);

// The IPTC records of the user's fields: CopyrightNotice (2:116), By-line (2:80), ObjectName
// (2:05), Caption-Abstract (2:120) and one Keywords (2:25) per keyword, each replacing the
// records of its kind, cut to the lengths IIM allows (at a character boundary); with the UTF-8
// marker of the envelope record (1:90). Texts already in the list that are not UTF-8 were
// written in Latin-1 and are converted, so that the marker holds for them too. Fields left
// empty change nothing; when all are empty the list is left alone.
void SetIptcUserDescription(TIEIPTCInfoList& list, const UserDescription& fields);

// The text of an IPTC data set as UTF-8: bytes that are valid UTF-8 as they are, any other as
// Latin-1 (what IIM texts without a character-set marker are written in).
std::string IptcTextAsUtf8(const std::vector<uint8_t>& data);

} // namespace pelmora
