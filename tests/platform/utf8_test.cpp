// The conversions between the core's UTF-8, the system's UTF-16 and the
// archive's Windows-1252.
#include <gtest/gtest.h>

#include <string>

#include "package/file_names.h"
#include "platform/utf8.h"
#include "platform/windows_1252.h"

namespace zd {
namespace {

// Names a Western machine's code page cannot hold, and one that it can.
struct RoundTrip {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

TEST(Utf8, ConvertsBothWaysWithoutLoss) {
    const RoundTrip cases[] = {
        {"ASCII", "C:\\Program Files\\Zedozivu", u"C:\\Program Files\\Zedozivu"},
        {"Windows-1252 letters", "C:\\Users\\Jos\xC3\xA9\\\xE2\x82\xAC", u"C:\\Users\\Jos\u00E9\\\u20AC"},
        {"Greek and CJK", "C:\\users\\\xCE\x91\xCE\xBB\xCF\x86\xCE\xB1\xE6\x9D\xB1\xE4\xBA\xAC\\Downloads",
         u"C:\\users\\\u0391\u03BB\u03C6\u03B1\u6771\u4EAC\\Downloads"},
        {"a surrogate pair (U+1F600, U+20000)", "a\xF0\x9F\x98\x80" "b\xF0\xA0\x80\x80",
         u"a\xD83D\xDE00" u"b\xD840\xDC00"},
        {"the last code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"empty", "", u""},
    };
    for (const auto& c : cases) {
        const auto wide = Utf8ToUtf16(c.utf8);
        ASSERT_TRUE(wide.has_value()) << c.what;
        EXPECT_EQ(*wide, c.utf16) << c.what;
        bool exact = false;
        EXPECT_EQ(Utf16ToUtf8(c.utf16, &exact), c.utf8) << c.what;
        EXPECT_TRUE(exact) << c.what;
    }
}

TEST(Utf8, LongNamesKeepEveryCharacter) {
    // A path of 40 levels of 30 CJK characters: far beyond MAX_PATH.
    std::string utf8 = "C:";
    std::u16string utf16 = u"C:";
    for (int level = 0; level < 40; ++level) {
        utf8 += '\\';
        utf16 += u'\\';
        for (int k = 0; k < 30; ++k) {
            utf8 += "\xE6\x96\x87";
            utf16 += u'\u6587';
        }
    }
    EXPECT_EQ(Utf8ToUtf16(utf8), utf16);
    EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
}

TEST(Utf8, RefusesTextThatIsNotUtf8) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a Windows-1252 byte", "Jos\xE9"},
        {"a lone continuation byte", "a\x80z"},
        {"an overlong slash", "\xC0\xAF"},
        {"an overlong three-byte form", "\xE0\x80\xAF"},
        {"an encoded surrogate", "\xED\xA0\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"a cut sequence at the end", "abc\xE6\x96"},
        {"a cut sequence in the middle", "\xE6\x96z"},
        {"F5 and above", "\xF5\x80\x80\x80"},
        {"FF", "\xFF"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Utf8ToUtf16(c.bytes).has_value()) << c.what;
        EXPECT_FALSE(IsUtf8(c.bytes)) << c.what;
        EXPECT_FALSE(Utf8ToAnsi(c.bytes).has_value()) << c.what;
    }
    // A message can still show it.
    EXPECT_EQ(ShownBytes("Jos\xE9\\\xCE\x91"), "Jos\\xE9\\\xCE\x91");
}

TEST(Utf8, LoneSurrogatesFromTheSystemAreReplacedAndSaid) {
    // Windows file names may hold them; they have no UTF-8 form.
    const std::u16string cases[] = {u"a\xD800z", u"a\xDC00z", u"a\xDC00\xD800z", u"end\xD83D"};
    for (const auto& c : cases) {
        bool exact = true;
        const std::string out = Utf16ToUtf8(c, &exact);
        EXPECT_FALSE(exact);
        EXPECT_TRUE(IsUtf8(out));
        EXPECT_NE(out.find("\xEF\xBF\xBD"), std::string::npos);
    }
}

TEST(Windows1252, EveryByteHasACharacterAndComesBack) {
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = AnsiToUtf8(byte);
        EXPECT_TRUE(IsUtf8(utf8)) << b;
        EXPECT_EQ(Utf8ToAnsi(utf8), byte) << b;
    }
    EXPECT_EQ(AnsiToUtf8("\x80\x81\xE9\x9F"), "\xE2\x82\xAC\xC2\x81\xC3\xA9\xC5\xB8");
    // Characters the code page lacks have no form.
    EXPECT_FALSE(Utf8ToAnsi("\xCE\x91").has_value());
    EXPECT_FALSE(Utf8ToAnsi("\xE6\x9D\xB1").has_value());
}

// The archive's names as the extraction judges them: the same answers as
// when they were Windows-1252 bytes, now that they reach it as UTF-8.
TEST(FileNamesOfTheArchive, JudgeTheConvertedNamesAsTheBytes) {
    const struct {
        std::string ansi;
        bool plain;
        std::string shown;
    } cases[] = {
        {"Setup.exe", true, "\"Setup.exe\""},
        {"r\xE9sum\xE9.txt", true, "\"r\xC3\xA9sum\xC3\xA9.txt\""},
        {"A\x81-00B.qvm", false, "\"A\\x81-00B.qvm\""},
        {"tab\there", false, "\"tab\\x09here\""},
        {"a\\b", false, "\"a\\\\b\""},
        {"COM\xB9.txt", false, "\"COM\xC2\xB9.txt\""},
        {"COM\xB9x.txt", true, "\"COM\xC2\xB9x.txt\""},
        {"\x80 euro", true, "\"\xE2\x82\xAC euro\""},
    };
    for (const auto& c : cases) {
        const std::string name = AnsiToUtf8(c.ansi);
        EXPECT_EQ(!WhyNotPlainFileName(name).has_value(), c.plain) << c.shown;
        EXPECT_EQ(ShownName(name), c.shown);
    }
    EXPECT_EQ(*WhyNotPlainFileName(AnsiToUtf8("A\x81-00B.qvm")),
              "the name holds a code the ANSI code page leaves unassigned");
    EXPECT_EQ(*WhyNotPlainFileName("Jos\xE9"), "the name is not UTF-8 text");
    // One file name, as the file system compares them.
    EXPECT_EQ(FileNameKey(AnsiToUtf8("\xE9t\xE9.TXT")), FileNameKey(AnsiToUtf8("\xC9T\xC9.txt")));
    EXPECT_EQ(FileNameKey(AnsiToUtf8("\xFF\x9A\x9C\x9E")), FileNameKey(AnsiToUtf8("\x9F\x8A\x8C\x8E")));
    EXPECT_NE(FileNameKey(AnsiToUtf8("\xF7")), FileNameKey(AnsiToUtf8("\xD7")));
    EXPECT_EQ(ShownName("bad\xFF"), "\"bad\\xFF\"");
}

}  // namespace
}  // namespace zd
