/*
 * Stores a user's picture description in an IPTC list and reads IPTC text back as UTF-8.
 * SetIptcUserDescription converts the texts already in the list, sets the character-set marker and
 * then replaces the records of each field that has text, with SplitKeywords supplying one record
 * per keyword. In both directions validUtf8 decides whether bytes stay as they are or are taken as
 * Latin-1.
 */
#include "metadata/user_description.h"

#include "metadata/ie_iptc_info_list.h"

#include <algorithm>
#include <cstdint>

namespace pelmora {

namespace {

constexpr uint8_t kEnvelope = 1;
constexpr uint8_t kApplication = 2;
constexpr uint8_t kCodedCharacterSet = 90;
const std::vector<uint8_t> kUtf8Marker {0x1B, '%', 'G'};

// The limit counts bytes, not characters: 64 bytes hold 32 two-byte letters.
struct TextRecord {
    uint8_t dataset;
    size_t maxBytes;
};
constexpr TextRecord kObjectName {5, 64};
constexpr TextRecord kKeywords {25, 64};
constexpr TextRecord kByline {80, 32};
constexpr TextRecord kCopyrightNotice {116, 128};
constexpr TextRecord kCaption {120, 2000};

// Application records that hold binary data, not text.
bool binaryDataset(uint8_t dataset)
{
    return dataset == 0 || dataset == 125 || dataset == 150 || dataset >= 200;
}

// Continuation bytes that follow a lead byte; -1 for a byte no character starts with.
int continuationBytes(uint8_t lead)
{
    if (lead < 0x80)
        return 0;
    if ((lead & 0xE0) == 0xC0)
        return 1;
    if ((lead & 0xF0) == 0xE0)
        return 2;
    if ((lead & 0xF8) == 0xF0)
        return 3;
    // Reached by 0x80..0xBF, which can only continue a character, and by 0xF8 and above.
    return -1;
}

bool validUtf8(const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const int extra = continuationBytes(bytes[i]);
        // The remaining size includes the lead byte, so it must exceed `extra`. A three-byte lead
        // with one byte after it leaves 2, which is not more than 2, and fails.
        if (extra < 0 || bytes.size() - i <= static_cast<size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((bytes[i + static_cast<size_t>(k)] & 0xC0) != 0x80)
                return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

std::vector<uint8_t> latin1ToUtf8(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out;
    for (uint8_t c : bytes) {
        if (c < 0x80) {
            out.push_back(c);
        } else {
            // 0xE9 becomes 0xC3 0xA9: its top two bits go into the lead byte and its low six into
            // the continuation byte.
            out.push_back(static_cast<uint8_t>(0xC0 | (c >> 6)));
            out.push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// At most `maxBytes`, never splitting a character.
std::vector<uint8_t> cut(const std::string& text, size_t maxBytes)
{
    size_t n = std::min(text.size(), maxBytes);
    // text[n] is the first byte dropped; if it continues a character, that character began before
    // the cut and must go too. With a limit of 64 and a two-byte letter at 63 and 64, n steps back
    // to 63.
    while (n > 0 && n < text.size() && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80)
        --n;
    return std::vector<uint8_t>(text.begin(), text.begin() + static_cast<ptrdiff_t>(n));
}

void setTexts(TIEIPTCInfoList& list, TextRecord record, const std::vector<std::string>& texts)
{
    if (texts.empty())
        return;
    // Removal comes once, before the loop; inside it, each keyword would wipe out the one before.
    list.Remove(kApplication, record.dataset);
    for (const std::string& text : texts)
        list.Add(kApplication, record.dataset, cut(text, record.maxBytes));
}

void setText(TIEIPTCInfoList& list, TextRecord record, const std::string& text)
{
    if (!text.empty())
        setTexts(list, record, {text});
}

// Marking the list as UTF-8 applies to its older texts as well, so they are converted in place
// first. A converted text passes validUtf8, so a second call does not convert it again.
void markUtf8(TIEIPTCInfoList& list)
{
    for (TIEIPTCInfoList::Item& item : list.Items()) {
        if (item.record == kApplication && !binaryDataset(item.dataset) && !validUtf8(item.data))
            item.data = latin1ToUtf8(item.data);
    }
    list.Remove(kEnvelope, kCodedCharacterSet);
    list.Add(kEnvelope, kCodedCharacterSet, kUtf8Marker);
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

bool UserDescription::empty() const
{
    return copyright.empty() && author.empty() && title.empty() && subject.empty()
        && keywords.empty() && comment.empty();
}

std::vector<std::string> SplitKeywords(const std::string& keywords)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t end = keywords.find_first_of(";,", start);
        // Without a further separator `end` is npos, and substr clips the huge count to the rest
        // of the text. After a trailing separator `start` equals the size, which substr accepts
        // and answers with an empty word. "sea; sun,,sea" gives "sea" and "sun".
        const std::string word = trimmed(keywords.substr(start, end - start));
        if (!word.empty() && std::find(out.begin(), out.end(), word) == out.end())
            out.push_back(word);
        if (end == std::string::npos)
            return out;
        start = end + 1;
    }
}

std::string IptcTextAsUtf8(const std::vector<uint8_t>& data)
{
    const std::vector<uint8_t> text = validUtf8(data) ? data : latin1ToUtf8(data);
    return std::string(text.begin(), text.end());
}

void SetIptcUserDescription(TIEIPTCInfoList& list, const UserDescription& fields)
{
    const std::vector<std::string> keywords = SplitKeywords(fields.keywords);
    // Tests the split keywords rather than the raw field, so a field such as " ; " counts as empty
    // and leaves the list and its UserChanged flag alone.
    if (fields.copyright.empty() && fields.author.empty() && fields.title.empty()
        && fields.subject.empty() && keywords.empty())
        return; // IIM has no place for a comment alone
    markUtf8(list);
    setText(list, kCopyrightNotice, fields.copyright);
    setText(list, kByline, fields.author);
    setText(list, kObjectName, fields.title);
    setText(list, kCaption, fields.subject);
    setTexts(list, kKeywords, keywords);
    list.UserChanged = true;
}

} // namespace pelmora
