/*
 * Builds a camera's EXIF block byte by byte, with a Canon or Nikon style maker note if asked, and
 * can wrap it in a JPEG. The directories are first described as entries, then one pass works out
 * the offsets and a second writes the bytes. A maker note can hold offsets that depend on its own
 * place, so it is made twice: a draft fixes its size, the layout then gives its offset, and the
 * final note takes the draft's place. This works because both have the same length.
 */
#include "tests/support/camera_exif.h"

#include "tests/support/tiff_builder.h"

#include <functional>

namespace pelmora::test {

namespace {

struct Entry {
    uint16_t tag;
    uint16_t type;
    // Counts units of the type, not bytes: one rational has count 1 and 8 bytes.
    uint32_t count;
    std::vector<uint8_t> value; // file order
    int pointsTo = -1;          // a directory of the structure
    bool makerNote = false;     // its value is made once its offset is known
};

// layout() and build() walk the directories and values in the same order with the same padding. A
// change to one needs the same change in the other, or the offsets written would miss their
// values.
struct Structure {
    bool be;
    std::vector<std::vector<Entry>> dirs; // dirs[0] is IFD0

    std::vector<uint8_t> u16(uint16_t v) const
    {
        return be ? std::vector<uint8_t> {uint8_t(v >> 8), uint8_t(v)}
                  : std::vector<uint8_t> {uint8_t(v), uint8_t(v >> 8)};
    }
    std::vector<uint8_t> u32(uint32_t v) const
    {
        std::vector<uint8_t> out(4);
        // The shifts run 24, 16, 8, 0 for big-endian and 0, 8, 16, 24 for little-endian.
        for (int i = 0; i < 4; ++i)
            out[size_t(i)] = uint8_t(v >> (be ? 24 - 8 * i : 8 * i));
        return out;
    }
    std::vector<uint8_t> shorts(std::initializer_list<uint16_t> values) const
    {
        std::vector<uint8_t> out;
        for (uint16_t v : values) {
            auto b = u16(v);
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }
    // Signed rationals go in as their unsigned bit patterns: 0xFFFFFFFF over 3 under type 10 reads
    // as -1/3.
    std::vector<uint8_t> rationals(
        std::initializer_list<std::pair<uint32_t, uint32_t>> values) const
    {
        std::vector<uint8_t> out;
        for (auto [n, d] : values) {
            auto a = u32(n);
            auto b = u32(d);
            out.insert(out.end(), a.begin(), a.end());
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }
    static std::vector<uint8_t> ascii(const std::string& text)
    {
        std::vector<uint8_t> out(text.begin(), text.end());
        // The closing NUL belongs to the count: "Camera Model X" has 14 letters and is entered
        // with 15.
        out.push_back(0);
        return out;
    }

    // Offsets of every directory and of every long value, in layout order.
    struct Layout {
        std::vector<uint32_t> dirs;
        std::vector<std::vector<uint32_t>> values;
        uint32_t end = 0;
    };
    Layout layout() const
    {
        Layout l;
        // The TIFF header takes the first 8 bytes: byte order, the number 42 and the offset of
        // IFD0.
        uint32_t at = 8;
        for (const auto& dir : dirs) {
            l.dirs.push_back(at);
            // A directory is a 2-byte entry count, 12 bytes per entry and a 4-byte link to the
            // next one. IFD0 with its 13 entries takes 2 + 156 + 4 = 162 bytes, so its first long
            // value lies at 8 + 162 = 170.
            at += 2 + 12 * uint32_t(dir.size()) + 4;
            std::vector<uint32_t> values;
            for (const Entry& e : dir) {
                // Short values and pointers get a number here too, though it is not used, so that
                // index i stays that of entry i.
                values.push_back(at);
                // Values of up to 4 bytes sit in the entry itself. Longer ones are padded to an
                // even length, so 15 bytes take 16 and the next value starts on an even offset.
                if (e.pointsTo < 0 && e.value.size() > 4)
                    at += uint32_t(e.value.size() + (e.value.size() & 1));
            }
            l.values.push_back(values);
        }
        l.end = at;
        return l;
    }

    std::vector<uint8_t> build() const
    {
        const Layout l = layout();
        std::vector<uint8_t> out
            = be ? std::vector<uint8_t> {'M', 'M'} : std::vector<uint8_t> {'I', 'I'};
        auto put
            = [&out](const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); };
        put(u16(42));
        put(u32(8));
        for (size_t d = 0; d < dirs.size(); ++d) {
            put(u16(uint16_t(dirs[d].size())));
            for (size_t i = 0; i < dirs[d].size(); ++i) {
                const Entry& e = dirs[d][i];
                put(u16(e.tag));
                put(u16(e.type));
                put(u32(e.count));
                if (e.pointsTo >= 0) {
                    put(u32(l.dirs[size_t(e.pointsTo)]));
                } else if (e.value.size() <= 4) {
                    // A short value stands at the start of the field with zeros after it: the
                    // big-endian short 6 becomes 00 06 00 00.
                    std::vector<uint8_t> v = e.value;
                    v.resize(4, 0);
                    put(v);
                } else {
                    put(u32(l.values[d][i]));
                }
            }
            // No directory links to a next one; those after IFD0 are reached through pointer
            // entries.
            put(u32(0));
            for (const Entry& e : dirs[d]) {
                if (e.pointsTo >= 0 || e.value.size() <= 4)
                    continue;
                put(e.value);
                if (e.value.size() & 1)
                    out.push_back(0);
            }
        }
        return out;
    }
};

// A Canon-style note at `offset`: its directory's value offsets count from the TIFF header; a
// footer repeats the note's own offset.
std::vector<uint8_t> canonNote(const Structure& s, uint32_t offset)
{
    const std::vector<uint8_t> settings = s.shorts({12, 2, 0, 4, 0, 1});
    const std::vector<uint8_t> imageType = Structure::ascii("Canon EOS TEST");
    const std::vector<uint8_t> firmware = Structure::ascii("Firmware 1.0.0");
    // Must equal the number of entry() calls below, since the place of the values is worked out
    // from it beforehand.
    const uint32_t count = 5;
    // The values start 2 + 60 + 4 = 66 bytes into the note. The 12 bytes of settings lie at 66,
    // the 15 of the image type at 78 and, after a padding byte, the firmware at 94.
    uint32_t valueAt = offset + 2 + 12 * count + 4;
    std::vector<uint8_t> dir = s.u16(count);
    std::vector<uint8_t> values;
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t n, const std::vector<uint8_t>& v) {
        for (const auto& b : {s.u16(tag), s.u16(type), s.u32(n)})
            dir.insert(dir.end(), b.begin(), b.end());
        if (v.size() <= 4) {
            std::vector<uint8_t> field = v;
            field.resize(4, 0);
            dir.insert(dir.end(), field.begin(), field.end());
            return;
        }
        // Taken before the value is appended, so it points at the value's first byte.
        const auto at = s.u32(valueAt + uint32_t(values.size()));
        dir.insert(dir.end(), at.begin(), at.end());
        values.insert(values.end(), v.begin(), v.end());
        if (values.size() & 1)
            values.push_back(0);
    };
    entry(0x0001, 3, 6, settings);
    entry(0x0006, 2, uint32_t(imageType.size()), imageType);
    entry(0x0007, 2, uint32_t(firmware.size()), firmware);
    entry(0x000c, 4, 1, s.u32(1234567));
    entry(0x0010, 4, 1, s.u32(0x80000001));
    const auto next = s.u32(0);
    dir.insert(dir.end(), next.begin(), next.end());
    dir.insert(dir.end(), values.begin(), values.end());
    const std::vector<uint8_t> footer
        = s.be ? std::vector<uint8_t> {'M', 'M', 0, 42} : std::vector<uint8_t> {'I', 'I', 42, 0};
    dir.insert(dir.end(), footer.begin(), footer.end());
    // This and the three value offsets are what differs between the draft and the final note; the
    // length stays the same.
    const auto self = s.u32(offset);
    dir.insert(dir.end(), self.begin(), self.end());
    return dir;
}

// The bytes before the note's own "MM": "Nikon" with its NUL makes 6, and 4 more follow.
constexpr uint32_t kNikonTiffHeader = 10;

// The bytes of the preview a Nikon note names.
const std::vector<uint8_t> kNikonPreview = Structure::ascii("<camera preview, not a JPEG>");

// A Nikon note of the kind with its own TIFF header (big-endian): offsets count from that
// header, wherever the note lies. With a preview, a PreviewIFD names it: inside the note, or at
// `previewStart` (from the note's header) beyond it.
std::vector<uint8_t> nikonNote(NikonPreview preview, uint32_t previewStart)
{
    // Used for its byte helpers alone; big-endian even when the surrounding EXIF is little-endian.
    const Structure n {true, {}};
    std::vector<uint8_t> out {
        'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
    const std::vector<uint8_t> quality = Structure::ascii("FINE   ");
    const std::vector<uint8_t> version {'0', '2', '1', '0'};
    const bool withPreview = preview != NikonPreview::None;
    const uint32_t entries = withPreview ? 4 : 3;
    // With a preview there are 4 entries, so the quality text lies at 8 + 2 + 48 + 4 = 62, the
    // PreviewIFD at 62 + 8 = 70 and a preview inside the note at 70 + 2 + 36 + 4 = 112.
    const uint32_t valueAt = 8 + 2 + 12 * entries + 4;
    const uint32_t previewIfdAt = valueAt + uint32_t(quality.size());
    const uint32_t insideAt = previewIfdAt + 2 + 12 * 3 + 4;
    auto put = [&out](const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); };
    // Unlike the Canon helper, this one writes the value field as given. Callers pass exactly 4
    // bytes, which is why a single short is followed by a 0.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, const std::vector<uint8_t>& v) {
        put(n.u16(tag));
        put(n.u16(type));
        put(n.u32(count));
        put(v);
    };
    put(n.u16(uint16_t(entries)));
    entry(0x0001, 7, 4, version);
    entry(0x0002, 3, 2, n.shorts({0, 200}));
    entry(0x0004, 2, uint32_t(quality.size()), n.u32(valueAt));
    if (withPreview)
        entry(0x0011, 4, 1, n.u32(previewIfdAt));
    put(n.u32(0));
    put(quality);
    if (!withPreview)
        return out;
    put(n.u16(3));
    entry(0x0103, 3, 1, n.shorts({6, 0}));
    entry(0x0201, 4, 1, n.u32(preview == NikonPreview::InsideNote ? insideAt : previewStart));
    entry(0x0202, 4, 1, n.u32(uint32_t(kNikonPreview.size())));
    put(n.u32(0));
    if (preview == NikonPreview::InsideNote)
        put(kNikonPreview);
    return out;
}

Structure cameraStructure(const CameraExif& c)
{
    Structure s {c.bigEndian, {}};
    const bool canon = c.makerNote == "canon";
    const std::string make = c.makerNote == "nikon" ? "NIKON CORPORATION" : "Canon";
    // The pointsTo numbers in the entries below are indices into this list, so its order must not
    // change alone.
    s.dirs.resize(4); // IFD0, EXIF, Interop, GPS
    s.dirs[0] = {
        {271, 2, uint32_t(make.size() + 1), Structure::ascii(make)},
        {272, 2, 15, Structure::ascii("Camera Model X")},
        {274, 3, 1, s.u16(6)},
        {282, 5, 1, s.rationals({{72, 1}})},
        {283, 5, 1, s.rationals({{72, 1}})},
        {296, 3, 1, s.u16(2)},
        {305, 2, 13, Structure::ascii("Firmware 1.0")},
        {306, 2, 20, Structure::ascii("2024:05:01 10:11:12")},
        {531, 3, 1, s.u16(2)},
        {18246, 3, 1, s.u16(3)}, // Rating, as Windows writes it
        {33432, 2, 17, Structure::ascii("(c) Camera Owner")},
        {34665, 4, 1, {}, 1},
        {34853, 4, 1, {}, 3},
    };
    std::vector<Entry> exif = {
        {33434, 5, 1, s.rationals({{1, 3200}})},
        {33437, 5, 1, s.rationals({{28, 10}})},
        {34855, 3, 1, s.u16(100)},
        {34864, 3, 1, s.u16(2)}, // SensitivityType
        {36864, 7, 4, {'0', '2', '3', '0'}},
        {36867, 2, 20, Structure::ascii("2024:05:01 10:11:12")},
        {36880, 2, 7, Structure::ascii("+09:00")}, // OffsetTime
        {37121, 7, 4, {1, 2, 3, 0}},
        {37380, 10, 1, s.rationals({{0xFFFFFFFF, 3}})},
        {37386, 5, 1, s.rationals({{50, 1}})},
    };
    // TIFF wants tags in ascending order, so the note goes in here, after 37386 and before 37510.
    // Its value and count are filled in at the end.
    if (!c.makerNote.empty())
        exif.push_back({37500, 7, 0, {}, -1, true});
    // The first 8 bytes name the character code and the text follows without a closing NUL, 13
    // bytes in all.
    const std::vector<uint8_t> comment {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
    const std::vector<Entry> rest = {
        {37510, 7, uint32_t(comment.size()), comment}, {40960, 7, 4, {'0', '1', '0', '0'}},
        {40961, 3, 1, s.u16(65535)}, {40962, 3, 1, s.u16(3000)}, {40963, 3, 1, s.u16(2000)},
        {40965, 4, 1, {}, 2}, {41728, 7, 1, {3}}, {41729, 7, 1, {1}}, {41986, 3, 1, s.u16(0)},
        {42033, 2, 4, Structure::ascii("123")},                             // BodySerialNumber
        {42034, 5, 4, s.rationals({{50, 1}, {50, 1}, {18, 10}, {18, 10}})}, // LensInfo
        {42036, 2, 13, Structure::ascii("EF50mm f/1.8")},                   // LensModel
    };
    exif.insert(exif.end(), rest.begin(), rest.end());
    s.dirs[1] = exif;
    s.dirs[2] = {
        {1, 2, 4, Structure::ascii("R03")},
        {2, 7, 4, {'0', '1', '0', '0'}},
    };
    s.dirs[3] = {
        {0, 1, 4, {2, 3, 0, 0}},
        {18, 2, 7, Structure::ascii("WGS-84")},
        {29, 2, 11, Structure::ascii("2024:05:01")},
    };
    // The note's size does not depend on where it lies: lay it out once to learn its offset.
    for (Entry& e : s.dirs[1]) {
        if (!e.makerNote)
            continue;
        // Without the draft the note would count as a short value, and the offsets of all that
        // follows it would come out too small.
        e.value = canon ? canonNote(s, 0) : nikonNote(c.nikonPreview, 0);
        e.count = uint32_t(e.value.size());
    }
    return s;
}

uint32_t noteOffset(const Structure& s)
{
    const Structure::Layout l = s.layout();
    for (size_t i = 0; i < s.dirs[1].size(); ++i)
        if (s.dirs[1][i].makerNote)
            return l.values[1][i];
    // 0 means there is no note; a real one cannot lie there, because the header does.
    return 0;
}

} // namespace

std::vector<uint8_t> CameraExif::tiff() const
{
    Structure s = cameraStructure(*this);
    const uint32_t at = noteOffset(s);
    // A preview after the note lies after the whole structure, as cameras place it.
    const uint32_t previewStart = s.layout().end - (at + kNikonTiffHeader);
    for (Entry& e : s.dirs[1]) {
        if (e.makerNote && makerNote == "canon")
            e.value = canonNote(s, at);
        if (e.makerNote && makerNote == "nikon")
            e.value = nikonNote(nikonPreview, previewStart);
    }
    std::vector<uint8_t> bytes = s.build();
    // build() ends exactly at the layout's end, so the appended preview starts where previewStart
    // points.
    if (makerNote == "nikon" && nikonPreview == NikonPreview::AfterNote)
        bytes.insert(bytes.end(), kNikonPreview.begin(), kNikonPreview.end());
    return bytes;
}

std::vector<uint8_t> CameraExif::nikonPreviewBytes()
{
    return kNikonPreview;
}

uint32_t CameraExif::makerNoteOffset() const
{
    return noteOffset(cameraStructure(*this));
}

std::vector<uint8_t> CameraExif::makerNoteBytes() const
{
    // Cut from the finished block, so the note carries its real offsets. The length comes from the
    // draft, and a preview placed after the note is not included.
    const std::vector<uint8_t> bytes = tiff();
    const Structure s = cameraStructure(*this);
    for (const Entry& e : s.dirs[1])
        if (e.makerNote)
            return std::vector<uint8_t>(bytes.begin() + makerNoteOffset(),
                bytes.begin() + makerNoteOffset() + e.value.size());
    return {};
}

std::vector<uint8_t> exifApp1Payload(const std::vector<uint8_t>& tiff)
{
    // Offsets in the block count from the TIFF header, so these 6 bytes do not shift them.
    std::vector<uint8_t> app1 {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    return app1;
}

std::vector<uint8_t> jpegWithExifBlock(const std::vector<uint8_t>& tiff, int width, int height)
{
    const std::vector<uint8_t> app1 = exifApp1Payload(tiff);
    std::vector<uint8_t> jpeg = makeJpeg(width, height, 200, 120, 40);
    // The length is big-endian and counts its own 2 bytes but not the marker: a payload of 300
    // bytes gives 302, written 01 2E. Two bytes hold at most 65535, so the payload may have up to
    // 65533.
    std::vector<uint8_t> segment {
        0xFF, 0xE1, uint8_t((app1.size() + 2) >> 8), uint8_t(app1.size() + 2)};
    segment.insert(segment.end(), app1.begin(), app1.end());
    // The segment goes right behind the 2-byte start-of-image marker, ahead of the other segments.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

} // namespace pelmora::test
