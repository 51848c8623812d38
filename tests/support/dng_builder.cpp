/*
 * Builds DNG, RGB TIFF and CRW files in memory for tests. For a DNG, sceneColour gives the colour
 * at a point; rawMosaic turns it into sensor samples and renderScene into sRGB pixels that
 * encodeJpeg compresses, so raw data, preview and thumbnail show the same scene. TiffWriter
 * collects the results: a blob or directory must be written before the directory that points to
 * it, and setFirstDirectory and take come last. buildCrw uses CiffHeap instead, with TiffWriter's
 * byte helpers and the same scene rendering.
 */
#include "tests/support/dng_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <jpeglib.h>
#include <map>
#include <stdexcept>

namespace pelmora::test {

namespace {

enum TiffType : uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kUndefined = 7,
    kSRational = 10,
};

// One little-endian TIFF file under construction: blobs are appended, directories are written
// after the blobs and directories they point to, so every offset is known when it is needed.
class TiffWriter {
public:
    // The last four header bytes are the first directory's offset, zero until setFirstDirectory
    // fills them in.
    TiffWriter() { m_out = {'I', 'I', 42, 0, 0, 0, 0, 0}; }

    uint32_t append(const std::vector<uint8_t>& data)
    {
        align();
        const auto offset = static_cast<uint32_t>(m_out.size());
        m_out.insert(m_out.end(), data.begin(), data.end());
        return offset;
    }

    // bytes holds the value already in little-endian order; count is in units of type, so three
    // shorts have count 3 but six bytes.
    struct Entry {
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> bytes;
    };
    using Directory = std::map<uint16_t, Entry>;

    static void put16(std::vector<uint8_t>& v, uint32_t x)
    {
        v.push_back(static_cast<uint8_t>(x));
        v.push_back(static_cast<uint8_t>(x >> 8));
    }
    static void put32(std::vector<uint8_t>& v, uint32_t x)
    {
        put16(v, x & 0xFFFF);
        put16(v, x >> 16);
    }

    // Writes a directory (entries in tag order, long values after it) and answers its offset.
    uint32_t writeDirectory(const Directory& entries, uint32_t next)
    {
        align();
        const auto start = static_cast<uint32_t>(m_out.size());
        // Long values start behind the entry count (2 bytes), the 12-byte entries and the link to
        // the next directory (4 bytes): three entries at offset 8 put them at 8 + 2 + 36 + 4 = 50.
        uint32_t valueOffset = start + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
        std::vector<uint8_t> table;
        std::vector<uint8_t> values;
        put16(table, static_cast<uint32_t>(entries.size()));
        // TIFF wants ascending tags, which the map gives whatever order they were added in, as
        // with 34665 and then 330 in buildDng.
        for (const auto& [tag, entry] : entries) {
            put16(table, tag);
            put16(table, entry.type);
            put32(table, entry.count);
            if (entry.bytes.size() <= 4) {
                std::vector<uint8_t> inline4 = entry.bytes;
                inline4.resize(4, 0);
                table.insert(table.end(), inline4.begin(), inline4.end());
            } else {
                put32(table, valueOffset + static_cast<uint32_t>(values.size()));
                values.insert(values.end(), entry.bytes.begin(), entry.bytes.end());
                if (values.size() % 2)
                    values.push_back(0);
            }
        }
        put32(table, next);
        m_out.insert(m_out.end(), table.begin(), table.end());
        m_out.insert(m_out.end(), values.begin(), values.end());
        return start;
    }

    void setFirstDirectory(uint32_t offset)
    {
        for (int i = 0; i < 4; ++i)
            m_out[4 + i] = static_cast<uint8_t>(offset >> (8 * i));
    }

    std::vector<uint8_t> take() { return std::move(m_out); }

private:
    // TIFF directories and long values must begin at an even offset; one zero byte is enough to
    // get there.
    void align()
    {
        if (m_out.size() % 2)
            m_out.push_back(0);
    }
    std::vector<uint8_t> m_out;
};

using Directory = TiffWriter::Directory;

TiffWriter::Entry shorts(std::initializer_list<uint32_t> values)
{
    TiffWriter::Entry e {kShort, static_cast<uint32_t>(values.size()), {}};
    for (uint32_t v : values)
        TiffWriter::put16(e.bytes, v);
    return e;
}

TiffWriter::Entry longs(std::initializer_list<uint32_t> values)
{
    TiffWriter::Entry e {kLong, static_cast<uint32_t>(values.size()), {}};
    for (uint32_t v : values)
        TiffWriter::put32(e.bytes, v);
    return e;
}

TiffWriter::Entry bytes(uint16_t type, std::initializer_list<uint8_t> values)
{
    return {type, static_cast<uint32_t>(values.size()), std::vector<uint8_t>(values)};
}

// The terminating NUL is part of the count, as TIFF asks: "Pelmora" has count 8.
TiffWriter::Entry ascii(const std::string& text)
{
    TiffWriter::Entry e {kAscii, static_cast<uint32_t>(text.size() + 1), {}};
    e.bytes.assign(text.begin(), text.end());
    e.bytes.push_back(0);
    return e;
}

// Each value becomes a numerator over 10000, eight bytes in all: 5.6 is 56000/10000 and 1/250 is
// 40/10000. Detail finer than 0.0001 is rounded away.
TiffWriter::Entry rationals(uint16_t type, const std::vector<double>& values)
{
    TiffWriter::Entry e {type, static_cast<uint32_t>(values.size()), {}};
    constexpr double kDenominator = 10000;
    for (double v : values) {
        // Going through int32_t keeps the bits of a negative number for the signed type, so
        // -0.6917 is stored as -6917; converting a negative double straight to unsigned is
        // undefined.
        TiffWriter::put32(
            e.bytes, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * kDenominator))));
        TiffWriter::put32(e.bytes, static_cast<uint32_t>(kDenominator));
    }
    return e;
}

// XYZ (D65) to linear sRGB.
constexpr double kXyzToSrgb[3][3] = {
    {3.2404542, -1.5371385, -0.4985314},
    {-0.9692660, 1.8760108, 0.0415560},
    {0.0556434, -0.2040259, 1.0572252},
};

uint8_t encodeSrgb(double linear)
{
    const double v = std::clamp(linear, 0.0, 1.0);
    const double e = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(e * 255));
}

std::vector<uint8_t> rawMosaic(const DngSpec& design)
{
    std::vector<uint8_t> data(static_cast<size_t>(design.width) * design.height * 2);
    uint8_t* out = data.data();
    const double range = design.whiteLevel - design.blackLevel;
    const double neutral[3]
        = {design.asShotNeutral.r, design.asShotNeutral.g, design.asShotNeutral.b};
    for (int y = 0; y < design.height; ++y) {
        for (int x = 0; x < design.width; ++x) {
            const DngColour c = sceneColour(design, x, y);
            const double scene[3] = {c.r, c.g, c.b};
            const int channel = (y % 2) + (x % 2); // RGGB: 0 red, 1 green, 2 blue
            // The neutral scales the scene colour to what the camera sees under the shot's light,
            // and 0.9 leaves room below the white level. A red sample of scene value 0.18 in the
            // default design: 0.18 * 0.6 * 0.9 = 0.0972, times the range 16127 rounds to 1568,
            // plus black 256 gives 1824.
            const double v = std::clamp(scene[channel] * neutral[channel] * 0.9, 0.0, 1.0);
            const auto sample = static_cast<uint16_t>(design.blackLevel + std::lround(v * range));
            *out++ = static_cast<uint8_t>(sample);
            *out++ = static_cast<uint8_t>(sample >> 8);
        }
    }
    return data;
}

Directory rawDirectory(const DngSpec& design, uint32_t strip, uint32_t stripBytes)
{
    // From XYZ to camera: convert to linear sRGB, then scale each row by the daylight response. A
    // daylight neutral has equal sRGB channels, so the camera sees it in the proportions of
    // daylightNeutral. The second value of the red row is 0.45 * -1.5371385 = -0.6917.
    std::vector<double> matrix;
    const double d[3]
        = {design.daylightNeutral.r, design.daylightNeutral.g, design.daylightNeutral.b};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            matrix.push_back(d[row] * kXyzToSrgb[row][col]);
    const auto w = static_cast<uint32_t>(design.width);
    const auto h = static_cast<uint32_t>(design.height);
    return Directory {
        {254, longs({0})},
        {256, longs({w})},
        {257, longs({h})},
        {258, shorts({16})},
        {259, shorts({1})},
        {262, shorts({32803})},
        {271, ascii(design.make)},
        {272, ascii(design.model)},
        {273, longs({strip})},
        {274, shorts({static_cast<uint32_t>(design.orientation)})},
        {277, shorts({1})},
        {278, longs({h})},
        {279, longs({stripBytes})},
        {282, rationals(kRational, {double(design.resolution)})},
        {283, rationals(kRational, {double(design.resolution)})},
        {284, shorts({1})},
        {296, shorts({2})},
        {306, ascii(design.dateTimeOriginal)},
        {33421, shorts({2, 2})},
        {33422, bytes(kByte, {0, 1, 1, 2})},
        {50706, bytes(kByte, {1, 4, 0, 0})},
        {50707, bytes(kByte, {1, 1, 0, 0})},
        {50708, ascii(design.make + " " + design.model)},
        {50710, bytes(kByte, {0, 1, 2})},
        {50711, shorts({1})},
        {50714, longs({static_cast<uint32_t>(design.blackLevel)})},
        {50717, longs({static_cast<uint32_t>(design.whiteLevel)})},
        {50721, rationals(kSRational, matrix)},
        {50728,
            rationals(kRational,
                {design.asShotNeutral.r, design.asShotNeutral.g, design.asShotNeutral.b})},
        {50778, shorts({21})},
    };
}

Directory exifDirectory(const DngSpec& design)
{
    return Directory {
        {33434, rationals(kRational, {design.exposureTime})},
        {33437, rationals(kRational, {design.fNumber})},
        {34855, shorts({static_cast<uint32_t>(design.iso)})},
        {36864, bytes(kUndefined, {'0', '2', '3', '0'})},
        {36867, ascii(design.dateTimeOriginal)},
    };
}

// manager must stay the first member: libjpeg hands back only a pointer to it, and the callbacks
// cast that to the whole struct to reach out and block.
struct JpegDestination {
    jpeg_destination_mgr manager;
    std::vector<uint8_t>* out;
    std::vector<uint8_t> block;
};

} // namespace

// Regions are half-open: x = 0 with width 24 covers 0 to 23, so neighbours do not overlap. The
// loop does not stop at the first hit, which lets the last match win.
DngColour sceneColour(const DngSpec& design, int x, int y)
{
    DngColour colour = design.backdrop ? design.backdrop(x, y) : design.background;
    for (const auto& r : design.regions)
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            colour = r.colour;
    return colour;
}

std::vector<uint8_t> renderScene(const DngSpec& design, int width, int height)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    uint8_t* out = rgb.data();
    // Scenes are a few flat patches: encode each colour once per run of equal pixels.
    DngColour last {-1, -1, -1};
    uint8_t encoded[3] = {};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Nearest-point sampling by integer division: a 96-pixel scene drawn 160 wide reads
            // column 159 * 96 / 160 = 95, its last, for x = 159.
            const DngColour c
                = sceneColour(design, x * design.width / width, y * design.height / height);
            if (c.r != last.r || c.g != last.g || c.b != last.b) {
                last = c;
                encoded[0] = encodeSrgb(c.r);
                encoded[1] = encodeSrgb(c.g);
                encoded[2] = encodeSrgb(c.b);
            }
            *out++ = encoded[0];
            *out++ = encoded[1];
            *out++ = encoded[2];
        }
    }
    return rgb;
}

std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality)
{
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height * 3)
        throw std::invalid_argument("encodeJpeg: buffer smaller than the image");
    std::vector<uint8_t> out;
    jpeg_compress_struct info {};
    jpeg_error_mgr error {};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    JpegDestination dest {};
    dest.out = &out;
    dest.block.resize(65536);
    // libjpeg takes plain function pointers, so these lambdas capture nothing and find their state
    // through c->dest. This one runs from jpeg_start_compress.
    dest.manager.init_destination = [](j_compress_ptr c) {
        auto* d = reinterpret_cast<JpegDestination*>(c->dest);
        d->manager.next_output_byte = d->block.data();
        d->manager.free_in_buffer = d->block.size();
    };
    // Runs when the block is full. The whole block has to be saved, whatever free_in_buffer says
    // at that moment, and the pointers reset; TRUE tells libjpeg to go on.
    dest.manager.empty_output_buffer = [](j_compress_ptr c) -> boolean {
        auto* d = reinterpret_cast<JpegDestination*>(c->dest);
        d->out->insert(d->out->end(), d->block.begin(), d->block.end());
        d->manager.next_output_byte = d->block.data();
        d->manager.free_in_buffer = d->block.size();
        return TRUE;
    };
    // Runs from jpeg_finish_compress and saves the used part of the last block: with 60000 bytes
    // free, 65536 - 60000 = 5536. Until then out is incomplete.
    dest.manager.term_destination = [](j_compress_ptr c) {
        auto* d = reinterpret_cast<JpegDestination*>(c->dest);
        d->out->insert(d->out->end(), d->block.begin(),
            d->block.begin() + static_cast<long>(d->block.size() - d->manager.free_in_buffer));
    };
    info.dest = &dest.manager;
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set before; the quality must follow, since
    // the defaults would reset it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(
            rgb.data() + static_cast<size_t>(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return out;
}

std::vector<uint8_t> buildDng(const DngSpec& design)
{
    // An odd size would cut a 2 x 2 colour cell in half.
    if (design.width < 2 || design.height < 2 || design.width % 2 || design.height % 2)
        throw std::invalid_argument("buildDng: the mosaic needs an even size of at least 2 x 2");
    TiffWriter tiff;
    const std::vector<uint8_t> mosaic = rawMosaic(design);
    const uint32_t strip = tiff.append(mosaic);

    // 0 stands for no preview: the header occupies that offset, so a directory cannot be there.
    uint32_t previewIfd = 0;
    if (design.withPreview) {
        const int pw = design.previewWidth > 0 ? design.previewWidth : design.width;
        const int ph = design.previewHeight > 0 ? design.previewHeight : design.height;
        const auto jpeg = encodeJpeg(renderScene(design, pw, ph), pw, ph, design.previewQuality);
        const uint32_t at = tiff.append(jpeg);
        previewIfd = tiff.writeDirectory(
            Directory {
                {254, longs({1})},
                {256, longs({static_cast<uint32_t>(pw)})},
                {257, longs({static_cast<uint32_t>(ph)})},
                {258, shorts({8, 8, 8})},
                {259, shorts({7})},
                {262, shorts({6})},
                {273, longs({at})},
                {277, shorts({3})},
                {278, longs({static_cast<uint32_t>(ph)})},
                {279, longs({static_cast<uint32_t>(jpeg.size())})},
                {284, shorts({1})},
            },
            0);
    }
    uint32_t thumbnailIfd = 0;
    if (design.withExifThumbnail) {
        const int tw = 160;
        // Keeps the proportions, rounding down: 96 x 64 gives 160 * 64 / 96 = 106. A very wide,
        // low scene would come to 0, which encodeJpeg refuses, hence the minimum of 1.
        const int th = std::max(1, 160 * design.height / design.width);
        const auto jpeg = encodeJpeg(renderScene(design, tw, th), tw, th, 85);
        const uint32_t at = tiff.append(jpeg);
        thumbnailIfd = tiff.writeDirectory(
            Directory {
                {259, shorts({6})},
                {282, rationals(kRational, {72})},
                {283, rationals(kRational, {72})},
                {296, shorts({2})},
                {513, longs({at})},
                {514, longs({static_cast<uint32_t>(jpeg.size())})},
            },
            0);
    }
    const uint32_t exifIfd = tiff.writeDirectory(exifDirectory(design), 0);
    Directory ifd0 = rawDirectory(design, strip, static_cast<uint32_t>(mosaic.size()));
    ifd0[34665] = longs({exifIfd});
    // The mosaic stays in the file and only its pointer moves, to 1 GiB; the byte count in 279 is
    // left as it was.
    if (design.imageDataMissing)
        ifd0[273] = longs({0x40000000u});
    if (previewIfd != 0)
        ifd0[330] = longs({previewIfd});
    // Passing thumbnailIfd as the next directory makes it IFD1; with 0 the chain ends at ifd0.
    tiff.setFirstDirectory(tiff.writeDirectory(ifd0, thumbnailIfd));
    return tiff.take();
}

std::vector<uint8_t> buildRgbTiff(const std::vector<uint8_t>& rgb, int width, int height)
{
    const size_t bytes = static_cast<size_t>(width) * height * 3;
    // The sides are tested themselves, not just their product: a negative side turns into a huge
    // size_t, and two negative ones could multiply to a plausible size.
    if (width <= 0 || height <= 0 || rgb.size() < bytes)
        throw std::invalid_argument("buildRgbTiff: buffer smaller than the image");
    TiffWriter tiff;
    const uint32_t strip
        = tiff.append(std::vector<uint8_t>(rgb.begin(), rgb.begin() + static_cast<long>(bytes)));
    const auto w = static_cast<uint32_t>(width);
    const auto h = static_cast<uint32_t>(height);
    tiff.setFirstDirectory(tiff.writeDirectory(
        Directory {
            {256, longs({w})},
            {257, longs({h})},
            {258, shorts({8, 8, 8})},
            {259, shorts({1})},
            {262, shorts({2})},
            {273, longs({strip})},
            {277, shorts({3})},
            {278, longs({h})},
            {279, longs({static_cast<uint32_t>(bytes)})},
            {284, shorts({1})},
        },
        0));
    return tiff.take();
}

namespace {

// One CIFF heap: the records' data first, then the record table, then the table's offset.
class CiffHeap {
public:
    // offset counts from the heap's start, and size leaves out the padding byte: 5 bytes of data
    // are recorded as size 5, and the next record starts at offset 6.
    void add(uint16_t kind, const std::vector<uint8_t>& data)
    {
        m_records.push_back(
            {kind, static_cast<uint32_t>(data.size()), static_cast<uint32_t>(m_data.size())});
        m_data.insert(m_data.end(), data.begin(), data.end());
        if (m_data.size() % 2)
            m_data.push_back(0);
    }
    // A reader starts from the heap's last four bytes, which lead it to the table, so nothing may
    // follow them within the heap.
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out = m_data;
        const auto table = static_cast<uint32_t>(out.size());
        TiffWriter::put16(out, static_cast<uint32_t>(m_records.size()));
        for (const auto& r : m_records) {
            TiffWriter::put16(out, r.kind);
            TiffWriter::put32(out, r.size);
            TiffWriter::put32(out, r.offset);
        }
        TiffWriter::put32(out, table);
        return out;
    }

private:
    struct Record {
        uint16_t kind;
        uint32_t size;
        uint32_t offset;
    };
    std::vector<Record> m_records;
    std::vector<uint8_t> m_data;
};

// Each text ends in its own NUL, so several can share one record: "Canon" and "Canon EOS D60" take
// 6 + 14 = 20 bytes.
std::vector<uint8_t> textBytes(std::initializer_list<std::string> texts)
{
    std::vector<uint8_t> out;
    for (const auto& t : texts) {
        out.insert(out.end(), t.begin(), t.end());
        out.push_back(0);
    }
    return out;
}

} // namespace

std::vector<uint8_t> buildCrw(const CrwSpec& design)
{
    CiffHeap properties;
    properties.add(0x080A, textBytes({design.make, design.model}));
    properties.add(0x0805, textBytes({design.description}));
    std::vector<uint8_t> imageInfo;
    TiffWriter::put32(imageInfo, static_cast<uint32_t>(design.width));
    TiffWriter::put32(imageInfo, static_cast<uint32_t>(design.height));
    TiffWriter::put32(imageInfo, 0x3F800000); // pixel aspect 1.0f
    TiffWriter::put32(imageInfo, 0);          // rotation
    properties.add(0x1810, imageInfo);

    CiffHeap root;
    DngSpec scene = standardScene(design.thumbnailWidth, design.thumbnailHeight);
    root.add(0x2007,
        encodeJpeg(renderScene(scene, design.thumbnailWidth, design.thumbnailHeight),
            design.thumbnailWidth, design.thumbnailHeight, 90));
    root.add(0x300A, properties.bytes());

    std::vector<uint8_t> out = {'I', 'I'};
    // The header's length, and so the place where the root heap begins: 2 + 4 + 8 + 4 + 4 + 4 =
    // 26. It must change with any field added to the header.
    TiffWriter::put32(out, 26);
    for (char c : std::string("HEAPCCDR"))
        out.push_back(static_cast<uint8_t>(c));
    TiffWriter::put32(out, 0x00010002); // version
    TiffWriter::put32(out, 0);
    TiffWriter::put32(out, 0);
    const auto heap = root.bytes();
    out.insert(out.end(), heap.begin(), heap.end());
    return out;
}

void writeDng(const std::filesystem::path& path, const DngSpec& design)
{
    // Built before the file is opened, so a design that buildDng refuses leaves an existing file
    // untouched.
    const auto data = buildDng(design);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(
        reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // A failed open or write leaves the stream in a failed state, and flushing brings out errors
    // still waiting behind the buffer.
    if (!out.flush())
        throw std::runtime_error("writeDng: cannot write " + path.string());
}

// Four patches side by side fill the top half, and the background keeps the lower half. The last
// patch takes what the division leaves: at width 98 the first three are 24 wide and the fourth 26.
DngSpec standardScene(int width, int height)
{
    DngSpec design;
    design.width = width;
    design.height = height;
    design.background = {0.1, 0.1, 0.1};
    const int w4 = width / 4;
    const int h2 = height / 2;
    design.regions = {
        {0, 0, w4, h2, {1.0, 1.0, 1.0}},
        {w4, 0, w4, h2, {0.7, 0.05, 0.05}},
        {2 * w4, 0, w4, h2, {0.3, 0.3, 0.3}},
        {3 * w4, 0, width - 3 * w4, h2, {0.05, 0.1, 0.6}},
    };
    return design;
}

// Middle of the second patch, between 1/4 and 2/4 of the width: (36, 16) at 96 x 64. It holds only
// while the design keeps standardScene's layout.
Point redCentre(const DngSpec& design)
{
    return {design.width * 3 / 8, design.height / 4};
}
// Middle of the third patch: (60, 16) at 96 x 64.
Point greyCentre(const DngSpec& design)
{
    return {design.width * 5 / 8, design.height / 4};
}

} // namespace pelmora::test
