// Output names from a template: fields, padding, braces, file-system-safe names, and the
// templates that are refused with their reason.
#include "convert/output_name_template.h"
#include "core/pelmora_error.h"

#include <gtest/gtest.h>

namespace {

using pelmora::OutputNameFields;
using pelmora::OutputNameTemplate;

// A shot with its fields filled in. Tests that need another value change their own copy, so the
// cases do not affect each other.
OutputNameFields shot()
{
    OutputNameFields f;
    f.name = "IMG_0042";
    f.ext = "CR3";
    f.seq = 7;
    f.date = "2024-05-01";
    f.time = "134502";
    f.camera = "Canon EOS R5";
    f.lens = "RF24-70mm F2.8 L IS USM";
    f.iso = "400";
    return f;
}

TEST(OutputNameTemplate, ExpandsEveryField)
{
    // Doubled braces stand for literal ones: "{{{name}}}" is an opening brace, the field and a
    // closing brace. A width pads with zeros, so 7 becomes 0007 with {seq:4}.
    const std::pair<const char*, const char*> cases[] = {
        {"{name}_Pm", "IMG_0042_Pm"},
        {"{name}.{ext}", "IMG_0042.CR3"},
        {"{date}_{time}_{seq}", "2024-05-01_134502_7"},
        {"{seq:4}-{name}", "0007-IMG_0042"},
        {"{seq:1}", "7"},
        {"{camera} {iso}", "Canon EOS R5 400"},
        {"{{{name}}}", "{IMG_0042}"},
        {"plain", "plain"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(OutputNameTemplate(text).expand(shot()), expected) << text;
}

TEST(OutputNameTemplate, PaddingNeverCutsALongNumber)
{
    OutputNameFields f = shot();
    // Six digits against a width of 3: the width is a minimum, since cutting digits could give two
    // files the same name.
    f.seq = 123456;
    EXPECT_EQ(OutputNameTemplate("{seq:3}").expand(f), "123456");
}

TEST(OutputNameTemplate, ValuesBecomeLegalFileNames)
{
    OutputNameFields f = shot();
    // Each forbidden character becomes one underscore, with no merging, so "*?" gives two. Spaces,
    // dots and dashes stay.
    f.lens = "EF 70-200/2.8 L: \"IS\" <II> | *?";
    // The tab, the 7F control character and the backslash are replaced in the same way.
    f.camera = std::string("A\tB\x7f") + "\\C";
    EXPECT_EQ(OutputNameTemplate("{lens}").expand(f), "EF 70-200_2.8 L_ _IS_ _II_ _ __");
    EXPECT_EQ(OutputNameTemplate("{camera}").expand(f), "A_B__C");
    // Nothing must name the folder itself, its parent, or nothing at all.
    f.camera = "..";
    // A result of ".." is replaced as a whole, not dot by dot.
    EXPECT_EQ(OutputNameTemplate("{camera}").expand(f), "_");
    f.camera = "";
    EXPECT_EQ(OutputNameTemplate("{camera}").expand(f), "_");
    // UTF-8 names pass untouched.
    f.name = "서울_야경";
    EXPECT_EQ(OutputNameTemplate("{name}").expand(f), "서울_야경");
}

TEST(OutputNameTemplate, KnowsWhenPlanningMustReadTheFile)
{
    // Name, extension and number are known without opening the file; the other fields come from
    // its metadata.
    EXPECT_FALSE(OutputNameTemplate("{name}_{seq:3}.{ext}").needsMetadata());
    for (const char* text : {"{date}", "{time}", "{camera}", "{lens}", "x{iso}"})
        EXPECT_TRUE(OutputNameTemplate(text).needsMetadata()) << text;
}

TEST(OutputNameTemplate, RefusesBrokenTemplatesWithTheReason)
{
    // The widths 0 and 10 lie just outside the allowed range, and 9 is accepted at the end.
    // Slashes of both kinds are refused in the template text itself, while in a field's value they
    // are replaced.
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty"},
        {"{nmae}", "unknown field {nmae}"},
        {"{name", "'{' without its '}'"},
        {"name}", "'}' without its '{'"},
        {"{seq:0}", "width from 1 to 9"},
        {"{seq:x}", "width from 1 to 9"},
        {"{seq:10}", "width from 1 to 9"},
        {"web/{name}", "no '/'"},
        {"..\\{name}", "no '/'"},
    };
    for (const auto& [text, reason] : cases) {
        const auto problem = OutputNameTemplate::problem(text);
        ASSERT_TRUE(problem.has_value()) << text;
        EXPECT_NE(problem->find(reason), std::string::npos) << text << ": " << *problem;
        // The constructor must refuse exactly what problem() reports, so a template that exists
        // can be expanded without another check.
        EXPECT_THROW(OutputNameTemplate {text}, pelmora::PelmoraError) << text;
    }
    EXPECT_FALSE(OutputNameTemplate::problem("{name}_{seq:9}").has_value());
}

} // namespace
