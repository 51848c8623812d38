// The XMP packet edits (the user's fields, extended XMP merged) on packets as sources bring
// them, the subject of every description kept; exiftool reads the edited packets back.
#include "codecs/xmp_packet_edit.h"
#include "tests/support/exiftool_reader.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <fstream>
#include <functional>

namespace pelmora {
namespace {

std::string packetAbout(const std::string& aboutAttribute, const std::string& more = "")
{
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description "
        + aboutAttribute + " xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:CreatorTool='Camera 1.0'"
        + more
        + "/>"
          "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

// Runs `work` on a thread with a small stack, as a worker might have: an edit whose depth
// grows with the packet's length fails there long before it would on the main thread.
void onSmallStack(const std::function<void()>& work)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(
        pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

std::map<std::string, std::string> readBack(const std::string& packet)
{
    test::TempDir dir;
    const auto file = dir / "edited.xmp";
    std::ofstream(file, std::ios::binary) << packet;
    return test::exiftoolValues(file, {"XMP-rdf:About", "XMP-dc:Rights", "XMP-xmp:CreatorTool"});
}

struct AboutCase {
    const char* label;
    std::string attribute; // as the source writes it
    std::string about;     // the subject the edited packet must keep
};

std::vector<AboutCase> aboutCases()
{
    const std::string longName(200000, 'a');
    return {
        {"empty", "rdf:about=''", ""},
        {"double quotes", "rdf:about=\"uuid:faf5bdd5\"", "uuid:faf5bdd5"},
        {"single quotes", "rdf:about='uuid:faf5bdd5'", "uuid:faf5bdd5"},
        {"very long", "rdf:about='" + longName + "'", longName},
        {"very long, double quotes", "rdf:about=\"" + longName + "\"", longName},
        {"without the prefix, as early writers put it", "about='uuid:80056b68'", "uuid:80056b68"},
    };
}

TEST(XmpPacketEdit, UserFieldsKeepTheSubjectOfAnyLength)
{
    if (!test::haveProgram("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    UserDescription fields;
    fields.copyright = "K. Kim";
    for (const AboutCase& c : aboutCases()) {
        std::string edited;
        onSmallStack([&] { edited = SetXmpUserDescription(packetAbout(c.attribute), fields); });
        const auto values = readBack(edited);
        const std::string about = values.count("About") ? values.at("About") : "";
        EXPECT_TRUE(about == c.about) << c.label << ": " << about.size() << " characters";
        EXPECT_EQ(values.count("Rights") ? values.at("Rights") : "", "K. Kim") << c.label;
        EXPECT_EQ(values.count("CreatorTool") ? values.at("CreatorTool") : "", "Camera 1.0")
            << c.label;
        EXPECT_NE(edited.find(c.about), std::string::npos) << c.label;
    }
}

// What the main packet of a JPEG file's extended XMP says of its extension.
const std::string kNote = " xmlns:xmpNote='http://ns.adobe.com/xmp/note/'"
                          " xmpNote:HasExtendedXMP='0123456789ABCDEF0123456789ABCDEF'";

TEST(XmpPacketEdit, MergingExtendedXmpKeepsAVeryLongSubject)
{
    const std::string about(200000, 'x');
    const std::string extension
        = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
          "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
          "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
          "<dc:format>image/jpeg</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>";
    std::string merged;
    onSmallStack([&] {
        merged = MergeExtendedXmp(packetAbout("rdf:about='" + about + "'", kNote), {extension});
    });
    EXPECT_NE(merged.find("rdf:about=\"" + about + "\""), std::string::npos);
    EXPECT_NE(merged.find("image/jpeg"), std::string::npos);
    EXPECT_NE(merged.find("Camera 1.0"), std::string::npos);
    EXPECT_EQ(merged.find("HasExtendedXMP"), std::string::npos);
}

// The subject is the first rdf:about whose value is a proper quoted text; one that cannot be
// (a quote of the other kind inside, here in a comment before the description) is passed over.
TEST(XmpPacketEdit, SubjectIsTheFirstWellQuotedAbout)
{
    UserDescription fields;
    fields.title = "T";
    std::string packet = packetAbout("rdf:about='uuid:second'");
    packet.insert(packet.find("<rdf:RDF"), "<!-- rdf:about=\"it's\" -->");
    const std::string edited = SetXmpUserDescription(packet, fields);
    EXPECT_NE(edited.find("rdf:about=\"uuid:second\""), std::string::npos) << edited;
    EXPECT_NE(edited.find("dc:title"), std::string::npos) << edited;
}

} // namespace
} // namespace pelmora
